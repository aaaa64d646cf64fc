// Runs a program as the daemon user, for tests of what another user's
// files allow: started by root, it drops to daemon (uid and gid 1, no
// supplementary groups) and executes its arguments. Exits with 126 when
// it cannot.
#include <grp.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vc_as_daemon PROGRAM [ARGUMENT...]\n");
        return 126;
    }
    constexpr gid_t kDaemon = 1;
    if (setgroups(0, nullptr) != 0 || setgid(kDaemon) != 0 || setuid(kDaemon) != 0) {
        std::perror("vc_as_daemon");
        return 126;
    }
    execv(argv[1], argv + 1);
    std::perror("vc_as_daemon");
    return 126;
}
