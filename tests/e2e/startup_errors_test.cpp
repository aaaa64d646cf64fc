// A start-up that a bad option or configuration line ends: with
// -DEBUGDEVICE the report stays on the console, so a scripted run never
// waits on a dialog, and it names the option or the line at fault.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"

namespace {

// Top-level windows mapped on the server since the watch began.
class MapWatch {
public:
    // Opens a connection of its own, separate from the player's. SubstructureNotifyMask on the
    // root window reports changes to its direct children, whichever client made them, so a dialog
    // of the player process is seen here.
    explicit MapWatch(const std::string& server) : display_(XOpenDisplay(server.c_str())) {
        if (!display_) return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        // XSelectInput only queues its request; the round trip makes the server act on it before
        // the caller starts a player, or an early window could be missed.
        XSync(display_, False);
    }
    ~MapWatch() {
        if (display_) XCloseDisplay(display_);
    }
    // The destructor closes the connection, so a copy would close it a second time.
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool ok() const { return display_ != nullptr; }
    // Empties the event queue, so each call counts the windows mapped since the previous call, or
    // since the constructor on the first one. Needs ok() to be true.
    int MapsSince() {
        // Fetches what the server has already sent; False keeps those events in the queue for the
        // loop below.
        XSync(display_, False);
        int maps = 0;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            // The same mask also delivers creations, moves and unmappings, which don't count.
            if (event.type == MapNotify) ++maps;
        }
        return maps;
    }

private:
    // Owned; null when the server could not be reached.
    Display* display_;
};

TEST(StartupErrors, ABadOptionOrConfigurationLineEndsTheRunOnTheConsole) {
    vctest::PrivateXServer server;
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    // Made before the first run, as windows mapped earlier would go unnoticed.
    MapWatch watch(server.name());
    ASSERT_TRUE(watch.ok());
    vctest::TempDir dir;
    vctest::WriteScriptApplet(dir.file("a.vca"), vctest::HelloScript());
    struct Case {
        std::vector<std::string> options;
        std::string ini;  // the configuration file a.ini; none when empty
        std::string err;
    };
    const std::string console = "Error: Invalid parameter for console argument!\n";
    const Case cases[] = {
        {{"-NUMCHANNELS", "0"}, "", console + "Option: -NUMCHANNELS 0\n"},
        {{"-ENCODING", "klingon"}, "", "Error: Encoding not recognized!\nOption: -ENCODING klingon\n"},
        {{"-BACKFILL", "sparkles"}, "", "Error: Wrong backfill configuration!\nOption: -BACKFILL sparkles\n"},
        {{"-MONITOR", "0"}, "", "Error: Specified monitor is out of range!\nOption: -MONITOR 0\n"},
        // The server has one monitor: found out when the display is made,
        // after the banner (QUIET keeps the output empty).
        {{"-QUIET", "-MONITOR", "9"}, "", "Error: Specified monitor is out of range!\nOption: -MONITOR 9\n"},
        {{"-QUIET", "-MONITOR", "2", "-WINWIDTH", "50%"}, "",
         "Error: Specified monitor is out of range!\nOption: -MONITOR 2\n"},
        {{}, "QUIET = 1\nMONITOR = 9\n", "Error: Specified monitor is out of range!\na.ini, line 2: MONITOR = 9\n"},
        {{"-WINWIDTH", "wide"}, "", "Error: Value expected!\nOption: -WINWIDTH wide\n"},
        {{"-AUTOSCALE", "-LAYERSCALE"}, "", console + "Options: -AUTOSCALE -LAYERSCALE\n"},
        {{"-FULLSCREEN", "-WINDOW"}, "", console + "Options: -WINDOW -FULLSCREEN\n"},
        {{"-TEMPDIR", "-QUIET"}, "", "Error: Wrong arguments specified!\nOption: -TEMPDIR\n"},
        {{"b.vca"}, "", "Error: Wrong arguments specified!\nArgument: b.vca\n"},
        {{}, "# settings\n9LIVES = 1\n", "Error: Syntax error in configuration file!\na.ini, line 2\n"},
        {{}, "QUIET = 1\r\nQUIET 1\r\n", "Error: Syntax error in configuration file!\na.ini, line 2\n"},
        {{}, "\nNUMCHANNELS = 0\n", console + "a.ini, line 2: NUMCHANNELS = 0\n"},
        {{}, "ENCODING = klingon\n", "Error: Encoding not recognized!\na.ini, line 1: ENCODING = klingon\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-DEBUGDEVICE", "console"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Goes in last but ends up first: the case {"b.vca"} runs as "a.vca -DEBUGDEVICE console
        // b.vca", which makes b.vca the surplus argument.
        args.insert(args.begin(), "a.vca");
        // The cases share one folder, so a configuration file left by the case before must go;
        // when there is none, unlink fails harmlessly.
        if (c.ini.empty()) ::unlink(dir.file("a.ini").c_str());
        else vctest::WriteFile(dir.file("a.ini"), c.ini);
        // A dialog would wait; the harness ends a run that hangs.
        const vctest::PlayerResult r = vctest::RunPlayerBinary(args, dir.path());
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        // Compares the whole text, so an extra warning or a second report fails too.
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(watch.MapsSince(), 0) << c.err;
    }
}

TEST(StartupErrors, TheConfigurationFileMayAskForTheConsoleBeforeItsBadLine) {
    vctest::PrivateXServer server;
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    MapWatch watch(server.name());
    ASSERT_TRUE(watch.ok());
    vctest::TempDir dir;
    vctest::WriteScriptApplet(dir.file("a.vca"), vctest::HelloScript());
    vctest::WriteFile(dir.file("a.ini"), "DEBUGDEVICE = console\nQUIET 1\n");
    const vctest::PlayerResult r = vctest::RunPlayerBinary({"a.vca"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Syntax error in configuration file!\na.ini, line 2\n");
    EXPECT_EQ(watch.MapsSince(), 0);
}

}  // namespace
