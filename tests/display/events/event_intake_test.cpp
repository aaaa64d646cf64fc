// The intake: what PostAdapterEvent writes into the display's input state
// and posts to the queue, the quit keys, and reports from other threads
// that the main thread carries out at its next pump.
#include "display/events/event_fixture.h"

#include "display/events/event_pump.h"
#include "display/x11/event_wait.h"
#include "support/refresh_watch.h"
#include "support/unfillable_picture.h"
#include "surface/event_types.h"

namespace eventtest {
namespace {

using Queue = std::vector<std::vector<uint32_t>>;
// Both masks carry QUALIFIER_VALID because the intake ignores the modifier bits without it, as the
// "Ctrl+C without bit 31" row below shows. CTRL holds the left Control key and ALT the right Alt
// key; rows that need the other side spell it out.
constexpr uint32_t CTRL = QUALIFIER_VALID | QUALIFIER_LCONTROL;
constexpr uint32_t ALT = QUALIFIER_VALID | QUALIFIER_RALT;

class EventIntake : public EventTest {};

// The rows share one display and are not reset between them, so their order counts: the checks
// after the loop read what the last row of each kind left. Hide then show ends open, focus then
// focus lost ends inactive.
TEST_F(EventIntake, EachKindPostsItsTypeAndKeepsTheInputState) {
    vctest::RefreshWatch refreshes;
    struct Case {
        const char* what;
        uint32_t kind;
        std::vector<uintptr_t> words;  // after the window
        Queue posted;
    };
    // A posted record lists its type, two values and a code. The key row shows the reordering: the
    // words 97, 1, QUALIFIER_VALID come out as type 3, then 1, QUALIFIER_VALID and 97. Motion
    // changes state but posts nothing.
    const Case cases[] = {
        {"left press", 3, {5, 6, 1, 1}, {{1, 5, 6, 1}}},
        {"right release", 3, {7, 8, 2, 0}, {{2, 7, 8, 0}}},
        {"middle press", 3, {1, 2, 3, 1}, {{16, 1, 2, 1}}},
        {"motion", 3, {9, 9, 0, 0}, {}},
        {"key", 4, {97, 1, QUALIFIER_VALID}, {{3, 1, QUALIFIER_VALID, 97}}},
        {"close", 5, {}, {{7, 0, 0, 0}}},
        {"move", 7, {30, 40}, {{4, 0, 0, 0}}},
        {"hide", 8, {0}, {{9, 0, 0, 0}}},
        {"show", 8, {1}, {{10, 0, 0, 0}}},
        {"focus", 9, {1}, {{8, 0, 0, 0}}},
        {"focus lost", 9, {0}, {{6, 0, 0, 0}}},
        {"character", 10, {0xE4}, {{28, 0, 0, 0xE4}}},
        {"raw key", 12, {306, 1}, {{29, 1, 0, 306}}},
        {"wheel up", 13, {0, 1}, {{11, 0, 0, 0}}},
        {"wheel down", 13, {0, uintptr_t(-1)}, {{12, 0, 0, 0}}},
        {"wake", 2, {}, {}},
        {"nothing for 14..31", 20, {}, {}},
    };
    vcDisplay* d = displays[0];
    for (const Case& c : cases) {
        std::vector<uintptr_t> words = {Window(0)};
        words.insert(words.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(Adapter(c.kind, words), 0) << c.what;
        // Each row is compared with its own records alone, which works because TakeQueue also
        // empties the queue.
        EXPECT_EQ(TakeQueue(), c.posted) << c.what;
    }
    EXPECT_EQ(d->leftButton, 1u);
    EXPECT_EQ(d->rightButton, 0u);
    EXPECT_EQ(d->middleButton, 1u);
    EXPECT_EQ(d->pointerMoved, 1u);
    EXPECT_EQ(d->keyStates[97], 1);
    EXPECT_EQ(d->rawKeyStates[306], 1);
    // Code 306 arrived as a raw key (kind 12), so it may show up in rawKeyStates only; the two
    // arrays are kept apart.
    EXPECT_EQ(d->keyStates[306], 0);
    EXPECT_EQ(d->x, 30);
    EXPECT_EQ(d->y, 40);
    EXPECT_EQ(d->state, uint32_t(DISPSTATE_OPEN));
    EXPECT_EQ(d->active, 0u);
    // Shown again: the window is refreshed.
    EXPECT_EQ(refreshes.calls, 1);
    EXPECT_EQ(refreshes.lastFlags, 2);
    // Every report woke the main loop.
    EXPECT_NE(GetEventPipeState()->pipePending.load(), 0u);
}

TEST_F(EventIntake, AWindowNoDisplayHasIsAnErrorExceptForKeys) {
    // Kinds that need their display report the unknown window 0x777. The key kinds in the second
    // loop return 0 for it, yet they too must leave the queue empty.
    for (uint32_t kind : {3u, 5u, 6u, 7u, 8u, 9u, 11u, 13u})
        EXPECT_EQ(Adapter(kind, {0x777, 1, 1, 1, 1}), ERR_FINDDISPLAY) << kind;
    for (uint32_t kind : {4u, 10u, 12u}) EXPECT_EQ(Adapter(kind, {0x777, 65, 1}), 0) << kind;
    EXPECT_TRUE(TakeQueue().empty());
}

TEST_F(EventIntake, KeyCodesOutsideTheStateArraysPostButWriteNoState) {
    vcDisplay* d = displays[0];
    // Whole copies are compared at the end, so a stray write at any index inside the arrays is
    // caught, not just one at an expected place.
    std::vector<uint8_t> keys(d->keyStates, d->keyStates + KEYCODE_COUNT);
    std::vector<uint8_t> raw(d->rawKeyStates, d->rawKeyStates + KEYCODE_COUNT);
    EXPECT_EQ(Adapter(4, {Window(0), 400, 1, 0}), 0);
    EXPECT_EQ(Adapter(12, {Window(0), 314, 1}), 0);
    // The word with all bits set is cut to 32 bits on its way into the record, so it comes out as
    // 0xFFFFFFFF.
    EXPECT_EQ(Adapter(4, {Window(0), uintptr_t(-1), 1, 0}), 0);
    EXPECT_EQ(TakeQueue(), (Queue{{3, 1, 0, 400}, {29, 1, 0, 314}, {3, 1, 0, 0xFFFFFFFF}}));
    EXPECT_EQ(std::vector<uint8_t>(d->keyStates, d->keyStates + KEYCODE_COUNT), keys);
    EXPECT_EQ(std::vector<uint8_t>(d->rawKeyStates, d->rawKeyStates + KEYCODE_COUNT), raw);
}

TEST_F(EventIntake, QuitKeysPostTheKeyFirstAndOnlyWhenTheirSettingIsOn) {
    struct Case {
        const char* what;
        int32_t setting;  // the quit setting turned on, 0 none
        uint32_t code, pressed, qualifiers;
        bool quits;
    };
    const Case cases[] = {
        {"Esc, EscapeQuit off", 0, 275, 1, 0, false},
        {"Esc, EscapeQuit on", X11OPTION_QUITONESCAPE, 275, 1, 0, true},
        {"Esc released", X11OPTION_QUITONESCAPE, 275, 0, 0, false},
        {"Ctrl+c", 0, 'c', 1, CTRL, true},  // CtrlCQuit is on by default
        {"Ctrl+C", 0, 'C', 1, QUALIFIER_VALID | QUALIFIER_RCONTROL, true},
        {"Ctrl+C without bit 31", 0, 'C', 1, QUALIFIER_LCONTROL, false},
        {"Alt+C", 0, 'C', 1, ALT, false},
    };
    for (const Case& c : cases) {
        // Puts the options back to their defaults, so the EscapeQuit setting of one row does not
        // reach the next and the Ctrl+c row tests the default. The quit flag is cleared as well,
        // because a row that quits leaves it set.
        ResetX11EventState();
        if (c.setting) SetDisplayOptionWord(nullptr, c.setting, 1);
        SetQuitRequested(0);
        EXPECT_EQ(Adapter(4, {Window(0), c.code, c.pressed, c.qualifiers}), 0) << c.what;
        // The key record is expected in every row, quitting or not, and the quit record (type 23)
        // has to come after it, so a script can still see the key that ended it.
        Queue expected = {{3, c.pressed, c.qualifiers, c.code}};
        if (c.quits) expected.push_back({23, 0, 0, 0});
        EXPECT_EQ(TakeQueue(), expected) << c.what;
        EXPECT_EQ(IsQuitRequested(), c.quits ? 1 : 0) << c.what;
    }
    ResetX11EventState();
    SetDisplayOptionWord(nullptr, X11OPTION_QUITONCTRLC, 0);
    SetQuitRequested(0);
    Adapter(4, {Window(0), 'c', 1, CTRL});
    EXPECT_EQ(IsQuitRequested(), 0);
    // A left click quits only with LeftMouseQuit on.
    SetDisplayOptionWord(nullptr, X11OPTION_QUITONLEFTMOUSE, 1);
    // Removes the key record of the Ctrl+c press above, so the comparison below sees the click and
    // its quit record only.
    TakeQueue();
    Adapter(3, {Window(0), 1, 1, 1, 1});
    EXPECT_EQ(TakeQueue(), (Queue{{1, 1, 1, 1}, {23, 0, 0, 0}}));
    EXPECT_EQ(IsQuitRequested(), 1);
}

TEST_F(EventIntake, AltReturnTogglesOnTheReleaseOfADisplayThatMayGoFullScreen) {
    struct Case {
        const char* what;
        uint32_t pressed, qualifiers;
        int allowed;
        uint32_t flags, requester;
        bool toggles;
    };
    // The first two rows meet every condition, once with each Alt key. Each later row breaks
    // exactly one of them, so a failure points at the condition that is no longer checked.
    const Case cases[] = {
        {"release", 0, ALT, 1, 0, 0, true},
        {"left Alt", 0, QUALIFIER_VALID | QUALIFIER_LALT, 1, 0, 0, true},
        {"press", 1, ALT, 1, 0, 0, false},
        {"no Alt", 0, QUALIFIER_VALID, 1, 0, 0, false},
        {"not allowed", 0, ALT, 0, 0, 0, false},
        {"no mode switch flag", 0, ALT, 1, DISPFLAG_NOMODESWITCH, 0, false},
        {"requester open", 0, ALT, 1, 0, 1, false},
    };
    vcDisplay* d = displays[0];
    for (const Case& c : cases) {
        // A resource monitor never goes full screen.
        d->isResourceMonitor = c.allowed ? 0 : 1;
        // Flags and requester are written in every row, also when they are 0, so that a blocking
        // value does not stay on for the next row.
        d->flags = c.flags;
        d->requesterOpen = c.requester;
        EXPECT_EQ(Adapter(4, {Window(0), 274, c.pressed, c.qualifiers}), 0) << c.what;
        // The toggle (type 13) is posted in addition to the Return key's own record and after it;
        // a blocked toggle leaves the key record in place.
        Queue expected = {{3, c.pressed, c.qualifiers, 274}};
        if (c.toggles) expected.push_back({13, 0, 0, 0});
        EXPECT_EQ(TakeQueue(), expected) << c.what;
    }
}

int32_t NoOp(vcState*, void*) { return 0; }

TEST_F(EventIntake, CallbacksDropsAndCustomKindsCarryTheirPayloads) {
    EXPECT_EQ(Adapter(1, {reinterpret_cast<uintptr_t>(NoOp), 0x55}), 0);
    // The peeked record and its payload are read while the lock is held and before TakeQueue
    // empties the queue.
    LockEventQueue();
    vcEventRecord r{};
    ASSERT_EQ(PeekQueuedEvent(L, 0, &r, 0), 1);
    EXPECT_EQ(r.type, 24u);
    EXPECT_EQ(r.owner, nullptr);
    auto* call = static_cast<vcMainThreadCall*>(r.payload);
    EXPECT_EQ(call->function, NoOp);
    EXPECT_EQ(call->argument, reinterpret_cast<void*>(0x55));
    UnlockEventQueue();
    TakeQueue();

    // The list holds "a" and "b", each ended by a zero byte, and an empty string closes it. The
    // record has to carry this very pointer and not a copy, which the payload check below
    // compares.
    char* list = static_cast<char*>(AllocHostMem(8, 1));
    std::memcpy(list, "a\0b\0\0", 5);
    EXPECT_EQ(Adapter(11, {Window(0), 3, 4, reinterpret_cast<uintptr_t>(list)}), 0);
    // A local variable serves as payload, so the record pointing to it has to leave the queue
    // before this function returns; the final TakeQueue sees to that.
    int custom = 7;
    EXPECT_EQ(PostAdapterEvent(L, 40, &custom), 0);
    LockEventQueue();
    ASSERT_EQ(PeekQueuedEvent(L, 0, &r, 0), 1);
    EXPECT_EQ(r.payload, list);
    // A peek that finds a record returns its index plus one: 1 for index 0 above, 2 for index 1
    // here.
    ASSERT_EQ(PeekQueuedEvent(L, 1, &r, 1), 2);
    EXPECT_EQ(r.type, 40u);
    EXPECT_EQ(r.payload, &custom);
    UnlockEventQueue();
    EXPECT_EQ(TakeQueue(), (Queue{{14, 3, 4, 0}, {40, 0, 0, 0}}));
}

TEST_F(EventIntake, ShortMemoryGivesItsCodesAndKeepsTheState) {
    FailHostAllocationAt(1);
    EXPECT_EQ(Adapter(1, {reinterpret_cast<uintptr_t>(NoOp), 0}), ERR_MEM);
    FailHostAllocationAt(1);
    // The key state is written before the record is posted. When the allocation for the record
    // fails, the caller gets ERR_ADDSYSEVENT, but keyStates[65] is already 1 and stays so.
    EXPECT_EQ(Adapter(4, {Window(0), 65, 1, 0}), ERR_ADDSYSEVENT);
    FailHostAllocationAt(0);
    EXPECT_EQ(displays[0]->keyStates[65], 1);
    EXPECT_TRUE(TakeQueue().empty());
}

TEST_F(EventIntake, NothingHappensWhileShutdownRuns) {
    GetRunState()->quitting = 1;
    // Starts with nothing pending, so the pipePending check at the end would show a wake-up
    // written by one of the two reports.
    DrainEventPipe();
    EXPECT_EQ(Adapter(0, {}), 0);
    EXPECT_EQ(Adapter(4, {Window(0), 65, 1, 0}), 0);
    EXPECT_EQ(displays[0]->keyStates[65], 0);
    EXPECT_TRUE(TakeQueue().empty());
    EXPECT_EQ(IsQuitRequested(), 0);
    EXPECT_EQ(GetEventPipeState()->pipePending.load(), 0u);
    // Has to go back to 0 before the fixture takes the displays down, or the shutdown state would
    // outlast this test.
    GetRunState()->quitting = 0;
}

TEST_F(EventIntake, OtherThreadsLeaveResizeRefreshAndQuitToTheMainThreadsPump) {
    vctest::RefreshWatch refreshes;
    std::thread poster([this] {
        EXPECT_EQ(Adapter(6, {Window(1), 800, 600}), 0);
        EXPECT_EQ(Adapter(8, {Window(1), 1}), 0);
        EXPECT_EQ(Adapter(4, {Window(1), 400, 1, 0}), 0);
        EXPECT_EQ(Adapter(0, {}), 0);
    });
    // The join comes before the display's plain fields are read, so the two threads do not touch
    // them at the same time.
    poster.join();
    vcDisplay* d = displays[1];
    // Only what a report may write from another thread happened.
    EXPECT_EQ(d->width, 640);
    EXPECT_EQ(refreshes.calls, 0);
    EXPECT_EQ(IsQuitRequested(), 0);
    // Show, key and quit have posted their records already, but the resize has none: its type 5
    // record appears only once the pump has applied the new size.
    EXPECT_EQ(TakeQueue(), (Queue{{10, 0, 0, 0}, {3, 1, 0, 400}, {23, 0, 0, 0}}));
    EXPECT_NE(IntakeRequestsPending(), 0);

    // Starts at -1 so that the 0 checked below proves that the pump wrote the result. Its return
    // value of 1 means stop, here without an error.
    vcErrorCode out = -1;
    EXPECT_EQ(PumpEvents(L, PUMP_WAIT, nullptr, &out), 1);  // the quit request stops it
    EXPECT_EQ(out, 0);
    EXPECT_EQ(IsQuitRequested(), 1);
    EXPECT_EQ(d->width, 800);
    EXPECT_EQ(d->height, 600);
    // The resize redraws the open window, then the refresh request does.
    EXPECT_EQ(refreshes.calls, 2);
    EXPECT_EQ(TakeQueue(), (Queue{{5, 0, 0, 0}}));
    EXPECT_EQ(IntakeRequestsPending(), 0);
}

using vctest::UnfillablePicture;

TEST_F(EventIntake, AResizeOnTheMainThreadAppliesAtOnceAndReturnsItsError) {
    EXPECT_EQ(Adapter(6, {Window(0), 320, 200}), 0);
    EXPECT_EQ(displays[0]->width, 320);
    EXPECT_EQ(TakeQueue(), (Queue{{5, 0, 0, 0}}));
    // As long as this object lives, a resize of the first display fails with ERR_FINDBRUSH. On the
    // main thread the caller gets that code directly, and no size record is posted.
    UnfillablePicture unfillable(displays[0]);
    EXPECT_EQ(Adapter(6, {Window(0), 100, 100}), ERR_FINDBRUSH);
    EXPECT_TRUE(TakeQueue().empty());
}

TEST_F(EventIntake, AFailedRequestStopsThePumpAndTheRestWait) {
    std::thread([this] {
        Adapter(6, {Window(0), 1, 1});
        Adapter(6, {Window(1), 2, 2});
    }).join();
    vcErrorCode out = 0;
    {
        UnfillablePicture unfillable(displays[0]);
        // The request for the first display is served first and fails, which ends the pass with
        // its error. The one for the second display stays pending and is carried out by the next
        // pump, after the inner scope has lifted the fault.
        EXPECT_EQ(PumpEvents(L, PUMP_WAIT, nullptr, &out), 1);
        EXPECT_EQ(out, ERR_FINDBRUSH);
        EXPECT_NE(IntakeRequestsPending(), 0);
    }
    EXPECT_EQ(PumpEvents(L, PUMP_WAIT, nullptr, &out), 0);
    EXPECT_EQ(displays[1]->width, 2);
}

}  // namespace
}  // namespace eventtest
