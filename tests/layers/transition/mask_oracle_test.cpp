// Every frame of STAR, CLOCKWIPE, SUN and the roll effects, predicted by
// mask_model.h: shown plainly, shown on a hidden layer with ShowLayerFX and
// taken off a layer with HideLayerFX, with and without a mask, on a 37 x 23
// picture wholly on the display and on a 640 x 480 one whose middle fills
// the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "layers/transition/mask_model.h"
#include "layers/transition/oracle_case.h"
#include "layers/transition/transition_fixture.h"

namespace transitiontest {
namespace {

struct MaskOracleCase {
    OracleCase run;
    bool masked;
};

std::string MaskOracleCaseName(const testing::TestParamInfo<MaskOracleCase>& info) {
    return OracleCaseName({info.param.run, info.index}) + (info.param.masked ? "_masked" : "");
}

bool IsRoll(int32_t id) { return id >= 84 && id <= 87; }

// The brush's mask lets (x + y) % 3 != 0 through.
bool InMask(bool masked, int32_t x, int32_t y) { return !masked || (x + y) % 3 != 0; }

class MaskOracleTest : public TransitionTest, public testing::WithParamInterface<MaskOracleCase> {
protected:
    // What each frame shows of the picture's own pixels: an index into
    // the picture (y * w + x), or -1 for "as before" and -2 for "what lies
    // under the layer".
    using PixelSource = std::vector<int32_t>;

    std::vector<PixelSource> ShapeFrames(const OracleCase& c, bool masked, bool hide) {
        std::vector<PixelSource> out;
        for (const maskmodel::Coverage& cov : maskmodel::Shape(c.id, c.speed, c.w, c.h)) {
            PixelSource f(size_t(c.w * c.h), -1);
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x) {
                    const size_t i = size_t(y * c.w + x);
                    if (!cov[i]) continue;
                    if (hide) f[i] = -2;
                    else if (InMask(masked, x, y)) f[i] = int32_t(i);
                }
            out.push_back(f);
        }
        return out;
    }

    std::vector<PixelSource> RollFrames(const OracleCase& c, bool masked, bool hide) {
        std::vector<PixelSource> out;
        const bool columns = maskmodel::RollColumns(c.id);
        for (const maskmodel::RollFrame& lines : maskmodel::Roll(c.id, c.speed, c.w, c.h, hide)) {
            PixelSource f(size_t(c.w * c.h), -1);
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x) {
                    const int32_t d = columns ? x : y;
                    const maskmodel::LineState l = lines[size_t(d)];
                    const int32_t sx = columns ? l.source : x, sy = columns ? y : l.source;
                    int32_t& pixel = f[size_t(y * c.w + x)];
                    // Under the picture: the old one, or for a hide the
                    // picture under the layer.
                    const int32_t under = hide ? -2 : -1;
                    switch (l.kind) {
                    case maskmodel::Line::Old:
                    case maskmodel::Line::Layer: break;
                    case maskmodel::Line::Hidden: pixel = -2; break;
                    case maskmodel::Line::Flat: pixel = InMask(masked, x, y) ? y * c.w + x : under; break;
                    case maskmodel::Line::Rolled:
                        // The roll through its mask over the flat picture.
                        if (InMask(masked, sx, sy)) pixel = sy * c.w + sx;
                        else pixel = InMask(masked, x, y) ? y * c.w + x : under;
                        break;
                    }
                }
            out.push_back(f);
        }
        return out;
    }
};

TEST_P(MaskOracleTest, EveryFrameMatchesTheModel) {
    const OracleCase c = GetParam().run;
    const bool masked = GetParam().masked;
    const bool onLayer = c.variant != Variant::Plain, hide = c.variant == Variant::Hide;
    MakePictureBrush(1, c.w, c.h, masked);
    display->layersOn = onLayer ? 1 : 0;
    if (onLayer) Ok("displaybrush", {1, c.x, c.y});
    if (c.variant == Variant::Show) Ok("hidelayer", {1});
    SyncMirror();
    const Frame before = screen;
    const std::vector<PixelSource> model = IsRoll(c.id) ? RollFrames(c, masked, hide) : ShapeFrames(c, masked, hide);

    std::vector<std::pair<const char*, double>> options{{"type", c.id}, {"speed", c.speed}};
    if (onLayer) options.push_back({"forcerealtimelayers", 1});
    const Kept table = Options(options);
    if (c.variant == Variant::Plain) Ok("displaybrushfx", {1, c.x, c.y, table});
    else Ok(hide ? "hidelayerfx" : "showlayerfx", {1, table});

    // Only the part of the picture on the display is seen; the bgpic under
    // the layer is black.
    const int32_t x0 = std::max(0, -c.x), y0 = std::max(0, -c.y);
    const int32_t x1 = std::min(c.w, kScreen - c.x), y1 = std::min(c.h, kScreen - c.y);
    ASSERT_EQ(frames.size(), model.size());
    for (size_t k = 0; k < model.size(); ++k) {
        Frame expected = before;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const int32_t source = model[k][size_t(y * c.w + x)];
                uint32_t& pixel = expected[size_t((c.y + y) * kScreen + c.x + x)];
                if (source == -2) pixel = 0;
                else if (source >= 0) pixel = PictureColour(source % c.w, source / c.w) & 0xFFFFFF;
            }
        ASSERT_EQ(frames[k], expected) << "frame " << k + 1 << " of " << model.size();
    }
    // The last frame is the whole new picture (after a hide, what lies under it).
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t was = before[size_t((c.y + y) * kScreen + c.x + x)];
            const uint32_t want = hide ? 0 : InMask(masked, x, y) ? PictureColour(x, y) & 0xFFFFFF : was;
            ASSERT_EQ(screen[size_t((c.y + y) * kScreen + c.x + x)], want) << x << "," << y;
        }
    if (onLayer) {
        ASSERT_NE(bgpic->layers.head, nullptr);
        EXPECT_EQ(bgpic->layers.head->hidden, hide ? 1 : 0);
        EXPECT_EQ(bgpic->layers.head->displayPlacement->transitionImage, nullptr);
    }
    EXPECT_EQ(Brush(1)->lockCount, 0u);
}

std::vector<MaskOracleCase> MaskOracleCases() {
    std::vector<MaskOracleCase> cases;
    for (int32_t id : {84, 85, 86, 87, 97, 98, 114})
        for (Variant v : {Variant::Plain, Variant::Show, Variant::Hide}) {
            for (bool masked : {false, true}) cases.push_back({{id, -1, v, 37, 23, 13, 20}, masked});
            cases.push_back({{id, 40, v, 37, 23, 13, 20}, false});
            cases.push_back({{id, -1, v, 640, 480, -290, -210}, false});
        }
    // Other speeds and shapes where sizes and limits bite: a hand faster
    // than half a side, tall pictures, tiny ones.
    for (int32_t id : {84, 85, 97, 98, 114})
        for (int32_t speed : {-2, -3, 0, 30}) cases.push_back({{id, speed, Variant::Plain, 37, 23, 13, 20}, false});
    for (int32_t id : {84, 85, 86, 87, 97, 98, 114}) {
        cases.push_back({{id, -1, Variant::Plain, 23, 41, 3, 4}, true});
        cases.push_back({{id, 10, Variant::Plain, 9, 6, 5, 5}, false});
        cases.push_back({{id, -1, Variant::Plain, 1, 1, 5, 5}, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Masks, MaskOracleTest, testing::ValuesIn(MaskOracleCases()), MaskOracleCaseName);

}  // namespace
}  // namespace transitiontest
