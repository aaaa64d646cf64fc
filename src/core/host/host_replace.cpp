#include "core/host/host_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/host/stoppable_io.h"
#include "core/host/sysinfo.h"
#include "core/text/strings_bounded.h"

namespace {

constexpr int kAttempts = 100;
constexpr int kRandomLetters = 6;
// Longer endings are not worth keeping on the new file's name.
constexpr size_t kExtensionMax = 16;

int OpenInPlace(const char* name, vcHostReplace* r) {
    r->temp[0] = '\0';
    CopyStringBounded(r->target, sizeof r->target, name);
    // FIFOs and devices ignore O_TRUNC.
    return OpenForWritingStoppably(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void CloseIfOpen(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Copies all of `from` over the start of `to`; false on any failure.
bool CopyWhole(int from, int to) {
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(from, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = pwrite(to, buffer + done, size_t(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = EIO;
                return false;
            }
            done += w;
        }
        at += n;
    }
}

// Copies the old content of the target open at `fd` to an unnamed file in
// the temporary directory and empties the target, for a write in place
// that a failure must be able to undo. False (nothing changed) when the
// copy cannot be made.
bool KeepOldContent(int fd, vcHostReplace* r) {
    int keep = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    int backup = keep >= 0 ? CreateUnnamedTempFile() : -1;
    if (backup < 0 || !CopyWhole(fd, backup) || ftruncate(fd, 0) != 0) {
        const int saved = errno ? errno : EIO;
        CloseIfOpen(&backup);
        CloseIfOpen(&keep);
        errno = saved;
        return false;
    }
    r->inPlace = keep;
    r->backup = backup;
    return true;
}

// A regular file in a directory that takes no new file is written in
// place, its old content kept in the temporary directory until the write
// has succeeded, so a failed save can put it back. Without such a copy
// nothing is written.
int OpenInPlaceKept(const char* name, vcHostReplace* r) {
    r->temp[0] = '\0';
    CopyStringBounded(r->target, sizeof r->target, name);
    const int fd = open(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!KeepOldContent(fd, r)) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// Puts the kept old content back over the target written in place.
bool RestoreInPlace(vcHostReplace* r) {
    struct stat old;
    return fstat(r->backup, &old) == 0 && CopyWhole(r->backup, r->inPlace) && ftruncate(r->inPlace, old.st_size) == 0;
}

void RandomLetters(char* at) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomLetters];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        // O_EXCL catches a clash; the names only need to differ often.
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t x = uint64_t(now.tv_nsec) ^ uint64_t(now.tv_sec) << 32 ^ uint64_t(getpid()) << 16;
        for (unsigned char& b : bytes) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b = static_cast<unsigned char>(x);
        }
    }
    for (int i = 0; i < kRandomLetters; ++i) at[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
}

// The directory part of a name: "." without one, "/" for a name at the
// root. False (ENAMETOOLONG) when it does not fit.
bool DirectoryOf(const char* name, char* dir, size_t size) {
    const char* slash = std::strrchr(name, '/');
    if (!slash) {
        CopyStringBounded(dir, size, ".");
    } else if (slash == name) {
        CopyStringBounded(dir, size, "/");
    } else if (size_t(slash - name) < size) {
        std::memcpy(dir, name, size_t(slash - name));
        dir[slash - name] = '\0';
    } else {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// The target's absolute name: the real path of an existing file, else the
// real path of its directory joined to its file name (so a later change of
// the working directory moves nothing).
bool AbsoluteTarget(const char* name, bool exists, char* out) {
    if (exists) return realpath(name, out) != nullptr;
    const char* slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    if (!*base) {
        errno = EISDIR;
        return false;
    }
    char dir[VC_HOST_PATH_SIZE];
    if (!DirectoryOf(name, dir, sizeof dir)) return false;
    char resolved[VC_HOST_PATH_SIZE];
    if (!realpath(dir, resolved)) return false;
    const int n = std::snprintf(out, VC_HOST_PATH_SIZE, "%s%s%s", resolved,
                                resolved[std::strlen(resolved) - 1] == '/' ? "" : "/", base);
    if (n < 0 || size_t(n) >= VC_HOST_PATH_SIZE) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// A hidden name ".<name>.XXXXXX<extension>" beside the target (".XXXXXX"
// plus the extension when that would be too long a name) into `out`;
// `letters` points at the six random letters. False when it does not fit.
bool HiddenNameBeside(const char* target, char* out, size_t size, char** letters) {
    const char* slash = std::strrchr(target, '/');
    const char* base = slash + 1;
    const char* dot = std::strrchr(base, '.');
    const char* extension = dot && dot != base && std::strlen(dot) <= kExtensionMax ? dot : "";
    const int dirLength = int(base - target);
    const bool fits = std::strlen(base) + 2 + kRandomLetters + std::strlen(extension) <= NAME_MAX;
    const int n = fits ? std::snprintf(out, size, "%.*s.%s.XXXXXX%s", dirLength, target, base, extension)
                       : std::snprintf(out, size, "%.*s.XXXXXX%s", dirLength, target, extension);
    if (n < 0 || size_t(n) >= size) {
        out[0] = '\0';
        errno = ENAMETOOLONG;
        return false;
    }
    *letters = out + n - std::strlen(extension) - kRandomLetters;
    return true;
}

// The old file's owner and mode on the new one. Best effort: only root may
// give a file away, and then the group and mode follow the old file too.
void TakeOwnerAndMode(int fd, const struct stat* old) {
    if (!old) return;
    struct stat made;
    if (fstat(fd, &made) == 0 && (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
        fchown(fd, old->st_uid, old->st_gid) != 0) {
    }
    fchmod(fd, old->st_mode & 07777);
}

// Puts random letters at `letters` and tries `take` (true when the name was
// taken for us) again while the name was in use, up to kAttempts times.
template <typename Take>
bool TakeRandomName(char* letters, Take take) {
    for (int i = 0; i < kAttempts; ++i) {
        RandomLetters(letters);
        if (take()) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// A new file by name beside the target, with the old file's mode and owner
// when there is one.
int CreateBeside(vcHostReplace* r, const struct stat* old) {
    char* letters;
    if (!HiddenNameBeside(r->target, r->temp, sizeof r->temp, &letters)) return -1;
    int fd = -1;
    TakeRandomName(letters, [&] {
        // A new file gets the mode the umask leaves, as an open of the
        // target would give it.
        fd = open(r->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, old ? 0600 : 0666);
        return fd >= 0;
    });
    if (fd < 0) {
        r->temp[0] = '\0';
        return -1;
    }
    TakeOwnerAndMode(fd, old);
    return fd;
}

// The name of an open file that linkat can give a name to.
void DescriptorPath(int fd, char* out, size_t size) { std::snprintf(out, size, "/proc/self/fd/%d", fd); }

// A new file without a name in the target's directory (O_TMPFILE), named
// only at the commit: a run killed meanwhile leaves nothing. -1 where the
// file system has no such files, or they could not be named later.
int CreateUnnamedBeside(vcHostReplace* r, const struct stat* old) {
    char dir[VC_HOST_PATH_SIZE];
    if (!DirectoryOf(r->target, dir, sizeof dir)) return -1;
    const int fd = open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, old ? 0600 : 0666);
    if (fd < 0) return -1;
    char path[64];
    DescriptorPath(fd, path, sizeof path);
    r->unnamed = access(path, F_OK) == 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (r->unnamed < 0) {
        close(fd);
        return -1;
    }
    TakeOwnerAndMode(fd, old);
    return fd;
}

// Whether a refused rename may still be made good in place: a sticky
// folder refuses to replace another user's file (EPERM) that its mode lets
// anybody write.
bool RefusedReplace(int error) { return error == EPERM || error == EACCES; }

// Copies the complete new file `from` over the target in place, after its
// old content was kept; a failed copy puts the old content back. Closes
// `from`.
bool CopyOverTarget(int from, vcHostReplace* r) {
    const int fd = from >= 0 ? open(r->target, O_RDWR | O_NOFOLLOW | O_CLOEXEC) : -1;
    struct stat st;
    bool copied = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && KeepOldContent(fd, r);
    if (copied) {
        copied = CopyWhole(from, fd);
        if (close(fd) != 0) copied = false;
        if (!copied) RestoreInPlace(r);
    } else if (fd >= 0) {
        close(fd);
    }
    if (from >= 0) close(from);
    CloseIfOpen(&r->backup);
    CloseIfOpen(&r->inPlace);
    return copied;
}

// Names the complete unnamed file as the target. linkat makes a name that
// is not there yet, never over one: an existing target is replaced through a
// hidden name and a rename, so the target is always the old whole file or
// the new whole one.
bool LinkUnnamed(vcHostReplace* r) {
    char from[64];
    DescriptorPath(r->unnamed, from, sizeof from);
    if (linkat(AT_FDCWD, from, AT_FDCWD, r->target, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
    char hidden[VC_HOST_PATH_SIZE];
    char* letters;
    if (!HiddenNameBeside(r->target, hidden, sizeof hidden, &letters)) return false;
    if (!TakeRandomName(letters, [&] { return linkat(AT_FDCWD, from, AT_FDCWD, hidden, AT_SYMLINK_FOLLOW) == 0; }))
        return false;
    if (std::rename(hidden, r->target) == 0) return true;
    const int saved = errno;
    unlink(hidden);
    errno = saved;
    return false;
}

}  // namespace

int OpenHostReplace(const char* systemName, vcHostReplace* r, bool unnamedAllowed) {
    r->target[0] = r->temp[0] = '\0';
    r->unnamed = r->inPlace = r->backup = -1;
    struct stat st;
    const bool exists = stat(systemName, &st) == 0;
    if (!exists) {
        struct stat link;
        // Other failures (a path through a file, no permission) are the
        // plain open's to report; a dangling link is written where it leads.
        if (errno != ENOENT || lstat(systemName, &link) == 0) return OpenInPlace(systemName, r);
    } else {
        if (!S_ISREG(st.st_mode)) return OpenInPlace(systemName, r);
        // A file the user may not write is not replaced either.
        if (access(systemName, W_OK) != 0) return -1;
    }
    if (!AbsoluteTarget(systemName, exists, r->target)) {
        r->target[0] = '\0';
        return -1;
    }
    int fd = unnamedAllowed ? CreateUnnamedBeside(r, exists ? &st : nullptr) : -1;
    if (fd < 0) fd = CreateBeside(r, exists ? &st : nullptr);
    if (fd >= 0) return fd;
    // A writable file in a directory that takes no new files is written in
    // place, its old content kept until the write succeeded.
    if (errno == EACCES || errno == EPERM) return exists ? OpenInPlaceKept(systemName, r) : OpenInPlace(systemName, r);
    return -1;
}

bool CommitHostReplace(vcHostReplace* r) {
    if (r->unnamed >= 0) {
        bool linked = LinkUnnamed(r);
        if (!linked && RefusedReplace(errno)) {
            // Opened for writing only: read through a new descriptor.
            char path[64];
            DescriptorPath(r->unnamed, path, sizeof path);
            linked = CopyOverTarget(open(path, O_RDONLY | O_CLOEXEC), r);
        }
        CloseIfOpen(&r->unnamed);
        return linked;
    }
    // Written in place and complete: the old content is not needed.
    CloseIfOpen(&r->backup);
    CloseIfOpen(&r->inPlace);
    if (!r->temp[0]) return true;
    const bool renamed = std::rename(r->temp, r->target) == 0;
    bool moved = renamed;
    if (!renamed && RefusedReplace(errno)) moved = CopyOverTarget(open(r->temp, O_RDONLY | O_NOFOLLOW | O_CLOEXEC), r);
    if (!renamed) unlink(r->temp);
    r->temp[0] = '\0';
    return moved;
}

void DropHostReplace(vcHostReplace* r) {
    CloseIfOpen(&r->unnamed);
    if (r->backup >= 0 && r->inPlace >= 0) RestoreInPlace(r);
    CloseIfOpen(&r->backup);
    CloseIfOpen(&r->inPlace);
    if (r->temp[0]) unlink(r->temp);
    r->temp[0] = '\0';
}
