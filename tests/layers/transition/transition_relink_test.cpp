// Asynchronous layer transitions that follow a layer whose picture is
// replaced, and the whole-display picture change "bgpicemu" emulates.
#include <gtest/gtest.h>

#include "brush/bgpic_create.h"
#include "brush/display_object.h"
#include "layers/transition/transition_fixture.h"
#include "scene/async_draw.h"
#include "scene/layer_redraw.h"

namespace transitiontest {
namespace {

class RelinkTest : public TransitionTest {
protected:
    void SetUp() override {
        TransitionTest::SetUp();
        display->layersOn = 1;
    }
    void TearDown() override {
        FreeAllAsyncDraws(L);
        TransitionTest::TearDown();
    }
    Kept Start(const std::vector<std::pair<const char*, Arg>>& options) {
        Ok("hidelayer", {1});
        Ok("showlayerfx", {1, Fields(options)});
        EXPECT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
        PushValue(L, 1);
        return Keep();
    }
    vcImagePlacement* Part() { return static_cast<vcImagePlacement*>(Layer()->displayPlacement); }
};

// A brush-part layer replaced mid-run by another part of the brush, of the
// same size or a new one: the transition reads the new part where it lies,
// and the layer ends showing it at its own offsets.
TEST_F(RelinkTest, APartLayerReplacedMidRunEndsShowingItsOwnPart) {
    struct Case {
        int32_t sx, sy, w, h;
    } cases[] = {{6, 3, 12, 8}, {5, 1, 14, 12}};
    MakePictureBrush(2, 30, 20, false);
    for (const Case& c : cases) {
        Ok("displaybrushpart", {2, 4, 2, 10, 20, 12, 8});
        const Kept handle = Start({{"type", 32}, {"async", 1}});
        Ok("asyncdrawframe", {handle});
        Ok("asyncdrawframe", {handle});
        // The layer keeps its offsets (its images start at the part's origin).
        EXPECT_EQ(Part()->sourceX, 4);
        const vcObjectId id{2, nullptr};
        ASSERT_EQ(DisplayImageObject(L, {.replacePosition = 1, .objectType = OBJTYPE_BRUSHPART, .objectId = id,
                                         .srcX = c.sx, .srcY = c.sy, .x = 10, .y = 20, .width = c.w, .height = c.h,
                                         .flags = LAYERADD_REPLACE}),
                  0);
        ASSERT_EQ(CountLayers(bgpic), 1);
        RefreshLayer(L, Layer(), 0);  // as the replacing command shows its area again
        vcBitMap* image = Layer()->displayPlacement->transitionImage;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(ReadMaskOrPixel(image, 1, 0, 0) & 0xFFFFFF, PictureColour(c.sx + 1, c.sy) & 0xFFFFFF) << c.w;
        EXPECT_EQ(Part()->sourceX, c.sx) << c.w;
        EXPECT_GT(RunToEnd(handle), 0);
        EXPECT_EQ(Layer()->hidden, 0);
        EXPECT_EQ(Part()->sourceX, c.sx) << c.w;
        EXPECT_EQ(Part()->sourceY, c.sy) << c.w;
        for (auto [x, y] : {std::pair{0, 0}, std::pair{c.w - 1, c.h - 1}, std::pair{3, 5}})
            EXPECT_EQ(screen[size_t((20 + y) * kScreen + 10 + x)], PictureColour(c.sx + x, c.sy + y) & 0xFFFFFF)
                << c.w << " " << x << "," << y;
        Ok("removelayer", {1});
    }
}

class BGPicEmulationTest : public RelinkTest {
protected:
    void SetUp() override {
        RelinkTest::SetUp();
        ASSERT_EQ(CreateBGPic(L, {5, nullptr}, 16, 12, 0x336699, &emu), 0);
        Ok("displaybgpicpart", {5, 0, 0, 16, 12});
    }
    vcBGPic* emu = nullptr;
};

// Drawing into the emulated bgpic while the transition runs shows in the
// picture it reveals, from the next frame on; the bgpic stays busy.
TEST_F(BGPicEmulationTest, DrawingIntoTheBGPicShowsInTheNextFrame) {
    const Kept handle = Start({{"type", 117}, {"speed", 200}, {"parameter", 0x000000}, {"async", 1},
                               {"bgpicemu", 1}, {"bgpic", 5}});
    EXPECT_EQ(QueryAsyncDrawBusy(), reinterpret_cast<intptr_t>(emu));
    Ok("asyncdrawframe", {handle});
    vcBitMap* image = Layer()->displayPlacement->transitionImage;
    const uint32_t before = ReadMaskOrPixel(image, 2, 2, 0) & 0xFFFFFF;
    EXPECT_NE(before, 0x336699u);  // BLEND: tinted towards black
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) WritePixelBitMap(emu->bitmap, x, y, 0xFFFFFFFF, 0);
    emu->selectionModified = 1;
    Ok("asyncdrawframe", {handle});
    EXPECT_EQ(emu->selectionModified, 0u);
    // Level 400: tinted by 111 towards black.
    const auto tint = [](uint32_t v) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            const int32_t c = int32_t((v >> shift) & 0xFF);
            out |= uint32_t(c + ((-c * 111) >> 8)) << shift;
        }
        return out;
    };
    EXPECT_EQ(ReadMaskOrPixel(image, 2, 2, 0) & 0xFFFFFF, tint(0xFFFFFF));
    EXPECT_EQ(ReadMaskOrPixel(image, 8, 8, 0) & 0xFFFFFF, tint(0x336699));
    EXPECT_EQ(RunToEnd(handle), 2);  // the last step, then the call that ends it
    EXPECT_EQ(QueryAsyncDrawBusy(), 0);
    EXPECT_EQ(screen[size_t(2 * kScreen + 2)], 0xFFFFFFu);
    EXPECT_EQ(screen[size_t(8 * kScreen + 8)], 0x336699u);
}

TEST_F(BGPicEmulationTest, OptionErrors) {
    EXPECT_EQ(Call("showlayerfx", {1, Fields({{"bgpicemu", 1}})}), ERR_MISSINGPARAMTR);
    EXPECT_EQ(Call("showlayerfx", {1, Fields({{"bgpicemu", 1}, {"bgpic", 9}})}), ERR_FINDBGPIC);
    EXPECT_EQ(GetAsyncDrawState()->asyncDrawList.head, nullptr);
    EXPECT_EQ(Layer()->hidden, 0);
}

}  // namespace
}  // namespace transitiontest
