#include "libs/system/prefs_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/applet/applet.h"
#include "core/applet/applet_registry.h"
#include "core/errors/error_state.h"
#include "core/streams/file_stream.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "libs/dos/serialise.h"
#include "platform/host_fileops.h"
#include "platform/host_path.h"
#include "platform/memory.h"
#include "platform/x11/platform_hooks.h"

namespace {

constexpr char PREFS_MAGIC[4] = {'P', 'R', 'F', 'S'};
constexpr char TEMP_SUFFIX[] = ".XXXXXX";

// The identifier becomes one file name inside the preferences directory.
bool IsOneFileName(const char* name) {
    if (!name[0] || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
    return !std::strchr(name, '/') && !std::strchr(name, '\\');
}

struct StreamCloser {
    vcFileStream* stream;
    ~StreamCloser() {
        if (stream) CloseFileStream(stream);
    }
};

// A new empty file beside `path` (its name in `temp`), opened for writing;
// null when none can be made. *syncFd: a second descriptor for fsync.
vcFileStream* CreateFileBeside(const char* path, char* temp, size_t size, int* syncFd) {
    *syncFd = -1;
    char* file = FindFilePart(const_cast<char*>(path));
    const size_t dirLength = size_t(file - path);
    // ".name.XXXXXX": hidden, and never an identifier's own file.
    if (dirLength + 1 + std::strlen(file) + sizeof TEMP_SUFFIX > size) return nullptr;
    std::memcpy(temp, path, dirLength);
    temp[dirLength] = 0;
    AppendStringBounded(temp, size, ".");
    AppendStringBounded(temp, size, file[0] == '/' ? file + 1 : file);
    AppendStringBounded(temp, size, TEMP_SUFFIX);
    char* system = ConvertPathToSystem(temp, 0);
    char* made = system ? system : temp;
    const int fd = mkostemp(made, O_CLOEXEC);
    if (fd >= 0 && system) {
        // Only the six random ASCII characters differ.
        const size_t n = std::strlen(temp), m = std::strlen(system);
        std::memcpy(temp + n - 6, system + m - 6, 6);
    }
    FreeHostMem(system);
    if (fd < 0) return nullptr;
    vcFileStream* stream = OpenFileStreamDescriptor(fd, temp);
    if (!stream) {
        close(fd);
        DeleteHostFile(temp);
        return nullptr;
    }
    *syncFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return stream;
}

}  // namespace

vcErrorCode GetPrefsFilePath(vcState* L, char* out, size_t size) {
    const vcApplet* applet = GetAppletDescriptor(L);
    const char* identifier = applet ? applet->identifier : "";
    if (!IsOneFileName(identifier)) return ERR_WRONGUSAGE;
    GetPrefsDir(out, size);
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
    if (ReadFileStream(file.stream, magic, sizeof magic) != sizeof magic) return ERR_READ;
    if (std::memcmp(magic, PREFS_MAGIC, sizeof magic) != 0) return ERR_FILEFORMAT;
    const int top = GetStackTop(L);
    if (merge) PushValue(L, 1);
    vcErrorCode err = ReadTableItems(L, file.stream, nullptr, merge ? 1 : 0);
    if (err || merge) SetStackTop(L, top);
    if (!err && !merge) SetStackTop(L, top + 1);
    return err;
}

vcErrorCode WritePrefsFile(vcState* L, int index) {
    char path[VC_HOST_NAME_SIZE];
    if (vcErrorCode err = GetPrefsFilePath(L, path, sizeof path)) return err;
    if (index < 0 && index > VM_REGISTRYINDEX) index = GetStackTop(L) + index + 1;
    char temp[VC_HOST_NAME_SIZE];
    int syncFd;
    vcFileStream* stream = CreateFileBeside(path, temp, sizeof temp, &syncFd);
    if (!stream) {
        SetErrorString(path);
        return ERR_WRITEFILE;
    }
    const int top = GetStackTop(L);
    vcErrorCode err = 0;
    if (WriteFileStream(stream, PREFS_MAGIC, sizeof PREFS_MAGIC) != sizeof PREFS_MAGIC) err = ERR_WRITE;
    if (!err) err = WriteTableItems(L, index, stream, nullptr, nullptr);
    SetStackTop(L, top);
    if (!err && !FlushFileStream(stream, 0)) err = ERR_WRITE;
    if (!err && syncFd >= 0 && fsync(syncFd) != 0) err = ERR_WRITE;
    if (syncFd >= 0) close(syncFd);
    if (!CloseFileStream(stream) && !err) err = ERR_WRITE;
    if (!err && !RenameHostFile(temp, path)) {
        SetErrorString(path);
        err = ERR_WRITEFILE;
    }
    if (err) DeleteHostFile(temp);
    return err;
}

vcErrorCode DeletePrefsFile(vcState* L) {
    char path[VC_HOST_NAME_SIZE];
    if (vcErrorCode err = GetPrefsFilePath(L, path, sizeof path)) return err;
    DeleteHostFile(path);
    return 0;
}
