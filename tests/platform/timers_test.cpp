// POSIX timers behind intervals and timeouts, the timed wait and the
// shared 20 ms interval.
#include "platform/timers.h"
#include "display/x11/event_wait.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "core/host/poll_wait.h"
#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/vm/interp.h"
#include "platform/audio_signal.h"
#include "platform/waiting.h"
#include "platform/x11/pipe_fixture.h"
#include "support/thread_wait.h"

namespace {

// A key made of a number alone. The shared interval's key uses the pointer part instead.
vcObjectId Key(int n) { return {n, nullptr}; }

// Takes the place of sigaction in the timer state, to make installing a handler fail.
int RefuseSignal(int, const struct sigaction*, struct sigaction*) { return -1; }

using TimerTest = PipeTest;

TEST_F(TimerTest, ControlTimerAddsChangesAndRemovesByKindAndKey) {
    // Read before the timer is added, so the first expiry can be no earlier than this plus the
    // period. Periods are given in milliseconds and kept in microseconds: 1000 becomes 1000000.
    const int64_t start = MonotonicMicros();
    ASSERT_EQ(ControlTimer(TIMEROP_ADDINTERVAL, Key(1), 1000), 0);
    vcOSTimer* record = FindTimer(OSTIMER_INTERVAL, Key(1), nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->periodUs, 1000000);
    EXPECT_GE(record->dueUs, start + 1000000);
    // The same key as a timeout is another record.
    EXPECT_EQ(FindTimer(OSTIMER_TIMEOUT, Key(1), nullptr), nullptr);

    const int64_t changed = MonotonicMicros();
    EXPECT_EQ(ControlTimer(TIMEROP_CHANGEINTERVAL, Key(1), 500), 0);
    // A change works on the existing record, so pointers to it stay valid, and the next expiry is
    // counted from the change.
    EXPECT_EQ(FindTimer(OSTIMER_INTERVAL, Key(1), nullptr), record);
    EXPECT_EQ(record->periodUs, 500000);
    EXPECT_GE(record->dueUs, changed + 500000);
    EXPECT_LT(record->dueUs, changed + 1000000);
    // A period that could never expire, or expire without end, keeps the
    // old one.
    const int64_t due = record->dueUs;
    for (int32_t ms : {0, -5}) {
        EXPECT_EQ(ControlTimer(TIMEROP_CHANGEINTERVAL, Key(1), ms), ERR_TIMER) << ms;
        EXPECT_EQ(record->periodUs, 500000) << ms;
        EXPECT_EQ(record->dueUs, due) << ms;
    }

    EXPECT_EQ(ControlTimer(TIMEROP_REMOVEINTERVAL, Key(1), 0), 0);
    // Removing a key that is gone, changing one that never existed and an unknown operation all
    // count as success and do nothing.
    EXPECT_EQ(ControlTimer(TIMEROP_REMOVEINTERVAL, Key(1), 0), 0);
    EXPECT_EQ(FindTimer(OSTIMER_INTERVAL, Key(1), nullptr), nullptr);
    EXPECT_EQ(ControlTimer(TIMEROP_CHANGEINTERVAL, Key(7), 100), 0);
    EXPECT_EQ(ControlTimer(17, Key(7), 100), 0);
}

TEST_F(TimerTest, FailedStartsLeaveNothingListed) {
    struct Case {
        const char* name;
        uint32_t op;
        int32_t ms;
        int failAllocation;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"negative interval", TIMEROP_ADDINTERVAL, -5, 0, ERR_TIMER},
        {"zero interval", TIMEROP_ADDINTERVAL, 0, 0, ERR_TIMER},
        {"negative timeout", TIMEROP_ADDTIMEOUT, -1, 0, ERR_TIMER},
        {"no memory", TIMEROP_ADDINTERVAL, 100, 1, ERR_MEM},
    };
    for (const Case& c : cases) {
        // 1 makes the first allocation fail and 0 lets them pass. It is switched off again right
        // after the call, so the failure cannot hit anything else.
        FailHostAllocationAt(c.failAllocation);
        EXPECT_EQ(ControlTimer(c.op, Key(3), c.ms), c.code) << c.name;
        FailHostAllocationAt(0);
        EXPECT_EQ(GetTimerState()->timerList, nullptr) << c.name;
    }
}

