/*
 * Unpacks the plugin files stored at a given offset of the program file and later deletes what it
 * made. UnpackLinkedPlugins walks the container's entries in order and UnpackEntry turns each one
 * into a file in the private directory. The directory path and the list of created files sit in
 * one static state without a lock. RemoveLinkedPlugins follows that list before it tries the
 * directory, because rmdir takes only an empty one.
 */
#include "core/applet/linked_plugins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/host_path.h"
#include "core/host/sysinfo.h"
#include "core/runtime/memory.h"
#include "core/runtime/startup.h"
#include "core/streams/file_stream.h"
#include "core/streams/packed_stream.h"
#include "core/text/strings_bounded.h"

// One node for each file created. The path is the converted one because it goes straight to
// unlink.
struct vcCreatedPluginFile {
    vcCreatedPluginFile* next;
    char path[1024];  // system form
};

namespace {

constexpr size_t COPY_BUFFER_SIZE = 16384;
constexpr size_t ENTRY_NAME_MAX = 255;

vcLinkedPluginState& State() {
    static vcLinkedPluginState state{};
    return state;
}

// Closes the stream on whichever return leaves the scope. Code that needs the result of the close
// must take the pointer out first.
struct vcStreamCloser {
    vcFileStream* stream = nullptr;
    ~vcStreamCloser() { CloseFileStream(stream); }
};

// The entry name up to its zero byte; ERR_READ when the file ends first or
// the name is longer than a name may be.
vcErrorCode ReadEntryName(vcFileStream* in, char (&name)[ENTRY_NAME_MAX + 1]) {
    for (size_t i = 0;; ++i) {
        int c = ReadStreamByte(in);
        // A 255-byte name has its zero byte at name[255], the last slot; a byte at index 256 is
        // refused before it is stored.
        if (c < 0 || i > ENTRY_NAME_MAX) return ERR_READ;
        name[i] = static_cast<char>(c);
        if (c == 0) return 0;
    }
}

// Most significant byte first, whatever the host's byte order: 00 00 01 02 gives 258. A short read
// leaves *value as it was.
vcErrorCode ReadBE32(vcFileStream* in, uint32_t* value) {
    unsigned char b[4];
    if (ReadFileStream(in, b, 4) != 4) return ERR_READ;
    *value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return 0;
}

// Puts the failing name or path into the message buffer, so that the message can show it as its
// %s.
vcErrorCode Refuse(vcErrorCode code, const char* text) {
    SetErrorString(text);
    return code;
}

// The private directory, made when the first plugin needs it.
bool MakePluginDir() {
    vcLinkedPluginState& s = State();
    // A path that is not empty means the directory exists, so later calls share the first one.
    if (s.linkedPluginDir[0]) return true;
    const char* temp = GetSysInfoState()->tempDirPath[0] ? GetSysInfoState()->tempDirPath : "/tmp";
    // Built in a local buffer and copied to the state only after mkdtemp succeeds; a failed
    // attempt leaves the state empty and can be repeated. mkdtemp replaces the X's in place.
    char dir[sizeof s.linkedPluginDir];
    if (std::snprintf(dir, sizeof dir, "%s/vellacort.XXXXXX", temp) >= int(sizeof dir)) return false;
    if (!mkdtemp(dir)) return false;
    CopyStringBounded(s.linkedPluginDir, sizeof s.linkedPluginDir, dir);
    return true;
}

bool Remember(const char* path) {
    auto* file = static_cast<vcCreatedPluginFile*>(AllocHostMem(sizeof(vcCreatedPluginFile), 1));
    if (!file) return false;
    CopyStringBounded(file->path, sizeof file->path, path);
    // Added at the head, so removal runs from the newest file to the oldest.
    file->next = State().files;
    State().files = file;
    return true;
}

vcErrorCode CopyPlain(vcFileStream* in, vcFileStream* out, uint32_t size, char* buffer) {
    while (size > 0) {
        // 40000 bytes go as blocks of 16384, 16384 and 7232. A size of 0 skips the loop and leaves
        // an empty file.
        size_t block = size < COPY_BUFFER_SIZE ? size : COPY_BUFFER_SIZE;
        if (ReadFileStream(in, buffer, block) != block) return ERR_READ;
        if (WriteFileStream(out, buffer, block) != block) return ERR_WRITE;
        size -= static_cast<uint32_t>(block);
    }
    return 0;
}

// One entry whose header has been read; `in` stands at its data.
vcErrorCode UnpackEntry(const char* programPath, vcFileStream* in, const char* name, uint32_t size, uint32_t flags,
                        char* buffer) {
    // The name becomes a file in our directory and nothing else.
    if (std::strchr(name, '/') || std::strcmp(name, "..") == 0) return Refuse(ERR_WRITEFILE, name);
    // Kept as an absolute position, since both the inflater and the seeks past the data need it.
    const int64_t dataStart = SeekFileStream(in, 0, SEEKMODE_CURRENT);
    if (!MakePluginDir()) return Refuse(ERR_WRITEFILE, name);
    char target[1024];
    if (std::snprintf(target, sizeof target, "%s/%s.vcp", State().linkedPluginDir, name) >= int(sizeof target))
        return Refuse(ERR_WRITEFILE, name);
    char system[1024];
    if (!ConvertPathToHost(target, system, sizeof system, 1)) return Refuse(ERR_WRITEFILE, target);
    // O_EXCL makes an existing name fail with EEXIST, which is how a repeated entry is told from a
    // real failure.
    int fd = open(system, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        if (errno != EEXIST) return Refuse(ERR_WRITEFILE, target);
        // An earlier entry of this name made it: the first one stays.
        SeekFileStream(in, dataStart + size, SEEKMODE_BEGINNING);
        return 0;
    }
    // Listed before any data is written, so a file left incomplete by a later error is still
    // deleted at shutdown. If it cannot be listed, it has to go at once.
    if (!Remember(system)) {
        close(fd);
        unlink(system);
        return ERR_MEM;
    }
    vcStreamCloser out;
    out.stream = OpenFileStreamDescriptor(fd, target);
    if (!out.stream) {
        close(fd);
        return ERR_MEM;
    }
    vcErrorCode err = 0;
    if (flags & LINKEDPLUGINS_PACKED) {
        err = InflatePackedStreamInto("PLPK", programPath, dataStart, out.stream, nullptr);
        // The inflater works from the path, so `in` has not moved. With data at 1000 and a size of
        // 200, the next entry starts at 1200.
        if (!err) SeekFileStream(in, dataStart + size, SEEKMODE_BEGINNING);
    } else {
        err = CopyPlain(in, out.stream, size, buffer);
    }
    if (err) return err;
    // Needs the descriptor, so it comes before the close. Unlike the mode given to open, this one
    // is not reduced by the umask.
    fchmod(fd, 0755);
    // Buffered data that cannot be written shows at the close.
    vcFileStream* written = out.stream;
    // Taken from the guard so that the stream is closed only once, where the result can be
    // checked.
    out.stream = nullptr;
    return CloseFileStream(written) == 1 ? 0 : ERR_WRITE;
}

}  // namespace

