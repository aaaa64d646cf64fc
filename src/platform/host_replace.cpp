#include "platform/host_replace.h"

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
    return open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
    if (!slash) {
        CopyStringBounded(dir, sizeof dir, ".");
    } else if (slash == name) {
        CopyStringBounded(dir, sizeof dir, "/");
    } else if (size_t(slash - name) < sizeof dir) {
        std::memcpy(dir, name, size_t(slash - name));
        dir[slash - name] = '\0';
    } else {
        errno = ENAMETOOLONG;
        return false;
    }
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

// A new file ".<name>.XXXXXX<extension>" beside the target (".XXXXXX"
// plus the extension when that would be too long a name), with the old
// file's mode and owner when there is one.
int CreateBeside(vcHostReplace* r, const struct stat* old) {
    const char* slash = std::strrchr(r->target, '/');
    const char* base = slash + 1;
    const char* dot = std::strrchr(base, '.');
    const char* extension = dot && dot != base && std::strlen(dot) <= kExtensionMax ? dot : "";
    const int dirLength = int(base - r->target);
    const bool fits = std::strlen(base) + 2 + kRandomLetters + std::strlen(extension) <= NAME_MAX;
    const int n = fits ? std::snprintf(r->temp, sizeof r->temp, "%.*s.%s.XXXXXX%s", dirLength, r->target, base,
                                       extension)
                       : std::snprintf(r->temp, sizeof r->temp, "%.*s.XXXXXX%s", dirLength, r->target, extension);
    if (n < 0 || size_t(n) >= sizeof r->temp) {
        r->temp[0] = '\0';
        errno = ENAMETOOLONG;
        return -1;
    }
    char* letters = r->temp + n - std::strlen(extension) - kRandomLetters;
    int fd = -1;
    for (int i = 0; i < kAttempts && fd < 0; ++i) {
        RandomLetters(letters);
        // A new file gets the mode the umask leaves, as an open of the
        // target would give it.
        fd = open(r->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, old ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        r->temp[0] = '\0';
        return -1;
    }
    if (old) {
        // Best effort: only root may give a file away, and then the group
        // and mode follow the old file too.
        struct stat made;
        if (fstat(fd, &made) == 0 && (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
            fchown(fd, old->st_uid, old->st_gid) != 0) {
        }
        fchmod(fd, old->st_mode & 07777);
    }
    return fd;
}

}  // namespace

int OpenHostReplace(const char* systemName, vcHostReplace* r) {
    r->target[0] = r->temp[0] = '\0';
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
    const int fd = CreateBeside(r, exists ? &st : nullptr);
    if (fd >= 0) return fd;
    // A writable file in a directory that takes no new files can still be
    // written, the old way.
    if (errno == EACCES || errno == EPERM) return OpenInPlace(systemName, r);
    return -1;
}

bool CommitHostReplace(vcHostReplace* r) {
    if (!r->temp[0]) return true;
    const bool moved = std::rename(r->temp, r->target) == 0;
    if (!moved) unlink(r->temp);
    r->temp[0] = '\0';
    return moved;
}

void DropHostReplace(vcHostReplace* r) {
    if (r->temp[0]) unlink(r->temp);
    r->temp[0] = '\0';
}
