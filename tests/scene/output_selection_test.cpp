// Drawing off screen: brushes, masks, alpha channels, anim frames and
// bgpics selected as the output, what ending a selection commits, and the
// refusals.
#include <gtest/gtest.h>

#include "brush/brush_fixture.h"
#include "core/runtime/runtime_attrs.h"
#include "display/graphics/graphics_library.h"
#include "scene/layer_list.h"
#include "scene/output_selection.h"

namespace brushtest {
namespace {

// The helpers read single pixels, mask bits and alpha bytes straight from a bitmap, so a test can
// check what a drawing changed in the selected object apart from what reached the display.
class OutputSelection : public BrushAndBGPicTest {
protected:
    // The mask mode goes back to 0 because a test here sets it to 1 and never resets it. The anims
    // are freed before the base teardown, as that step still takes L.
    void TearDown() override {
        SetRuntimeAttrs(nullptr, uint32_t(GRAPHICSTAG_MASKMODE), 0u, 0u);
        FreeAllAnims(L);
        BrushAndBGPicTest::TearDown();
    }
    // The last argument of ReadMaskOrPixel picks the reading: 0 gives a colour, 1 in MaskBit gives
    // a mask bit.
    uint32_t Pixel(vcBitMap* b, int32_t x, int32_t y) { return ReadMaskOrPixel(b, x, y, 0); }
    uint32_t MaskBit(vcBitMap* m, int32_t x, int32_t y) { return ReadMaskOrPixel(m, x, y, 1); }
    // Alpha planes hold one byte per pixel, and rows lie ALPHAROWBYTES apart, which need not equal
    // the width. The position is not checked, so x and y must lie inside the plane.
    uint32_t AlphaAt(vcBitMap* a, int32_t x, int32_t y) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(a, BITMAPATTR_ALPHAPIXELS));
        return bytes[y * QueryBitMapAttr(a, BITMAPATTR_ALPHAROWBYTES) + x];
    }
};

TEST_F(OutputSelection, DrawingGoesIntoTheSelectedBrushUntilEndSelect) {
    Ok("createbrush", {1, 16, 16, double(RED)});
    Ok("createbrush", {2, 4, 4, double(GREEN)});
    Ok("selectbrush", {1});
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_BRUSH));
    EXPECT_EQ(display->outputBitMap, Brush(1)->bitmap);
    Ok("displaybrush", {2, 2, 3});
    Ok("endselect");
    // The 4 x 4 brush at (2, 3) covers x 2 to 5 and y 3 to 6, so (5, 6) is its last pixel and (6,
    // 3) the first one to its right.
    EXPECT_EQ(Pixel(Brush(1)->bitmap, 2, 3), GREEN);
    EXPECT_EQ(Pixel(Brush(1)->bitmap, 5, 6), GREEN);
    EXPECT_EQ(Pixel(Brush(1)->bitmap, 6, 3), RED);
    // The display saw nothing of it.
    EXPECT_EQ(Picture(2, 3), 0u);
    EXPECT_TRUE(presented.empty());
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_DISPLAY));
    EXPECT_EQ(GetBGPicState()->currentTarget, bgpic);

    // Drawing now reaches the display again.
    Ok("displaybrush", {2, 2, 3});
    EXPECT_EQ(Picture(2, 3), GREEN);
}

TEST_F(OutputSelection, SelectingTheSameBrushAgainKeepsTheSelection) {
    Ok("createbrush", {1, 8, 8, double(RED)});
    Ok("createbrush", {2, 8, 8, double(BLUE)});
    Ok("createbrush", {3, 2, 2, double(GREEN)});
    Ok("selectbrush", {1});
    Ok("displaybrush", {3, 0, 0});
    vcBGPic* target = GetBGPicState()->currentTarget;
    // The mark shows that something was drawn since the selection began. Selecting the same brush
    // again must leave both the target pointer and this mark as they are.
    ASSERT_EQ(target->selectionModified, 1u);
    Ok("selectbrush", {1});
    EXPECT_EQ(GetBGPicState()->currentTarget, target);
    EXPECT_EQ(target->selectionModified, 1u);  // not begun anew

    // Another brush ends the first selection.
    Ok("selectbrush", {2});
    EXPECT_EQ(display->outputBitMap, Brush(2)->bitmap);
    Ok("displaybrush", {3, 4, 4});
    Ok("endselect");
    EXPECT_EQ(Pixel(Brush(1)->bitmap, 4, 4), RED);
    EXPECT_EQ(Pixel(Brush(2)->bitmap, 4, 4), GREEN);
    // A selected brush cannot be freed, and showing it ends its selection.
    Ok("selectbrush", {1});
    // The refusal must not end the selection either, which is why the brush is still an output
    // device on the next line.
    EXPECT_EQ(Call("freebrush", {1}), ERR_MODIFYABR);
    EXPECT_TRUE(IsBrushOutputDevice({1, nullptr}));
    Ok("displaybrush", {1, 0, 0});
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_DISPLAY));
    // Brush 3 was drawn at (0, 0) of brush 1 during its first selection, so the shown brush has a
    // green 2 x 2 corner and is red at (4, 4).
    EXPECT_EQ(Picture(0, 0), GREEN);
    EXPECT_EQ(Picture(4, 4), RED);
}

