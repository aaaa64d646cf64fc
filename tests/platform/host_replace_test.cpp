// Whole-file writes through the host file layer: the target is replaced
// only once the new file is complete, links and special files keep what
// they are, and a failed write leaves the old file and nothing else.
#include "platform/host_replace.h"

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

#include "platform/host_file.h"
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
    EXPECT_EQ(vctest::DirectoryNames(dir.path()).size(), 2u) << "the new file lies beside the old one";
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
    EXPECT_EQ(vctest::DirectoryNames(elsewhere.path()).size(), 2u);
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
