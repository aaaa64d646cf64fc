// A part layer (a brush part, a bgpic part) with a source offset, restyled
// while a layer transition runs on it as a draw object: the transition
// follows the new size and its redraw stays inside the transition's images;
// at the end the layer shows the same part as one restyled without a
// transition. One table of part layers under transitions (state) and one
// of restyles (operation); each cell is one test.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "layers/transition/layer_async_fixture.h"

namespace transitiontest {
namespace {

// The part of the 40 x 32 picture a layer shows, and where.
constexpr int32_t kPartX = 10, kPartY = 8, kPartW = 20, kPartH = 16, kAtX = 4, kAtY = 6;

enum class PartStart {
    BRUSHPART_SHOW,     // DisplayBrushPart, hidden, ShowLayerFX
    BRUSHPART_HIDE,     // DisplayBrushPart, HideLayerFX
    BGPICPART_FX,       // DisplayBGPicPartFX makes the layer
    BGPICPART_SHOW,     // DisplayBGPicPart, hidden, ShowLayerFX
    BGPICPART_HIDE,     // DisplayBGPicPart, HideLayerFX
};

struct PartState {
    const char* name;
    PartStart start;
    int32_t effect;
};

std::vector<PartState> PartStates() {
    const struct {
        const char* name;
        PartStart start;
    } starts[] = {{"BrushPartShow", PartStart::BRUSHPART_SHOW}, {"BrushPartHide", PartStart::BRUSHPART_HIDE},
                  {"BGPicPartFX", PartStart::BGPICPART_FX},     {"BGPicPartShow", PartStart::BGPICPART_SHOW},
                  {"BGPicPartHide", PartStart::BGPICPART_HIDE}};
    std::vector<PartState> states;
    for (const auto& s : starts)
        for (int32_t effect : {30, 60, 115}) states.push_back({s.name, s.start, effect});
    return states;
}

// A restyle of layer 1: a style table, or a wrapper command with numbers.
struct Restyle {
    const char* name;
    const char* command;
    std::vector<double> args;                            // after the layer
    std::vector<std::pair<const char*, double>> style;  // SetLayerStyle's table
};

const Restyle kRestyles[] = {
    {"ScaleLayerUp", "scalelayer", {50, 40}, {}},
    {"ScaleLayerDown", "scalelayer", {10, 8}, {}},
    {"RotateLayer", "rotatelayer", {30}, {}},
    {"TransformLayer", "transformlayer", {1.5, 0.3, 0, 1.2}, {}},
    {"SetLayerStyleSize", "setlayerstyle", {}, {{"width", 50}, {"height", 40}}},
};

struct PartCell {
    PartState state;
    Restyle restyle;
};

std::vector<PartCell> AllPartCells() {
    std::vector<PartCell> cells;
    for (const PartState& s : PartStates())
        for (const Restyle& r : kRestyles) cells.push_back({s, r});
    return cells;
}

std::string PartCellText(const PartCell& c) {
    return std::string(c.state.name) + std::to_string(c.state.effect) + "_" + c.restyle.name;
}
std::string PartCellName(const testing::TestParamInfo<PartCell>& info) { return PartCellText(info.param); }
void PrintTo(const PartCell& c, std::ostream* os) { *os << PartCellText(c); }

class PartRestyleTable : public LayerAsyncSession, public testing::WithParamInterface<PartCell> {
protected:
    void SetUp() override {
        LayerAsyncSession::SetUp();
        display->layersOn = 1;
        // Brush 1 and bgpic 2: pictures whose every pixel differs.
        MakePictureBrush(1, 40, 32, false);
        Ok("createbgpic", {2, 40, 32, 0});
        vcBGPic* b = nullptr;
        ASSERT_EQ(FindBGPicById(L, {2, nullptr}, &b, 0), 0);
        for (vcBitMap* bitmap : {b->bitmap, b->scaledBitMap})
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 40; ++x) WritePixelBitMap(bitmap, x, y, PictureColour(y, x), 0);
    }
    bool Brush(PartStart s) { return s == PartStart::BRUSHPART_SHOW || s == PartStart::BRUSHPART_HIDE; }
    bool Hides(PartStart s) { return s == PartStart::BRUSHPART_HIDE || s == PartStart::BGPICPART_HIDE; }
    // Layer 1 showing the part, as the state makes it without a transition.
    void ShowPart(PartStart s) {
        if (Brush(s)) Ok("displaybrushpart", {1, kPartX, kPartY, kAtX, kAtY, kPartW, kPartH});
        else Ok("displaybgpicpart", {2, kPartX, kPartY, kPartW, kPartH, kAtX, kAtY});
    }
    Kept StartTransition(const PartState& s) {
        if (s.start == PartStart::BGPICPART_FX) {
            const Kept fx = Options({{"type", s.effect}, {"speed", 5}, {"async", 1}, {"dx", kAtX}, {"dy", kAtY}});
            Ok("displaybgpicpartfx", {2, kPartX, kPartY, kPartW, kPartH, fx});
        } else {
            ShowPart(s.start);
            if (!Hides(s.start)) Ok("hidelayer", {1});
            const Kept options = Options({{"type", s.effect}, {"speed", 5}, {"async", 1}});
            Ok(Hides(s.start) ? "hidelayerfx" : "showlayerfx", {1, options});
        }
        PushValue(L, 1);
        return Keep();
    }
    void Apply(const Restyle& r) {
        std::vector<Arg> args{1};
        if (!r.style.empty()) args.push_back(Options(r.style));
        for (double v : r.args) args.push_back(v);
        Ok(r.command, args);
    }
    Frame ComposedScene() {
        RedrawLayerArea(L, display, bgpic, display->compositionBuffer, 0, 0, kScreen, kScreen, 0);
        Frame f(size_t(kScreen * kScreen));
        for (int32_t y = 0; y < kScreen; ++y)
            for (int32_t x = 0; x < kScreen; ++x)
                f[size_t(y * kScreen + x)] = ReadMaskOrPixel(display->compositionBuffer, x, y, 0) & 0xFFFFFF;
        return f;
    }
};

TEST_P(PartRestyleTable, TheTransitionFollowsTheRestyleAndEndsWithTheRestyledPart) {
    const PartCell& c = GetParam();
    SyncMirror();
    const Kept handle = StartTransition(c.state);
    Ok("asyncdrawframe", {handle});
    Apply(c.restyle);
    // Re-composed at the new size, not read beyond the old images.
    const vcLayerPlacement* p = Layer()->displayPlacement;
    ASSERT_NE(p->transitionImage, nullptr);
    EXPECT_EQ(p->transitionImage->width, p->screenWidth);
    EXPECT_EQ(p->transitionImage->height, p->screenHeight);
    Ok("asyncdrawframe", {handle});
    ASSERT_GT(RunToEnd(handle), 0);
    const Frame ended = screen;
    EXPECT_EQ(ended, ComposedScene());
    // The same layer restyled without a transition.
    FreeDisplayLayers(L, bgpic, 1, 1);
    ShowPart(c.state.start);
    Apply(c.restyle);
    if (Hides(c.state.start)) Ok("hidelayer", {1});
    EXPECT_EQ(ended, ComposedScene());
}

INSTANTIATE_TEST_SUITE_P(Cells, PartRestyleTable, testing::ValuesIn(AllPartCells()), PartCellName);

}  // namespace
}  // namespace transitiontest
