// Buttons of a background picture: MakeButton's checks, the hit test with
// borders and scale, which button takes a click and in which call, the
// hover pass, and the commands that find, switch and list buttons.
#include "display/events/buttons.h"

#include "display/events/dispatcher.h"
#include "display/events/event_fixture.h"
#include "scene/bgpic.h"
#include "surface/event_types.h"

namespace eventtest {
namespace {

// The button type, passed to makebutton as its second argument. A type of 2 is refused.
enum { SIMPLEBUTTON = 0, LAYERBUTTON = 1 };

// The tests post events or move the pointer, then run checkevents or waitevent, which call the
// handlers. Recorder handlers add each message to seen, and the tests compare its contents.
class Buttons : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        picture.width = 640;
        picture.height = 480;
        picture.idNumber = 4;
        for (vcDisplay* d : displays) d->outputKind = OUTPUTKIND_DISPLAY;
        displays[0]->bgpic = &picture;
        // The picture is a plain member, attached to the first display and also made the current
        // target, so that the button commands have a picture to work on.
        GetBGPicState()->currentTarget = &picture;
    }
    void TearDown() override {
        // The buttons are freed by hand because the picture is a member of the fixture. It has to
        // happen while L is still open, so before the base class tears down.
        FreeBGPicButtons(L, &picture);
        GetBGPicState()->currentTarget = nullptr;
        EventTest::TearDown();
    }
    // A rectangle button whose handlers record what they get.
    void Make(Arg id, int x, int y, int w, int h, std::vector<const char*> keys = {"onmousedown", "onmouseup"}) {
        std::vector<std::pair<const char*, Arg>> handlers;
        for (const char* key : keys) handlers.push_back({key, Recorder()});
        Ok("makebutton", {id, SIMPLEBUTTON, x, y, w, h, Fields(handlers)});
    }
    void Click(int x, int y, uint32_t type = EVENTTYPE_LEFTMOUSE) {
        // A click is a press and a release at the same point. Both only enter the queue; no
        // handler runs until a later command handles events.
        PostEvent(displays[0], type, uint32_t(x), uint32_t(y), 1, nullptr);
        PostEvent(displays[0], type, uint32_t(x), uint32_t(y), 0, nullptr);
    }
    // The pointer moved to (x, y) in the window.
    void MoveTo(int x, int y) {
        // This only stores the new position and marks it as moved. The hover events come out of
        // the next checkevents or waitevent.
        displays[0]->mouseX = x;
        displays[0]->mouseY = y;
        displays[0]->pointerMoved = 1;
    }
    // Runs every pending handler; the actions in order.
    std::vector<std::string> Drain() {
        // The recorded messages pile up over the whole test, so only those after the old end
        // belong to this call.
        size_t before = seen.size();
        Ok("checkevents");
        std::vector<std::string> actions;
        for (size_t i = before; i < seen.size(); ++i) actions.push_back(seen[i]["action"] + " " + seen[i]["id"]);
        return actions;
    }
    vcBGPicButton* Button(int id) {
        for (vcBGPicButton* b = picture.buttons; b; b = b->next)
            if (b->id.number == id) return b;
        return nullptr;
    }
    vcBGPic picture{};
};

