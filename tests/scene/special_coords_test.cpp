// Symbolic positions and the fixed-point arc polygons.
#include "scene/special_coords.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/bgpic.h"
#include "surface/clip_region.h"

namespace {

TEST(SpecialCoords, PositionsResolveInsideTheirArea) {
    struct Case {
        int32_t value, objectSize, areaSize;
        double anchor;
        int32_t x;
    };
    // Centring gives (640 - 100) / 2 = 270, and an offset added to the constant carries over: 280.
    // An odd remainder is rounded down, (101 - 100) / 2 = 0. An anchor moves the result by its
    // share of the object's size: 270 + 0.5 * 100 = 320.
    const Case cases[] = {
        {SPECIAL_CENTER, 100, 640, 0.0, 270},
        {SPECIAL_CENTER + 10, 100, 640, 0.0, 280},
        {SPECIAL_RIGHT, 100, 640, 0.0, 540},
        {SPECIAL_RIGHTOUT, 100, 640, 0.0, 640},
        {SPECIAL_LEFTOUT, 100, 640, 0.0, -100},
        {SPECIAL_LEFT - 4999, 100, 640, 0.0, -4999},
        {-5, 100, 640, 0.0, -5},
        {-95000, 100, 640, 0.0, -95000},  // between two bands
        {SPECIAL_CENTER, 100, 101, 0.0, 0},
        {SPECIAL_CENTER, 100, 640, 0.5, 320},
        {SPECIAL_TOP, 100, 640, 0.0, SPECIAL_TOP},  // a y constant is no x
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveSpecialX(c.value, c.objectSize, c.areaSize, c.anchor), c.x) << c.value << " " << c.anchor;
    EXPECT_EQ(ResolveSpecialY(SPECIAL_BOTTOMOUT, 10, 480, 0.0), 480);
    // A constant for x means nothing to the y function and comes back unchanged.
    EXPECT_EQ(ResolveSpecialY(SPECIAL_LEFT, 10, 480, 0.0), SPECIAL_LEFT);
}

TEST(SpecialCoords, AreaZeroIsTheRenderTargetOrItsClipRegion) {
    vcBGPic target{};
    target.width = 640;
    target.height = 480;
    // The shared state now points at a local variable, so it must be set back to null before the
    // test returns.
    GetBGPicState()->currentTarget = &target;
    EXPECT_EQ(ResolveSpecialX(SPECIAL_CENTER, 100, 0, 0.0), 270);
    vcClipRegion region{};
    region.x = 50;
    region.width = 200;
    region.y = 10;
    region.height = 20;
    target.clipRegion = &region;
    // With a clip region, its size and position replace the target's: 50 + (200 - 100) / 2 = 100
    // for x, and 10 + 20 - 5 = 25 for y.
    EXPECT_EQ(ResolveSpecialX(SPECIAL_CENTER, 100, 0, 0.0), 100);
    EXPECT_EQ(ResolveSpecialY(SPECIAL_BOTTOM, 5, 0, 0.0), 25);
    GetBGPicState()->currentTarget = nullptr;
}

TEST(SpecialCoords, TablesTakeTheExactValues) {
    // Angles are in degrees and 1024 stands for 1.0, so a cosine of -0.5 is -512.
    EXPECT_EQ(FixedCos(120), -512);
    EXPECT_EQ(FixedSin(30), 512);
    EXPECT_EQ(FixedSin(150), 512);
    EXPECT_EQ(FixedCos(60), 512);
    EXPECT_EQ(FixedCos(0), 1024);
    EXPECT_EQ(FixedSin(270), -1024);
    EXPECT_EQ(FixedCos(45), 724);  // 724.077...
    EXPECT_EQ(FixedCos(360), 1024);
}

TEST(SpecialCoords, ArcsAreClosedAsPies) {
    std::vector<vcPoint> points(400);
    // A full circle has one point per degree from 0 to 360, the last equal to the first, and no
    // centre point.
    ASSERT_EQ(BuildArcPoints(points.data(), 10, 10, 0, 360), 361);
    EXPECT_EQ(points[0].x, 20);
    EXPECT_EQ(points[0].y, 10);
    EXPECT_EQ(points[360].x, points[0].x);
    EXPECT_EQ(points[90].x, 10);
    EXPECT_EQ(points[90].y, 20);
    // The 91 arc points are followed by the centre (10, 10) and the first point again, which makes
    // 93.
    ASSERT_EQ(BuildArcPoints(points.data(), 10, 10, 0, 90), 93);
    EXPECT_EQ(points[91].x, 10);
    EXPECT_EQ(points[91].y, 10);
    EXPECT_EQ(points[92].x, 20);
    // A start after the end gives its first point and the pie's closing.
    ASSERT_EQ(BuildArcPoints(points.data(), 10, 10, 100, 90), 3);
}

TEST(SpecialCoords, PolygonsAreClippedAtOneEdge) {
    std::vector<vcPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {}};
    std::vector<vcPoint> out(8);
    // Side 0 keeps x >= 5: both corners at x 0 are replaced by crossings at x 5, so there are
    // still 4 points. The spare fifth entry of the input is not counted.
    ASSERT_EQ(ClipPolygonToEdge(4, square.data(), out.data(), 5, 0), 4);
    EXPECT_EQ(out[0].x, 5);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_EQ(out[1].x, 10);
    EXPECT_EQ(out[3].x, 5);
    EXPECT_EQ(out[3].y, 10);
    EXPECT_EQ(ClipPolygonToEdge(4, square.data(), out.data(), 20, 3), 4);  // all inside y <= 20
    EXPECT_EQ(ClipPolygonToEdge(4, square.data(), out.data(), 20, 1), 0);  // none at y >= 20
    // A side number outside the known ones yields no points.
    EXPECT_EQ(ClipPolygonToEdge(4, square.data(), out.data(), 0, 7), 0);
}

}  // namespace
