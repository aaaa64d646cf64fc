// The geometry that places objects: bounds under a matrix, sizes that keep
// proportions, tiled fills and gradient fills.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/applet/gradient.h"
#include "display/graphics/scaled_size.h"
#include "display/graphics/tile_gradient.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/scale_rotate_matrix.h"

namespace {

TEST(TransformedBounds, TheBoxAroundTheTurnedCorners) {
    struct Case {
        const char* what;
        double m[4];
        double anchorX, anchorY;
        int32_t x, y, w, h;
    };
    // Every comparison with a NaN is false, so the x bounds stay at 100000 and -100000. That gives
    // x = 5 + 100000 and a width of -100000 - 100000 + 1 = -199999.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The corners are the outermost pixels, 0 and 9 for a size of 10, so doubling reaches 18 and
    // the width is 19, not 20. Anchors are shares of the size: 0.5 means 5, so the centred quarter
    // turn gives y' = 5 - (x - 5), from 1 to 10, and a top of 7 + 1 = 8.
    const Case cases[] = {
        {"identity", {1, 0, 0, 1}, 0, 0, 5, 7, 10, 10},
        {"doubled about the corner", {2, 0, 0, 2}, 0, 0, 5, 7, 19, 19},
        // Corners (0,0) .. (9,9) turned about (0,0): x' = y, y' = -x.
        {"quarter turn", {0, -1, 1, 0}, 0, 0, 5, -2, 10, 10},
        {"quarter turn about the centre", {0, -1, 1, 0}, 0.5, 0.5, 5, 8, 10, 10},
        {"half size about the centre", {0.5, 0, 0, 0.5}, 0.5, 0.5, 7, 9, 5, 5},
        // No corner compares, so the bounds keep their start values.
        {"not a number", {nan, 0, 0, 1}, 0, 0, 100005, 7, -199999, 10},
    };
    for (const Case& c : cases) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        GetTransformedBounds(5, 7, 10, 10, c.m, &x, &y, &w, &h, c.anchorX, c.anchorY);
        EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{c.x, c.y, c.w, c.h})) << c.what;
    }
    double identity[4];
    InitIdentityMatrix(identity);
    int32_t w = 0;
    GetTransformedBounds(0, 0, 3, 4, identity, nullptr, nullptr, &w, nullptr, 0, 0);  // outputs may be null
    EXPECT_EQ(w, 3);
    // The right corner lands at 2 * 1e300, far beyond an int32_t.
    const double huge[4] = {1e300, 0, 0, 1};
    int32_t x = 0;
    GetTransformedBounds(0, 0, 3, 4, huge, &x, nullptr, &w, nullptr, 0, 0);
    EXPECT_EQ(w, INT32_MAX);  // saturated, not wrapped
}

TEST(ComputeScaledSize, OneSideFollowsTheProportions) {
    struct Case {
        int32_t srcW, srcH, w, h;
        vcErrorCode error;
        int32_t outW, outH;
    };
    // The missing side is the given side times the source's ratio, rounded to nearest: a height of
    // 100 from 320 x 200 gives 100 * 320 / 200 = 160. In the last case 3000000 * 1000 is 3
    // billion, more than INT32_MAX. With both sides left open there is nothing to work from, which
    // is a usage error.
    const Case cases[] = {
        {320, 200, KEEPASPRAT, 100, 0, 160, 100},
        {321, 200, KEEPASPRAT, 101, 0, 162, 101},  // 162.105
        {200, 100, KEEPASPRAT, 3, 0, 6, 3},
        {4, 8, KEEPASPRAT, 3, 0, 2, 3},             // 1.5 rounds up
        {320, 200, 100, KEEPASPRAT, 0, 100, 63},    // 62.5 rounds up
        {300, 200, 100, KEEPASPRAT, 0, 100, 67},    // 66.67
        {320, 200, 50, 60, 0, 50, 60},              // both given: unchanged
        {0, 0, 50, 60, 0, 50, 60},                  // the source is not needed then
        {320, 200, 0, 100, ERR_BADDIMENSIONS, 0, 100},
        {320, 200, 100, -1, ERR_BADDIMENSIONS, 100, -1},
        {320, 200, KEEPASPRAT, KEEPASPRAT, ERR_WRONGUSAGE, KEEPASPRAT, KEEPASPRAT},
        // A source without a side has no proportions (and no division by 0).
        {320, 0, KEEPASPRAT, 100, ERR_BADDIMENSIONS, KEEPASPRAT, 100},
        {0, 200, 100, KEEPASPRAT, ERR_BADDIMENSIONS, 100, KEEPASPRAT},
        {1, 1, KEEPASPRAT, 2000000000, 0, 2000000000, 2000000000},
        {1, 1000, KEEPASPRAT, 2000000, 0, 2000, 2000000},
        {1000, 1, KEEPASPRAT, 3000000, 0, INT32_MAX, 3000000},  // saturates
    };
    for (const Case& c : cases) {
        // Both sides go in and come out through the same variables, so they are copied from the
        // case first. On an error they must keep what was passed in.
        int32_t w = c.w, h = c.h;
        EXPECT_EQ(ComputeScaledSize(c.srcW, c.srcH, &w, &h), c.error) << c.srcW << "x" << c.srcH << " " << c.w;
        EXPECT_EQ(w, c.outW) << c.srcW << "x" << c.srcH << " " << c.w;
        EXPECT_EQ(h, c.outH) << c.srcW << "x" << c.srcH << " " << c.w;
    }
}

