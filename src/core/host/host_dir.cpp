/*
 * Turns a path into a handle that holds either an open directory stream or a read-only descriptor
 * of a regular file, and serves listing and examination from it. LockHostPath resolves the name
 * and keeps two copies, the program's form for callers and the system's form for system calls.
 * ReadDirHandleEntry uses the system copy as scratch space, appending each entry name to the
 * directory path, so the copy is cut back to systemPathLength before it is used again.
 * CloseDirHandle also cleans up a half-built handle.
 */
#include "core/host/host_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/console.h"
#include "core/host/host_encoding.h"
#include "core/host/host_path.h"
#include "core/host/host_stat.h"
#include "core/runtime/memory.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"

namespace {

// Room behind the path for "/" and one entry name of up to 255 bytes.
constexpr size_t kEntryRoom = 257;

char* CopyText(const char* text) { return CopyHostText(text, std::strlen(text)); }

}  // namespace

vcHostLock* LockHostPath(const char* name, int mode) {
    if (mode != HOSTLOCK_READ) {
        PrintConsoleErrorF("VCOS_LOCK_WRITE unsupported.\n");
        return nullptr;
    }
    char host[VC_HOST_NAME_SIZE];
    if (!ConvertPathToHost(name, host, sizeof host, 0)) return nullptr;
    // A name that converts to nothing stands for the current directory.
    if (host[0] == '\0') CopyStringBounded(host, sizeof host, ".");
    char resolved[VC_HOST_PATH_SIZE];
    if (!ResolveHostPath(host, resolved, 0)) return nullptr;

    vcHostLock* handle = static_cast<vcHostLock*>(AllocHostMem(sizeof(vcHostLock), 1));
    if (!handle) return nullptr;
    // CloseDirHandle tells an open file by fd >= 0, so -1 must be set before any failure exit can
    // reach it.
    handle->fd = -1;
    handle->path = CopyText(resolved);
    char* system = HostNamesNeedConversion() ? NameToSystem(resolved) : CopyText(resolved);
    size_t len = system ? std::strlen(system) : 0;
    // The spare room is 1 for "/", 255 for the name and 1 for the NUL, so listing can append
    // entries without allocating.
    if (system) handle->systemPath = static_cast<char*>(AllocHostMem(len + kEntryRoom, 0));
    if (handle->path && handle->systemPath) {
        std::memcpy(handle->systemPath, system, len + 1);
        handle->systemPathLength = static_cast<uint32_t>(len);
        struct stat st;
        if (stat(handle->systemPath, &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                handle->dir = opendir(handle->systemPath);
            } else if (S_ISREG(st.st_mode)) {
                // O_NONBLOCK: should the file turn into a FIFO meanwhile, the
                // open must not wait for a writer.
                handle->fd = open(handle->systemPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                struct stat again;
                // The name may lead elsewhere between stat and open, so the type is checked again
                // on the descriptor itself.
                if (handle->fd >= 0 && (fstat(handle->fd, &again) != 0 || !S_ISREG(again.st_mode))) {
                    close(handle->fd);
                    handle->fd = -1;
                }
            }
        }
    }
    FreeHostMem(system);
    // One exit for failed allocations, a path that is gone, another file type and a refused open.
    if (!handle->dir && handle->fd < 0) {
        CloseDirHandle(handle);
        return nullptr;
    }
    return handle;
}

vcErrorCode CheckDirHandle(vcHostLock* handle, int* state) {
    if (handle->dir) {
        *state = 1;
        return 0;
    }
    SetErrorString(handle->path);
    return ERR_NOTADIR;
}

void FreeDirScanState(int /*state*/) {}

int ReadDirHandleEntry(vcHostLock* handle, int /*state*/, const char** name, uint32_t* isDirectory,
                       vcFileInfo* info) {
    if (!handle->dir) return 0;
    size_t room = handle->systemPathLength + kEntryRoom;
    for (;;) {
        struct dirent* entry = readdir(handle->dir);
        if (!entry) return 0;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        // Cuts off the previous entry's name; otherwise the second entry would be joined behind
        // the first.
        handle->systemPath[handle->systemPathLength] = '\0';
        JoinPath(handle->systemPath, entry->d_name, room);
        struct stat st;
        if (stat(handle->systemPath, &st) != 0) continue;  // e.g. a dangling link

        // In UTF-8 mode the caller gets readdir's own storage, else the handle's entryName. A
        // failed conversion gives an empty name, not an error.
        const char* entryName = entry->d_name;
        if (HostNamesNeedConversion()) {
            char* converted = NameFromSystem(entry->d_name);
            CopyStringBounded(handle->entryName, sizeof handle->entryName, converted ? converted : "");
            FreeHostMem(converted);
            entryName = handle->entryName;
        }
        if (name) *name = entryName;
        if (info) StatToFileInfo(&st, info);
        // stat follows links, so a link to a directory counts as a directory.
        if (isDirectory) *isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
        return 1;
    }
}

int RewindDirHandle(vcHostLock* handle) {
    // A regular file has no listing to restart and reports 1 as well.
    if (handle->dir) rewinddir(handle->dir);
    return 1;
}

int StatDirHandle(vcHostLock* handle, vcFileInfo* info) {
    // Cleared first, so that a failed stat leaves zeros and the path; the return value is 0 either
    // way.
    std::memset(info, 0, sizeof *info);
    struct stat st;
    int rc;
    if (handle->dir) {
        // The system's name of the directory, also in ISO 8859-1 mode.
        handle->systemPath[handle->systemPathLength] = '\0';
        rc = stat(handle->systemPath, &st);
    } else {
        rc = fstat(handle->fd, &st);
    }
    if (rc == 0) StatToFileInfo(&st, info);
    info->path = handle->path;
    return 0;
}

int GetDirHandleName(const vcHostLock* handle, char* out, size_t size) {
    if (CopyStringBounded(out, size, handle->path)) return 1;
    // A path cut short could name another directory, so a failed copy leaves an empty string.
    if (size) out[0] = '\0';
    return 0;
}

void CloseDirHandle(vcHostLock* handle) {
    if (!handle) return;
    if (handle->dir) closedir(handle->dir);
    else if (handle->fd >= 0) close(handle->fd);
    FreeHostMem(handle->path);
    FreeHostMem(handle->systemPath);
    FreeHostMem(handle);
}
