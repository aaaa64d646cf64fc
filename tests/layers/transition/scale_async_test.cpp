// STRETCH and ZOOM as draw objects: frame by frame, and jumping with
// AsyncDrawFrame(h, n), the layer's transition images hold what n
// synchronous steps leave (the rectangle model with the scaled picture).
#include <gtest/gtest.h>

#include <string>

#include "layers/transition/layer_async_fixture.h"
#include "layers/transition/scale_model.h"

namespace transitiontest {
namespace {

// Checks read the mask and image kept in the head layer's placement, not the screen, so they work
// only while the run is unfinished.
class ScaleAsyncTest : public LayerAsyncTest {
protected:
    // The first wrong pixel of the layer's images against step n's rectangle.
    std::string LayerAgainst(const scalemodel::Rect& r, size_t n, int32_t w, int32_t h) {
        const vcLayerPlacement* p = bgpic->layers.head->displayPlacement;
        if (!p->transitionMask || !p->transitionImage) return "no transition images";
        // A hide can end in a 0 x 0 rectangle. The floor of 1 keeps Columns from dividing by zero,
        // and the table then goes unread because no pixel is inside.
        const std::vector<int32_t> cols = scalemodel::Columns(w, std::max(r.w, 1));
        const std::vector<int32_t> rows = scalemodel::Rows(h, std::max(r.h, 1));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool in = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                const bool visible = ReadMaskOrPixel(p->transitionMask, x, y, 1) != 0;
                // Outside the rectangle only the mask counts; whatever colour the image holds
                // there is ignored.
                const bool right = visible == in &&
                                   (!in || (ReadMaskOrPixel(p->transitionImage, x, y, 0) & 0xFFFFFF) ==
                                               (PictureColour(cols[size_t(x - r.x)], rows[size_t(y - r.y)]) & 0xFFFFFF));
                if (!right) return "pixel " + std::to_string(x) + "," + std::to_string(y) + " after " + std::to_string(n);
            }
        return "";
    }
};

TEST_P(ScaleAsyncTest, FramesAndJumpsEqualSynchronousSteps) {
    const LayerAsyncCase c = GetParam();
    const std::vector<scalemodel::Rect> rects = scalemodel::StretchZoom(c.id, -1, c.w, c.h, c.hide);
    const size_t n = rects.size();
    const Kept handle = StartLayerAsync(c);
    const bool small = c.w < 100;
    // Stops at step n - 1, since the nth finishes the run and the images are gone.
    for (size_t k = 1; k < n; ++k) {
        Ok("asyncdrawframe", {handle});
        ASSERT_EQ(Num(1), 0) << k;
        // Comparing 640 x 480 pixels is slow, so large pictures are checked only at the first and
        // middle steps.
        if (small || k == 1 || k == n / 2) {
            ASSERT_EQ(LayerAgainst(rects[k - 1], k, c.w, c.h), "");
        }
    }
    // Jump targets count from the start of the run, not from the current step: with n = 37 they
    // are 36, 1, 12 and 19, so the second goes backwards.
    for (size_t jump : {n - 1, size_t(1), n / 3, n / 2 + 1}) {
        if (jump < 1 || jump >= n) continue;
        Ok("asyncdrawframe", {handle, double(jump)});
        ASSERT_EQ(LayerAgainst(rects[jump - 1], jump, c.w, c.h), "") << "jump";
    }
    // Plays on from the last jump to the end; the bound makes a run that never reports 1 fail
    // instead of looping forever.
    int calls = 0;
    do {
        Ok("asyncdrawframe", {handle});
        ASSERT_LE(++calls, int(n) + 1);
    } while (Num(1) != 1);
    EXPECT_EQ(bgpic->layers.head->hidden, c.hide ? 1 : 0);
    EXPECT_EQ(bgpic->layers.head->displayPlacement->transitionImage, nullptr);
    EXPECT_EQ(GetAsyncDrawState()->asyncDrawList.head, nullptr);
}

std::vector<LayerAsyncCase> ScaleAsyncCases() {
    std::vector<LayerAsyncCase> cases;
    for (int32_t id = 55; id <= 69; ++id)
        for (bool hide : {false, true}) cases.push_back({id, hide, 37, 23});
    // At 640 wide the default step is 640 / 30 = 21 pixels, against 1 for the small picture.
    for (int32_t id : {56, 61, 65})
        for (bool hide : {false, true}) cases.push_back({id, hide, 640, 480});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(StretchZoom, ScaleAsyncTest, testing::ValuesIn(ScaleAsyncCases()), LayerAsyncCaseName);

}  // namespace
}  // namespace transitiontest