TEST_F(TimerTest, FindTimerGivesTheSuccessorForTheDispatchersCursor) {
    // A minute is far longer than the test runs, so none of these expires by itself.
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(ControlTimer(TIMEROP_ADDINTERVAL, Key(i), 60000), 0);
    vcOSTimer* next = nullptr;
    vcOSTimer* second = FindTimer(OSTIMER_INTERVAL, Key(2), &next);
    ASSERT_NE(second, nullptr);
    // Records are listed in the order they were added, so the one after key 2 is key 3.
    EXPECT_EQ(next, FindTimer(OSTIMER_INTERVAL, Key(3), nullptr));
    EXPECT_EQ(FindTimer(OSTIMER_INTERVAL, Key(4), &next), nullptr);
    // A failed search also clears the successor, so the pointer from the earlier search does not
    // linger.
    EXPECT_EQ(next, nullptr);
}

TEST_F(TimerTest, ATimeoutIsHandedOutOnceAndAnIntervalStays) {
    uint32_t kind = 0;
    vcObjectId key = {};
    // With nothing expired, the result is null and the kind is still written.
    EXPECT_EQ(TakeExpiredTimer(nullptr, &kind, &key), nullptr);
    EXPECT_EQ(kind, OSTIMER_NONE);

    ASSERT_EQ(ControlTimer(TIMEROP_ADDINTERVAL, Key(1), 60000), 0);
    ASSERT_EQ(ControlTimer(TIMEROP_ADDTIMEOUT, Key(2), 60000), 0);
    // Moving the expiry to the present makes the timers due without sleeping. Being due is not
    // enough, though: a timer is handed out only after CollectDueTimers has marked it.
    SetTimerDue(FindTimer(OSTIMER_INTERVAL, Key(1), nullptr), MonotonicMicros());
    SetTimerDue(FindTimer(OSTIMER_TIMEOUT, Key(2), nullptr), MonotonicMicros());
    CollectDueTimers();
    using Taken = std::vector<std::pair<uint32_t, int>>;
    EXPECT_EQ(TakeAll(), (Taken{{OSTIMER_INTERVAL, 1}, {OSTIMER_TIMEOUT, 2}}));
    // Taking a timeout removes its record, while the interval's stays listed for its next expiry.
    EXPECT_EQ(FindTimer(OSTIMER_TIMEOUT, Key(2), nullptr), nullptr);
    EXPECT_NE(FindTimer(OSTIMER_INTERVAL, Key(1), nullptr), nullptr);
    // Taking an interval clears its mark, and its next expiry is about a minute away.
    EXPECT_EQ(TakeAll(), Taken{});
}

TEST_F(TimerTest, AnIntervalRunsWithItsPeriodAndExpiresAgainAndAgain) {
    ASSERT_EQ(ControlTimer(TIMEROP_ADDINTERVAL, Key(5), 50), 0);
    EXPECT_EQ(FindTimer(OSTIMER_INTERVAL, Key(5), nullptr)->periodUs, 50000);
    // The clock is armed for its first expiry.
    itimerspec armed = {};
    ASSERT_EQ(timer_gettime(GetTimerState()->clock, &armed), 0);
    // A disarmed POSIX timer reports zero seconds and zero nanoseconds, so any bit in either shows
    // that it is running.
    EXPECT_NE(armed.it_value.tv_sec | armed.it_value.tv_nsec, 0);
    int expiries = 0;
    while (expiries < 2) {
        X11WaitEvents();
        vcErrorCode error = 0;
        X11HandleEvents(nullptr, &error);
        // Each round adds at most one, as a look at the clock marks a timer once. That is why the
        // loop ends on exactly 2.
        for (auto& taken : TakeAll()) expiries += taken == std::make_pair(uint32_t(OSTIMER_INTERVAL), 5);
    }
    EXPECT_EQ(expiries, 2);
}

