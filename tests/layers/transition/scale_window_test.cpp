// The whole-picture scaling transitions in a real window, read back from
// the X server in the middle of a run (the stretches and zooms of a brush
// midway: midway_window_test.cpp).
#include <gtest/gtest.h>

#include "layers/transition/transition_window_fixture.h"
#include "scene/bgpic.h"
#include "surface/bitmap_draw.h"

namespace {

using ScaleWindow = transitiontest::TransitionWindowTest;

uint32_t Wide(int32_t x, int32_t y) { return uint32_t(x * 2) << 16 | uint32_t(y * 2) << 8 | 0xC0; }

// The whole-picture scaling effects between two bgpics: midway the window
// shows pieces of both, at the end only the new one.
TEST_F(ScaleWindow, WholePictureEffectsShowBothPicturesMidway) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    constexpr uint32_t kOld = 0x204080, kFrame = 0x00FF00;
    Ok("createbgpic", {9, kSide, kSide, double(kOld)});
    Ok("createbgpic", {10, kSide, kSide, 0});
    vcBGPic* fresh = nullptr;
    ASSERT_EQ(FindBGPicById(L, {10, nullptr}, &fresh, 0), 0);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) WritePixelBitMap(fresh->bitmap, x, y, 0xFF000000u | Wide(x, y), 0);
    const struct {
        int32_t effect;
        const char* name;
    } cases[] = {{118, "transition_zoomin_mid"},         {119, "transition_zoomout_mid"},
                 {128, "transition_turndowntop_mid"},    {131, "transition_turndownright_mid"},
                 {121, "transition_crushright_mid"},     {124, "transition_vflipcoin_mid"}};
    for (const auto& c : cases) {
        Ok("displaybgpic", {9});
        int middles = 0;
        OnMiddleFrame([&](vcTransition*) {
            ++middles;
            const std::vector<uint32_t> shown = WindowPixels(d, kSide);
            vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, c.name);
            size_t old = 0, fresh = 0, frame = 0;
            for (uint32_t p : shown) {
                old += (p & 0xFFFFFF) == kOld;
                fresh += (p & 0xFF) == 0xC0;
                frame += (p & 0xFFFFFF) == kFrame;
            }
            // The zooms turn at the middle: ZOOMIN shows a one-pixel picture
            // in its frame, ZOOMOUT the old picture's centre magnified.
            if (c.effect == 118) {
                EXPECT_GE(frame, size_t(kSide * kSide - 1)) << c.name;
            } else if (c.effect == 124) {
                // The coin on its edge: one line of the old picture.
                EXPECT_EQ(old, size_t(kSide)) << c.name;
                EXPECT_EQ(frame, size_t(kSide * (kSide - 1))) << c.name;
            } else if (c.effect == 119) {
                EXPECT_EQ(old, size_t(kSide * kSide)) << c.name;
            } else {
                EXPECT_GT(old * fresh, 0u) << c.name;
            }
        });
        Ok("displaytransitionfx", {10, Options({{"type", c.effect}, {"parameter", double(kFrame)}})});
        EXPECT_EQ(middles, 1) << c.name;
        const std::vector<uint32_t> end = WindowPixels(d, kSide);
        for (int32_t i : {0, kSide * kSide / 2 + 7, kSide * kSide - 1})
            EXPECT_EQ(end[size_t(i)] & 0xFFFFFF, Wide(i % kSide, i / kSide)) << c.name;
    }
}

}  // namespace
