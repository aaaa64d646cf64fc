// The blur worked out on a coarser grid against the full blur it stands
// in for: borders cut from it, soft edges, and the widest borders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "pixel/filters/coarse_blur.h"
#include "pixel/filters/convolve.h"

namespace {

// A plane of width x height with strokes of a letter-like shape: a
// 3-pixel bar, a filled block and a thin diagonal, around (cx, cy).
std::vector<uint8_t> Strokes(int32_t width, int32_t height, int32_t cx, int32_t cy) {
    std::vector<uint8_t> plane(size_t(width) * height, 0);
    auto set = [&](int32_t x, int32_t y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < width && y < height) plane[size_t(y) * width + x] = v;
    };
    for (int32_t y = -12; y <= 12; ++y)
        for (int32_t x = -10; x <= -8; ++x) set(cx + x, cy + y, 255);
    for (int32_t y = 4; y <= 12; ++y)
        for (int32_t x = 0; x <= 8; ++x) set(cx + x, cy + y, 200);
    for (int32_t i = 0; i <= 14; ++i) set(cx + i, cy - 12 + i / 2, 255);
    return plane;
}

// The full blur of the plane (ConvolvePixels' Gaussian), cut at 1 when asked.
std::vector<uint8_t> FullBlur(std::vector<uint8_t> plane, int32_t width, int32_t height, double radius, bool cut) {
    vcConvolveJob job{};
    job.width = width, job.height = height;
    job.alphaPixels = plane.data();
    job.alphaRowSize = width;
    job.radius = radius, job.sigma = radius / 3, job.mode = 'b';
    EXPECT_EQ(ConvolvePixels(&job), 0);
    if (cut)
        for (uint8_t& v : plane) v = v ? 255 : 0;
    return plane;
}

// The pixels of a cut plane with a neighbour across the cut: its edge.
int EdgePixels(const std::vector<uint8_t>& plane, int32_t width, int32_t height) {
    int count = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const bool in = plane[size_t(y) * width + x] != 0;
            bool edge = false;
            if (x > 0) edge |= (plane[size_t(y) * width + x - 1] != 0) != in;
            if (x + 1 < width) edge |= (plane[size_t(y) * width + x + 1] != 0) != in;
            if (y > 0) edge |= (plane[size_t(y - 1) * width + x] != 0) != in;
            if (y + 1 < height) edge |= (plane[size_t(y + 1) * width + x] != 0) != in;
            count += edge;
        }
    return count;
}

// Distance from (x, y) to the nearest pixel of `plane` whose cut differs
// from the pixel's own: how close to the edge of the cut shape it lies.
double EdgeDistance(const std::vector<uint8_t>& plane, int32_t width, int32_t height, int32_t x, int32_t y) {
    const bool inside = plane[size_t(y) * width + x] != 0;
    double best = 1e9;
    for (int32_t v = 0; v < height; ++v)
        for (int32_t u = 0; u < width; ++u)
            if ((plane[size_t(v) * width + u] != 0) != inside) best = std::min(best, std::hypot(u - x, v - y));
    return best;
}

// Wide borders cut from the coarse blur: the full blur's shape, apart from
// pixels by its very edge.
TEST(CoarseBlur, CutShapesFollowTheFullBlur) {
    struct Case {
        double radius;
        int32_t factor;
    } cases[] = {{33, 2}, {40, 2}, {70, 3}, {120, 4}};
    for (const Case& c : cases) {
        const auto e = int32_t(c.radius);
        const int32_t width = 2 * e + 30, height = 2 * e + 26;
        std::vector<uint8_t> coarse = Strokes(width, height, width / 2, height / 2);
        const std::vector<uint8_t> full = FullBlur(coarse, width, height, c.radius, true);
        ASSERT_EQ(CoarseBlurAlphaPlane(coarse.data(), width, width, height, c.radius, c.radius / 3, c.factor, true), 0);
        int differ = 0, inside = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t v = coarse[size_t(y) * width + x];
                ASSERT_TRUE(v == 0 || v == 255);
                inside += v != 0;
                if ((v != 0) == (full[size_t(y) * width + x] != 0)) continue;
                ++differ;
                EXPECT_LE(EdgeDistance(full, width, height, x, y), c.factor + 0.5)
                    << "radius " << c.radius << " at " << x << "," << y;
            }
        EXPECT_GT(inside, 1000) << c.radius;
        // About as many as lie along its edge, each a step of the coarse grid at most.
        EXPECT_LE(differ, c.factor * EdgePixels(full, width, height) / 2) << c.radius;
    }
}

// The soft edge of a border: the full blur's levels within a few.
TEST(CoarseBlur, SoftEdgesFollowTheFullBlur) {
    const int32_t width = 140, height = 120;
    std::vector<uint8_t> disc(size_t(width) * height, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (std::hypot(x - 70, y - 60) <= 35) disc[size_t(y) * width + x] = 255;
    for (const double radius : {17.0, 25.0}) {
        std::vector<uint8_t> coarse = disc;
        const std::vector<uint8_t> full = FullBlur(disc, width, height, radius, false);
        ASSERT_EQ(CoarseBlurAlphaPlane(coarse.data(), width, width, height, radius, radius / 3, 2, false), 0);
        int worst = 0;
        for (size_t i = 0; i < coarse.size(); ++i) worst = std::max(worst, std::abs(coarse[i] - full[i]));
        EXPECT_LE(worst, 4) << radius;
    }
}

// The widest borders: a block of 110 x 50 in the middle of a plane of
// nearly two thousand pixels a side, grown by 908 on a grid 29 times
// coarser. Its weight spread by the Gaussian (deviation about 303) stays
// at a level of 1 or more to about 1.3 deviations from the middle
// (255 x 5500 / (2 pi 303^2) = 2.4 there), round, and nowhere near the
// plane's corners.
TEST(CoarseBlur, TheWidestBordersKeepTheBlursReach) {
    const int32_t e = 908, width = 1931, height = 1904;
    std::vector<uint8_t> plane(size_t(width) * height, 0);
    for (int32_t y = 925; y < 975; ++y)
        for (int32_t x = 911; x < 1021; ++x) plane[size_t(y) * width + x] = 255;
    ASSERT_EQ(CoarseBlurAlphaPlane(plane.data(), width, width, height, e, e / 3.0, (e + 31) / 32, true), 0);
    auto at = [&](int32_t x, int32_t y) { return plane[size_t(y) * width + x]; };
    struct Probe {
        int32_t dx, dy;
        uint8_t level;
    } probes[] = {{0, 0, 255},   {300, 0, 255}, {0, -300, 255}, {-200, 200, 255},
                  {500, 0, 0},   {0, 500, 0},   {330, 330, 0}};
    for (const Probe& p : probes) EXPECT_EQ(at(966 + p.dx, 950 + p.dy), p.level) << p.dx << "," << p.dy;
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(width - 1, height - 1), 0);
}

TEST(CoarseBlur, OutOfMemoryChangesNothing) {
    std::vector<uint8_t> plane = Strokes(80, 70, 40, 35);
    const std::vector<uint8_t> before = plane;
    for (int n = 1; n <= 3; ++n) {
        FailHostAllocationAt(n);
        EXPECT_EQ(CoarseBlurAlphaPlane(plane.data(), 80, 80, 70, 40, 40 / 3.0, 2, true), ERR_MEM) << n;
        FailHostAllocationAt(0);
        EXPECT_EQ(plane, before);
    }
}

}  // namespace
