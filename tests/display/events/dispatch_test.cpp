// WaitEvent, CheckEvent and CheckEvents over the dispatcher: which handler
// runs for a queued event, the message table it receives and the table the
// commands return.
#include "display/events/event_fixture.h"

#include "display/events/dispatcher.h"
#include "display/events/event_pump.h"
#include "support/fake_display_adapter.h"
#include "surface/event_types.h"

namespace eventtest {
namespace {

// Drives the event commands end to end: a test installs native handlers, queues events for a fake
// display, calls a command by name and compares what the handlers saw with what the command
// returned. Events enter through Adapter, which names the window by its handle word, or through
// PostEvent, which takes the display itself. A waitevent call returns after one handler, so tests
// with several events call it repeatedly, while checkevents works through the backlog. Where no
// handler is expected to run, the tests use checkevent, because waitevent would sleep on an empty
// queue. Messages pile up in `seen` until a test clears it.
class Dispatch : public EventTest {
protected:
    // Posts kind 4, the translated key message. A failed ASSERT_EQ in a helper returns only from
    // the helper, so the calling test carries on with the failure recorded.
    void Key(uint32_t code, uint32_t pressed = 1, uint32_t qualifiers = QUALIFIER_VALID) {
        ASSERT_EQ(Adapter(4, {Window(0), code, pressed, qualifiers}), 0);
    }
    // The value of `key` in the table at stack index 1.
    std::string Field(const char* key) {
        PushString(L, key);
        GetTable(L, 1);
        std::string s = ValueText(L, -1);
        SetStackTop(L, -2);
        return s;
    }
};

TEST_F(Dispatch, TheResultTableCarriesTheHandlersResults) {
    Install({{"onkeydown", Recorder({"first", 7})}});
    Key('a');
    MsgTable t = TableOf("waitevent");
    EXPECT_EQ(t["action"], "OnKeyDown");
    EXPECT_EQ(t["key"], "a");
    EXPECT_EQ(t["id"], "1");
    EXPECT_EQ(t["triggered"], "1");
    EXPECT_EQ(t["nresults"], "2");
    EXPECT_EQ(t["results"], "table");
    PushString(L, "results");
    GetTable(L, 1);
    EXPECT_EQ(Item(L, -1, 0), "first");
    EXPECT_EQ(Item(L, -1, 1), "7");
    // The two slots are the message table at index 1 and the results table fetched above; Item
    // pops what it pushes.
    EXPECT_EQ(GetStackTop(L), 2);  // the command left only its table
    // The handler got the same table, before the keys were added.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].count("triggered"), 0u);
    EXPECT_EQ(seen[0]["id"], "1");

    MsgTable none = TableOf("checkevent");
    // Comparing the whole map also proves that no "results" key appears when nothing ran.
    EXPECT_EQ(none, (MsgTable{{"action", ""}, {"id", "0"}, {"triggered", "0"}, {"nresults", "0"}}));
}

// Each nested call's code is collected instead of returned, so the handler itself succeeds and the
// outer waitevent does too. The second refusal matters most: it shows that leaving the nested
// checkevent does not wipe out the fact that a handler is still running.
TEST_F(Dispatch, WaitEventInsideAHandlerIsRefusedAlsoAfterANestedCheckEvent) {
    std::vector<vcErrorCode> codes;
    Kept handler = Native([&](vcState* S) {
        for (const char* command : {"waitevent", "checkevent", "waitevent"}) {
            PushString(S, command);
            GetTable(S, VM_GLOBALSINDEX);
            codes.push_back(ProtectedCall(S, 0, 0, 0));
        }
        return 0;
    });
    Install({{"onkeydown", handler}});
    Key('x');
    Ok("waitevent");
    EXPECT_EQ(codes, (std::vector<vcErrorCode>{ERR_WRONGUSAGE, 0, ERR_WRONGUSAGE}));
    // Starts at a value the query should not give, so that reading 0 proves the depth was written
    // and had unwound.
    uint32_t depth = 9;
    GetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, &depth, 0u);
    EXPECT_EQ(depth, 0u);
}

// The same key code is posted under different kinds: 274 gives "\n" when translated but "RETURN"
// when raw. Characters beyond ASCII arrive as UTF-8, so code 0xE4 becomes the two bytes C3 A4.
TEST_F(Dispatch, KeyMessagesNameKeysAsTheirKindAsks) {
    struct Case {
        const char* what;
        uint32_t kind;  // 4 translated, 12 raw, 10 character
        uint32_t code;
        const char* action;
        const char* key;
    };
    const Case cases[] = {
        {"translated Return", 4, 274, "OnKeyDown", "\n"},
        {"raw Return", 12, 274, "OnRawKeyDown", "RETURN"},
        {"translated Enter", 4, 273, "OnKeyDown", "\n"},
        {"translated Tab", 4, 272, "OnKeyDown", "        "},
        {"raw Tab", 12, 272, "OnRawKeyDown", "TAB"},
        {"translated Space", 4, 276, "OnKeyDown", " "},
        {"translated Esc", 4, 275, "OnKeyDown", "ESC"},
        {"translated F12", 4, 279, "OnKeyDown", "F12"},
        {"translated a", 4, 'a', "OnKeyDown", "a"},
        {"translated a-umlaut", 4, 0xE4, "OnKeyDown", "\xC3\xA4"},
        {"character", 10, 0xE4, "VanillaKey", "\xC3\xA4"},
    };
    // All three handlers are installed at once, so a message sent to the wrong one shows up as a
    // wrong action rather than as silence.
    Install({{"onkeydown", Recorder()}, {"onrawkeydown", Recorder()}, {"vanillakey", Recorder()}});
    for (const Case& c : cases) {
        seen.clear();
        ASSERT_EQ(Adapter(c.kind, {Window(0), c.code, 1, QUALIFIER_VALID}), 0);
        Ok("waitevent");
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0]["action"], c.action) << c.what;
        EXPECT_EQ(seen[0]["key"], c.key) << c.what;
    }
    // Raw keys tell the modifiers held when the handler runs.
    displays[0]->keyStates[KEYCODE_LSHIFT] = 1;
    displays[0]->keyStates[KEYCODE_RCONTROL] = 1;
    seen.clear();
    // Adapter pads the missing words with zeros, so the qualifiers word is 0 here and the
    // modifiers can only come from keyStates.
    Adapter(12, {Window(0), 'q', 1});
    Ok("waitevent");
    // 33 is 32 + 1, two bits for the two keys held down.
    EXPECT_EQ(seen.at(0)["modifiers"], "33");
}

