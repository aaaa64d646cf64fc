// Transformed copies of clip regions: scaled rectangles stay rectangles,
// turned ones become filled outlines, shapes go through the matrix, and
// whatever lands left of or above the origin is cut off.
#include "display/graphics/clip_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "surface/bitmap_fixtures.h"
#include "surface/clip_region.h"
#include "surface/display.h"

namespace {

using bitmap_test::Bit;
using bitmap_test::NewMask;
using bitmap_test::SetBit;

// Feeds TransformClipRegion hand-made source regions and checks the position, size and mask bits
// of the new region it returns. Sources are plain stack records, and their masks stay owned by the
// test, while results are held by RegionPtr, whose deleter passes them to FreeClipRegionRecord.
// The arguments after the source are two matrices, two flags for display scaling, the anchor as
// fractions of the size, and the display that supplies the ratios. A null shape in the result
// means that it is still a plain rectangle.
struct RegionFree {
    void operator()(vcClipRegion* r) const { FreeClipRegionRecord(r); }
};
using RegionPtr = std::unique_ptr<vcClipRegion, RegionFree>;

// Value initialisation leaves the shape null, which is what makes this a rectangle.
vcClipRegion Box(int32_t x, int32_t y, int32_t w, int32_t h) {
    vcClipRegion r{};
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    return r;
}

std::vector<int32_t> Rect(const vcClipRegion* r) { return {r->x, r->y, r->width, r->height}; }

// Needs a region with a shape, since it reads the mask bit of each pixel within the region's width
// and height.
int CountBits(const vcClipRegion* r) {
    int n = 0;
    for (int32_t y = 0; y < r->height; ++y)
        for (int32_t x = 0; x < r->width; ++x) n += Bit(r->shape, x, y);
    return n;
}

const double kIdentity[4] = {1, 0, 0, 1};

TEST(ClipTransform, ScaledRectanglesStayRectangles) {
    struct Case {
        double sx, sy;
        std::vector<int32_t> expect;
    };
    // Position and size are both multiplied: 10, 20, 30, 40 by 2 and 3 gives 20, 60, 60, 120. In
    // the last row 12.5 becomes 12 and 37.5 becomes 37.
    const Case cases[] = {
        {2, 3, {20, 60, 60, 120}},
        {0.5, 0.5, {5, 10, 15, 20}},
        {1.25, 1, {12, 20, 37, 40}},  // truncated
    };
    const vcClipRegion box = Box(10, 20, 30, 40);
    for (const Case& c : cases) {
        const double m[4] = {c.sx, 0, 0, c.sy};
        RegionPtr r(TransformClipRegion(&box, m, m, 0, 0, 0.5, 0.5, nullptr));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Rect(r.get()), c.expect) << c.sx << "x" << c.sy;
        EXPECT_EQ(r->shape, nullptr);
        EXPECT_EQ(r->transformed, 1u);
    }
}

TEST(ClipTransform, AQuarterTurnFillsTheTurnedBox) {
    const vcClipRegion box = Box(40, 40, 20, 10);
    // The turn swaps the sides, 20 by 10 becoming 10 by 20. All 10 * 20 = 200 bits must be set, so
    // the outline fill may not lose an edge row or column.
    const double turn[4] = {0, -1, 1, 0};
    RegionPtr r(TransformClipRegion(&box, turn, turn, 0, 0, 0.5, 0.5, nullptr));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->shape, nullptr);
    EXPECT_EQ(r->width, 10);
    EXPECT_EQ(r->height, 20);
    EXPECT_EQ(CountBits(r.get()), 200);
}

TEST(ClipTransform, FortyFiveDegreesMakesADiamond) {
    const vcClipRegion box = Box(50, 50, 21, 21);
    const double c = std::sqrt(0.5);
    const double turn[4] = {c, -c, c, c};
    RegionPtr r(TransformClipRegion(&box, turn, turn, 0, 0, 0.5, 0.5, nullptr));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->shape, nullptr);
    // The diagonal of a 21 pixel square is 21 * 1.414, about 29.7, and the tolerance allows for
    // rounding. The middle of the top row is a tip of the diamond, while the corners of its
    // bounding box stay clear.
    EXPECT_NEAR(r->width, 29, 1);
    EXPECT_TRUE(Bit(r->shape, r->width / 2, r->height / 2));
    EXPECT_TRUE(Bit(r->shape, r->width / 2, 0));
    EXPECT_FALSE(Bit(r->shape, 0, 0));
    EXPECT_FALSE(Bit(r->shape, r->width - 1, r->height - 1));
    // The box's centre stays where it was.
    EXPECT_NEAR(r->x + r->width / 2.0, 60.5, 1.5);
}

