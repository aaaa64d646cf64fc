/*
 * Deletes, renames, moves and marks files and changes directories through POSIX calls. Names first
 * pass through HostName, and one that could not be converted stops the operation before the system
 * call. Outcomes are folded into 1 or 0, or into an error code for moves and directory creation.
 * The working directory is process-wide state, so changing it here alters how later relative names
 * resolve. Comments and volume queries have fixed answers.
 */
#include "core/host/host_fileops.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host/created_files.h"
#include "core/host/host_encoding.h"
#include "core/host/host_path.h"
#include "core/host/host_stat.h"
#include "core/runtime/memory.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"

namespace {

// The name in the system's form, or false when it does not fit.
struct HostName {
    char text[VC_HOST_NAME_SIZE];
    bool ok;
    // The initializer of ok is what fills text, so text may be used only after ok has been
    // checked.
    explicit HostName(const char* name) : ok(ConvertPathToHost(name, text, sizeof text, 1) != nullptr) {}
};

}  // namespace

int DeleteHostFile(const char* name) {
    HostName host(name);
    if (!host.ok) return 0;
    // A temporary file of this run goes only while its name still leads to it.
    int removed = RemoveCreatedFile(host.text);
    // Other results are final: falling through to remove could delete a different file that now
    // has this name.
    if (removed != CREATEDFILE_NOTOURS) return removed;
    return std::remove(host.text) == 0 ? 1 : 0;
}

int RenameHostFile(const char* oldName, const char* newName) {
    HostName from(oldName), to(newName);
    return from.ok && to.ok && std::rename(from.text, to.text) == 0 ? 1 : 0;
}

vcErrorCode MoveHostFile(const char* source, const char* destination) {
    HostName from(source), to(destination);
    if (!from.ok || !to.ok) return ERR_MOVEFILE;
    char dir[VC_HOST_NAME_SIZE];
    // The destination itself may not exist yet, so its directory is examined instead: "a/b.txt"
    // leaves "a/".
    CopyStringBounded(dir, sizeof dir, to.text);
    *FindFilePart(dir) = '\0';
    // A bare file name moves into the current directory.
    if (dir[0] == '\0') CopyStringBounded(dir, sizeof dir, ".");
    struct stat srcStat, dirStat;
    if (stat(from.text, &srcStat) != 0 || stat(dir, &dirStat) != 0) return ERR_MOVEFILE;
    // rename cannot cross file systems, so this is told apart from a real failure before trying.
    if (srcStat.st_dev != dirStat.st_dev) return ERR_WRONGUSAGE;
    return std::rename(from.text, to.text) == 0 ? ERR_NONE : ERR_MOVEFILE;
}

int SetHostFileProtection(const char* name, uint32_t flags) {
    HostName host(name);
    return host.ok && chmod(host.text, ProtectionToMode(flags)) == 0 ? 1 : 0;
}

int SetHostFileDate(const char* name, const time_t times[2]) {
    HostName host(name);
    struct utimbuf buf = {times[0], times[1]};
    return host.ok && utime(host.text, &buf) == 0 ? 1 : 0;
}

int SetHostFileComment(const char* /*name*/, const char* /*comment*/) { return 0; }

vcErrorCode CreateHostDir(const char* name) {
    HostName host(name);
    return host.ok && mkdir(host.text, 0755) == 0 ? ERR_NONE : ERR_CREATEDIR;
}

char* ChangeHostDir(const char* name) {
    // pathconf gives -1 when there is no fixed limit; PATH_MAX then serves. A limit of 4096
    // allocates 4097 bytes.
    long limit = pathconf(".", _PC_PATH_MAX);
    size_t size = (limit > 0 ? static_cast<size_t>(limit) : PATH_MAX) + 1;
    char* cwd = static_cast<char*>(AllocHostMem(size, 0));
    if (!cwd) return nullptr;
    if (!getcwd(cwd, size)) {
        FreeHostMem(cwd);
        return nullptr;
    }
    if (HostNamesNeedConversion()) {
        char* back = NameFromSystem(cwd);
        FreeHostMem(cwd);
        if (!back) return nullptr;
        cwd = back;
    }
    // The move comes last, so the null returns above leave the working directory unchanged.
    HostName host(name);
    if (host.ok && chdir(host.text) != 0) {
        // Not reported: the working directory stays as it was.
    }
    return cwd;
}

int SetHostDir(const char* name) {
    HostName host(name);
    return host.ok && chdir(host.text) == 0 ? 1 : 0;
}

// Compares the file system id of the resolved path with that of its parent. Failures answer 1, so
// 0 means both were examined and match.
int IsMountPoint(const char* name) {
    HostName host(name);
    if (!host.ok) return 1;
    char resolved[VC_HOST_PATH_SIZE];
    if (!realpath(host.text, resolved)) return 1;
    if (std::strcmp(resolved, "/") == 0) return 1;
    struct statvfs self, parent;
    if (statvfs(resolved, &self) != 0) return 1;
    char* slash = std::strrchr(resolved, '/');
    // Keeping the slash makes "/mnt" become "/" and not an empty path; "/mnt/disk" becomes
    // "/mnt/".
    slash[1] = '\0';
    if (statvfs(resolved, &parent) != 0) return 1;
    return self.f_fsid != parent.f_fsid ? 1 : 0;
}

int GetVolumeSizes(const char* /*volume*/, int64_t* freeBytes, int64_t* totalBytes) {
    *freeBytes = 0;
    *totalBytes = 0;
    return 0;
}

int GetVolumeNameStub(const char* /*volume*/, char* out, size_t size) {
    CopyStringBounded(out, size, "unimplemented");
    return 0;
}
