// TURNDOWN, ZOOMIN and ZOOMOUT step by step on whole pictures: the output
// starts as the old picture and after every step holds what the model's
// pieces, zoom rectangles and colour bands leave.
#include <gtest/gtest.h>

#include <string>

#include "display/bitmap/bitmap.h"
#include "layers/transition/scale_model.h"
#include "layers/transition/transition_fixture.h"
#include "layers/transition/transition_registry.h"
#include "platform/memory.h"

namespace transitiontest {
namespace {

using scalemodel::Rect;

uint32_t OldColour(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 3) & 0xFF) << 8 | 0x80;
}
uint32_t NewColour(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t((x * 5 + 1) & 0xFF) << 16 | uint32_t((y * 11 + 2) & 0xFF) << 8 | 0x33;
}

class FoldStepTest : public TransitionTest {
protected:
    // Runs the effect; every frame checked against next(k, expected).
    template <typename Next>
    std::string Check(int32_t id, int32_t speed, int32_t w, int32_t h, int32_t parameter, Next next) {
        vcTransition ctx{};
        ctx.vm = L;
        ctx.effect = id;
        ctx.speed = ctx.speedGiven = speed;
        ctx.parameter = parameter;
        ctx.width = ctx.targetWidth = w;
        ctx.height = ctx.targetHeight = h;
        ctx.newImage = AllocColorBitMap(w, h, 0, nullptr);
        ctx.oldImage = AllocColorBitMap(w, h, 0, nullptr);
        ctx.destBitMap = AllocColorBitMap(w, h, 0, nullptr);
        Frame expected(size_t(w * h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                WritePixelBitMap(ctx.newImage, x, y, NewColour(x, y), 0);
                WritePixelBitMap(ctx.oldImage, x, y, OldColour(x, y), 0);
                WritePixelBitMap(ctx.destBitMap, x, y, OldColour(x, y), 0);
                expected[size_t(y * w + x)] = OldColour(x, y) & 0xFFFFFF;
            }
        ctx.step = GetEffectInfo(id)->step;
        std::string fault;
        if (ctx.step(&ctx, nullptr) != 0) fault = "set-up failed";
        ctx.phase = 1;
        int32_t k = 0;
        for (int done = 0; !done && fault.empty();) {
            if (ctx.step(&ctx, &done) != 0) {
                fault = "step failed";
                break;
            }
            ++k;
            if (!next(k, expected)) {
                fault = "the run is longer than the model";
                break;
            }
            for (int32_t i = 0; i < w * h && fault.empty(); ++i)
                if ((ReadMaskOrPixel(ctx.destBitMap, i % w, i / w, 0) & 0xFFFFFF) != expected[size_t(i)])
                    fault = "pixel " + std::to_string(i % w) + "," + std::to_string(i / w) + " of step " +
                            std::to_string(k);
        }
        if (fault.empty() && next(k + 1, expected)) fault = "the run is shorter than the model";
        if (fault.empty() && ctx.stepCount != k) fault = "stepCount " + std::to_string(ctx.stepCount);
        FreeHostMem(ctx.state);
        FreeColorBitMap(ctx.newImage);
        FreeColorBitMap(ctx.oldImage);
        FreeColorBitMap(ctx.destBitMap);
        return fault;
    }
};

TEST_F(FoldStepTest, TurnDownFollowsTheFold) {
    struct Case {
        int32_t id, speed, w, h;
    } cases[] = {{128, 20, 7, 100},  {129, 20, 7, 101}, {130, 20, 100, 5}, {131, 20, 101, 5},
                 {128, -1, 37, 23},  {129, -1, 37, 23}, {130, -1, 37, 23}, {131, -1, 37, 23},
                 {128, 3, 37, 23},   {131, 3, 37, 23},  {129, 0, 4, 3},    {130, 1000, 9, 9}};
    for (const Case& c : cases) {
        const bool rows = c.id <= 129;
        const auto steps = scalemodel::TurnDown(c.id, c.speed, rows ? c.h : c.w);
        auto next = [&](int32_t k, Frame& e) {
            if (size_t(k) > steps.size()) return false;
            for (const scalemodel::Band& b : steps[size_t(k - 1)]) {
                const std::vector<int32_t> pick = rows ? scalemodel::Rows(b.srcCount, b.count)
                                                       : scalemodel::Columns(b.srcCount, b.count);
                for (int32_t j = 0; j < b.count && b.at + j < (rows ? c.h : c.w); ++j)
                    for (int32_t i = 0; i < (rows ? c.w : c.h); ++i) {
                        const int32_t line = b.from + pick[size_t(j)];
                        const int32_t x = rows ? i : b.at + j, y = rows ? b.at + j : i;
                        const int32_t sx = rows ? i : line, sy = rows ? line : i;
                        e[size_t(y * c.w + x)] = (b.isNew ? NewColour(sx, sy) : OldColour(sx, sy)) & 0xFFFFFF;
                    }
            }
            return true;
        };
        EXPECT_EQ(Check(c.id, c.speed, c.w, c.h, 0, next), "") << c.id << " " << c.w << "x" << c.h;
    }
}

TEST_F(FoldStepTest, TurnDownTopOnAHundredRows) {
    const auto steps = scalemodel::TurnDown(128, 20, 100);
    ASSERT_EQ(steps.size(), 5u);
    // The new top half in [0, 20), the old one in [20, 50).
    EXPECT_EQ(steps[0].size(), 2u);
    EXPECT_EQ(steps[0][1].at, 20);
    EXPECT_EQ(steps[0][1].count, 30);
    // The step before the middle draws the whole new top half, no old piece.
    ASSERT_EQ(steps[1].size(), 1u);
    EXPECT_EQ(steps[1][0].count, 50);
    for (size_t k : {2u, 3u, 4u}) EXPECT_EQ(steps[k][0].at, 50);
    EXPECT_EQ(steps[2][0].count, 10);
    EXPECT_EQ(steps[3][0].count, 30);
    EXPECT_EQ(steps[4][0].count, 50);
    const auto odd = scalemodel::TurnDown(129, 20, 101);
    EXPECT_EQ(odd[3][0].at, 101 - 80 + 1);
    EXPECT_EQ(odd[3][0].srcCount, 51);
}

TEST_F(FoldStepTest, ZoomInAndOutAroundTheCentre) {
    struct Case {
        int32_t id, speed, w, h, parameter;
    } cases[] = {{118, -1, 37, 23, 0x204060}, {118, 10, 40, 30, 0xFF00FF}, {118, 7, 23, 37, RANDOMPARAMETER},
                 {119, -1, 37, 23, 0},        {119, 10, 40, 30, 0},        {119, 100, 300, 400, 0},
                 {119, 3, 23, 37, 0},         {118, 0, 3, 2, 0x123456}};
    for (const Case& c : cases) {
        const int32_t m = std::max(c.w, c.h);
        const int32_t s = scalemodel::StepSize(c.speed, m, 60, 30, 120);
        const uint32_t colour = c.parameter == RANDOMPARAMETER ? 0u : uint32_t(c.parameter) & 0xFFFFFF;
        Rect prev{0, 0, c.w, c.h};
        auto fill = [&](Frame& e, int32_t x, int32_t y, int32_t fw, int32_t fh) {
            for (int32_t j = std::max(y, 0); j < std::min(y + fh, c.h); ++j)
                for (int32_t i = std::max(x, 0); i < std::min(x + fw, c.w); ++i) e[size_t(j * c.w + i)] = colour;
        };
        auto next = [&](int32_t k, Frame& e) {
            const int32_t pos = std::min(k * s, 2 * m);
            if ((k - 1) * s >= 2 * m) return false;
            const Rect z = scalemodel::ZoomAt(pos, c.w, c.h);
            auto source = [&](int32_t x, int32_t y) { return (pos > m ? NewColour(x, y) : OldColour(x, y)) & 0xFFFFFF; };
            if (c.id == 119) {
                const auto cols = scalemodel::Columns(z.w, c.w), rows = scalemodel::Rows(z.h, c.h);
                for (int32_t y = 0; y < c.h; ++y)
                    for (int32_t x = 0; x < c.w; ++x)
                        e[size_t(y * c.w + x)] = source(z.x + cols[size_t(x)], z.y + rows[size_t(y)]);
                return true;
            }
            const auto cols = scalemodel::Columns(c.w, z.w), rows = scalemodel::Rows(c.h, z.h);
            for (int32_t y = 0; y < z.h; ++y)
                for (int32_t x = 0; x < z.w; ++x)
                    e[size_t((z.y + y) * c.w + z.x + x)] = source(cols[size_t(x)], rows[size_t(y)]);
            if (pos <= m) {
                fill(e, prev.x, prev.y, z.x - prev.x + 1, prev.h);
                fill(e, prev.x, prev.y, prev.w, z.y - prev.y + 1);
                fill(e, z.x + z.w - 1, prev.y, prev.x + prev.w + 1 - z.x - z.w, prev.h);
                fill(e, prev.x, z.y + z.h - 1, prev.w, prev.y + prev.h + 1 - z.y - z.h);
                prev = z;
            }
            return true;
        };
        EXPECT_EQ(Check(c.id, c.speed, c.w, c.h, c.parameter, next), "") << c.id << " " << c.w << "x" << c.h;
    }
    // The turning point keeps a picture of one line; a portrait keeps 3:4.
    const Rect turn = scalemodel::ZoomAt(40, 40, 30);
    EXPECT_EQ(turn.w, 1);
    EXPECT_EQ(turn.h, 1);
    const Rect portrait = scalemodel::ZoomAt(500, 300, 400);
    EXPECT_EQ(portrait.h, 100);
    EXPECT_EQ(portrait.w, 76);
}

// Paints the whole picture scaled into r.
template <typename Colour>
void PutScaled(Frame& e, int32_t w, int32_t h, const Rect& r, Colour colour) {
    if (r.w < 1 || r.h < 1) return;
    const auto cols = scalemodel::Columns(w, r.w), rows = scalemodel::Rows(h, r.h);
    for (int32_t y = 0; y < r.h; ++y)
        for (int32_t x = 0; x < r.w; ++x)
            if (r.x + x >= 0 && r.y + y >= 0 && r.x + x < w && r.y + y < h)
                e[size_t((r.y + y) * w + r.x + x)] = colour(cols[size_t(x)], rows[size_t(y)]) & 0xFFFFFF;
}

TEST_F(FoldStepTest, CrushSqueezesTheOldPicture) {
    struct Case {
        int32_t id, speed, w, h;
    } cases[] = {{120, -1, 640, 4}, {121, -1, 37, 23}, {122, -1, 37, 23}, {123, 3, 37, 23},
                 {120, 0, 5, 3},    {121, -4, 5, 3},   {123, 1000, 9, 9}};
    for (const Case& c : cases) {
        const bool across = c.id <= 121;
        const int32_t e = across ? c.w : c.h, s = scalemodel::StepSize(c.speed, e, 60, 30, 120);
        auto next = [&](int32_t k, Frame& f) {
            if ((k - 1) * s >= e) return false;
            const int32_t d = k * s, n = std::min(d, e), o = std::max(e - d, 0);
            Rect fresh{}, old{};
            if (c.id == 120) fresh = {0, 0, n, c.h}, old = {d, 0, o, c.h};
            if (c.id == 121) fresh = {o, 0, n, c.h}, old = {0, 0, o, c.h};
            if (c.id == 122) fresh = {0, 0, c.w, n}, old = {0, d, c.w, o};
            if (c.id == 123) fresh = {0, o, c.w, n}, old = {0, 0, c.w, o};
            PutScaled(f, c.w, c.h, fresh, NewColour);
            PutScaled(f, c.w, c.h, old, OldColour);
            return true;
        };
        EXPECT_EQ(Check(c.id, c.speed, c.w, c.h, 0, next), "") << c.id << " " << c.w << "x" << c.h;
    }
}

TEST_F(FoldStepTest, FlipCoinClosesAndOpens) {
    struct Case {
        int32_t id, speed, w, h, parameter;
    } cases[] = {{124, 30, 7, 100, 0x00FF00}, {124, -1, 37, 23, RANDOMPARAMETER}, {125, 5, 37, 23, 0x123456},
                 {126, -1, 37, 23, 0xFF0000}, {127, 7, 37, 23, 0x0000FF},          {124, 0, 3, 4, 0x808080}};
    for (const Case& c : cases) {
        const bool rows = c.id <= 125;
        const int32_t e = rows ? c.h : c.w, s = scalemodel::StepSize(c.speed, e, 60, 30, 120);
        const uint32_t colour = c.parameter == RANDOMPARAMETER ? 0u : uint32_t(c.parameter);
        Rect prev{0, 0, c.w, c.h};
        auto fill = [&](Frame& f, int32_t x, int32_t y, int32_t fw, int32_t fh) {
            for (int32_t j = std::max(y, 0); j < std::min(y + fh, c.h); ++j)
                for (int32_t i = std::max(x, 0); i < std::min(x + fw, c.w); ++i) f[size_t(j * c.w + i)] = colour;
        };
        auto next = [&](int32_t k, Frame& f) {
            if ((k - 1) * s >= 2 * e) return false;
            const int32_t d = k * s, band = std::min(std::max(std::abs(d - e), 1), e);
            Rect r{0, 0, c.w, c.h};
            if (c.id == 124) r = {0, (c.h - band) / 2, c.w, band};
            if (c.id == 125) r = {0, c.h - band, c.w, band};
            if (c.id == 126) r = {(c.w - band) / 2, 0, band, c.h};
            if (c.id == 127) r = {c.w - band, 0, band, c.h};
            if (d <= e) {
                if (c.id == 124) {
                    fill(f, prev.x, prev.y, prev.w, r.y - prev.y + 1);
                    fill(f, prev.x, r.y + band - 1, prev.w, prev.y + prev.h + 1 - (r.y + band));
                }
                if (c.id == 125) fill(f, 0, prev.y, prev.w, prev.h - band);
                if (c.id == 126) {
                    fill(f, prev.x, prev.y, r.x - prev.x + 1, prev.h);
                    fill(f, r.x + band - 1, prev.y, prev.x + prev.w + 1 - (r.x + band), prev.h);
                }
                if (c.id == 127) fill(f, prev.x, 0, prev.w - band, prev.h);
                prev = r;
            }
            PutScaled(f, c.w, c.h, r, d <= e ? OldColour : NewColour);
            return true;
        };
        EXPECT_EQ(Check(c.id, c.speed, c.w, c.h, c.parameter, next), "") << c.id << " " << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace transitiontest
