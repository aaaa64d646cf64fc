// A whole-file write whose rename over the target is refused, as a sticky
// folder refuses it for another user's file that anybody may write: the
// complete new file is copied over the target in place, and when that
// fails the target keeps its old content.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "core/host/host_replace.h"
#include "core/host/sysinfo.h"
#include "core/text/strings_bounded.h"
#include "support/locked_folder.h"
#include "support/paths.h"

namespace {

using vctest::ReadFile;
using vctest::TempDir;

constexpr uid_t kDaemon = 1;

TEST(RefusedReplace, AnotherUsersFileInAStickyFolderIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can write as another user";
    struct Case {
        const char* what;
        bool unnamed;        // the new file had no name until the commit
        size_t oldSize, newSize;
        rlim_t limit;        // a file-size limit from the commit on, or 0
        bool committed;
    };
    const Case cases[] = {
        {"unnamed new file", true, 3000, 5000, 0, true},
        {"named new file", false, 5000, 3000, 0, true},
        {"old content not kept", true, 65536, 100, 16384, false},
        {"copy failed halfway", false, 3000, 65536, 16384, false},
    };
    for (const Case& c : cases) {
        TempDir work, temp;
        const std::string shared = vctest::MakeStickyFolder(work.path(), temp.path());
        ASSERT_NE(shared, "");
        const std::string target = shared + "/save.bin";
        const std::string old(c.oldSize, 'o'), fresh(c.newSize, 'n');
        vctest::WriteFile(target, old);
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);

        const pid_t child = fork();
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kDaemon) != 0 || setuid(kDaemon) != 0) _exit(2);
            CopyStringBounded(GetSysInfoState()->tempDirPath, sizeof GetSysInfoState()->tempDirPath,
                              temp.path().c_str());
            vcHostReplace r;
            const int fd = OpenHostReplace(target.c_str(), &r, c.unnamed);
            if (fd < 0 || write(fd, fresh.data(), fresh.size()) != ssize_t(fresh.size()) || close(fd) != 0) _exit(3);
            if (c.limit) {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit rl = {c.limit, c.limit};
                setrlimit(RLIMIT_FSIZE, &rl);
            }
            const bool committed = CommitHostReplace(&r);
            if (!committed) DropHostReplace(&r);
            _exit(committed ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), c.committed ? 0 : 1) << c.what;
        EXPECT_TRUE(ReadFile(target) == (c.committed ? fresh : old)) << c.what;
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << c.what;
        EXPECT_EQ(st.st_mode & 07777, 0666u) << c.what;
        EXPECT_EQ(vctest::DirectoryNames(shared), std::set<std::string>{"save.bin"}) << c.what;
        EXPECT_EQ(vctest::DirectoryNames(temp.path()), std::set<std::string>{}) << c.what;
    }
}

}  // namespace
