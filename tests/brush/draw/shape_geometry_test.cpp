// Shape geometry point for point: ellipse polygons, arcs, rounded boxes,
// shadow directions, border polygons and line clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "brush/draw/draw_style.h"
#include "brush/draw/shape_geometry.h"
#include "brush/draw/shape_job.h"
#include "scene/display_options.h"

namespace {

const double kIdentity[4] = {1, 0, 0, 1};

class ShapeGeometry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitDrawState(), 0); }
    void TearDown() override { FreeDrawBuffers(nullptr); }
    std::vector<vcShapeDblPoint> Ellipse(int32_t r, int32_t start = 0, int32_t end = 360) {
        std::vector<vcShapeDblPoint> out(SHAPE_BUFFER_POINTS);
        out.resize(size_t(PolygoniseEllipse(out.data(), r, r, r, r, start, end, kIdentity, 1, 0, 0, 0)));
        return out;
    }
};

TEST_F(ShapeGeometry, TheStepFollowsTheRadius) {
    // Radius 2: a square of four points plus the closing one.
    const std::vector<vcShapeDblPoint> r2 = Ellipse(2);
    ASSERT_EQ(r2.size(), 5u);
    const double square[5][2] = {{4, 2}, {2, 0}, {0, 2}, {2, 4}, {4, 2}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r2[size_t(i)].x, square[i][0]) << i;
        EXPECT_EQ(r2[size_t(i)].y, square[i][1]) << i;
    }
    struct Case {
        int32_t radius;
        size_t points;  // 360 / step + 1
    };
    for (const Case c : {Case{3, 13}, Case{9, 13}, Case{10, 21}, Case{14, 21}, Case{15, 73}, Case{100, 73}})
        EXPECT_EQ(Ellipse(c.radius).size(), c.points) << c.radius;
    // 30-degree steps at radius 3: the second point lies at 30 degrees.
    const std::vector<vcShapeDblPoint> r3 = Ellipse(3);
    EXPECT_EQ(r3[1].x, std::floor(std::rint((3 + 3 * std::cos(M_PI / 6)) * 65536) / 65536));
    // A radius beyond 16 bits keeps the fine step, not a diamond.
    EXPECT_EQ(Ellipse(40000).size(), 73u);
}

TEST_F(ShapeGeometry, ArcsRunTheWayTheirFlagSays) {
    vcDisplayTransform t;
    InitDisplayTransform(&t);
    vcShapeJob job{};
    job.kind = SHAPE_ARC;
    job.radiusX = job.radiusY = 20;
    job.startAngle = 0;
    job.endAngle = 90;
    job.clockwise = 1;
    job.transform = &t;
    std::vector<vcShapeDblPoint> out(SHAPE_BUFFER_POINTS);
    int n = ShapeToPolygon(&job, 41, 41, out.data());
    // Bounds of the whole ellipse first, then east to south through the
    // lower right, closed through the centre.
    ASSERT_GT(n, 4);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[1].x, 40);
    EXPECT_EQ(out[2].x, 20);  // south first: the polygoniser walks up from 270
    EXPECT_EQ(out[2].y, 40);
    for (int i = 2; i < n; ++i) {
        EXPECT_GE(out[size_t(i)].x, 20) << i;
        EXPECT_GE(out[size_t(i)].y, 20) << i;
    }
    job.clockwise = 0;
    n = ShapeToPolygon(&job, 41, 41, out.data());
    bool upperLeft = false;
    for (int i = 2; i < n; ++i) upperLeft |= out[size_t(i)].x < 10 && out[size_t(i)].y < 10;
    EXPECT_TRUE(upperLeft);
    // Longer than a turn: the whole ellipse without the centre.
    EXPECT_EQ(Ellipse(20, 0, 400).size(), 73u);
}

