// SetInterval and SetTimeout on real POSIX timers and on a timer adapter:
// arguments, replacement by number id, one call per expiry seen, removal
// from inside the handler, and ChangeInterval.
#include "display/events/event_fixture.h"

#include "core/abi/vcplugin.h"
#include "core/host/poll_wait.h"
#include "display/events/dispatcher.h"

namespace eventtest {
namespace {

using namespace std::chrono_literals;

// Drives the script commands that make, change and clear intervals and timeouts, and checks which
// handler calls follow. Handlers from Recorder append to seen; a test either waits for real
// expiries with WaitForCalls or marks a timer as due with Expire and lets waitevent deliver it.
// The derived fixture replaces the platform timers with an adapter that notes registrations and
// hands out handles, and there DispatchTimerById delivers the expiry. Both ways keep their records
// in the same interval and timeout lists, while the platform's timer list stays empty under the
// adapter.
class Timers : public EventTest {
protected:
    // Waits (sleeping in WaitEvent) until n handlers ran, at most 20 s.
    void WaitForCalls(size_t n) {
        // The deadline is looked at between waits, so it does not cut short a waitevent that
        // blocks.
        auto end = std::chrono::steady_clock::now() + 20s;
        while (seen.size() < n && std::chrono::steady_clock::now() < end) Ok("waitevent");
        // n counts from the start of the test, not from this call, and a surplus call fails as
        // well as a missing one.
        EXPECT_EQ(seen.size(), n);
    }
    // Lets due timers be noticed by the clock; a checkevents afterwards runs their handlers.
    void Pump() {
        vcErrorCode err = 0;
        RunEventPump(L, 1, nullptr, &err);
        EXPECT_EQ(err, 0);
    }
    // The time of timer `index` of the list (creation order) has come: the
    // test plays it, so no time passes.
    static void Expire(size_t index) {
        vcOSTimer* record = GetTimerState()->timerList;
        for (size_t i = 0; i < index && record; ++i) record = record->next;
        // An index past the end leaves a null record. The assertion then returns from this helper
        // only, and the calling test carries on.
        ASSERT_NE(record, nullptr);
        SetTimerDue(record, MonotonicMicros());
    }
    // Needs nothing but a next member, so it counts interval records and platform timers alike.
    template <typename Record>
    size_t Count(Record* list) {
        size_t n = 0;
        for (; list; list = list->next) ++n;
        return n;
    }
};

TEST_F(Timers, BadArgumentsCreateNothing) {
    Kept f = Recorder();
    int unknown = 0;
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    const std::vector<Case> cases = {
        {"setinterval", {Nil{}, f, 0}, ERR_WRONGUSAGE},
        {"settimeout", {Nil{}, f, -5}, ERR_WRONGUSAGE},
        {"setinterval", {1, 5, 10}, ERR_FUNCEXPECTED},
        {"settimeout", {1, f}, ERR_MISSINGPARAMTR},
        {"clearinterval", {9}, ERR_FINDINTERVAL},
        {"cleartimeout", {9}, ERR_FINDTIMEOUT},
        {"clearinterval", {Pointer{&unknown}}, ERR_FINDARRAY},
        {"changeinterval", {9, 10}, ERR_FINDINTERVAL},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
    // Three empty lists show that the arguments are refused before anything stays behind, neither
    // a record nor a platform timer.
    EXPECT_EQ(GetIntervalState()->intervalList.head, nullptr);
    EXPECT_EQ(GetIntervalState()->timeoutList.head, nullptr);
    EXPECT_EQ(GetTimerState()->timerList, nullptr);
}

TEST_F(Timers, ATwentyMillisecondTimeoutRunsOnceAndIsGone) {
    Ok("settimeout", {Nil{}, Recorder(), 20, "ud"});
    // A nil id asks for an automatic one, which is returned to the script as a pointer to the
    // record.
    ASSERT_EQ(GetStackTop(L), 1);
    void* id = GetUserData(L, 1);
    EXPECT_EQ(id, GetIntervalState()->timeoutList.head);
    WaitForCalls(1);
    EXPECT_EQ(seen[0]["action"], "Timeout");
    EXPECT_EQ(seen[0]["id"], "ptr");
    EXPECT_EQ(seen[0]["userdata"], "ud");
    // No kernel timer is left to expire again.
    Pump();
    Ok("checkevents");
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(GetIntervalState()->timeoutList.head, nullptr);
    EXPECT_EQ(GetTimerState()->timerList, nullptr);
    // The script may still hold the old pointer, but it matches no record any more and fails like
    // an unknown one.
    EXPECT_EQ(Call("cleartimeout", {Pointer{id}}), ERR_FINDARRAY);
}

TEST_F(Timers, ATimeoutIsGoneWhileItsHandlerRuns) {
    std::vector<vcErrorCode> codes;
    // The handler takes its own id from the message table at index 1 and calls cleartimeout under
    // protection, so the error comes back as a code to record instead of ending the handler.
    auto clearOwn = [&](vcState* S) {
        PushString(S, "cleartimeout");
        GetTable(S, VM_GLOBALSINDEX);
        PushString(S, "id");
        GetTable(S, 1);
        codes.push_back(ProtectedCall(S, 1, 0, 0));
        return 0;
    };
    Ok("settimeout", {Nil{}, Native(clearOwn), 5});
    Ok("settimeout", {4, Native(clearOwn), 5});
    for (int i = 0; i < 2; ++i) Ok("waitevent");
    // Both clears fail because the record is taken off the list before the handler runs: the
    // automatic id misses as a pointer, id 4 as a number.
    EXPECT_EQ(codes, (std::vector<vcErrorCode>{ERR_FINDARRAY, ERR_FINDTIMEOUT}));
}

TEST_F(Timers, AnIntervalMayClearItselfAndTheNextTimerStillRuns) {
    std::vector<vcErrorCode> codes;
    Kept clearOwn = Native([&](vcState* S) {
        PushString(S, "clearinterval");
        GetTable(S, VM_GLOBALSINDEX);
        PushString(S, "id");
        GetTable(S, 1);
        codes.push_back(ProtectedCall(S, 1, 0, 0));
        return 0;
    });
    // A period of one minute keeps the real timers quiet during the test, so only Expire decides
    // what is due.
    Ok("setinterval", {1, clearOwn, 60000});
    Ok("setinterval", {2, Recorder(), 60000});
    Expire(0);
    Expire(1);
    // Both expired: the first runs and removes its record under the cursor.
    Ok("waitevent");
    // Unlike a timeout, an interval is still listed while its handler runs, so clearing itself
    // succeeds.
    EXPECT_EQ(codes, (std::vector<vcErrorCode>{0}));
    EXPECT_EQ(Count(GetIntervalState()->intervalList.head), 1u);
    // The dispatcher must not go on from the removed record; the second expiry is still pending
    // and reaches interval 2 here.
    Ok("waitevent");
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["id"], "2");
    EXPECT_EQ(seen[0]["action"], "Interval");
    Ok("clearinterval", {2});
}

TEST_F(Timers, SeveralExpiriesBeforeTheDispatcherLooksGiveOneCall) {
    Ok("setinterval", {1, Recorder(), 60000});
    // Three periods ago.
    SetTimerDue(GetTimerState()->timerList, MonotonicMicros() - 3 * 60000000LL);
    // CheckEvents pumps nothing: the pump looks at the clock first.
    Ok("checkevents");
    // The timer is overdue, but without a pump pass nothing has noticed it yet.
    EXPECT_EQ(seen.size(), 0u);
    Pump();
    Ok("checkevents");
    // Three missed periods of 60 s collapse into a single call; they are not made up for one by
    // one.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Timers, ANumberIdInUseReplacesTheOldSchedule) {
    Ok("setinterval", {1, Recorder(), 100});
    EXPECT_EQ(GetStackTop(L), 0);  // number ids return nothing
    Ok("setinterval", {1, Recorder(), 200});
    ASSERT_EQ(Count(GetIntervalState()->intervalList.head), 1u);
    EXPECT_EQ(static_cast<vcTimer*>(GetIntervalState()->intervalList.head)->period, 200);
    // Intervals and timeouts number their ids separately, so timeout 1 leaves interval 1 alone and
    // only the second timeout replaces the first.
    Ok("settimeout", {1, Recorder(), 100});
    Ok("settimeout", {1, Recorder(), 300});
    EXPECT_EQ(Count(GetIntervalState()->timeoutList.head), 1u);
    // One platform timer for each list: the replaced schedules gave up their timers too, not just
    // their records.
    EXPECT_EQ(Count(GetTimerState()->timerList), 2u);
}

// A zero period is refused as SetInterval refuses it (it would never let
// the interval fire again); a negative one fails as the platform refuses it.
TEST_F(Timers, ChangeIntervalStoresThePeriodAndRefusesZero) {
    Ok("setinterval", {1, Recorder(), 1000});
    Ok("changeinterval", {1, 5});
    auto* t = static_cast<vcTimer*>(GetIntervalState()->intervalList.head);
    EXPECT_EQ(t->period, 5);
    WaitForCalls(1);
    const struct {
        int32_t ms;
        vcErrorCode code;
    } refused[] = {{0, ERR_WRONGUSAGE}, {-1, ERR_TIMER}};
    for (const auto& c : refused) {
        EXPECT_EQ(Call("changeinterval", {1, c.ms}), c.code) << c.ms;
        // A refused change must leave the stored period as it was, whichever of the two checks
        // refuses it.
        EXPECT_EQ(t->period, 5) << c.ms;
    }
    // The interval goes on with its period.
    WaitForCalls(3);
    EXPECT_EQ(Count(GetIntervalState()->intervalList.head), 1u);
}

// A timer adapter whose timers the test fires by hand.
struct FakeTimerAdapter {
    vcPluginInfo info{};
    std::vector<int32_t> registered;  // ms, oneShot as ms * 10 + flag
    std::vector<uintptr_t> freed;
    // Handles count up from 100 in order of registration and are never 0 here, since 0 reports a
    // failure.
    uintptr_t nextHandle = 100;
    bool fail = false;
};
// The adapter's entries are plain functions without a context argument, so they reach the
// fixture's adapter through this pointer. It has to be set before a timer is registered or freed.
FakeTimerAdapter* timerAdapter = nullptr;

uintptr_t RegisterTimer(vcState*, int32_t ms, int32_t oneShot) {
    if (timerAdapter->fail) return 0;
    // A 50 ms interval is noted as 500 and a 70 ms timeout as 701.
    timerAdapter->registered.push_back(ms * 10 + oneShot);
    return timerAdapter->nextHandle++;
}
void FreeTimer(uintptr_t handle) { timerAdapter->freed.push_back(handle); }

class TimerAdapterTest : public Timers {
protected:
    void SetUp() override {
        Timers::SetUp();
        timerAdapter = &adapter;
        adapter.info.capabilities = PLUGINCAPS_TIMERADAPTER;
        adapter.info.timerEntries[0] = reinterpret_cast<void*>(RegisterTimer);
        adapter.info.timerEntries[1] = reinterpret_cast<void*>(FreeTimer);
        // An adapter is accepted only while the preload flag is set, so the flag is raised just
        // around the installation.
        SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, 0u);
        ASSERT_EQ(SetTimerAdapter(&adapter.info, 0), 0);
        SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, 0u);
    }
    void TearDown() override {
        // Runs first, while timerAdapter still points at the adapter that FreeTimer writes to.
        Timers::TearDown();
        // The adapter is a member of this fixture and dies with it, so the interval state must not
        // keep its address.
        GetIntervalState()->timerAdapter = nullptr;
        timerAdapter = nullptr;
    }
    FakeTimerAdapter adapter;
};

