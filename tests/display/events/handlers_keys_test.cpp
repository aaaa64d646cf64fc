// InstallEventHandler's slots, custom events of plugins, and key names and
// states.
#include <sys/ioctl.h>

#include "display/events/event_fixture.h"

#include "display/events/dispatcher.h"
#include "display/events/handler_registry.h"
#include "display/events/keys.h"
#include "surface/event_types.h"

namespace eventtest {
namespace {

class Handlers : public EventTest {};

TEST_F(Handlers, ANumberRemovesAHandlerOfTheCurrentDisplayOnly) {
    Kept f = Recorder();
    Install({{"onmousedown", f}});
    GetDisplayListState()->currentDisplay = displays[1];
    Install({{"onmousedown", f}});
    Install({{"onmousedown", 0}});
    EXPECT_FALSE(IsHandlerSet(displays[1]->handlers[HANDLER_ONMOUSEDOWN]));
    EXPECT_TRUE(IsHandlerSet(displays[0]->handlers[HANDLER_ONMOUSEDOWN]));
    // Names the table leaves out stay as they are.
    Install({{"onkeydown", f}});
    EXPECT_TRUE(IsHandlerSet(displays[0]->handlers[HANDLER_ONMOUSEDOWN]));
}

TEST_F(Handlers, UserDataFollowsTheSecondArgument) {
    Kept f = Recorder();
    vcHandlerSlot& slot = displays[0]->handlers[HANDLER_ONKEYDOWN];
    Ok("installeventhandler", {Fields({{"onkeydown", f}}), "first"});
    int32_t ud = slot.userData;
    EXPECT_GT(ud, 0);
    Install({{"onkeydown", f}});  // no second argument: kept
    EXPECT_EQ(slot.userData, ud);
    Install({{"onkeydown", 0}});  // removed: cleared
    EXPECT_EQ(slot.userData, -1);
    Ok("installeventhandler", {Fields({{"onkeyup", 1}}), "second"});
    EXPECT_GT(displays[0]->handlers[HANDLER_ONKEYUP].userData, 0);  // stored even for a removal
    EXPECT_FALSE(IsHandlerSet(displays[0]->handlers[HANDLER_ONKEYUP]));
}

TEST_F(Handlers, AValueThatIsNoFunctionIsAnArgumentErrorAfterTheSlotsBefore) {
    Kept f = Recorder();
    EXPECT_EQ(Call("installeventhandler", {Fields({{"onkeydown", f}, {"onkeyup", "text"}})}), ERR_FUNCEXPECTED);
    EXPECT_TRUE(IsHandlerSet(displays[0]->handlers[HANDLER_ONKEYDOWN]));
    EXPECT_EQ(Call("installeventhandler", {5}), ERR_TABEXPECTED);
}

TEST_F(Handlers, TheCloseRequestWordFollowsTheCloseWindowHandler) {
    Install({{"closewindow", Recorder()}});
    EXPECT_EQ(displays[0]->closeRequest, 1u);
    Install({{"closewindow", 0}});
    EXPECT_EQ(displays[0]->closeRequest, 0u);
}

TEST_F(Handlers, TheFirstNetworkHandlerStartsTheSharedIntervalAndTheLastStopsIt) {
    Kept f = Recorder();
    auto intervals = [] {
        int n = 0;
        for (vcObjectHeader* h = GetIntervalState()->intervalList.head; h; h = h->next) ++n;
        return n;
    };
    Install({{"onconnect", f}});
    EXPECT_EQ(intervals(), 1);
    Install({{"onreceivedata", f}});
    EXPECT_EQ(intervals(), 1);
    Install({{"onconnect", 0}});
    EXPECT_EQ(intervals(), 1);
    Install({{"onreceivedata", 0}});
    EXPECT_EQ(intervals(), 0);
}

void FillFields(vcState* L, uint32_t id, void* payload) {
    SetTableFieldInt(L, "custom", int32_t(id));
    SetTableFieldInt(L, "payload", *static_cast<int*>(payload));
}
int freedPayloads = 0;
int32_t PushOwnCall(vcState* L, uint32_t, void* payload, int32_t) {
    PushString(L, "consoleprint");  // any global; a missing one is nil and fails the call
    GetTable(L, VM_GLOBALSINDEX);
    PushNumber(L, *static_cast<int*>(payload));
    return -1;  // nothing to call after all
}
void AfterCall(vcState* L, uint32_t, void*) { SetStackTop(L, -2); }
void FreeOwn(vcState*, uint32_t, void* payload) {
    ++freedPayloads;
    delete static_cast<int*>(payload);
}

TEST_F(Handlers, CustomEventsGetIdsFromThirtyTwoAndNamesAreUnique) {
    void* fill[] = {reinterpret_cast<void*>(FillFields)};
    EXPECT_EQ(RegisterCustomEvent("OnThing", CUSTOMEVENT_HOSTCALL, fill, 0), 32u);
    EXPECT_EQ(RegisterCustomEvent("OnOther", CUSTOMEVENT_HOSTCALL, fill, 0), 33u);
    for (const char* name : {"onkeydown", "FillMusicBuffer", "ONTHING", "directorychanged"})
        EXPECT_EQ(RegisterCustomEvent(name, CUSTOMEVENT_HOSTCALL, fill, 0), 0u) << name;
    FailHostAllocationAt(1);
    EXPECT_EQ(RegisterCustomEvent("OnMore", CUSTOMEVENT_HOSTCALL, fill, 0), 0u);
    FailHostAllocationAt(0);
    EXPECT_EQ(RegisterCustomEvent("OnMore", CUSTOMEVENT_HOSTCALL, fill, 0), 34u);
}

TEST_F(Handlers, AHostCallCustomEventFillsTheTableItsHandlerGets) {
    void* fill[] = {reinterpret_cast<void*>(FillFields)};
    std::string longName(300, 'x');
    uint32_t id = RegisterCustomEvent(("On" + longName).c_str(), CUSTOMEVENT_HOSTCALL, fill, 0);
    ASSERT_EQ(id, 32u);
    // A table naming the event before it exists is not applied later.
    Ok("installeventhandler", {Fields({{("on" + longName).c_str(), Recorder()}}), 5});
    int32_t userRef = -9;
    vcTagItem tags[] = {{1, reinterpret_cast<uintptr_t>(&userRef)}, {0, 0}};
    EXPECT_GT(GetCustomEventHandler(("ON" + longName).c_str(), tags), 0);
    EXPECT_GT(userRef, 0);
    EXPECT_EQ(GetCustomEventHandler("nothing", nullptr), -1);
    EXPECT_NE(FindCustomEventSlot(("on" + longName).c_str()), nullptr);
    int value = 41;
    ASSERT_EQ(PostAdapterEvent(L, id, &value), 0);
    Ok("waitevent");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["action"], ("On" + longName).substr(0, EVENTMSG_ACTIONSIZE - 1));
    EXPECT_EQ(seen[0]["custom"], "32");
    EXPECT_EQ(seen[0]["payload"], "41");
    EXPECT_EQ(seen[0]["userdata"], "5");
    EXPECT_EQ(DispatchCustomEventNow(L, id, &value), 0);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(GetStackTop(L), 1);  // the WaitEvent table only
}

TEST_F(Handlers, APluginCallCustomEventFreesItsPayloads) {
    void* functions[] = {reinterpret_cast<void*>(PushOwnCall), reinterpret_cast<void*>(AfterCall),
                         reinterpret_cast<void*>(FreeOwn)};
    uint32_t id = RegisterCustomEvent("OnPlugin", CUSTOMEVENT_PLUGINCALL, functions, 0);
    freedPayloads = 0;
    PostAdapterEvent(L, id, new int(3));
    MsgTable t = TableOf("checkevent");
    EXPECT_EQ(t["triggered"], "0");  // the plugin's own call counts as none
    EXPECT_EQ(freedPayloads, 1);
    EXPECT_EQ(DispatchCustomEventNow(L, id, new int(4)), 0);
    EXPECT_EQ(freedPayloads, 2);
    // Still queued at the end: freed by the library's clean-up.
    PostAdapterEvent(L, id, new int(5));
    FreeAllTimers(L);
    EXPECT_EQ(freedPayloads, 3);
}

class Keys : public EventTest {
protected:
    // Until the waiting thread has read all that was posted and sleeps
    // again: what it does next follows from what it was sent, not from
    // when this thread ran.
    static void WaitUntilIdle(pid_t waiter) {
        const int fd = GetEventPipeState()->eventPipe[0];
        EXPECT_TRUE(vctest::WaitUntil([fd, waiter] {
            int unread = -1;
            return ioctl(fd, FIONREAD, &unread) == 0 && unread == 0 && vctest::ThreadIsPolling(waiter);
        }));
    }
};

TEST_F(Keys, NamesGiveCodes) {
    struct Case {
        const char* text;
        uint32_t code;
    };
    const Case cases[] = {
        {"a", 97},      {"A", 65},       {"~", 126},     {" ", 0},        {"\x7F", 0},    {"\xE4", 0},
        {"esc", 275},   {"Return", 274}, {"ENTER", 273}, {"f16", 290},    {"NPDIV", 305}, {"rcontrol", 313},
        {"xyz", 0},     {"", 0},         {"F17", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseKeyName(c.text), c.code) << c.text;
}

TEST_F(Keys, IsKeyDownReadsTheStatesOfTheCurrentDisplay) {
    vcDisplay* d = displays[0];
    auto down = [&](std::vector<Arg> args) {
        Ok("iskeydown", args);
        return Num(1);
    };
    EXPECT_EQ(Call("iskeydown", {" "}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("iskeydown", {"nokey"}), ERR_WRONGUSAGE);
    EXPECT_EQ(down({"any"}), 0);
    EXPECT_EQ(down({"ANY", 1}), 0);
    d->keyStates['a'] = 1;
    EXPECT_EQ(down({"a"}), 1);
    EXPECT_EQ(down({"A"}), 0);
    EXPECT_EQ(down({"any"}), 1);
    EXPECT_EQ(down({"any", 1}), 0);
    // A modifier asks the qualifiers; raw reads the raw array at its code.
    d->rawKeyStates[KEYCODE_LSHIFT] = 1;
    EXPECT_EQ(down({"LSHIFT"}), 0);
    EXPECT_EQ(down({"LSHIFT", 1}), 1);
    d->keyStates[KEYCODE_LSHIFT] = 1;
    EXPECT_EQ(down({"lshift"}), 1);
    Ok("resetkeystates");
    EXPECT_EQ(down({"any"}), 0);
    EXPECT_EQ(down({"any", 1}), 0);
}

TEST_F(Keys, WaitKeyDownWaitsForTheReleaseOfAHeldKeyFirst) {
    vcDisplay* d = displays[0];
    d->keyStates['q'] = 1;
    // Each change comes once the wait has taken in the one before.
    const pid_t waiter = vctest::ThisThreadId();
    std::thread presser([this, waiter] {
        WaitUntilIdle(waiter);
        Adapter(4, {Window(0), 'q', 0, 0});  // the held key goes up
        WaitUntilIdle(waiter);
        Adapter(4, {Window(0), 'r', 1, 0});
        WaitUntilIdle(waiter);
        Adapter(4, {Window(0), 'r', 0, 0});
    });
    Ok("waitkeydown", {"any"});
    presser.join();
    EXPECT_EQ(d->keyStates['r'], 0);
    // The queue was emptied.
    LockEventQueue();
    vcEventRecord r;
    EXPECT_EQ(PeekQueuedEvent(L, 0, &r, 0), 0);
    UnlockEventQueue();
    EXPECT_EQ(Call("waitkeydown", {"  "}), ERR_WRONGUSAGE);
}

TEST_F(Keys, WaitLeftMouseEndsAfterAClickAndEmptiesTheQueue) {
    // The click comes once the wait has started (it empties the queue as
    // it starts), each part once the wait has taken in the one before.
    const pid_t waiter = vctest::ThisThreadId();
    std::thread clicker([this, waiter] {
        WaitUntilIdle(waiter);
        Adapter(4, {Window(0), 'k', 1, 0});
        Adapter(3, {Window(0), 1, 1, 1, 1});
        WaitUntilIdle(waiter);
        Adapter(3, {Window(0), 1, 1, 1, 0});
    });
    Ok("waitleftmouse");
    clicker.join();
    LockEventQueue();
    vcEventRecord r;
    EXPECT_EQ(PeekQueuedEvent(L, 0, &r, 0), 0);
    UnlockEventQueue();
    // A quit request ends a wait as if its condition were met.
    RequestQuit();
    EXPECT_EQ(Call("waitrightmouse"), 0);  // at once; the script ends at its next line
    SetQuitRequested(0);
    DropQueuedEvents(L, -1, 1);
    EXPECT_EQ(Call("whilemousedown"), 0);
    EXPECT_EQ(Call("whilekeydown"), 0);
    EXPECT_EQ(Call("whilemouseon"), 0);
}

}  // namespace
}  // namespace eventtest
