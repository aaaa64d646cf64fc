// A termination signal ends a player that waits on a requester: the error
// box, the applet chooser at start-up and the console prompt close as if
// cancelled, the run shuts down (removing its temporary files) and the
// player ends by the signal. Which requester answers follows one rule:
// GTK dialogs when an X server answers, the console without one, the same
// in every run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"

namespace {

// Waits (up to twenty seconds) until a window with exactly this title shows.
bool WindowShows(const vctest::PrivateXServer& server, const std::string& title) {
    return server.Run("timeout 20 xdotool search --sync --onlyvisible --name '^" + title + "$' >/dev/null") == 0;
}

int CountEntries(const std::string& path) {
    int count = 0;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++count;
        closedir(d);
    }
    return count;
}

// Sends SIGTERM and waits for the end. A player the signal does not end is
// killed when the wait gives up, and so ends by another signal.
vctest::PlayerResult Terminate(vctest::PlayerProcess& player) {
    player.Signal(SIGTERM);
    return player.Finish();
}

// The script fails at line 3; the applet is packed, so the run unpacks it
// into a temporary file first.
const std::string kFailing = vctest::MainScript(
    ".line 3\n"
    "    GETGLOBAL R0 K\"displaybrush\"\n"
    "    LOADK R1 K7\n"
    "    LOADK R2 K0\n"
    "    LOADK R3 K0\n"
    "    CALL R0 4 1\n"
    "    RETURN R0 1\n");

TEST(RequesterSignal, TheErrorBoxClosesAndTheRunEndsByTheSignalWithoutTemporaryFiles) {
    vctest::PrivateXServer server;
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    vctest::TempDir dir;
    vctest::WriteScriptApplet(dir.file("a.vca"), kFailing, "main.vcs", true);
    ASSERT_EQ(mkdir(dir.file("tmp").c_str(), 0700), 0);
    vctest::PlayerProcess player({"-QUIET", "-TEMPDIR", dir.file("tmp"), dir.file("a.vca")}, dir.path());
    ASSERT_TRUE(WindowShows(server, "VellacortPlayer"));
    // The box is up, and the unpacked applet is still on disk.
    EXPECT_EQ(CountEntries(dir.file("tmp")), 1);
    const vctest::PlayerResult r = Terminate(player);
    EXPECT_EQ(r.signal, SIGTERM) << r.status << r.err;
    EXPECT_EQ(r.err, "main.vcs:3: Could not find brush 7!\n");
    EXPECT_EQ(CountEntries(dir.file("tmp")), 0);
}

TEST(RequesterSignal, TheAppletChooserAndTheConsolePromptCloseAndTheRunEndsByTheSignal) {
    vctest::PrivateXServer server;
    ASSERT_TRUE(server.ok());
    for (bool withServer : {true, false}) {
        SCOPED_TRACE(withServer ? "the GTK chooser" : "the console prompt");
        std::optional<EnvGuard> displayName;
        displayName.emplace("DISPLAY", withServer ? server.name().c_str() : nullptr);
        vctest::TempDir dir;
        // Standard input stays open: the console prompt waits for a line.
        vctest::PlayerProcess player({"-QUIET"}, dir.path());
        if (withServer) ASSERT_TRUE(WindowShows(server, "Select Vellacort applet to run"));
        else ASSERT_TRUE(player.WaitForOutput("Select Vellacort applet to run: ")) << player.out();
        const vctest::PlayerResult r = Terminate(player);
        EXPECT_EQ(r.signal, SIGTERM) << r.status << r.err;
        EXPECT_EQ(r.err, "");
    }
}

TEST(RequesterSignal, TheSameRequesterAnswersInEveryRun) {
    vctest::PrivateXServer server;
    ASSERT_TRUE(server.ok());
    // An option the player does not know leaves the applet to the chooser.
    for (const char* option : {"--bogus", "-h", "-zzz"}) {
        SCOPED_TRACE(option);
        for (int run = 0; run < 3; ++run) {
            {
                // With an X server: always the GTK chooser, never the prompt.
                EnvGuard displayName("DISPLAY", server.name().c_str());
                vctest::TempDir dir;
                vctest::PlayerProcess player({option}, dir.path());
                EXPECT_TRUE(WindowShows(server, "Select Vellacort applet to run"));
                const vctest::PlayerResult r = Terminate(player);
                EXPECT_EQ(r.signal, SIGTERM);
                EXPECT_EQ(r.out.find("Select Vellacort applet to run: "), std::string::npos) << r.out;
            }
            {
                // Without one: always the prompt, which the end of standard
                // input cancels.
                EnvGuard displayName("DISPLAY", nullptr);
                vctest::TempDir dir;
                vctest::PlayerResult r = vctest::RunPlayerBinary({option}, dir.path());
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_NE(r.out.find("Select Vellacort applet to run: "), std::string::npos) << r.out;
            }
        }
    }
}

}  // namespace