TEST_F(ShapeGeometry, RoundedBoxesTurnCounterClockwise) {
    vcShapeJob job{};
    job.kind = SHAPE_BOX;
    for (int32_t& c : job.corners) c = 100;
    std::vector<vcShapeDblPoint> out(SHAPE_BUFFER_POINTS);
    const int n = ShapeToPolygon(&job, 40, 20, out.data());
    ASSERT_GT(n, 8);
    // Starts at the top of corner a (radius 10), ends where it began.
    EXPECT_EQ(out[0].x, 10);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_EQ(out[size_t(n - 1)].x, out[0].x);
    EXPECT_EQ(out[size_t(n - 1)].y, out[0].y);
    double area = 0;
    for (int i = 0; i + 1 < n; ++i) area += out[size_t(i)].x * out[size_t(i + 1)].y - out[size_t(i + 1)].x * out[size_t(i)].y;
    EXPECT_LT(area, 0);  // counter-clockwise with y down
}

TEST_F(ShapeGeometry, ShadowDirectionsSplitIntoOffsets) {
    struct Case {
        int32_t size, dir, shapeX, shapeY, shadowX, shadowY;
    };
    const Case cases[] = {
        {4, 3, 0, 0, 4, 4}, {4, 7, 4, 4, 0, 0}, {4, 9, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0},
        {4, 0, 0, 4, 0, 0}, {4, 1, 0, 4, 4, 0}, {4, 5, 4, 0, 0, 4}, {4, 6, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t sx = -1, sy = -1, dx = -1, dy = -1;
        SplitShadowDirection(c.size, c.dir, &sx, &sy, &dx, &dy);
        EXPECT_EQ(sx, c.shapeX) << c.dir;
        EXPECT_EQ(sy, c.shapeY) << c.dir;
        EXPECT_EQ(dx, c.shadowX) << c.dir;
        EXPECT_EQ(dy, c.shadowY) << c.dir;
    }
    int32_t w = 10, h = 10;
    GrowByShadowDirection(2, 4, &w, &h);
    EXPECT_EQ(w, 14);
    EXPECT_EQ(h, 10);
}

TEST_F(ShapeGeometry, BorderPolygons) {
    // A square grows by the border on every side.
    const double square[] = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
    std::vector<vcShapeIntPoint> out(8);
    int n = BuildBorderPolygon(square, 5, 2, out.data());
    ASSERT_EQ(n, 5);
    int32_t x0 = 100, y0 = 100, x1 = -100, y1 = -100;
    for (int i = 0; i < n; ++i) {
        x0 = std::min(x0, out[size_t(i)].x), y0 = std::min(y0, out[size_t(i)].y);
        x1 = std::max(x1, out[size_t(i)].x), y1 = std::max(y1, out[size_t(i)].y);
    }
    // Truncated from 2 * sqrt(2) along the diagonals: within a pixel.
    EXPECT_NEAR(x0, -2, 1);
    EXPECT_NEAR(y0, -2, 1);
    EXPECT_NEAR(x1, 12, 1);
    EXPECT_NEAR(y1, 12, 1);
    // Collinear vertices: their box grown by the border.
    const double line[] = {0, 0, 5, 5, 10, 10};
    n = BuildBorderPolygon(line, 3, 3, out.data());
    ASSERT_EQ(n, 5);
    EXPECT_EQ(out[0].x, -3);
    EXPECT_EQ(out[0].y, -3);
    EXPECT_EQ(out[2].x, 13);
    EXPECT_EQ(out[2].y, 13);
}

TEST_F(ShapeGeometry, LinesClipToARange) {
    struct Case {
        int32_t x1, y1, x2, y2, ok, rx1, ry1, rx2, ry2;
    };
    const Case cases[] = {
        {-5, 0, -5, 10, 0, -5, 0, -5, 10},  // wholly left: untouched
        {-10, 0, 10, 20, 1, 0, 10, 10, 20},
        {5, 5, 30, 30, 1, 5, 5, 20, 20},
    };
    for (const Case& c : cases) {
        int32_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        EXPECT_EQ(ClipLineToRange(&x1, &y1, &x2, &y2, 0, 20), c.ok);
        EXPECT_EQ(x1, c.rx1);
        EXPECT_EQ(y1, c.ry1);
        EXPECT_EQ(x2, c.rx2);
        EXPECT_EQ(y2, c.ry2);
    }
    int32_t corners[4] = {-5, 150, 50, 100};
    ClampCornerPercents(corners);
    EXPECT_EQ(corners[0], 0);
    EXPECT_EQ(corners[1], 100);
}

}  // namespace
