// The event pipe between other threads (and signal handlers) and the main
// thread, and the wait on it.
// Xlib's macros (None, Status) must come after GoogleTest's headers.
#include <gtest/gtest.h>

#include "display/x11/event_wait.h"
#include "platform/x11/event_pipe.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/host/poll_wait.h"
#include "display/x11/x11_window.h"
#include "platform/x11/pipe_fixture.h"
#include "support/thread_wait.h"

namespace {

using EventPipeTest = PipeTest;

bool PipeIsEmpty() {
    pollfd p = {GetEventPipeState()->eventPipe[0], POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

TEST_F(EventPipeTest, TenTimersDueBeforeAPassAreMarkedInIt) {
    std::vector<vcOSTimer*> records;
    for (int i = 1; i <= 10; ++i) {
        ASSERT_EQ(ControlTimer(TIMEROP_ADDINTERVAL, {i, nullptr}, 600000), 0);
        records.push_back(FindTimer(OSTIMER_INTERVAL, {i, nullptr}, nullptr));
    }
    const int64_t now = MonotonicMicros();
    for (vcOSTimer* r : records) SetTimerDue(r, now);
    // Several periods late before the dispatcher looks: still one expiry
    // (a flag, not a count).
    SetTimerDue(records[3], now - 3 * 600000000LL);
    // A timer removed before the pass gives nothing.
    ASSERT_EQ(ControlTimer(TIMEROP_ADDTIMEOUT, {99, nullptr}, 600000), 0);
    SetTimerDue(FindTimer(OSTIMER_TIMEOUT, {99, nullptr}, nullptr), now);
    ASSERT_EQ(ControlTimer(TIMEROP_REMOVETIMEOUT, {99, nullptr}, 0), 0);

    vcErrorCode error = -1;
    EXPECT_EQ(X11HandleEvents(nullptr, &error), 0);
    EXPECT_EQ(error, 0);
    std::vector<std::pair<uint32_t, int>> expected;
    for (int i = 1; i <= 10; ++i) expected.push_back({OSTIMER_INTERVAL, i});
    EXPECT_EQ(TakeAll(), expected);
    EXPECT_TRUE(TakeAll().empty());
}

// Writers that outpace the reader: a pass reads a bounded share, leaves
// the rest for the next passes and says so.
TEST_F(EventPipeTest, APassReadsABoundedShareOfAFlood) {
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(WriteEventPipe(EVPIPE_WAKE, 0), long(sizeof(vcEventPipeMessage)));
    DrainEventPipe();
    EXPECT_FALSE(PipeIsEmpty());
    EXPECT_EQ(GetEventPipeState()->pipePending.load(), 1u);
    int passes = 1;
    while (!PipeIsEmpty() && passes < 10) {
        DrainEventPipe();
        ++passes;
    }
    EXPECT_TRUE(PipeIsEmpty()) << passes << " passes";
    EXPECT_EQ(GetEventPipeState()->pipePending.load(), 0u);
}

TEST_F(EventPipeTest, PointerMessagesReachOnlyTheActiveDisplayOfTheirConnection) {
    vcX11Connection here{}, elsewhere{};
    struct Case {
        const char* name;
        vcX11Connection* displayConnection;
        uint32_t active;
        uint32_t moved;
    };
    const Case cases[] = {
        {"active on the connection", &here, 1, 1},
        {"inactive", &here, 0, 0},
        {"active on another connection", &elsewhere, 1, 0},
    };
    for (const Case& c : cases) {
        vcDisplay display{};
        vcX11Window window{};
        window.connection = c.displayConnection;
        display.windowHandle = &window;
        display.active = c.active;
        GetDisplayListState()->displayList = &display;
        WriteEventPipe(EVPIPE_POINTER, reinterpret_cast<uintptr_t>(&here));
        vcErrorCode error = 0;
        X11HandleEvents(nullptr, &error);
        EXPECT_EQ(display.pointerMoved, c.moved) << c.name;
        EXPECT_EQ(display.motionTime.seconds != 0, c.moved != 0) << c.name;
        GetDisplayListState()->displayList = nullptr;
    }
}

TEST_F(EventPipeTest, TheWaitReturnsForWaitingWorkAndBlocksOtherwise) {
    // A pass that stopped with events left: the next wait returns at once
    // (nothing else would wake it).
    GetEventPipeState()->eventsPending = 1;
    X11WaitEvents();
    EXPECT_EQ(GetEventPipeState()->eventsPending, 0u);

    // Now it sleeps until another thread writes.
    std::atomic<bool> written{false};
    const pid_t waiter = vctest::ThisThreadId();
    std::thread writer([&written, waiter] {
        vctest::WaitUntilPolling(waiter);
        written = true;
        WakeMainLoop();
    });
    X11WaitEvents();
    EXPECT_TRUE(written);
    writer.join();
    // The wait leaves the message for the pass.
    EXPECT_FALSE(PipeIsEmpty());
}

TEST_F(EventPipeTest, TheLinePathRunsAPassOnlyWhenSomethingMayBeThere) {
    vcX11EventState* state = GetX11EventState();
    vcErrorCode error = 0;
    // A pass just ran (its clock stands in the future here, so no
    // millisecond can run out during the test).
    state->lastPassTime = INT64_MAX / 2;
    // A message written behind the pending flag's back is not looked for...
    vcEventPipeMessage message = {EVPIPE_WAKE, 0, 0};
    ASSERT_EQ(write(GetEventPipeState()->eventPipe[1], &message, sizeof message), long(sizeof message));
    X11HandleEvents(nullptr, &error);
    EXPECT_FALSE(PipeIsEmpty());
    // ...until the pass clock runs out,
    state->lastPassTime = 0;
    X11HandleEvents(nullptr, &error);
    EXPECT_TRUE(PipeIsEmpty());
    // while the pending flag and a finished wait start a pass at once.
    state->lastPassTime = INT64_MAX / 2;
    WriteEventPipe(EVPIPE_WAKE, 0);
    X11HandleEvents(nullptr, &error);
    EXPECT_TRUE(PipeIsEmpty());
    ASSERT_EQ(write(GetEventPipeState()->eventPipe[1], &message, sizeof message), long(sizeof message));
    X11WaitEvents();
    X11HandleEvents(nullptr, &error);
    EXPECT_TRUE(PipeIsEmpty());
}

TEST_F(EventPipeTest, AQuitRequestStopsThePass) {
    vcErrorCode error = -1;
    SetQuitRequested(1);
    EXPECT_EQ(X11HandleEvents(nullptr, &error), 1);
    EXPECT_EQ(error, 0);
}

}  // namespace