TEST_F(Buttons, MakeButtonRefusals) {
    Kept f = Recorder();
    struct Case {
        std::vector<Arg> args;
        vcErrorCode code;
    };
    // Each row breaks one rule and is otherwise well formed. In the layer button's row a layer
    // number takes the place of the position and size.
    const Case cases[] = {
        {{1, SIMPLEBUTTON, 0, 0, 10, 10, Fields({})}, ERR_WRONGUSAGE},  // no handler
        {{1, SIMPLEBUTTON, 0, 0, 0, 10, Fields({{"onmouseover", f}})}, ERR_WRONGUSAGE},
        {{1, SIMPLEBUTTON, 0, 0, 10, -1, Fields({{"onmouseover", f}})}, ERR_WRONGUSAGE},
        {{1, 2, 0, 0, 10, 10, Fields({{"onmouseover", f}})}, ERR_WRONGUSAGE},
        {{1, SIMPLEBUTTON, 0, 0, 10, 10, Fields({{"onmouseover", 5}})}, ERR_FUNCEXPECTED},
        {{1, SIMPLEBUTTON, 0, 0, 10, 10}, ERR_TABEXPECTED},
        {{1, LAYERBUTTON, 1, 0, 0, Fields({{"onmouseover", f}})}, ERR_LAYERRANGE},  // no layers yet
    };
    for (const Case& c : cases) EXPECT_EQ(Call("makebutton", c.args), c.code);
    // A refused button must leave nothing behind in the picture's list.
    EXPECT_EQ(picture.buttons, nullptr);
    Ok("makebutton", {1, SIMPLEBUTTON, 0, 0, 10, 10, Fields({{"onmouseover", f}})});
    // With a number as the id nothing is returned. With nil, the button has no number, and the
    // command returns its address as a light userdata, which is the head of the list because new
    // buttons go to the front.
    EXPECT_EQ(GetStackTop(L), 0);
    Ok("makebutton", {Nil{}, SIMPLEBUTTON, 0, 0, 10, 10, Fields({{"onmouseover", f}})});
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    EXPECT_EQ(GetUserData(L, 1), picture.buttons);
    // Output into a brush: no picture to put buttons on.
    displays[0]->outputKind = OUTPUTKIND_BRUSH;
    EXPECT_EQ(Call("makebutton", {2, SIMPLEBUTTON, 0, 0, 10, 10, Fields({{"onmouseover", f}})}), ERR_BGPICBUTTON);
    EXPECT_EQ(Message(ERR_BGPICBUTTON), "A BGPic needs to be active while calling button functions!");
    EXPECT_EQ(Call("deletebutton", {1}), ERR_BGPICBUTTON);
}

TEST_F(Buttons, ANumberIdReplacesItsButtonEvenWhenTheNewOneFails) {
    Make(1, 0, 0, 10, 10);
    // The old button 1 is removed before the new one's arguments are checked. This call fails on
    // its empty size and missing handlers, and the next line shows that the old button is gone as
    // well.
    EXPECT_EQ(Call("makebutton", {1, SIMPLEBUTTON, 0, 0, 0, 0, Fields({})}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("deletebutton", {1}), ERR_FINDBUTTON);
    EXPECT_EQ(Message(ERR_FINDBUTTON), "Could not find button 1!");
    // An id that is an address is looked up differently from a number, so an address that is no
    // button gives its own code.
    EXPECT_EQ(Call("enablebutton", {Pointer{&picture}}), ERR_FINDARRAY);
}

TEST_F(Buttons, TheHitTestIncludesTheLastPixelAndDividesByTheScale) {
    Make(1, 10, 10, 10, 10);
    vcBGPicButton* b = Button(1);
    struct Case {
        double ratio;
        int32_t border;
        int32_t x, y;
        bool hit;
    };
    // The button covers 10 to 19 both ways. The border is subtracted and the ratio divided out: at
    // ratio 2, window x 39 gives 19 and hits, 40 gives 20 and misses, 19 gives 9 and misses. With
    // a border of 5, 24 gives 19 and hits, 25 gives 20 and misses.
    const Case cases[] = {
        {1.0, 0, 10, 10, true}, {1.0, 0, 19, 19, true},  {1.0, 0, 20, 15, false}, {1.0, 0, 9, 15, false},
        {2.0, 0, 20, 20, true}, {2.0, 0, 39, 39, true},  {2.0, 0, 40, 20, false}, {2.0, 0, 19, 25, false},
        {1.0, 5, 15, 15, true}, {1.0, 5, 25, 15, false}, {1.0, 5, 24, 24, true},
    };
    vcDisplay* d = displays[0];
    for (const Case& c : cases) {
        d->scaleRatioX = d->scaleRatioY = c.ratio;
        d->borderLeft = d->borderTop = c.border;
        EXPECT_EQ(HitTestButton(L, d, c.x, c.y, b), c.hit ? 1 : 0) << c.ratio << " " << c.x;
    }
    // A button at 0..9 on a display scaled 2x: window x 0..19.
    Make(2, 0, 0, 10, 10);
    d->scaleRatioX = d->scaleRatioY = 2.0;
    // The last case above left a border of 5, which would shift the positions below.
    d->borderLeft = d->borderTop = 0;
    EXPECT_EQ(HitTestButton(L, d, 0, 0, Button(2)), 1);
    EXPECT_EQ(HitTestButton(L, d, 19, 19, Button(2)), 1);
    EXPECT_EQ(HitTestButton(L, d, 20, 0, Button(2)), 0);
}

TEST_F(Buttons, TheLaterOfTwoOverlappingButtonsTakesTheClick) {
    Make(1, 0, 0, 50, 50);
    Make(2, 25, 25, 50, 50);
    // The point 30, 30 lies in both buttons, and only the later one hears of it. The point 10, 10
    // lies in the first alone.
    Click(30, 30);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"OnMouseDown 2", "OnMouseUp 2"}));
    Click(10, 10);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"OnMouseDown 1", "OnMouseUp 1"}));
    Click(100, 100);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(Buttons, TheDisplaysHandlerRunsFirstTheButtonsInTheNextCall) {
    Install({{"onmousedown", Recorder()}});
    Make(1, 0, 0, 50, 50, {"onmousedown"});
    PostEvent(displays[0], EVENTTYPE_LEFTMOUSE, 5, 5, 1, nullptr);
    // The press is handled in two steps: this call runs the display's handler, and the button's
    // turn is kept for the next call.
    EXPECT_EQ(TableOf("waitevent")["action"], "OnMouseDown");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["id"], "1");  // the display
    EXPECT_EQ(TableOf("waitevent")["action"], "OnMouseDown");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1]["action"], "OnMouseDown");
    // The display and the button both have the number 1, so the id can't tell the messages apart.
    // The mousedown and display fields show that this one is the button's.
    EXPECT_EQ(seen[1]["mousedown"], "1");
    EXPECT_EQ(seen[1]["display"], "1");
}

