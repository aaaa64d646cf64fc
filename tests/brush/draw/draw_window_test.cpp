// Shapes drawn into a real display window on a private server, read back
// over a second connection (XGetImage).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brush/library_window.h"

#include "brush/brush.h"
#include "brush/brush_library.h"
#include "brush/draw/draw_constants.h"
#include "brush/draw/draw_style.h"
#include "display/display_fixture.h"
#include "display/graphics/graphics_fixture.h"
#include "display/lifecycle/display_close.h"
#include "display/present/refresh.h"
#include "media/anim/anim_list.h"
#include "support/x_screenshot.h"

namespace drawtest {
namespace {

using namespace displaytest;
using namespace x11test;

// Both the window's side and the row length used to index the pixels read back.
constexpr int kSide = 128;

// Plugs the draw library into the shared window fixture through its two hooks, one for opening
// libraries and one for freeing what the tests leave behind.
class DrawWindow : public brushtest::LibraryWindow {
protected:
    vcErrorCode OpenMoreLibraries() override { return OpenDrawLibrary(L); }
    void FreeMoreObjects() override {
        FreeAllAnims(L);
        FreeDrawBuffers(L);
    }
};

TEST_F(DrawWindow, AScenesShapesReachTheWindow) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    Ok("setfillstyle", {FILLCOLOR});
    Ok("box", {4, 4, 30, 20, double(0xFF0000)});
    // Form styles accumulate, so the rounded box gets both the shadow and the border. Style 1
    // afterwards clears them before antialiasing is turned on for the round shapes.
    Ok("setformstyle", {SHADOW, double(0x404040), 4, 3});
    Ok("setformstyle", {EDGE, double(0xFFFF00), 2});
    Ok("box", {44, 4, 30, 20, double(0x00FF00), Options({{"roundlevel", 40}})});
    Ok("setformstyle", {1});
    Ok("setformstyle", {ANTIALIAS});
    // The position is the top left of the enclosing box, not the centre: 84 + 18 = 102 and 4 + 18
    // = 22 give the centre checked below. The ellipse works the same way, with its centre at (28,
    // 52).
    Ok("circle", {84, 4, 18, double(0xFFFFFF)});
    Ok("ellipse", {4, 40, 24, 12, double(0x00FFFF)});
    Ok("arc", {60, 40, 16, 16, 30, 300, double(0xFF00FF)});
    Kept star = Table([&] {
        const double p[] = {20, 0, 25, 14, 40, 14, 28, 23, 33, 38, 20, 29, 7, 38, 12, 23, 0, 14, 15, 14};
        // Twenty numbers make ten x, y pairs; the polygon command is given the number of points,
        // 10, not the number of table entries.
        for (int i = 0; i < 20; ++i) Index(i, p[i]);
    });
    Ok("polygon", {88, 44, star, 10, double(0xFFA000)});
    Ok("setformstyle", {1});
    // Without a fill the circle is an outline 3 pixels thick. The second line below brings its own
    // thickness of 5.
    Ok("setfillstyle", {FILLNONE, 3});
    Ok("circle", {20, 90, 14, double(0x8080FF)});
    Ok("line", {60, 80, 120, 120, double(0xFFFFFF)});
    Ok("line", {60, 120, 120, 80, double(0xFF8000), 5});
    Ok("plot", {126, 126, double(0xFFFFFF)});
    std::vector<uint32_t> shown = WindowPixels(d, kSide);
    ASSERT_EQ(shown.size(), size_t(kSide * kSide));
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, "draw_shapes");
    auto at = [&](int x, int y) { return shown[size_t(y) * kSide + x] & 0xFFFFFF; };
    struct Pixel {
        int x, y;
        uint32_t colour;
    };
    // The plain box starts at 4 and is 30 wide, so 33 is its last column and 34 is background. The
    // other box starts at 44 with a border of 2, hence 42; its border ends at column 75 and row
    // 25, so (77, 28) can only be shadow.
    const Pixel pixels[] = {
        {4, 4, 0xFF0000},   {33, 23, 0xFF0000}, {34, 23, 0},         // plain box
        {42, 14, 0xFFFF00}, {60, 14, 0x00FF00}, {77, 28, 0x404040},  // border, box, shadow
        {102, 22, 0xFFFFFF},                                          // circle centre
        {28, 52, 0x00FFFF},                                           // ellipse centre
        {126, 126, 0xFFFFFF}, {61, 81, 0xFFFFFF},                     // plot, thin line
    };
    for (const Pixel& p : pixels) EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(DrawWindow, TurnedShapesKeepTheirAnchorPoints) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    Ok("setfillstyle", {FILLCOLOR});
    Ok("setformstyle", {SHADOW, double(0x404040), 3, 3});
    // The second call adds to the first, so the turned box carries shadow and border as well as
    // its fill.
    Ok("setformstyle", {EDGE, double(0xFFFF00), 2});
    // Each turned about its centre, which stays where it was put.
    Ok("box", {32, 32, 40, 16, double(0xFF0000), Options({{"rotate", 30}, {"anchorx", 0.5}, {"anchory", 0.5}})});
    Ok("setformstyle", {1});
    Ok("setformstyle", {ANTIALIAS});
    Ok("ellipse", {96, 32, 24, 10, double(0x00FFFF), Options({{"rotate", 45}, {"anchorx", 0.5}, {"anchory", 0.5}})});
    Ok("box", {32, 96, 40, 20, double(0x00FF00),
               Options({{"rotate", -20}, {"roundlevel", 50}, {"anchorx", 0.5}, {"anchory", 0.5}})});
    Ok("setformstyle", {1});
    // The points span 30 x 26, so the anchor puts (15, 13) at (96, 96), a point inside the
    // triangle that a quarter turn about it leaves in place.
    Ok("polygon", {96, 96, Table([&] { Index(0, 0.0), Index(1, 0.0), Index(2, 30.0), Index(3, 0.0), Index(4, 15.0), Index(5, 26.0); }),
                   3, double(0xFF00FF), Options({{"rotate", 90}, {"anchorx", 0.5}, {"anchory", 0.5}})});
    std::vector<uint32_t> shown = WindowPixels(d, kSide);
    ASSERT_EQ(shown.size(), size_t(kSide * kSide));
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, "draw_turned_shapes");
    auto at = [&](int x, int y) { return shown[size_t(y) * kSide + x] & 0xFFFFFF; };
    EXPECT_EQ(at(32, 32), 0xFF0000u);
    EXPECT_EQ(at(96, 32), 0x00FFFFu);
    EXPECT_EQ(at(32, 96), 0x00FF00u);
    EXPECT_EQ(at(96, 96), 0xFF00FFu);
    // The 40-pixel box turned by 30 degrees no longer reaches its unturned
    // corners, and the turned ellipse reaches up to the right.
    EXPECT_NE(at(13, 25), 0xFF0000u);
    // This point is 10 right and 10 up from the centre, about 14 pixels along the turned long axis
    // of 24. Unturned, or turned the other way, the ellipse would not reach it.
    EXPECT_EQ(at(106, 22), 0x00FFFFu);
}