TEST_F(Dispatch, WindowEventsCarryTheirFields) {
    vcDisplay* d = displays[0];
    d->x = 11;
    d->y = 22;
    // The scale shows in SizeWindow only: 640 x 480 divided by 2.0 is reported as 320 x 240,
    // whereas ModeSwitch reports the unscaled 640 x 480 and MoveWindow the plain x and y.
    d->scaleFactor = 2.0;
    char* drop = static_cast<char*>(AllocHostMem(16, 1));
    // The list is a run of NUL-terminated names closed by an empty one: 5 bytes for "/a b", 3 for
    // "/c" and 1 for the end make 9.
    std::memcpy(drop, "/a b\0/c\0\0", 9);
    char* appMessage = static_cast<char*>(AllocHostMem(16, 1));
    // Two NUL-terminated strings back to back, message then sender: 6 + 5 = 11 bytes.
    std::memcpy(appMessage, "hello\0peer\0", 11);
    struct Case {
        uint32_t type;
        uint32_t p1, p2;
        void* payload;
        const char* handler;
        MsgTable fields;  // besides timestamp
    };
    const Case cases[] = {
        {EVENTTYPE_MOVEWINDOW, 0, 0, nullptr, "movewindow", {{"action", "MoveWindow"}, {"id", "1"}, {"x", "11"}, {"y", "22"}}},
        {EVENTTYPE_SIZEWINDOW, 0, 0, nullptr, "sizewindow",
         {{"action", "SizeWindow"}, {"id", "1"}, {"width", "320"}, {"height", "240"}}},
        {EVENTTYPE_CLOSEWINDOW, 0, 0, nullptr, "closewindow", {{"action", "CloseWindow"}, {"id", "1"}}},
        {EVENTTYPE_MODESWITCH, 0, 0, nullptr, "modeswitch",
         {{"action", "ModeSwitch"}, {"id", "1"}, {"mode", "1"}, {"width", "640"}, {"height", "480"}}},
        {EVENTTYPE_DROPFILES, 5, 6, drop, "ondropfile",
         {{"action", "OnDropFile"}, {"id", "1"}, {"x", "5"}, {"y", "6"}, {"dropfiles", "table"}, {"numdropfiles", "2"}}},
        {EVENTTYPE_APPMESSAGE, 0, 0, appMessage, "onapplicationmessage",
         {{"action", "OnApplicationMessage"}, {"message", "hello"}, {"sender", "peer"}}},
        {EVENTTYPE_TOUCH, 0, 0, nullptr, "ontouch", {{"action", "OnTouch"}}},
        {EVENTTYPE_CLIPBOARD, 0, 0, nullptr, "clipboardchange", {{"action", "ClipboardChange"}, {"id", "1"}}},
    };
    for (const Case& c : cases) {
        Install({{c.handler, Recorder()}});
        seen.clear();
        // PostEvent reports success as 1, unlike Adapter, which returns 0.
        ASSERT_EQ(PostEvent(d, c.type, c.p1, c.p2, 0, c.payload), 1);
        Ok("waitevent");
        ASSERT_EQ(seen.size(), 1u) << c.handler;
        MsgTable got = seen[0];
        // The timestamp depends on the clock, so it is only checked for presence and then removed;
        // the remaining keys must match exactly, with none extra.
        EXPECT_EQ(got.erase("timestamp"), 1u) << c.handler;
        EXPECT_EQ(got, c.fields) << c.handler;
    }
    ASSERT_EQ(PostMenuSelectEvent(d, "Open", 1), 1);
    Install({{"onmenuselect", Recorder()}});
    seen.clear();
    Ok("waitevent");
    EXPECT_EQ(seen.at(0)["item"], "Open");
    EXPECT_EQ(seen.at(0)["selected"], "1");
}