vcLinkedPluginState* GetLinkedPluginState() { return &State(); }

// The pointer leads into the shared state; RemoveLinkedPlugins empties the string behind it.
const char* GetRunPrivateDir() { return MakePluginDir() ? State().linkedPluginDir : nullptr; }

vcErrorCode UnpackLinkedPlugins(const char* programPath, vcStartup* startup, vcApplet*, int64_t offset) {
    vcStreamCloser in;
    in.stream = OpenFileStream(programPath, FILESTREAM_READ, nullptr);
    if (!in.stream) return Refuse(ERR_READFILE, programPath);
    char magic[4];
    if (SeekFileStream(in.stream, offset, SEEKMODE_BEGINNING) < 0 || ReadFileStream(in.stream, magic, 4) != 4 ||
        std::memcmp(magic, "VCP!", 4) != 0)
        return 0;
    auto* buffer = static_cast<char*>(AllocHostMem(COPY_BUFFER_SIZE, 0));
    if (!buffer) return ERR_MEM;
    struct Freer {
        char* p;
        ~Freer() { FreeHostMem(p); }
    } freer{buffer};
    // One flags word serves the whole container, so its entries are all packed or all plain.
    uint32_t flags = 0;
    if (vcErrorCode err = ReadBE32(in.stream, &flags)) return err;
    for (;;) {
        char name[ENTRY_NAME_MAX + 1];
        if (vcErrorCode err = ReadEntryName(in.stream, name)) return err;
        if (!name[0]) {
            // A seek by 0 reports the position just behind the empty name's zero byte.
            startup->linkedDataOffset = SeekFileStream(in.stream, 0, SEEKMODE_CURRENT);
            return 0;
        }
        uint32_t size = 0;
        if (vcErrorCode err = ReadBE32(in.stream, &size)) return err;
        // The first failing entry ends the work; files already unpacked stay listed for
        // RemoveLinkedPlugins.
        if (vcErrorCode err = UnpackEntry(programPath, in.stream, name, size, flags, buffer)) return err;
    }
}

void RemoveLinkedPlugins() {
    vcLinkedPluginState& s = State();
    while (s.files) {
        // Read before the node is freed.
        vcCreatedPluginFile* next = s.files->next;
        unlink(s.files->path);
        FreeHostMem(s.files);
        s.files = next;
    }
    if (s.linkedPluginDir[0]) {
        char system[1024];
        if (ConvertPathToHost(s.linkedPluginDir, system, sizeof system, 1)) rmdir(system);
    }
    // With the path and the list both empty, a second call does nothing and MakePluginDir can
    // start afresh.
    s.linkedPluginDir[0] = '\0';
}
