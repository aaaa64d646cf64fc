/*
 * Checks the hook list: firing by kind, disabling, removal and the quick test for listed kinds.
 * Each hook function appends a letter to the shared trace, so a test can read which hooks ran and
 * in what order, while the user pointer mostly serves as the value to return. The fixture empties
 * the list and resets the trace and loop counter, since all of these are global.
 */
#include "core/runtime/hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

std::string trace;

// Returns the user pointer as a number, so each AddHook call picks the result: null lets the walk
// go on, 1003 stops it.
intptr_t PumpA(void* state, void* user) {
    trace += "A";
    EXPECT_EQ(state, reinterpret_cast<void*>(0x10));
    return reinterpret_cast<intptr_t>(user);
}
intptr_t PumpB(void*, void* user) {
    trace += "B";
    return reinterpret_cast<intptr_t>(user);
}
intptr_t Latin1(intptr_t p3, void*) {
    trace += "L" + std::to_string(p3);
    // Nonzero on purpose: it would stop the walk if results of this kind counted.
    return 77;
}
intptr_t Handler(void* p2, intptr_t p3, void*) {
    // With p2 = 7 and p3 = 1 this adds "H71".
    trace += "H" + std::to_string(reinterpret_cast<intptr_t>(p2)) + std::to_string(p3);
    return 1;
}
int loops = 0;
intptr_t Loop(void* user) {
    trace += "O";
    // Gives 0 twice and the user value on the third call, so a full run leaves "OOO".
    return ++loops < 3 ? 0 : reinterpret_cast<intptr_t>(user);
}

template <typename F>
vcHookFunction Fn(F f) {
    // Hooks of different kinds have different signatures but are stored as one pointer type; the
    // kind passed to AddHook must match the function's real signature.
    return reinterpret_cast<vcHookFunction>(f);
}

class Hooks : public ::testing::Test {
protected:
    void SetUp() override {
        FreeHooks();
        trace.clear();
        loops = 0;
    }
    void TearDown() override { FreeHooks(); }
};

TEST_F(Hooks, FireByKindInOrder) {
    vcHook* a = AddHook(HOOK_EVENTPUMP, Fn(PumpA), nullptr, 0);
    AddHook(HOOK_LATIN1, Fn(Latin1), nullptr, 0);
    vcHook* b = AddHook(HOOK_EVENTPUMP, Fn(PumpB), reinterpret_cast<void*>(1003), 0);
    AddHook(HOOK_EVENTHANDLER, Fn(Handler), nullptr, 0);
    AddHook(HOOK_LATIN1, Fn(Latin1), nullptr, 0);
    ASSERT_TRUE(a && b);
    // An unknown kind is refused and adds nothing to the list.
    EXPECT_EQ(AddHook(5, Fn(PumpA), nullptr, 0), nullptr);

    // A pump hook's nonzero result stops the walk and is the pump's error.
    EXPECT_EQ(CallHooks(reinterpret_cast<void*>(0x10), HOOK_EVENTPUMP, nullptr, 0), 1003);
    EXPECT_EQ(trace, "AB");
    trace.clear();
    // Results of kinds 3 and 4 are ignored.
    EXPECT_EQ(CallHooks(nullptr, HOOK_LATIN1, nullptr, 0), 0);
    EXPECT_EQ(CallHooks(nullptr, HOOK_EVENTHANDLER, reinterpret_cast<void*>(7), 1), 0);
    EXPECT_EQ(trace, "L0L0H71");

    trace.clear();
    SetHookDisabled(b, 1);
    EXPECT_EQ(CallHooks(reinterpret_cast<void*>(0x10), HOOK_EVENTPUMP, nullptr, 0), 0);
    EXPECT_EQ(trace, "A");
}

