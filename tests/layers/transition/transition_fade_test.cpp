// FADE, BLEND and CROSSFADE: their step counts, and every frame against
// the tint and mix rules worked out here on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "brush/picture_fixture.h"
#include "core/runtime/memory.h"
#include "layers/transition/transition_fixture.h"
#include "layers/transition/transition_registry.h"
#include "scene/async_draw.h"
#include "support/x_screenshot.h"

namespace transitiontest {
namespace {

// Checks three colour and opacity transitions against arithmetic worked out here instead of taken
// from the engine. The set-up tests call an effect's step function once on a bare context and look
// at the speed, step count, colour and error code it leaves. The frame tests run whole brush or
// layer commands with a hook that captures the result after each step, then compare it with Tint,
// Mix and TintAmount or with written-out values. The last tests compare a jump to step n with n
// single steps for the effects a filter picks, so they reach beyond the three effects named here.
constexpr int32_t kCrossFade = 115, kFade = 116, kBlend = 117;
constexpr uint32_t kTint = 0x204080;

// The step count follows from the normalised speed. FADE and BLEND end at the first level above
// 510, so speed 10 needs 52 steps (520) and speed 5 needs 103 (515). CROSSFADE ends once the level
// reaches 255, so speed 10 needs 26 steps and speed 5 needs 51. Speeds that are too high are cut
// to 255, or to 120 for CROSSFADE, which leaves at least three steps in each case. Zero and the
// unlisted -4 give the same speed as -1.
TEST(FadeSetUp, SpeedsAndStepCounts) {
    struct Case {
        int32_t effect, speed, normalised, steps;
    } cases[] = {
        {kFade, 255, 255, 3},   {kBlend, 255, 255, 3},  {kFade, 400, 255, 3},   {kCrossFade, 300, 120, 3},
        {kFade, 0, 10, 52},     {kFade, -4, 10, 52},    {kCrossFade, 0, 10, 26}, {kCrossFade, -4, 10, 26},
        {kFade, -1, 10, 52},    {kCrossFade, -1, 10, 26}, {kFade, -2, 20, 26},  {kCrossFade, -2, 20, 13},
        {kBlend, -3, 5, 103},   {kCrossFade, -3, 5, 51}, {kFade, 100, 100, 6},  {kCrossFade, 100, 100, 3},
    };
    for (const Case& c : cases) {
        vcTransition ctx{};
        ctx.effect = c.effect;
        ctx.width = 4;
        ctx.height = 3;
        ctx.speed = c.speed;
        ctx.parameter = 7;
        const vcEffectInfo* info = GetEffectInfo(c.effect);
        ASSERT_EQ(info->step(&ctx, nullptr), 0);
        EXPECT_EQ(ctx.speed, c.normalised) << c.effect << " " << c.speed;
        EXPECT_EQ(ctx.stepCount, c.steps) << c.effect << " " << c.speed;
        // A colour given by the caller must survive set-up; RANDOMPARAMETER is the value that gets
        // replaced.
        EXPECT_EQ(ctx.parameter, 7);
        // The clean-up frees what the state holds, not the state block, so it must run first while
        // the state can still be read.
        info->cleanup(&ctx, 0);
        FreeHostMem(ctx.state);
    }
}

// The number in failAt picks which host allocation fails. The first is the state, reported as
// ERR_MEM; the second belongs to a picture, reported as ERR_BITMAP, and by then the state already
// exists.
TEST(FadeSetUp, WhatCannotBeMadeGivesItsCode) {
    struct Case {
        int32_t effect, failAt;
        vcErrorCode code;
    } cases[] = {{kFade, 1, ERR_MEM}, {kCrossFade, 1, ERR_MEM}, {kBlend, 2, ERR_BITMAP}, {kCrossFade, 2, ERR_BITMAP}};
    for (const Case& c : cases) {
        vcTransition ctx{};
        ctx.effect = c.effect;
        ctx.width = ctx.height = 8;
        ctx.speed = -1;
        FailHostAllocationAt(c.failAt);
        EXPECT_EQ(GetEffectInfo(c.effect)->step(&ctx, nullptr), c.code) << c.effect;
        // Switched off before the clean-up and the next case, so that the forced failure stays
        // with the one call under test.
        FailHostAllocationAt(0);
        // What was made is freed by the clean-up.
        if (ctx.state) GetEffectInfo(c.effect)->cleanup(&ctx, 0);
        FreeHostMem(ctx.state);
    }
}

// Seeding twice with the same value lets the test predict the draw. Set-up must store the colour
// back in parameter, because a later step that drew again would tint towards another colour.
TEST(FadeSetUp, ARandomColourIsDrawnOnce) {
    vcTransition ctx{};
    ctx.effect = kFade;
    ctx.width = ctx.height = 2;
    ctx.speed = -1;
    ctx.parameter = RANDOMPARAMETER;
    srand(5);
    const int32_t expected = rand() & 0xFFFFFF;
    srand(5);
    ASSERT_EQ(GetEffectInfo(kFade)->step(&ctx, nullptr), 0);
    EXPECT_EQ(ctx.parameter, expected);
    GetEffectInfo(kFade)->cleanup(&ctx, 0);
    FreeHostMem(ctx.state);
}

// The rules, channel by channel.
uint32_t PerChannel(uint32_t a, uint32_t b, int32_t (*f)(int32_t, int32_t, int32_t), int32_t level) {
    uint32_t out = 0;
    // The top byte is dropped, so the result is a plain 0xRRGGBB word. Each result of f must lie
    // in 0 to 255, or it would spill into the next channel; interpolating with a level of 0 to 255
    // keeps it there.
    for (int shift : {16, 8, 0})
        out |= uint32_t(f(int32_t((a >> shift) & 0xFF), int32_t((b >> shift) & 0xFF), level)) << shift;
    return out;
}
// v moved towards k by a; 255 is k itself.
uint32_t Tint(uint32_t v, uint32_t k, int32_t a) {
    // The formula alone would stop short of k when a channel rises: from 0 to 128 at 255 it gives
    // 128 * 255 >> 8 = 127. Hence the full amount is a case of its own.
    if (a == 255) return k & 0xFFFFFF;
    // The shift rounds down for negative differences too: from 200 to 100 at level 100 it is
    // -10000 >> 8 = -40, giving 160, where a division by 256 would give 161.
    return PerChannel(v, k, [](int32_t x, int32_t y, int32_t l) { return x + (((y - x) * l) >> 8); }, a);
}
uint32_t Mix(uint32_t oldPixel, uint32_t newPixel, int32_t level) {
    // The new pixel is returned as it is, so callers pass it without its top byte for the
    // comparison with 24-bit frames.
    if (level == 255) return newPixel;
    return PerChannel(oldPixel, newPixel, [](int32_t o, int32_t n, int32_t l) { return o + (((n - o) * l) >> 8); },
                      level);
}
// The tint amount of a FADE or BLEND level, and whether it is the last.
int32_t TintAmount(int32_t level, bool* last) {
    *last = level > 510;
    if (level <= 255) return level;
    // The way back mirrors the way in: level 256 gives 255, level 400 gives 255 - 144 = 111 and
    // level 510 gives 1. Speed 200 thus yields the amounts 200, 111 and 0, the last from level
    // 600.
    if (level <= 510) return 255 - level % 256;
    return 0;
}

class FadeTest : public TransitionTest {
protected:
    static constexpr int32_t kX = 10, kY = 12, kW = 8, kH = 6;
    // The brush covers x 10 to 17 and y 12 to 17, so red is at most 17 * 7 = 119 and green 17 * 3
    // = 51; the expected values computed from this stay within their bytes.
    static uint32_t Background(int32_t x, int32_t y) { return uint32_t(((x * 7) << 16) | ((y * 3) << 8) | 0x30); }
    void PaintBackground() {
        for (int32_t y = 0; y < kScreen; ++y)
            for (int32_t x = 0; x < kScreen; ++x) {
                // The picture and the display's buffer get the same pixels, so that both start
                // from the colours the expected frames assume.
                WritePixelBitMap(bgpic->bitmap, x, y, 0xFF000000u | Background(x, y), 0);
                WritePixelBitMap(display->backgroundBuffer, x, y, 0xFF000000u | Background(x, y), 0);
            }
    }
    // Must match the mask MakePictureBrush builds, which leaves out the pixels where x + y is a
    // multiple of 3.
    static bool Covered(bool masked, int32_t x, int32_t y) { return !masked || (x + y) % 3 != 0; }
    // The brush rectangle of the display's picture.
    Frame Area() {
        // Pixels are stored row by row without their top byte, the order and form in which the
        // expected frames are built.
        Frame f;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) f.push_back(Picture(kX + x, kY + y) & 0xFFFFFF);
        return f;
    }
};

// The display's picture under the brush after every step of a brush
// shown with the effect, layers off.
TEST_F(FadeTest, PlainFramesFollowTheRules) {
    struct Case {
        int32_t effect, speed;
        bool masked;
    } cases[] = {
        {kFade, 100, false}, {kFade, 100, true}, {kFade, 255, false}, {kBlend, 90, false},
        {kBlend, 130, true}, {kCrossFade, 100, false}, {kCrossFade, 40, true},
    };
    for (const Case& c : cases) {
        // Each case leaves its last frame on the display, so the old pixels have to be painted
        // again before the next one.
        PaintBackground();
        MakePictureBrush(1, kW, kH, c.masked);
        std::vector<Frame> areas;
        // The hook holds this turn's areas by reference, so it is set anew for each case.
        onFrame = [&](vcTransition* ctx) {
            areas.push_back(Area());
            if (ctx->stepIndex == ctx->stepCount / 2 + 1) {
                // The display's picture, four times as large.
                Frame shot(size_t(16 * kScreen * kScreen));
                for (int32_t y = 0; y < 4 * kScreen; ++y)
                    for (int32_t x = 0; x < 4 * kScreen; ++x)
                        shot[size_t(y * 4 * kScreen + x)] = 0xFF000000u | Picture(x / 4, y / 4);
                vctest::SavePicture(shot.data(), 4 * kScreen, 4 * kScreen,
                                    "fade_" + std::to_string(c.effect) + "_" + std::to_string(c.speed) + "_mid");
            }
        };
        Ok("displaybrushfx", {1, kX, kY, Options({{"type", c.effect}, {"speed", c.speed}, {"parameter", kTint}})});
        std::vector<Frame> expected;
        // Steps count from 1, since the first captured frame already has one speed's worth of
        // change. The loop has no other end than last, which a positive speed reaches.
        for (int32_t step = 1;; ++step) {
            bool last = false;
            Frame f;
            if (c.effect == kCrossFade) {
                // Speed 100 gives the levels 100, 200 and 255; speed 40 reaches 280 at its seventh
                // step, which is cut to 255.
                const int32_t level = std::min(c.speed * step, 255);
                last = level == 255;
                for (int32_t y = 0; y < kH; ++y)
                    for (int32_t x = 0; x < kW; ++x) {
                        const uint32_t old = Background(kX + x, kY + y);
                        // A masked brush is joined with what lies under it first.
                        const uint32_t pic =
                            Covered(c.masked, x, y) ? PictureColour(x, y) & 0xFFFFFF : old;
                        f.push_back(Mix(old, pic, level));
                    }
            } else {
                const int32_t level = c.speed * step;
                const int32_t a = TintAmount(level, &last);
                // FADE tints the old pixels until level 255 and then uncovers the brush from the
                // colour. BLEND tints the brush from the first step, so the old pixels vanish at
                // once.
                const bool fromOld = c.effect == kFade && level <= 255;
                for (int32_t y = 0; y < kH; ++y)
                    for (int32_t x = 0; x < kW; ++x) {
                        const uint32_t old = Background(kX + x, kY + y);
                        const uint32_t source = fromOld ? old : PictureColour(x, y) & 0xFFFFFF;
                        // Holes in the mask keep the old pixel at every step, untinted.
                        f.push_back(Covered(c.masked, x, y) ? Tint(source, kTint, a) : old);
                    }
            }
            expected.push_back(f);
            if (last) break;
        }
        // The count has to agree before the loop below may index expected by the number of
        // captured frames.
        ASSERT_EQ(areas.size(), expected.size()) << c.effect << " " << c.speed;
        for (size_t i = 0; i < areas.size(); ++i) EXPECT_EQ(areas[i], expected[i]) << c.effect << " step " << i + 1;
        // The window got the last frame too.
        EXPECT_EQ(screen[size_t((kY + 1) * kScreen + kX + 1)], PictureColour(1, 1) & 0xFFFFFF) << c.effect;
        Ok("freebrush", {1});
    }
}

// In layer mode the layer's transition images carry the frames: the alpha
// branch scales the picture's alpha, the tint branch tints the picture.
class FadeLayerTest : public FadeTest {
protected:
    // The base set-up turns layers off, so they are switched on after it, and before displaybrush
    // so that the brush becomes a layer.
    void SetUp() override {
        FadeTest::SetUp();
        display->layersOn = 1;
        MakePictureBrush(1, kW, kH, false);
        Ok("displaybrush", {1, kX, kY});
    }
    // What one step leaves at pixel (2, 3) of the transition images, with the layer's opacity and
    // border fade. The defaulted comparison lets whole lists of frames be checked at once.
    struct Seen {
        uint32_t pixel;
        int32_t alpha, layerAlpha, borderFade;
        bool operator==(const Seen&) const = default;
    };
    void ExpectJumpsGiveTheSteps(bool (*take)(const vcEffectInfo&));
    Seen Look(vcTransition* ctx) {
        vcLayerPlacement* p = Layer()->displayPlacement;
        return {ReadMaskOrPixel(p->transitionImage, 2, 3, 0) & 0xFFFFFF, brushtest::AlphaAt(p->transitionAlpha, 2, 3),
                ctx->layerAlpha, Layer()->borderFade};
    }
};

// At speed 200 FADE has the levels 200, 400 and 600. On the way in, the transition alpha stays at
// the 200 of the first step while layerAlpha goes to 255. On the way out, the picture keeps its
// tint of 200 and only the alpha falls, to 111 and then 0. Hiding with CROSSFADE counts down from
// 255: 155, 55, 0.
TEST_F(FadeLayerTest, ShowAndHideFrames) {
    const uint32_t pic = PictureColour(2, 3) & 0xFFFFFF;
    struct Case {
        const char* command;
        int32_t effect, speed;
        std::vector<Seen> frames;  // borderFade left 0: no border
    } cases[] = {
        // FADE in: the colour fades in, then the picture comes out of it.
        {"showlayerfx", kFade, 200,
         {{kTint, 200, 200, 0}, {Tint(pic, kTint, 255 - 400 % 256), 200, 255, 0}, {pic, 200, 255, 0}}},
        // FADE out: the picture tints to the colour, which then fades away.
        {"hidelayerfx", kFade, 200,
         {{Tint(pic, kTint, 200), 255, 255, 0},
          {Tint(pic, kTint, 200), 255 * (255 - 400 % 256) / 255, 255 - 400 % 256, 0},
          {Tint(pic, kTint, 200), 0, 0, 0}}},
        {"showlayerfx", kBlend, 200,
         {{Tint(pic, kTint, 200), 255, 255, 0}, {Tint(pic, kTint, 111), 255, 255, 0}, {pic, 255, 255, 0}}},
        {"showlayerfx", kCrossFade, 100, {{pic, 100, 100, 0}, {pic, 200, 200, 0}, {pic, 255, 255, 0}}},
        {"hidelayerfx", kCrossFade, 100, {{pic, 155, 155, 0}, {pic, 55, 55, 0}, {pic, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        // A show needs a hidden layer to start from, and a hide leaves one behind that the next
        // case must find shown again.
        if (std::string(c.command) == "showlayerfx") Ok("hidelayer", {1});
        std::vector<Seen> seen;
        onFrame = [&](vcTransition* ctx) {
            EXPECT_EQ(ctx->layerMode, 1);
            seen.push_back(Look(ctx));
        };
        Ok(c.command, {1, Options({{"type", c.effect}, {"speed", c.speed}, {"parameter", kTint},
                                   {"forcerealtimelayers", 1}, {"noborderfade", 1}})});
        EXPECT_EQ(seen, c.frames) << c.command << " " << c.effect;
        // The transition images live only as long as the effect; afterwards the placement must no
        // longer point at them.
        EXPECT_EQ(Layer()->displayPlacement->transitionImage, nullptr);
        if (std::string(c.command) == "hidelayerfx") Ok("showlayer", {1});
    }
}

// The opacities of the three steps are 255, 111 and 0, so borderFade is 256, 112 and 1. The offset
// of one keeps a fully faded border apart from 0, the value the layer has again once the effect is
// over.
TEST_F(FadeLayerTest, ABorderFollowsTheOpacityAndEndsHidden) {
    Ok("setlayerstyle", {1, Options({{"border", 1}})});
    std::vector<std::pair<int32_t, int32_t>> seen;  // layerAlpha, borderFade
    onFrame = [&](vcTransition* ctx) { seen.push_back({ctx->layerAlpha, Layer()->borderFade}); };
    Ok("hidelayerfx", {1, Options({{"type", kFade}, {"speed", 200}, {"parameter", kTint}, {"forcerealtimelayers", 1}})});
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [alpha, fade] : seen) EXPECT_EQ(fade, alpha + 1);
    EXPECT_EQ(Layer()->hidden, 1);
    EXPECT_EQ(Layer()->borderFade, 0);
}

// A jump to step n gives the images n steps give, and the steps after it
// go on from there: the effects `take` picks, shown and hidden.
void FadeLayerTest::ExpectJumpsGiveTheSteps(bool (*take)(const vcEffectInfo&)) {
    // Packs colour, alpha and mask of each pixel into one word, so that two steps compare as plain
    // vectors. An absent alpha or mask adds nothing. The transition image itself must exist, so
    // this is called only while a draw is running.
    auto images = [&] {
        vcLayerPlacement* p = Layer()->displayPlacement;
        Frame f;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                uint32_t seen = ReadMaskOrPixel(p->transitionImage, x, y, 0) & 0xFFFFFF;
                if (p->transitionAlpha) seen |= uint32_t(brushtest::AlphaAt(p->transitionAlpha, x, y)) << 24;
                if (p->transitionMask && ReadMaskOrPixel(p->transitionMask, x, y, 1)) seen |= 1u << 31;
                f.push_back(seen);
            }
        return f;
    };
    // Starts the effect as an asynchronous draw that the test steps by hand, and keeps the
    // returned handle.
    auto start = [&](const char* command, int32_t effect, int32_t speed) {
        if (std::string(command) == "showlayerfx") Ok("hidelayer", {1});
        // Effects with a random order draw the same one each run.
        srand(7);
        srand48(7);
        Ok(command, {1, Options({{"type", effect}, {"speed", speed}, {"parameter", kTint}, {"async", 1}})});
        PushValue(L, 1);
        return Keep();
    };
    // The step count of the one draw object there is.
    auto frames = [&] {
        // The head of the list is the right draw only because each one is finished before the next
        // is started.
        auto* draw = static_cast<vcAsyncDraw*>(GetAsyncDrawState()->asyncDrawList.head);
        return int32_t(QueryAsyncDraw(draw, ASYNCQUERY_FRAMECOUNT, nullptr));
    };
    for (const char* command : {"showlayerfx", "hidelayerfx"})
        for (int32_t effect = 0; effect < GetEffectCount(); ++effect) {
            if (!GetEffectInfo(effect)->step || !take(*GetEffectInfo(effect))) continue;
            // SCROLL moves the layer itself: it has no transition images.
            if (effect >= FX_SCROLLLEFT && effect <= FX_SCROLLNORTHWEST) continue;
            // speed 60: 9 steps for FADE and BLEND, 5 for CROSSFADE; the
            // others at their usual speed.
            const int32_t speed = effect >= kCrossFade && effect <= kBlend ? 60 : -1;
            // This run is started only to learn the step count, then ended and the layer shown
            // again, as a hide would leave it hidden.
            Kept probe = start(command, effect, speed);
            const int32_t count = frames();
            Ok("finishasyncdraw", {probe});
            Ok("showlayer", {1});
            // An early, a middle and a late step: 1, 4 and 7 for the 9 steps of FADE. With count -
            // 2 the step after the jump is still not the last one. Short effects can give 0 or
            // less here, which is skipped.
            for (int32_t n : {1, count / 2, count - 2}) {
                if (n < 1) continue;
                Kept stepped = start(command, effect, speed);
                for (int32_t i = 0; i < n; ++i) Ok("asyncdrawframe", {stepped});
                const Frame atN = images();
                // One step beyond n shows whether the jump also restored what the effect carries
                // from step to step, not just the images.
                Ok("asyncdrawframe", {stepped});
                const Frame afterN = images();
                Ok("finishasyncdraw", {stepped});
                Ok("showlayer", {1});
                Kept jumped = start(command, effect, speed);
                // The second argument asks for step n in a single call; the call after it, without
                // a number, advances by one.
                Ok("asyncdrawframe", {jumped, n});
                EXPECT_EQ(images(), atN) << command << " " << effect << " " << n;
                Ok("asyncdrawframe", {jumped});
                EXPECT_EQ(images(), afterN) << command << " " << effect << " " << n << " and one";
                Ok("finishasyncdraw", {jumped});
                Ok("showlayer", {1});
            }
        }
    FreeAllAsyncDraws(L);
}

TEST_F(FadeLayerTest, AJumpGivesTheImagesOfThatManySteps) {
    ExpectJumpsGiveTheSteps([](const vcEffectInfo&) { return true; });
}

// A masked layer: a jump that replays the steps starts a hide from the
// layer's own shape, so its holes never show what lies under them.
class MaskedFadeLayerTest : public FadeLayerTest {
protected:
    // Calls the set-up of FadeTest, not that of its direct base, which would already have put up
    // an unmasked brush as the layer.
    void SetUp() override {
        FadeTest::SetUp();
        display->layersOn = 1;
        MakePictureBrush(1, kW, kH, true);
        Ok("displaybrush", {1, kX, kY});
    }
};

// Only effects not marked seekable are taken, so FADE, BLEND and CROSSFADE themselves are left out
// here.
TEST_F(MaskedFadeLayerTest, AJumpOfAReplayedEffectGivesTheImagesOfThatManySteps) {
    ExpectJumpsGiveTheSteps([](const vcEffectInfo& info) { return !info.seekable; });
}

}  // namespace
}  // namespace transitiontest
