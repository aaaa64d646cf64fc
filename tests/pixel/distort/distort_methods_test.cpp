// Coefficients and output geometry of the four distortion methods.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/runtime/memory.h"
#include "pixel/distort/distort.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Solved {
    int32_t error;
    int32_t x, y, width, height;
    std::vector<double> c;
};

Solved Solve(int32_t method, const std::vector<double>& args, int32_t w, int32_t h) {
    vcDistortImage source{w, h, nullptr, 0};
    vcDistortJob job{};
    job.method = method;
    job.argCount = int32_t(args.size());
    job.args = args.data();
    job.source = &source;
    job.outWidth = job.outHeight = job.outX = job.outY = -77;  // unset on failure
    SolveDistortion(&job);
    Solved s{job.error, job.outX, job.outY, job.outWidth, job.outHeight, {}};
    if (job.error) {
        EXPECT_EQ(job.coefficients, nullptr);
        EXPECT_EQ(job.outWidth, -77);
        return s;
    }
    const int count = method == DISTORT_PERSPECTIVE ? 9 : method == DISTORT_ARC ? 5 : method == DISTORT_POLAR ? 8 : 10;
    s.c.assign(job.coefficients, job.coefficients + count);
    FreeHostMem(job.coefficients);
    return s;
}

std::vector<double> Corners(double w, double h, const double to[8]) {
    return {0, 0, to[0], to[1], w, 0, to[2], to[3], w, h, to[4], to[5], 0, h, to[6], to[7]};
}

