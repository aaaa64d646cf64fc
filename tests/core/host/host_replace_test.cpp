// Whole-file writes through the host file layer: the target is replaced
// only once the new file is complete, links and special files keep what
// they are, and a failed write leaves the old file and nothing else.
#include "core/host/host_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>

#include "core/host/host_file.h"
#include "core/host/sysinfo.h"
#include "core/text/strings_bounded.h"
#include "support/locked_folder.h"
#include "support/paths.h"

namespace {

using vctest::ReadFile;
using vctest::TempDir;
using vctest::WriteFile;

constexpr uint32_t kReplace = HOSTFILE_WRITE | HOSTFILE_REPLACE;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode;
}

// Whether the folder's file system makes files without a name (O_TMPFILE).
bool UnnamedFilesWork(const std::string& dir) {
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Runs `write` in a child under a file-size limit of `limit` bytes (the
// player ignores SIGXFSZ, as the child does); true when it exits with 0.
template <typename Write>
bool InChildUnderLimit(rlim_t limit, Write write) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        _exit(write() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Opens the name for a whole-file write and writes the text.
vcHostFile* Written(const std::string& name, const std::string& text) {
    vcHostFile* f = OpenHostFile(name.c_str(), kReplace);
    EXPECT_NE(f, nullptr) << name;
    if (f) {
        EXPECT_EQ(WriteHostFile(f, text.data(), text.size()), text.size());
    }
    return f;
}

TEST(HostReplace, TheOldFileStaysUntilTheNewOneIsComplete) {
    TempDir dir;
    const std::string target = dir.file("keep.txt");
    WriteFile(target, "old contents");
    chmod(target.c_str(), 0640);
    vcHostFile* f = Written(target, "new");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadFile(target), "old contents");
    // Beside the old one, named only where files without a name cannot be.
    EXPECT_EQ(vctest::DirectoryNames(dir.path()).size(), UnnamedFilesWork(dir.path()) ? 1u : 2u);
    EXPECT_EQ(FinishHostFile(f), 0);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(ModeOf(target) & 07777, 0640u);
    EXPECT_EQ(vctest::DirectoryNames(dir.path()), std::set<std::string>{"keep.txt"});

    // A write that is closed without being finished is dropped.
    f = Written(target, "half");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CloseHostFile(f), 1);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(vctest::DirectoryNames(dir.path()), std::set<std::string>{"keep.txt"});

    // A new file gets the mode any new file gets.
    const mode_t mask = umask(022);
    f = Written(dir.file("fresh.txt"), "made");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FinishHostFile(f), 0);
    umask(mask);
    EXPECT_EQ(ReadFile(dir.file("fresh.txt")), "made");
    EXPECT_EQ(ModeOf(dir.file("fresh.txt")) & 07777, 0644u);
}

TEST(HostReplace, LinksAndSpecialFilesKeepWhatTheyAre) {
    TempDir dir, elsewhere;
    const std::string real = elsewhere.file("real.txt");
    WriteFile(real, "old");
    ASSERT_EQ(symlink(real.c_str(), dir.file("link.txt").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.file("later.txt").c_str(), dir.file("dangling.txt").c_str()), 0);
    WriteFile(dir.file("one.txt"), "shared");
    ASSERT_EQ(link(dir.file("one.txt").c_str(), dir.file("two.txt").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);

    // Through the link: the new file is made where the real one lies.
    vcHostFile* f = Written(dir.file("link.txt"), "through the link");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vctest::DirectoryNames(elsewhere.path()).size(), UnnamedFilesWork(elsewhere.path()) ? 1u : 2u);
    EXPECT_EQ(vctest::DirectoryNames(dir.path()).size(), 5u);
    EXPECT_EQ(FinishHostFile(f), 0);
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(real), "through the link");
    EXPECT_EQ(vctest::DirectoryNames(elsewhere.path()), std::set<std::string>{"real.txt"});

    // A dangling link is written where it leads.
    f = Written(dir.file("dangling.txt"), "made there");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FinishHostFile(f), 0);
    EXPECT_EQ(ReadFile(elsewhere.file("later.txt")), "made there");

    // A hard link: the name saved to gets the new file, the other keeps the old.
    f = Written(dir.file("one.txt"), "replaced");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FinishHostFile(f), 0);
    EXPECT_EQ(ReadFile(dir.file("one.txt")), "replaced");
    EXPECT_EQ(ReadFile(dir.file("two.txt")), "shared");

    // A FIFO is written in place, never replaced.
    std::string received;
    std::thread reader([&] { received = ReadFile(dir.file("fifo")); });
    f = Written(dir.file("fifo"), "down the pipe");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FinishHostFile(f), 0);
    reader.join();
    EXPECT_EQ(received, "down the pipe");
    ASSERT_EQ(lstat(dir.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(HostReplace, AFailedWriteLeavesTheOldFileAndNothingElse) {
    TempDir dir;
    const std::string target = dir.file("keep.bin");
    const std::string old(5000, 'o');
    WriteFile(target, old);
    // A file-size limit: the write that crosses it fails (the player ignores
    // SIGXFSZ, as this child does).
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        vcHostFile* f = OpenHostFile(target.c_str(), kReplace);
        if (!f) _exit(2);
        const std::string data(100000, 'n');
        // The short write is not looked at: the finish tells all the same.
        WriteHostFile(f, data.data(), data.size());
        _exit(FinishHostFile(f) == ERR_WRITE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(target), old);
    EXPECT_EQ(vctest::DirectoryNames(dir.path()), std::set<std::string>{"keep.bin"});

    // A full device: the last buffered bytes fail when they are flushed.
    vcHostFile* f = Written("/dev/full", "hello");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FinishHostFile(f), ERR_WRITE);

    // A name in a folder that does not exist opens nothing.
    EXPECT_EQ(OpenHostFile(dir.file("no/such.txt").c_str(), kReplace), nullptr);
    EXPECT_EQ(vctest::DirectoryNames(dir.path()), std::set<std::string>{"keep.bin"});
}

// Where the file system makes files without a name, the new file gets its
// name only when it is complete: a run killed while writing leaves nothing.
TEST(HostReplace, TheNewFileHasNoNameUntilItIsComplete) {
    TempDir dir;
    if (!UnnamedFilesWork(dir.path())) GTEST_SKIP() << "this file system makes no files without a name";
    const std::string target = dir.file("keep.txt");
    WriteFile(target, "old");
    vcHostFile* f = Written(target, "new");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vctest::DirectoryNames(dir.path()), std::set<std::string>{"keep.txt"});
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(FinishHostFile(f), 0);
    EXPECT_EQ(ReadFile(target), "new");

    // A target that is not there yet gets its name at the end too.
    f = Written(dir.file("fresh.txt"), "made");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vctest::DirectoryNames(dir.path()), std::set<std::string>{"keep.txt"});
    EXPECT_EQ(FinishHostFile(f), 0);
    EXPECT_EQ(ReadFile(dir.file("fresh.txt")), "made");

    // Killed in the middle of a large write: nothing is left but the old files.
    const pid_t child = fork();
    if (child == 0) {
        vcHostFile* g = OpenHostFile(target.c_str(), kReplace);
        const std::string data(1 << 20, 'k');
        for (int i = 0; g && i < 8; ++i) WriteHostFile(g, data.data(), data.size());
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(vctest::DirectoryNames(dir.path()), (std::set<std::string>{"fresh.txt", "keep.txt"}));
    EXPECT_EQ(ReadFile(target), "new");
}