// With layer scaling, a shape over the whole picture covers the whole
// window, its last column and row too, at every factor: whole, fractional,
// different across and down, and a window no whole factor gives. The
// same picture's brush shown at the same scale is the reference.
TEST_F(DrawWindow, AShapeOverTheWholePictureCoversTheWholeScaledWindow) {
    constexpr int32_t kPictureW = 100, kPictureH = 80;
    // Against the 100 x 80 picture these give factors of 1.6 both ways, 2 both ways, 1.25 by 1.5,
    // and 1.73 by 1.6375.
    const struct Factor {
        int32_t windowW, windowH;
    } factors[] = {{160, 128}, {200, 160}, {125, 120}, {173, 131}};
    constexpr uint32_t kFill = 0x20C060;
    const struct Shape {
        const char* name;
        std::function<void(DrawWindow&)> draw;
    } shapes[] = {
        {"Box", [](DrawWindow& t) { t.Ok("box", {0, 0, kPictureW, kPictureH, double(kFill)}); }},
        {"Polygon",
         [](DrawWindow& t) {
             // Corner points name pixels, so the last ones are 99 and 79, while the box above
             // takes a size of 100 x 80; both cover the same picture.
             const double corners[] = {0, 0, kPictureW - 1, 0, kPictureW - 1, kPictureH - 1, 0, kPictureH - 1};
             Kept points = t.Table([&] {
                 for (int i = 0; i < 8; ++i) t.Index(i, corners[i]);
             });
             t.Ok("polygon", {0, 0, points, 4, double(kFill)});
         }},
        {"DisplayBrush",
         [](DrawWindow& t) {
             t.Ok("createbrush", {1, kPictureW, kPictureH, double(kFill)});
             t.Ok("displaybrush", {1, 0, 0});
         }},
    };
    bool saved = false;
    for (const Factor& f : factors)
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(shape.name) + " at " + std::to_string(f.windowW) + "x" + std::to_string(f.windowH));
            vcDisplay* d = OpenLayerScaledDisplay(kPictureW, kPictureH, f.windowW, f.windowH);
            ASSERT_NE(d, nullptr);
            Ok("setfillstyle", {FILLCOLOR});
            shape.draw(*this);
            const std::vector<uint32_t> shown = WindowRgb(d, f.windowW, f.windowH);
            ASSERT_EQ(shown.size(), size_t(f.windowW) * size_t(f.windowH));
            size_t uncovered = 0, first = 0;
            // The counter is raised after it is tested, so first keeps the index of the first
            // wrong pixel only. In a window 160 wide, index 165 is reported as 5,1.
            for (size_t i = 0; i < shown.size(); ++i)
                if (shown[i] != kFill && !uncovered++) first = i;
            EXPECT_EQ(uncovered, 0u) << "first at " << first % size_t(f.windowW) << "," << first / size_t(f.windowW);
            ASSERT_EQ(RefreshDisplay(L, d, 0), 0);
            // Comparing inside EXPECT_TRUE keeps the two pixel lists out of the failure message.
            EXPECT_TRUE(WindowRgb(d, f.windowW, f.windowH) == shown) << "a redraw shows it otherwise";
            // HasFailure stays true for the rest of the test once a check has failed, so saved
            // limits the output to one picture, taken at the first failing combination.
            if (HasFailure() && !saved) {
                vctest::SaveScreenshot(test_, X11WindowOf(d)->window, f.windowW, f.windowH,
                                       std::string("draw_scaled_whole_") + shape.name);
                saved = true;
            }
            // Each combination opens a display of its own, so this one goes before the next is
            // opened. Brush 1 exists only after the DisplayBrush shape, which creates it anew for
            // every factor.
            FreeAllDisplays(L);
            if (std::string(shape.name) == "DisplayBrush") Ok("freebrush", {1});
        }
}

}  // namespace
}  // namespace drawtest
