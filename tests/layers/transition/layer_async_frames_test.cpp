// The band effects and STRETCH and ZOOM as draw objects: frame by frame,
// and jumping with AsyncDrawFrame(h, n), the layer's transition images
// hold what n synchronous steps leave (each family's model), shown or
// hidden, on a 37 x 23 and a 640 x 480 layer. One harness over (family,
// model, cases).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "layers/transition/band_model.h"
#include "layers/transition/layer_async_fixture.h"
#include "layers/transition/scale_model.h"

namespace transitiontest {
namespace {

// A run's model: its step count, and the first wrong pixel of the layer's
// images after step k ("" when there is none).
struct AsyncModel {
    size_t steps;
    std::function<std::string(const vcLayerPlacement* p, size_t k)> wrongPixel;
};

struct AsyncFamily {
    const char* name;
    // Seeds the random numbers the model and then the run draw.
    AsyncModel (*model)(const LayerAsyncCase& c);
    void (*seed)() = nullptr;
};

struct AsyncFamilyCase {
    const AsyncFamily* family;
    LayerAsyncCase run;
};

std::string At(int32_t x, int32_t y, size_t k) {
    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " after " + std::to_string(k);
}

// The colours of the fixture's picture brush, for the models here.
struct Picture : TransitionTest {
    using TransitionTest::PictureColour;
};

constexpr long kBandAsyncSeed = 31337;

// The mask uncovers what n steps of the geometry model cover (a hide: the
// rest).
AsyncModel BandModel(const LayerAsyncCase& c) {
    srand48(kBandAsyncSeed);
    const bandmodel::StepPieces steps = bandmodel::Model(c.hide ? bandmodel::ReversePartner(c.id) : c.id, -1, c.w, c.h);
    return {steps.size(), [steps, c](const vcLayerPlacement* p, size_t k) -> std::string {
                if (!p->transitionMask) return "no transition mask";
                const std::vector<uint8_t> covered = bandmodel::Coverage(steps, k, c.w, c.h);
                for (int32_t y = 0; y < c.h; ++y)
                    for (int32_t x = 0; x < c.w; ++x) {
                        const bool visible = ReadMaskOrPixel(p->transitionMask, x, y, 1) != 0;
                        if (visible != ((covered[size_t(y * c.w + x)] != 0) != c.hide)) return At(x, y, k);
                    }
                return "";
            }};
}

// The picture scaled into step n's rectangle, nothing outside it.
AsyncModel ScaleModel(const LayerAsyncCase& c) {
    const std::vector<scalemodel::Rect> rects = scalemodel::StretchZoom(c.id, -1, c.w, c.h, c.hide);
    return {rects.size(), [rects, c](const vcLayerPlacement* p, size_t k) -> std::string {
                if (!p->transitionMask || !p->transitionImage) return "no transition images";
                const scalemodel::Rect r = rects[k - 1];
                const std::vector<int32_t> cols = scalemodel::Columns(c.w, std::max(r.w, 1));
                const std::vector<int32_t> rows = scalemodel::Rows(c.h, std::max(r.h, 1));
                for (int32_t y = 0; y < c.h; ++y)
                    for (int32_t x = 0; x < c.w; ++x) {
                        const bool in = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                        const bool visible = ReadMaskOrPixel(p->transitionMask, x, y, 1) != 0;
                        const uint32_t colour = ReadMaskOrPixel(p->transitionImage, x, y, 0) & 0xFFFFFF;
                        if (visible != in ||
                            (in && colour != (Picture::PictureColour(cols[size_t(x - r.x)], rows[size_t(y - r.y)]) &
                                              0xFFFFFF)))
                            return At(x, y, k);
                    }
                return "";
            }};
}

const AsyncFamily kBandFamily{"band", BandModel, [] { srand48(kBandAsyncSeed); }};
const AsyncFamily kScaleFamily{"scale", ScaleModel};

std::vector<AsyncFamilyCase> AsyncFamilyCases() {
    std::vector<AsyncFamilyCase> cases;
    for (int32_t id : bandmodel::BandIds())
        for (bool hide : {false, true}) {
            cases.push_back({&kBandFamily, {id, hide, 37, 23}});
            cases.push_back({&kBandFamily, {id, hide, 640, 480}});
        }
    for (int32_t id = 55; id <= 69; ++id)
        for (bool hide : {false, true}) cases.push_back({&kScaleFamily, {id, hide, 37, 23}});
    for (int32_t id : {56, 61, 65})
        for (bool hide : {false, true}) cases.push_back({&kScaleFamily, {id, hide, 640, 480}});
    return cases;
}

void PrintTo(const AsyncFamilyCase& c, std::ostream* os) {
    *os << c.family->name << (c.run.hide ? " hiding " : " showing ") << c.run.id << " on " << c.run.w << "x"
        << c.run.h;
}

std::string AsyncFamilyCaseName(const testing::TestParamInfo<AsyncFamilyCase>& info) {
    return std::string(info.param.family->name) + "_" +
           LayerAsyncCaseName(testing::TestParamInfo<LayerAsyncCase>(info.param.run, info.index));
}

class LayerAsyncFrames : public LayerAsyncSession, public testing::WithParamInterface<AsyncFamilyCase> {};

TEST_P(LayerAsyncFrames, FramesAndJumpsEqualSynchronousSteps) {
    const AsyncFamily& f = *GetParam().family;
    const LayerAsyncCase c = GetParam().run;
    const AsyncModel model = f.model(c);
    const size_t n = model.steps;
    if (f.seed) f.seed();
    const Kept handle = StartLayerAsync(c);
    auto wrong = [&](size_t k) { return model.wrongPixel(bgpic->layers.head->displayPlacement, k); };
    // A small picture is checked after every frame, a large one at a few.
    const bool small = c.w < 100;
    for (size_t k = 1; k < n; ++k) {
        Ok("asyncdrawframe", {handle});
        ASSERT_EQ(Num(1), 0) << k;
        if (small || k == 1 || k == n / 2) {
            ASSERT_EQ(wrong(k), "");
        }
    }
    for (size_t jump : {n - 1, size_t(1), n / 3, n / 2 + 1}) {
        if (jump < 1 || jump >= n) continue;
        Ok("asyncdrawframe", {handle, double(jump)});
        ASSERT_EQ(wrong(jump), "") << "jump";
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

INSTANTIATE_TEST_SUITE_P(Families, LayerAsyncFrames, testing::ValuesIn(AsyncFamilyCases()), AsyncFamilyCaseName);

}  // namespace
}  // namespace transitiontest
