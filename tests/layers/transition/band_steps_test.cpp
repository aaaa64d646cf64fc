// What single steps of the band effects draw, their step counts and sizes:
// each effect runs on a plain w x h picture, step by step, into a cleared
// bitmap, so every step shows exactly what it drew (repeats included).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/runtime/memory.h"
#include "layers/transition/band_model.h"
#include "layers/transition/transition_fixture.h"
#include "layers/transition/transition_registry.h"
#include "surface/bitmap.h"

namespace transitiontest {
namespace {

// The pixels one step drew, one byte a pixel.
using Drawn = std::vector<uint8_t>;

struct StepRun {
    int32_t stepCount = 0;
    int32_t speed = 0;  // as the set-up left it
    std::vector<Drawn> steps;
};

class BandStepTest : public TransitionTest {
protected:
    // Runs effect id to its end, or for at most keep steps when keep > 0.
    StepRun Run(int32_t id, int32_t speed, int32_t w, int32_t h, size_t keep = 0) {
        StepRun run;
        vcTransition ctx{};
        ctx.vm = L;
        ctx.effect = id;
        ctx.speed = ctx.speedGiven = speed;
        ctx.parameter = RANDOMPARAMETER;
        ctx.width = ctx.targetWidth = w;
        ctx.height = ctx.targetHeight = h;
        ctx.newImage = AllocColorBitMap(w, h, 0, nullptr);
        ctx.destBitMap = AllocColorBitMap(w, h, 0, nullptr);
        RectFillBitMap(ctx.newImage, 0, 0, w, h, 0xFFFFFF);
        const vcEffectInfo* info = GetEffectInfo(id);
        ctx.step = info->step;
        ctx.cleanup = info->cleanup;
        EXPECT_EQ(ctx.step(&ctx, nullptr), 0);
        run.stepCount = ctx.stepCount;
        run.speed = ctx.speed;
        ctx.phase = 1;
        for (int done = 0; !done && (keep == 0 || run.steps.size() < keep);) {
            RectFillBitMap(ctx.destBitMap, 0, 0, w, h, 0);
            EXPECT_EQ(ctx.step(&ctx, &done), 0);
            Drawn drawn(size_t(w * h));
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    drawn[size_t(y * w + x)] = (ReadMaskOrPixel(ctx.destBitMap, x, y, 0) & 0xFFFFFF) != 0;
            run.steps.push_back(std::move(drawn));
        }
        if (ctx.cleanup) ctx.cleanup(&ctx, 1);
        FreeHostMem(ctx.state);
        FreeColorBitMap(ctx.newImage);
        FreeColorBitMap(ctx.destBitMap);
        return run;
    }
    // The rows (or columns) a step drew, each only when drawn over its whole length.
    static std::vector<int32_t> Lines(const Drawn& d, int32_t w, int32_t h, bool rows) {
        std::vector<int32_t> lines;
        for (int32_t i = 0; i < (rows ? h : w); ++i) {
            bool whole = true;
            for (int32_t j = 0; j < (rows ? w : h) && whole; ++j) whole = d[size_t(rows ? i * w + j : j * w + i)];
            if (whole) lines.push_back(i);
        }
        return lines;
    }
    static std::vector<std::vector<int32_t>> AllLines(const StepRun& run, int32_t w, int32_t h, bool rows) {
        std::vector<std::vector<int32_t>> out;
        for (const Drawn& d : run.steps) out.push_back(Lines(d, w, h, rows));
        return out;
    }
};

using LineList = std::vector<std::vector<int32_t>>;

TEST_F(BandStepTest, LinesComeInterlacedWhateverTheSpeed) {
    struct Case {
        int32_t id, w, h;
        bool rows;
        LineList lines;
    } cases[] = {
        {36, 6, 5, true, {{0}, {2}, {4}, {4}, {3}, {1}}},
        {36, 6, 4, true, {{0}, {2}, {3}, {3}, {1}}},
        {35, 6, 5, true, {{0, 3}, {1, 2}, {0, 4}, {0, 4}}},
        {37, 5, 6, false, {{0}, {2}, {4}, {4}, {3}, {1}}},
        {34, 5, 6, false, {{0, 3}, {1, 2}, {0, 4}, {0, 4}}},
    };
    for (const Case& c : cases)
        for (int32_t speed : {-1, -3, 1, 1000}) {
            const StepRun run = Run(c.id, speed, c.w, c.h);
            EXPECT_EQ(AllLines(run, c.w, c.h, c.rows), c.lines) << c.id << " speed " << speed;
            EXPECT_EQ(size_t(run.stepCount), c.lines.size()) << c.id;
        }
}

TEST_F(BandStepTest, CurtainsBandsAndSteps) {
    const StepRun open = Run(24, -1, 100, 4);
    EXPECT_EQ(open.stepCount, 26);
    ASSERT_EQ(open.steps.size(), 26u);
    EXPECT_EQ(Lines(open.steps.front(), 100, 4, false), (std::vector<int32_t>{49, 50}));
    EXPECT_EQ(Lines(open.steps.back(), 100, 4, false), (std::vector<int32_t>{0, 1, 98, 99}));
    // Too big a step closes with 1, not with the half.
    EXPECT_EQ(Run(25, 200, 100, 4).speed, 1);
    const StepRun hopen = Run(26, 1000, 4, 100);
    EXPECT_EQ(hopen.speed, 25);
    EXPECT_EQ(hopen.stepCount, 2);
    EXPECT_EQ(hopen.steps.size(), 2u);
}

TEST_F(BandStepTest, BlindsBarsAndQuarters) {
    const StepRun blinds = Run(14, -1, 10, 100);
    EXPECT_EQ(blinds.speed, 1);
    EXPECT_EQ(blinds.stepCount, 8);
    ASSERT_EQ(blinds.steps.size(), 8u);
    // 13 stripes: rows 0, 8, ..., 96, each opening from its top edge.
    std::vector<int32_t> first;
    for (int32_t i = 0; i <= 12; ++i) first.push_back(8 * i);
    EXPECT_EQ(Lines(blinds.steps[0], 10, 100, true), first);
    const StepRun wide = Run(18, 1000, 10, 300);
    EXPECT_EQ(wide.speed, 64);
    EXPECT_EQ(wide.steps.size(), 2u);

    const StepRun bars = Run(28, -1, 40, 40);
    EXPECT_EQ(bars.stepCount, 13);
    EXPECT_EQ(bars.steps.size(), 13u);
    // The 8 columns right of the two full bands appear whole at once.
    EXPECT_EQ(Lines(bars.steps[0], 40, 40, false), (std::vector<int32_t>{0, 16, 32, 33, 34, 35, 36, 37, 38, 39}));
    EXPECT_EQ(Run(28, -2, 40, 40).stepCount, CountSteps(23, 3, 0));

    // On an odd width the last column fills like the right half.
    for (int32_t speed : {-1, 1, 2}) {
        const StepRun q = Run(29, speed, 9, 20);
        for (const Drawn& d : q.steps)
            for (int32_t y = 0; y < 20; ++y) EXPECT_EQ(d[size_t(y * 9 + 8)], d[size_t(y * 9 + 7)]) << y;
    }
}

TEST_F(BandStepTest, PuzzleTilesComeInAShuffledPermutation) {
    srand48(99);
    // 42 x 23 in tiles of 5: 9 x 5 tiles, each partly on the picture.
    const StepRun run = Run(82, 5, 42, 23);
    EXPECT_EQ(run.stepCount, 45);
    std::vector<int32_t> tiles;
    for (const Drawn& d : run.steps) {
        const auto first = std::find(d.begin(), d.end(), 1);
        ASSERT_NE(first, d.end());
        const int32_t at = int32_t(first - d.begin());
        tiles.push_back(at % 42 / 5 + at / 42 / 5 * 9);
        EXPECT_EQ(std::count(d.begin(), d.end(), 1), std::min(5, 42 - at % 42) * std::min(5, 23 - at / 42));
    }
    std::vector<int32_t> sorted = tiles;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < 45; ++i) EXPECT_EQ(sorted[size_t(i)], i);
    // The same seed gives the model's order.
    srand48(99);
    EXPECT_EQ(tiles, bandmodel::PuzzleOrder(45));

