// STAR, CLOCKWIPE, SUN and the roll effects in a real window: read back
// from the X server in the middle of a run, the window shows what the
// model predicts, and at the end the whole new picture.
#include <gtest/gtest.h>

#include "layers/transition/mask_model.h"
#include "layers/transition/transition_window_fixture.h"

namespace {

using MaskWindow = transitiontest::TransitionWindowTest;

// For each effect the expected frames are computed first, then a hook is set for the middle frame,
// and only then does the effect run. The hook compares the window with the model while the run is
// in progress, and the finished picture is checked once the call returns.
TEST_F(MaskWindow, TheWindowShowsTheModelMidway) {
    vcDisplay* d = OpenBrushScene();
    ASSERT_NE(d, nullptr);
    const struct {
        int32_t effect;
        const char* name;
    } cases[] = {{97, "transition_clockwipe_mid"},    {98, "transition_star_mid"},
                 {114, "transition_sun_mid"},         {84, "transition_rolltop_mid"},
                 {85, "transition_rollleft_mid"},     {86, "transition_wallpapertop_mid"},
                 {87, "transition_wallpaperleft_mid"}};
    for (const auto& c : cases) {
        ShowBlackPicture();
        // Enough to tell the two kinds apart for the ids listed here: 84 to 87 roll, while 97, 98
        // and 114 draw shapes.
        const bool roll = c.effect <= 87;
        // The speed of -1 has to match the one given to displaybrushfx below, or the model's
        // frames would not line up with the steps drawn.
        const maskmodel::Steps shapes = roll ? maskmodel::Steps{} : maskmodel::Shape(c.effect, -1, kW, kH);
        const std::vector<maskmodel::RollFrame> rolls =
            roll ? maskmodel::Roll(c.effect, -1, kW, kH, false) : std::vector<maskmodel::RollFrame>{};
        int middles = 0;
        OnMiddleFrame([&](vcTransition* ctx) {
            ++middles;
            const std::vector<uint32_t> shown = WindowPixels(d, kSide);
            vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, c.name);
            // The step index is one ahead of the model's list, which starts at 0: at step 5 the
            // window is compared with element 4.
            const size_t k = size_t(ctx->stepIndex - 1);
            size_t drawn = 0;
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x) {
                    const int32_t px = x - kX, py = y - kY;
                    // Black stays expected outside the picture, where a shape has not reached, and
                    // on roll lines neither flat nor rolled.
                    uint32_t want = 0;
                    if (px >= 0 && py >= 0 && px < kW && py < kH) {
                        if (!roll) {
                            if (shapes[k][size_t(py * kW + px)]) want = BrushColour(px, py);
                        } else {
                            const bool columns = c.effect == 85 || c.effect == 87;
                            const maskmodel::LineState l = rolls[k][size_t(columns ? px : py)];
                            if (l.kind == maskmodel::Line::Flat) want = BrushColour(px, py);
                            // A rolled line shows another line of the picture, replaced along the
                            // rolling axis only: for effect 84, source 30 at px 5 gives
                            // BrushColour(5, 30).
                            if (l.kind == maskmodel::Line::Rolled)
                                want = columns ? BrushColour(l.source, py) : BrushColour(px, l.source);
                        }
                    }
                    drawn += want != 0;
                    // A mismatch leaves only the hook, so the effect still runs on and the checks
                    // after it are made.
                    ASSERT_EQ(shown[size_t(y * kSide + x)] & 0xFFFFFF, want) << c.name << " at " << x << "," << y;
                }
            // Together these two bounds reject a frame that is still empty or already complete,
            // which would prove nothing about the midway state.
            EXPECT_GT(drawn, 0u) << c.name;
            EXPECT_LT(drawn, size_t(kW * kH)) << c.name;
        });
        Ok("displaybrushfx", {1, kX, kY, c.effect, -1});
        // Without this count, a hook that never ran would let the test pass with no midway
        // comparison.
        EXPECT_EQ(middles, 1) << c.name;
        const std::vector<uint32_t> end = WindowPixels(d, kSide);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(end[size_t((kY + y) * kSide + kX + x)] & 0xFFFFFF, BrushColour(x, y)) << c.name;
    }
}

}  // namespace