// A thousand 1 ms intervals whose handlers ran long: one look at the clock
// marks each once, however many periods went by, and arms the clock for
// the next expiry, which lies ahead on each one's own beat.
TEST_F(TimerTest, OneLookMarksEveryDueTimerOnceAndArmsTheClockForTheNext) {
    constexpr int kIntervals = 1000;
    for (int i = 1; i <= kIntervals; ++i) ASSERT_EQ(ControlTimer(TIMEROP_ADDINTERVAL, Key(i), 1), 0);
    // This timeout is not due, so it must be missing from what is taken and still count in the
    // search for the earliest expiry.
    ASSERT_EQ(ControlTimer(TIMEROP_ADDTIMEOUT, Key(0), 60000), 0);
    // Five periods of 1000 microseconds in the past, so each interval has missed several expiries.
    const int64_t late = MonotonicMicros() - 5000;
    for (vcOSTimer* t = GetTimerState()->timerList; t; t = t->next)
        if (t->kind == OSTIMER_INTERVAL) SetTimerDue(t, late);
    CollectDueTimers();
    const int64_t after = MonotonicMicros();
    std::vector<std::pair<uint32_t, int>> expected;
    for (int i = 1; i <= kIntervals; ++i) expected.push_back({OSTIMER_INTERVAL, i});
    EXPECT_EQ(TakeAll(), expected);
    int64_t earliest = INT64_MAX;
    for (vcOSTimer* t = GetTimerState()->timerList; t; t = t->next) {
        earliest = std::min(earliest, t->dueUs);
        if (t->kind != OSTIMER_INTERVAL) continue;
        EXPECT_GT(t->dueUs, late + 5000);
        EXPECT_LE(t->dueUs, after + 1000);
        // The next expiry stays a whole number of periods from the old one. If the look comes 5300
        // microseconds after the old expiry, the new one is at 6000: past the look, by no more
        // than one period.
        EXPECT_EQ((t->dueUs - late) % 1000, 0);
    }
    EXPECT_EQ(GetTimerState()->clockDueUs, earliest);
    // Nothing more until the next look.
    EXPECT_TRUE(TakeAll().empty());
}

// A wait of no time returns without sleeping; the waits that something
// cuts short are as long as a wait can be, so only the cut ends them.
TEST_F(TimerTest, WaitTimedSleepsWithTheLoopRunning) {
    EXPECT_EQ(WaitTimed(nullptr, 0), 0);

    Clock::time_point start = Clock::now();
    EXPECT_EQ(WaitTimed(nullptr, 200), 0);
    EXPECT_GE(MsSince(start), 200);

    // A quit ends the wait with the ordinary end.
    SetQuitRequested(1);
    // The flag is set before the wake-up is written, so the wait finds it when the message ends
    // its sleep.
    WriteEventPipe(EVPIPE_WAKE, 0);
    EXPECT_EQ(WaitTimed(nullptr, INT32_MAX), ERR_USERABORT);
}

TEST_F(TimerTest, TerminationSignalEndsAWait) {
    // Without the handlers in place before the sender starts, SIGTERM would end the whole test
    // process.
    InstallTerminationHandlers();
    pthread_t waiter = pthread_self();
    const pid_t waiterId = vctest::ThisThreadId();
    std::thread sender([waiter, waiterId] {
        // Once the wait sleeps; a signal before it is the start-up case.
        vctest::WaitUntilPolling(waiterId);
        // Sent to the waiting thread itself and not to the process, where another thread might
        // receive it.
        pthread_kill(waiter, SIGTERM);
    });
    EXPECT_EQ(WaitTimed(nullptr, INT32_MAX), ERR_USERABORT);
    sender.join();
    RestoreTerminationHandlers();
    EXPECT_EQ(TerminationSignal(), SIGTERM);
    // The signal number and the quit request are global, and either one left set could end the
    // waits of later tests.
    vcTerminationSignal = 0;
    SetQuitRequested(0);
}

