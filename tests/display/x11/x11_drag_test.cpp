// Drag and size regions of borderless display windows: which edge a size
// region stands for, windows moved and resized by the left button without
// button events, and the region cursors.
#include <gtest/gtest.h>

#include "support/refresh_watch.h"

#include "platform/x11/input_fixture.h"

#include <X11/cursorfont.h>

#include "display/x11/x11_drag.h"

namespace x11test {
namespace {

TEST(ScreenEdgeHitTest, RegionsStandForTheEdgeTheyTouch) {
    struct Case {
        vcDisplayRegion region;
        int32_t px, py;
        int32_t edge, offsetX, offsetY;  // -7: left as it was
    };
    // Offsets count from the region's own outer edge, not from the window's. In the region at (80,
    // 60) of 20 x 20 the last pixel is (99, 79), so a press at (90, 70) gives 9 and 9. On the left
    // and top sides they count from the region's first pixel.
    const Case cases[] = {
        {{0, 0, 0, 10, 10}, 3, 4, EDGE_TOPLEFT, 3, 4},
        {{0, 0, 140, 10, 10}, 2, 145, EDGE_BOTTOMLEFT, 2, 4},
        {{0, 190, 0, 10, 10}, 195, 5, EDGE_TOPRIGHT, 4, 5},
        {{0, 190, 140, 10, 10}, 195, 145, EDGE_BOTTOMRIGHT, 4, 4},
        {{0, 0, 20, 5, 110}, 2, 60, EDGE_LEFT, 2, -7},
        {{0, 195, 20, 5, 110}, 197, 60, EDGE_RIGHT, 2, -7},
        {{0, 20, 0, 160, 5}, 100, 2, EDGE_TOP, -7, 2},
        {{0, 20, 145, 160, 5}, 100, 147, EDGE_BOTTOM, -7, 2},
        // Touching no edge: the bottom-right corner.
        {{0, 80, 60, 20, 20}, 90, 70, EDGE_BOTTOMRIGHT, 9, 9},
        // Down the whole left side: the top-left test comes first.
        {{0, 0, 0, 5, 150}, 2, 60, EDGE_TOPLEFT, 2, 60},
    };
    // The size is all the display has to supply, so no server is needed. A region touches the
    // right edge when x + width reaches 200 and the bottom one when y + height reaches 150.
    vcDisplay d{};
    d.width = 200;
    d.height = 150;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.region.x) + "," + std::to_string(c.region.y));
        int32_t ox = -7, oy = -7;
        EXPECT_EQ(GetScreenEdgeHit(&d, c.px, c.py, &c.region, &ox, &oy), c.edge);
        EXPECT_EQ(ox, c.offsetX);
        EXPECT_EQ(oy, c.offsetY);
    }
}

// The server runs a window manager, so moves and resizes go through one as on a real desktop. The
// displays are borderless, which leaves the regions as the means to drag them.
class X11DragTest : public InputTest {
protected:
    static void SetUpTestSuite() { StartServer(24, true, 800, 600); }

    // A borderless display with one drag region (the top band) and one
    // size region (a corner square), where the window really is.
    std::unique_ptr<TestDisplay> OpenRegions(uint32_t flags, vcDisplayRegion size = {0, 180, 130, 20, 20}) {
        auto display = OpenFocused(200, 150, DISPFLAG_BORDERLESS | flags);
        display->d.dragRegions[0] = {0, 0, 0, 200, 30};
        display->d.dragRegionCount = 1;
        display->d.sizeRegions[0] = size;
        display->d.sizeRegionCount = 1;
        // The window manager may put the window somewhere else than asked, so the display's
        // position is taken from the server before a drag starts.
        const XRectangle at = Placement(display->window());
        display->d.x = at.x;
        display->d.y = at.y;
        return display;
    }
    // Presses at (x, y) of the window, moves by (dx, dy) and lets go.
    void Drag(Window window, int x, int y, int dx, int dy) {
        // Press, movement and release go out in one command, so the button may be up again before
        // the player has handled the press. The "--" keeps a negative distance from being read as
        // an option.
        ASSERT_EQ(Xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                      std::to_string(y) + " mousedown 1 mousemove_relative -- " + std::to_string(dx) + " " +
                      std::to_string(dy) + " mouseup 1"),
                  0);
    }
};

TEST_F(X11DragTest, ADragRegionMovesTheWindowWithoutButtonEvents) {
    auto display = OpenRegions(0);
    const XRectangle before = Placement(display->window());
    vctest::RefreshWatch refreshes;
    Drag(display->window(), 10, 10, 40, 25);
    // Both conditions are needed: moveDragActive is also 0 before the press has been handled, so
    // on its own it would end the wait at once.
    PumpUntil([&] { return refreshes.calls > 0 && !display->record()->moveDragActive; });
    Settle(300);
    const XRectangle after = Placement(display->window());
    EXPECT_EQ(after.x, before.x + 40);
    EXPECT_EQ(after.y, before.y + 25);
    EXPECT_EQ(after.width, 200);
    // The press and the release are both swallowed: a script sees nothing of the drag.
    EXPECT_TRUE(OfTypes(QueuedEvents(), {EVENTTYPE_LEFTMOUSE}).empty());
    // The release redraws the window.
    EXPECT_EQ(refreshes.lastFlags, 2);
    EXPECT_EQ(refreshes.lastDisplay, &display->d);
}