// Recorder flattens a nested table to the word "table", so this handler reads the entries itself
// while the message is on its stack. Entries count from 0, and the nil at index 2 shows the list
// ends after two names.
TEST_F(Dispatch, TheDropListReachesTheHandlerAsATable) {
    std::vector<std::string> names;
    Install({{"ondropfile", Native([&](vcState* S) {
                  PushString(S, "dropfiles");
                  GetTable(S, 1);
                  for (int i = 0; i < 3; ++i) names.push_back(Item(S, -1, i));
                  return 0;
              })}});
    char* drop = static_cast<char*>(AllocHostMem(16, 1));
    std::memcpy(drop, "/a b\0/c\0\0", 9);
    PostEvent(displays[0], EVENTTYPE_DROPFILES, 0, 0, 0, drop);
    Ok("waitevent");
    EXPECT_EQ(names, (std::vector<std::string>{"/a b", "/c", "nil"}));
}

TEST_F(Dispatch, EventsOfAGoneDisplayAreDroppedButQuitCallbacksAndCustomOnesStay) {
    Install({{"onkeydown", Recorder()}});
    Key('a');
    ForgetEventOwner(displays[0]);
    MsgTable t = TableOf("checkevent");
    EXPECT_EQ(t["triggered"], "0");
    EXPECT_TRUE(seen.empty());
    RequestQuit();
    // A call with no display must leave the quit request in place, which the next waitevent then
    // reports.
    ForgetEventOwner(nullptr);
    EXPECT_EQ(Call("waitevent"), ERR_USERABORT);
}

