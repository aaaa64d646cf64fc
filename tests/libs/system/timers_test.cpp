// Timers and Wait on the fake clock: elapsed time, pause, reset, paced
// waits, and timers stopped by a handler while a wait sleeps.
#include "libs/system/system_fixture.h"

namespace systest {
namespace {

class Timers : public SystemTest {
public:
    double Timer(const Arg& id) {
        Ok("gettimer", {id});
        return Num(1);
    }
};

TEST_F(Timers, CountPauseAndReset) {
    Ok("starttimer", {1});
    EXPECT_EQ(Timer(1), 0);
    FakeClock::Advance(30);
    EXPECT_EQ(Timer(1), 30);
    Ok("resettimer", {1, 5000});
    EXPECT_EQ(Timer(1), 5000);
    FakeClock::Advance(1);
    EXPECT_EQ(Timer(1), 5001);

    Ok("pausetimer", {1});
    Ok("pausetimer", {1});
    FakeClock::Advance(400);
    EXPECT_EQ(Timer(1), 5001);
    Ok("resumetimer", {1});
    Ok("resumetimer", {1});
    FakeClock::Advance(9);
    EXPECT_EQ(Timer(1), 5010);

    // A reset runs a paused timer again.
    Ok("pausetimer", {1});
    Ok("resettimer", {1});
    FakeClock::Advance(2);
    EXPECT_EQ(Timer(1), 2);

    // Starting a number id again restarts it; its data stays.
    Ok("setobjectdata", {53, 1, "key", "kept"});
    Ok("starttimer", {1});
    EXPECT_EQ(Timer(1), 0);
    ExpectResults(Call("getobjectdata", {53, 1, "key"}), {"kept"}, "data after a restart");
}

TEST_F(Timers, AutomaticIdsAndMissingTimers) {
    Ok("starttimer", {Nil{}});
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    void* id = const_cast<void*>(GetPointer(L, 1));
    FakeClock::Advance(7);
    EXPECT_EQ(Timer(Pointer{id}), 7);
    Ok("stoptimer", {Pointer{id}});
    EXPECT_EQ(Call("gettimer", {Pointer{id}}), ERR_FINDARRAY);

    EXPECT_EQ(Call("stoptimer", {99}), ERR_FINDTIMER);
    EXPECT_EQ(Message(ERR_FINDTIMER), "Could not find timer 99!");
    for (const char* command : {"pausetimer", "resumetimer", "resettimer", "gettimer"})
        EXPECT_EQ(Call(command, {99}), ERR_FINDTIMER) << command;
    EXPECT_EQ(Call("waittimer", {99, 10}), ERR_FINDTIMER);
}

TEST_F(Timers, WaitTimerPacesALoop) {
    Ok("starttimer", {1});
    FakeClock::Advance(30);
    Ok("waittimer", {1, 100});
    EXPECT_EQ(FakeClock::sleeps, std::vector<int32_t>{70});
    EXPECT_EQ(Timer(1), 0);

    // A body longer than the period does not sleep.
    FakeClock::Advance(150);
    Ok("waittimer", {1, 100});
    EXPECT_EQ(FakeClock::sleeps.size(), 1u);
    EXPECT_EQ(Timer(1), 0);

    // Without reset the timer keeps counting.
    FakeClock::Advance(20);
    Ok("waittimer", {1, 50, 0});
    EXPECT_EQ(FakeClock::sleeps.back(), 30);
    EXPECT_EQ(Timer(1), 50);

    Ok("pausetimer", {1});
    EXPECT_EQ(Call("waittimer", {1, 100}), ERR_WRONGUSAGE);
    Ok("resumetimer", {1});
    FakeClock::sleepResult = ERR_USERABORT;
    EXPECT_EQ(Call("waittimer", {1, 500}), ERR_USERABORT);
}

TEST_F(Timers, WaitConvertsUnits) {
    struct Case {
        std::vector<Arg> args;
        std::vector<int32_t> slept;
    };
    const Case cases[] = {
        {{50}, {1000}},
        {{2, 0}, {2000}},
        {{5, 1}, {5}},
        {{3, 2}, {60}},
        {{7, 9}, {7}},
        {{0}, {}},
        {{-3}, {}},
    };
    for (const Case& c : cases) {
        FakeClock::sleeps.clear();
        Ok("wait", c.args);
        EXPECT_EQ(FakeClock::sleeps, c.slept);
    }
    FakeClock::sleepResult = ERR_USERABORT;
    EXPECT_EQ(Call("wait", {1}), ERR_USERABORT);
}

// A handler that runs while WaitTimer sleeps: stops timer 1 and starts a new
// timer under the same number.
void StopAndRestart(vcState* L) {
    PushString(L, "stoptimer");
    GetTable(L, VM_GLOBALSINDEX);
    PushNumber(L, 1);
    CallFunction(L, 1, 0);
    PushString(L, "starttimer");
    GetTable(L, VM_GLOBALSINDEX);
    PushNumber(L, 1);
    CallFunction(L, 1, 0);
}

TEST_F(Timers, StopTimerFromAHandlerDuringWaitTimer) {
    Ok("starttimer", {1});
    Ok("setobjectdata", {53, 1, "table", List({1, 2})});
    FakeClock::duringSleep = StopAndRestart;
    Ok("waittimer", {1, 100});
    FakeClock::duringSleep = nullptr;
    // The new timer 1 started inside the sleep and was not restarted by the
    // wait that held the old one.
    EXPECT_EQ(Timer(1), 100);
    EXPECT_EQ(Call("getobjectdata", {53, 1, "table"}), ERR_FINDOBJECTDATA);
    Ok("getobjects", {53});
    EXPECT_EQ(Num(2), 1);
}

}  // namespace
}  // namespace systest
