// Step sizes, step counts and allocation failures of STAR, CLOCKWIPE, SUN
// and the roll effects, and the clock hand's path on a 100 x 60 picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/runtime/memory.h"
#include "layers/transition/mask_model.h"
#include "layers/transition/transition_fixture.h"
#include "layers/transition/transition_registry.h"
#include "scene/async_draw.h"
#include "surface/bitmap.h"

namespace transitiontest {
namespace {

struct SetUpCase {
    const char* name;
    int32_t effect, width, height, speed;
    int32_t stepCount, stepSize;
};

vcErrorCode SetUpEffect(vcTransition* ctx, int32_t effect, int32_t w, int32_t h, int32_t speed) {
    ctx->effect = effect;
    ctx->width = w;
    ctx->height = h;
    ctx->speed = speed;
    return GetEffectInfo(effect)->step(ctx, nullptr);
}

void FreeEffect(vcTransition* ctx) {
    GetEffectInfo(ctx->effect)->cleanup(ctx, 0);
    FreeHostMem(ctx->state);
    ctx->state = nullptr;
}

TEST(MaskSetUp, StepSizesAndCounts) {
    const SetUpCase cases[] = {
        {"STAR square: 100 / 12, sizes 18, 26, ... up to 400", 98, 100, 100, -1, 49, 8},
        {"STAR tall: until the narrow side reaches four widths", 98, 23, 41, -1, 0, 3},
        {"STAR speed 0 and 500: 1 and 100", 98, 100, 100, 0, 0, 1},
        {"STAR speed 500", 98, 100, 100, 500, 0, 100},
        {"CLOCKWIPE NORMALSPEED", 97, 100, 60, -1, 0, 10},
        {"CLOCKWIPE speed 0 acts as 1", 97, 100, 60, 0, 0, 1},
        {"CLOCKWIPE speed 40 acts as 30", 97, 100, 60, 40, 0, 30},
        {"CLOCKWIPE FASTSPEED", 97, 100, 60, -2, 0, 15},
        {"SUN NORMALSPEED", 114, 100, 60, -1, 0, 8},
        {"SUN SLOWSPEED", 114, 640, 480, -3, 0, 26},
        {"ROLLTOP 480 rows: 2 a step", 84, 640, 480, -1, 240, 2},
        {"WALLPAPERTOP 480 rows", 86, 640, 480, -1, 240, 2},
        {"ROLLLEFT 640 columns, FASTSPEED", 85, 640, 480, -2, 128, 5},
        {"ROLL speed 12 is 2", 84, 640, 480, 12, 240, 2},
        {"ROLL speed 100 is 8", 84, 640, 480, 100, 60, 8},
        {"ROLL speed 3 is 1", 84, 640, 480, 3, 480, 1},
        {"ROLL: one step when the extent is at most the speed", 84, 20, 5, 40, 1, 8},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        vcTransition ctx{};
        ASSERT_EQ(SetUpEffect(&ctx, c.effect, c.width, c.height, c.speed), 0);
        // Counts of the shapes come from the model where the case gives none.
        int32_t count = c.stepCount;
        if (!count && c.effect != 84)
            count = int32_t(maskmodel::Shape(c.effect, c.speed, c.width, c.height).size());
        EXPECT_EQ(ctx.stepCount, count);
        EXPECT_EQ(ctx.speed, c.stepSize);
        EXPECT_EQ(ctx.stepIndex, 0);
        EXPECT_EQ(ctx.phase, 0);
        FreeEffect(&ctx);
    }
}

TEST(MaskSetUp, FailuresGiveTheirCodesAndFreeWhatWasMade) {
    struct Failure {
        int32_t effect;
        bool alpha, mask;
        int64_t call;
        vcErrorCode code;
    };
    // Allocations in order: the state; STAR, CLOCKWIPE and SUN then the
    // work bitmap, the shape mask, the filler's three buffers and the shape
    // alpha; the roll its colour bitmap, a second one when the new picture
    // has a mask or alpha plane, that mask or alpha channel and the profile.
    const Failure cases[] = {
        {98, false, false, 1, ERR_MEM},      {98, false, false, 2, ERR_BITMAP}, {98, false, false, 3, ERR_ALLOCMASK},
        {98, false, false, 4, ERR_MEM},      {98, true, false, 7, ERR_ALLOCALPHA}, {97, false, false, 1, ERR_MEM},
        {97, false, false, 5, ERR_MEM},      {97, true, false, 7, ERR_ALLOCALPHA}, {114, false, false, 6, ERR_MEM},
        {114, true, false, 7, ERR_ALLOCALPHA}, {84, false, false, 1, ERR_MEM},   {84, false, false, 2, ERR_BITMAP},
        {84, false, true, 3, ERR_BITMAP},
        {84, false, true, 4, ERR_ALLOCMASK},  {84, true, false, 4, ERR_ALLOCALPHA}, {87, false, false, 3, ERR_MEM},
    };
    vcBitMap* alpha = AllocAlphaChannel(30, 20, 1, nullptr, 0);
    vcBitMap* mask = AllocMask(nullptr, 30, 20, 1, nullptr, 0);
    for (const Failure& f : cases) {
        SCOPED_TRACE(testing::Message() << f.effect << " call " << f.call);
        vcTransition ctx{};
        ctx.newAlpha = f.alpha ? alpha : nullptr;
        ctx.newMask = f.mask ? mask : nullptr;
        FailHostAllocationAt(f.call);
        EXPECT_EQ(SetUpEffect(&ctx, f.effect, 30, 20, -1), f.code);
        FailHostAllocationAt(0);
        // The engine cleans up after a failed set-up; nothing may leak.
        if (ctx.state) FreeEffect(&ctx);
    }
    FreeAlphaChannel(alpha);
    FreeMask(mask);
}

// The hand of a 100 x 60 clock wipe at NORMALSPEED, read from the layer's
// transition mask frame by frame: the first triangle, the corner it turns
// at (99, 1), and the last sliver ending at (51, 0), with which the whole
// picture shows.
class MaskLayerSteps : public TransitionTest {
protected:
    void TearDown() override {
        FreeAllAsyncDraws(L);
        TransitionTest::TearDown();
    }
};

TEST_F(MaskLayerSteps, ClockHandSweepsFromTwelveRoundToOneRightOfIt) {
    constexpr int32_t kW = 100, kH = 60;
    display->layersOn = 1;
    MakePictureBrush(1, kW, kH, false);
    Ok("displaybrush", {1, 0, 0});
    Ok("hidelayer", {1});
    Ok("showlayerfx", {1, Options({{"type", 97}, {"speed", -1}, {"async", 1}, {"forcerealtimelayers", 1}})});
    PushValue(L, 1);
    const Kept handle = Keep();
    std::vector<maskmodel::Coverage> shapes;
    for (int calls = 0; calls < 100; ++calls) {
        Ok("asyncdrawframe", {handle});
        if (Num(1) == 1) break;
        vcBitMap* mask = bgpic->layers.head->displayPlacement->transitionMask;
        ASSERT_NE(mask, nullptr);
        maskmodel::Coverage c(size_t(kW * kH), 0);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) c[size_t(y * kW + x)] = ReadMaskOrPixel(mask, x, y, 1) != 0;
        shapes.push_back(c);
    }
    ASSERT_GE(shapes.size(), 6u);
    auto polygon = [&](std::vector<maskmodel::Pt> p) {
        maskmodel::Coverage c(size_t(kW * kH), 0);
        maskmodel::Fill(p, kW, kH, &c);
        return c;
    };
    auto covers = [](const maskmodel::Coverage& big, const maskmodel::Coverage& small) {
        for (size_t i = 0; i < big.size(); ++i)
            if (small[i] && !big[i]) return false;
        return true;
    };
    EXPECT_EQ(shapes[0], polygon({{50, 30}, {50, 0}, {60, 0}, {50, 30}}));
    // The fifth step passes the corner: from (90, 0) over it to (99, 1).
    const maskmodel::Coverage corner = polygon({{50, 30}, {90, 0}, {99, 0}, {99, 1}, {50, 30}});
    EXPECT_FALSE(covers(shapes[3], corner));
    EXPECT_TRUE(covers(shapes[4], corner));
    // 31 triangles: 5 to the corner, 6 down the right side, 10 along the
    // bottom, 6 up the left side and 4 back to (44, 0); the 32nd step
    // draws the sliver to (51, 0) and shows everything.
    ASSERT_EQ(shapes.size(), 32u);
    EXPECT_TRUE(covers(shapes[30], polygon({{50, 30}, {34, 0}, {44, 0}, {50, 30}})));
    EXPECT_FALSE(covers(shapes[30], polygon({{50, 30}, {44, 0}, {51, 0}, {50, 30}})));
    EXPECT_EQ(std::count(shapes[31].begin(), shapes[31].end(), 1), kW * kH);
    EXPECT_EQ(bgpic->layers.head->hidden, 0);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kScreen; ++x)
            ASSERT_EQ(screen[size_t(y * kScreen + x)], PictureColour(x, y) & 0xFFFFFF) << x << "," << y;
}

