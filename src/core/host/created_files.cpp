/*
 * Keeps a mutex-guarded linked list of files this run made, keyed by system name, and opens or
 * removes a listed name only when the file behind it still has the recorded device and inode.
 * RememberCreatedFile adds a record; OpenCreatedFile and RemoveCreatedFile look it up and answer
 * CREATEDFILE_NOTOURS for a name without one, leaving the ordinary handling to the caller.
 */
#include "core/host/created_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/runtime/memory.h"

namespace {

struct vcCreatedFile {
    vcCreatedFile* next;
    dev_t device;
    ino_t inode;
    // Held open so the inode stays in use: a file made after ours was
    // deleted could otherwise get the same number.
    int keep;
    char name[1];  // the system name and its zero follow the node
};

struct vcCreatedFileState {
    std::mutex lock;
    vcCreatedFile* files = nullptr;
};

vcCreatedFileState& State() {
    static vcCreatedFileState state;
    return state;
}

// Returns the link that points at the match, or the null link at the tail, so a caller can replace
// or unlink a node without tracking its predecessor. The caller holds State().lock.
vcCreatedFile** FindLocked(const char* name) {
    vcCreatedFile** at = &State().files;
    while (*at && std::strcmp((*at)->name, name) != 0) at = &(*at)->next;
    return at;
}

void Drop(vcCreatedFile* file) {
    if (file->keep >= 0) close(file->keep);
    FreeHostMem(file);
}

bool SameFile(const struct stat& st, dev_t device, ino_t inode) {
    return S_ISREG(st.st_mode) && st.st_dev == device && st.st_ino == inode;
}

}  // namespace

bool RememberCreatedFile(const char* systemName, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    size_t length = std::strlen(systemName);
    // Sizes the node for the whole name: "/tmp/a" needs 7 bytes from `name` on.
    auto* node = static_cast<vcCreatedFile*>(AllocHostMem(offsetof(vcCreatedFile, name) + length + 1, 1));
    if (!node) return false;
    node->device = st.st_dev;
    node->inode = st.st_ino;
    // A failed duplication leaves -1 and the record is kept anyway; Drop then has nothing to
    // close.
    node->keep = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::memcpy(node->name, systemName, length + 1);
    std::lock_guard<std::mutex> guard(State().lock);
    vcCreatedFile** at = FindLocked(systemName);
    if (*at) {
        node->next = (*at)->next;
        Drop(*at);
    }
    *at = node;
    return true;
}

int OpenCreatedFile(const char* systemName, int oflags) {
    dev_t device;
    ino_t inode;
    {
        // The identity is copied out under the lock, because another thread may free the node once
        // it is released.
        std::lock_guard<std::mutex> guard(State().lock);
        vcCreatedFile* file = *FindLocked(systemName);
        if (!file) return CREATEDFILE_NOTOURS;
        device = file->device;
        inode = file->inode;
    }
    // Truncating before the check would empty whatever the name leads to now.
    int fd = open(systemName, (oflags & ~(O_CREAT | O_TRUNC | O_EXCL)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    // Checked on the open descriptor, not the name, so a swap after the open cannot change what
    // was compared.
    if (fstat(fd, &st) != 0 || !SameFile(st, device, inode)) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO; a caller who did not ask for it gets a
    // blocking descriptor.
    if (!(oflags & O_NONBLOCK)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if ((oflags & O_TRUNC) && (oflags & O_ACCMODE) != O_RDONLY && ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int RemoveCreatedFile(const char* systemName) {
    std::lock_guard<std::mutex> guard(State().lock);
    vcCreatedFile** at = FindLocked(systemName);
    vcCreatedFile* file = *at;
    if (!file) return CREATEDFILE_NOTOURS;
    struct stat st;
    // unlink never follows the name; the check keeps us off other files of
    // the directory.
    int removed = lstat(systemName, &st) == 0 && SameFile(st, file->device, file->inode) && unlink(systemName) == 0 ? 1 : 0;
    *at = file->next;
    // The record goes even when nothing was unlinked, so a second call gives CREATEDFILE_NOTOURS.
    Drop(file);
    return removed;
}

void ForgetCreatedFiles() {
    std::lock_guard<std::mutex> guard(State().lock);
    while (vcCreatedFile* file = State().files) {
        State().files = file->next;
        Drop(file);
    }
}