TEST_F(OutputSelection, Refusals) {
    Ok("createbrush", {1, 8, 8, double(RED)});
    // The anim has two frames, counted from 1, so both 3 and 0 are out of range in the cases
    // below.
    MakeTestAnim({5, nullptr}, 4, 4, {RED, GREEN});
    // This picture exists, so its refusal below comes from the selection mode and not from a
    // failed lookup.
    Ok("createbgpic", {7, 8, 8, double(BLUE)});
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
    } cases[] = {
        {"endselect", {}, ERR_WRONGUSAGE},
        {"selectmask", {5, 4}, ERR_MISSINGPARAMTR},
        {"selectalphachannel", {5, 4}, ERR_MISSINGPARAMTR},
        {"selectmask", {5, 4, 3}, ERR_ANIMFRAME},
        {"selectmask", {5, 4, 0}, ERR_ANIMFRAME},
        {"selectbrush", {9}, ERR_FINDBRUSH},
        {"selectmask", {1, 9}, ERR_WRONGUSAGE},
        {"selectbgpic", {Pointer{bgpic}, 0}, ERR_SELECTBGPIC2},  // the shown one
        {"selectbgpic", {7}, ERR_NOLAYERS},         // layers mode with layers off
        {"selectbgpic", {Nil{}}, ERR_NOLAYERS},
    };
    // The cases share one state, so each also checks that the output is still the display; a
    // selection left open would change the outcome of the cases after it.
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
        EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_DISPLAY)) << c.command;
    }
    // A failed selection leaves the previous one ended.
    Ok("selectbrush", {1});
    EXPECT_EQ(Call("selectbrush", {9}), ERR_FINDBRUSH);
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_DISPLAY));
    EXPECT_EQ(GetBGPicState()->currentTarget, bgpic);
}

TEST_F(OutputSelection, AMaskIsMadeAtTheFirstDrawingAndTheAlphaChannelGoes) {
    Ok("createbrush", {1, 8, 8, double(RED)});
    vcBrush* b = Brush(1);
    // The alpha channel is hung on the brush directly, to give the mask selection something to
    // replace.
    b->alpha = AllocAlphaChannel(8, 8, 1, nullptr, 0);
    Ok("createbrush", {2, 2, 2, double(GREEN)});
    Ok("selectmask", {1});
    EXPECT_NE(b->alpha, nullptr);  // nothing drawn yet
    EXPECT_EQ(b->mask, nullptr);
    Ok("setmaskmode", {1});  // drawing clears mask bits
    Ok("displaybrush", {2, 3, 3});
    // The first drawing makes the mask with every bit set and drops the alpha channel. The 2 x 2
    // brush at (3, 3) then clears bits 3 to 4 in both directions, so (5, 5) keeps its 1.
    ASSERT_NE(b->mask, nullptr);
    EXPECT_EQ(b->alpha, nullptr);
    EXPECT_EQ(MaskBit(b->mask, 0, 0), 1u);
    EXPECT_EQ(MaskBit(b->mask, 3, 3), 0u);
    EXPECT_EQ(MaskBit(b->mask, 4, 4), 0u);
    EXPECT_EQ(MaskBit(b->mask, 5, 5), 1u);
    Ok("endselect");
    EXPECT_EQ(Pixel(b->bitmap, 3, 3), RED);  // the colours stay

    // The alpha channel the other way round: the mask goes.
    Ok("selectalphachannel", {1});
    // The alpha channel is again made by the drawing. It starts out opaque: (7, 7) lies outside
    // the 2 x 2 area drawn at (0, 0) and reads 255.
    Ok("displaybrush", {2, 0, 0});
    ASSERT_NE(b->alpha, nullptr);
    EXPECT_EQ(b->mask, nullptr);
    EXPECT_EQ(AlphaAt(b->alpha, 7, 7), 255u);
    Ok("endselect");
}

