// The gates, flows, slide, strange push and card as draw objects: a jump
// with AsyncDrawFrame(h, n), backwards or forwards, leaves the layer's
// transition images as n steps frame by frame leave them, and the run goes
// on from there. Shown and hidden brush layers (the flows and the strange
// push, also masked) and layers emulating a bgpic ("bgpicemu", every id).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "layers/transition/moving_model.h"
#include "layers/transition/oracle_case.h"
#include "layers/transition/transition_fixture.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"

namespace transitiontest {
namespace {

struct MovingAsyncCase {
    int32_t id;
    Variant variant;  // Show, Hide or Emulated
    int32_t w, h;
    bool masked;
};

std::string MovingAsyncCaseName(const testing::TestParamInfo<MovingAsyncCase>& info) {
    const MovingAsyncCase& c = info.param;
    const char* names[] = {"Plain", "Show", "Hide", "BGPic", "Emulated"};
    return std::string(names[int(c.variant)]) + "_" + std::to_string(c.id) + "_" + std::to_string(c.w) + "x" +
           std::to_string(c.h) + (c.masked ? "_masked" : "");
}

class MovingAsyncTest : public TransitionTest {
protected:
    void TearDown() override {
        FreeAllAsyncDraws(L);
        TransitionTest::TearDown();
    }
    Kept Start(const MovingAsyncCase& c) {
        display->layersOn = 1;
        std::vector<std::pair<const char*, Arg>> options{{"type", c.id}, {"async", 1}, {"parameter", 0x3060C0}};
        if (c.variant == Variant::Emulated) {
            Ok("createbgpic", {5, c.w, c.h, 0});
            vcBGPic* b = nullptr;
            EXPECT_EQ(FindBGPicById(L, {5, nullptr}, &b, 0), 0);
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x) WritePixelBitMap(b->bitmap, x, y, PictureColour(x, y), 0);
            Ok("displaybgpicpart", {5, 0, 0, c.w, c.h, 0, 0});
            options.push_back({"bgpicemu", 1});
            options.push_back({"bgpic", 5});
        } else {
            MakePictureBrush(1, c.w, c.h, c.masked);
            Ok("displaybrush", {1, 4, 6});
        }
        if (c.variant != Variant::Hide) Ok("hidelayer", {1});
        Ok(c.variant == Variant::Hide ? "hidelayerfx" : "showlayerfx", {1, Fields(options)});
        PushValue(L, 1);
        return Keep();
    }
    vcTransition* Context() {
        auto* a = static_cast<vcAsyncDraw*>(GetAsyncDrawState()->asyncDrawList.head);
        return a ? static_cast<vcTransition*>(a->user) : nullptr;
    }
    // What the layer's transition images show: the colour where visible.
    std::string Images() {
        const vcLayerPlacement* p = Layer()->displayPlacement;
        if (!p->transitionImage) return "no transition images";
        std::string out;
        const vcTransition* ctx = Context();
        for (int32_t y = 0; y < ctx->height; ++y)
            for (int32_t x = 0; x < ctx->width; ++x) {
                uint32_t v = ReadMaskOrPixel(p->transitionImage, x, y, 0) & 0xFFFFFF;
                if (p->transitionMask && !ReadMaskOrPixel(p->transitionMask, x, y, 1)) v = 0xFF000000u;
                out.append(reinterpret_cast<const char*>(&v), sizeof v);
            }
        return out;
    }
};

class MovingJumpTest : public MovingAsyncTest, public testing::WithParamInterface<MovingAsyncCase> {};

TEST_P(MovingJumpTest, AJumpLeavesWhatTheStepsLeave) {
    const MovingAsyncCase c = GetParam();
    const Kept handle = Start(c);
    ASSERT_NE(Context(), nullptr);
    const int32_t n = Context()->stepCount;
    ASSERT_GE(n, 4);
    const std::vector<int32_t> jumps{n - 1, 1, n / 2, 2, n - 2};
    std::set<int32_t> kept;
    for (int32_t j : jumps) kept.insert({j, j + 1});
    std::map<int32_t, std::string> after;
    for (int32_t k = 1; k <= n - 1; ++k) {
        Ok("asyncdrawframe", {handle});
        ASSERT_EQ(Num(1), 0) << k;
        if (kept.count(k)) after[k] = Images();
    }
    for (int32_t j : jumps) {
        Ok("asyncdrawframe", {handle, double(j)});
        ASSERT_EQ(Images(), after[j]) << "jump to " << j << " of " << n;
        ASSERT_EQ(Context()->stepIndex, j);
        if (j + 1 >= n) continue;
        Ok("asyncdrawframe", {handle});
        ASSERT_EQ(Images(), after[j + 1]) << "the step after the jump to " << j;
    }
    EXPECT_GT(RunToEnd(handle), 0);
    EXPECT_EQ(GetAsyncDrawState()->asyncDrawList.head, nullptr);
    EXPECT_EQ(Layer()->hidden, c.variant == Variant::Hide ? 1 : 0);
    EXPECT_EQ(Layer()->displayPlacement->transitionImage, nullptr);
}

std::vector<MovingAsyncCase> MovingAsyncCases() {
    std::vector<MovingAsyncCase> cases;
    for (int32_t id : movemodel::AllIds()) {
        cases.push_back({id, Variant::Emulated, 37, 23, false});
        if (movemodel::WholePicture(id)) continue;
        for (Variant v : {Variant::Show, Variant::Hide})
            for (bool masked : {false, true}) cases.push_back({id, v, 37, 23, masked});
    }
    for (int32_t id : {70, 73, 74, 77, 99, 102, 112}) cases.push_back({id, Variant::Emulated, 640, 480, false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Moving, MovingJumpTest, testing::ValuesIn(MovingAsyncCases()), MovingAsyncCaseName);

// A seek to step 0 of HFLOWTOP draws no band and smears nothing (its
// source line lies above the picture): the images stay as they were.
TEST_F(MovingAsyncTest, HFlowTopAtStepZeroDrawsNothing) {
    const Kept handle = Start({70, Variant::Show, 37, 23, false});
    Ok("asyncdrawframe", {handle});
    Ok("asyncdrawframe", {handle});
    vcLayerPlacement* p = Layer()->displayPlacement;
    RectFillBitMap(p->transitionImage, 0, 0, 37, 23, 0x123456);
    FillMaskRect(p->transitionMask, 0, 0, 37, 23, MASKVISIBLE);
    const std::string before = Images();
    ASSERT_EQ(SeekTransition(Context(), 0, 0), 0);
    EXPECT_EQ(Images(), before);
    // The step after it is the first one.
    Ok("asyncdrawframe", {handle});
    EXPECT_EQ(ReadMaskOrPixel(p->transitionImage, 5, 0, 0), PictureColour(5, 0) & 0xFFFFFF);
}

// "bgpicemu": drawing into the emulated bgpic shows in the gate's opening
// from the next frame on, drawing into the display's own picture in the
// halves that slide apart.
TEST_F(MovingAsyncTest, DrawingIntoEitherPictureShowsInTheNextFrame) {
    const Kept handle = Start({74, Variant::Emulated, 37, 23, false});
    Ok("asyncdrawframe", {handle});  // the opening is row 11
    vcBGPic* emu = nullptr;
    ASSERT_EQ(FindBGPicById(L, {5, nullptr}, &emu, 0), 0);
    RectFillBitMap(emu->bitmap, 0, 0, 37, 23, 0xFFFFFF);
    emu->selectionModified = 1;
    Ok("asyncdrawframe", {handle});  // rows [10, 13) now
    vcBitMap* image = Layer()->displayPlacement->transitionImage;
    for (int32_t y : {10, 11, 12}) EXPECT_EQ(ReadMaskOrPixel(image, 3, y, 0), 0xFFFFFFu) << y;
    EXPECT_EQ(emu->selectionModified, 0u);
    for (vcBitMap* b : {bgpic->bitmap, display->backgroundBuffer}) RectFillBitMap(b, 0, 0, kScreen, kScreen, 0x00FF00);
    bgpic->selectionModified = 1;
    Ok("asyncdrawframe", {handle});  // rows [9, 14) open, the halves beyond
    for (int32_t y : {0, 8, 14, 22}) EXPECT_EQ(ReadMaskOrPixel(image, 3, y, 0), 0x00FF00u) << y;
    EXPECT_EQ(ReadMaskOrPixel(image, 3, 11, 0), 0xFFFFFFu);
    EXPECT_GT(RunToEnd(handle), 0);
}

}  // namespace
}  // namespace transitiontest