TEST_F(TimerTest, ASoundLoopSignalOnlyPassesItsChannelThroughThePipe) {
    ASSERT_EQ(InstallAudioTimerSignal(), 0);
    int channel = 0;
    union sigval value;
    // Only the variable's address matters: it travels with the signal and has to come out of the
    // pipe unchanged.
    value.sival_ptr = &channel;
    ASSERT_EQ(sigqueue(getpid(), SIGRTMIN + 1, value), 0);
    vcEventPipeMessage message = {};
    // A wait may end for another reason before the message is there, so it is repeated, but at
    // most 100 times to keep a lost signal from hanging the test.
    for (int i = 0; i < 100 && !ReadEventPipeMessage(GetEventPipeState()->eventPipe[0], &message); ++i)
        X11WaitEvents();
    EXPECT_EQ(message.kind, EVPIPE_AUDIOLOOP);
    EXPECT_EQ(message.data, reinterpret_cast<uintptr_t>(&channel));
}

TEST_F(TimerTest, SignalAndMutexFailuresGiveTheirCodes) {
    GetTimerState()->installSignal = RefuseSignal;
    EXPECT_EQ(InstallTimerSignal(), ERR_SIGNAL);
    EXPECT_EQ(InstallAudioTimerSignal(), ERR_SIGNAL);
    // The real function goes back in before the installs below, which need it.
    GetTimerState()->installSignal = sigaction;

    // Shutting down first makes the next install create its mutex anew, and that is the allocation
    // made to fail.
    ShutdownTimers();
    FailHostAllocationAt(1);
    EXPECT_EQ(InstallTimerSignal(), ERR_SEMAPHORE);
    FailHostAllocationAt(0);
    // Without the mutex no timer can start.
    EXPECT_EQ(ControlTimer(TIMEROP_ADDINTERVAL, Key(1), 100), ERR_TIMER);
    // A failed install leaves nothing behind that would stop a later one from succeeding.
    EXPECT_EQ(InstallTimerSignal(), 0);
}

TEST_F(TimerTest, TheSharedIntervalLivesFromItsFirstUserToItsLast) {
    // Reads the shared id anew on each call, because adding the first user changes it.
    auto sharedTimer = [] { return FindTimer(OSTIMER_INTERVAL, GetTimerState()->sharedInterval, nullptr); };
    ASSERT_EQ(AddIntervalUser(nullptr, 0), 0);
    vcObjectHeader* interval = GetIntervalState()->intervalList.head;
    ASSERT_NE(interval, nullptr);
    // The automatic id now names the interval record.
    EXPECT_EQ(GetTimerState()->sharedInterval.pointer, interval);
    EXPECT_NE(sharedTimer(), nullptr);
    ASSERT_EQ(AddIntervalUser(nullptr, 1), 0);
    // The second user joins the interval that already runs, so the list still holds a single
    // record.
    EXPECT_EQ(GetIntervalState()->intervalList.head->next, nullptr);

    EXPECT_EQ(RemoveIntervalUser(nullptr, 0), 0);
    // One user is left, so the interval has to stay. Removing that one takes away both the
    // interval record and its timer.
    EXPECT_NE(GetIntervalState()->intervalList.head, nullptr);
    EXPECT_EQ(RemoveIntervalUser(nullptr, 1), 0);
    EXPECT_EQ(GetIntervalState()->intervalList.head, nullptr);
    EXPECT_EQ(GetTimerState()->timerList, nullptr);
    // Removing a user who has already gone is no error.
    EXPECT_EQ(RemoveIntervalUser(nullptr, 1), 0);
}

}  // namespace