TEST_F(OutputSelection, ComboModeDrawsColourAndMaskTogether) {
    vcBrush* b = nullptr;
    vcObjectId id{1, nullptr};
    ASSERT_EQ(CreateBrushBitMaps(&id, 8, 8, RED, 1, 0, 0, 0, 0, 0, display, &b), 0);
    // A last argument of 1 clears the bits here: (3, 3), which the drawing at (1, 1) to (2, 2)
    // misses, still reads 0 at the end.
    FillMaskRect(b->mask, 0, 0, 8, 8, 1);  // all hidden
    Ok("createbrush", {2, 2, 2, double(GREEN)});
    Ok("selectbrush", {1, SELMODE_COMBO});
    // In combo mode the output carries the brush's own mask next to its bitmap, so one drawing
    // sets colours and mask bits in the same area.
    EXPECT_EQ(display->outputMask, b->mask);
    Ok("displaybrush", {2, 1, 1});
    Ok("endselect");
    EXPECT_EQ(Pixel(b->bitmap, 1, 1), GREEN);
    EXPECT_EQ(MaskBit(b->mask, 1, 1), 1u);
    EXPECT_EQ(MaskBit(b->mask, 3, 3), 0u);
    // The end of the selection must also release the output state's hold on mask and alpha.
    EXPECT_EQ(GetBitMapOutputState()->maskAndAlphaInUse, 0u);
}

TEST_F(OutputSelection, AnAnimFrameAsOutput) {
    vcAnim* anim = MakeTestAnim({5, nullptr}, 4, 4, {RED, GREEN});
    Ok("createbrush", {2, 2, 2, double(BLUE)});
    // Frames count from 1 while the anim's arrays count from 0, so frame 2 is bitmaps[1], and
    // bitmaps[0] must stay red.
    ASSERT_EQ(SelectOutputTarget(L, OBJTYPE_ANIM, {5, nullptr}, OUTPUTKIND_BRUSH, 2, 0, 0), 0);
    Ok("displaybrush", {2, 1, 1});
    // The refusal leaves the selection open; the endselect that follows still succeeds.
    EXPECT_EQ(Call("beginrefresh", {1}), ERR_SELECTANIM);
    Ok("endselect");
    EXPECT_EQ(Pixel(anim->bitmaps[1], 1, 1), BLUE);
    EXPECT_EQ(Pixel(anim->bitmaps[0], 1, 1), RED);

    // Frame 2's mask hides its left column; an alpha selection replaces it.
    Ok("selectalphachannel", {5, 4, 2});
    Ok("displaybrush", {2, 0, 0});
    Ok("endselect");
    EXPECT_EQ(anim->masks[1], nullptr);
    ASSERT_NE(anim->alphas[1], nullptr);
}

TEST_F(OutputSelection, ABGPicDrawnIntoGetsItsScaledPictureRebuilt) {
    Ok("createbgpic", {7, 8, 8, double(BLUE)});
    vcBGPic* b = nullptr;
    ASSERT_EQ(FindBGPicById(L, {7, nullptr}, &b, 0), 0);
    // A scaled copy of its own at 16 x 16 that is also the current picture.
    b->scaledBitMap = b->bitmap = AllocColorBitMap(16, 16, 0, nullptr);
    RectFillBitMap(b->scaledBitMap, 0, 0, 16, 16, BLUE);
    b->scaledWidth = b->width = 16;
    b->scaledHeight = b->height = 16;
    Ok("createbrush", {2, 4, 4, double(GREEN)});
    // Layers are off here, so the mode has to be given: without it the call asks for layers and is
    // refused.
    Ok("selectbgpic", {7, SELMODE_NORMAL});
    // The picture stops counting as a plain fill as soon as it is selected, before anything is
    // drawn.
    EXPECT_EQ(b->fill.pureFill, 0u);
    Ok("displaybrush", {2, 0, 0});
    Ok("endselect");
    EXPECT_EQ(Pixel(b->baseBitMap, 3, 3), GREEN);
    // The current picture must still be the scaled one after the rebuild, not the base that was
    // drawn into.
    EXPECT_EQ(b->bitmap, b->scaledBitMap);
    EXPECT_EQ(Pixel(b->scaledBitMap, 7, 7), GREEN);  // the 4 x 4 corner, twice the size
    EXPECT_EQ(Pixel(b->scaledBitMap, 8, 8), BLUE);
    Ok("freebgpic", {7});
}

