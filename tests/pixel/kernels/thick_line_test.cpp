/*
 * Checks DrawThickLine by comparing the set of pixels it plots with sets written by hand or made
 * by a slow reference walk. Draw uses a fresh target for each line, and Drawn keeps only
 * positions, so plotting order and level stay out of the comparison. Small shapes are stated
 * directly and drawn in both directions, while random lines are held against ReferenceThickLine,
 * which walks every step and clips pixel by pixel.
 */
#include "pixel/kernels/thick_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "pixel/kernels/plot_target.h"

using plot_target::Target;
using Points = std::set<std::pair<int, int>>;

namespace {

Points Drawn(const Target& t) {
    Points out;
    for (const auto& [p, level] : t.Plotted()) out.insert(p);
    return out;
}

Points Draw(int w, int h, int width, int x1, int y1, int x2, int y2) {
    Target t(w, h);
    t.ctx.lineWidth = width;
    DrawThickLine(&t.ctx, x1, y1, x2, y2);
    return Drawn(t);
}

// Every (x, y) with x in xs and y in ys.
Points Box(int x0, int x1, int y0, int y1) {
    Points out;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) out.insert({x, y});
    return out;
}

// The line as its steps describe it, every step walked, keeping the pixels
// inside a w x h target.
Points ReferenceThickLine(int width, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int w, int h) {
    Points out;
    auto plot = [&](int64_t x, int64_t y) {
        if (x >= 0 && y >= 0 && x < w && y < h) out.insert({int(x), int(y)});
    };
    int64_t dx = x2 - x1, dy = y2 - y1, adx = std::llabs(dx), ady = std::llabs(dy);
    double theta = std::atan2(double(ady), double(adx));
    if (adx < ady) {
        // A run of pixels along a row cuts the line at a slant, so the width is divided by the
        // sine of the slope angle to keep the thickness across the line. The offset -(n / 2) puts
        // the odd pixel of an even n on the low side: n = 4 covers x - 2 to x + 1.
        int64_t n = int64_t(std::trunc(width / std::sin(theta)));
        if (n == 0) n = 1;
        int64_t o = -(n / 2);
        int64_t y = y1 < y2 ? y1 : y2, yEnd = y1 < y2 ? y2 : y1, x = y1 < y2 ? x1 : x2;
        // With dx == 0 xStep comes out as -1, which has no effect: e starts at -ady and grows by
        // 0, so the branch that moves x is not entered.
        int64_t dir = y1 < y2 ? 1 : -1, xStep = dir * dx < 1 ? -1 : 1, e = 2 * adx - ady;
        for (int64_t i = 0; i < n; ++i) plot(x + o + i, y);
        while (y < yEnd) {
            ++y;
            if (e < 0) {
                e += 2 * adx;
            } else {
                x += xStep;
                e += 2 * (adx - ady);
            }
            for (int64_t i = 0; i < n; ++i) plot(x + o + i, y);
        }
    } else {
        int64_t n = int64_t(std::trunc(width / std::cos(theta)));
        // atan2(0, 0) is 0, so a single point would otherwise get n = width. For a real line a
        // negative n stays negative and the plotting loops do not run.
        if (n == 0 || (adx == 0 && ady == 0)) n = 1;
        int64_t o = -(n / 2);
        int64_t x = x1 <= x2 ? x1 : x2, xEnd = x1 <= x2 ? x2 : x1, y = x1 <= x2 ? y1 : y2;
        // Example (0, 0) to (5, 2): e starts at 4 - 5 = -1 and becomes 3, -3, 1, -5, -1, so y
        // moves at x = 2 and x = 4.
        int64_t dir = x1 <= x2 ? 1 : -1, yStep = dir * dy < 1 ? -1 : 1, e = 2 * ady - adx;
        for (int64_t i = 0; i < n; ++i) plot(x, y + o + i);
        while (x < xEnd) {
            ++x;
            if (e < 0) {
                e += 2 * ady;
            } else {
                y += yStep;
                e += 2 * (ady - adx);
            }
            for (int64_t i = 0; i < n; ++i) plot(x, y + o + i);
        }
    }
    return out;
}

}  // namespace

TEST(ThickLine, RunsAcrossTheLine) {
    Points fortyFive;
    for (int x = 5; x <= 8; ++x)
        for (int y = x - 2; y <= x + 2; ++y) fortyFive.insert({x, y});
    struct Case {
        const char* name;
        int width, x1, y1, x2, y2;
        Points want;
    } cases[] = {
        {"width 1 is Bresenham", 1, 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"width 0 is width 1", 0, 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"width 1, steep", 1, 1, 0, 2, 4, {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}}},
        {"width 4 horizontal", 4, 0, 10, 3, 10, Box(0, 3, 8, 11)},
        {"width 4 vertical", 4, 6, 1, 6, 3, Box(4, 7, 1, 3)},
        {"width 4 at 45 degrees covers x - 2 .. x + 2", 4, 5, 5, 8, 8, fortyFive},
        {"one point whatever the width", 9, 4, 4, 4, 4, {{4, 4}}},
        {"a negative width draws nothing", -3, 0, 0, 5, 2, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Draw(16, 16, c.width, c.x1, c.y1, c.x2, c.y2), c.want) << c.name;
        EXPECT_EQ(Draw(16, 16, c.width, c.x2, c.y2, c.x1, c.y1), c.want) << c.name << " reversed";
    }
}

TEST(ThickLine, LinesReachingOutsideDrawTheStepsInside) {
    // Lines that start or end far outside a small target: only the steps
    // that can reach it are walked, and they must give the pixels of the
    // full walk.
    std::mt19937 rng(11);
    const int w = 19, h = 13;
    for (int i = 0; i < 400; ++i) {
        // The cast comes before the subtraction because rng() is unsigned and would wrap instead
        // of going below zero.
        int x1 = int(rng() % 300) - 150, y1 = int(rng() % 300) - 150;
        int x2 = int(rng() % 300) - 150, y2 = int(rng() % 300) - 150;
        int width = int(rng() % 7);
        ASSERT_EQ(Draw(w, h, width, x1, y1, x2, y2), ReferenceThickLine(width, x1, y1, x2, y2, w, h))
            << width << ": " << x1 << "," << y1 << " -> " << x2 << "," << y2;
    }
}

TEST(ThickLine, HugeCoordinatesAndWidthsStayInsideTheTarget) {
    Target t(7, 5);
    // At 45 degrees this width spans about 3.04e9 pixels per column, and the ends lie 2^32 - 1
    // apart; neither fits in 32 bits.
    t.ctx.lineWidth = INT32_MAX;
    DrawThickLine(&t.ctx, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    DrawThickLine(&t.ctx, 3, INT32_MIN, 3, INT32_MAX);
    EXPECT_EQ(Drawn(t).size(), 35u);  // the band covers the whole target
    Target thin(7, 5);
    DrawThickLine(&thin.ctx, INT32_MIN, 2, INT32_MAX, 2);
    EXPECT_EQ(Drawn(thin), Box(0, 6, 2, 2));
}
