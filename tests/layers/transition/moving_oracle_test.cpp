// Every frame of the gates, flows, slide, strange push and card, predicted
// by moving_model.h: the flows and the strange push shown plainly, shown on
// a hidden layer with ShowLayerFX and taken off a layer with HideLayerFX
// (also with a masked picture); every id as the display's new bgpic with
// DisplayTransitionFX and on a layer emulating one ("bgpicemu"), on a
// 37 x 23 picture and a 640 x 480 one of which the display shows a part.
// The display's own picture has a pattern of its own, so that every piece
// of the old picture is seen where it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "display/display_callbacks.h"
#include "layers/transition/moving_model.h"
#include "layers/transition/oracle_case.h"
#include "layers/transition/transition_fixture.h"
#include "scene/bgpic.h"

namespace transitiontest {
namespace {

constexpr uint32_t kFill = 0xC01080;

uint32_t Underneath(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t((x * 3 + 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | 0x5A;
}

// The first pixel where the frames differ, or "".
std::string FirstDifference(const Frame& got, const Frame& want) {
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i]) {
            char text[80];
            std::snprintf(text, sizeof text, "%d,%d is %06X, not %06X", int(i % kScreen), int(i / kScreen), got[i],
                          want[i]);
            return text;
        }
    return got.size() == want.size() ? "" : "sizes";
}

class MovingOracleTest : public TransitionTest, public testing::WithParamInterface<OracleCase> {
protected:
    void SetUp() override {
        TransitionTest::SetUp();
        for (vcBitMap* b : {bgpic->bitmap, display->backgroundBuffer, display->compositionBuffer})
            for (int32_t y = 0; y < kScreen; ++y)
                for (int32_t x = 0; x < kScreen; ++x) WritePixelBitMap(b, x, y, Underneath(x, y), 0);
        // Fills straight onto the window reach the mirror too.
        fills = AddDisplayCallback({1, nullptr}, MirrorFill, this, nullptr, 0);
        ASSERT_NE(fills, nullptr);
    }
    void TearDown() override {
        RemoveDisplayCallback(fills);
        TransitionTest::TearDown();
    }
    static int32_t MirrorFill(vcDisplayCallback*, int32_t message, void* data, void* user) {
        if (message != DISPLAYCB_RECTFILL) return 0;
        const auto* v = static_cast<const int32_t*>(data);
        Frame& screen = static_cast<MovingOracleTest*>(user)->screen;
        for (int32_t y = std::max(v[1], 0); y < std::min(v[1] + v[3], kScreen); ++y)
            for (int32_t x = std::max(v[0], 0); x < std::min(v[0] + v[2], kScreen); ++x)
                screen[size_t(y * kScreen + x)] = uint32_t(v[4]) & 0xFFFFFF;
        return 0;
    }
    // A w x h bgpic of the picture colours.
    void MakePictureBGPic(int32_t number, int32_t w, int32_t h) {
        Ok("createbgpic", {number, w, h, 0});
        vcBGPic* b = nullptr;
        ASSERT_EQ(FindBGPicById(L, {number, nullptr}, &b, 0), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) WritePixelBitMap(b->bitmap, x, y, PictureColour(x, y), 0);
    }
    vcDisplayCallback* fills = nullptr;
};

TEST_P(MovingOracleTest, EveryFrameMatchesTheModel) {
    const OracleCase c = GetParam();
    const bool onLayer = c.variant == Variant::Show || c.variant == Variant::Hide || c.variant == Variant::Emulated;
    const bool hide = c.variant == Variant::Hide;
    const bool whole = c.variant == Variant::BGPic;
    const int32_t w = whole ? kScreen : c.w, h = whole ? kScreen : c.h;
    const int32_t px = whole ? 0 : c.x, py = whole ? 0 : c.y;
    display->layersOn = onLayer ? 1 : 0;
    std::vector<std::pair<const char*, Arg>> options{{"type", c.id}, {"speed", c.speed}, {"parameter", double(kFill)}};
    if (c.variant == Variant::BGPic) {
        MakePictureBGPic(7, w, h);
    } else if (c.variant == Variant::Emulated) {
        MakePictureBGPic(5, w, h);
        Ok("displaybgpicpart", {5, 0, 0, w, h, px, py});
        Ok("hidelayer", {1});
        options.push_back({"bgpicemu", 1});
        options.push_back({"bgpic", 5});
    } else {
        MakePictureBrush(1, w, h, c.masked);
        if (onLayer) {
            Ok("displaybrush", {1, px, py});
            if (!hide) Ok("hidelayer", {1});
            options.push_back({"forcerealtimelayers", 1});
        }
    }
    SyncMirror();
    const Frame before = screen;
    const Kept table = Fields(options);
    switch (c.variant) {
    case Variant::Plain: Ok("displaybrushfx", {1, px, py, table}); break;
    case Variant::BGPic: Ok("displaytransitionfx", {7, table}); break;
    case Variant::Hide: Ok("hidelayerfx", {1, table}); break;
    default: Ok("showlayerfx", {1, table}); break;
    }

    auto onDisplay = [&](int32_t x, int32_t y) {
        return px + x >= 0 && py + y >= 0 && px + x < kScreen && py + y < kScreen;
    };
    const movemodel::Colour fresh = [](int32_t x, int32_t y) { return PictureColour(x, y) & 0xFFFFFF; };
    // What lay under the rectangle; nothing where the display does not reach.
    const movemodel::Colour old = [&](int32_t x, int32_t y) {
        return onDisplay(x, y) ? Underneath(px + x, py + y) & 0xFFFFFF : 0u;
    };
    const movemodel::Visible visible = [&](int32_t x, int32_t y) { return !c.masked || (x + y) % 3 != 0; };
    const movemodel::Visible none = [](int32_t, int32_t) { return false; };
    const int32_t vx = std::max(0, -px), vy = std::max(0, -py);
    const int32_t vw = std::min(w, kScreen - px) - vx, vh = std::min(h, kScreen - py) - vy;
    movemodel::Canvas canvas(w, h, vx, vy, vw, vh, hide ? fresh : old, hide ? visible : none);
    const movemodel::Steps steps = movemodel::Model(c.id, c.speed, w, h, hide, onLayer, c.masked, kFill);
    // The whole-picture effects draw a layer's images without a mask.
    const bool unmasked = c.variant == Variant::Emulated && movemodel::WholePicture(c.id);

    ASSERT_EQ(frames.size(), steps.size());
    Frame expected = before;
    for (size_t k = 0; k < steps.size(); ++k) {
        canvas.Step(steps[k], fresh, old, visible);
        for (int32_t y = vy; y < vy + vh; ++y)
            for (int32_t x = vx; x < vx + vw; ++x) {
                const size_t i = size_t(y * w + x);
                uint32_t& pixel = expected[size_t((py + y) * kScreen + px + x)];
                if (!onLayer) pixel = canvas.shown[i];
                else pixel = unmasked || canvas.covered[i] ? canvas.colour[i] : old(x, y);
            }
        ASSERT_EQ(FirstDifference(frames[k], expected), "") << "frame " << k + 1 << " of " << steps.size();
    }
    // The last frame is the new picture (after a hide, what lies under it).
    for (int32_t y = vy; y < vy + vh; ++y)
        for (int32_t x = vx; x < vx + vw; ++x)
            ASSERT_EQ(screen[size_t((py + y) * kScreen + px + x)], !hide && visible(x, y) ? fresh(x, y) : old(x, y))
                << x << "," << y;
    if (onLayer) {
        ASSERT_NE(Layer(), nullptr);
        EXPECT_EQ(Layer()->hidden, hide ? 1 : 0);
        EXPECT_EQ(Layer()->displayPlacement->transitionImage, nullptr);
    }
    if (c.variant != Variant::BGPic && c.variant != Variant::Emulated) {
        EXPECT_EQ(Brush(1)->lockCount, 0u);
    }
}

std::vector<OracleCase> MovingOracleCases() {
    std::vector<OracleCase> cases;
    for (int32_t id : movemodel::AllIds()) {
        const bool partial = !movemodel::WholePicture(id);
        for (int32_t speed : {-1, 3}) {
            cases.push_back({id, speed, Variant::BGPic, kScreen, kScreen, 0, 0});
            cases.push_back({id, speed, Variant::Emulated, 37, 23, 0, 0});
            if (partial)
                for (Variant v : {Variant::Plain, Variant::Show, Variant::Hide}) cases.push_back({id, speed, v, 37, 23, 13, 20});
        }
        cases.push_back({id, -1, Variant::Emulated, 640, 480, 0, 0});
        cases.push_back({id, -2, Variant::Emulated, 37, 23, 20, 30});
        if (!partial) continue;
        for (Variant v : {Variant::Plain, Variant::Show, Variant::Hide}) {
            cases.push_back({id, -1, v, 640, 480, -290, -210});
            cases.push_back({id, -1, v, 37, 23, 13, 20, true});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Moving, MovingOracleTest, testing::ValuesIn(MovingOracleCases()), OracleCaseName);

}  // namespace
}  // namespace transitiontest
