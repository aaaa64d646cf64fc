// Media files whose headers declare far more than their bytes hold, fed to
// the real player through the script commands users have: each answers
// its format's error code at once, the player takes no more memory than a
// run without them, and goes on. A termination signal that arrives while
// a long load runs ends the player as it ends a script.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/paths.h"
#include "support/pil_images.h"
#include "support/player_run.h"
#include "support/thread_wait.h"

namespace {

using vctest::CallLine;
using vctest::MainScript;
using vctest::PlayerProcess;
using vctest::PlayerResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;

std::string Hostile(const std::string& name) { return vctest::SourceDir() + "/tests/fixtures/hostile/" + name; }

TEST(HostileFiles, EachAnswersItsCodeAtOnceAndThePlayerGoesOn) {
    struct Case {
        const char* command;
        const char* file;
        int code;
    };
    const Case cases[] = {
        {"loadanim", "frames.avi", 1356},    {"loadbrush", "screen.gif", 1358}, {"loadanim", "frames.gif", 1356},
        {"loadbrush", "size.png", 1358},     {"loadbrush", "size.iff", 1358},   {"loadanim", "size.anim", 1356},
        {"loadbrush", "rows.bmp", 1358},     {"openvideo", "planes.cdxl", 1450}, {"loadsample", "channels.wav", 1357},
    };
    std::string body = ".line 1\n" + CallLine("exitonerror", {"0"});
    std::string expected;
    for (const Case& c : cases) {
        body += CallLine(c.command, {"1", "\"" + Hostile(c.file) + "\""});
        body += "    GETGLOBAL R0 K\"consoleprint\"\n    GETGLOBAL R1 K\"getlasterror\"\n    CALL R1 1 2\n"
                "    CALL R0 2 1\n";
        expected += std::to_string(c.code) + "\n";
    }
    body += "    GETGLOBAL R0 K\"consoleprint\"\n    LOADK R1 K\"alive\"\n    CALL R0 2 1\n";
    TempDir dir;
    vctest::WriteWindowlessApplet(dir.file("hostile.vca"), MainScript(body));
    vctest::WriteWindowlessApplet(dir.file("hello.vca"), vctest::HelloScript());
    const PlayerResult quiet = RunPlayerBinary({"-QUIET", "hello.vca"}, dir.path());
    const PlayerResult r = RunPlayerBinary({"-QUIET", "hostile.vca"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, expected + "alive\n");
    // A few megabytes beyond a run that loads nothing.
    EXPECT_LT(r.maxRssKb - quiet.maxRssKb, 64 * 1024) << r.maxRssKb << " against " << quiet.maxRssKb;
}

TEST(HostileFiles, ATerminationSignalEndsALongLoad) {
    TempDir dir, temp;
    // Each load decodes 36 M pixel words.
    vctest::RunPil("Image.new('RGB', (3000, 3000), (10, 20, 30)).save(sys.argv[1])", {dir.file("big.png")});
    const std::string body = ".line 1\n"
                             "    GETGLOBAL R0 K\"consoleprint\"\n    LOADK R1 K\"ready\"\n    CALL R0 2 1\n"
                             "loop:\n.line 2\n" +
                             CallLine("loadbrush", {"1", "\"big.png\""}) + CallLine("freebrush", {"1"}) +
                             "    JMP @loop\n";
    vctest::WriteWindowlessApplet(dir.file("a.vca"), MainScript(body));
    PlayerProcess player({"-QUIET", "-FORCEFLUSH", "-TEMPDIR", temp.path(), "a.vca"}, dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready")) << player.out();
    // In the middle of a load: the player holds the picture open.
    const std::string fds = "/proc/" + std::to_string(player.pid()) + "/fd";
    ASSERT_TRUE(vctest::WaitUntil([&] {
        for (const std::string& fd : vctest::DirectoryNames(fds)) {
            char target[4096];
            const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target);
            if (n > 0 && std::string(target, size_t(n)).ends_with("/big.png")) return true;
        }
        return false;
    }));
    player.Signal(SIGTERM);
    PlayerResult r = player.Finish();
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_EQ(r.out, "ready\n");
}

}  // namespace
