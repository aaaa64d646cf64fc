// The whole-picture scaling effects (ZOOMIN, ZOOMOUT, CRUSH, FLIP COIN,
// TURNDOWN) through the commands: a change of the display's bgpic with
// DisplayTransitionFX, and a "bgpicemu" layer shown with ShowLayerFX, also
// on a scaled display and as a draw object jumped with AsyncDrawFrame(h, n).
// Every frame is the model's (scale_model.h), the last the new picture.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "brush/bgpic_create.h"
#include "core/runtime/memory.h"
#include "display/display_callbacks.h"
#include "layers/transition/layer_async_fixture.h"
#include "layers/transition/scale_model.h"
#include "surface/bitmap.h"

namespace transitiontest {
namespace {

constexpr uint32_t kColour = 0x3060C0;

std::vector<int32_t> WholePictureIds() {
    std::vector<int32_t> ids;
    for (int32_t id = 118; id <= 131; ++id) ids.push_back(id);
    return ids;
}

class ScalePictureTest : public LayerAsyncSession {
protected:
    // Colour fills go straight onto the display, past the presents: the
    // mirror follows them too.
    void SetUp() override {
        LayerAsyncSession::SetUp();
        fills = AddDisplayCallback({1, nullptr}, MirrorFill, this, nullptr, 0);
        ASSERT_NE(fills, nullptr);
    }
    void TearDown() override {
        RemoveDisplayCallback(fills);
        LayerAsyncSession::TearDown();
    }
    static int32_t MirrorFill(vcDisplayCallback*, int32_t message, void* data, void* user) {
        if (message != DISPLAYCB_RECTFILL) return 0;
        const int32_t* r = static_cast<const int32_t*>(data);
        Frame& screen = static_cast<ScalePictureTest*>(user)->screen;
        for (int32_t y = std::max(r[1], 0); y < std::min(r[1] + r[3], kScreen); ++y)
            for (int32_t x = std::max(r[0], 0); x < std::min(r[0] + r[2], kScreen); ++x)
                screen[size_t(y * kScreen + x)] = uint32_t(r[4]) & 0xFFFFFF;
        return 0;
    }
    vcDisplayCallback* fills = nullptr;
    // The display's own picture becomes OldColour everywhere.
    void PaintOldPicture() {
        for (vcBitMap* b : {bgpic->bitmap, display->backgroundBuffer, display->compositionBuffer})
            for (int32_t y = 0; y < kScreen; ++y)
                for (int32_t x = 0; x < kScreen; ++x) WritePixelBitMap(b, x, y, OldColour(x, y), 0);
    }
    // bgpic 5, w x h, of NewColour.
    vcBGPic* MakeNewBGPic(int32_t w, int32_t h) {
        vcBGPic* b = nullptr;
        EXPECT_EQ(CreateBGPic(L, {5, nullptr}, w, h, 0, &b), 0);
        if (!b) return nullptr;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) WritePixelBitMap(b->bitmap, x, y, NewColour(x, y), 0);
        return b;
    }
    // A layer of bgpic 5 at (x, y), hidden, for ShowLayerFX with "bgpicemu".
    void MakeEmulationLayer(int32_t w, int32_t h, int32_t x, int32_t y) {
        display->layersOn = 1;
        PaintOldPicture();
        ASSERT_NE(MakeNewBGPic(w, h), nullptr);
        Ok("displaybgpicpart", {5, 0, 0, w, h, x, y});
        Ok("hidelayer", {1});
    }
    // What lies under a layer at (lx, ly): the display's picture, black
    // beyond it.
    static scalemodel::Picture Under(int32_t lx, int32_t ly) {
        return [lx, ly](int32_t x, int32_t y) {
            const int32_t sx = lx + x, sy = ly + y;
            return sx < kScreen && sy < kScreen ? OldColour(sx, sy) : 0xFF000000u;
        };
    }
    // The first pixel of the w x h frame at (x, y) of the window that is
    // not the model's; the rest of the window as it was before.
    static std::string Against(const Frame& window, const Frame& before, const Frame& model, int32_t x, int32_t y,
                               int32_t w, int32_t h) {
        for (int32_t j = 0; j < kScreen; ++j)
            for (int32_t i = 0; i < kScreen; ++i) {
                const bool in = i >= x && j >= y && i < x + w && j < y + h;
                const uint32_t want = in ? model[size_t((j - y) * w + i - x)] : before[size_t(j * kScreen + i)];
                if (window[size_t(j * kScreen + i)] != want)
                    return "pixel " + std::to_string(i) + "," + std::to_string(j);
            }
        return "";
    }
};

struct RunCase {
    int32_t id;
    int32_t speed;
    bool emulated;  // a "bgpicemu" layer, else DisplayTransitionFX
    bool scaled;
};

std::string RunCaseName(const testing::TestParamInfo<RunCase>& info) {
    const RunCase& c = info.param;
    return std::string(c.emulated ? "Emulated" : "BGPic") + (c.scaled ? "Scaled" : "") + "_" + std::to_string(c.id) +
           "_speed" + (c.speed < 0 ? "N" + std::to_string(-c.speed) : std::to_string(c.speed));
}

class WholePictureFrames : public ScalePictureTest, public testing::WithParamInterface<RunCase> {};

TEST_P(WholePictureFrames, EveryFrameMatchesTheModel) {
    const RunCase c = GetParam();
    if (c.scaled) {
        display->autoScale = 1;
        display->scaleWidth = display->scaleHeight = kScreen;
    }
    // A bgpic change covers the display; the emulated one a 37 x 23 layer.
    const int32_t w = c.emulated ? 37 : kScreen, h = c.emulated ? 23 : kScreen;
    const int32_t x = c.emulated ? 13 : 0, y = c.emulated ? 20 : 0;
    std::vector<std::pair<const char*, Arg>> options{{"type", c.id}, {"speed", c.speed}, {"parameter", double(kColour)}};
    if (c.emulated) {
        MakeEmulationLayer(w, h, x, y);
        options.push_back({"bgpicemu", 1});
        options.push_back({"bgpic", 5});
    } else {
        PaintOldPicture();
        ASSERT_NE(MakeNewBGPic(w, h), nullptr);
    }
    SyncMirror();
    const Frame before = screen;
    if (c.emulated) Ok("showlayerfx", {1, Fields(options)});
    else Ok("displaytransitionfx", {5, Fields(options)});

    const scalemodel::Picture old = c.emulated ? Under(x, y) : scalemodel::Picture(OldColour);
    size_t k = 0;
    scalemodel::ForEachWholeFrame(c.id, c.speed, w, h, kColour, old, NewColour, [&](const Frame& f) {
        ++k;
        if (k > frames.size()) return;
        EXPECT_EQ(Against(frames[k - 1], before, f, x, y, w, h), "") << "frame " << k;
    });
    EXPECT_EQ(frames.size(), k);
    Frame whole(size_t(w * h));
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) whole[size_t(j * w + i)] = NewColour(i, j) & 0xFFFFFF;
    EXPECT_EQ(Against(screen, before, whole, x, y, w, h), "") << "the end";
    if (c.emulated) {
        EXPECT_EQ(Layer()->hidden, 0);
        EXPECT_EQ(Layer()->displayPlacement->transitionImage, nullptr);
    } else {
        vcBGPic* fresh = nullptr;
        ASSERT_EQ(FindBGPicById(L, {5, nullptr}, &fresh, 0), 0);
        EXPECT_EQ(display->bgpic, fresh);
    }
}

