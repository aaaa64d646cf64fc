// A folder that takes no new file while the files in it stay writable, for
// tests of writes that cannot put a new file beside their target. As root
// (who ignores permission bits) the folder is made immutable (chattr +i),
// otherwise it loses its write permission. Undone when the object goes.
#pragma once

#include <string>

namespace vctest {

class LockedFolder {
public:
    explicit LockedFolder(const std::string& dir);
    ~LockedFolder();
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    // Empty when the folder is locked; else why it could not be (tests skip).
    const std::string& failure() const { return failure_; }

private:
    std::string dir_;
    std::string failure_;
    bool immutable_ = false;
    bool readOnly_ = false;
};

// A folder "shared" in `work` that anyone may write to but only owners may
// rename or delete in (sticky, as /tmp), reachable by every user; `temp`
// becomes writable by all too. Its path, or "" when it cannot be made.
std::string MakeStickyFolder(const std::string& work, const std::string& temp);

}  // namespace vctest
