// Start-up as a careless or hostile user meets it: special files, long
// command lines, termination signals, applets made of tiny entries.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/paths.h"
#include "support/player_run.h"

using vctest::PlayerProcess;
using vctest::PlayerResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;
using vctest::WriteScriptApplet;

namespace {

using vctest::MainScript;

bool TempFilesLeft(const std::string& dir) {
    std::string command = "ls -A " + dir + " | grep -q '^vellacort\\.'";
    return std::system(command.c_str()) == 0;
}

TEST(StartupSafety, SpecialFilesAreNoApplets) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("x.vca").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("d.vca").c_str(), 0700), 0);
    // Each is refused at once: a FIFO without a writer must not stall the start.
    const char* names[] = {"x.vca", "d.vca", "/dev/zero"};
    for (const char* name : names) {
        PlayerResult r = RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", name}, dir.path());
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("Error: ") + name + " is no Vellacort applet!\n");
    }
}

TEST(StartupSafety, ConfigurationFileThatIsNoRegularFileIsSkipped) {
    TempDir dir;
    WriteScriptApplet(dir.file("x.vca"), vctest::HelloScript());
    ASSERT_EQ(mkfifo(dir.file("x.ini").c_str(), 0600), 0);
    PlayerResult r = RunPlayerBinary({"-QUIET", "x.vca"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "hello\n");
    EXPECT_EQ(r.err, "Warning: x.ini is not a regular file, ignored.\n");
}

TEST(StartupSafety, CommandLineOver4096BytesIsRefused) {
    TempDir dir;
    // Run without an X server: no window to open.
    vctest::WriteWindowlessApplet(dir.file("a.vca"), vctest::HelloScript());
    // "-QUIET", the quoted applet name and a padding option, one blank
    // between each: the joined line is exactly as long as asked.
    std::string applet = dir.file("a.vca");
    auto padded = [&](size_t length) {
        size_t fixed = 6 + 1 + (applet.size() + 2) + 1 + 1;
        return std::vector<std::string>{"-QUIET", applet, "-" + std::string(length - fixed, 'P')};
    };
    std::vector<std::string> many;
    for (int i = 0; i < 1000; ++i) many.push_back("-OPT" + std::to_string(i));
    many.push_back(applet);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"4096 bytes", padded(4096), 0, "hello\n", ""},
        {"4097 bytes", padded(4097), 1, "", "Error: Command line is longer than 4096 bytes!\n"},
        {"1000 options", many, 1, "", "Error: Command line is longer than 4096 bytes!\n"},
    };
    for (const Case& c : cases) {
        // The line is refused before any option counts: no display, so the
        // report goes to the console.
        PlayerResult r = vctest::RunPlayerBinaryWithInput(c.args, dir.path(), "");
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

TEST(StartupSafety, BrokenPackedAppletIsNamedAsGiven) {
    TempDir dir, temp;
    vcapplet::Applet applet = vctest::ScriptApplet(vctest::HelloScript());
    applet.magic = std::string("VCB\0", 4);
    applet.packed = true;
    ASSERT_TRUE(vcapplet::WriteBytes(dir.file("x.vcz"), vcapplet::BuildApplet(applet).bytes));
    PlayerResult r = RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", "-TEMPDIR", temp.path(), "x.vcz"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: x.vcz is no Vellacort applet!\n");
    EXPECT_FALSE(TempFilesLeft(temp.path()));
}

TEST(StartupSafety, APreloadCommandsErrorEndsTheRun) {
    TempDir dir;
    vcapplet::Applet applet = vctest::ScriptApplet(vctest::HelloScript());
    // Every declared kind has its command now (a missing one is named by
    // the preload's own tests): the command's error ends the run.
    vcapplet::Decl anim;
    anim.type = 2;
    anim.name = std::string("logo.png\0", 9);
    anim.line = 3;
    applet.sections.insert(applet.sections.end() - 1, vcapplet::DeclSection{{anim}, std::nullopt});
    ASSERT_TRUE(vcapplet::WriteBytes(dir.file("a.vca"), vcapplet::BuildApplet(applet).bytes));
    PlayerResult r = RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", "a.vca"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // The declaration's line maps to no source: a start-up error like any other.
    EXPECT_EQ(r.err, "Error: Cannot read file logo.png !\n");
}

// Waits on the console, or loops for ever, after saying "ready".
const std::string kWaitOnConsole = MainScript(
    ".line 1\n"
    "    GETGLOBAL R0 K\"consoleprompt\"\n"
    "    LOADK R1 K\"ready\"\n"
    "    CALL R0 2 1\n"
    ".line 2\n"
    "    GETGLOBAL R0 K\"consoleprint\"\n"
    "    LOADK R1 K\"went on\"\n"
    "    CALL R0 2 1\n");
const std::string kBusyLoop = MainScript(
    ".line 1\n"
    "    GETGLOBAL R0 K\"consoleprintnr\"\n"
    "    LOADK R1 K\"ready\"\n"
    "    CALL R0 2 1\n"
    "loop:\n"
    ".line 2\n"
    "    JMP @loop\n");

TEST(StartupSafety, TerminationSignalsRunShutdownThenEndThePlayer) {
    struct Case {
        const char* name;
        const std::string* script;
        int signal;
    };
    const Case cases[] = {
        {"SIGTERM on the console", &kWaitOnConsole, SIGTERM},
        {"SIGINT on the console", &kWaitOnConsole, SIGINT},
        {"SIGHUP in a loop", &kBusyLoop, SIGHUP},
        {"SIGTERM in a loop", &kBusyLoop, SIGTERM},
    };
    for (const Case& c : cases) {
        TempDir dir, temp;
        WriteScriptApplet(dir.file("a.vcz"), *c.script, "main.vcs", true);
        PlayerProcess player({"-QUIET", "-TEMPDIR", temp.path(), "a.vcz"}, dir.path());
        ASSERT_TRUE(player.WaitForOutput("ready")) << c.name << ": " << player.out();
        EXPECT_TRUE(TempFilesLeft(temp.path())) << c.name;  // the unpacked applet
        player.Signal(c.signal);
        PlayerResult r = player.Finish();
        // A shell shows 128 + the signal: 143 for SIGTERM.
        EXPECT_EQ(r.signal, c.signal) << c.name;
        EXPECT_EQ(r.out, "ready") << c.name;
        EXPECT_FALSE(TempFilesLeft(temp.path())) << c.name;
    }
}

// Code without line information never meets the line hook. The script's
// own Execute sends the signal to the player, so the command in progress
// is known: it returns without error and nothing after it runs, neither
// the 20 000 writes nor anything else, and the player ends by the signal.
TEST(StartupSafety, ASignalEndsAScriptWithoutLinesAfterTheCommandInProgress) {
    TempDir dir;
    std::string body = vctest::CallLine("stringtofile", {"\"before\"", "\"before.txt\""}) +
                       vctest::CallLine("execute", {"\"kill -TERM $PPID\""});
    for (int i = 0; i < 20000; ++i)
        body += vctest::CallLine("stringtofile", {"\"written\"", "\"after.txt\""});
    vctest::WriteWindowlessApplet(dir.file("a.vca"), MainScript(body));
    PlayerResult r = RunPlayerBinary({"-QUIET", "a.vca"}, dir.path());
    EXPECT_EQ(r.signal, SIGTERM) << r.status << r.err;
    EXPECT_EQ(vctest::ReadFile(dir.file("before.txt")), "before");
    EXPECT_NE(access(dir.file("after.txt").c_str(), F_OK), 0) << "a write ran after the signal";
}

}  // namespace
