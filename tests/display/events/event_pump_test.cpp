// The event pump, the wait and the main loop routed to a display adapter
// (the in-process fake) or to the X11 back end.
#include <gtest/gtest.h>

#include "display/events/event_pump.h"

#include <poll.h>

#include <thread>

#include "core/host/poll_wait.h"
#include "core/host/threads.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/hooks.h"
#include "core/runtime/pump_seam.h"
#include "core/startup/prepare_script.h"
#include "core/vm/interp.h"
#include "core/vm/vm_fixture.h"
#include "display/x11/adapter_event_thread.h"
#include "display/x11/event_wait.h"
#include "display/x11/main_loop.h"
#include "display/x11/x11_events.h"
#include "platform/timers.h"
#include "platform/x11/event_pipe.h"
#include "support/fake_display_adapter.h"
#include "support/thread_wait.h"
#include "surface/event_types.h"

namespace {

using vctest::FakeDisplayAdapter;

// Polls with a timeout of 0, so it returns at once and takes no message out of the pipe. Only a
// result of 0 counts as empty; a poll error (-1) reads as not empty.
bool PipeIsEmpty() {
    pollfd p = {GetEventPipeState()->eventPipe[0], POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

class EventPumpTest : public VMTest {
protected:
    // The pipe is drained and the quit flag cleared so that the tests start from an empty pipe,
    // which PipeIsEmpty checks rely on, and from a pump that has no reason to stop.
    void SetUp() override {
        VMTest::SetUp();
        ASSERT_EQ(InstallTimerSignal(), 0);
        ASSERT_EQ(CreateEventPipe(nullptr, nullptr), 1);
        DrainEventPipe();
        SetQuitRequested(0);
    }
    // Undoes what single tests leave behind: the installed adapter, an interval timer, the
    // StopPump hook and the replaced createThread. The VM goes last, after everything that was set
    // up on top of it.
    void TearDown() override {
        adapter.Remove();
        ShutdownTimers();
        DrainEventPipe();
        FreeHooks();
        SetQuitRequested(0);
        ResetThreadState();
        VMTest::TearDown();
    }
    FakeDisplayAdapter adapter;
};

TEST_F(EventPumpTest, WakingTheMainLoopAsksTheAdapterAndWritesNothing) {
    adapter.Install();
    EXPECT_NE(WakeMainLoop(), 0);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_FORCEEVENTLOOPITERATION), 1);
    EXPECT_TRUE(PipeIsEmpty());
    EXPECT_EQ(GetEventPipeState()->pipePending.load(), 0u);
    // The same call without an adapter has to write to the pipe, which shows that the empty pipe
    // above was the adapter's doing.
    adapter.Remove();
    EXPECT_NE(WakeMainLoop(), 0);
    EXPECT_FALSE(PipeIsEmpty());
}

TEST_F(EventPumpTest, APassGoesToTheAdaptersHandleEvents) {
    struct Case {
        int32_t handled;
        uint32_t flags;
        int stop;
        vcErrorCode result;
        int quit;
    };
    // The fake's return code decides the outcome. 0 lets the caller go on; ERR_USERABORT becomes a
    // quit request with result 0, not an error; any other code, here 1234, stops the pass and is
    // handed on unchanged.
    const Case cases[] = {
        {0, PUMP_WAIT, 0, 0, 0},
        {ERR_USERABORT, PUMP_WAIT, 1, 0, 1},
        {1234, PUMP_RUNHOOKS, 1, 1234, 0},
    };
    adapter.Install();
    for (const Case& c : cases) {
        // The ERR_USERABORT row leaves a quit request behind, which would stop the next row's pass
        // whatever the adapter returned.
        SetQuitRequested(0);
        adapter.results[DISPLAYENTRY_HANDLEEVENTS] = c.handled;
        vcErrorCode result = -1;
        EXPECT_EQ(PumpEvents(L, c.flags, nullptr, &result), c.stop) << c.handled;
        EXPECT_EQ(result, c.result) << c.handled;
        EXPECT_EQ(IsQuitRequested(), c.quit) << c.handled;
        EXPECT_EQ(adapter.lastFlags, c.flags) << c.handled;
    }
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_HANDLEEVENTS), 3);
    // A quit asked for elsewhere stops the pass too.
    adapter.results[DISPLAYENTRY_HANDLEEVENTS] = 0;
    SetQuitRequested(1);
    vcErrorCode result = -1;
    EXPECT_EQ(PumpEvents(L, PUMP_WAIT, nullptr, &result), 1);
    EXPECT_EQ(result, 0);
}

// A hook result other than 0 stops the pump and becomes its error code, so 77 can be recognised in
// the result.
intptr_t StopPump(void*, void*) { return 77; }