    const StepRun fast = Run(82, -2, 40, 10);
    EXPECT_EQ(fast.speed, 5);
    // 9 x 3 tiles; the ninth column and the third row lie wholly outside:
    // their 11 steps draw nothing but still count.
    EXPECT_EQ(fast.stepCount, 27);
    EXPECT_EQ(std::count_if(fast.steps.begin(), fast.steps.end(),
                            [](const Drawn& d) { return std::count(d.begin(), d.end(), 1) == 0; }),
              11);
    EXPECT_EQ(Run(82, -1, 3, 4).steps.size(), 1u);
}

TEST_F(BandStepTest, SpiralSpeedsAndItsFirstColumn) {
    struct Case {
        int32_t speed, used;
    } cases[] = {{-1, 10}, {-2, 15}, {-3, 5}, {40, 30}, {-4, 1}, {0, 1}, {7, 7}};
    for (const Case& c : cases) EXPECT_EQ(Run(105, c.speed, 20, 20).speed, c.used) << c.speed;
    const StepRun run = Run(105, -3, 700, 600, 122);
    for (int32_t k = 0; k < 3; ++k) {
        const Drawn& d = run.steps[size_t(k)];
        EXPECT_EQ(std::count(d.begin(), d.end(), 1), 101 * 5);
        EXPECT_EQ(d[size_t((5 * k) * 700 + 599)], 1);
        EXPECT_EQ(d[size_t((5 * k) * 700 + 598)], 0);
    }
    // pos runs 0, 5, ..., 595, then is clamped to 599: a single row; then
    // the bottom row starts leftward of the column.
    const Drawn& end = run.steps[120];
    EXPECT_EQ(std::count(end.begin(), end.end(), 1), 101);
    EXPECT_EQ(end[size_t(599 * 700 + 599)], 1);
    const Drawn& turn = run.steps[121];
    EXPECT_EQ(std::count(turn.begin(), turn.end(), 1), 5 * 101);
    EXPECT_EQ(turn[size_t(499 * 700 + 594)], 1);
    EXPECT_EQ(turn[size_t(599 * 700 + 598)], 1);
    // Every size ends, the smallest included, and draws the whole picture.
    for (int32_t side : {1, 2, 3, 7, 13})
        for (int32_t speed : {-1, 1, 30}) {
            const StepRun small = Run(105, speed, side, side + 1);
            EXPECT_EQ(size_t(small.stepCount), small.steps.size()) << side;
            Drawn all(size_t(side * (side + 1)), 0);
            for (const Drawn& d : small.steps)
                for (size_t i = 0; i < d.size(); ++i) all[i] |= d[i];
            EXPECT_EQ(std::count(all.begin(), all.end(), 1), side * (side + 1)) << side;
        }
}

TEST_F(BandStepTest, SwissQuadRectSplitAndUpNDown) {
    const StepRun swiss = Run(106, 10, 400, 300);
    EXPECT_EQ(swiss.stepCount, 20);
    EXPECT_EQ(swiss.steps.size(), 20u);
    const Drawn& d = swiss.steps[0];
    EXPECT_EQ(std::count(d.begin(), d.end(), 1), 4 * 10 * 8);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{390, 0}, std::pair{0, 292}, std::pair{390, 292}}) {
        EXPECT_EQ(d[size_t(y * 400 + x)], 1);
        EXPECT_EQ(d[size_t((y + 7) * 400 + x + 9)], 1);
    }

    // On an odd width the second rectangle is W2 + 1 to the right.
    const StepRun quad = Run(107, 4, 41, 20);
    const Drawn& q = quad.steps[0];
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(q[size_t(y * 41 + x)], q[size_t((y + 10) * 41 + x + 21)]);
    // A step of half the longer side ends the first pass at once.
    EXPECT_EQ(Run(107, 30, 40, 20).steps.size(), 2u);

    const StepRun split = Run(108, -1, 401, 3);
    EXPECT_EQ(split.speed, 3);
    EXPECT_EQ(Lines(split.steps[0], 401, 3, false), (std::vector<int32_t>{100, 101, 102, 301, 302, 303}));
    const StepRun quick = Run(108, 30, 80, 3);  // Q = 20 < 30
    EXPECT_EQ(quick.stepCount, 2);
    ASSERT_EQ(quick.steps.size(), 2u);
    EXPECT_EQ(std::count(quick.steps[1].begin(), quick.steps[1].end(), 1), 80 * 3);

    const StepRun up = Run(110, 30, 80, 300);
    EXPECT_EQ(up.stepCount, 41);
    ASSERT_EQ(up.steps.size(), 41u);
    EXPECT_EQ(std::count(up.steps[40].begin(), up.steps[40].end(), 1), 80 * 300);
    // A step longer than the picture still ends.
    EXPECT_EQ(Run(110, 30, 16, 10).steps.back(), Drawn(16 * 10, 1));
}