TEST_F(Buttons, TheMessageDescribesTheButton) {
    // The extra table after the handlers is handed back to the handler as userdata.
    Kept data = Fields({{"n", 3}});
    Ok("makebutton", {7, SIMPLEBUTTON, 10, 20, 30, 40, Fields({{"onrightmousedown", Recorder()}}), data});
    PostEvent(displays[0], EVENTTYPE_RIGHTMOUSE, 15, 25, 1, nullptr);
    Ok("checkevents");
    ASSERT_EQ(seen.size(), 1u);
    // The position and size are the button's own, not the 15, 25 of the click. The comparison
    // covers the whole message, so an extra field would fail it too.
    MsgTable expected = {{"action", "OnRightMouseDown"}, {"id", "7"},         {"x", "10"},        {"y", "20"},
                         {"width", "30"},                {"height", "40"},    {"mousedown", "0"}, {"rightmousedown", "1"},
                         {"midmousedown", "0"},          {"display", "1"},    {"userdata", "table"}};
    // The time differs from run to run, so it is taken out before the exact comparison.
    seen[0].erase("timestamp");
    EXPECT_EQ(seen[0], expected);
}

TEST_F(Buttons, AReleaseElsewhereClearsTheHeldFlagsSoNoMouseUpComes) {
    Make(1, 0, 0, 50, 50);
    PostEvent(displays[0], EVENTTYPE_LEFTMOUSE, 5, 5, 1, nullptr);
    PostEvent(displays[0], EVENTTYPE_LEFTMOUSE, 300, 300, 0, nullptr);
    // This release is inside the button, but the one at 300, 300 has already ended the hold, so
    // there is nothing left to report.
    PostEvent(displays[0], EVENTTYPE_LEFTMOUSE, 5, 5, 0, nullptr);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"OnMouseDown 1"}));
    EXPECT_EQ(Button(1)->held[0], 0u);
    // Disabling a held button clears it too.
    PostEvent(displays[0], EVENTTYPE_LEFTMOUSE, 5, 5, 1, nullptr);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"OnMouseDown 1"}));
    Ok("disablebutton", {1});
    Ok("enablebutton", {1});
    // Enabling the button again doesn't bring the hold back, so this release has no press to
    // belong to.
    PostEvent(displays[0], EVENTTYPE_LEFTMOUSE, 5, 5, 0, nullptr);
    EXPECT_TRUE(Drain().empty());
    // A disabled button takes nothing.
    Ok("disablebutton", {1});
    Click(5, 5);
    EXPECT_TRUE(Drain().empty());
    // ResetKeyStates lets go of held buttons as well.
    Ok("enablebutton", {1});
    PostEvent(displays[0], EVENTTYPE_LEFTMOUSE, 5, 5, 1, nullptr);
    Drain();
    Ok("resetkeystates");
    EXPECT_EQ(Button(1)->held[0], 0u);
}

