// The player's displays: the declared display opens before the script
// runs and takes key presses; a mode requester answered with Cancel ends
// the run as an ordinary end.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"
#include "support/x_windows.h"

using vctest::PlayerProcess;
using vctest::PlayerResult;
using vctest::TempDir;
using vctest::WriteScriptApplet;

namespace {

// OnKeyDown prints the key and turns Esc into the quit key.
const char* kKeyScript =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"installeventhandler\"\n"
    "    NEWTABLE R1 0 1\n"
    "    CLOSURE R2 onkey\n"
    "    SETTABLE R1 K\"onkeydown\" R2\n"
    "    CALL R0 2 1\n"
    ".line 2\n"
    VCTEST_PRINT_READY_AND_WAIT
    ".function onkey params=1\n"
    ".line 10\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"key\"\n"
    "    CALL R1 2 1\n"
    "    GETGLOBAL R1 K\"escapequit\"\n"
    "    LOADK R2 K1\n"
    "    CALL R1 2 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".end\n";

TEST(DisplayWindows, EscReachesOnKeyDownUntilEscapeQuitMakesItTheEnd) {
    // Keys and focus on a server of this test alone.
    vctest::PrivateXServer server(24, true, 800, 600);
    ASSERT_TRUE(server.ok());
    EnvGuard display("DISPLAY", server.name().c_str());
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), kKeyScript);
    PlayerProcess player({"-QUIET", "-FORCEFLUSH", dir.file("a.vca")}, dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
    // The window opened before the script ran; it has the focus once mapped.
    bool seen = false;
    for (int i = 0; i < 3 && !seen; ++i) {
        server.Run("xdotool search --sync --name Vellacort windowfocus --sync key Escape");
        seen = player.WaitForOutput("ESC\n");
    }
    ASSERT_TRUE(seen) << player.out();
    // Esc now asks to quit before any handler sees it.
    server.Run("xdotool search --name Vellacort windowfocus --sync key Escape");
    PlayerResult r = player.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ready\nESC\n");
}

TEST(DisplayWindows, CancellingTheModeRequesterEndsTheRunNormally) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), vctest::HelloScript());
    // No X server: the requester asks on the console, whose input is closed.
    PlayerResult r = vctest::RunPlayerBinaryWithInput({"-QUIET", "-ASKDISPLAYMODE", dir.file("a.vca")}, dir.path(),
                                                      "");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("hello"), std::string::npos) << r.out;
}

TEST(DisplayWindows, PercentSizesOfTheCommandLineAreTakenOfTheMonitor) {
    vctest::PrivateXServer server(24, false, 1024, 768);
    ASSERT_TRUE(server.ok());
    EnvGuard display("DISPLAY", server.name().c_str());
    Display* x = XOpenDisplay(server.name().c_str());
    ASSERT_NE(x, nullptr);
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), vctest::MainScript(".line 1\n" VCTEST_PRINT_READY_AND_WAIT));
    PlayerProcess player({"-QUIET", "-FORCEFLUSH", "-WINWIDTH", "50%", "-WINHEIGHT", "25%", dir.file("a.vca")},
                         dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
    const Window window = vctest::WaitForWindowTitled(x, "Vellacort");
    ASSERT_NE(window, None);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(x, window, &attributes));
    EXPECT_EQ(attributes.width, 512);
    EXPECT_EQ(attributes.height, 192);
    player.Signal(SIGTERM);
    const PlayerResult r = player.Finish();
    EXPECT_EQ(r.err, "");
    XCloseDisplay(x);
}

}  // namespace
