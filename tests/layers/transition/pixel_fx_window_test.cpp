// DISSOLVE, PIXELZOOM1, WATER and STRUDEL in a real window: read back from
// the X server in the middle of a run, the window shows what the pixel
// model predicts for that step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "surface/bitmap_draw.h"
#include "layers/transition/pixel_fx_model.h"
#include "layers/transition/transition_window_fixture.h"

namespace {

using pixelfxmodel::BlockOf;
using pixelfxmodel::kDissolve;
using pixelfxmodel::kPixelZoom1;
using pixelfxmodel::kPixelZoom2;
using pixelfxmodel::kStrudel;
using pixelfxmodel::RippleFrom;
using pixelfxmodel::SwirlFrom;
using pixelfxmodel::Thresholds;

using PixelFxWindow = transitiontest::TransitionWindowTest;

TEST_F(PixelFxWindow, TheWindowShowsTheModelMidway) {
    vcDisplay* d = OpenBrushScene();
    ASSERT_NE(d, nullptr);
    const struct {
        int32_t effect;
        const char* name;
    } cases[] = {{kDissolve, "transition_dissolve_mid"},
                 {kPixelZoom1, "transition_pixelzoom1_mid"},
                 {135, "transition_water2_mid"},
                 {kStrudel, "transition_strudel_mid"}};
    for (const auto& c : cases) {
        ShowBlackPicture();
        const std::vector<uint8_t> thresholds = Thresholds(5, kW, kH);
        // The picture's pixel (x, y) after step k, over black.
        auto model = [&](int32_t k, int32_t x, int32_t y) -> uint32_t {
            if (c.effect == kDissolve) return thresholds[size_t(y * kW + x)] < 4 * k ? BrushColour(x, y) : 0;
            if (c.effect == kPixelZoom1) {
                const pixelfxmodel::Point p = BlockOf(x, y, 25 - k);
                return BrushColour(p.x, p.y);
            }
            const pixelfxmodel::Point p =
                c.effect == kStrudel ? SwirlFrom(x, y, kW, kH, 8 * k) : RippleFrom(x, y, kW, kH, 64.0, k, 25);
            const int32_t level = c.effect == kStrudel ? 8 * k * 255 / 720 : k * 255 / 50;
            return pixelfxmodel::Mix(0, BrushColour(p.x, p.y), level);
        };
        int middles = 0;
        OnMiddleFrame([&](vcTransition* ctx) {
            ++middles;
            const std::vector<uint32_t> shown = WindowPixels(d, kSide);
            vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, c.name);
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x) {
                    const int32_t px = x - kX, py = y - kY;
                    const bool in = px >= 0 && py >= 0 && px < kW && py < kH;
                    ASSERT_EQ(shown[size_t(y * kSide + x)] & 0xFFFFFF, in ? model(ctx->stepIndex, px, py) : 0u)
                        << c.name << " at " << x << "," << y;
                }
        });
        srand(5);
        Ok("displaybrushfx", {1, kX, kY, c.effect, -1});
        EXPECT_EQ(middles, 1) << c.name;
        const std::vector<uint32_t> end = WindowPixels(d, kSide);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(end[size_t((kY + y) * kSide + kX + x)] & 0xFFFFFF, BrushColour(x, y)) << c.name;
    }
}

uint32_t ZoomOldColour(int32_t x, int32_t y) { return uint32_t(x * 2) << 16 | uint32_t(y * 2) << 8 | 0x30; }
uint32_t ZoomNewColour(int32_t x, int32_t y) { return uint32_t(y * 2) << 16 | uint32_t(x * 2) << 8 | 0xC0; }

// PIXELZOOM2 between two bgpics: every frame the window shows the old
// picture in blocks of 2 .. 24, then the new one in blocks of 25 .. 1.
TEST_F(PixelFxWindow, PixelZoomTwoCoarsensTheOldPictureThenSharpensTheNew) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    Ok("createbgpic", {9, kSide, kSide, 0});
    Ok("createbgpic", {10, kSide, kSide, 0});
    vcBGPic *old = nullptr, *fresh = nullptr;
    ASSERT_EQ(FindBGPicById(L, {9, nullptr}, &old, 0), 0);
    ASSERT_EQ(FindBGPicById(L, {10, nullptr}, &fresh, 0), 0);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            WritePixelBitMap(old->bitmap, x, y, 0xFF000000u | ZoomOldColour(x, y), 0);
            WritePixelBitMap(fresh->bitmap, x, y, 0xFF000000u | ZoomNewColour(x, y), 0);
        }
    Ok("displaybgpic", {9});
    int frames = 0;
    std::function<void(vcTransition*)> each = [&](vcTransition* ctx) {
        const int32_t k = ctx->stepIndex;
        ++frames;
        const std::vector<uint32_t> shown = WindowPixels(d, kSide);
        if (k == 12) vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, "transition_pixelzoom2_old_mid");
        const bool first = k <= 23;
        const int32_t size = first ? k + 1 : std::max(49 - k, 1);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const pixelfxmodel::Point b = BlockOf(x, y, size);
                const uint32_t want = first ? ZoomOldColour(b.x, b.y) : ZoomNewColour(b.x, b.y);
                ASSERT_EQ(shown[size_t(y * kSide + x)] & 0xFFFFFF, want) << "step " << k << " at " << x << "," << y;
            }
    };
    GetTransitionState()->frameHookUser = &each;
    GetTransitionState()->frameHook = [](vcTransition* ctx, void* user) {
        (*static_cast<std::function<void(vcTransition*)>*>(user))(ctx);
    };
    Ok("displaytransitionfx", {10, Options({{"type", kPixelZoom2}})});
    EXPECT_EQ(frames, 49);
}

}  // namespace
