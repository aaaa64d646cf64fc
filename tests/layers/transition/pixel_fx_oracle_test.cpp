// Every frame of DISSOLVE, PIXELZOOM1, WATER1-4 and STRUDEL, predicted
// pixel by pixel by pixel_fx_model.h: shown plainly, shown on a hidden
// layer with ShowLayerFX and taken off a layer with HideLayerFX, on a
// 37 x 23 picture wholly on the display (also with a mask or an alpha
// channel) and on a 640 x 480 one whose middle fills the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "layers/transition/oracle_case.h"
#include "layers/transition/pixel_fx_model.h"
#include "layers/transition/transition_fixture.h"
#include "surface/bitmap.h"

namespace transitiontest {
namespace {

using pixelfxmodel::BlockOf;
using pixelfxmodel::DissolveSpeed;
using pixelfxmodel::kDissolve;
using pixelfxmodel::kPixelZoom1;
using pixelfxmodel::kStrudel;
using pixelfxmodel::RippleFrom;
using pixelfxmodel::StrudelStep;
using pixelfxmodel::SwirlFrom;
using pixelfxmodel::Thresholds;
using pixelfxmodel::WaterHalf;
using pixelfxmodel::WaveLength;

constexpr unsigned kPixelFxSeed = 4711;

// The picture's own transparency: none, a mask, or an alpha channel of 160.
enum class PixelFxPlanes { Solid, Mask, Alpha };

struct PixelFxOracleCase : OracleCase {
    PixelFxPlanes planes;
};

std::string PixelFxOracleCaseName(const testing::TestParamInfo<PixelFxOracleCase>& info) {
    const char* planes[] = {"", "_masked", "_alpha"};
    return OracleCaseName(testing::TestParamInfo<OracleCase>(info.param, info.index)) +
           planes[int(info.param.planes)];
}

uint32_t Background(int32_t x, int32_t y) { return uint32_t((x * 7 & 0xFF) << 16 | (y * 3 & 0xFF) << 8 | 0x30); }

class PixelFxOracleTest : public TransitionTest, public testing::WithParamInterface<PixelFxOracleCase> {
protected:
    void PaintBackground() {
        for (int32_t y = 0; y < kScreen; ++y)
            for (int32_t x = 0; x < kScreen; ++x) {
                WritePixelBitMap(bgpic->bitmap, x, y, 0xFF000000u | Background(x, y), 0);
                WritePixelBitMap(display->backgroundBuffer, x, y, 0xFF000000u | Background(x, y), 0);
            }
    }
};

// The frames of one case: frame(k, x, y) is the colour of picture pixel
// (x, y) after step k; steps the run's length.
struct PixelFxFrames {
    int32_t steps;
    std::function<uint32_t(int32_t, int32_t, int32_t)> frame;
};

// The picture laid over what lies under it with opacity a.
uint32_t Over(uint32_t under, uint32_t picture, int32_t a) {
    return a == 0 ? under : a == 255 ? picture : pixelfxmodel::Mix(under, picture, a);
}

PixelFxFrames MakeModel(const PixelFxOracleCase& c, std::function<uint32_t(int32_t, int32_t)> under,
                        std::function<uint32_t(int32_t, int32_t)> picture,
                        std::function<int32_t(int32_t, int32_t)> opacity) {
    const bool layer = c.variant != Variant::Plain, hide = c.variant == Variant::Hide;
    const int32_t w = c.w, h = c.h;
    auto whole = [=](int32_t x, int32_t y) { return Over(under(x, y), picture(x, y), opacity(x, y)); };
    if (c.id == kDissolve) {
        const int32_t s = DissolveSpeed(c.speed);
        const std::vector<uint8_t> t = Thresholds(kPixelFxSeed, w, h);
        return {(256 + s - 1) / s, [=](int32_t k, int32_t x, int32_t y) {
                    const int32_t level = s * k;
                    const bool taken = level > 255 || t[size_t(y * w + x)] < level;
                    return (hide ? !taken : taken) ? whole(x, y) : under(x, y);
                }};
    }
    if (c.id == kPixelZoom1) {
        return {25, [=](int32_t k, int32_t x, int32_t y) {
                    const int32_t size = hide ? (k <= 24 ? k + 1 : 0) : std::max(25 - k, 1);
                    if (size == 0) return under(x, y);
                    const pixelfxmodel::Point b = BlockOf(x, y, size);
                    return Over(under(x, y), picture(b.x, b.y), opacity(b.x, b.y));
                }};
    }
    // WATER and STRUDEL: where the step takes each pixel from and how far
    // the new picture has faded in.
    std::function<pixelfxmodel::Point(int32_t, int32_t, int32_t)> from;
    std::function<int32_t(int32_t)> level;
    int32_t steps;
    if (c.id == kStrudel) {
        const int32_t g = StrudelStep(c.speed);
        steps = (720 + g - 1) / g;
        from = [=](int32_t k, int32_t x, int32_t y) { return SwirlFrom(x, y, w, h, std::min(g * k, 720)); };
        level = [=](int32_t k) { return g * k >= 720 ? 255 : g * k * 255 / 720; };
    } else {
        const int32_t half = WaterHalf(c.speed);
        const double length = WaveLength(c.id);
        steps = 2 * half;
        from = [=](int32_t k, int32_t x, int32_t y) { return RippleFrom(x, y, w, h, length, k, half); };
        level = [=](int32_t k) { return k * 255 / (2 * half); };
    }
    return {steps, [=](int32_t k, int32_t x, int32_t y) {
                if (k == steps) return hide ? under(x, y) : whole(x, y);
                const pixelfxmodel::Point p = from(k, x, y);
                const int32_t l = level(k);
                // A plain run fades the moved picture, joined with what
                // lies under it, in over the moved old picture; a layer
                // fades its own alpha.
                if (!layer) return pixelfxmodel::Mix(under(p.x, p.y), whole(p.x, p.y), l);
                return Over(under(x, y), picture(p.x, p.y), opacity(p.x, p.y) * (hide ? 255 - l : l) / 255);
            }};
}

TEST_P(PixelFxOracleTest, EveryFrameMatchesTheModel) {
    const PixelFxOracleCase c = GetParam();
    const bool onLayer = c.variant != Variant::Plain, hide = c.variant == Variant::Hide;
    PaintBackground();
    MakePictureBrush(1, c.w, c.h, c.planes == PixelFxPlanes::Mask);
    if (c.planes == PixelFxPlanes::Alpha) {
        vcBrush* b = Brush(1);
        b->alpha = AllocAlphaChannel(c.w, c.h, 1, nullptr, 0);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                if ((x + y) % 3 != 0) FillAlphaRect(b->alpha, x, y, 1, 1, 160);
    }
    display->layersOn = onLayer ? 1 : 0;
    if (onLayer) Ok("displaybrush", {1, c.x, c.y});
    if (c.variant == Variant::Show) Ok("hidelayer", {1});
    SyncMirror();
    const Frame before = screen;
    auto onScreen = [&](int32_t x, int32_t y) {
        return c.x + x >= 0 && c.y + y >= 0 && c.x + x < kScreen && c.y + y < kScreen;
    };
    // What lies under the picture; nothing off the display.
    auto under = [&](int32_t x, int32_t y) { return onScreen(x, y) ? Background(c.x + x, c.y + y) : 0u; };
    auto picture = [](int32_t x, int32_t y) { return PictureColour(x, y) & 0xFFFFFF; };
    const PixelFxPlanes planes = c.planes;
    auto opacity = [planes](int32_t x, int32_t y) {
        return planes == PixelFxPlanes::Solid || (x + y) % 3 != 0 ? (planes == PixelFxPlanes::Alpha ? 160 : 255) : 0;
    };
    const PixelFxFrames model = MakeModel(c, under, picture, opacity);

    std::vector<std::pair<const char*, double>> options{{"type", c.id}, {"speed", c.speed}};
    if (onLayer) options.push_back({"forcerealtimelayers", 1});
    const Kept table = Options(options);
    srand(kPixelFxSeed);
    if (c.variant == Variant::Plain) Ok("displaybrushfx", {1, c.x, c.y, table});
    else Ok(hide ? "hidelayerfx" : "showlayerfx", {1, table});

    const int32_t x0 = std::max(0, -c.x), y0 = std::max(0, -c.y);
    const int32_t x1 = std::min(c.w, kScreen - c.x), y1 = std::min(c.h, kScreen - c.y);
    ASSERT_EQ(frames.size(), size_t(model.steps));
    // The first pixel of frame k off the model, or "".
    auto wrong = [&](int32_t k) -> std::string {
        const Frame& seen = frames[size_t(k - 1)];
        for (int32_t i = 0; i < kScreen * kScreen; ++i) {
            const int32_t x = i % kScreen - c.x, y = i / kScreen - c.y;
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            const uint32_t want = inside ? model.frame(k, x, y) : before[size_t(i)];
            if (seen[size_t(i)] != want)
                return "frame " + std::to_string(k) + " of " + std::to_string(model.steps) + " at " +
                       std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(seen[size_t(i)]) +
                       " instead of " + std::to_string(want);
        }
        return "";
    };
    for (int32_t k = 1; k <= model.steps; ++k) ASSERT_EQ(wrong(k), "");
    // The last frame: the picture, or after a hide what lies under it.
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t last = hide ? under(x, y) : Over(under(x, y), picture(x, y), opacity(x, y));
            ASSERT_EQ(screen[size_t((c.y + y) * kScreen + c.x + x)], last) << x << "," << y;
        }
    if (onLayer) {
        ASSERT_NE(bgpic->layers.head, nullptr);
        EXPECT_EQ(bgpic->layers.head->hidden, hide ? 1 : 0);
        EXPECT_EQ(bgpic->layers.head->displayPlacement->transitionImage, nullptr);
    }
    EXPECT_EQ(Brush(1)->lockCount, 0u);
}

std::vector<PixelFxOracleCase> PixelFxOracleCases() {
    std::vector<PixelFxOracleCase> cases;
    for (int32_t id : {kPixelZoom1, 134, 135, 136, 137, kStrudel, kDissolve})
        for (Variant v : {Variant::Plain, Variant::Show, Variant::Hide}) {
            for (PixelFxPlanes planes : {PixelFxPlanes::Solid, PixelFxPlanes::Mask, PixelFxPlanes::Alpha})
                cases.push_back({{id, -1, v, 37, 23, 13, 20}, planes});
            cases.push_back({{id, -1, v, 640, 480, -290, -210}, PixelFxPlanes::Solid});
        }
    // Other speeds where the families' limits bite.
    for (int32_t id : {134, kStrudel, kDissolve})
        for (int32_t speed : {-2, -3, 1, 3, 500})
            cases.push_back({{id, speed, Variant::Plain, 37, 23, 13, 20}, PixelFxPlanes::Solid});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PixelFx, PixelFxOracleTest, testing::ValuesIn(PixelFxOracleCases()), PixelFxOracleCaseName);

}  // namespace
}  // namespace transitiontest