TEST_F(Hooks, LoopKindRepeatsUntilNonzero) {
    AddHook(HOOK_LOOP, Fn(Loop), reinterpret_cast<void*>(-1), 0);
    // A result of -1 ends the loop without an error and comes back as 0, while 42 below is passed
    // on.
    EXPECT_EQ(CallHooks(nullptr, HOOK_LOOP, nullptr, 0), 0);
    EXPECT_EQ(trace, "OOO");
    FreeHooks();
    loops = 0;
    AddHook(HOOK_LOOP, Fn(Loop), reinterpret_cast<void*>(42), 0);
    EXPECT_EQ(CallHooks(nullptr, HOOK_LOOP, nullptr, 0), 42);
    // A foreign hook does nothing on this platform and must not spin.
    FreeHooks();
    // The last argument of 1 marks the hook as foreign. Loop is never entered, so waiting for its
    // nonzero result would not end.
    AddHook(HOOK_LOOP, Fn(Loop), nullptr, 1);
    EXPECT_EQ(CallHooks(nullptr, HOOK_LOOP, nullptr, 0), 0);
}

TEST_F(Hooks, RemoveKeepsTheOthersInOrder) {
    vcHook* a = AddHook(HOOK_EVENTPUMP, Fn(PumpA), nullptr, 0);
    vcHook* b = AddHook(HOOK_EVENTPUMP, Fn(PumpB), nullptr, 0);
    vcHook* c = AddHook(HOOK_EVENTPUMP, Fn(PumpA), nullptr, 0);
    RemoveHook(b);
    CallHooks(reinterpret_cast<void*>(0x10), HOOK_EVENTPUMP, nullptr, 0);
    EXPECT_EQ(trace, "AA");
    // A hook that was never added must be ignored by both calls, so its disabled field stays 0.
    vcHook stranger{};
    RemoveHook(&stranger);
    SetHookDisabled(&stranger, 1);
    EXPECT_EQ(stranger.disabled, 0u);
    RemoveHook(a);
    RemoveHook(c);
    trace.clear();
    EXPECT_EQ(CallHooks(reinterpret_cast<void*>(0x10), HOOK_EVENTPUMP, nullptr, 0), 0);
    EXPECT_EQ(trace, "");
}

TEST_F(Hooks, ListedKindsFollowTheList) {
    // After each step the quick look agrees with the list: a kind is listed
    // while any hook of it is, enabled or not.
    auto expectListed = [](const char* step, std::initializer_list<uint32_t> kinds) {
        // Goes through the whole range of kinds, so a kind wrongly reported as listed fails just
        // like a missing one.
        for (uint32_t kind = 0; kind <= HOOK_LASTKIND; kind++) {
            bool listed = std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
            EXPECT_EQ(AnyHooksListed(kind), listed) << step << " kind " << kind;
        }
    };
    expectListed("none", {});
    vcHook* a = AddHook(HOOK_EVENTPUMP, Fn(PumpA), nullptr, 0);
    vcHook* l = AddHook(HOOK_LATIN1, Fn(Latin1), nullptr, 0);
    vcHook* b = AddHook(HOOK_EVENTPUMP, Fn(PumpB), nullptr, 0);
    EXPECT_EQ(AddHook(5, Fn(PumpA), nullptr, 0), nullptr);
    expectListed("added", {HOOK_EVENTPUMP, HOOK_LATIN1});
    SetHookDisabled(a, 1);
    SetHookDisabled(b, 1);
    expectListed("disabled", {HOOK_EVENTPUMP, HOOK_LATIN1});
    vcHook stranger{};
    // Shares its kind with a listed hook: removing it must not make that kind look empty.
    stranger.kind = HOOK_LATIN1;
    RemoveHook(&stranger);
    RemoveHook(a);
    expectListed("one pump hook left", {HOOK_EVENTPUMP, HOOK_LATIN1});
    RemoveHook(b);
    // b is no longer listed, so this second call must leave the result as it is.
    RemoveHook(b);
    expectListed("pump hooks gone", {HOOK_LATIN1});
    RemoveHook(l);
    expectListed("all removed", {});
    // Adding after a complete removal shows that the quick look starts afresh with no kinds left
    // over.
    AddHook(HOOK_LOOP, Fn(Loop), nullptr, 0);
    AddHook(HOOK_EVENTHANDLER, Fn(Handler), nullptr, 0);
    expectListed("added again", {HOOK_LOOP, HOOK_EVENTHANDLER});
    FreeHooks();
    expectListed("freed", {});
}

}  // namespace
