// Every frame of the band effects, predicted by the geometry model in
// band_model.h: shown plainly, shown on a hidden layer with ShowLayerFX and
// taken off a layer with HideLayerFX, on a 37 x 23 picture wholly on the
// display and on a 640 x 480 one whose middle fills the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "layers/transition/band_model.h"
#include "layers/transition/oracle_case.h"
#include "layers/transition/transition_fixture.h"

namespace transitiontest {
namespace {

constexpr long kBandOracleSeed = 8128;

class BandOracleTest : public TransitionTest, public testing::WithParamInterface<OracleCase> {};

TEST_P(BandOracleTest, EveryFrameMatchesTheModel) {
    const OracleCase c = GetParam();
    const bool onLayer = c.variant != Variant::Plain, hide = c.variant == Variant::Hide;
    MakePictureBrush(1, c.w, c.h, false);
    display->layersOn = onLayer ? 1 : 0;
    if (onLayer) Ok("displaybrush", {1, c.x, c.y});
    if (c.variant == Variant::Show) Ok("hidelayer", {1});
    SyncMirror();
    const Frame before = screen;
    srand48(kBandOracleSeed);
    const bandmodel::StepPieces steps =
        bandmodel::Model(hide ? bandmodel::ReversePartner(c.id) : c.id, c.speed, c.w, c.h);

    std::vector<std::pair<const char*, double>> options{{"type", c.id}, {"speed", c.speed}};
    if (onLayer) options.push_back({"forcerealtimelayers", 1});
    const Kept table = Options(options);
    srand48(kBandOracleSeed);
    if (c.variant == Variant::Plain) Ok("displaybrushfx", {1, c.x, c.y, table});
    else Ok(hide ? "hidelayerfx" : "showlayerfx", {1, table});

    // Only the part of the picture on the display is seen.
    const int32_t x0 = std::max(0, -c.x), y0 = std::max(0, -c.y);
    const int32_t x1 = std::min(c.w, kScreen - c.x), y1 = std::min(c.h, kScreen - c.y);
    auto shown = [&](int32_t x, int32_t y) -> uint32_t { return hide ? 0 : PictureColour(x, y) & 0xFFFFFF; };
    ASSERT_EQ(frames.size(), steps.size());
    Frame expected = before;
    for (size_t k = 0; k < steps.size(); ++k) {
        for (const bandmodel::Piece& p : steps[k])
            for (int32_t y = std::max(p.y, y0); y < std::min(p.y + p.h, y1); ++y)
                for (int32_t x = std::max(p.x, x0); x < std::min(p.x + p.w, x1); ++x)
                    expected[size_t((c.y + y) * kScreen + c.x + x)] = shown(x, y);
        ASSERT_EQ(frames[k], expected) << "frame " << k + 1 << " of " << steps.size();
    }
    // The last frame is the whole new picture (after a hide, what lies under it).
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) ASSERT_EQ(screen[size_t((c.y + y) * kScreen + c.x + x)], shown(x, y));
    if (onLayer) {
        ASSERT_NE(bgpic->layers.head, nullptr);
        EXPECT_EQ(bgpic->layers.head->hidden, hide ? 1 : 0);
        EXPECT_EQ(bgpic->layers.head->displayPlacement->transitionImage, nullptr);
    }
    EXPECT_EQ(Brush(1)->lockCount, 0u);
}

std::vector<OracleCase> BandOracleCases() {
    std::vector<OracleCase> cases;
    for (int32_t id : bandmodel::BandIds())
        for (Variant v : {Variant::Plain, Variant::Show, Variant::Hide}) {
            for (int32_t speed : {-1, 3}) cases.push_back({id, speed, v, 37, 23, 13, 20});
            cases.push_back({id, -1, v, 640, 480, -290, -210});
        }
    // Other speeds and odd shapes where the families' sizes and limits bite.
    for (int32_t id : {14, 18, 22, 24, 27, 28, 29, 82, 105, 106, 107, 108, 110})
        for (int32_t speed : {-2, -3, 200}) cases.push_back({id, speed, Variant::Plain, 37, 23, 13, 20});
    for (int32_t id : bandmodel::BandIds()) {
        cases.push_back({id, -1, Variant::Plain, 1, 1, 5, 5});
        cases.push_back({id, 2, Variant::Plain, 2, 2, 5, 5});
        cases.push_back({id, -1, Variant::Plain, 23, 41, 3, 4});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Bands, BandOracleTest, testing::ValuesIn(BandOracleCases()), OracleCaseName);

}  // namespace
}  // namespace transitiontest
