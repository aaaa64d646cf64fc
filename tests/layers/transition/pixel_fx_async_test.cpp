// DISSOLVE, PIXELZOOM1, WATER and STRUDEL as draw objects: a jump with
// AsyncDrawFrame(h, n) leaves the layer's transition images as n single
// frames do, and the frame after the jump goes on from there; shown and
// hidden, on a 37 x 23 and a 640 x 480 layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "brush/picture_fixture.h"
#include "layers/transition/pixel_fx_model.h"
#include "layers/transition/transition_fixture.h"
#include "scene/async_draw.h"

namespace transitiontest {
namespace {

struct PixelFxAsyncCase {
    int32_t id;
    bool hide;
    int32_t w, h;
};

std::string PixelFxAsyncCaseName(const testing::TestParamInfo<PixelFxAsyncCase>& info) {
    const PixelFxAsyncCase& c = info.param;
    return std::string(c.hide ? "Hide_" : "Show_") + std::to_string(c.id) + "_" + std::to_string(c.w) + "x" +
           std::to_string(c.h);
}

class PixelFxAsyncTest : public TransitionTest, public testing::WithParamInterface<PixelFxAsyncCase> {
protected:
    void TearDown() override {
        FreeAllAsyncDraws(L);
        TransitionTest::TearDown();
    }
    // The layer's images, every stride-th pixel: colour where the layer
    // shows anything, with the alpha (or the mask bit) on top.
    Frame Images(int32_t w, int32_t h, int32_t stride) {
        const vcLayerPlacement* p = bgpic->layers.head->displayPlacement;
        Frame f;
        for (int32_t i = 0; i < w * h; i += stride) {
            const int32_t x = i % w, y = i / w;
            uint32_t opacity = 255;
            if (p->transitionAlpha) opacity = brushtest::AlphaAt(p->transitionAlpha, x, y);
            else if (p->transitionMask) opacity = ReadMaskOrPixel(p->transitionMask, x, y, 1) ? 255 : 0;
            const uint32_t colour = opacity ? ReadMaskOrPixel(p->transitionImage, x, y, 0) & 0xFFFFFF : 0;
            f.push_back(opacity << 24 | colour);
        }
        return f;
    }
    Kept Start(const PixelFxAsyncCase& c) {
        srand(99);
        Ok(c.hide ? "hidelayerfx" : "showlayerfx", {1, Options({{"type", c.id}, {"async", 1}})});
        PushValue(L, 1);
        return Keep();
    }
    void Finish(const PixelFxAsyncCase& c, Kept handle) {
        Ok("finishasyncdraw", {handle});
        Ok(c.hide ? "showlayer" : "hidelayer", {1});
    }
};

TEST_P(PixelFxAsyncTest, AJumpEqualsThatManyFrames) {
    const PixelFxAsyncCase c = GetParam();
    const int32_t stride = c.w < 100 ? 1 : 97;
    display->layersOn = 1;
    MakePictureBrush(1, c.w, c.h, false);
    Ok("displaybrush", {1, 4, 6});
    if (!c.hide) Ok("hidelayer", {1});
    // Frame by frame, keeping the images at a few steps.
    Kept stepped = Start(c);
    auto* draw = static_cast<vcAsyncDraw*>(GetAsyncDrawState()->asyncDrawList.head);
    const int32_t count = int32_t(QueryAsyncDraw(draw, ASYNCQUERY_FRAMECOUNT, nullptr));
    const std::vector<int32_t> marks = {1, count / 3, count / 2, count - 2};
    std::vector<Frame> at;
    for (int32_t k = 1, m = 0; m < int32_t(marks.size()); ++k) {
        Ok("asyncdrawframe", {stepped});
        ASSERT_EQ(Num(1), 0) << k;
        for (; m < int32_t(marks.size()) && marks[size_t(m)] == k; ++m) at.push_back(Images(c.w, c.h, stride));
    }
    Ok("asyncdrawframe", {stepped});
    const Frame afterLast = Images(c.w, c.h, stride);
    Finish(c, stepped);
    // Jumps in both directions on one object, then the step after the last.
    Kept jumped = Start(c);
    for (size_t i : {size_t(2), size_t(0), size_t(3), size_t(1), size_t(3)}) {
        Ok("asyncdrawframe", {jumped, double(marks[i])});
        ASSERT_EQ(Images(c.w, c.h, stride), at[i]) << "jump to " << marks[i];
    }
    Ok("asyncdrawframe", {jumped});
    EXPECT_EQ(Images(c.w, c.h, stride), afterLast);
    int calls = 0;
    do {
        Ok("asyncdrawframe", {jumped});
        ASSERT_LE(++calls, 3);
    } while (Num(1) != 1);
    EXPECT_EQ(bgpic->layers.head->hidden, c.hide ? 1 : 0);
    EXPECT_EQ(bgpic->layers.head->displayPlacement->transitionImage, nullptr);
    EXPECT_EQ(GetAsyncDrawState()->asyncDrawList.head, nullptr);
}

std::vector<PixelFxAsyncCase> PixelFxAsyncCases() {
    std::vector<PixelFxAsyncCase> cases;
    for (int32_t id : {132, 134, 135, 136, 137, 138, 139})
        for (bool hide : {false, true}) cases.push_back({id, hide, 37, 23});
    for (int32_t id : {132, 134, 138, 139})
        for (bool hide : {false, true}) cases.push_back({id, hide, 640, 480});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PixelFx, PixelFxAsyncTest, testing::ValuesIn(PixelFxAsyncCases()), PixelFxAsyncCaseName);

}  // namespace
}  // namespace transitiontest