TEST_F(Dispatch, TheDisplaysMouseHandlerRunsFirstAndTheRestOfThePassLater) {
    Install({{"onmousedown", Recorder()}, {"onkeydown", Recorder()}, {"onwheelup", Recorder()}});
    Adapter(3, {Window(0), 4, 5, 1, 1});
    Key('k');
    Adapter(13, {Window(0), 0, 1});
    Ok("waitevent");
    // The first call came back right after the mouse handler with its pass unfinished; the saved
    // state tells the next call to carry on from there.
    EXPECT_EQ(GetDispatchState()->resumeState, uint32_t(RESUME_STAGEB));
    Ok("waitevent");
    Ok("waitevent");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0]["action"], "OnMouseDown");
    EXPECT_EQ(seen[1]["action"], "OnKeyDown");
    EXPECT_EQ(seen[2]["action"], "OnWheelUp");
}

TEST_F(Dispatch, UserDataAndTheTimeTheEventWasPosted) {
    vcEventQueueHooks hooks{};
    // Static because a hook is a plain function pointer, and only a lambda without captures
    // converts to one.
    static double clock = 0;
    hooks.seconds = [] { return clock; };
    SetEventQueueHooks(&hooks);
    GetEventMessageState()->eventTimeBase = 1000.0;
    clock = 1002.5;
    Ok("installeventhandler", {Fields({{"onkeyup", Recorder()}}), "mine"});
    Key('u', 0);
    // The clock moves on between posting and dispatch: 1002.5 - 1000.0 gives 2.5, whereas a stamp
    // taken at dispatch would give 10.
    clock = 1010.0;
    Ok("waitevent");
    EXPECT_EQ(seen.at(0)["timestamp"], "2.5");
    EXPECT_EQ(seen.at(0)["userdata"], "mine");
    EXPECT_EQ(seen.at(0)["action"], "OnKeyUp");
}

TEST_F(Dispatch, CheckEventsRunsEveryPendingHandler) {
    // Three results per handler and three handlers would leave nine values on the stack if
    // checkevents did not clear them.
    Install({{"onkeydown", Recorder({1, 2, 3})}});
    for (char c : std::string("abc")) Key(uint32_t(c));
    Ok("checkevents");
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(GetStackTop(L), 0);  // no tables or results left behind
}

TEST_F(Dispatch, EventChecksTurnedOffByAPluginReturnAtOnce) {
    Install({{"onkeydown", Recorder({1})}});
    Key('a');
    // Set after the key is queued, so the test can tell an event left waiting from one thrown
    // away: both commands succeed without running the handler, and the key is still there once the
    // flag is cleared.
    GetEventPumpState()->checksOff = 1;
    Ok("checkevents");
    Ok("checkevent");
    EXPECT_EQ(seen.size(), 0u);
    GetEventPumpState()->checksOff = 0;
    Ok("checkevents");
    EXPECT_EQ(seen.size(), 1u) << "the event waited";
}

TEST_F(Dispatch, HandlerErrorsAndEndsComeBackAndThePassGoesOn) {
    int calls = 0;
    Install({{"onkeydown", Native([&](vcState*) {
                  ++calls;
                  // A non-zero return from a native handler becomes the result of the waitevent
                  // that ran it.
                  if (calls == 1) return int(ERR_WRONGUSAGE);
                  // Here the handler itself succeeds, yet the command still ends with
                  // ERR_USERABORT because the quit flag is looked at after the handler.
                  if (calls == 2) SetQuitRequested(1);
                  return 0;
              })}});
    Key('1');
    Key('2');
    Key('3');
    EXPECT_EQ(Call("waitevent"), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("waitevent"), ERR_USERABORT);
    // The flag outlives the call that reported it, so it is cleared before key 3, still queued
    // after both failures, is expected to run.
    SetQuitRequested(0);
    Ok("waitevent");
    EXPECT_EQ(calls, 3);
}

// The callback travels as a bare function address in an adapter message and cannot capture
// anything, so its result and run count live outside the test, which resets them first.
int32_t callbackResult = 0;
int callbackRuns = 0;
// The join waits for the other thread's post to finish, so a queue lock held across the callback
// would hang the test here instead of failing an expectation.
int32_t MainThreadCallback(vcState*, void* argument) {
    ++callbackRuns;
    // The queue is not locked while the callback runs: another thread posts.
    std::thread([argument] { PostEvent(static_cast<vcDisplay*>(argument), 3, 1, 0, 'z', nullptr); }).join();
    return callbackResult;
}

