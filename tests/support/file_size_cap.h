// A file-size limit on the test process while it lives, with SIGXFSZ
// ignored as the player ignores it: a write past it fails instead of the
// process ending. A copy that would never stop then fails the test
// instead of filling the disk.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace vctest {

class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldAction_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit cap = {bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldAction_);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    struct rlimit old_ {};
    sighandler_t oldAction_ = SIG_DFL;
};

}  // namespace vctest
