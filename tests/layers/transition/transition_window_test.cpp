// Transitions in a real window, read back from the X server in the middle
// of a run and at its end.
#include <gtest/gtest.h>

#include "layers/transition/transition_registry.h"
#include "layers/transition/transition_window_fixture.h"
#include "scene/async_draw.h"
#include "scene/layer_index.h"
#include "surface/bitmap_draw.h"

namespace {

// Runs brush and layer transitions in a 96 x 96 window and compares the pixels read back from it
// in the middle of a run and at its end. A test that looks at the middle frame installs its
// callback with OnMiddleFrame before the command, because a synchronous command returns only when
// the run is over. An asynchronous one returns a handle, and the test draws the frames itself.
// MakeBandBrush gives a picture whose pixels tell their own position, and Picture and Rgb reduce
// both sides of a comparison to 24-bit colours.
class TransitionWindow : public transitiontest::TransitionWindowTest {
protected:
    // A brush of colour bands, 80 x 60, that shows where each part went.
    void MakeBandBrush() {
        Ok("createbrush", {1, 80, 60, 0});
        vcBrush* b = nullptr;
        ASSERT_EQ(FindBrushById(L, {1, nullptr}, &b, 0), 0);
        // Red and green encode the position without overflowing their bytes: 79 * 3 = 237 and 59 *
        // 4 = 236. Blue stays at 0xC0, so a brush pixel can be told from the black background even
        // at x = 0, y = 0.
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                WritePixelBitMap(b->bitmap, x, y, 0xFF000000u | uint32_t(x * 3) << 16 | uint32_t(y * 4) << 8 | 0xC0,
                                 0);
    }
    std::vector<uint32_t> Picture(vcBitMap* b) {
        std::vector<uint32_t> out(size_t(kSide * kSide));
        // Stored row by row, so pixel (x, y) is at y * kSide + x, the same index the tests use on
        // the window's pixels. The top byte is dropped to match what Rgb leaves.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) out[size_t(y * kSide + x)] = ReadMaskOrPixel(b, x, y, 0) & 0xFFFFFF;
        return out;
    }
    static std::vector<uint32_t> Rgb(std::vector<uint32_t> argb) {
        for (uint32_t& p : argb) p &= 0xFFFFFF;
        return argb;
    }
};

TEST_F(TransitionWindow, TheWindowShowsEveryEffectMidway) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    MakeBandBrush();
    Ok("createbgpic", {9, kSide, kSide, 0});
    Ok("createbgpic", {10, kSide, kSide, 0});
    int32_t next = 9;
    const struct {
        int32_t effect;
        const char* name;
    } cases[] = {{3, "transition_hstripes8_mid"}, {10, "transition_vstripes8_mid"}, {32, "transition_revealtop_mid"},
                 {83, "transition_diagonal_mid"}, {38, "transition_rectcenter_mid"},
                 {94, "transition_rectbacksouthwest_mid"}};
    for (const auto& c : cases) {
        Ok("displaybgpic", {next});  // a black picture again
        next = next == 9 ? 10 : 9;
        int middles = 0;
        // The callback has to be in place before displaybrushfx, which runs through all its frames
        // before it returns. The count of middles then proves that the checks inside really ran.
        OnMiddleFrame([&](vcTransition*) {
            ++middles;
            const std::vector<uint32_t> shown = Rgb(WindowPixels(d, kSide));
            vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, c.name);
            EXPECT_EQ(shown, Picture(d->backgroundBuffer)) << c.name;
            size_t drawn = 0;
            // Blue 0xC0 marks brush pixels. Some but not all of the 4800 must be there, otherwise
            // the frame would show the start or the end of the run and not a state between.
            for (uint32_t p : shown) drawn += (p & 0xFF) == 0xC0;
            EXPECT_GT(drawn, 0u) << c.name;
            EXPECT_LT(drawn, size_t(80 * 60)) << c.name;
        });
        Ok("displaybrushfx", {1, 8, 20, c.effect, 6});
        EXPECT_EQ(middles, 1) << c.name;
        const std::vector<uint32_t> end = Rgb(WindowPixels(d, kSide));
        // Three points fix the final position. Window pixel (8, 20) is the brush's first pixel,
        // (87, 79) is its last, since 8 + 79 = 87 and 20 + 59 = 79, and (10, 10) lies above the
        // brush and must still be black.
        EXPECT_EQ(end[size_t(20 * kSide + 8)], 0x0000C0u) << c.name;
        EXPECT_EQ(end[size_t(79 * kSide + 87)], uint32_t(79 * 3) << 16 | uint32_t(59 * 4) << 8 | 0xC0) << c.name;
        EXPECT_EQ(end[size_t(10 * kSide + 10)], 0u) << c.name;
    }
}