TEST_F(Dispatch, MainThreadCallbacksRunWithTheQueueUnlocked) {
    Install({{"onkeydown", Recorder()}});
    callbackRuns = 0;
    callbackResult = 0;
    Adapter(1, {reinterpret_cast<uintptr_t>(MainThreadCallback), reinterpret_cast<uintptr_t>(displays[0])});
    // The callback runs, then the key it had posted in the same call.
    MsgTable t = TableOf("checkevent");
    EXPECT_EQ(callbackRuns, 1);
    EXPECT_EQ(t["action"], "OnKeyDown");
    EXPECT_EQ(seen.size(), 1u);
    callbackResult = 1234;
    Adapter(1, {reinterpret_cast<uintptr_t>(MainThreadCallback), 0});
    // A non-zero callback result ends the command and is returned unchanged.
    EXPECT_EQ(Call("checkevent"), 1234);
}

TEST_F(Dispatch, AModeSwitchUnderAnAdapterReopensTheDisplayFirst) {
    vctest::FakeDisplayAdapter adapter;
    // The adapter knows the monitors: nothing goes to an X server.
    adapter.SetFlags(DISPLAYADAPTER_MONITORINFO);
    adapter.monitorInfo = {{0, 0, 1280, 1024}};
    adapter.Install();
    Install({{"modeswitch", Recorder()}});
    PostEvent(displays[0], EVENTTYPE_MODESWITCH, 0, 0, 0, nullptr);
    Ok("checkevent");
    // The adapter opened a full-screen window of the display's size.
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_OPENDISPLAY), 1);
    EXPECT_EQ(adapter.lastWindow[2], 640);
    EXPECT_NE(adapter.lastWindowFlags & 1024, 0u);
    EXPECT_EQ(displays[0]->fullscreenActive, 1u);
    EXPECT_EQ(displays[0]->displayMode, 2u);
    // The handler already sees mode 2, where the same event without an adapter gives 1, so the
    // display was reopened before the message was built.
    EXPECT_EQ(seen.at(0)["mode"], "2");
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_HANDLEEVENTS), 1);  // CheckEvent pumps the adapter first
    adapter.fail[DISPLAYENTRY_OPENDISPLAY] = true;
    PostEvent(displays[0], EVENTTYPE_MODESWITCH, 0, 0, 0, nullptr);
    // When the reopening fails, its error comes back and the handler is skipped: `seen` still
    // holds only the first message.
    EXPECT_EQ(Call("checkevent"), ERR_WINDOW);
    EXPECT_EQ(seen.size(), 1u);
    adapter.Remove();
}

TEST_F(Dispatch, PointerMovementRunsOnMouseMoveOncePerPass) {
    Install({{"onmousemove", Recorder()}});
    displays[0]->mouseX = 50;
    displays[0]->mouseY = 60;
    displays[0]->borderLeft = 10;
    displays[0]->scaleRatioX = 2.0;
    // The posted coordinates are all zero; the message takes its position from the display: x is
    // (50 - 10) / 2.0 = 20, and y, with no border or ratio set here, stays 60.
    Adapter(3, {Window(0), 0, 0, 0, 0});
    Ok("waitevent");
    EXPECT_EQ(seen.at(0)["action"], "OnMouseMove");
    EXPECT_EQ(seen.at(0)["x"], "20");
    EXPECT_EQ(seen.at(0)["y"], "60");
    // One run uses up the movement, so a second call finds nothing until the pointer moves again.
    EXPECT_EQ(TableOf("checkevent")["triggered"], "0");
    EXPECT_EQ(displays[0]->pointerMoved, 0u);
}

TEST_F(Dispatch, BreakEventHandlerStartsTheNextCallWithANewPass) {
    Install({{"onmousedown", Native([](vcState* S) {
                  PushString(S, "breakeventhandler");
                  GetTable(S, VM_GLOBALSINDEX);
                  return int(ProtectedCall(S, 0, 0, 0));
              })}});
    Adapter(3, {Window(0), 1, 1, 1, 1});
    Ok("waitevent");
    // Without breakeventhandler a mouse handler leaves RESUME_STAGEB behind, as the test of the
    // display's mouse handler shows.
    EXPECT_EQ(GetDispatchState()->resumeState, uint32_t(RESUME_NEWPASS));
}