// A source whose pixel at (x, y) is y * 100 + x.
std::vector<uint32_t> NumberedSource(int w, int h) {
    // Values are unique only while the width is at most 100. The 10 x 4 source used below stays
    // well within that.
    std::vector<uint32_t> s(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s[size_t(y) * w + x] = uint32_t(y * 100 + x);
    return s;
}

TEST(TileBitMap, CopiesRepeatFromThePhase) {
    const int srcW = 10, srcH = 4;
    const std::vector<uint32_t> src = NumberedSource(srcW, srcH);
    struct Case {
        int32_t phaseX, phaseY;
        int32_t startX, startY;  // source position of the first copy
    };
    // The start is the phase brought into the source's range, also for negative values: -3 becomes
    // 7 for a width of 10, 5 becomes 1 for a height of 4, and 25, -1 becomes 5, 3.
    const Case cases[] = {{0, 0, 0, 0}, {-3, 0, 7, 0}, {3, 5, 3, 1}, {-10, -4, 0, 0}, {25, -1, 5, 3}};
    // Neither side is a multiple of the source's, so the copies at the right and bottom edges are
    // cut short.
    const int w = 23, h = 9;
    for (const Case& c : cases) {
        // The largest source value is 309, so a pixel that was never written still shows 0xDEAD.
        std::vector<uint32_t> dst(size_t(w) * h, 0xDEAD);
        // The final 1 and the row length go with plain arrays of words. The bitmap test below
        // passes 0 for both.
        TileBitMap(dst.data(), 0, 0, w, h, src.data(), c.phaseX, c.phaseY, srcW, srcH, 1, srcW);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = (c.startX + x) % srcW, sy = (c.startY + y) % srcH;
                ASSERT_EQ(dst[size_t(y) * w + x], uint32_t(sy * 100 + sx))
                    << "phase " << c.phaseX << "," << c.phaseY << " at " << x << "," << y;
            }
    }
    // A negative size draws nothing.
    std::vector<uint32_t> dst(4, 7);
    TileBitMap(dst.data(), 0, 0, -2, 2, src.data(), 0, 0, srcW, srcH, 1, srcW);
    EXPECT_EQ(dst, std::vector<uint32_t>(4, 7));
}

TEST(TileBitMap, BitmapsAreTiledInsideTheRectangleOnly) {
    vcBitMap* src = AllocColorBitMap(4, 4, 0, nullptr);
    vcBitMap* dst = AllocColorBitMap(20, 12, 0, nullptr);
    ASSERT_TRUE(src && dst);
    RectFillBitMap(dst, 0, 0, 20, 12, 0xFF000000);
    RectFillBitMap(src, 0, 0, 4, 4, 0xFF00FF00);
    // Drawn after the green fill, which would otherwise cover it.
    RectFillBitMap(src, 0, 0, 1, 1, 0xFFFF0000);  // marks each copy's origin
    TileBitMap(dst, 2, 3, 11, 6, src, 1, 0, 4, 4, 0, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 2 && x < 13 && y >= 3 && y < 9;
            uint32_t expected = 0x000000;
            // The phase of 1 shifts each copy one pixel to the left, so the red origins fall on x
            // = 5 and 9 and on y = 3 and 7. The first column of the rectangle already shows source
            // column 1.
            if (inside) expected = ((x - 2 + 1) % 4 == 0 && (y - 3) % 4 == 0) ? 0xFF0000 : 0x00FF00;
            // Only the colour is compared, and the top byte is left out.
            ASSERT_EQ(ReadMaskOrPixel(dst, x, y, 0) & 0xFFFFFF, expected) << x << "," << y;
        }
    FreeColorBitMap(src);
    FreeColorBitMap(dst);
}

TEST(DrawGradient, FillsTheRectangleAndRefusesNoBitmap) {
    vcBitMap* dst = AllocColorBitMap(16, 8, 0, nullptr);
    ASSERT_NE(dst, nullptr);
    RectFillBitMap(dst, 0, 0, 16, 8, 0xFF000000);
    vcGradient g{};
    // Sets the defaults first, so the two colours must be assigned after it.
    InitGradientOptions(&g, 0);
    g.startColor = 0xFF0000;
    g.endColor = 0x0000FF;
    DrawGradient(dst, 4, 2, 8, 4, &g);
    // These two pixels lie just left of and just above the rectangle, which covers x 4 to 11 and y
    // 2 to 5.
    EXPECT_EQ(ReadMaskOrPixel(dst, 3, 2, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(ReadMaskOrPixel(dst, 4, 1, 0) & 0xFFFFFF, 0u);
    // Opposite corners are compared, so the colours should differ whether the gradient runs across
    // or down.
    const uint32_t first = ReadMaskOrPixel(dst, 4, 2, 0) & 0xFFFFFF, last = ReadMaskOrPixel(dst, 11, 5, 0) & 0xFFFFFF;
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, last);
    FreeColorBitMap(dst);

    // Without a bitmap the call must return after printing its message, which is compared whole,
    // line end included.
    testing::internal::CaptureStderr();
    DrawGradient(nullptr, 0, 0, 4, 4, &g);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR! DRAWGRADIENT() CALLED WITH DST=NULL!\n");
}

}  // namespace