TEST_F(OutputSelection, LayersOfASelectedBGPicAreDrawnWhenTheSelectionEnds) {
    display->layersOn = 1;
    Ok("createbrush", {2, 4, 4, double(GREEN)});
    // Nil stands for the picture being shown. With layers on, selecting it is allowed, and
    // drawings add layers to it.
    Ok("selectbgpic", {Nil{}});
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_BGPIC));
    Ok("selectbgpic", {Nil{}});  // again: nothing changes
    Ok("displaybrush", {2, 10, 10});
    Ok("displaybrush", {2, 12, 12});
    // The layers exist at once but are held back: pendingSelect marks them, and neither the
    // composed image nor the display shows them until endselect.
    ASSERT_EQ(CountLayers(bgpic), 2);
    EXPECT_EQ(bgpic->layers.head->pendingSelect, 1);
    EXPECT_NE(Composed(11, 11), GREEN);
    EXPECT_TRUE(presented.empty());
    Ok("endselect");
    EXPECT_EQ(bgpic->layers.head->pendingSelect, 0);
    EXPECT_EQ(Composed(11, 11), GREEN);
    EXPECT_EQ(Composed(15, 15), GREEN);
    // The two overlapping areas were merged into one redraw.
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].x, 10);
    EXPECT_EQ(presented[0].width, 6);
}

// A layer's picture as output: the layer gets a brush of its own, the
// script's brush stays as it was, and the end shows the change.
TEST_F(OutputSelection, ALayerPictureAsOutput) {
    display->layersOn = 1;
    Ok("createbrush", {1, 8, 8, double(RED)});
    Ok("createbrush", {2, 2, 2, double(GREEN)});
    Ok("displaybrush", {1, 20, 20});
    ASSERT_EQ(CountLayers(bgpic), 1);
    // Only one layer exists, so position 2 is out of range. The next call names a frame, which a
    // brush layer does not have; 0 is the value for no frame.
    EXPECT_EQ(SelectOutputTarget(L, OBJTYPE_LAYER, {2, nullptr}, OUTPUTKIND_BRUSH, 0, 0, 0), ERR_LAYERRANGE);
    EXPECT_EQ(SelectOutputTarget(L, OBJTYPE_LAYER, {1, nullptr}, OUTPUTKIND_BRUSH, 1, 0, 0), ERR_NOANMLAYER);
    ASSERT_EQ(SelectOutputTarget(L, OBJTYPE_LAYER, {1, nullptr}, OUTPUTKIND_BRUSH, 0, 0, 0), 0);
    vcLayer* layer = bgpic->layers.head;
    // The selection itself already moves the layer to another brush, before anything is drawn.
    // Without that, the drawing would change brush 1 as well.
    EXPECT_NE(layer->objectId, (vcObjectId{1, nullptr}));
    Ok("displaybrush", {2, 0, 0});
    Ok("endselect");
    EXPECT_EQ(Pixel(Brush(1)->bitmap, 0, 0), RED);
    // The layer sits at (20, 20), so its green 2 x 2 corner covers 20 to 21 on the display and
    // (22, 22) is still red.
    EXPECT_EQ(Composed(20, 20), GREEN);
    EXPECT_EQ(Composed(22, 22), RED);
}

TEST_F(OutputSelection, SavedOutputPointsAtTheDisplayMeanwhile) {
    Ok("createbrush", {1, 8, 8, double(RED)});
    Ok("selectmask", {1});
    vcSavedOutput saved;
    // Saving does not end the selection, it only sets it aside. The restore must come before
    // endselect, which is refused while the output is the display.
    SaveOutputTarget(display, &saved);
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_DISPLAY));
    RestoreOutputTarget(display, &saved);
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_MASK));
    Ok("endselect");
}

}  // namespace
}  // namespace brushtest