TEST_F(TransitionWindow, ALayerHiddenInLayerModeLeavesThePictureUnderIt) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    d->layersOn = 1;
    MakeBandBrush();
    Ok("createbrush", {2, 30, 30, 0x00FF00});
    Ok("displaybrush", {1, 8, 20});
    Ok("displaybrush", {2, 60, 10});  // in front, overlapping: layer mode
    OnMiddleFrame([&](vcTransition* ctx) {
        EXPECT_EQ(ctx->layerMode, 1);
        vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, "transition_hide_layer_mid");
        const std::vector<uint32_t> shown = Rgb(WindowPixels(d, kSide));
        // Pixel (70, 20) belongs to both layers: the first covers x 8 to 87 and y 20 to 79, the
        // second x 60 to 89 and y 10 to 39.
        EXPECT_EQ(shown[size_t(20 * kSide + 70)], 0x00FF00u);  // the front layer stays whole
    });
    Ok("hidelayerfx", {1, 39, 4});
    const std::vector<uint32_t> end = Rgb(WindowPixels(d, kSide));
    // Pixel (30, 50) was covered by the first layer alone, so it falls back to the black picture.
    EXPECT_EQ(end[size_t(50 * kSide + 30)], 0u);
    EXPECT_EQ(end[size_t(20 * kSide + 70)], 0x00FF00u);
    // Hiding keeps the layer in the list and only marks it.
    EXPECT_EQ(d->bgpic->layers.head->hidden, 1);
}

// Border, shadow and transparency fade in with the layer; once shown, the
// window holds the layer exactly as it is drawn without a transition.
TEST_F(TransitionWindow, AShownLayerEndsAsItIsDrawnPlainly) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    d->layersOn = 1;
    MakeBandBrush();
    Ok("createbrush", {2, kSide, kSide, 0x336699});
    Ok("displaybrush", {2, 0, 0});  // under it, where the transparency shows
    Ok("displaybrush", {1, 8, 12,
                        Options({{"border", 1}, {"bordercolor", 0xFFFFFF}, {"bordersize", 3}, {"shadow", 1},
                                 {"shadowcolor", 0x000000}, {"shadowsize", 5}, {"transparency", 128}})});
    // The reference has to be read before the first transition, while the layer has been drawn by
    // displaybrush alone.
    const std::vector<uint32_t> plain = Rgb(WindowPixels(d, kSide));
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide, "transition_shown_plain");
    // Row 10 is above the layer's top row 12 but inside its 3-pixel border, rows 9 to 11. If it
    // had the background's colour, the comparisons below would pass without any border being
    // drawn.
    ASSERT_NE(plain[size_t(10 * kSide + 30)], 0x336699u);  // the border, half transparent
    for (const bool async : {false, true}) {
        for (int32_t id = 0; id < GetEffectCount(); ++id) {
            const vcEffectInfo* info = GetEffectInfo(id);
            // Ids without an entry or without a step function cannot be run here and are passed
            // over.
            if (!info || !info->step) continue;
            SCOPED_TRACE(std::string(async ? "async " : "") + "effect " + std::to_string(id));
            // Each run has to start from a hidden layer, as the previous one left it shown.
            Ok("hidelayer", {2});
            Ok("showlayerfx", {2, Options({{"type", id}, {"speed", 8}, {"async", async ? 1 : 0}})});
            if (async) {
                // The command leaves the handle at stack position 1. Keep takes a copy of it from
                // the top, so the handle can be passed to the later commands.
                PushValue(L, 1);
                const vctest::Kept handle = Keep();
                int calls = 1;
                // A first result of 1 means that the run is finished. The limit of 1000 calls
                // turns a run that never ends into a failure instead of a hang.
                for (Ok("asyncdrawframe", {handle}); Num(1) != 1 && calls < 1000; ++calls)
                    Ok("asyncdrawframe", {handle});
                ASSERT_LT(calls, 1000);
            }
            const std::vector<uint32_t> shown = Rgb(WindowPixels(d, kSide));
            if (id == 3 && async) vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSide, kSide,
                                                         "transition_shown_after_fx");
            size_t wrong = 0;
            // Counting the differing pixels out of 96 * 96 = 9216 keeps a failure message to one
            // number and the border pixel.
            for (size_t i = 0; i < shown.size(); ++i) wrong += shown[i] != plain[i];
            EXPECT_EQ(wrong, 0u) << "first: border pixel is " << std::hex << shown[size_t(10 * kSide + 30)];
        }
    }
}

