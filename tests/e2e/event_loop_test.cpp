// The event loop in a running player: a script's interval and timeout run
// their handlers from WaitEvent, and End from a handler ends the run.
#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/player_run.h"

using vctest::PlayerResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;
using vctest::WriteScriptApplet;

namespace {

TEST(EventLoop, TimersRunFromWaitEventAndEndStopsTheLoop) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"),
                      ".function main vararg source=\"main.vcs\"\n"
                      ".line 1\n"
                      "    GETGLOBAL R0 K\"setinterval\"\n"
                      "    LOADK R1 K1\n"
                      "    CLOSURE R2 tick\n"
                      "    LOADK R3 K20\n"
                      "    CALL R0 4 1\n"
                      ".line 2\n"
                      "    GETGLOBAL R0 K\"settimeout\"\n"
                      "    LOADNIL R1 R1\n"
                      "    CLOSURE R2 done\n"
                      "    LOADK R3 K120\n"
                      "    CALL R0 4 1\n"
                      "loop:\n"
                      ".line 3\n"
                      "    GETGLOBAL R0 K\"waitevent\"\n"
                      "    CALL R0 1 1\n"
                      "    JMP @loop\n"
                      "    RETURN R0 1\n"
                      ".function tick params=1\n"
                      ".line 10\n"
                      "    GETGLOBAL R1 K\"consoleprint\"\n"
                      "    GETTABLE R2 R0 K\"action\"\n"
                      "    CALL R1 2 1\n"
                      "    GETGLOBAL R1 K\"clearinterval\"\n"
                      "    LOADK R2 K1\n"
                      "    CALL R1 2 1\n"
                      "    RETURN R0 1\n"
                      ".end\n"
                      ".function done params=1\n"
                      ".line 20\n"
                      "    GETGLOBAL R1 K\"consoleprint\"\n"
                      "    GETTABLE R2 R0 K\"action\"\n"
                      "    CALL R1 2 1\n"
                      "    GETGLOBAL R1 K\"end\"\n"
                      "    CALL R1 1 1\n"
                      "    RETURN R0 1\n"
                      ".end\n"
                      ".end\n");
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Interval\nTimeout\n");
}

TEST(EventLoop, WaitEventInsideAHandlerEndsTheRunWithItsError) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"),
                      ".function main vararg source=\"main.vcs\"\n"
                      ".line 1\n"
                      "    GETGLOBAL R0 K\"settimeout\"\n"
                      "    LOADK R1 K1\n"
                      "    CLOSURE R2 nested\n"
                      "    LOADK R3 K5\n"
                      "    CALL R0 4 1\n"
                      ".line 2\n"
                      "    GETGLOBAL R0 K\"waitevent\"\n"
                      "    CALL R0 1 1\n"
                      "    RETURN R0 1\n"
                      ".function nested params=1\n"
                      ".line 7\n"
                      "    GETGLOBAL R1 K\"waitevent\"\n"
                      "    CALL R1 1 1\n"
                      "    RETURN R0 1\n"
                      ".end\n"
                      ".end\n");
    PlayerResult r = RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("main.vcs:7: Wrong usage/parameters for this command!"), std::string::npos) << r.err;
}

// Wait keeps the event machinery served but runs no script code: a timeout
// that falls due during it runs at the next WaitEvent.
TEST(EventLoop, TimeoutDueDuringWaitRunsAtTheNextWaitEvent) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"),
                      ".function main vararg source=\"main.vcs\"\n"
                      ".line 1\n"
                      "    GETGLOBAL R0 K\"settimeout\"\n"
                      "    LOADNIL R1 R1\n"
                      "    CLOSURE R2 done\n"
                      "    LOADK R3 K20\n"
                      "    CALL R0 4 1\n"
                      ".line 2\n"
                      "    GETGLOBAL R0 K\"wait\"\n"
                      "    LOADK R1 K10\n"
                      "    CALL R0 2 1\n"
                      ".line 3\n"
                      "    GETGLOBAL R0 K\"consoleprint\"\n"
                      "    LOADK R1 K\"after\"\n"
                      "    CALL R0 2 1\n"
                      ".line 4\n"
                      "    GETGLOBAL R0 K\"waitevent\"\n"
                      "    CALL R0 1 1\n"
                      "    RETURN R0 1\n"
                      ".function done params=1\n"
                      ".line 20\n"
                      "    GETGLOBAL R1 K\"consoleprint\"\n"
                      "    GETTABLE R2 R0 K\"action\"\n"
                      "    CALL R1 2 1\n"
                      "    RETURN R0 1\n"
                      ".end\n"
                      ".end\n");
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "after\nTimeout\n");
}

}  // namespace
