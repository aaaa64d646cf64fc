// Every frame of STRETCH and ZOOM, predicted by the rectangle model and the
// nearest-neighbour rule of scale_model.h: shown plainly, shown on a hidden
// layer with ShowLayerFX and taken off a layer with HideLayerFX, on a
// 37 x 23 picture wholly on the display and on a 640 x 480 one whose middle
// fills the display. Also single steps on a larger picture, where the
// rectangles' exact places are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/runtime/memory.h"
#include "layers/transition/oracle_case.h"
#include "layers/transition/scale_model.h"
#include "layers/transition/transition_fixture.h"
#include "layers/transition/transition_registry.h"
#include "surface/bitmap.h"

namespace transitiontest {
namespace {

using scalemodel::Rect;

class ScaleRunTest : public TransitionTest {
protected:
    // Runs the case, on a display that scales its picture when scaled;
    // every frame read against the model.
    void CheckRun(const OracleCase& c, bool scaled) {
        if (scaled) {
            display->autoScale = 1;
            display->scaleWidth = display->scaleHeight = kScreen;
        }
        RunCase(c);
    }
    void RunCase(const OracleCase& c);
};

void ScaleRunTest::RunCase(const OracleCase& c) {
    const bool onLayer = c.variant != Variant::Plain, hide = c.variant == Variant::Hide;
    MakePictureBrush(1, c.w, c.h, false);
    display->layersOn = onLayer ? 1 : 0;
    if (onLayer) Ok("displaybrush", {1, c.x, c.y});
    if (c.variant == Variant::Show) Ok("hidelayer", {1});
    SyncMirror();
    const Frame before = screen;
    const std::vector<Rect> rects = scalemodel::StretchZoom(c.id, c.speed, c.w, c.h, hide);

    std::vector<std::pair<const char*, double>> options{{"type", c.id}, {"speed", c.speed}};
    if (onLayer) options.push_back({"forcerealtimelayers", 1});
    const Kept table = Options(options);
    if (c.variant == Variant::Plain) Ok("displaybrushfx", {1, c.x, c.y, table});
    else Ok(hide ? "hidelayerfx" : "showlayerfx", {1, table});

    const int32_t x0 = std::max(0, -c.x), y0 = std::max(0, -c.y);
    const int32_t x1 = std::min(c.w, kScreen - c.x), y1 = std::min(c.h, kScreen - c.y);
    ASSERT_EQ(frames.size(), rects.size());
    Frame expected = before;
    for (size_t k = 0; k < rects.size(); ++k) {
        const Rect r = rects[k];
        const std::vector<int32_t> cols = scalemodel::Columns(c.w, std::max(r.w, 1));
        const std::vector<int32_t> rows = scalemodel::Rows(c.h, std::max(r.h, 1));
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const bool in = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                uint32_t& pixel = expected[size_t((c.y + y) * kScreen + c.x + x)];
                if (in) pixel = PictureColour(cols[size_t(x - r.x)], rows[size_t(y - r.y)]) & 0xFFFFFF;
                else if (hide) pixel = 0;
            }
        ASSERT_EQ(frames[k], expected) << "frame " << k + 1 << " of " << rects.size();
    }
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            ASSERT_EQ(screen[size_t((c.y + y) * kScreen + c.x + x)], hide ? 0u : PictureColour(x, y) & 0xFFFFFF);
    if (onLayer) {
        ASSERT_NE(bgpic->layers.head, nullptr);
        EXPECT_EQ(bgpic->layers.head->hidden, hide ? 1 : 0);
        EXPECT_EQ(bgpic->layers.head->displayPlacement->transitionImage, nullptr);
    }
    EXPECT_EQ(Brush(1)->lockCount, 0u);
}

class ScaleOracleTest : public ScaleRunTest, public testing::WithParamInterface<OracleCase> {};

TEST_P(ScaleOracleTest, EveryFrameMatchesTheModel) { CheckRun(GetParam(), false); }

// A layer in layer mode on a scaled display shows every step too, through
// the display's scaled buffer.
TEST_F(ScaleRunTest, AScaledDisplayShowsEveryStep) {
    for (int32_t id : {55, 58, 61, 66}) {
        SCOPED_TRACE(id);
        CheckRun({id, -1, Variant::Show, 37, 23, 13, 20}, true);
        Ok("removelayer", {1});
    }
}

std::vector<OracleCase> ScaleOracleCases() {
    std::vector<OracleCase> cases;
    for (int32_t id = 55; id <= 69; ++id)
        for (Variant v : {Variant::Plain, Variant::Show, Variant::Hide}) {
            for (int32_t speed : {-1, 3}) cases.push_back({id, speed, v, 37, 23, 13, 20});
            cases.push_back({id, -1, v, 640, 480, -290, -210});
        }
    for (int32_t id : {55, 56, 58, 61, 63, 66})
        for (int32_t speed : {-2, -3, 0, 1000}) cases.push_back({id, speed, Variant::Plain, 23, 41, 3, 4});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(StretchZoom, ScaleOracleTest, testing::ValuesIn(ScaleOracleCases()), OracleCaseName);

// STRETCH and ZOOM of a brush with a mask or an alpha channel over a
// picture: inside the rectangle the scaled picture covers what lay there
// before where its scaled mask is set, or blends over it by its scaled
// alpha; a hide shows the display's picture where the layer was.
enum class Cover { Mask, Alpha };

struct OverCase {
    int32_t id;
    Cover cover;
    Variant variant;
};

std::string OverCaseName(const testing::TestParamInfo<OverCase>& info) {
    const char* variants[] = {"Plain", "Show", "Hide"};
    const OverCase& c = info.param;
    return std::string(variants[int(c.variant)]) + (c.cover == Cover::Mask ? "Mask_" : "Alpha_") +
           std::to_string(c.id);
}

uint32_t UnderColour(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t((x * 3) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | 0x55;
}
uint8_t AlphaOf(int32_t x, int32_t y) {
    const uint8_t levels[] = {0, 255, 128, 64, 200};
    return levels[(x * 2 + y) % 5];
}
// d + (s - d) x a / 256 per channel; 0 keeps d, 255 takes s.
uint32_t Blend(uint32_t d, uint32_t s, int32_t a) {
    if (a == 255) return s;
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const int64_t dc = (d >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
        out |= uint32_t(dc + (((sc - dc) * a) >> 8)) << shift;
    }
    return out;
}

class ScaleOverPictureTest : public TransitionTest, public testing::WithParamInterface<OverCase> {};

TEST_P(ScaleOverPictureTest, EveryFrameMatchesTheModel) {
    const OverCase c = GetParam();
    constexpr int32_t kW = 37, kH = 23, kX = 13, kY = 20;
    const bool onLayer = c.variant != Variant::Plain, hide = c.variant == Variant::Hide;
    for (vcBitMap* b : {bgpic->bitmap, display->backgroundBuffer, display->compositionBuffer})
        for (int32_t y = 0; y < kScreen; ++y)
            for (int32_t x = 0; x < kScreen; ++x) WritePixelBitMap(b, x, y, UnderColour(x, y), 0);
    MakePictureBrush(1, kW, kH, c.cover == Cover::Mask);
    if (c.cover == Cover::Alpha) {
        vcBrush* b = Brush(1);
        b->alpha = AllocAlphaChannel(kW, kH, 1, nullptr, 0);
        ASSERT_NE(b->alpha, nullptr);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) FillAlphaRect(b->alpha, x, y, 1, 1, AlphaOf(x, y));
    }
    display->layersOn = onLayer ? 1 : 0;
    if (onLayer) Ok("displaybrush", {1, kX, kY});
    if (c.variant == Variant::Show) Ok("hidelayer", {1});
    SyncMirror();
    const Frame before = screen;
    const std::vector<Rect> rects = scalemodel::StretchZoom(c.id, -1, kW, kH, hide);
    std::vector<std::pair<const char*, double>> options{{"type", c.id}};
    if (onLayer) options.push_back({"forcerealtimelayers", 1});
    const Kept table = Options(options);
    if (c.variant == Variant::Plain) Ok("displaybrushfx", {1, kX, kY, table});
    else Ok(hide ? "hidelayerfx" : "showlayerfx", {1, table});

    ASSERT_EQ(frames.size(), rects.size());
    Frame expected = before;
    for (size_t k = 0; k < rects.size(); ++k) {
        const Rect r = rects[k];
        const std::vector<int32_t> cols = scalemodel::Columns(kW, std::max(r.w, 1));
        const std::vector<int32_t> rows = scalemodel::Rows(kH, std::max(r.h, 1));
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const size_t at = size_t((kY + y) * kScreen + kX + x);
                const uint32_t under = hide ? UnderColour(kX + x, kY + y) & 0xFFFFFF : before[at];
                if (!(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)) {
                    if (hide) expected[at] = under;
                    continue;
                }
                const int32_t sx = cols[size_t(x - r.x)], sy = rows[size_t(y - r.y)];
                const uint32_t picture = PictureColour(sx, sy) & 0xFFFFFF;
                if (c.cover == Cover::Mask) expected[at] = (sx + sy) % 3 == 0 ? under : picture;
                else expected[at] = Blend(under, picture, AlphaOf(sx, sy));
            }
        ASSERT_EQ(frames[k], expected) << "frame " << k + 1 << " of " << rects.size();
    }
    EXPECT_EQ(Brush(1)->lockCount, 0u);
}

std::vector<OverCase> OverCases() {
    std::vector<OverCase> cases;
    for (int32_t id = 55; id <= 69; ++id)
        for (Cover cover : {Cover::Mask, Cover::Alpha})
            for (Variant v : {Variant::Plain, Variant::Show, Variant::Hide}) cases.push_back({id, cover, v});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(StretchZoom, ScaleOverPictureTest, testing::ValuesIn(OverCases()), OverCaseName);

// Single steps straight into a cleared bitmap: the rectangle each drew.
class ScaleStepTest : public TransitionTest {
protected:
    struct Run {
        int32_t stepCount = 0;
        std::vector<Rect> drawn;  // the bounding box of what each step drew
    };
    Run RunEffect(int32_t id, int32_t speed, int32_t w, int32_t h, int32_t reverse) {
        Run run;
        vcTransition ctx{};
        ctx.vm = L;
        ctx.effect = id;
        ctx.speed = ctx.speedGiven = speed;
        ctx.parameter = RANDOMPARAMETER;
        ctx.reverse = reverse;
        ctx.width = ctx.targetWidth = w;
        ctx.height = ctx.targetHeight = h;
        ctx.newImage = AllocColorBitMap(w, h, 0, nullptr);
        ctx.destBitMap = AllocColorBitMap(w, h, 0, nullptr);
        RectFillBitMap(ctx.newImage, 0, 0, w, h, 0xFFFFFF);
        ctx.step = GetEffectInfo(id)->step;
        EXPECT_EQ(ctx.step(&ctx, nullptr), 0);
        run.stepCount = ctx.stepCount;
        ctx.phase = 1;
        for (int done = 0; !done;) {
            RectFillBitMap(ctx.destBitMap, 0, 0, w, h, 0);
            EXPECT_EQ(ctx.step(&ctx, &done), 0);
            Rect box{w, h, 0, 0};
            int32_t right = -1, bottom = -1;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if (ReadMaskOrPixel(ctx.destBitMap, x, y, 0) & 0xFFFFFF) {
                        box.x = std::min(box.x, x), box.y = std::min(box.y, y);
                        right = std::max(right, x), bottom = std::max(bottom, y);
                    }
            run.drawn.push_back(right < 0 ? Rect{0, 0, 0, 0} : Rect{box.x, box.y, right + 1 - box.x, bottom + 1 - box.y});
        }
        FreeHostMem(ctx.state);
        FreeColorBitMap(ctx.newImage);
        FreeColorBitMap(ctx.destBitMap);
        return run;
    }
};

bool Same(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST_F(ScaleStepTest, RectanglesStepCountsAndPlaces) {
    struct OracleCase {
        int32_t id, speed, w, h, reverse;
        size_t steps;
        Rect first, last;
    } cases[] = {
        // trunc(10 x 0.75) = 7 rows, centred.
        {61, 10, 400, 300, 0, 40, {195, 146, 10, 7}, {0, 0, 400, 300}},
        // Grows leftwards from the right edge.
        {56, 10, 400, 300, 0, 40, {390, 0, 10, 300}, {0, 0, 400, 300}},
        {58, -1, 400, 300, 0, 30, {0, 290, 400, 10}, {0, 0, 400, 300}},
        {60, 7, 400, 300, 0, 58, {196, 0, 7, 300}, {0, 0, 400, 300}},
        // Portrait: the height leads, the width follows the 3:4 shape.
        {65, 40, 300, 400, 0, 10, {270, 360, 30, 40}, {0, 0, 300, 400}},
        // Reversed zooms shrink to nothing: the last step draws nothing.
        {69, 100, 400, 300, 1, 4, {0, 0, 300, 225}, {0, 0, 0, 0}},
        {55, 0, 3, 2, 1, 3, {0, 0, 2, 2}, {0, 0, 0, 0}},
    };
    for (const OracleCase& c : cases) {
        const Run run = RunEffect(c.id, c.speed, c.w, c.h, c.reverse);
        const std::vector<Rect> model = scalemodel::StretchZoom(c.id, c.speed, c.w, c.h, c.reverse);
        ASSERT_EQ(run.drawn.size(), c.steps) << c.id;
        EXPECT_EQ(size_t(run.stepCount), c.steps) << c.id;
        EXPECT_TRUE(Same(run.drawn.front(), c.first)) << c.id;
        EXPECT_TRUE(Same(run.drawn.back(), c.last)) << c.id;
        for (size_t k = 0; k < model.size(); ++k) {
            const Rect m = model[k].w > 0 && model[k].h > 0 ? model[k] : Rect{0, 0, 0, 0};
            EXPECT_TRUE(Same(run.drawn[k], m)) << c.id << " step " << k + 1;
        }
    }
}

// ScaleBitMap failing in the middle ends the run with its code; the step
// that failed leaves the state as it was.
TEST_F(ScaleStepTest, AFailedScaleEndsTheRunWithItsCode) {
    MakePictureBrush(1, 30, 20, false);
    // The scaler's tables grow on first use: grown by whole runs first, the
    // failure reaches the picture, whatever ran before this test.
    for (int32_t id : {55, 58, 61, 69}) Ok("displaybrushfx", {1, 4, 4, Options({{"type", id}})});
    for (int32_t id : {55, 58, 61, 69}) {
        int frame = 0;
        onFrame = [&](vcTransition*) {
            if (++frame == 2) FailHostAllocationAt(1);
        };
        EXPECT_EQ(Call("displaybrushfx", {1, 4, 4, Options({{"type", id}})}), ERR_BITMAP) << id;
        FailHostAllocationAt(0);
        onFrame = nullptr;
        EXPECT_EQ(frame, 2) << id;
        EXPECT_EQ(Brush(1)->lockCount, 0u) << id;
    }
    vcTransition ctx{};
    ctx.vm = L;
    ctx.effect = 61;
    ctx.speed = 5;
    ctx.width = ctx.targetWidth = 30;
    ctx.height = ctx.targetHeight = 20;
    ctx.newImage = Brush(1)->bitmap;
    ctx.destBitMap = AllocColorBitMap(30, 20, 0, nullptr);
    const vcTransitionStepFn step = GetEffectInfo(61)->step;
    ASSERT_EQ(step(&ctx, nullptr), 0);
    ctx.phase = 1;
    int done = 0;
    ASSERT_EQ(step(&ctx, &done), 0);
    const int32_t index = ctx.stepIndex;
    FailHostAllocationAt(1);
    EXPECT_EQ(step(&ctx, &done), ERR_BITMAP);
    FailHostAllocationAt(0);
    EXPECT_EQ(ctx.stepIndex, index);
    EXPECT_EQ(done, 0);
    // The next step draws what the failed one would have drawn.
    RectFillBitMap(ctx.destBitMap, 0, 0, 30, 20, 0);
    ASSERT_EQ(step(&ctx, &done), 0);
    // 10 x 6 at (10, 7).
    EXPECT_EQ(ReadMaskOrPixel(ctx.destBitMap, 9, 7, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(ReadMaskOrPixel(ctx.destBitMap, 10, 6, 0) & 0xFFFFFF, 0u);
    EXPECT_NE(ReadMaskOrPixel(ctx.destBitMap, 10, 7, 0) & 0xFFFFFF, 0u);
    EXPECT_NE(ReadMaskOrPixel(ctx.destBitMap, 19, 12, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(ReadMaskOrPixel(ctx.destBitMap, 20, 12, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(ReadMaskOrPixel(ctx.destBitMap, 19, 13, 0) & 0xFFFFFF, 0u);
    FreeHostMem(ctx.state);
    FreeColorBitMap(ctx.destBitMap);
}

}  // namespace
}  // namespace transitiontest
