// Buttons and the mouse reads under a real window of the X11 back end:
// xdotool clicks and moves the pointer on a private server, the event
// passes queue what the window got, and the script's commands see it.
#include "display/events/x11_event_fixture.h"

#include "display/events/buttons.h"
#include "scene/bgpic.h"

namespace {

using vctest::Nil;

class X11Buttons : public eventtest::X11EventTest {
protected:
    void SetUp() override {
        X11EventTest::SetUp();
        vcDisplay* d = &display->d;
        d->outputKind = OUTPUTKIND_DISPLAY;
        picture.width = d->width;
        picture.height = d->height;
        d->bgpic = &picture;
        GetBGPicState()->currentTarget = &picture;
    }
    void TearDown() override {
        FreeBGPicButtons(L, &picture);
        GetBGPicState()->currentTarget = nullptr;
        X11EventTest::TearDown();
    }

    void Make(int id, int x, int y, int w, int h, std::vector<const char*> keys) {
        std::vector<std::pair<const char*, vctest::Arg>> handlers;
        for (const char* key : keys) handlers.push_back({key, Recorder()});
        Ok("makebutton", {id, 0, x, y, w, h, Fields(handlers)});
    }
    // xdotool on the display's window, then passes until a left release is
    // queued; then every pending handler runs. The actions with the id.
    std::vector<std::string> ClickAt(int x, int y) {
        size_t before = seen.size();
        char command[128];
        std::snprintf(command, sizeof command, "mousemove --window %lu %d %d click 1", display->window(), x, y);
        EXPECT_EQ(Xdo(command), 0);
        PumpUntil([] {
            for (const x11test::Posted& p : x11test::QueuedEvents())
                if (p.type == EVENTTYPE_LEFTMOUSE && p.p3 == 0) return true;
            return false;
        });
        Ok("checkevents");
        std::vector<std::string> actions;
        for (size_t i = before; i < seen.size(); ++i) actions.push_back(seen[i]["action"] + " " + seen[i]["id"]);
        return actions;
    }
    void MoveTo(int x, int y) {
        char command[128];
        std::snprintf(command, sizeof command, "mousemove --window %lu %d %d", display->window(), x, y);
        ASSERT_EQ(Xdo(command), 0);
        vcDisplay* d = &display->d;
        PumpUntil([d] { return d->pointerMoved != 0; });
    }

    vcBGPic picture{};
};

TEST_F(X11Buttons, AClickHitsTheButtonUpToItsLastPixel) {
    Make(1, 10, 10, 10, 10, {"onmousedown", "onmouseup"});
    EXPECT_EQ(ClickAt(19, 19), (std::vector<std::string>{"OnMouseDown 1", "OnMouseUp 1"}));
    EXPECT_EQ(ClickAt(10, 10), (std::vector<std::string>{"OnMouseDown 1", "OnMouseUp 1"}));
    EXPECT_TRUE(ClickAt(20, 20).empty());
}

TEST_F(X11Buttons, OnADisplayScaledTwiceAButtonCoversTwiceTheWindowPixels) {
    vcDisplay* d = &display->d;
    d->scaleRatioX = d->scaleRatioY = 2.0;
    Make(1, 0, 0, 10, 10, {"onmousedown"});
    EXPECT_EQ(ClickAt(19, 19), (std::vector<std::string>{"OnMouseDown 1"}));
    EXPECT_TRUE(ClickAt(20, 5).empty());
    // MouseX is the window position less the border, halved.
    d->borderLeft = 10;
    MoveTo(50, 31);
    Ok("mousex");
    EXPECT_EQ(Num(1), 20);
    Ok("mousey");
    EXPECT_EQ(Num(1), 15);
}

TEST_F(X11Buttons, MovingFromOneButtonOntoTheNextGivesOutThenOver) {
    Make(1, 0, 0, 40, 40, {"onmouseover", "onmouseout"});
    Make(2, 40, 0, 40, 40, {"onmouseover", "onmouseout"});
    Ok("settimeout", {Nil{}, Recorder(), 5000});  // a wait that would block ends
    MoveTo(10, 10);
    Ok("waitevent");
    EXPECT_EQ(seen.back()["action"], "OnMouseOver");
    EXPECT_EQ(seen.back()["id"], "1");
    MoveTo(50, 10);
    Ok("waitevent");
    EXPECT_EQ(seen.back()["action"], "OnMouseOut");
    EXPECT_EQ(seen.back()["id"], "1");
    Ok("waitevent");
    EXPECT_EQ(seen.back()["action"], "OnMouseOver");
    EXPECT_EQ(seen.back()["id"], "2");
}

TEST_F(X11Buttons, IsLeftMouseWhileTheButtonIsHeld) {
    char command[128];
    std::snprintf(command, sizeof command, "mousemove --window %lu 30 30 mousedown 1", display->window());
    ASSERT_EQ(Xdo(command), 0);
    vcDisplay* d = &display->d;
    PumpUntil([d] { return d->leftButton != 0; });
    Ok("isleftmouse");
    EXPECT_EQ(Num(1), 1);
    ASSERT_EQ(Xdo("mouseup 1"), 0);
    PumpUntil([d] { return d->leftButton == 0; });
    Ok("isleftmouse");
    EXPECT_EQ(Num(1), 0);
}

}  // namespace