// Set-up short of memory: 1000 and nothing kept; PUZZLE also when its tile
// order or its placed flags cannot be had.
TEST_F(BandStepTest, ASetUpShortOfMemoryFailsCleanly) {
    struct Case {
        int32_t id;
        int64_t failAt;
    };
    std::vector<Case> cases;
    for (int32_t id : bandmodel::BandIds()) cases.push_back({id, 1});
    cases.push_back({82, 2});
    cases.push_back({82, 3});
    for (const Case& c : cases) {
        vcTransition ctx{};
        ctx.vm = L;
        ctx.effect = c.id;
        ctx.speed = -1;
        ctx.width = 40;
        ctx.height = 30;
        const vcEffectInfo* info = GetEffectInfo(c.id);
        FailHostAllocationAt(c.failAt);
        EXPECT_EQ(info->step(&ctx, nullptr), ERR_MEM) << c.id << " at " << c.failAt;
        FailHostAllocationAt(0);
        if (info->cleanup) info->cleanup(&ctx, 0);
        FreeHostMem(ctx.state);
    }
}

// A command whose puzzle cannot be set up leaves the display as it was.
TEST_F(BandStepTest, AFailedCommandLeavesTheDisplayAsItWas) {
    MakePictureBrush(1, 30, 20, false);
    SyncMirror();
    const Frame before = screen;
    for (int64_t n = 1;; ++n) {
        srand48(5);
        FailHostAllocationAt(n);
        const vcErrorCode err = Call("displaybrushfx", {1, 4, 4, Options({{"type", 82}})});
        FailHostAllocationAt(0);
        EXPECT_EQ(Brush(1)->lockCount, 0u);
        if (err == 0) break;
        EXPECT_TRUE(err == ERR_MEM || err == ERR_BITMAP) << err << " at " << n;
        EXPECT_EQ(screen, before) << n;
        ASSERT_LT(n, 50);
    }
    EXPECT_EQ(screen[size_t(23 * kScreen + 33)], PictureColour(29, 19) & 0xFFFFFF);
}

}  // namespace
}  // namespace transitiontest