TEST_F(X11DragTest, AFixedDisplayIgnoresItsDragRegions) {
    auto display = OpenRegions(DISPFLAG_FIXED);
    const XRectangle before = Placement(display->window());
    Drag(display->window(), 10, 10, 40, 25);
    PumpUntil([] { return OfTypes(QueuedEvents(), {EVENTTYPE_LEFTMOUSE}).size() >= 2; });
    Settle(200);
    const XRectangle after = Placement(display->window());
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    // The press at (10, 10) and the release at (10 + 40, 10 + 25) arrive as ordinary clicks. The
    // release reads (50, 35) because the window did not move under the pointer.
    const std::vector<Posted> expected = {{EVENTTYPE_LEFTMOUSE, 10, 10, 1}, {EVENTTYPE_LEFTMOUSE, 50, 35, 0}};
    EXPECT_EQ(OfTypes(QueuedEvents(), {EVENTTYPE_LEFTMOUSE}), expected);
}

TEST_F(X11DragTest, ASizeRegionResizesAndTheSizeIsAppliedAfterTheRelease) {
    struct Case {
        vcDisplayRegion region;
        int x, y, dx, dy;
        int moveX, moveY, width, height;  // of the window afterwards
    };
    // The first case pulls the bottom-right corner by (50, 40): 200 + 50 = 250 and 150 + 40 = 190,
    // the position unchanged. The second pulls the left edge by -30, so the window moves 30 to the
    // left and grows to 230 while the height stays 150.
    const Case cases[] = {
        {{0, 180, 130, 20, 20}, 190, 140, 50, 40, 0, 0, 250, 190},
        // The left side: the right edge stays.
        {{0, 0, 40, 5, 70}, 2, 60, -30, 0, -30, 0, 230, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region.x);
        // Opened anew for each case, so both start from 200 x 150.
        auto display = OpenRegions(DISPFLAG_SIZEABLE, c.region);
        const XRectangle before = Placement(display->window());
        Drag(display->window(), c.x, c.y, c.dx, c.dy);
        PumpUntil([] { return HasType(EVENTTYPE_SIZEWINDOW); });
        Settle(200);
        const XRectangle after = Placement(display->window());
        EXPECT_EQ(after.x, before.x + c.moveX);
        EXPECT_EQ(after.y, before.y + c.moveY);
        EXPECT_EQ(after.width, c.width);
        EXPECT_EQ(after.height, c.height);
        // Exactly one size event and no mouse events, however many steps the resize took.
        const std::vector<Posted> size = {{EVENTTYPE_SIZEWINDOW, 0, 0, 0}};
        EXPECT_EQ(OfTypes(QueuedEvents(), {EVENTTYPE_SIZEWINDOW, EVENTTYPE_LEFTMOUSE}), size);
        // The size reached the display once the button was up.
        EXPECT_EQ(display->d.width, c.width);
        EXPECT_EQ(display->d.height, c.height);
        // A size event left in the queue would satisfy the next case's wait before its drag had
        // been handled.
        Forget();
    }
}

TEST_F(X11DragTest, SizeRegionsOfADisplayThatIsNotSizeableArePlainClicks) {
    auto display = OpenRegions(0);
    const XRectangle before = Placement(display->window());
    // Starts inside the default size region, the square from (180, 130) to (199, 149). Without
    // DISPFLAG_SIZEABLE that region has no effect, so the press and release stay clicks.
    Drag(display->window(), 190, 140, 20, 20);
    PumpUntil([] { return OfTypes(QueuedEvents(), {EVENTTYPE_LEFTMOUSE}).size() >= 2; });
    Settle(200);
    const XRectangle after = Placement(display->window());
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_FALSE(HasType(EVENTTYPE_SIZEWINDOW));
}

TEST_F(X11DragTest, RegionsShowTheMoveAndResizeCursors) {
    // Reference pictures made through the test's own connection. What is compared is the look of
    // the cursor the server shows, not a cursor id.
    const CursorPicture fleur = FontCursorPicture(test_, XC_fleur, 700, 500);
    const CursorPicture corner = FontCursorPicture(test_, XC_bottom_right_corner, 700, 500);
    auto display = OpenRegions(DISPFLAG_SIZEABLE);
    const std::string window = std::to_string(display->window());
    // This point is below the 30-pixel drag band and outside the corner square, so the cursor
    // shown is the one used where no region applies.
    ASSERT_EQ(Xdo("mousemove --window " + window + " 100 80"), 0);
    PumpUntil([&] { return display->d.pointerMoved != 0; });
    SyncBackEnd();
    const CursorPicture plain = ShownCursor(test_);
    struct Case {
        int x, y;
        const CursorPicture& expected;
    };
    // The last case returns to the plain area, so it also checks that a region's cursor is taken
    // off again.
    const Case cases[] = {{100, 10, fleur}, {190, 140, corner}, {100, 80, plain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Cleared before each move, or the wait below would be met by the previous movement and an
        // old cursor compared.
        display->d.pointerMoved = 0;
        ASSERT_EQ(Xdo("mousemove --window " + window + " " + std::to_string(c.x) + " " + std::to_string(c.y)), 0);
        PumpUntil([&] { return display->d.pointerMoved != 0; });
        // The cursor change travels on the player's connection. It has to reach the server before
        // the test's connection asks what is shown.
        SyncBackEnd();
        EXPECT_TRUE(ShownCursor(test_) == c.expected);
    }
    // If the two pictures were equal, the comparisons above would prove nothing.
    EXPECT_FALSE(plain == fleur);
}

}  // namespace
}  // namespace x11test
