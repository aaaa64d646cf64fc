// The player starts and stops its X11 back end with or without an X
// server, and reports a back end that cannot start.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"

namespace {

using vctest::PlayerResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;

const std::string kPrint =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"consoleprint\"\n"
    "    LOADK R1 K\"ran\"\n"
    "    CALL R0 2 1\n"
    "    RETURN R0 1\n"
    ".end\n";

TEST(X11Start, ThePlayerRunsWithAndWithoutAnXServer) {
    TempDir dir;
    vctest::WriteScriptApplet(dir.file("window.vca"), kPrint);
    vctest::WriteWindowlessApplet(dir.file("hidden.vca"), kPrint);
    struct Case {
        bool withServer;
        const char* applet;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {true, "window.vca", 0, "ran\n", ""},
        {false, "hidden.vca", 0, "ran\n", ""},
        // A window needs the server.
        {false, "window.vca", 1, "", "Error: Error opening connection to X server!\n"},
    };
    for (const Case& c : cases) {
        std::optional<EnvGuard> display;
        if (!c.withServer) display.emplace("DISPLAY", nullptr);
        PlayerResult r = RunPlayerBinary({"-QUIET", dir.file(c.applet)}, dir.path());
        EXPECT_EQ(r.status, c.status) << c.withServer << c.applet << r.out << r.err;
        EXPECT_EQ(r.out, c.out) << c.withServer << c.applet;
        EXPECT_EQ(r.err, c.err) << c.withServer << c.applet;
    }
}

TEST(X11Start, AnEventPipeThatCannotBeMadeEndsTheStart) {
    TempDir dir;
    vctest::WriteScriptApplet(dir.file("a.vca"), kPrint);
    // Room for one more descriptor only: the pipe needs two.
    EnvGuard noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path(), 4);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The report on standard error; no descriptors for a dialog either: it
    // takes its console form, which prints the message.
    EXPECT_EQ(r.err, "Error: Error creating pipe!\n");
    EXPECT_EQ(r.out, "Error creating pipe!\n");
}

}  // namespace