TEST_F(EventPumpTest, EventPumpHooksRunOnlyOnTheLinePath) {
    adapter.Install();
    ASSERT_NE(AddHook(HOOK_EVENTPUMP, reinterpret_cast<vcHookFunction>(StopPump), nullptr, 0), nullptr);
    vcErrorCode result = 0;
    EXPECT_EQ(PumpEvents(L, PUMP_RUNHOOKS, nullptr, &result), 1);
    EXPECT_EQ(result, 77);
    // The hooks run ahead of the adapter: once one stops the pass, HandleEvents is not called at
    // all. With PUMP_WAIT the hook is passed over and the adapter gets its turn.
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_HANDLEEVENTS), 0);
    EXPECT_EQ(PumpEvents(L, PUMP_WAIT, nullptr, &result), 0);
    EXPECT_EQ(result, 0);
    // Through the runtime's seam, as the line hook calls it.
    SetEventPump(PumpEvents);
    EXPECT_EQ(RunEventPump(L, PUMP_RUNHOOKS, nullptr, &result), 1);
    EXPECT_EQ(result, 77);
    EXPECT_EQ(RunEventPump(L, PUMP_WAIT, nullptr, &result), 0);
    EXPECT_EQ(result, 0);
    ResetPrepareScriptState();
}

vcTimeVal queueClock{};
// Gives the queue a clock that the test sets by hand, so events age without waiting. The
// ten-second limit between expiry runs goes by PumpClockSeconds instead, so the test has to steer
// both.
void QueueClock(vcTimeVal* out) { *out = queueClock; }

// Walks up the indexes until a peek finds nothing. The lock is held for the whole walk so that no
// record comes or goes while it counts, and the queue is left as it was.
int QueuedCount(vcState* L) {
    LockEventQueue();
    vcEventRecord r{};
    int n = 0;
    while (PeekQueuedEvent(L, n, &r, 0)) ++n;
    UnlockEventQueue();
    return n;
}

TEST_F(EventPumpTest, TheLinePathExpiresOldEventsAtMostEveryTenSeconds) {
    adapter.Install();
    ASSERT_EQ(InitEventQueue(), 0);
    vcEventQueueHooks hooks{};
    hooks.now = QueueClock;
    SetEventQueueHooks(&hooks);
    queueClock = {100, 0};
    PostEvent(nullptr, EVENTTYPE_KEY, 1, 0, 'a', nullptr);
    queueClock = {200, 0};  // far older than the minute it may wait
    vcEventPumpState* s = GetEventPumpState();
    vcErrorCode result = 0;
    struct Case {
        const char* what;
        int64_t lastExpiryAgo;
        int queued;
    };
    // The event is posted at 100 and looked at from 200, so it is 100 seconds old in both rows.
    // After 5 seconds the limit still holds expiry back and it stays; after 11 it goes. The first
    // row has to keep the event for the second.
    const Case cases[] = {{"expired 5 s ago", 5, 1}, {"expired 11 s ago", 11, 0}};
    for (const Case& c : cases) {
        s->lastExpiryTime = PumpClockSeconds() - c.lastExpiryAgo;
        // A second's worth of line-hook passes.
        for (int i = 0; i < 1000; ++i) PumpEvents(L, PUMP_RUNHOOKS, nullptr, &result);
        EXPECT_EQ(QueuedCount(L), c.queued) << c.what;
    }
    EXPECT_GE(s->lastExpiryTime, PumpClockSeconds() - 1);
    // Passes of the Wait commands leave the queue alone.
    PostEvent(nullptr, EVENTTYPE_KEY, 1, 0, 'b', nullptr);
    queueClock = {300, 0};
    // Both conditions for expiry are met again: the event is 100 seconds old and the last run 11
    // seconds back. Only the missing PUMP_RUNHOOKS keeps the event queued.
    s->lastExpiryTime = PumpClockSeconds() - 11;
    for (int i = 0; i < 1000; ++i) PumpEvents(L, PUMP_WAIT, nullptr, &result);
    EXPECT_EQ(QueuedCount(L), 1);
    FreeEventQueue();
    DestroyEventQueue();
}

TEST_F(EventPumpTest, TheWaitGoesToTheAdaptersWaitEvents) {
    adapter.Install();
    adapter.results[DISPLAYENTRY_WAITEVENTS] = 5;
    int32_t out = 0;
    EXPECT_EQ(WaitForEvent(L, 8, 42, &out), 5);
    // The 42 passed in comes back through out, which shows that the argument reached the adapter.
    // Further down, the built-in wait has to overwrite it with 0.
    EXPECT_EQ(out, 42);
    EXPECT_EQ(adapter.lastFlags, 8u);
    adapter.Remove();
    // Without an adapter a waiting message ends the built-in wait at once.
    WakeMainLoop();
    EXPECT_EQ(WaitForEvent(L, 8, 42, &out), 0);
    EXPECT_EQ(out, 0);
}

