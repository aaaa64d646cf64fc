// Background pictures shown in a real window, and the desktop grabbed, on
// a private server whose root window the test paints.
#include <gtest/gtest.h>

#include <cstdlib>

#include "brush/library_window.h"

#include "brush/brush.h"
#include "brush/brush_constants.h"
#include "brush/brush_library.h"
#include "display/display_fixture.h"
#include "display/graphics/graphics_fixture.h"
#include "display/lifecycle/display_close.h"
#include "scene/bgpic.h"
#include "support/x_screenshot.h"
#include "surface/bitmap_draw.h"

namespace {

using namespace displaytest;
using namespace x11test;

using brushtest::LINEAR;

// Shows pictures in a window on a real X server and reads the outcome back through test_, a
// connection of the test's own, so what is checked is what the server holds and not the library's
// buffers. WindowGeometry tells where the window is and how large; screenshots give its colours.
// The desktop test goes the other way: it paints the root window and lets the library read it into
// brushes.
class PictureWindow : public brushtest::LibraryWindow {
protected:
    // Pictures made by the commands are freed through this hook of the base fixture.
    void FreeMoreObjects() override {
        FreeAllBGPics(L);
    }
    struct Geometry {
        int x, y, width, height;
    };
    Geometry WindowGeometry(const vcDisplay* d) {
        // The window's requests and the test's questions travel on different connections. The back
        // end is synchronised first, then the test's side, so the answers reflect the finished
        // change.
        SyncBackEnd();
        XSync(test_, False);
        XWindowAttributes a{};
        XGetWindowAttributes(test_, X11WindowOf(d)->window, &a);
        int rx = 0, ry = 0;
        Window child;
        // The x and y in the attributes are relative to the parent window. Translating the
        // window's (0, 0) to the root gives the place on the screen.
        XTranslateCoordinates(test_, X11WindowOf(d)->window, DefaultRootWindow(test_), 0, 0, &rx, &ry, &child);
        return {rx, ry, a.width, a.height};
    }
};

TEST_F(PictureWindow, TheWindowFollowsTheShownPicture) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("creategradientbgpic", {2, LINEAR, 0xFF0000, 0x0000FF, 120, 80, 0});
    Ok("displaybgpic", {2});
    Geometry g = WindowGeometry(d);
    EXPECT_EQ(g.width, 120);
    EXPECT_EQ(g.height, 80);
    std::vector<uint32_t> shown = vctest::ReadDrawableArgb(test_, X11WindowOf(d)->window, 120, 80);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 120, 80, "bgpic_gradient_shown");
    ASSERT_EQ(shown.size(), 120u * 80u);
    // Angle 0: red at the top, blue at the bottom, the course between.
    const uint32_t top = shown[60] & 0xFFFFFF, bottom = shown[79 * 120 + 60] & 0xFFFFFF;
    EXPECT_GT(top >> 16, 0xF0u);
    EXPECT_LT(top & 0xFF, 0x10u);
    EXPECT_GT(bottom & 0xFF, 0xF0u);
    EXPECT_LT(bottom >> 16, 0x10u);
    const uint32_t middle = shown[40 * 120 + 60] & 0xFFFFFF;
    // Halfway down, red and blue are both near 0x7F; 0x60 leaves room for rounding.
    EXPECT_GT(middle >> 16, 0x60u);
    EXPECT_GT(middle & 0xFF, 0x60u);
    // Both ends of one row match, because the colour changes downwards alone.
    EXPECT_EQ(shown[40 * 120], shown[40 * 120 + 119]);

    // Only x given: the left edge moves to 10.
    Ok("createbgpic", {3, 50, 40, 0x00FF00});
    Ok("displaybgpic", {3, Options({{"x", 10}})});
    g = WindowGeometry(d);
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.width, 50);
    EXPECT_EQ(g.height, 40);
    shown = vctest::ReadDrawableArgb(test_, X11WindowOf(d)->window, 50, 40);
    EXPECT_EQ(shown[20 * 50 + 25] & 0xFFFFFF, 0x00FF00u);

    // The gradient scaled up while not shown, then shown again.
    Ok("scalebgpic", {2, "200%", "200%"});
    Ok("displaybgpic", {2});
    g = WindowGeometry(d);
    EXPECT_EQ(g.width, 240);
    EXPECT_EQ(g.height, 160);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 240, 160, "bgpic_gradient_scaled");
    EXPECT_EQ(Call("scalebgpic", {2, 10, 10}), ERR_SCALEBGPIC);
}

TEST_F(PictureWindow, GrabDesktopReadsTheRootWindow) {
    // Painting the root relies on the xsetroot program; a nonzero exit status stops the test here.
    const std::string command = "xsetroot -display " + server() + " -solid '#102030'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    XSync(test_, False);
    vcDisplay* d = OpenDisplay();  // centred: (128, 88) to (191, 151)
    ASSERT_NE(d, nullptr);
    // The area covers 4 to 11 both ways, well clear of the window, so the root's colour alone is
    // read.
    Ok("grabdesktop", {1, Options({{"x", 4}, {"y", 4}, {"width", 8}, {"height", 8}})});
    vcBrush* b = nullptr;
    ASSERT_EQ(FindBrushById(L, {1, nullptr}, &b, 0), 0);
    EXPECT_EQ(b->width, 8);
    EXPECT_EQ(b->height, 8);
    EXPECT_EQ(ReadMaskOrPixel(b->bitmap, 0, 0, 0), 0x102030u);
    EXPECT_EQ(ReadMaskOrPixel(b->bitmap, 7, 7, 0), 0x102030u);
    // Cut at the monitor's edge; an area beyond it is refused.
    Ok("grabdesktop", {2, Options({{"x", 316}, {"y", 0}, {"width", 8}, {"height", 8}})});
    ASSERT_EQ(FindBrushById(L, {2, nullptr}, &b, 0), 0);
    EXPECT_EQ(b->width, 4);
    // 330 lies wholly outside the monitor, and a negative y is refused as well.
    EXPECT_EQ(Call("grabdesktop", {3, Options({{"x", 330}})}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("grabdesktop", {3, Options({{"y", -1}})}), ERR_WRONGUSAGE);
    // The whole monitor without options.
    Ok("grabdesktop", {4});
    ASSERT_EQ(FindBrushById(L, {4, nullptr}, &b, 0), 0);
    EXPECT_EQ(b->width, 320);
    EXPECT_EQ(b->height, 240);
}

}  // namespace
