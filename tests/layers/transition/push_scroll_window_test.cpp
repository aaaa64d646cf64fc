// PUSH and SCROLL in a real window: read back from the X server in the
// middle of a run, the window shows both pictures where the model puts
// them; a layer scrolled out through the left edge ends hidden at home.
#include <gtest/gtest.h>

#include <functional>

#include "scene/bgpic.h"
#include "surface/bitmap_draw.h"
#include "scene/layer_list.h"
#include "layers/transition/push_model.h"
#include "layers/transition/transition_window_fixture.h"

namespace {

constexpr uint32_t kPushOld = 0x204080;

uint32_t PushFresh(int32_t x, int32_t y) { return uint32_t(x * 2) << 16 | uint32_t(y * 2) << 8 | 0xC0; }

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

TEST_F(PushScrollWindow, BothPicturesWhereTheModelPutsThemMidway) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    Ok("createbgpic", {9, kSide, kSide, double(kPushOld)});
    Ok("createbgpic", {10, kSide, kSide, 0});
    vcBGPic* fresh = nullptr;
    ASSERT_EQ(FindBGPicById(L, {10, nullptr}, &fresh, 0), 0);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) WritePixelBitMap(fresh->bitmap, x, y, 0xFF000000u | PushFresh(x, y), 0);
    const struct {
        int32_t effect;
        const char* name;
    } cases[] = {{78, "transition_pushleft_mid"}, {81, "transition_pushbottom_mid"},
                 {47, "transition_scrollleft_mid"}, {52, "transition_scrollsoutheast_mid"}};
    for (const auto& c : cases) {
        Ok("displaybgpic", {9});
        // Where the new picture's corner is after each step.
        std::vector<pushmodel::Point> places;
        if (c.effect >= 78) {
            for (int32_t o : pushmodel::PushOffsets(-1, kSide)) {
                pushmodel::Point p{}, old{};
                pushmodel::PushPlaces(c.effect, o, kSide, kSide, &p, &old);
                places.push_back(p);
            }
        } else {
            const pushmodel::Point out = c.effect == 47 ? pushmodel::Point{-kSide, 0} : pushmodel::Point{kSide, kSide};
            places = pushmodel::LinePlaces(out, {0, 0}, 10);
        }
        const int middle = int(places.size() / 2);
        int seen = 0;
        OnFrame(middle, [&](vcTransition*) {
            ++seen;
            const std::vector<uint32_t> shown = WindowPixels(d, kSide);
            vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, c.name);
            const pushmodel::Point p = places[size_t(middle - 1)];
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x) {
                    const int32_t nx = x - p.x, ny = y - p.y;
                    const bool in = nx >= 0 && ny >= 0 && nx < kSide && ny < kSide;
                    ASSERT_EQ(shown[size_t(y * kSide + x)] & 0xFFFFFF, in ? PushFresh(nx, ny) : kPushOld)
                        << c.name << " at " << x << "," << y;
                }
        });
        Ok("displaytransitionfx", {10, Options({{"type", c.effect}})});
        EXPECT_EQ(seen, 1) << c.name;
        EXPECT_EQ(count, int(places.size())) << c.name;
        const std::vector<uint32_t> end = WindowPixels(d, kSide);
        for (int32_t i : {0, kSide * kSide / 2 + 7, kSide * kSide - 1})
            EXPECT_EQ(end[size_t(i)] & 0xFFFFFF, PushFresh(i % kSide, i / kSide)) << c.name;
    }
}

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