// The roll's band on a layer after some frames: flat picture above it, the
// band from its top (showing the line half a roll ahead) to its bottom
// (showing a line just ahead), nothing below. ROLLTOP on 480 rows rolls 40
// lines, WALLPAPERTOP 240, ROLLTOP below 240 rows 20.
TEST_F(MaskLayerSteps, RollBandsHaveTheirThickness) {
    struct BandCase {
        int32_t effect, w, h, frames;
        int32_t lastFlat, topSource, bottom, bottomSource;
    };
    const BandCase cases[] = {
        {84, 64, 480, 100, 160, 220, 200, 202},  // p = 200, R = 40
        {86, 64, 480, 150, 60, 420, 300, 304},   // p = 300, R = 240
        {84, 64, 200, 50, 80, 110, 100, 101},    // p = 100, R = 20
    };
    display->layersOn = 1;
    for (const BandCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.effect << " on " << c.h << " lines");
        MakePictureBrush(1, c.w, c.h, false);
        Ok("displaybrush", {1, 0, 0});
        Ok("hidelayer", {1});
        Ok("showlayerfx", {1, Options({{"type", c.effect}, {"async", 1}, {"forcerealtimelayers", 1}})});
        PushValue(L, 1);
        const Kept handle = Keep();
        for (int32_t k = 0; k < c.frames; ++k) Ok("asyncdrawframe", {handle});
        const vcLayerPlacement* p = bgpic->layers.head->displayPlacement;
        auto row = [&](const vcBitMap* b, int32_t y) {
            std::vector<uint32_t> r;
            for (int32_t x = 0; x < c.w; ++x) r.push_back(ReadMaskOrPixel(const_cast<vcBitMap*>(b), x, y, 0));
            return r;
        };
        const vcBitMap* picture = Brush(1)->bitmap;
        EXPECT_EQ(row(p->transitionImage, c.lastFlat), row(picture, c.lastFlat));
        EXPECT_EQ(row(p->transitionImage, c.lastFlat + 1), row(picture, c.topSource));
        EXPECT_EQ(row(p->transitionImage, c.bottom), row(picture, c.bottomSource));
        EXPECT_EQ(ReadMaskOrPixel(p->transitionMask, 0, c.bottom, 1), 1u);
        EXPECT_EQ(ReadMaskOrPixel(p->transitionMask, 0, c.bottom + 1, 1), 0u);
        FreeAllAsyncDraws(L);
        Ok("removelayer", {1});
    }
}

