// PIXELZOOM2 in a real window, read back from the X server on every frame
// (the other pixel effects midway: midway_window_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "layers/transition/pixel_fx_model.h"
#include "layers/transition/transition_window_fixture.h"
#include "surface/bitmap_draw.h"

namespace {

using pixelfxmodel::BlockOf;
using pixelfxmodel::kPixelZoom2;

using PixelFxWindow = transitiontest::TransitionWindowTest;

// Red and green carry the doubled coordinates and blue marks the picture, so a wrong pixel tells
// where it came from: (3, 5) gives 0x060A30 here and 0x0A06C0 in the new picture. Coordinates must
// stay below 128 to fit their byte.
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
    // A failed ASSERT in here leaves only this lambda, so the transition still runs on and later
    // frames are still counted.
    std::function<void(vcTransition*)> each = [&](vcTransition* ctx) {
        const int32_t k = ctx->stepIndex;
        ++frames;
        const std::vector<uint32_t> shown = WindowPixels(d, kSide);
        if (k == 12) vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, "transition_pixelzoom2_old_mid");
        const bool first = k <= 23;
        // Step 12 expects blocks of 13, step 23 blocks of 24, step 24 blocks of 25 and step 48
        // blocks of 1; the max keeps step 49 at 1 instead of 0.
        const int32_t size = first ? k + 1 : std::max(49 - k, 1);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const pixelfxmodel::Point b = BlockOf(x, y, size);
                const uint32_t want = first ? ZoomOldColour(b.x, b.y) : ZoomNewColour(b.x, b.y);
                ASSERT_EQ(shown[size_t(y * kSide + x)] & 0xFFFFFF, want) << "step " << k << " at " << x << "," << y;
            }
    };
    // The hook state keeps a bare pointer to this local, so it must outlive the transition call
    // below.
    GetTransitionState()->frameHookUser = &each;
    GetTransitionState()->frameHook = [](vcTransition* ctx, void* user) {
        (*static_cast<std::function<void(vcTransition*)>*>(user))(ctx);
    };
    Ok("displaytransitionfx", {10, Options({{"type", kPixelZoom2}})});
    // Steps 1 to 23 show the old picture and 24 to 49 the new; a hook that never ran would fail
    // only here.
    EXPECT_EQ(frames, 49);
}

}  // namespace
