// Files that never end or never take their data, run by the real player: a
// termination signal ends a read that would go on, a line that never ends
// and a save that waits for a FIFO's reader or is stalled by one; and a
// save over another user's file in a sticky folder, which the file's
// permissions allow where its replacement is refused, is written in place
// without losing the old file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support/fed_fifo.h"
#include "support/locked_folder.h"
#include "support/paths.h"
#include "support/player_run.h"

namespace {

using vctest::CallLine;
using vctest::MainScript;
using vctest::PlayerResult;
using vctest::ReadFile;
using vctest::TempDir;
using vctest::WriteFile;

const char kPrintReady[] = "    GETGLOBAL R0 K\"consoleprint\"\n    LOADK R1 K\"ready\"\n    CALL R0 2 1\n";
const char kPrintError[] =
    "    GETGLOBAL R0 K\"consoleprint\"\n    GETGLOBAL R1 K\"getlasterror\"\n    CALL R1 1 2\n    CALL R0 2 1\n";

// Script lines that save the bytes of `source` to `target` with StringToFile.
std::string SaveLines(const std::string& source, const std::string& target) {
    return "    GETGLOBAL R0 K\"stringtofile\"\n    GETGLOBAL R1 K\"filetostring\"\n    LOADK R2 K\"" + source +
           "\"\n    CALL R1 2 2\n    LOADK R2 K\"" + target + "\"\n    CALL R0 3 1\n";
}

// A FIFO whose writer goes on and on, then stalls: the signal, sent while
// the player reads, ends it there.
TEST(StalledFiles, ASignalEndsAReadThatWouldGoOn) {
    TempDir dir;
    vctest::FedFifo fifo = vctest::FedFifo::Endless(dir.file("fifo"), size_t(64) << 20);
    vctest::WriteWindowlessApplet(dir.file("a.vca"),
                                  MainScript(".line 1\n" + CallLine("filetostring", {"\"fifo\""}) +
                                             CallLine("stringtofile", {"\"after\"", "\"marker\""})));
    vctest::PlayerProcess player({"-QUIET", "a.vca"}, dir.path());
    ASSERT_TRUE(fifo.WaitForWritten(size_t(1) << 20));
    player.Signal(SIGTERM);
    const PlayerResult r = player.Finish();
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_NE(access(dir.file("marker").c_str(), F_OK), 0) << "a statement ran after the signal";
}

// A line of a device that never ends: the signal, sent while the player
// reads it, ends the player there instead of when its memory runs out.
TEST(StalledFiles, ASignalEndsALineThatNeverEnds) {
    TempDir dir;
    vctest::WriteWindowlessApplet(dir.file("a.vca"),
                                  MainScript(".line 1\n" + CallLine("openfile", {"1", "\"/dev/zero\""}) +
                                             std::string(kPrintReady) + CallLine("readline", {"1"}) +
                                             CallLine("stringtofile", {"\"after\"", "\"marker\""})));
    vctest::PlayerProcess player({"-QUIET", "a.vca"}, dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
    player.Signal(SIGTERM);
    const PlayerResult r = player.Finish();
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_NE(access(dir.file("marker").c_str(), F_OK), 0) << "a statement ran after the signal";
}

// A save into a FIFO whose reader never comes, or holds it open without
// reading: the signal ends the player all the same.
TEST(StalledFiles, ASignalEndsASaveIntoAFifoThatTakesNothing) {
    for (const bool reader : {false, true}) {
        TempDir dir;
        WriteFile(dir.file("input.bin"), std::string(size_t(1) << 20, 'x'));
        ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
        // Open, and never read.
        const int held = reader ? open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        vctest::WriteWindowlessApplet(dir.file("a.vca"),
                                      MainScript(".line 1\n" + std::string(kPrintReady) +
                                                 SaveLines("input.bin", "fifo") +
                                                 CallLine("stringtofile", {"\"after\"", "\"marker\""})));
        vctest::PlayerProcess player({"-QUIET", "a.vca"}, dir.path());
        ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
        if (reader) {
            // The save has begun once its first bytes are in the FIFO.
            struct pollfd p = {held, POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, 10000), 1);
        }
        player.Signal(SIGTERM);
        const PlayerResult r = player.Finish();
        EXPECT_EQ(r.signal, SIGTERM) << "reader " << reader << ": " << r.err;
        EXPECT_NE(access(dir.file("marker").c_str(), F_OK), 0) << "a statement ran after the signal";
        struct stat st {};
        EXPECT_EQ(lstat(dir.file("fifo").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        if (held >= 0) close(held);
    }
}

// The folder takes anybody's new files but, being sticky, lets nobody
// replace another user's: the daemon user may write the world-writable
// file of root's in it, and does. When the save fails (here its old
// content cannot be kept under a file-size limit) the old file stays.
TEST(StalledFiles, ASaveOverAnotherUsersFileInAStickyFolderWritesItInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can run the player as another user";
    struct Case {
        const char* what;
        size_t oldSize;
        const char* limit;  // a shell's file-size limit, or null
        const char* code;
        bool replaced;
    };
    const Case cases[] = {
        {"saved", 3000, nullptr, "0", true},
        {"old content not kept", size_t(1) << 20, "64", "1052", false},
    };
    for (const Case& c : cases) {
        TempDir work, temp;
        const std::string shared = vctest::MakeStickyFolder(work.path(), temp.path());
        ASSERT_NE(shared, "");
        const std::string target = shared + "/save.bin";
        const std::string old(c.oldSize, 'o');
        WriteFile(target, old);
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);
        WriteFile(work.file("input.bin"), std::string(2000, 'n'));
        chmod(work.file("input.bin").c_str(), 0644);
        vctest::WriteWindowlessApplet(work.file("a.vca"), MainScript(".line 1\n" + CallLine("exitonerror", {"0"}) +
                                                                     SaveLines("input.bin", target) + kPrintError));
        chmod(work.file("a.vca").c_str(), 0644);
        std::vector<std::string> args = {vctest::PlayerPath(), "-QUIET", "-TEMPDIR", temp.path(), "a.vca"};
        if (c.limit) args.insert(args.begin(), {"/bin/sh", "-c", std::string("ulimit -f ") + c.limit +
                                                                      " && exec \"$0\" \"$@\""});
        const PlayerResult r =
            vctest::RunPlayerBinary(args, work.path(), 0, vctest::TestProgramPath("vc_as_daemon"));
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, std::string(c.code) + "\n") << c.what << ": " << r.err;
        EXPECT_TRUE(ReadFile(target) == (c.replaced ? std::string(2000, 'n') : old)) << c.what;
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << c.what << ": the file is still root's";
        EXPECT_EQ(st.st_mode & 07777, 0666u) << c.what;
        EXPECT_EQ(vctest::DirectoryNames(shared), std::set<std::string>{"save.bin"}) << c.what;
        EXPECT_EQ(vctest::DirectoryNames(temp.path()), std::set<std::string>{}) << c.what;
    }
}

}  // namespace
