// Scaling transitions in a real window: read back from the X server in the
// middle of a run, the window shows the scaled picture in the model's
// rectangle and nothing else of it.
#include <gtest/gtest.h>

#include "display/bitmap/bitmap_draw.h"
#include "layers/transition/scale_model.h"
#include "layers/transition/transition_window_fixture.h"

namespace {

constexpr int kSide = 96;
constexpr int32_t kW = 80, kH = 60, kX = 8, kY = 20;

uint32_t Colour(int32_t x, int32_t y) { return uint32_t(x * 3) << 16 | uint32_t(y * 4) << 8 | 0xC0; }

using ScaleWindow = transitiontest::TransitionWindowTest;

TEST_F(ScaleWindow, TheWindowShowsTheScaledPictureMidway) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    Ok("createbrush", {1, kW, kH, 0});
    vcBrush* b = nullptr;
    ASSERT_EQ(FindBrushById(L, {1, nullptr}, &b, 0), 0);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) WritePixelBitMap(b->bitmap, x, y, 0xFF000000u | Colour(x, y), 0);
    Ok("createbgpic", {9, kSide, kSide, 0});
    Ok("createbgpic", {10, kSide, kSide, 0});
    int32_t next = 9;
    const struct {
        int32_t effect;
        const char* name;
    } cases[] = {{61, "transition_zoomcenter_mid"}, {56, "transition_stretchright_mid"},
                 {59, "transition_hstretchcenter_mid"}, {65, "transition_zoomsoutheast_mid"}};
    for (const auto& c : cases) {
        Ok("displaybgpic", {next});  // a black picture again
        next = next == 9 ? 10 : 9;
        const std::vector<scalemodel::Rect> rects = scalemodel::StretchZoom(c.effect, -1, kW, kH, false);
        int middles = 0;
        OnMiddleFrame([&](vcTransition* ctx) {
            ++middles;
            const std::vector<uint32_t> shown = WindowPixels(d, kSide);
            vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, c.name);
            const scalemodel::Rect r = rects[size_t(ctx->stepIndex - 1)];
            const std::vector<int32_t> cols = scalemodel::Columns(kW, r.w), rows = scalemodel::Rows(kH, r.h);
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x) {
                    const int32_t px = x - kX, py = y - kY;
                    const bool in = px >= r.x && py >= r.y && px < r.x + r.w && py < r.y + r.h;
                    ASSERT_EQ(shown[size_t(y * kSide + x)] & 0xFFFFFF,
                              in ? Colour(cols[size_t(px - r.x)], rows[size_t(py - r.y)]) : 0u)
                        << c.name << " at " << x << "," << y;
                }
        });
        Ok("displaybrushfx", {1, kX, kY, c.effect, -1});
        EXPECT_EQ(middles, 1) << c.name;
        const std::vector<uint32_t> end = WindowPixels(d, kSide);
        EXPECT_EQ(end[size_t(kY * kSide + kX)] & 0xFFFFFF, Colour(0, 0)) << c.name;
        EXPECT_EQ(end[size_t((kY + kH - 1) * kSide + kX + kW - 1)] & 0xFFFFFF, Colour(kW - 1, kH - 1)) << c.name;
    }
}

}  // namespace
