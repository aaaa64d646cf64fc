// A layer scrolled out through the left edge in a real window ends hidden
// at home (PUSH and SCROLL midway: midway_window_test.cpp).
#include <gtest/gtest.h>

#include <functional>

#include "layers/transition/push_model.h"
#include "layers/transition/transition_window_fixture.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/bitmap_draw.h"

namespace {

class PushScrollWindow : public transitiontest::TransitionWindowTest {
protected:
    // Calls body after frame `frame` of the run.
    void OnFrame(int frame, std::function<void(vcTransition*)> body) {
        target = frame;
        count = 0;
        atFrame = std::move(body);
        GetTransitionState()->frameHookUser = this;
        GetTransitionState()->frameHook = [](vcTransition* ctx, void* user) {
            auto* self = static_cast<PushScrollWindow*>(user);
            if (++self->count == self->target && self->atFrame) self->atFrame(ctx);
        };
    }
    int target = 0, count = 0;
    std::function<void(vcTransition*)> atFrame;
};

TEST_F(PushScrollWindow, ALayerScrolledOutLeftEndsHiddenAtHome) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    constexpr uint32_t kRed = 0xFF0000;
    constexpr int32_t kX = 30, kY = 40, kW = 40, kH = 20;
    Ok("createbrush", {1, kW, kH, double(kRed)});
    Ok("displaybrush", {1, kX, kY});
    // 70 pixels in steps of 10: the seventh step leaves it wholly outside.
    const std::vector<pushmodel::Point> places = pushmodel::LinePlaces({kX, kY}, {-kW, kY}, 10);
    ASSERT_EQ(places.size(), 7u);
    int seen = 0;
    OnFrame(4, [&](vcTransition*) {
        ++seen;
        const std::vector<uint32_t> shown = WindowPixels(d, kSide);
        vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, "transition_scrollleft_hide_mid");
        // At x = -10: columns 0..29 red on rows 40..59, nothing else.
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const bool in = x < kW - 10 && y >= kY && y < kY + kH;
                ASSERT_EQ(shown[size_t(y * kSide + x)] & 0xFFFFFF, in ? kRed : 0u) << x << "," << y;
            }
    });
    Ok("hidelayerfx", {1, Options({{"type", 47}})});
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(count, 7);
    vcLayer* layer = d->bgpic->layers.head;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->hidden, 1);
    EXPECT_EQ(layer->basePlacement->x, kX);
    EXPECT_EQ(layer->basePlacement->y, kY);
    for (uint32_t p : WindowPixels(d, kSide)) ASSERT_EQ(p & 0xFFFFFF, 0u);
}

}  // namespace
