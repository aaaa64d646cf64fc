// The gates, flows, slide, strange push and card in a real window: a
// change of the display's bgpic with DisplayTransitionFX, read back from
// the X server in the middle of the run, shows what moving_model.h says
// (pieces of both pictures, the slide's colour), and at the end the new
// picture.
#include <gtest/gtest.h>

#include "layers/transition/moving_model.h"
#include "layers/transition/transition_window_fixture.h"
#include "scene/bgpic.h"
#include "surface/bitmap_draw.h"

namespace {

constexpr uint32_t kSlideColour = 0xE02040;

// The two pictures differ in blue (0x30 old, 0xC0 new) and the slide colour has 0x40, so a pixel
// tells which source it came from, while red and green encode its position. At (10, 20) this gives
// 0x14D730 and MovingFresh gives 0xEB28C0. Coordinates must stay below 128, or the doubled values
// overflow their byte.
uint32_t MovingOld(int32_t x, int32_t y) { return uint32_t(x * 2) << 16 | uint32_t(255 - y * 2) << 8 | 0x30; }
uint32_t MovingFresh(int32_t x, int32_t y) { return uint32_t(255 - x * 2) << 16 | uint32_t(y * 2) << 8 | 0xC0; }

using MovingWindow = transitiontest::TransitionWindowTest;

TEST_F(MovingWindow, TheWindowShowsTheModelMidway) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    vcBGPic* pictures[2] = {};
    // Picture 9 gets the old colours and picture 10 the new ones.
    for (int32_t i = 0; i < 2; ++i) {
        Ok("createbgpic", {9 + i, kSide, kSide, 0});
        ASSERT_EQ(FindBGPicById(L, {9 + i, nullptr}, &pictures[i], 0), 0);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                WritePixelBitMap(pictures[i]->bitmap, x, y, 0xFF000000u | (i ? MovingFresh(x, y) : MovingOld(x, y)), 0);
    }
    const struct {
        int32_t effect;
        const char* name;
    } cases[] = {{74, "transition_hopengate_mid"},    {77, "transition_vclosegate_mid"},
                 {71, "transition_hflowbottom_mid"},  {72, "transition_vflowleft_mid"},
                 {99, "transition_hstrangepush_mid"}, {101, "transition_slideleft_mid"},
                 {104, "transition_slidebottom_mid"}, {111, "transition_cardtop_mid"}};
    const movemodel::Colour fresh = MovingFresh, old = MovingOld;
    const movemodel::Visible all = [](int32_t, int32_t) { return true; };
    for (const auto& c : cases) {
        // The previous case ended on picture 10, so each case has to put the old picture back
        // first.
        Ok("displaybgpic", {9});
        const movemodel::Steps steps = movemodel::Model(c.effect, -1, kSide, kSide, false, false, false, kSlideColour);
        int middles = 0;
        // Set before the command below, which calls it during its run.
        OnMiddleFrame([&](vcTransition* ctx) {
            ++middles;
            const std::vector<uint32_t> shown = WindowPixels(d, kSide);
            vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, c.name);
            movemodel::Canvas canvas(kSide, kSide, 0, 0, kSide, kSide, old, all);
            // The canvas is cumulative, so all steps before the current one are replayed: a
            // stepIndex of 5 applies steps[0] to steps[4].
            for (int32_t k = 0; k < ctx->stepIndex; ++k) canvas.Step(steps[size_t(k)], fresh, old, all);
            for (int32_t i = 0; i < kSide * kSide; ++i)
                ASSERT_EQ(shown[size_t(i)] & 0xFFFFFF, canvas.shown[size_t(i)])
                    << c.name << " at " << i % kSide << "," << i / kSide;
        });
        Ok("displaytransitionfx", {10, Options({{"type", c.effect}, {"parameter", double(kSlideColour)}})});
        // Without this count, a callback that never ran would skip the pixel comparison unnoticed.
        EXPECT_EQ(middles, 1) << c.name;
        const std::vector<uint32_t> end = WindowPixels(d, kSide);
        for (int32_t i : {0, kSide * kSide / 2 + 7, kSide * kSide - 1})
            EXPECT_EQ(end[size_t(i)] & 0xFFFFFF, MovingFresh(i % kSide, i / kSide)) << c.name;
    }
}

}  // namespace
