// The band effects as draw objects: frame by frame, and jumping with
// AsyncDrawFrame(h, n), the layer's transition mask is what n synchronous
// steps uncover (the geometry model), shown or hidden, on a 37 x 23 and a
// 640 x 480 layer.
#include <gtest/gtest.h>

#include <string>

#include "layers/transition/band_model.h"
#include "layers/transition/layer_async_fixture.h"

namespace transitiontest {
namespace {

constexpr long kBandAsyncSeed = 31337;

class BandAsyncTest : public LayerAsyncTest {
protected:
    // The first wrong pixel of the layer's mask against n steps of the model.
    std::string MaskAgainst(const bandmodel::StepPieces& steps, size_t n, bool hide, int32_t w, int32_t h) {
        vcBitMap* mask = bgpic->layers.head->displayPlacement->transitionMask;
        if (!mask) return "no transition mask";
        const std::vector<uint8_t> covered = bandmodel::Coverage(steps, n, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool visible = ReadMaskOrPixel(mask, x, y, 1) != 0;
                if (visible != ((covered[size_t(y * w + x)] != 0) != hide))
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " after " + std::to_string(n);
            }
        return "";
    }
};

TEST_P(BandAsyncTest, FramesAndJumpsEqualSynchronousSteps) {
    const LayerAsyncCase c = GetParam();
    srand48(kBandAsyncSeed);
    const bandmodel::StepPieces steps =
        bandmodel::Model(c.hide ? bandmodel::ReversePartner(c.id) : c.id, -1, c.w, c.h);
    const size_t n = steps.size();
    srand48(kBandAsyncSeed);
    const Kept handle = StartLayerAsync(c);
    const bool small = c.w < 100;
    // A small picture is checked after every frame, a large one at a few.
    for (size_t k = 1; k < n; ++k) {
        Ok("asyncdrawframe", {handle});
        ASSERT_EQ(Num(1), 0) << k;
        if (small || k == 1 || k == n / 2) {
            ASSERT_EQ(MaskAgainst(steps, k, c.hide, c.w, c.h), "");
        }
    }
    for (size_t jump : {n - 1, size_t(1), n / 3, n / 2 + 1}) {
        if (jump < 1 || jump >= n) continue;
        Ok("asyncdrawframe", {handle, double(jump)});
        ASSERT_EQ(MaskAgainst(steps, jump, c.hide, c.w, c.h), "") << "jump";
    }
    int calls = 0;
    do {
        Ok("asyncdrawframe", {handle});
        ASSERT_LE(++calls, int(n) + 1);
    } while (Num(1) != 1);
    EXPECT_EQ(bgpic->layers.head->hidden, c.hide ? 1 : 0);
    EXPECT_EQ(bgpic->layers.head->displayPlacement->transitionImage, nullptr);
    EXPECT_EQ(GetAsyncDrawState()->asyncDrawList.head, nullptr);
}

std::vector<LayerAsyncCase> BandAsyncCases() {
    std::vector<LayerAsyncCase> cases;
    for (int32_t id : bandmodel::BandIds())
        for (bool hide : {false, true}) {
            cases.push_back({id, hide, 37, 23});
            cases.push_back({id, hide, 640, 480});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Bands, BandAsyncTest, testing::ValuesIn(BandAsyncCases()), LayerAsyncCaseName);

}  // namespace
}  // namespace transitiontest
