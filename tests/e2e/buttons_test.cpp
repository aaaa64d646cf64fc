// Buttons in a running player: a legacy button's click runs its label as a
// subroutine and the script goes on after WaitEvent; a button made with
// MakeButton calls its own handler; DumpButtons and GetAttribute answer on
// standard output. Clicks come from xdotool on a server of the test alone.
#include <gtest/gtest.h>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"
#include "vcapplet/vcapplet.h"

using vctest::PlayerProcess;
using vctest::PlayerResult;
using vctest::TempDir;

namespace {

// Legacy buttons 1 at (10, 10)-(20, 20) and 7 at (50, 10)-(60, 20). The
// label of button 1 (code position 23) prints and returns; it also turns
// the shared click label on, which prints the id of the next click (40)
// and ends the run. After every WaitEvent the script prints "after".
const char* kLegacyScript =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"createbutton\"\n"  // 0
    "    LOADK R1 K1\n"
    "    LOADK R2 K10\n"
    "    LOADK R3 K10\n"
    "    LOADK R4 K20\n"
    "    LOADK R5 K20\n"
    "    CALL R0 6 1\n"                      // 6
    "    GETGLOBAL R0 K\"createbutton\"\n"  // 7
    "    LOADK R1 K7\n"
    "    LOADK R2 K50\n"
    "    LOADK R3 K10\n"
    "    LOADK R4 K60\n"
    "    LOADK R5 K20\n"
    "    CALL R0 6 1\n"                      // 13
    "    GETGLOBAL R0 K\"consoleprint\"\n"  // 14
    "    LOADK R1 K\"ready\"\n"
    "    CALL R0 2 1\n"                      // 16
    "loop:\n"
    "    GETGLOBAL R0 K\"waitevent\"\n"     // 17
    "    CALL R0 1 1\n"                      // 18
    "    GETGLOBAL R0 K\"consoleprint\"\n"  // 19
    "    LOADK R1 K\"after\"\n"
    "    CALL R0 2 1\n"                      // 21
    "    JMP @loop\n"                        // 22
    "one:\n"
    "    GETGLOBAL R0 K\"consoleprint\"\n"  // 23: onbuttonclick1
    "    LOADK R1 K\"one\"\n"
    "    CALL R0 2 1\n"
    "    GETGLOBAL R0 K\"enableevent\"\n"   // 26
    "    LOADK R1 K11\n"
    "    LOADK R2 K0\n"
    "    CALL R0 3 1\n"
    "    RETURN R0 1 1\n"                    // 30
    "all:\n"
    "    GETGLOBAL R0 K\"consoleprint\"\n"  // 31: onbuttonclickall
    "    GETGLOBAL R1 K\"geteventcode\"\n"
    "    CALL R1 1 2\n"
    "    CALL R0 2 1\n"
    "    GETGLOBAL R0 K\"end\"\n"           // 35
    "    CALL R0 1 1\n"
    "    RETURN R0 1 1\n"
    "    RETURN R0 1\n"
    ".end\n";

struct Session {
    vctest::PrivateXServer server{24, true, 800, 600};
    TempDir dir;
    // Clicks the player's window at (x, y) of its client area.
    void Click(int x, int y) {
        server.Run("xdotool search --sync --onlyvisible --name Vellacort mousemove --window %1 " +
                   std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
};

TEST(Buttons, ALegacyClickRunsItsLabelAndTheScriptGoesOnAfterWaitEvent) {
    Session s;
    ASSERT_TRUE(s.server.ok());
    EnvGuard display("DISPLAY", s.server.name().c_str());
    vcapplet::Applet applet = vctest::ScriptApplet(kLegacyScript);
    vcapplet::LabelSection labels{{{"onbuttonclick1", 23}, {"onbuttonclickall", 31}}, std::nullopt};
    applet.sections.insert(applet.sections.end() - 1, labels);
    ASSERT_TRUE(vcapplet::WriteBytes(s.dir.file("a.vca"), vcapplet::BuildApplet(applet).bytes));
    PlayerProcess player({"-QUIET", "-FORCEFLUSH", s.dir.file("a.vca")}, s.dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
    s.Click(20, 20);
    ASSERT_TRUE(player.WaitForOutput("after\n")) << player.out();
    // Just outside: no label runs; then button 7 through the shared label.
    s.Click(21, 20);
    s.Click(55, 15);
    PlayerResult r = player.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ready\none\nafter\n7\n");
}

// A button at (10, 10) of 10 x 10 pixels whose OnMouseDown prints the
// action and the button's width, then ends the run; before the loop the
// script dumps the buttons and prints the display's width.
const char* kButtonScript =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"makebutton\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K0\n"
    "    LOADK R3 K10\n"
    "    LOADK R4 K10\n"
    "    LOADK R5 K10\n"
    "    LOADK R6 K10\n"
    "    NEWTABLE R7 0 0\n"
    "    CLOSURE R8 down\n"
    "    SETTABLE R7 K\"onmousedown\" R8\n"
    "    CALL R0 8 1\n"
    "    GETGLOBAL R0 K\"dumpbuttons\"\n"
    "    CALL R0 1 1\n"
    "    GETGLOBAL R0 K\"consoleprint\"\n"
    "    GETGLOBAL R1 K\"getattribute\"\n"
    "    LOADK R2 K21\n"
    "    LOADK R3 K0\n"
    "    LOADK R4 K0\n"
    "    CALL R1 4 2\n"
    "    CALL R0 2 1\n"
    VCTEST_PRINT_READY_AND_WAIT
    ".function down params=1\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"action\"\n"
    "    CALL R1 2 1\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"width\"\n"
    "    CALL R1 2 1\n"
    "    GETGLOBAL R1 K\"end\"\n"
    "    CALL R1 1 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".end\n";

TEST(Buttons, AButtonOfMakeButtonCallsItsHandler) {
    Session s;
    ASSERT_TRUE(s.server.ok());
    EnvGuard display("DISPLAY", s.server.name().c_str());
    vctest::WriteScriptApplet(s.dir.file("a.vca"), kButtonScript);
    PlayerProcess player({"-QUIET", "-FORCEFLUSH", s.dir.file("a.vca")}, s.dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
    s.Click(19, 19);
    PlayerResult r = player.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("sizeof(vcBGPicButton): 100\nButtons: 1\n(1) Type: 0 - X1: 10 - Y1: 10 - X2: 19 - Y2: 19\n"
                         "640\nready\nOnMouseDown\n10\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