// While a layer scrolls, the scroll draws the picture: a style change
// elsewhere waits for the scroll to end, however it ends.
TEST_F(TransitionWindow, StyleChangesWaitForAScrollToEnd) {
    vcDisplay* d = OpenDisplay(kSide);
    ASSERT_NE(d, nullptr);
    d->layersOn = 1;
    Ok("createbrush", {1, 20, 20, 0xFF0000});
    Ok("createbrush", {2, 20, 20, 0x00FF00});
    // Pixel (70, 70) is inside the green layer, which covers 60 to 79 both ways, and away from the
    // other layer's resting place at 10 to 29.
    auto green = [&] { return Rgb(WindowPixels(d, kSide))[size_t(70 * kSide + 70)] == 0x00FF00u; };
    enum End { RUN, CANCEL, FINISH };
    const struct Case {
        const char* command;
        bool async;
        End end;
    } cases[] = {
        {"showlayerfx", false, RUN}, {"showlayerfx", true, RUN},    {"showlayerfx", true, CANCEL},
        {"showlayerfx", true, FINISH}, {"hidelayerfx", true, RUN},  {"removelayerfx", true, RUN},
        {"removelayerfx", true, CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.async ? " async " : " ") + std::to_string(c.end));
        // With no layers left over, the two brushes become layers 1 and 2 again in every case.
        Ok("removelayers");
        Ok("displaybrush", {2, 60, 60});  // layer 1, restyled meanwhile
        Ok("displaybrush", {1, 10, 10});  // layer 2, scrolling in from the left or out
        // Showing needs a hidden layer to begin with, while hiding and removing start from a
        // visible one.
        if (std::string(c.command) == "showlayerfx") Ok("hidelayer", {2});
        ASSERT_TRUE(green());
        int middles = 0;
        auto restyle = [&] {
            ++middles;
            EXPECT_TRUE(HasScrollingLayer(d->bgpic));
            // The style change is accepted at once, but the window must go on showing the green
            // layer.
            Ok("setlayerstyle", {1, Options({{"hidden", 1}})});
            EXPECT_TRUE(green());
        };
        if (!c.async) {
            OnMiddleFrame([&](vcTransition*) { restyle(); });
            Ok(c.command, {2, Options({{"type", FX_SCROLLLEFT}})});
        } else {
            Ok(c.command, {2, Options({{"type", FX_SCROLLLEFT}, {"async", 1}})});
            PushValue(L, 1);
            const vctest::Kept handle = Keep();
            Ok("asyncdrawframe", {handle});
            Ok("asyncdrawframe", {handle});
            // Two frames have been drawn by now, so the scroll is under way. The frame after the
            // change must not bring it into the window either.
            restyle();
            Ok("asyncdrawframe", {handle});
            EXPECT_TRUE(green());
            if (c.end == CANCEL) {
                Ok("cancelasyncdraw", {handle});
            } else if (c.end == FINISH) {
                Ok("finishasyncdraw", {handle});
            } else {
                int calls = 0;
                for (Ok("asyncdrawframe", {handle}); Num(1) != 1 && calls < 1000; ++calls) Ok("asyncdrawframe", {handle});
            }
        }
        // The callback refers to variables of this pass through the loop, so it must not stay
        // installed beyond it.
        GetTransitionState()->frameHook = nullptr;
        EXPECT_EQ(middles, 1);
        EXPECT_FALSE(HasScrollingLayer(d->bgpic));
        // However the scroll ended, the postponed hiding has now reached the window.
        EXPECT_FALSE(green());
    }
}

}  // namespace
