// GTK requesters answered from the keyboard, as a user does: Return
// confirms the string requester; the applet chooser opens in the current
// folder, so a typed file name is found there.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"

namespace {

// Focuses the window with exactly this title once it shows (up to twenty
// seconds) and types the text, then presses Return.
bool TypeIntoWindow(const vctest::PrivateXServer& server, const std::string& title, const std::string& text) {
    return server.Run("timeout 20 xdotool search --sync --onlyvisible --name '^" + title +
                      "$' windowfocus --sync type '" + text + "'") == 0 &&
           server.Run("xdotool key Return") == 0;
}

TEST(KeyboardRequesters, ReturnConfirmsTheStringRequester) {
    vctest::PrivateXServer server(24, true);
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    vctest::TempDir dir;
    vctest::WriteScriptApplet(dir.file("a.vca"), vctest::MainScript(
                                                     ".line 1\n"
                                                     "    GETGLOBAL R0 K\"stringrequest\"\n"
                                                     "    LOADK R1 K\"Probe\"\n"
                                                     "    LOADK R2 K\"Your name?\"\n"
                                                     "    CALL R0 3 3\n"
                                                     "    GETGLOBAL R2 K\"consoleprint\"\n"
                                                     "    MOVE R3 R0\n"
                                                     "    CALL R2 2 1\n"
                                                     "    GETGLOBAL R2 K\"consoleprint\"\n"
                                                     "    MOVE R3 R1\n"
                                                     "    CALL R2 2 1\n"));
    vctest::PlayerProcess player({"-QUIET", "-FORCEFLUSH", dir.file("a.vca")}, dir.path());
    ASSERT_TRUE(TypeIntoWindow(server, "Probe", "Ada"));
    const bool answered = player.WaitForOutput("Ada\n1\n");
    if (!answered) player.Signal(SIGTERM);
    const vctest::PlayerResult r = player.Finish();
    EXPECT_TRUE(answered) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(KeyboardRequesters, TheAppletChooserOpensInTheCurrentFolder) {
    vctest::PrivateXServer server(24, true);
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    vctest::TempDir dir;
    vctest::WriteWindowlessApplet(dir.file("x.vca"), vctest::HelloScript());
    // GTK keeps a block of its icon theme's for good; glib has no frame
    // pointers, so only the slow unwinder sees the frame it is known by.
    const char* asan = std::getenv("ASAN_OPTIONS");
    EnvGuard slowUnwind("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":fast_unwind_on_malloc=0").c_str());
    vctest::PlayerProcess player({"-QUIET", "-FORCEFLUSH"}, dir.path());
    // A name typed into GTK's chooser is taken in the folder it shows.
    ASSERT_TRUE(TypeIntoWindow(server, "Select Vellacort applet to run", "x.vca"));
    const bool ran = player.WaitForOutput("hello\n");
    if (!ran) player.Signal(SIGTERM);
    const vctest::PlayerResult r = player.Finish();
    EXPECT_TRUE(ran) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