TEST(DistortMethods, WrongCountsAndValues) {
    struct Case {
        const char* name;
        int32_t method;
        std::vector<double> args;
    };
    const double line[8] = {0, 0, 10, 10, 20, 20, 30, 30};
    const Case cases[] = {
        {"barrel 3", DISTORT_BARREL, {0, 0, 1}},
        {"barrel 5", DISTORT_BARREL, {0, 0, 0, 1, 2}},
        {"barrel 0", DISTORT_BARREL, {}},
        {"barrel 11", DISTORT_BARREL, std::vector<double>(11, 0.5)},
        {"polar 3", DISTORT_POLAR, {10, 0, 5}},
        {"polar 7", DISTORT_POLAR, std::vector<double>(7, 1)},
        {"polar rmin below 0", DISTORT_POLAR, {10, -0.01}},
        {"polar rmin at rmax", DISTORT_POLAR, {10, 10}},
        {"polar rmax -2", DISTORT_POLAR, {-2}},
        {"arc 0", DISTORT_ARC, {}},
        {"arc 5", DISTORT_ARC, {90, 0, 20, 10, 1}},
        {"arc below 1e-6 degrees", DISTORT_ARC, {5e-7}},
        {"arc top radius 0", DISTORT_ARC, {90, 0, 0}},
        {"perspective 15", DISTORT_PERSPECTIVE, std::vector<double>(15, 1)},
        {"perspective 0", DISTORT_PERSPECTIVE, {}},
        {"perspective collinear", DISTORT_PERSPECTIVE, Corners(8, 6, line)},
        {"unknown method", 5, {1, 2, 3, 4}},
        // Boxes that no image can have: not finite, or a side beyond 2^31 - 1.
        {"polar huge radius", DISTORT_POLAR, {1e10}},
        {"polar NaN radius", DISTORT_POLAR, {NAN}},
        {"arc NaN angle", DISTORT_ARC, {NAN}},
        {"perspective infinite", DISTORT_PERSPECTIVE, {0, 0, INFINITY, 0, 8, 0, 8, 0, 8, 6, 8, 6, 0, 6, 0, 6}},
        // A fit whose source origin lies on the horizon: its inverse is singular.
        {"perspective singular inverse", DISTORT_PERSPECTIVE, {0, 1, 0, 0, 5, 5.5, 10, 0, 10, 11, 0, 10, 10, 10.5, 10, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(Solve(c.method, c.args, 8, 6).error, 1055) << c.name;
    vcDistortJob job{};
    vcDistortImage source{8, 6, nullptr, 0};
    job.method = DISTORT_BARREL;
    job.argCount = -4;
    job.source = &source;
    SolveDistortion(&job);
    EXPECT_EQ(job.error, 1055);
}

TEST(DistortMethods, OutOfMemory) {
    FailHostAllocationAt(1);  // the coefficients
    EXPECT_EQ(Solve(DISTORT_BARREL, {0, 0, 0, 1}, 8, 6).error, 1000);
    const double own[8] = {0, 0, 8, 0, 8, 6, 0, 6};
    FailHostAllocationAt(2);  // the least-squares matrix
    EXPECT_EQ(Solve(DISTORT_PERSPECTIVE, Corners(8, 6, own), 8, 6).error, 1000);
    FailHostAllocationAt(5);  // one of its rows
    EXPECT_EQ(Solve(DISTORT_PERSPECTIVE, Corners(8, 6, own), 8, 6).error, 1000);
    FailHostAllocationAt(11);  // the solver's work arrays: the system counts as unsolved
    EXPECT_EQ(Solve(DISTORT_PERSPECTIVE, Corners(8, 6, own), 8, 6).error, 1055);
    FailHostAllocationAt(0);
}

TEST(DistortMethods, Barrel) {
    Solved s = Solve(DISTORT_BARREL, {1, 2, 3, 4}, 10, 20);
    ASSERT_EQ(s.error, 0);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.width, 10);
    EXPECT_EQ(s.height, 20);
    // s = 2 / min(w, h) = 0.2; the b-set repeats the a-set; centre of the middle pixel.
    const double expect[10] = {1 * std::pow(0.2, 3), 2 * 0.2 * 0.2, 3 * 0.2, 4, 1 * std::pow(0.2, 3),
                               2 * 0.2 * 0.2,         3 * 0.2,      4,       4.5, 9.5};
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(s.c[size_t(i)], expect[i]) << i;

    s = Solve(DISTORT_BARREL, {0, 0, 0, 1, 0, 0, 0, 2, 3.5, 7}, 10, 20);
    ASSERT_EQ(s.error, 0);
    EXPECT_EQ(s.c[3], 1);
    EXPECT_EQ(s.c[7], 2);
    EXPECT_EQ(s.c[8], 3.5);
    EXPECT_EQ(s.c[9], 7);
    s = Solve(DISTORT_BARREL, {0, 0, 0, 1, 2, 3}, 10, 20);
    EXPECT_EQ(s.c[8], 2);
    EXPECT_EQ(s.c[9], 3);
}

TEST(DistortMethods, PolarDefaultsAndRadii) {
    // Without numbers: the largest disc about the image centre, a full turn
    // from -180 degrees, the box +- radius about the origin.
    Solved s = Solve(DISTORT_POLAR, {}, 40, 20);
    ASSERT_EQ(s.error, 0);
    EXPECT_EQ(s.c[0], 10);
    EXPECT_EQ(s.c[1], 0);
    EXPECT_EQ(s.c[2], 0);
    EXPECT_EQ(s.c[3], 0);
    EXPECT_DOUBLE_EQ(s.c[4], -kPi);
    EXPECT_DOUBLE_EQ(s.c[5], kPi);
    EXPECT_DOUBLE_EQ(s.c[6], 40 / (2 * kPi));
    EXPECT_EQ(s.c[7], 2);
    EXPECT_EQ(s.x, -11);  // floor(-10 - 0.5)
    EXPECT_EQ(s.y, -11);
    EXPECT_EQ(s.width, 22);  // ceil(10 + 11 + 0.5)
    EXPECT_EQ(s.height, 22);

    // rmax -1: to the farthest corner of the image from its centre.
    s = Solve(DISTORT_POLAR, {-1}, 40, 20);
    ASSERT_EQ(s.error, 0);
    EXPECT_DOUBLE_EQ(s.c[0], std::sqrt(20.0 * 20 + 10 * 10));
    EXPECT_EQ(s.x, -23);
    EXPECT_EQ(s.width, 46);

    // A centre given: the box lies about it.
    s = Solve(DISTORT_POLAR, {5, 1, 30, 40}, 40, 20);
    ASSERT_EQ(s.error, 0);
    EXPECT_EQ(s.x, 24);  // floor(25 - 0.5)
    EXPECT_EQ(s.y, 34);
    EXPECT_EQ(s.width, 12);  // ceil(35 - 24 + 0.5)
    EXPECT_EQ(s.c[7], 5);    // h / (rmax - rmin)

    // Equal start and end angles cover a full turn.
    s = Solve(DISTORT_POLAR, {10, 0, 20, 10, 30, 30}, 40, 20);
    ASSERT_EQ(s.error, 0);
    EXPECT_DOUBLE_EQ(s.c[4], 30 * kPi / 180);
    EXPECT_DOUBLE_EQ(s.c[5], 30 * kPi / 180 + 2 * kPi);
    // Sizes still within 2^31 - 1 are the allocator's business.
    s = Solve(DISTORT_POLAR, {30000}, 40, 20);
    EXPECT_EQ(s.error, 0);
    EXPECT_EQ(s.width, 60002);
}

TEST(DistortMethods, Arc) {
    // A full turn closes the image into a ring: the box is the circle of radius c2.
    Solved s = Solve(DISTORT_ARC, {360}, 100, 20);
    ASSERT_EQ(s.error, 0);
    const double radius = 100 / (2 * kPi) + 19 * 0.5;
    EXPECT_DOUBLE_EQ(s.c[0], -kPi / 2);
    EXPECT_DOUBLE_EQ(s.c[2], radius);
    EXPECT_DOUBLE_EQ(s.c[1], 100);       // w * 2pi / c1
    EXPECT_DOUBLE_EQ(s.c[3], 20.0 / 19);  // h / c3
    EXPECT_DOUBLE_EQ(s.c[4], 49.5);
    EXPECT_EQ(s.x, int32_t(std::floor(-radius - 0.5)));
    EXPECT_EQ(s.y, s.x);
    EXPECT_EQ(s.width, int32_t(std::ceil(radius - s.x + 0.5)));
    EXPECT_EQ(s.height, s.width);

    // A quarter turn rotated by 90 degrees, with both radii: c3 = top - bottom.
    s = Solve(DISTORT_ARC, {90, 90, 50, 30}, 100, 20);
    ASSERT_EQ(s.error, 0);
    EXPECT_NEAR(s.c[0], 0, 1e-15);
    EXPECT_EQ(s.c[2], 50);
    EXPECT_DOUBLE_EQ(s.c[3], 20.0 / 20);
    // The arc spans -45..45 degrees: x from 30 cos 45 to 50, y within +-50 sin 45.
    EXPECT_EQ(s.x, int32_t(std::floor(30 * std::cos(kPi / 4) - 0.5)));
    EXPECT_EQ(s.width, int32_t(std::ceil(50 - s.x + 0.5)));
    EXPECT_EQ(s.y, int32_t(std::floor(-50 * std::sin(kPi / 4) - 0.5)));

    // Only the top radius: the ring's thickness keeps its proportion.
    s = Solve(DISTORT_ARC, {180, 0, 40}, 100, 20);
    ASSERT_EQ(s.error, 0);
    const double c2 = 100 / kPi + 9.5;
    EXPECT_DOUBLE_EQ(s.c[3], 20 / (19 * 40 / c2));
    // A tiny angle bends along a huge radius: the box passes 2^31.
    EXPECT_EQ(Solve(DISTORT_ARC, {2e-6}, 100, 20).error, 1055);
    // A huge angle ends (its quarter points repeat after a turn).
    EXPECT_EQ(Solve(DISTORT_ARC, {1e300}, 100, 20).error, 0);
}

TEST(DistortMethods, Perspective) {
    // The corners' own positions: one pixel more on every side.
    const double own[8] = {0, 0, 8, 0, 8, 6, 0, 6};
    Solved s = Solve(DISTORT_PERSPECTIVE, Corners(8, 6, own), 8, 6);
    ASSERT_EQ(s.error, 0);
    EXPECT_EQ(s.x, -1);
    EXPECT_EQ(s.y, -1);
    EXPECT_EQ(s.width, 10);
    EXPECT_EQ(s.height, 8);
    EXPECT_EQ(s.c[8], 1);

    // A pure scaling: c0 and c4 are the ratios of source to destination.
    const double twice[8] = {0, 0, 16, 0, 16, 12, 0, 12};
    s = Solve(DISTORT_PERSPECTIVE, Corners(8, 6, twice), 8, 6);
    ASSERT_EQ(s.error, 0);
    const double expect[8] = {0.5, 0, 0, 0, 0.5, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(s.c[size_t(i)], expect[i], 1e-12) << i;
    EXPECT_EQ(s.width, 18);
    EXPECT_EQ(s.height, 14);

    // Seen from behind: the first destination point beyond the horizon gives c8 = -1.
    const double tilted[8] = {0, 0, 8, 0, 7, 6, 1, 6};
    s = Solve(DISTORT_PERSPECTIVE, Corners(8, 6, tilted), 8, 6);
    ASSERT_EQ(s.error, 0);
    EXPECT_EQ(s.c[8], s.c[6] * 0 + s.c[7] * 0 + 1 < 0 ? -1 : 1);
}

}  // namespace
