// Band transitions in a real window: read back from the X server in the
// middle of a run, the window shows what the geometry model uncovers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "layers/transition/band_model.h"
#include "layers/transition/transition_window_fixture.h"
#include "surface/bitmap_draw.h"

namespace {

using BandWindow = transitiontest::TransitionWindowTest;

// Each effect's geometry steps are computed first; then the effect runs through displaybrushfx,
// and a callback compares every window pixel with the coverage at the step the run has reached.
// Once the run returns, two opposite corners stand in for the finished picture.
TEST_F(BandWindow, TheWindowShowsTheModelMidway) {
    vcDisplay* d = OpenBrushScene();
    ASSERT_NE(d, nullptr);
    const struct {
        int32_t effect;
        const char* name;
    } cases[] = {{36, "transition_hlines_mid"},   {24, "transition_vopencurtain_mid"},
                 {15, "transition_hblinds16_mid"}, {28, "transition_bars_mid"},
                 {29, "transition_quarters_mid"},  {82, "transition_puzzle_mid"},
                 {105, "transition_spiral_mid"},   {106, "transition_swiss_mid"},
                 {107, "transition_quadrect_mid"}, {108, "transition_hsplit_mid"},
                 {110, "transition_upndown_mid"}};
    for (const auto& c : cases) {
        ShowBlackPicture();
        srand48(7);
        const bandmodel::StepPieces steps = bandmodel::Model(c.effect, -1, kW, kH);
        int middles = 0;
        // Only registers the check: it runs inside the displaybrushfx call below. A failed
        // ASSERT_EQ in here leaves just the lambda, so the rest of the case still executes.
        OnMiddleFrame([&](vcTransition* ctx) {
            ++middles;
            const std::vector<uint32_t> shown = WindowPixels(d, kSide);
            vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, c.name);
            const std::vector<uint8_t> covered = bandmodel::Coverage(steps, size_t(ctx->stepIndex), kW, kH);
            size_t drawn = 0;
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x) {
                    const int32_t px = x - kX, py = y - kY;
                    // The range tests come first so that covered is indexed only within the
                    // picture; pixels around it must stay black.
                    const bool in = px >= 0 && py >= 0 && px < kW && py < kH && covered[size_t(py * kW + px)];
                    drawn += in;
                    ASSERT_EQ(shown[size_t(y * kSide + x)] & 0xFFFFFF, in ? BrushColour(px, py) : 0u)
                        << c.name << " at " << x << "," << y;
                }
            // Strictly between nothing and everything, so the frame really is a partial one.
            EXPECT_GT(drawn, 0u) << c.name;
            EXPECT_LT(drawn, size_t(kW * kH)) << c.name;
        });
        // Rewinds the random sequence to where the model began, so that an effect drawing random
        // numbers gets the same ones.
        srand48(7);
        Ok("displaybrushfx", {1, kX, kY, c.effect, -1});
        // Without this count, a run that skipped the callback would pass with no middle frame
        // compared.
        EXPECT_EQ(middles, 1) << c.name;
        const std::vector<uint32_t> end = WindowPixels(d, kSide);
        EXPECT_EQ(end[size_t(kY * kSide + kX)] & 0xFFFFFF, BrushColour(0, 0)) << c.name;
        EXPECT_EQ(end[size_t((kY + kH - 1) * kSide + kX + kW - 1)] & 0xFFFFFF, BrushColour(kW - 1, kH - 1))
            << c.name;
    }
}

}  // namespace