TEST_F(Dispatch, WaitEventSleepsUntilAnotherThreadReports) {
    Install({{"onkeydown", Recorder()}});
    // Taken on the main thread, the one that will sleep. The poster holds its event back until
    // that thread is polling, so the test covers the wake-up and not merely an event that was
    // already queued.
    const pid_t waiter = vctest::ThisThreadId();
    std::thread poster([this, waiter] {
        vctest::WaitUntilPolling(waiter);
        Adapter(4, {Window(0), 'w', 1, 0});
    });
    Ok("waitevent");
    poster.join();
    EXPECT_EQ(seen.at(0)["key"], "w");
}

TEST_F(Dispatch, EscRunsOnKeyDownUntilEscapeQuitTurnsItIntoTheEnd) {
    Install({{"onkeydown", Recorder()}});
    Key(KEYCODE_ESC);
    Ok("waitevent");
    EXPECT_EQ(seen.at(0)["key"], "ESC");
    EXPECT_FALSE(IsQuitRequested());
    EXPECT_EQ(TableOf("checkevent")["triggered"], "0");  // the loop goes on
    Ok("escapequit", {1});
    Key(KEYCODE_ESC);
    // The key still reaches its handler first; the quit then ends the wait.
    EXPECT_EQ(Call("waitevent"), ERR_USERABORT);
    // One Esc from before escapequit and one from after it.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(IsQuitRequested());
}

TEST_F(Dispatch, TheQuitSettingCommandsSetWhatTheInputReadersRead) {
    struct Case {
        const char* command;
        // A pointer to member lets one loop check a different word per command. Writing 1 and then
        // 0 shows that the command stores its argument rather than just switching the word on.
        uint32_t vcX11EventState::*word;
    };
    const Case cases[] = {
        {"ctrlcquit", &vcX11EventState::quitOnCtrlC},
        {"leftmousequit", &vcX11EventState::quitOnLeftMouse},
        {"escapequit", &vcX11EventState::quitOnEscape},
    };
    for (const Case& c : cases) {
        Ok(c.command, {1});
        EXPECT_EQ(GetX11EventState()->*c.word, 1u) << c.command;
        Ok(c.command, {0});
        EXPECT_EQ(GetX11EventState()->*c.word, 0u) << c.command;
    }
}

TEST_F(Dispatch, QueuedEventsLiveAsLongAsTheEventTimeoutSays) {
    static vcTimeVal clock{};
    vcEventQueueHooks hooks{};
    hooks.now = [](vcTimeVal* out) { *out = clock; };
    SetEventQueueHooks(&hooks);
    Install({{"onkeydown", Recorder()}});
    struct Case {
        double timeout;
        int32_t ageSeconds;
        bool runs;
    };
    // The timeout is in milliseconds and the age in seconds: -1 keeps an event even after an hour,
    // 0 drops it after a second, and 60000 lets it live at 59 s but not at 61 s.
    const Case cases[] = {{-1, 3600, true}, {0, 1, false}, {60000, 59, true}, {60000, 61, false}};
    for (const Case& c : cases) {
        seen.clear();
        clock = {100, 0};
        Ok("seteventtimeout", {c.timeout});
        // The key is stamped with the fake clock at 100 s; moving the clock afterwards ages it
        // without any real waiting.
        Key('t');
        clock.seconds += c.ageSeconds;
        Ok("checkevent");
        EXPECT_EQ(seen.size(), c.runs ? 1u : 0u) << c.timeout << " ms, " << c.ageSeconds << " s old";
    }
    Key('f');
    Key('g');
    // Both keys were posted at the current fake time, so expiry cannot explain the empty queue.
    Ok("freeeventcache");
    EXPECT_TRUE(TakeQueue().empty());
}

}  // namespace
}  // namespace eventtest