// A folder that takes no new file while its file stays writable: the file
// is written in place, its old content kept in the temporary folder and put
// back when the write fails.
TEST(HostReplace, AFailedWriteInPlaceGetsTheOldContentBack) {
    TempDir dir, temp;
    const std::string target = dir.file("keep.bin");
    const std::string old(3000, 'o');
    WriteFile(target, old);
    vctest::LockedFolder lock(dir.path());
    if (!lock.failure().empty()) GTEST_SKIP() << lock.failure();
    struct TempFolderGuard {
        explicit TempFolderGuard(const std::string& path) {
            CopyStringBounded(GetSysInfoState()->tempDirPath, sizeof GetSysInfoState()->tempDirPath, path.c_str());
        }
        ~TempFolderGuard() { ResetSysInfoState(); }
    } tempFolder(temp.path());

    EXPECT_TRUE(InChildUnderLimit(16384, [&] {
        vcHostFile* f = OpenHostFile(target.c_str(), kReplace);
        if (!f) return false;
        const std::string data(1 << 20, 'n');
        WriteHostFile(f, data.data(), data.size());
        return FinishHostFile(f) == ERR_WRITE;
    }));
    EXPECT_EQ(ReadFile(target), old);
    EXPECT_EQ(vctest::DirectoryNames(dir.path()), std::set<std::string>{"keep.bin"});

    // Dropped without being finished: the old content is back as well.
    vcHostFile* f = Written(target, "half");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CloseHostFile(f), 1);
    EXPECT_EQ(ReadFile(target), old);

    // A write that succeeds stays, shorter than the old content or longer.
    for (const std::string& text : {std::string("in place"), std::string(5000, 'l')}) {
        f = Written(target, text);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(FinishHostFile(f), 0);
        EXPECT_EQ(ReadFile(target), text);
    }
    EXPECT_EQ(vctest::DirectoryNames(dir.path()), std::set<std::string>{"keep.bin"});
    // The kept copy had no name.
    EXPECT_EQ(vctest::DirectoryNames(temp.path()), std::set<std::string>{});
}

TEST(HostReplace, FilesTheUserMayNotWriteStayAndLockedFoldersAreWrittenInPlace) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anything";
    TempDir dir;
    WriteFile(dir.file("locked.txt"), "locked");
    chmod(dir.file("locked.txt").c_str(), 0444);
    EXPECT_EQ(OpenHostFile(dir.file("locked.txt").c_str(), kReplace), nullptr);
    EXPECT_EQ(ReadFile(dir.file("locked.txt")), "locked");

    WriteFile(dir.file("open.txt"), "old");
    chmod(dir.path().c_str(), 0555);
    vcHostFile* f = Written(dir.file("open.txt"), "in place");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FinishHostFile(f), 0);
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(ReadFile(dir.file("open.txt")), "in place");
}

}  // namespace
