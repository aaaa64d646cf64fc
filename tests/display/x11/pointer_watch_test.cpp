// The pointer watcher: the active display learns that the pointer moved,
// over a window and off it, with XInput 2 and without it; it sleeps while
// the pointer stands still; shutdown joins it.
#include <gtest/gtest.h>

#include "display/x11/pointer_watch.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "core/runtime/player_settings.h"
#include "display/x11/x11_init.h"
#include "display/x11/x11_window.h"
#include "platform/env_guard.h"
#include "platform/waiting.h"
#include "platform/x11/pipe_fixture.h"
#include "platform/x11/runtime_libs.h"
#include "support/paths.h"
#include "support/private_xserver.h"
#include "support/thread_wait.h"

namespace {

using vctest::PrivateXServer;

// Runs the watcher thread against private X servers and checks what reaches the active display's
// pointerMoved and motionTime. A test starts a server, points DISPLAY at it, calls X11Init and
// lists an ActiveDisplay; xdotool then moves the pointer, and event passes on the test's thread
// let the news arrive. Settings that steer the watcher must be in place before X11Init. Since
// noPointerWatch and the XInput file name outlive a test, TearDown puts both back after the
// shutdown.
class PointerWatchTest : public PipeTest {
protected:
    void TearDown() override {
        X11Shutdown();
        PipeTest::TearDown();
        PlayerSettings()->noPointerWatch = 0;
        GetRuntimeLibsState()->fileNames[VCLIB_XINPUT] = nullptr;
    }
};

// Runs event passes the way a waiting script does, until done() or 2 s.
template <typename Done>
bool PumpUntil(Done done, int ms = 2000) {
    Clock::time_point start = Clock::now();
    // The condition is tested before the clock, so one that already holds returns true without a
    // pass. A condition that is always false turns this into a plain pump: PumpUntil([] { return
    // false; }, 100) runs passes for about 100 ms.
    while (!done()) {
        if (std::chrono::duration<double, std::milli>(Clock::now() - start).count() > ms) return false;
        RequestEventPass();
        vcErrorCode error = 0;
        X11HandleEvents(nullptr, &error);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Unlike PumpUntil, this neither sleeps nor stops early, so a test gets an exact number of passes.
void RunEventPasses(int count) {
    for (int pass = 0; pass < count; ++pass) {
        RequestEventPass();
        vcErrorCode error = 0;
        X11HandleEvents(nullptr, &error);
    }
}

// The one display of the list, active, with its screen opened on the
// default server.
struct ActiveDisplay {
    vcDisplay display{};
    // The window record must exist before the screen is opened, because connection() reads the
    // connection out of it. The checks are EXPECTs since gtest's fatal assertions cannot be used
    // in a constructor.
    ActiveDisplay() {
        display.active = 1;
        EXPECT_EQ(X11AllocWindowRecord(nullptr, &display), 0);
        GetDisplayListState()->displayList = &display;
        EXPECT_EQ(X11OpenScreen(&display), 0);
    }
    // The list lets go of the display first, so it does not point at one whose window record is
    // gone.
    ~ActiveDisplay() {
        GetDisplayListState()->displayList = nullptr;
        X11FreeWindowRecord(&display);
    }
    vcX11Connection* connection() const { return X11WindowOf(&display)->connection; }
};

TEST_F(PointerWatchTest, TheActiveDisplayLearnsOfMotionOverAWindowAndOffIt) {
    struct Case {
        const char* name;
        bool xinput;
    };
    for (Case c : {Case{"XInput 2", true}, Case{"looking every 20 ms", false}}) {
        PrivateXServer server;
        ConnectionsClosedFirst closeFirst;
        ASSERT_TRUE(server.ok());
        EnvGuard env("DISPLAY", server.name().c_str());
        // A library name that cannot be loaded leaves XInput unbound, which forces the periodic
        // look; nullptr goes back to the default name. It has to be set before X11Init.
        GetRuntimeLibsState()->fileNames[VCLIB_XINPUT] = c.xinput ? nullptr : "/nonexistent/libvc-missing.so.0";
        // Another program's window that takes pointer motion itself.
        Display* other = XOpenDisplay(server.name().c_str());
        ASSERT_NE(other, nullptr);
        Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 200, 200, 0, 0, 0);
        // Core motion events go to a window that selects them and do not propagate further up to
        // the root, so motion over this window must be learned in another way.
        XSelectInput(other, window, PointerMotionMask | EnterWindowMask | LeaveWindowMask);
        XMapWindow(other, window);
        XSync(other, False);
        ASSERT_EQ(X11Init(), 0);
        ActiveDisplay active;
        vcDisplay& display = active.display;
        // The watcher's first look counts as a move.
        EXPECT_TRUE(PumpUntil([&] { return display.pointerMoved != 0; })) << c.name;
        // Gives the relative moves a known start inside the 200 x 200 window. The pump after it
        // uses up the report of this move, so that it cannot be taken for one of the moves below.
        ASSERT_EQ(server.Run("xdotool mousemove 100 100"), 0);
        PumpUntil([] { return false; }, 100);
        struct Move {
            const char* where;
            const char* command;
        };
        // From 100,100 the pointer goes to 105,105, still inside the window, then to 405,305,
        // outside it, then to 55,55, inside again.
        for (Move m : {Move{"over the window", "xdotool mousemove_relative 5 5"},
                       Move{"off the window", "xdotool mousemove_relative 300 200"},
                       Move{"back over it", "xdotool mousemove_relative -- -350 -250"}}) {
            // Both fields are cleared before the move, so what the checks find was written after
            // it and is not left from the step before.
            display.pointerMoved = 0;
            display.motionTime = {};
            ASSERT_EQ(server.Run(m.command), 0);
            EXPECT_TRUE(PumpUntil([&] { return display.pointerMoved != 0; })) << c.name << ": " << m.where;
            EXPECT_NE(display.motionTime.seconds, 0u) << c.name << ": " << m.where;
        }
        display.pointerMoved = 0;
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(display.pointerMoved, 0u) << c.name << ": a pointer standing still moved";
        XCloseDisplay(other);
        X11Shutdown();
    }
}

// The watcher: the thread that X11Init started, once it sleeps in a poll
// with no time-out (a watcher that looked on a period would sleep with
// one); 0 when none does.
pid_t SleepingWatcher(const std::set<std::string>& before) {
    pid_t watcher = 0;
    vctest::WaitUntil([&] {
        // Entries of /proc/self/task are named by thread id, so a name absent from the earlier set
        // is a thread started since. No thread has id 0, which leaves 0 free to mean that none was
        // found.
        for (const std::string& name : vctest::DirectoryNames("/proc/self/task"))
            if (!before.count(name) && vctest::PollTimeoutMicros(std::stoi(name)) == -1) watcher = std::stoi(name);
        return watcher != 0;
    });
    return watcher;
}

TEST_F(PointerWatchTest, WithXInputTheWatcherSleepsWhileThePointerStandsStill) {
    PrivateXServer server;
    ConnectionsClosedFirst closeFirst;
    ASSERT_TRUE(server.ok());
    EnvGuard env("DISPLAY", server.name().c_str());
    // Taken before X11Init, so that the watcher counts as a new thread.
    const std::set<std::string> before = vctest::DirectoryNames("/proc/self/task");
    ASSERT_EQ(X11Init(), 0);
    ActiveDisplay active;
    ASSERT_TRUE(PumpUntil([&] { return active.display.pointerMoved != 0; }));
    EXPECT_NE(SleepingWatcher(before), 0);
}

TEST_F(PointerWatchTest, AWarpIsReportedAndAPointerStandingStillWakesNothing) {
    PrivateXServer server;
    ConnectionsClosedFirst closeFirst;
    ASSERT_TRUE(server.ok());
    EnvGuard env("DISPLAY", server.name().c_str());
    // Another program's window that takes pointer motion itself.
    Display* other = XOpenDisplay(server.name().c_str());
    ASSERT_NE(other, nullptr);
    Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 200, 200, 0, 0, 0);
    XSelectInput(other, window, PointerMotionMask);
    XMapWindow(other, window);
    XSync(other, False);
    const std::set<std::string> threads = vctest::DirectoryNames("/proc/self/task");
    ASSERT_EQ(X11Init(), 0);
    ActiveDisplay active;
    vcDisplay& display = active.display;
    ASSERT_TRUE(PumpUntil([&] { return display.pointerMoved != 0; }));
    // Asleep with no time-out, it stays asleep through the event passes.
    const pid_t watcher = SleepingWatcher(threads);
    ASSERT_NE(watcher, 0);
    // A reference into the connection, so each load sees the live counter. It is read before and
    // after the passes, and an equal count shows that the passes themselves do not wake the
    // thread.
    const std::atomic<uint32_t>& wakeUps = active.connection()->pointerWatch.wakeUps;
    const uint32_t before = wakeUps.load();
    RunEventPasses(5);
    EXPECT_EQ(wakeUps.load(), before) << "the watcher woke while nothing moved";
    EXPECT_EQ(vctest::PollTimeoutMicros(watcher), -1);
    // xdotool's absolute moves are warps: no device moves, no raw motion.
    struct Warp {
        const char* where;
        const char* command;
    };
    // The window covers 0,0 to 200,200: 400,300 lies outside it, 50,50 inside, and 500,100 outside
    // again because of its x alone.
    for (Warp w : {Warp{"onto the root", "xdotool mousemove 400 300"},
                   Warp{"onto the other program's window", "xdotool mousemove 50 50"},
                   Warp{"back onto the root", "xdotool mousemove 500 100"}}) {
        display.pointerMoved = 0;
        ASSERT_EQ(server.Run(w.command), 0);
        EXPECT_TRUE(PumpUntil([&] { return display.pointerMoved != 0; })) << w.where;
    }
    XCloseDisplay(other);
}

TEST_F(PointerWatchTest, ShutdownJoinsTheWatcher) {
    PrivateXServer server;
    ConnectionsClosedFirst closeFirst;
    ASSERT_TRUE(server.ok());
    EnvGuard env("DISPLAY", server.name().c_str());
    // Counted before X11Init, so the same count after the shutdown means that the watcher thread
    // has ended, not merely been told to.
    int threads = vctest::CountProcessThreads();
    ASSERT_EQ(X11Init(), 0);
    // Held in an optional so that the display can be destroyed before X11Shutdown instead of at
    // the end of the test.
    std::optional<ActiveDisplay> active(std::in_place);
    EXPECT_NE(active->connection()->pointerWatcher, 0u);
    EXPECT_GE(active->connection()->pointerWatch.wakeFd, 0);
    active.reset();
    X11Shutdown();
    EXPECT_EQ(vctest::CountProcessThreads(), threads);
    EXPECT_EQ(GetX11ConnectionState()->x11Connections, nullptr);
    EXPECT_EQ(GetTimerState()->timerMutex, nullptr);
    EXPECT_FALSE(IsRuntimeLibraryBound(VCLIB_XFIXES));
}

TEST_F(PointerWatchTest, WithNoMouseHookTheDisplaySeesNoWatcherMotion) {
    PrivateXServer server;
    ConnectionsClosedFirst closeFirst;
    ASSERT_TRUE(server.ok());
    EnvGuard env("DISPLAY", server.name().c_str());
    PlayerSettings()->noPointerWatch = 1;
    ASSERT_EQ(X11Init(), 0);
    ActiveDisplay active;
    EXPECT_EQ(active.connection()->pointerWatcher, 0u);
    // One command makes both kinds of move: a warp to 200,150 and then a relative move to 210,160.
    ASSERT_EQ(server.Run("xdotool mousemove 200 150 mousemove_relative 10 10"), 0);
    // Whatever the moves sent the player's connection has arrived.
    XSync(active.connection()->display, False);
    RunEventPasses(5);
    // With a watcher, its first look alone would have set this, so zero also shows that no first
    // look took place.
    EXPECT_EQ(active.display.pointerMoved, 0u);
}

}  // namespace
