// The mouse and the window manager on a display window: buttons, wheel and
// motion, the close button, hiding, moving, exposure and a user resize
// through openbox.
#include <gtest/gtest.h>

#include "support/refresh_watch.h"

#include "platform/x11/input_fixture.h"
#include "support/unfillable_picture.h"

#include "core/vm/interp.h"
#include "display/events/handler_registry.h"
#include "display/x11/x11_drawing.h"
#include "support/x_screenshot.h"

namespace x11test {
namespace {

// These tests run under a window manager, with real input sent through Xdo. PumpUntil lets the
// back end handle events until its condition holds or the time runs out, and returns 1 when the
// script is to end. Settle then gives surplus events time to arrive before a test checks that
// there are none. The quit request and the event queue outlive a display, so the tests reset them
// where they matter.
class X11WindowEventsTest : public InputTest {
protected:
    static void SetUpTestSuite() { StartServer(24, true, 800, 600); }
};

TEST_F(X11WindowEventsTest, ButtonsAndTheWheelPostWithWindowCoordinates) {
    auto display = OpenFocused();
    const std::string window = std::to_string(display->window());
    ASSERT_EQ(Xdo("mousemove --window " + window + " 30 40 click 1 click 3 click 2 click 4 click 5 click 6"), 0);
    // Three ordinary clicks give a press and a release each, six entries, and the wheel clicks 4
    // and 5 give one entry each without coordinates: eight in all. Click 6 is sent last and has no
    // entry here.
    const std::vector<Posted> expected = {
        {EVENTTYPE_LEFTMOUSE, 30, 40, 1},  {EVENTTYPE_LEFTMOUSE, 30, 40, 0}, {EVENTTYPE_RIGHTMOUSE, 30, 40, 1},
        {EVENTTYPE_RIGHTMOUSE, 30, 40, 0}, {EVENTTYPE_MIDMOUSE, 30, 40, 1},  {EVENTTYPE_MIDMOUSE, 30, 40, 0},
        {EVENTTYPE_WHEELUP, 0, 0, 0},      {EVENTTYPE_WHEELDOWN, 0, 0, 0},
    };
    // Other messages, such as those for pointer motion, are left out, so the comparison depends on
    // buttons and wheel alone.
    const auto buttons = [] {
        return OfTypes(QueuedEvents(), {EVENTTYPE_LEFTMOUSE, EVENTTYPE_RIGHTMOUSE, EVENTTYPE_MIDMOUSE,
                                        EVENTTYPE_WHEELUP, EVENTTYPE_WHEELDOWN});
    };
    PumpUntil([&] { return buttons().size() >= expected.size(); });
    // The pump stops as soon as eight entries are there. Only after this pause would a ninth, from
    // button 6 or a wheel release, be noticed.
    Settle();
    EXPECT_EQ(buttons(), expected);
    EXPECT_EQ(display->d.pointerMoved, 1u);
    EXPECT_EQ(display->d.leftButton, 0u);
    // A held button shows in its word, and the window holds the pointer.
    ASSERT_EQ(Xdo("mousedown 3"), 0);
    PumpUntil([&] { return display->d.rightButton == 1; });
    // While a button is down the server keeps the pointer for the client that got the press, so a
    // grab from another connection is refused.
    EXPECT_EQ(XGrabPointer(test_, DefaultRootWindow(test_), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              AlreadyGrabbed);
    ASSERT_EQ(Xdo("mouseup 3"), 0);
    PumpUntil([&] { return display->d.rightButton == 0; });
    Settle();
    EXPECT_EQ(XGrabPointer(test_, DefaultRootWindow(test_), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              GrabSuccess);
    // The second trial succeeded, so the test now holds the pointer itself and has to let go.
    XUngrabPointer(test_, CurrentTime);
}

TEST_F(X11WindowEventsTest, LeftMouseQuitEndsTheScriptOnAPress) {
    auto display = OpenFocused();
    SetDisplayOptionWord(&display->d, X11OPTION_QUITONLEFTMOUSE, 1);
    ASSERT_EQ(Xdo("mousemove --window " + std::to_string(display->window()) + " 10 10 mousedown 1"), 0);
    // The condition is never true, so a result of 1 can only come from the press ending the
    // script, not from the wait being met.
    EXPECT_EQ(PumpUntil([] { return false; }, 3000), 1);
    EXPECT_EQ(IsQuitRequested(), 1);
    // The button is let go on the server, and the quit request cleared, so that neither reaches
    // the tests that follow.
    ASSERT_EQ(Xdo("mouseup 1"), 0);
    SetQuitRequested(0);
}

TEST_F(X11WindowEventsTest, TheCloseButtonEndsTheScriptOnlyWithoutAHandler) {
    for (bool handler : {false, true}) {
        SCOPED_TRACE(handler);
        auto display = OpenFocused();
        // A function of -1 means that no handler is set. With one set, the message is still queued
        // but the script goes on.
        display->d.handlers[HANDLER_CLOSEWINDOW].function = handler ? 7 : -1;
        // openbox's close button, the right end of the title bar.
        const XRectangle client = Placement(display->window());
        // The button is aimed at from the client area: 8 pixels in from its right edge and half a
        // title bar above its top. With a client at y 100 and a frame top of 20 the click lands at
        // y 90.
        const std::string x = std::to_string(client.x + client.width - 8);
        const std::string y = std::to_string(client.y - display->d.frameTop / 2);
        // With no title bar the point would fall on the client's own edge, and the click would
        // reach the display instead of openbox.
        ASSERT_GT(display->d.frameTop, 0);
        ASSERT_EQ(Xdo("mousemove " + x + " " + y + " sleep 0.2 click 1"), 0);
        const int stopped = PumpUntil([] { return HasType(EVENTTYPE_CLOSEWINDOW); });
        EXPECT_TRUE(HasType(EVENTTYPE_CLOSEWINDOW));
        EXPECT_EQ(stopped, handler ? 0 : 1);
        EXPECT_EQ(IsQuitRequested(), handler ? 0 : 1);
        // Both are cleared before the next round: a leftover quit request or close message would
        // satisfy the checks by itself.
        SetQuitRequested(0);
        Forget();
    }
}

TEST_F(X11WindowEventsTest, HidingShowingMovingAndExposure) {
    auto display = OpenFocused();
    const std::string window = std::to_string(display->window());
    ASSERT_EQ(Xdo("windowminimize --sync " + window), 0);
    // Xdo waits for the window manager, not for the back end, whose state changes only once it has
    // pumped the event.
    PumpUntil([] { return HasType(EVENTTYPE_HIDEWINDOW); });
    EXPECT_EQ(display->d.state, DISPSTATE_MINIMIZED);
    ASSERT_EQ(Xdo("windowactivate --sync " + window), 0);
    PumpUntil([] { return HasType(EVENTTYPE_SHOWWINDOW); });
    EXPECT_EQ(display->d.state, DISPSTATE_OPEN);
    Forget();

    ASSERT_EQ(Xdo("windowmove --sync " + window + " 300 200"), 0);
    PumpUntil([] { return HasType(EVENTTYPE_MOVEWINDOW); });
    Settle();
    EXPECT_EQ(display->d.x, 300);
    EXPECT_EQ(display->d.y, 200);
    // Moves and resizes both arrive as ConfigureNotify events, so an unchanged size must not post
    // a size message.
    EXPECT_FALSE(HasType(EVENTTYPE_SIZEWINDOW));
    Forget();

    vctest::RefreshWatch refreshes;
    // A width and height of 0 reach to the window's far edges, and True asks the server for an
    // Expose event, as if another window had uncovered this one.
    XClearArea(test_, display->window(), 0, 0, 0, 0, True);
    XSync(test_, False);
    PumpUntil([&] { return refreshes.calls > 0; });
    EXPECT_EQ(refreshes.calls, 1);
    EXPECT_EQ(refreshes.lastFlags, 2);
    EXPECT_EQ(refreshes.lastDisplay, &display->d);
}

TEST_F(X11WindowEventsTest, AUserResizePostsOneSizeWindowOnceTheButtonIsUp) {
    vctest::RefreshWatch refreshes;
    auto display = OpenFocused(200, 150, DISPFLAG_SIZEABLE);
    X11FillRect(&display->d, 0, 0, 200, 150, 0xFFFFFFFF);
    SyncBackEnd();
    // Row 75, column 100 is the middle of the window; the mask drops the alpha byte. White has to
    // be on the server first, or the black found later would prove nothing.
    EXPECT_EQ(vctest::ReadDrawableArgb(test_, display->window(), 200, 150)[75 * 200 + 100] & 0xFFFFFF, 0xFFFFFFu);
    // openbox's grip at the bottom-right corner of the frame; openbox takes
    // the press only once it saw the pointer there.
    const XRectangle client = Placement(display->window());
    // The horizontal frame size counts both sides, so taking off the left leaves the right border.
    // The 2 pixels taken off the sum put the pointer inside the frame's corner.
    const int right = client.x + client.width + (display->d.frameHorizontal - display->d.frameLeft) - 2;
    const int bottom = client.y + client.height + (display->d.frameVertical - display->d.frameTop) - 2;
    ASSERT_EQ(Xdo("mousemove " + std::to_string(right) + " " + std::to_string(bottom) +
                  " sleep 0.2 mousedown 1 sleep 0.1 mousemove_relative 30 20 sleep 0.1 mousemove_relative 30 20"),
              0);
    // The two drags add 30 by 20 each, from 200 by 150 to 260 by 190. A pending width of 230 is
    // only the first step, so the wait asks for at least 250.
    PumpUntil([&] { return display->record()->sizeChangePending && display->record()->pendingWidth >= 250; });
    Settle(300);
    EXPECT_FALSE(HasType(EVENTTYPE_SIZEWINDOW));
    // The new size is kept as pending in the record, while the display's own width stays as the
    // script knows it.
    EXPECT_EQ(display->d.width, 200);
    // While the button is down what the resize exposed is filled black
    // (the server dropped the old contents); nothing is redrawn.
    const std::vector<uint32_t> shown = vctest::ReadDrawableArgb(test_, display->window(), 260, 190);
    vctest::SaveScreenshot(test_, display->window(), 260, 190, "x11_user_resize");
    ASSERT_EQ(shown.size(), 260u * 190u);
    // The first point lies in the old white area, the next two right of it and below it, and the
    // last is the corner pixel of the new size.
    for (auto [x, y] : {std::pair{100, 75}, {230, 20}, {100, 170}, {259, 189}})
        EXPECT_EQ(shown[y * 260 + x] & 0xFFFFFF, 0u);
    EXPECT_EQ(refreshes.calls, 0);
    ASSERT_EQ(Xdo("mouseup 1"), 0);
    PumpUntil([] { return HasType(EVENTTYPE_SIZEWINDOW); });
    Settle(300);
    EXPECT_EQ(OfTypes(QueuedEvents(), {EVENTTYPE_SIZEWINDOW}).size(), 1u);
    EXPECT_EQ(display->d.width, 260);
    EXPECT_EQ(display->d.height, 190);
}

TEST_F(X11WindowEventsTest, AFailedResizeEndsThePassWithItsCode) {
    auto display = OpenFocused(200, 150, DISPFLAG_SIZEABLE);
    vctest::UnfillablePicture unfillable(&display->d);
    ASSERT_EQ(Xdo("windowsize --sync " + std::to_string(display->window()) + " 240 170"), 0);
    vcErrorCode err = 0;
    // Again nothing but the end of the pass can stop this wait early, and the error code comes
    // back through the last argument.
    EXPECT_EQ(PumpUntil([] { return false; }, 3000, &err), 1);
    EXPECT_EQ(err, ERR_FINDBRUSH);
    EXPECT_TRUE(HasType(EVENTTYPE_SIZEWINDOW));
}

}  // namespace
}  // namespace x11test
