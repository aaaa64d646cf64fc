// The legacy event list: the commands that keep it, the dispatcher's queue
// scan that turns a matching click or key into a label jump, the shared
// labels, and the hover test.
#include "display/events/legacy_events.h"

#include "core/runtime/constants.h"
#include "display/events/dispatcher.h"
#include "display/events/event_fixture.h"
#include "display/events/event_message.h"
#include "surface/event_types.h"

namespace eventtest {
namespace {

// Checks how a queued click or key, or a resting pointer, becomes a jump to a script label. Labels
// plants a label table in the VM's registry, commands such as createbutton fill the legacy list,
// Press or PostEvent queues input, and Dispatch runs one dispatcher call and turns its jump back
// into the label's position. Where no entry or label fits, Dispatch gives -1. The label names
// carry the entry's id, so button 1 jumps to onbuttonclick1 unless a shared label is switched on.
enum { ONBUTTONOVER = 1, ONBUTTONCLICK = 2, ONKEYDOWN = 3, ONBUTTONRIGHTCLICK = 5, CLOSEWINDOW = 10 };
enum { ONBUTTONCLICKALL = 11 };

class Legacy : public EventTest {
protected:
    void TearDown() override {
        // The legacy state is reached through a global getter, so a hovered entry or last key left
        // here would show up in the next test.
        ResetLegacyEventState();
        EventTest::TearDown();
    }
    // The script's labels: name -> code position.
    void Labels(const std::vector<std::pair<std::string, int>>& labels) {
        PushString(L, VC_LABELS_TABLE);
        NewTable(L);
        for (const auto& [name, position] : labels) {
            PushString(L, name.c_str());
            PushNumber(L, position);
            SetTableRaw(L, -3);
        }
        SetTableRaw(L, VM_REGISTRYINDEX);
    }
    // One dispatcher call: the label position it jumps to, or -1 (and
    // what else it did in *kind).
    int Dispatch(uint32_t* kind = nullptr) {
        vcEventMessage msg{};
        // The dispatcher reports a jump relative to this index: with 3 here, label 40 comes back
        // as jumpOffset 37, and adding 3 again gives 40.
        GetInterpState()->callPcIndex = 3;
        int r = DispatchEvents(L, 0, 0, nullptr, &msg);
        // Copied before the early return, so that a caller can also see what the call did when
        // nothing jumped.
        if (kind) *kind = msg.kind;
        if (r != -1) return -1;
        EXPECT_EQ(msg.kind, MSGKIND_LABELJUMP);
        return GetInterpState()->jumpOffset + 3;
    }
    // The third value, 1, marks the button as pressed.
    void Press(uint32_t type, int x, int y) { PostEvent(displays[0], type, uint32_t(x), uint32_t(y), 1, nullptr); }
    size_t Queued() { return TakeQueue().size(); }
};

TEST_F(Legacy, AClickInsideTheRectangleJumpsToItsLabel) {
    Labels({{"onbuttonclick1", 40}, {"onbuttonrightclick1", 50}});
    Ok("createbutton", {1, 10, 10, 20, 20});
    struct Case {
        uint32_t type;
        int x, y;
        int label;
    };
    // Both corners belong to the rectangle 10,10 to 20,20: 20,20 and 10,10 hit, while x 21 and y 9
    // miss. The middle button has no entry even inside it.
    const Case cases[] = {
        {EVENTTYPE_LEFTMOUSE, 20, 20, 40}, {EVENTTYPE_LEFTMOUSE, 10, 10, 40}, {EVENTTYPE_LEFTMOUSE, 21, 20, -1},
        {EVENTTYPE_LEFTMOUSE, 15, 9, -1},  {EVENTTYPE_RIGHTMOUSE, 15, 15, 50}, {EVENTTYPE_MIDMOUSE, 15, 15, -1},
    };
    for (const Case& c : cases) {
        Press(c.type, c.x, c.y);
        EXPECT_EQ(Dispatch(), c.label) << c.x << "," << c.y;
        // Empties the queue so that a click left over from one case can't be dispatched in the
        // next.
        Ok("freeeventcache");
    }
    // The queue goes up to and including the event that jumped.
    PostEvent(displays[0], EVENTTYPE_KEY, 1, 0, 'a', nullptr);
    Press(EVENTTYPE_LEFTMOUSE, 15, 15);
    PostEvent(displays[0], EVENTTYPE_KEY, 1, 0, 'b', nullptr);
    EXPECT_EQ(Dispatch(), 40);
    // The key 'a' matched no entry but went with the click queued behind it; only 'b', posted
    // after the click, remains.
    EXPECT_EQ(TakeQueue(), (std::vector<std::vector<uint32_t>>{{EVENTTYPE_KEY, 1, 0, 'b'}}));
}

TEST_F(Legacy, AMissingLabelLeavesTheClickToTheNormalDispatch) {
    // The label table exists but is empty, so the button matches the click and still has nowhere
    // to jump.
    Labels({});
    Ok("createbutton", {1, 0, 0, 50, 50});
    Install({{"onmousedown", Recorder()}});
    Press(EVENTTYPE_LEFTMOUSE, 5, 5);
    uint32_t kind = 0;
    EXPECT_EQ(Dispatch(&kind), -1);
    EXPECT_EQ(kind, MSGKIND_DISPLAY);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["action"], "OnMouseDown");
}

TEST_F(Legacy, TheSharedLabelTellsTheIdThroughGetEventCode) {
    Labels({{"onbuttonclickall", 70}, {"onbuttonclick7", 80}});
    Ok("createbutton", {7, 0, 0, 50, 50});
    // With both labels present the shared one wins, 70 over 80, until the event is disabled again.
    // The jump no longer names the button, so geteventcode has to supply the 7.
    Ok("enableevent", {ONBUTTONCLICKALL, 0});
    Press(EVENTTYPE_LEFTMOUSE, 5, 5);
    EXPECT_EQ(Dispatch(), 70);
    Ok("geteventcode");
    EXPECT_EQ(Num(1), 7);
    Ok("disableevent", {ONBUTTONCLICKALL, 0});
    Press(EVENTTYPE_LEFTMOUSE, 5, 5);
    EXPECT_EQ(Dispatch(), 80);
}

TEST_F(Legacy, DisablingTheClickKeepsTheOtherEntriesOfTheButton) {
    Labels({{"onbuttonclick1", 40}, {"onbuttonrightclick1", 50}, {"onbuttonover1", 60}});
    Ok("createbutton", {1, 0, 0, 50, 50});
    // A pointer inside the button would match onbuttonover1 and jump to 60, hiding the result of
    // the clicks.
    displays[0]->mouseX = 500;  // hovering elsewhere
    Ok("disableevent", {ONBUTTONCLICK, 1});
    Press(EVENTTYPE_LEFTMOUSE, 5, 5);
    EXPECT_EQ(Dispatch(), -1);
    Press(EVENTTYPE_RIGHTMOUSE, 5, 5);
    EXPECT_EQ(Dispatch(), 50);
    Ok("enableevent", {ONBUTTONCLICK, 1});
    Press(EVENTTYPE_LEFTMOUSE, 5, 5);
    EXPECT_EQ(Dispatch(), 40);
    // Modify moves all three; Remove takes them away.
    Ok("modifybutton", {1, 100, 100, 120, 120});
    Press(EVENTTYPE_LEFTMOUSE, 5, 5);
    EXPECT_EQ(Dispatch(), -1);
    Press(EVENTTYPE_LEFTMOUSE, 110, 110);
    EXPECT_EQ(Dispatch(), 40);
    Ok("removebutton", {1});
    Press(EVENTTYPE_LEFTMOUSE, 110, 110);
    EXPECT_EQ(Dispatch(), -1);
    Ok("removebutton", {1});  // nothing left: no error
}

TEST_F(Legacy, KeysMatchByNameAndRememberTheCode) {
    Labels({{"onkeydown1", 90}, {"onkeydown2", 91}});
    Ok("createkeydown", {1, "esc"});
    Ok("createkeydown", {2, "q"});
    struct Case {
        uint32_t code, pressed;
        int label;
    };
    // Only a press jumps, so releasing Esc gives -1. The code 'Q' matches the entry made as "q",
    // which shows that the letter's case doesn't matter.
    const Case cases[] = {{KEYCODE_ESC, 1, 90}, {KEYCODE_ESC, 0, -1}, {'Q', 1, 91}, {'w', 1, -1}};
    for (const Case& c : cases) {
        PostEvent(displays[0], EVENTTYPE_KEY, c.pressed, QUALIFIER_VALID, c.code, nullptr);
        EXPECT_EQ(Dispatch(), c.label) << c.code;
        Ok("freeeventcache");
    }
    // The later 'w' matched no entry and so did not replace the remembered 'Q'.
    EXPECT_EQ(GetLegacyEventState()->lastLegacyKey, uint32_t('Q'));
    Ok("modifykeydown", {2, "F1"});
    PostEvent(displays[0], EVENTTYPE_KEY, 1, QUALIFIER_VALID, 261, nullptr);
    EXPECT_EQ(Dispatch(), 91);
    Ok("removekeydown", {2});
    PostEvent(displays[0], EVENTTYPE_KEY, 1, QUALIFIER_VALID, 261, nullptr);
    EXPECT_EQ(Dispatch(), -1);
}

TEST_F(Legacy, HoverJumpsWhileThePointerStaysAndWhileMouseOnEndsWhenItLeaves) {
    Labels({{"onbuttonover1", 60}});
    Ok("createbutton", {1, 10, 10, 20, 20});
    displays[0]->mouseX = 15;
    displays[0]->mouseY = 15;
    EXPECT_EQ(Dispatch(), 60);
    EXPECT_EQ(Dispatch(), 60);  // again at every pass
    EXPECT_NE(GetLegacyEventState()->hoverLegacyEvent, nullptr);
    displays[0]->mouseX = 30;
    EXPECT_EQ(Dispatch(), -1);
    Ok("whilemouseon");  // the pointer is off: returns at once
    Ok("breakwhilemouseon");
    EXPECT_EQ(GetLegacyEventState()->hoverLegacyEvent, nullptr);
    // Clearing the list forgets the hovered entry too.
    displays[0]->mouseX = 15;
    EXPECT_EQ(Dispatch(), 60);
    Ok("clearevents");
    EXPECT_EQ(GetLegacyEventState()->hoverLegacyEvent, nullptr);
    // The pointer is still at 15,15, so only the missing entry can explain that nothing jumps.
    EXPECT_EQ(Dispatch(), -1);
}

TEST_F(Legacy, CloseWindowSetsTheDisplaysCloseRequest) {
    Ok("enableevent", {CLOSEWINDOW, 0});
    EXPECT_EQ(displays[0]->closeRequest, 1u);
    Ok("disableevent", {CLOSEWINDOW, 0});
    EXPECT_EQ(displays[0]->closeRequest, 0u);
    // Adding the event by name has the same effect on the display as enableevent, and clearing the
    // list withdraws the request as well.
    EXPECT_EQ(AddLegacyEventByName("closewindow"), 0);
    EXPECT_EQ(displays[0]->closeRequest, 1u);
    EXPECT_EQ(AddLegacyEventByName("nosuch"), ERR_WRONGUSAGE);
    Ok("clearevents");
    EXPECT_EQ(displays[0]->closeRequest, 0u);
}

}  // namespace
}  // namespace eventtest