TEST(ClipTransform, ShapesGoThroughTheMatrix) {
    vcClipRegion shaped = Box(4, 6, 8, 4);
    auto mask = NewMask(8, 4);
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 4; ++y) SetBit(mask.get(), x, y, true);  // left half
    shaped.shape = mask.get();
    const double twice[4] = {2, 0, 0, 2};
    RegionPtr r(TransformClipRegion(&shaped, twice, twice, 0, 0, 0, 0, nullptr));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->shape, nullptr);
    // Doubled about its top-left corner: the position stays.
    EXPECT_EQ(Rect(r.get()), std::vector<int32_t>({4, 6, 16, 8}));
    // Source columns 0 to 3 become 0 to 7, so column 8 is the first clear one. The 4 by 4 block of
    // bits grows to 8 by 8, or 64.
    EXPECT_TRUE(Bit(r->shape, 7, 7));
    EXPECT_FALSE(Bit(r->shape, 8, 0));
    EXPECT_EQ(CountBits(r.get()), 64);
    EXPECT_GT(r->shapeRowBytes, 0);
    EXPECT_TRUE(Bit(mask.get(), 0, 0));  // the source region keeps its shape
}

TEST(ClipTransform, DisplayScaleReplacesBothMatrices) {
    vcDisplay display{};
    display.scaleRatioX = 2;
    display.scaleRatioY = 0.5;
    const vcClipRegion box = Box(10, 20, 30, 40);
    const double turn[4] = {0, -1, 1, 0};
    // With both flags set the quarter turn is ignored and only the ratios count: x 10 * 2, y 20 *
    // 0.5, width 30 * 2, height 40 * 0.5. The null shape confirms that no turn took place.
    RegionPtr r(TransformClipRegion(&box, turn, turn, 1, 1, 0.5, 0.5, &display));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Rect(r.get()), std::vector<int32_t>({20, 10, 60, 20}));
    EXPECT_EQ(r->shape, nullptr);
}

TEST(ClipTransform, ShapesAtDisplayScaleMoveWithThePicture) {
    vcDisplay display{};
    display.scaleRatioX = display.scaleRatioY = 2;
    vcClipRegion shaped = Box(4, 6, 8, 4);
    auto mask = NewMask(8, 4);
    SetBit(mask.get(), 0, 0, true);
    shaped.shape = mask.get();
    RegionPtr r(TransformClipRegion(&shaped, kIdentity, kIdentity, 1, 1, 0, 0, &display));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Rect(r.get()), std::vector<int32_t>({8, 12, 16, 8}));
    // The single set bit becomes a 2 by 2 block.
    EXPECT_EQ(CountBits(r.get()), 4);
}

TEST(ClipTransform, ScaledPositionsUseTheDisplayRatios) {
    vcDisplay display{};
    display.scaleRatioX = 2;
    display.scaleRatioY = 3;
    const vcClipRegion box = Box(10, 20, 30, 40);
    // Only the first flag is set, so the ratios move the position to 10 * 2 and 20 * 3, while the
    // size follows the identity matrix and stays 30 by 40.
    RegionPtr r(TransformClipRegion(&box, kIdentity, kIdentity, 1, 0, 0, 0, &display));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Rect(r.get()), std::vector<int32_t>({20, 60, 30, 40}));
}

TEST(ClipTransform, WhatLandsBeforeTheOriginIsCutOff) {
    const vcClipRegion box = Box(0, 0, 20, 20);
    const double c = std::sqrt(0.5);
    const double turn[4] = {c, -c, c, c};
    // Turned about its centre at 10,10, the square reaches 20 * 0.707 = 14.1 pixels each way, so
    // its left tip would lie at -4.1. The part before 0 is dropped, which leaves about 24 of the
    // 28 columns.
    RegionPtr r(TransformClipRegion(&box, turn, turn, 0, 0, 0.5, 0.5, nullptr));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->shape, nullptr);
    EXPECT_EQ(r->x, 0);
    EXPECT_EQ(r->y, 0);
    EXPECT_LT(r->width, 28);
    // The diamond's centre is now near the top-left, its left tip gone.
    EXPECT_TRUE(Bit(r->shape, 5, 5));
}

}  // namespace