TEST_F(Buttons, MovingFromOneButtonToTheNextGivesOutThenOverInTwoCalls) {
    std::vector<const char*> hover = {"onmouseover", "onmouseout"};
    Make(1, 0, 0, 20, 20, hover);
    // The two buttons touch: the first covers x 0 to 19, the second 20 to 39, so moving from 5 to
    // 25 leaves one and enters the other in a single step.
    Make(2, 20, 0, 20, 20, hover);
    MoveTo(5, 5);
    EXPECT_EQ(TableOf("waitevent")["action"], "OnMouseOver");
    MoveTo(25, 5);
    EXPECT_EQ(TableOf("waitevent")["action"], "OnMouseOut");
    EXPECT_EQ(seen.back()["id"], "1");
    // The pointer hasn't moved again. The second half of the change was left over from the call
    // before and is given out now.
    EXPECT_EQ(TableOf("waitevent")["action"], "OnMouseOver");
    EXPECT_EQ(seen.back()["id"], "2");
    // Both halves have been delivered, so a further check finds nothing.
    EXPECT_EQ(TableOf("checkevent")["triggered"], "0");
    // Staying on it gives nothing; leaving for no button gives its out.
    MoveTo(26, 6);
    EXPECT_TRUE(Drain().empty());
    MoveTo(300, 300);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"OnMouseOut 2"}));
}

TEST_F(Buttons, WhileAButtonIsHeldOnlyItGetsHoverEvents) {
    Make(1, 0, 0, 20, 20, {"onmouseover", "onmouseout", "onmousedown"});
    Make(2, 20, 0, 20, 20, {"onmouseover", "onmouseout"});
    MoveTo(5, 5);
    PostEvent(displays[0], EVENTTYPE_LEFTMOUSE, 5, 5, 1, nullptr);
    // The press is reported before the hover, although the pointer was moved first.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"OnMouseDown 1", "OnMouseOver 1"}));
    MoveTo(25, 5);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"OnMouseOut 1"}));
    // The pointer is over the second button, but the first is still held, so the second one
    // neither reports nor is marked as entered.
    EXPECT_EQ(Button(2)->over, 0u);
}

TEST_F(Buttons, AButtonDeletedByItsOwnHandlerIsLetGo) {
    // This handler deletes the button it was called for while the hover pass is running. It
    // records nothing in seen, so the messages counted below are not its own.
    Kept remover = Native([this](vcState*) {
        Ok("deletebutton", {1});
        return 0;
    });
    Make(2, 0, 0, 20, 20, {"onmouseout"});
    Ok("makebutton", {1, SIMPLEBUTTON, 0, 0, 20, 20, Fields({{"onmouseover", remover}})});
    // Marking button 2 as entered by hand makes the pass owe it an out event before button 1 can
    // get its over.
    Button(2)->over = 1;
    MoveTo(5, 5);  // on both: button 1 is the newest
    Ok("checkevents");
    EXPECT_EQ(Button(1), nullptr);
    EXPECT_EQ(seen.size(), 1u);  // button 2 gave its "over" up first
}

TEST_F(Buttons, DumpButtonsListsThemNewestFirst) {
    Make(1, 1, 2, 3, 4);
    Make(2, 10, 20, 5, 5);
    testing::internal::CaptureStdout();
    Ok("dumpbuttons");
    std::string out = testing::internal::GetCapturedStdout();
    char head[128];
    // The address is printed with the same format as the expected text, since it changes from run
    // to run.
    std::snprintf(head, sizeof head, "BUTTON SYSTEM INFO - BGPIC: 4 (%p)\n", static_cast<void*>(&picture));
    // The right and lower edges are the last pixels inside: 10 + 5 - 1 = 14 for the second button,
    // and 1 + 3 - 1 = 3 and 2 + 4 - 1 = 5 for the first.
    EXPECT_EQ(out, std::string(head) +
                       "sizeof(vcBGPicButton): 100\nButtons: 2\n"
                       "(1) Type: 0 - X1: 10 - Y1: 20 - X2: 14 - Y2: 24\n"
                       "(2) Type: 0 - X1: 1 - Y1: 2 - X2: 3 - Y2: 5\n");
}

TEST_F(Buttons, SpecialPositionsResolveInThePicture) {
    // Centring uses the picture's 640 x 480: left is (640 - 40) / 2 = 300 and top (480 - 20) / 2 =
    // 230. The far edges include the last pixel, so they are 300 + 40 - 1 = 339 and 230 + 20 - 1 =
    // 249.
    Make(1, -100000, -100000, 40, 20);  // CENTER, CENTER
    EXPECT_EQ(Button(1)->left, 300);
    EXPECT_EQ(Button(1)->top, 230);
    EXPECT_EQ(Button(1)->right, 339);
    EXPECT_EQ(Button(1)->bottom, 249);
}

}  // namespace
}  // namespace eventtest
