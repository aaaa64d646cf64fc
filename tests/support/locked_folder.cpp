/*
 * Locks a folder against new files for the life of an object, and makes a sticky folder for
 * ownership tests. The constructor picks the method by effective user, notes which one took
 * effect, and then tests the lock with a probe file. The destructor undoes only what was noted.
 */
#include "support/locked_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vctest {
namespace {

// Sets or clears the immutable flag; false with errno when it cannot.
bool SetImmutable(const std::string& dir, bool on) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The present flags are read first so that the folder's other attributes survive the change.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // close() may change errno, and the constructor builds its failure text from it after this
    // returns.
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

// Whether a new file can still be made in the folder.
bool TakesNewFiles(const std::string& dir) {
    const std::string probe = dir + "/.locked-folder-probe";
    // O_EXCL lets the open succeed only by creating an entry; merely opening an existing file
    // would say nothing about the lock.
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

}  // namespace

LockedFolder::LockedFolder(const std::string& dir) : dir_(dir) {
    if (geteuid() == 0) {
        immutable_ = SetImmutable(dir, true);
        if (!immutable_) {
            failure_ = std::string("chattr +i does not work here (") + std::strerror(errno) +
                       ") and root ignores permission bits";
            return;
        }
    } else {
        readOnly_ = chmod(dir.c_str(), 0555) == 0;
        if (!readOnly_) {
            failure_ = std::string("the folder's permissions cannot be changed: ") + std::strerror(errno);
            return;
        }
    }
    // The probe decides, not the success of the calls above. The flag stays set even on failure,
    // so the destructor still undoes the change.
    if (TakesNewFiles(dir)) failure_ = "the locked folder still takes new files";
}

LockedFolder::~LockedFolder() {
    if (immutable_) SetImmutable(dir_, false);
    if (readOnly_) chmod(dir_.c_str(), 0755);
}

std::string MakeStickyFolder(const std::string& work, const std::string& temp) {
    chmod(work.c_str(), 0755);
    chmod(temp.c_str(), 0777);
    const std::string shared = work + "/shared";
    // mkdir's mode is cut by the umask, so chmod sets the exact bits. A "shared" that already
    // exists makes mkdir fail and gives "".
    if (mkdir(shared.c_str(), 0755) != 0 || chmod(shared.c_str(), 01777) != 0) return "";
    return shared;
}

}  // namespace vctest
