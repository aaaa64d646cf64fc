// The event loop in a running player: a script's interval and timeout run
// their handlers from WaitEvent, and End from a handler ends the run; a
// flood of short intervals shuts neither a timeout nor a termination
// signal out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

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

// A thousand intervals of 1 ms, which count their calls, beside a timeout
// of `timeoutMs`, whose handler prints how long it took (GetTimer) and the
// count and ends the run; the script prints "ready" once all are set and
// then waits for events.
std::string FloodScript(int timeoutMs) {
    return ".function main vararg source=\"main.vcs\"\n"
           ".line 1\n"
           "    LOADK R0 K0\n"
           "    SETGLOBAL R0 K\"ticks\"\n"
           "    LOADK R1 K999\n"
           "    LOADK R2 K1\n"
           "add:\n"
           "    GETGLOBAL R3 K\"setinterval\"\n"
           "    LOADNIL R4 R4\n"
           "    CLOSURE R5 tick\n"
           "    LOADK R6 K1\n"
           "    CALL R3 4 1\n"
           "    FORLOOP R0 @add\n"
           ".line 2\n"
           "    GETGLOBAL R0 K\"starttimer\"\n"
           "    LOADK R1 K1\n"
           "    CALL R0 2 1\n"
           "    GETGLOBAL R0 K\"settimeout\"\n"
           "    LOADNIL R1 R1\n"
           "    CLOSURE R2 done\n"
           "    LOADK R3 K" + std::to_string(timeoutMs) + "\n"
           "    CALL R0 4 1\n" VCTEST_PRINT_READY_AND_WAIT
           ".function tick params=1\n"
           "    GETGLOBAL R1 K\"ticks\"\n"
           "    ADD R1 R1 K1\n"
           "    SETGLOBAL R1 K\"ticks\"\n"
           "    RETURN R0 1\n"
           ".end\n"
           ".function done params=1\n"
           ".line 20\n"
           "    GETGLOBAL R1 K\"consoleprint\"\n"
           "    GETGLOBAL R2 K\"gettimer\"\n"
           "    LOADK R3 K1\n"
           "    CALL R2 2 2\n"
           "    CALL R1 2 1\n"
           "    GETGLOBAL R1 K\"consoleprint\"\n"
           "    GETGLOBAL R2 K\"ticks\"\n"
           "    CALL R1 2 1\n"
           "    GETGLOBAL R1 K\"end\"\n"
           "    CALL R1 1 1\n"
           "    RETURN R0 1\n"
           ".end\n"
           ".end\n";
}

// Intervals that fall due faster than their handlers run delay the other
// timers, never shut them out: the timeout runs about when it is due.
TEST(EventLoop, AThousandMillisecondIntervalsLetATimeoutRun) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), FloodScript(1000));
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.rfind("ready\n", 0), 0u) << r.out << r.err;
    double ms = 0, ticks = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + 6, "%lf %lf", &ms, &ticks), 2) << r.out;
    std::printf("the 1000 ms timeout ran after %.0f ms, beside %.0f interval calls\n", ms, ticks);
    EXPECT_GE(ms, 1000);
    // A generous bound for a loaded machine; a timeout shut out never runs.
    EXPECT_LT(ms, 3000);
    // The intervals ran as well, as many calls as a pass over them at least.
    EXPECT_GE(ticks, 1000);
}

// A termination signal ends the player however many handlers are due.
TEST(EventLoop, ATerminationSignalEndsAPlayerFloodedByIntervals) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), FloodScript(600000));
    vctest::PlayerProcess player({"-QUIET", "a.vca"}, dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
    player.Signal(SIGTERM);
    const PlayerResult r = player.Finish();
    EXPECT_EQ(r.signal, SIGTERM) << r.out << r.err;
}

}  // namespace