TEST_F(TimerAdapterTest, TheAdaptersTimersRunTheHandlersThroughDispatchTimerById) {
    Ok("setinterval", {1, Recorder(), 50, "u"});
    Ok("settimeout", {2, Recorder(), 70});
    EXPECT_EQ(adapter.registered, (std::vector<int32_t>{500, 701}));
    EXPECT_EQ(GetTimerState()->timerList, nullptr);  // no POSIX timers
    // Handle 100 belongs to the interval and runs at each dispatch; 101 is the timeout and runs
    // once. With the unknown 999 ignored, five dispatches make three calls, and each returns 0.
    EXPECT_EQ(DispatchTimerById(L, 100), 0);
    EXPECT_EQ(DispatchTimerById(L, 100), 0);
    EXPECT_EQ(DispatchTimerById(L, 101), 0);
    EXPECT_EQ(DispatchTimerById(L, 101), 0);  // the timeout is gone
    EXPECT_EQ(DispatchTimerById(L, 999), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0]["action"], "Interval");
    EXPECT_EQ(seen[0]["userdata"], "u");
    EXPECT_EQ(seen[2]["action"], "Timeout");
    EXPECT_EQ(seen[2]["id"], "2");
    // The timeout's handle was given back once it had run; the interval still holds 100.
    EXPECT_EQ(adapter.freed, (std::vector<uintptr_t>{101}));
    EXPECT_EQ(GetStackTop(L), 0);  // results are dropped

    // Changing the period registers a new timer, handle 102 with 30 ms, and frees the old 100. The
    // clear that follows must therefore free 102.
    Ok("changeinterval", {1, 30});
    EXPECT_EQ(adapter.registered.back(), 300);
    EXPECT_EQ(adapter.freed.back(), 100u);
    Ok("clearinterval", {1});
    EXPECT_EQ(adapter.freed.back(), 102u);
    adapter.fail = true;
    EXPECT_EQ(Call("setinterval", {3, Recorder(), 10}), ERR_TIMER);
    // The failed registration takes the new record with it, so no interval without a timer stays
    // listed.
    EXPECT_EQ(GetIntervalState()->intervalList.head, nullptr);
    GetRunState()->quitting = 1;
    EXPECT_EQ(DispatchTimerById(L, 100), 0);
    GetRunState()->quitting = 0;
}

TEST_F(TimerAdapterTest, AnAdapterIsInstalledOnlyInThePreloadAndOnlyOnceWhenFixed) {
    FakeTimerAdapter other;
    other.info.capabilities = PLUGINCAPS_TIMERADAPTER;
    EXPECT_EQ(SetTimerAdapter(&other.info, 0), ERR_SETADAPTER);
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, 0u);
    other.info.capabilities = 0;
    EXPECT_EQ(SetTimerAdapter(&other.info, 0), ERR_WRONGUSAGE);
    other.info.capabilities = PLUGINCAPS_TIMERADAPTER;
    // The fixture's adapter was installed with 0 and may be replaced. The 1 fixes this one, so the
    // next attempt fails although the preload flag is still set.
    EXPECT_EQ(SetTimerAdapter(&other.info, 1), 0);
    EXPECT_EQ(SetTimerAdapter(&adapter.info, 0), ERR_SETADAPTER);
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, 0u);
}

}  // namespace
}  // namespace eventtest