std::vector<RunCase> RunCases() {
    std::vector<RunCase> cases;
    for (int32_t id : WholePictureIds()) {
        for (int32_t speed : {-1, 7}) cases.push_back({id, speed, false, false});
        cases.push_back({id, -1, true, false});
        cases.push_back({id, 5, true, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scale, WholePictureFrames, testing::ValuesIn(RunCases()), RunCaseName);

// As a draw object: frame by frame, after jumps back and forth and on the
// frame after each jump, the layer's image is what the steps leave.
class WholePictureAsync : public ScalePictureTest, public testing::WithParamInterface<LayerAsyncCase> {};

TEST_P(WholePictureAsync, FramesAndJumpsEqualSynchronousSteps) {
    const LayerAsyncCase c = GetParam();
    const int32_t x = c.w < kScreen ? 13 : 0, y = c.w < kScreen ? 20 : 0;
    MakeEmulationLayer(c.w, c.h, x, y);
    const bool small = c.w < 100;
    size_t n = 0;
    scalemodel::ForEachWholeFrame(c.id, -1, c.w, c.h, 0, Under(x, y), NewColour, [&](const Frame&) { ++n; });
    ASSERT_GT(n, 3u);
    const std::vector<size_t> jumps{n - 2, 1, n / 3, n / 2 + 1};
    std::set<size_t> wanted{1, n / 2};
    for (size_t j : jumps) wanted.insert({j, j + 1});
    std::map<size_t, Frame> model;
    size_t k = 0;
    scalemodel::ForEachWholeFrame(c.id, -1, c.w, c.h, 0, Under(x, y), NewColour, [&](const Frame& f) {
        ++k;
        if (small || wanted.count(k)) model[k] = f;
    });
    Ok("showlayerfx", {1, Fields({{"type", c.id}, {"async", 1}, {"bgpicemu", 1}, {"bgpic", 5}})});
    PushValue(L, 1);
    const Kept handle = Keep();
    auto image = [&](size_t step) -> std::string {
        vcBitMap* b = Layer()->displayPlacement->transitionImage;
        if (!b) return "no transition image";
        const Frame& f = model.at(step);
        for (int32_t j = 0; j < c.h; ++j)
            for (int32_t i = 0; i < c.w; ++i)
                if ((ReadMaskOrPixel(b, i, j, 0) & 0xFFFFFF) != f[size_t(j * c.w + i)])
                    return "pixel " + std::to_string(i) + "," + std::to_string(j) + " of step " + std::to_string(step);
        return "";
    };
    for (size_t s = 1; s < n; ++s) {
        Ok("asyncdrawframe", {handle});
        ASSERT_EQ(Num(1), 0) << s;
        if (small || s == 1 || s == n / 2) {
            ASSERT_EQ(image(s), "");
        }
    }
    for (size_t j : jumps) {
        Ok("asyncdrawframe", {handle, double(j)});
        ASSERT_EQ(image(j), "") << "jump";
        Ok("asyncdrawframe", {handle});
        ASSERT_EQ(image(j + 1), "") << "after the jump";
    }
    EXPECT_GT(RunToEnd(handle), 0);
    EXPECT_EQ(Layer()->hidden, 0);
    EXPECT_EQ(Layer()->displayPlacement->transitionImage, nullptr);
}

std::vector<LayerAsyncCase> AsyncCases() {
    std::vector<LayerAsyncCase> cases;
    for (int32_t id : WholePictureIds()) cases.push_back({id, false, 37, 23});
    for (int32_t id : {118, 119, 120, 124, 126, 128, 131}) cases.push_back({id, false, 640, 480});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scale, WholePictureAsync, testing::ValuesIn(AsyncCases()), LayerAsyncCaseName);

// ScaleBitMap failing at the third step ends the run with its code and
// frees the context: the next run goes through.
TEST_F(ScalePictureTest, AFailedScaleEndsTheRunWithItsCode) {
    PaintOldPicture();
    ASSERT_NE(MakeNewBGPic(kScreen, kScreen), nullptr);
    Ok("createbgpic", {6, kScreen, kScreen, 0x808080});
    int32_t next = 5;
    for (int32_t id : WholePictureIds()) {
        frames.clear();
        onFrame = [&](vcTransition*) {
            if (frames.size() == 2) FailHostAllocationAt(1);
        };
        EXPECT_EQ(Call("displaytransitionfx", {next, Options({{"type", id}, {"speed", 5}})}), ERR_BITMAP) << id;
        FailHostAllocationAt(0);
        onFrame = nullptr;
        EXPECT_EQ(frames.size(), 2u) << id;
        next = next == 5 ? 6 : 5;
        Ok("displaytransitionfx", {next, Options({{"type", id}, {"speed", 1000}})});
        EXPECT_EQ(frames.size(), 3u) << id;
        next = next == 5 ? 6 : 5;
    }
}

}  // namespace
}  // namespace transitiontest