std::atomic<int> mainRuns{0};
int MainFunction(vcState*) {
    mainRuns++;
    return 0;
}

TEST_F(EventPumpTest, TheMainLoopRunsInsideTheAdaptersLoopWithItsEventThread) {
    // Runs once with an adapter that brings its own main loop and once with one that lacks that
    // entry; the main function has to run exactly once either way.
    for (bool ownLoop : {true, false}) {
        // Hides the fixture's adapter of the same name. A new one for each pass keeps the call
        // counts and the omitted entry from carrying over.
        FakeDisplayAdapter adapter;
        if (!ownLoop) adapter.Omit(DISPLAYENTRY_ADAPTERMAINLOOP);
        adapter.Install();
        mainRuns = 0;
        PushNativeClosure(L, MainFunction, 0);
        EXPECT_EQ(EnterMainLoop(L), 0);
        EXPECT_EQ(mainRuns.load(), 1);
        EXPECT_EQ(adapter.Calls(DISPLAYENTRY_ADAPTERMAINLOOP), ownLoop ? 1 : 0);
        EXPECT_EQ(GetMainLoopState()->mainLoopState, nullptr);
        // The quit message ended the event thread.
        EXPECT_EQ(GetAdapterThreadState()->thread, 0u);
        SetStackTop(L, 0);
    }
}

// Returns the error code itself, as pthread_create does, instead of setting errno.
int FailThreadCreate(pthread_t*, const pthread_attr_t*, vcThreadRoutine, void*) { return EAGAIN; }

TEST_F(EventPumpTest, AnEventThreadThatCannotStartEndsTheMainLoopUnrun) {
    adapter.Install();
    GetThreadState()->createThread = FailThreadCreate;
    mainRuns = 0;
    PushNativeClosure(L, MainFunction, 0);
    // The event thread is started before the main function is called, so a failed start gives
    // ERR_THREAD, leaves mainRuns at 0 and clears the main loop state again.
    EXPECT_EQ(EnterMainLoop(L), ERR_THREAD);
    EXPECT_EQ(mainRuns.load(), 0);
    EXPECT_EQ(GetMainLoopState()->mainLoopState, nullptr);
    SetStackTop(L, 0);
}

TEST_F(EventPumpTest, TheAdapterEventThreadForwardsWakeUpsAndTimersUntilQuit) {
    adapter.Install();
    // The interval is far too long to run out during the test; SetTimerDue below makes it fire at
    // a chosen moment.
    ASSERT_EQ(ControlTimer(TIMEROP_ADDINTERVAL, {1, nullptr}, 600000), 0);
    vcOSTimer* record = FindTimer(OSTIMER_INTERVAL, {1, nullptr}, nullptr);
    ASSERT_EQ(StartAdapterEventThread(), 0);
    ASSERT_NE(GetAdapterThreadState()->thread, 0u);
    WriteEventPipe(EVPIPE_WAKE, 0);
    // Due now: the clock fires at once, and its message comes through.
    SetTimerDue(record, MonotonicMicros());
    WriteEventPipe(EVPIPE_POINTER, 0);
    // The forwarding happens on another thread, hence the wait. Two calls are expected from three
    // causes: the wake-up and the timer each give one, the pointer message adds none.
    EXPECT_TRUE(vctest::WaitUntil([&] { return adapter.Calls(DISPLAYENTRY_FORCEEVENTLOOPITERATION) >= 2; }));
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_FORCEEVENTLOOPITERATION), 2);
    EXPECT_EQ(record->expired, 1u);
    // Message 3 ends it; PostQuitMessage returns once it has ended.
    PostQuitMessage();
    EXPECT_EQ(GetAdapterThreadState()->thread, 0u);
    EXPECT_TRUE(PipeIsEmpty());
}

TEST_F(EventPumpTest, WithoutAnAdapterThePassIsTheX11Ones) {
    RequestEventPass();
    WakeMainLoop();
    vcErrorCode result = -1;
    EXPECT_EQ(PumpEvents(L, PUMP_WAIT, nullptr, &result), 0);
    EXPECT_EQ(result, 0);
    // The built-in pass has read the wake-up written above, so the next wait would not end early
    // because of it.
    EXPECT_TRUE(PipeIsEmpty());
    // Without an adapter there is nothing to forward to: the start reports success but creates no
    // thread.
    EXPECT_EQ(StartAdapterEventThread(), 0);
    EXPECT_EQ(GetAdapterThreadState()->thread, 0u);
}

}  // namespace
