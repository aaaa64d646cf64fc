// A termination signal that comes while a command draws a picture of
// gigabytes: a 4 x 3 picture in a 640 x 768 window that scales layers
// makes a 100 x 100 box a layer of 16 000 x 25 600 pixels, seconds of
// work. The signal ends the player there, not when the picture is done.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/paths.h"
#include "support/player_run.h"

namespace {

using vctest::CallLine;
using vctest::TempDir;

std::string ScaledDisplayLines() {
    return "  GETGLOBAL R0 K\"setdisplayattributes\"\n"
           "  NEWTABLE R1 0 0\n"
           "  LOADK R2 K\"scalemode\"\n"
           "  LOADK R3 K2\n"
           "  SETTABLE R1 R2 R3\n"
           "  LOADK R2 K\"scalewidth\"\n"
           "  LOADK R3 K640\n"
           "  SETTABLE R1 R2 R3\n"
           "  LOADK R2 K\"scaleheight\"\n"
           "  LOADK R3 K768\n"
           "  SETTABLE R1 R2 R3\n"
           "  CALL R0 2 1\n";
}

TEST(SignalDuringDrawing, ASignalEndsAShapeDrawnAtAHugeScale) {
    TempDir dir;
    vctest::WriteWindowlessApplet(
        dir.file("a.vca"),
        vctest::MainScript(".line 1\n" + ScaledDisplayLines() + CallLine("createbgpic", {"2", "4", "3", "0"}) +
                           CallLine("displaybgpic", {"2"}) + CallLine("setformstyle", {"16"}) +
                           CallLine("setfillstyle", {"1"}) + CallLine("consoleprint", {"\"ready\""}) +
                           CallLine("box", {"0", "0", "100", "100", "16777215"}) +
                           CallLine("consoleprint", {"\"after\""})));
    vctest::PlayerProcess player({"-QUIET", "a.vca"}, dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
    player.Signal(SIGTERM);
    const vctest::PlayerResult r = player.Finish();
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_EQ(r.out.find("after"), std::string::npos) << "a statement ran after the signal";
}

}  // namespace
