/*
 * Builds the path of the running applet's preferences file and reads, writes or deletes the file
 * there. Reading, writing and deleting all start with GetPrefsFilePath, so an applet whose
 * identifier cannot serve as a file name is refused before any file is touched. The reader and the
 * writer share the four-byte magic and leave the table items after it to the serialiser. Both note
 * the stack height first and restore it afterwards, because the item functions work on the
 * script's stack.
 */
#include "libs/system/prefs_file.h"

#include <cstdlib>
#include <cstring>

#include "core/applet/applet.h"
#include "core/applet/applet_registry.h"
#include "core/errors/error_state.h"
#include "core/host/host_fileops.h"
#include "core/host/host_path.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "libs/dos/serialise.h"
#include "platform/x11/platform_hooks.h"

namespace {

constexpr char PREFS_MAGIC[4] = {'P', 'R', 'F', 'S'};

// The identifier becomes one file name inside the preferences directory.
bool IsOneFileName(const char* name) {
    // The empty name is refused too; GetPrefsFilePath relies on this when there is no applet. Both
    // kinds of slash are excluded, so the name cannot lead out of the directory.
    if (!name[0] || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
    return !std::strchr(name, '/') && !std::strchr(name, '\\');
}

// Closes the stream on each of the reader's early returns.
struct StreamCloser {
    vcFileStream* stream;
    ~StreamCloser() {
        if (stream) CloseFileStream(stream);
    }
};

}  // namespace

vcErrorCode GetPrefsFilePath(vcState* L, char* out, size_t size) {
    const vcApplet* applet = GetAppletDescriptor(L);
    const char* identifier = applet ? applet->identifier : "";
    if (!IsOneFileName(identifier)) return ERR_WRONGUSAGE;
    GetPrefsDir(out, size);
    // Counts directory, separator, identifier and terminating null: 10 and 5 characters need 10 +
    // 1 + 5 + 1 = 17 bytes. Checking beforehand avoids a cut path, which would name a different
    // file.
    if (std::strlen(out) + 1 + std::strlen(identifier) + 1 > size) return ERR_WRONGUSAGE;
    JoinPath(out, identifier, size);
    return 0;
}

vcErrorCode ReadPrefsFile(vcState* L, uint32_t merge) {
    char path[VC_HOST_NAME_SIZE];
    if (vcErrorCode err = GetPrefsFilePath(L, path, sizeof path)) return err;
    StreamCloser file{OpenFileStream(path, FILESTREAM_READ, nullptr)};
    if (!file.stream) {
        SetErrorString(path);
        return ERR_READFILE;
    }
    char magic[4];
    // A file shorter than the magic is a read error, not a format error.
    if (ReadFileStream(file.stream, magic, sizeof magic) != sizeof magic) return ERR_READ;
    if (std::memcmp(magic, PREFS_MAGIC, sizeof magic) != 0) return ERR_FILEFORMAT;
    const int top = GetStackTop(L);
    if (merge) PushValue(L, 1);
    vcErrorCode err = ReadTableItems(L, file.stream, nullptr, merge ? 1 : 0);
    // On failure or after a merge everything pushed here is dropped, including the copy of
    // argument 1. Otherwise exactly one value above the old top is kept, the new table.
    if (err || merge) SetStackTop(L, top);
    if (!err && !merge) SetStackTop(L, top + 1);
    return err;
}

vcErrorCode WritePrefsFile(vcState* L, int index) {
    char path[VC_HOST_NAME_SIZE];
    if (vcErrorCode err = GetPrefsFilePath(L, path, sizeof path)) return err;
    // Turns a relative index into an absolute one, because later pushes would shift its meaning:
    // with 3 values on the stack, -1 becomes 3 + -1 + 1 = 3. Indexes from VM_REGISTRYINDEX
    // downwards are not stack positions and stay as they are.
    if (index < 0 && index > VM_REGISTRYINDEX) index = GetStackTop(L) + index + 1;
    vcFileStream* stream = OpenFileStream(path, FILESTREAM_WRITE | FILESTREAM_REPLACE, nullptr);
    if (!stream) {
        SetErrorString(path);
        return ERR_WRITEFILE;
    }
    const int top = GetStackTop(L);
    vcErrorCode err = 0;
    if (WriteFileStream(stream, PREFS_MAGIC, sizeof PREFS_MAGIC) != sizeof PREFS_MAGIC) err = ERR_WRITE;
    if (!err) err = WriteTableItems(L, index, stream, nullptr, nullptr);
    SetStackTop(L, top);
    // Reached after failures as well, with the error handed in, so the stream is always finished
    // and a broken write is not taken for a good one.
    return FinishFileStream(stream, err);
}

vcErrorCode DeletePrefsFile(vcState* L) {
    char path[VC_HOST_NAME_SIZE];
    if (vcErrorCode err = GetPrefsFilePath(L, path, sizeof path)) return err;
    DeleteHostFile(path);
    return 0;
}
