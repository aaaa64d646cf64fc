// STAR, CLOCKWIPE, SUN and the roll effects as draw objects: what the
// layer's transition images show after AsyncDrawFrame(h, n) equals what n
// single frames left, shown or hidden, with a mask, an alpha channel or
// neither, and the shapes' coverage is the model's.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "layers/transition/mask_model.h"
#include "layers/transition/transition_fixture.h"
#include "scene/async_draw.h"
#include "surface/bitmap_fixtures.h"

namespace transitiontest {
namespace {

enum class MaskPlanes { Opaque, Mask, Alpha };

struct MaskAsyncCase {
    int32_t id;
    bool hide;
    MaskPlanes planes;
    int32_t w, h;
};

std::string MaskAsyncCaseName(const testing::TestParamInfo<MaskAsyncCase>& info) {
    const MaskAsyncCase& c = info.param;
    return std::string(c.hide ? "Hide_" : "Show_") + std::to_string(c.id) + "_" + std::to_string(c.w) + "x" +
           std::to_string(c.h) +
           (c.planes == MaskPlanes::Mask ? "_masked" : c.planes == MaskPlanes::Alpha ? "_alpha" : "");
}

class MaskAsyncTest : public TransitionTest, public testing::WithParamInterface<MaskAsyncCase> {
protected:
    void TearDown() override {
        FreeAllAsyncDraws(L);
        TransitionTest::TearDown();
    }
    // The layer as its transition images show it: each pixel's colour
    // (with its alpha byte when the layer has an alpha channel) where it
    // is visible, else ~0.
    std::vector<uint32_t> Shown(int32_t w, int32_t h) {
        const vcLayerPlacement* p = bgpic->layers.head->displayPlacement;
        const std::vector<uint32_t> image = bitmap_test::Words(p->transitionImage);
        const int32_t iw = p->transitionImage->width;
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t colour = image[size_t(y * iw + x)] & 0xFFFFFF;
                if (p->transitionAlpha) {
                    const uint8_t a = bitmap_test::PlaneBytes(p->transitionAlpha)[y * bitmap_test::PlaneRow(p->transitionAlpha) + x];
                    out.push_back(a ? colour | uint32_t(a) << 24 : ~0u);
                } else {
                    out.push_back(bitmap_test::Bit(p->transitionMask, x, y) ? colour : ~0u);
                }
            }
        return out;
    }
};

TEST_P(MaskAsyncTest, JumpsEqualSingleFrames) {
    const MaskAsyncCase c = GetParam();
    display->layersOn = 1;
    MakePictureBrush(1, c.w, c.h, c.planes == MaskPlanes::Mask);
    if (c.planes == MaskPlanes::Alpha) {
        // Partly transparent everywhere, never wholly.
        vcBrush* b = Brush(1);
        b->alpha = AllocAlphaChannel(c.w, c.h, 1, nullptr, 0);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                bitmap_test::PlaneBytes(b->alpha)[y * bitmap_test::PlaneRow(b->alpha) + x] = uint8_t(100 + (x * 7 + y) % 150);
    }
    Ok("displaybrush", {1, 4, 6});
    if (!c.hide) Ok("hidelayer", {1});
    Ok(c.hide ? "hidelayerfx" : "showlayerfx",
       {1, Options({{"type", c.id}, {"async", 1}, {"forcerealtimelayers", 1}})});
    PushValue(L, 1);
    const Kept handle = Keep();
    const bool shape = c.id >= 97;
    const maskmodel::Steps model = shape ? maskmodel::Shape(c.id, -1, c.w, c.h) : maskmodel::Steps{};
    const int32_t extent = c.id == 85 || c.id == 87 ? c.w : c.h;
    // The frames (the last one too: the object ends on the call after it),
    // and the ones the jumps below land on.
    const size_t n = shape ? model.size() : size_t((extent + 1) / 2);
    const std::vector<size_t> jumps{n, 1, n / 3, n / 2 + 1, n - 1, 2};
    const bool small = c.w < 100;
    std::map<size_t, std::vector<uint32_t>> after;
    for (size_t k = 1; k <= n; ++k) {
        Ok("asyncdrawframe", {handle});
        ASSERT_EQ(Num(1), 0) << k;
        if (!small && std::find(jumps.begin(), jumps.end(), k) == jumps.end()) continue;
        after[k] = Shown(c.w, c.h);
        if (!shape || c.planes == MaskPlanes::Mask) continue;
        // A shape's coverage is the model's (a hide takes it away).
        const std::vector<uint32_t>& now = after[k];
        for (size_t i = 0; i < now.size(); ++i)
            ASSERT_EQ(now[i] != ~0u, (model[k - 1][i] != 0) != c.hide) << "pixel " << i << " after " << k;
    }
    Ok("asyncdrawframe", {handle});
    ASSERT_EQ(Num(1), 1);
    EXPECT_EQ(bgpic->layers.head->hidden, c.hide ? 1 : 0);
    EXPECT_EQ(bgpic->layers.head->displayPlacement->transitionImage, nullptr);

    // Again, jumping back and forth.
    if (c.hide) Ok("showlayer", {1});
    else Ok("hidelayer", {1});
    Ok(c.hide ? "hidelayerfx" : "showlayerfx",
       {1, Options({{"type", c.id}, {"async", 1}, {"forcerealtimelayers", 1}})});
    PushValue(L, 1);
    const Kept again = Keep();
    for (size_t jump : jumps) {
        if (jump < 1 || jump > n) continue;
        Ok("asyncdrawframe", {again, double(jump)});
        ASSERT_EQ(Shown(c.w, c.h), after[jump]) << "jump to " << jump;
    }
    // From a jump the frames go on as they would have.
    Ok("asyncdrawframe", {again, 1.0});
    Ok("asyncdrawframe", {again});
    ASSERT_EQ(Shown(c.w, c.h), after[2]);
    int calls = 0;
    do {
        Ok("asyncdrawframe", {again});
        ASSERT_LE(++calls, int(n) + 1);
    } while (Num(1) != 1);
    EXPECT_EQ(bgpic->layers.head->hidden, c.hide ? 1 : 0);
    EXPECT_EQ(GetAsyncDrawState()->asyncDrawList.head, nullptr);
}

std::vector<MaskAsyncCase> MaskAsyncCases() {
    std::vector<MaskAsyncCase> cases;
    for (int32_t id : {84, 85, 86, 87, 97, 98, 114})
        for (bool hide : {false, true}) {
            for (MaskPlanes planes : {MaskPlanes::Opaque, MaskPlanes::Mask, MaskPlanes::Alpha})
                cases.push_back({id, hide, planes, 37, 23});
            cases.push_back({id, hide, MaskPlanes::Opaque, 640, 480});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Masks, MaskAsyncTest, testing::ValuesIn(MaskAsyncCases()), MaskAsyncCaseName);

}  // namespace
}  // namespace transitiontest