// A plain roll band goes from the new picture straight into the display's
// picture where SafeBlt would copy it there whole. An output mask makes
// every band take the roll bitmap and SafeBlt: each form, at sizes and
// places where the band is thicker than the picture, one line thin, at the
// display's edges or across them (clipped bands keep the roll bitmap),
// shows the same frames and presents the same rectangles either way.
TEST_F(MaskLayerSteps, PlainRollBandsDrawnStraightMatchTheRollBitmapBlit) {
    struct Run {
        std::vector<Frame> frames;
        std::vector<std::vector<int32_t>> shown;
    };
    struct Place {
        int32_t w, h, x, y, speed;
    };
    const Place places[] = {{37, 23, 13, 20, -1}, {64, 64, 0, 0, -1}, {9, 6, 5, 5, -1},  {40, 30, 30, 40, -1},
                            {30, 20, -7, 10, -1}, {1, 40, 63, 3, -1}, {50, 1, 2, 63, -2}, {64, 64, 0, 0, 30}};
    const std::unique_ptr<vcBitMap, void (*)(vcBitMap*)> outMask(AllocMask(nullptr, kScreen, kScreen, 1, nullptr, 0),
                                                                 FreeMask);
    for (int32_t effect : {84, 85, 86, 87})
        for (const Place& c : places) {
            SCOPED_TRACE(testing::Message() << effect << ": " << c.w << " x " << c.h << " at " << c.x << ", "
                                            << c.y << ", speed " << c.speed);
            MakePictureBrush(1, c.w, c.h, false);
            auto run = [&](bool throughRoll) {
                display->outputMask = throughRoll ? outMask.get() : nullptr;
                for (int32_t y = 0; y < kScreen; ++y)
                    for (int32_t x = 0; x < kScreen; ++x)
                        WritePixelBitMap(display->backgroundBuffer, x, y, OldColour(x, y), 0);
                SyncMirror();
                brushtest::presented.clear();
                Ok("displaybrushfx", {1, c.x, c.y, Options({{"type", effect}, {"speed", c.speed}})});
                display->outputMask = nullptr;
                Run out{frames, {}};
                for (const brushtest::Presented& p : brushtest::presented)
                    out.shown.push_back({p.x, p.y, p.width, p.height});
                return out;
            };
            const Run straight = run(false), rolled = run(true);
            ASSERT_FALSE(rolled.frames.empty());
            ASSERT_EQ(straight.frames.size(), rolled.frames.size());
            for (size_t k = 0; k < rolled.frames.size(); ++k)
                ASSERT_EQ(straight.frames[k], rolled.frames[k]) << "frame " << k + 1;
            EXPECT_EQ(straight.shown, rolled.shown);
        }
}

}  // namespace
}  // namespace transitiontest
