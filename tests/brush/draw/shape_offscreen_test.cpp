// Shapes drawn into a brush, its mask and its alpha channel selected as the
// output: exact pixels for plain boxes, lines and plots, coverage sums for
// anti-aliased shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "brush/draw/draw_fixture.h"

namespace drawtest {
namespace {

// Drawing commands are sent into a brush's picture, its mask or its alpha channel instead of the
// display, and the target is read back. Each test creates a brush, selects one of the three as
// output, draws, and ends the selection before it checks the brush's own bitmaps. Plain shapes are
// compared pixel by pixel, the anti-aliased circle by its summed brightness.
class ShapeOffscreen : public DrawTest {
protected:
    void TearDown() override {
        // Sent through Call with its result ignored, because a test that ran to its end has
        // already closed the selection, while one stopped by a failed ASSERT has not.
        Call("endselect");
        DrawTest::TearDown();
    }
    uint32_t Pixel(int32_t id, int32_t x, int32_t y) { return ReadMaskOrPixel(Brush(id)->bitmap, x, y, 0); }
};

TEST_F(ShapeOffscreen, BoxesLinesAndPlotsGoIntoTheSelectedBrush) {
    Ok("createbrush", {1, 32, 32, 0});
    Ok("selectbrush", {1});
    Ok("setfillstyle", {FILLCOLOR});
    Ok("box", {4, 4, 10, 6, RED});
    Ok("line", {0, 20, 31, 20, WHITE});
    Ok("plot", {30, 30, WHITE});
    Ok("readpixel", {30, 30});
    EXPECT_EQ(GetNumber(L, 1), WHITE);
    Ok("endselect");
    // Corners are inclusive: 10 wide from 4 ends at 13, 6 high from 4 ends at 9.
    EXPECT_EQ(Box(Brush(1)->bitmap, 0xFF0000), (std::vector<int32_t>{4, 4, 13, 9}));
    for (int x = 0; x < 32; ++x) EXPECT_EQ(Pixel(1, x, 20), 0xFFFFFFu) << x;
    EXPECT_EQ(Pixel(1, 30, 30), 0xFFFFFFu);
    EXPECT_EQ(Pixel(1, 30, 29), 0u);
    EXPECT_EQ(Picture(5, 5), 0u);  // the display's picture is untouched
}

TEST_F(ShapeOffscreen, AnAntialiasedCircleCoversItsArea) {
    Ok("createbrush", {1, 64, 64, 0});
    Ok("selectbrush", {1});
    SetAppletVersion(6, 0);
    Ok("setfillstyle", {FILLCOLOR});
    Ok("setformstyle", {ANTIALIAS});
    Ok("circle", {10, 10, 20, WHITE});
    Ok("endselect");
    double sum = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) sum += (Pixel(1, x, y) >> 16) / 255.0;
    // Edge pixels count by their red share, so the sum approximates the area: about 1257 for
    // radius 20, give or take 25.
    EXPECT_NEAR(sum, M_PI * 400, 0.02 * M_PI * 400);
}

TEST_F(ShapeOffscreen, ClsFillsTheBrush) {
    Ok("createbrush", {1, 8, 8, 0});
    Ok("selectbrush", {1});
    Ok("cls", {RED});
    Ok("endselect");
    EXPECT_EQ(Pixel(1, 7, 7), 0xFF0000u);
}

TEST_F(ShapeOffscreen, MasksAndAlphaChannelsTakeTheShapes) {
    Ok("createbrush", {1, 16, 16, 0});
    Ok("selectmask", {1});
    Ok("setmaskmode", {1});  // Cls clears every bit
    Ok("cls");
    // Back to mode 0 before the box, so that it sets bits in the mask that cls has just emptied.
    Ok("setmaskmode", {0});
    Ok("setfillstyle", {FILLCOLOR});
    Ok("box", {2, 2, 4, 4});
    Ok("endselect");
    vcBitMap* mask = Brush(1)->mask;
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(ReadMaskOrPixel(mask, 3, 3, 1), 1u);
    EXPECT_EQ(ReadMaskOrPixel(mask, 10, 10, 1), 0u);

    Ok("createbrush", {2, 16, 16, 0});
    Ok("selectalphachannel", {2});
    Ok("setalphaintensity", {0});
    Ok("cls");
    // The intensity is the value that gets written: cls laid down 0, the box now writes 200 over
    // pixels 2 to 5 each way.
    Ok("setalphaintensity", {200});
    Ok("box", {2, 2, 4, 4});
    Ok("endselect");
    vcBitMap* alpha = Brush(2)->alpha;
    ASSERT_NE(alpha, nullptr);
    auto at = [&](int x, int y) {
        uint32_t v = 0;
        WithBitMapLock(alpha, LOCKBITMAP_READ, [&](const vcBitMapLock& l) {
            // One byte per pixel, with rows rowLength apart rather than the picture's width.
            v = static_cast<const uint8_t*>(l.pixels)[y * l.rowLength + x];
        });
        return v;
    };
    EXPECT_EQ(at(3, 3), 200u);
    EXPECT_EQ(at(10, 10), 0u);
}

}  // namespace
}  // namespace drawtest
