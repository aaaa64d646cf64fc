// Brushes made, shown and freed by the commands: the picture with layers
// off, layers with layers on, the errors, and brushes that layers keep.
#include <gtest/gtest.h>

#include "brush/brush_commands.h"
#include "brush/brush_create.h"
#include "brush/brush_fixture.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "scene/layer_list.h"
#include "scene/layer_objects.h"
#include "scene/layer_redraw.h"
#include "scene/layer_sources.h"

namespace brushtest {
namespace {

// Every record of the brush list, those kept only for layers too.
int ListedBrushes() {
    // Unlike CountObjectsOfType, which leaves out records kept only for layers: with one freed
    // brush still shown and one new brush, this gives 2 and that gives 1.
    int n = 0;
    for (const vcObjectHeader* h = GetBrushState()->brushList.head; h; h = h->next) ++n;
    return n;
}

TEST_F(BrushTest, DisplayBrushDrawsIntoThePictureWithLayersOff) {
    Ok("createbrush", {1, 4, 4, double(RED)});
    Ok("displaybrush", {1, 10, 20});
    EXPECT_EQ(Picture(10, 20), RED);
    EXPECT_EQ(Picture(13, 23), RED);
    EXPECT_EQ(Picture(14, 20), 0u);
    // Box gives inclusive corners, so 4 pixels from x 10 end at 13.
    EXPECT_EQ(Box(display->backgroundBuffer, RED), (std::vector<int32_t>{10, 20, 13, 23}));
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].x, 10);
    EXPECT_EQ(presented[0].width, 4);
    EXPECT_EQ(CountLayers(bgpic), 0);

    // Anchored at its centre.
    Kept centre = Options({{"anchorx", 0.5}, {"anchory", 0.5}});
    Ok("createbrush", {2, 4, 4, double(GREEN)});
    // Half of the 4 pixels lies before the given point: 10 - 2 = 8 and 40 - 2 = 38, so the box
    // ends at 11 and 41.
    Ok("displaybrush", {2, 10, 40, centre});
    EXPECT_EQ(Box(display->backgroundBuffer, GREEN), (std::vector<int32_t>{8, 38, 11, 41}));
}

TEST_F(BrushTest, PartsScalesTurnsAndFades) {
    // A 4 x 2 brush, left half red and right half blue.
    Ok("createbrush", {1, 4, 2, double(RED)});
    // Paints columns 2 and 3 straight into the brush's bitmap.
    RectFillBitMap(Brush(1)->bitmap, 2, 0, 2, 2, BLUE);
    // The arguments after the id are the source corner, the target corner and the size. From
    // source x 2, only 2 of the 8 columns exist.
    Ok("displaybrushpart", {1, 2, 0, 0, 0, 8, 8});  // cut to the brush: 2 x 2 blue
    EXPECT_EQ(Box(display->backgroundBuffer, BLUE), (std::vector<int32_t>{0, 0, 1, 1}));
    // Box gives -1 first when the colour is nowhere, which the later checks for nothing drawn rely
    // on too.
    EXPECT_EQ(Box(display->backgroundBuffer, RED)[0], -1);

    Ok("displaybrush", {1, 20, 0, Options({{"scalex", 2}, {"scaley", 3}})});
    EXPECT_EQ(Box(display->backgroundBuffer, RED), (std::vector<int32_t>{20, 0, 23, 5}));
    // The scaled blue half covers 24 to 27, but the blue part drawn earlier at 0, 0 is still in
    // the picture and pulls the box to the origin.
    EXPECT_EQ(Box(display->backgroundBuffer, BLUE), (std::vector<int32_t>{0, 0, 27, 5}));

    // A quarter turn about the top-left corner: 2 x 4, the blue half below
    // or above depending on the direction; the box is 2 wide and 4 high.
    Ok("displaybrush", {1, 40, 40, Options({{"rotate", 90}})});
    // The limits start outside the 64 x 64 picture so that the first hit replaces them. The scan
    // begins at 30, past everything drawn so far, which ends at column 27 and row 5.
    int32_t reds = 0, blues = 0, minX = 64, maxX = -1, minY = 64, maxY = -1;
    for (int32_t y = 30; y < 64; ++y)
        for (int32_t x = 30; x < 64; ++x) {
            const uint32_t c = Picture(x, y);
            if (c != RED && c != BLUE) continue;
            (c == RED ? reds : blues)++;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    // A quarter turn neither loses nor doubles a pixel: each half still has its 2 x 2.
    EXPECT_EQ(reds, 4);
    EXPECT_EQ(blues, 4);
    EXPECT_EQ(maxX - minX + 1, 2);
    EXPECT_EQ(maxY - minY + 1, 4);

    // Fully transparent still blits, with alpha 0: nothing changes.
    Ok("createbrush", {3, 4, 4, double(GREEN)});
    Ok("displaybrush", {3, 50, 0, Options({{"transparency", 255}})});
    EXPECT_EQ(Box(display->backgroundBuffer, GREEN)[0], -1);
    // Half transparent over black: half the green.
    Ok("displaybrush", {3, 50, 0, Options({{"transparency", 128}})});
    const uint32_t mixed = Picture(51, 1);
    // Transparency 128 leaves 255 - 128 = 127 of the green; the margin of 2 allows for rounding.
    EXPECT_NEAR(double((mixed >> 8) & 0xFF), 127, 2);
    EXPECT_EQ(mixed & 0xFF00FF, 0u);
    // Tinted blue at full strength.
    Ok("displaybrush", {3, 56, 0, Options({{"tint", 255}, {"tintcolor", double(BLUE)}})});
    EXPECT_EQ(Picture(57, 1), BLUE);
    // The brush itself never changes.
    EXPECT_EQ(ReadMaskOrPixel(Brush(3)->bitmap, 0, 0, 0), GREEN);
}

TEST_F(BrushTest, ErrorsAndTheirMessages) {
    Ok("createbrush", {1, 4, 4, double(RED)});
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    // The limits are tried just outside: the brush is 4 x 4, so source 4 is the first column or
    // row past it, and the alpha intensity takes -1 to 255. A negative source start has a
    // different code from one that is too large.
    const Case cases[] = {
        {"freebrush", {99}, ERR_FINDBRUSH},
        {"displaybrushpart", {1, 4, 0, 0, 0, 2, 2}, ERR_COORDSRANGE},
        {"displaybrushpart", {1, 0, 4, 0, 0, 2, 2}, ERR_COORDSRANGE},
        {"displaybrushpart", {1, -1, 0, 0, 0, 2, 2}, ERR_NEGCOORDS},
        {"displaybrushpart", {1, 0, 0, 0, 0, 0, 2}, ERR_BADDIMENSIONS},
        {"createbrush", {2, 0, 4}, ERR_BADDIMENSIONS},
        {"createbrush", {2, 4, -1}, ERR_BADDIMENSIONS},
        {"displaybrush", {7, 0, 0}, ERR_FINDBRUSH},
        {"displaybrush", {Pointer{this}, 0, 0}, ERR_FINDARRAY},
        {"setalphaintensity", {256}, ERR_WRONGUSAGE},
        {"setalphaintensity", {-2}, ERR_WRONGUSAGE},
        {"createbrush", {2, 4, 4, 0, Options({{"mask", 1}, {"alphachannel", 1}})}, ERR_WRONGUSAGE},
        {"displaybrush", {1, 0, 0, 5}, ERR_TABEXPECTED},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
    // Fails again right before the message is read, because the cases after the first have set
    // other errors since and the text needs the number 99.
    EXPECT_EQ(Call("freebrush", {99}), ERR_FINDBRUSH);
    EXPECT_EQ(Message(ERR_FINDBRUSH), "Could not find brush 99!");
    EXPECT_EQ(Box(display->backgroundBuffer, RED)[0], -1);  // nothing was drawn
    // The refused createbrush calls left no brush 2 behind.
    EXPECT_EQ(CountObjectsOfType(OBJTYPE_BRUSH), 1);
}

TEST_F(BrushTest, AutomaticIdsReplacedNumbersMasksAndAlphaChannels) {
    // A nil id asks for an automatic one, which comes back on the stack as a light user data
    // holding the record's address.
    ASSERT_EQ(Call("createbrush", {Nil{}, 2, 2, double(GREEN)}), 0);
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    auto* automatic = static_cast<vcBrush*>(GetUserData(L, 1));
    EXPECT_EQ(automatic->idPointer, automatic);
    Ok("displaybrush", {Pointer{automatic}, 0, 0});
    EXPECT_EQ(Picture(1, 1), GREEN);

    Ok("createbrush", {1, 4, 4, double(RED)});
    EXPECT_EQ(GetStackTop(L), 0);  // a number id returns nothing
    // Creating under a number in use replaces the old brush, so the count below is 2: the
    // automatic brush and the new number 1.
    Ok("createbrush", {1, 6, 6, double(BLUE), Options({{"mask", 1}})});
    ASSERT_NE(Brush(1), nullptr);
    EXPECT_EQ(Brush(1)->width, 6);
    EXPECT_EQ(Brush(1)->keyColor, BRUSHKEY_CREATED);
    EXPECT_EQ(CountObjectsOfType(OBJTYPE_BRUSH), 2);
    Ok("createbrush", {2, 4, 4, double(RED), Options({{"alphachannel", 1}, {"clear", 1}})});
    ASSERT_NE(Brush(2)->alpha, nullptr);
    Ok("displaybrush", {2, 20, 20});  // all alpha 0: invisible
    EXPECT_EQ(Box(display->backgroundBuffer, RED)[0], -1);

    // A size the allocator refuses ends in 1522, never a wrapped size.
    EXPECT_EQ(Call("createbrush", {3, 70000, 70000}), ERR_BITMAP);
    // Makes the next host allocation fail, to reach the error with a size that is otherwise fine.
    // Setting it back to 0 ends this, and the last check shows that neither attempt left a brush
    // 3.
    FailHostAllocationAt(1);
    EXPECT_EQ(Call("createbrush", {3, 4, 4}), ERR_BITMAP);
    FailHostAllocationAt(0);
    EXPECT_EQ(Call("freebrush", {3}), ERR_FINDBRUSH);
}

TEST_F(BrushTest, AlphaIntensityAndMaskModeGoToTheBlitter) {
    struct Case {
        Arg level;
        int32_t expected;
    };
    // Half of 255 is 127.5, cut to 127. The value -1 is kept as it is and not clamped to 0.
    for (const Case& c : {Case{"50%", 127}, Case{-1, -1}, Case{255, 255}, Case{0, 0}}) {
        Ok("setalphaintensity", {c.level});
        EXPECT_EQ(GetGraphicsLibState()->alphaIntensity, c.expected);
        uint32_t value = 0;
        GetRuntimeAttrs(nullptr, uint32_t(GRAPHICSTAG_ALPHAINTENSITY), &value, 0u);
        // The attribute is read as unsigned, so -1 arrives as 0xFFFFFFFF and needs the cast to
        // compare.
        EXPECT_EQ(int32_t(value), c.expected);
    }
    Ok("setmaskmode", {3});
    EXPECT_EQ(GetGraphicsLibState()->maskMode, 3);
}

TEST_F(BrushTest, BrushAttributes) {
    Ok("createbrush", {1, 5, 3, double(RED), Options({{"mask", 1}})});
    struct Case {
        int32_t attribute;
        double value;
    };
    for (const Case& c : {Case{0, 5}, Case{1, 3}, Case{5, double(BRUSHKEY_CREATED)}, Case{9, 0}, Case{16, 1},
                          Case{17, 0}, Case{73, 0}, Case{85, -1}}) {
        // Empties the stack so that the value read from its top is the one this call pushed.
        SetStackTop(L, 0);
        ASSERT_EQ(GetBrushAttribute(L, {1, nullptr}, c.attribute), 1) << c.attribute;
        EXPECT_EQ(GetNumber(L, -1), c.value) << c.attribute;
    }
    SetStackTop(L, 0);
    ASSERT_EQ(GetBrushAttribute(L, {1, nullptr}, 91), 1);
    EXPECT_STREQ(GetString(L, -1), "inbuilt");
    // The return value serves two purposes: 1 is the number of values pushed, anything else seen
    // here is an error code.
    EXPECT_EQ(GetBrushAttribute(L, {1, nullptr}, 4), ERR_UNKNOWNATTR);
    EXPECT_EQ(GetBrushAttribute(L, {2, nullptr}, 0), ERR_FINDBRUSH);
}

TEST_F(BrushTest, LayersOnAppendOneLayerDrawnOnce) {
    // Set before anything is shown: from here on displaybrush adds layers and draws into the
    // composition buffer, not into the picture.
    display->layersOn = 1;
    Ok("createbrush", {1, 4, 4, double(RED)});
    Ok("displaybrush", {1, 10, 20});
    ASSERT_EQ(CountLayers(bgpic), 1);
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    EXPECT_EQ(layer->objectType, OBJTYPE_BRUSH);
    EXPECT_EQ(layer->objectId, (vcObjectId{1, nullptr}));
    EXPECT_EQ(layer->displayPlacement->screenX, 10);
    ASSERT_EQ(presented.size(), 1u);  // the area, once
    EXPECT_EQ(presented[0].x, 10);
    EXPECT_EQ(presented[0].width, 4);
    EXPECT_EQ(Composed(10, 20), RED);
    EXPECT_EQ(Picture(10, 20), 0u);  // the picture itself stays plain

    // Two more on top, then one inserted first: it goes under them and the
    // area is composed again.
    Ok("createbrush", {2, 4, 4, double(GREEN)});
    Ok("displaybrush", {2, 12, 20});
    // Forgets the areas reported so far, so that the check below counts only those of the
    // insertion.
    presented.clear();
    Ok("createbrush", {3, 8, 8, double(BLUE)});
    Ok("displaybrush", {3, 8, 16, Options({{"insertpos", 1}})});
    ASSERT_EQ(CountLayers(bgpic), 3);
    EXPECT_EQ(GetLayerByIndex(bgpic, 1)->objectId, (vcObjectId{3, nullptr}));
    EXPECT_EQ(GetLayerByIndex(bgpic, 2)->objectId, (vcObjectId{1, nullptr}));
    // Blue covers 8 to 15 across and 16 to 23 down, red starts at 10, 20 and green at 12, 20. Red
    // and green show at their points only if blue went below both; at 8, 16 there is blue alone.
    EXPECT_EQ(Composed(10, 20), RED);
    EXPECT_EQ(Composed(14, 20), GREEN);
    EXPECT_EQ(Composed(8, 16), BLUE);
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].x, 8);
    EXPECT_EQ(presented[0].width, 8);

    // Hidden: a layer, nothing drawn.
    presented.clear();
    Ok("displaybrush", {3, 40, 40, Options({{"hidden", 1}})});
    // The same brush may be shown more than once; each call adds its own layer.
    EXPECT_EQ(CountLayers(bgpic), 4);
    EXPECT_TRUE(presented.empty());
    EXPECT_EQ(Composed(40, 40), 0u);

    // Rotated layers get their own rendered picture, placed as the same
    // brush drawn without layers.
    constexpr uint32_t YELLOW = 0xFFFF00;
    // No other brush here is yellow, so Box finds this one alone.
    Ok("createbrush", {4, 6, 2, double(YELLOW)});
    Kept turn = Options({{"rotate", 30}, {"anchorx", 0.5}, {"anchory", 0.5}});
    Ok("displaybrush", {4, 50, 50, turn});
    // The hidden layer counts in the order as well, which makes this the fifth.
    vcLayer* turned = GetLayerByIndex(bgpic, 5);
    EXPECT_NE(turned->renderedPlacement, turned->basePlacement);
    // The base placement keeps what was asked for, while the display uses the rendered one.
    EXPECT_EQ(turned->renderedPlacement, turned->displayPlacement);
    EXPECT_NE(turned->displayPlacement->image, nullptr);
    const std::vector<int32_t> layered = Box(display->compositionBuffer, YELLOW);
    // Repeats the call with layers off. Nothing has been drawn into the picture until now, so its
    // box can be compared with the layer's.
    display->layersOn = 0;
    Ok("displaybrush", {4, 50, 50, turn});
    EXPECT_EQ(layered, Box(display->backgroundBuffer, YELLOW));
    // Turned by 30 degrees, the 6 x 2 brush reaches about 3 * 0.87 + 1 * 0.5 = 3.1 to each side of
    // x 50. The bounds are looser, to leave room for rounding.
    EXPECT_LE(layered[0], 48);
    EXPECT_GE(layered[2], 51);
}

TEST_F(BrushTest, FreedBrushLivesOnForItsLayer) {
    display->layersOn = 1;
    Ok("createbrush", {1, 4, 4, double(RED)});
    Ok("displaybrush", {1, 10, 20});
    // Held on to because number 1 soon means another brush.
    vcBrush* old = Brush(1);
    Ok("freebrush", {1});
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    // Freeing moved the layer from the number to the record's own address, which is what lets the
    // number be used again.
    EXPECT_EQ(layer->objectId, (vcObjectId{0, old}));
    EXPECT_EQ(old->deferredDelete, 1u);
    EXPECT_EQ(Call("freebrush", {1}), ERR_FINDBRUSH);
    // The number is free at once; lookups find only the new brush.
    Ok("createbrush", {1, 2, 2, double(GREEN)});
    vcBrush* found = nullptr;
    ASSERT_EQ(FindBrushById(L, {1, nullptr}, &found, 0), 0);
    EXPECT_NE(found, old);
    EXPECT_EQ(found->width, 2);
    // The layer keeps its picture.
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    // Composed anew from the old record: still 4 x 4 and red, although brush 1 is now green and 2
    // x 2.
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{10, 20, 13, 23}));
    EXPECT_EQ(ListedBrushes(), 2);
    EXPECT_EQ(CountObjectsOfType(OBJTYPE_BRUSH), 1);  // the script sees the new one only
    // The old record goes with its last layer.
    RemoveLayerCore(L, layer, 0);
    // Removing the layer freed the old record, so it must not be used after this.
    EXPECT_EQ(ListedBrushes(), 1);
    EXPECT_EQ(Box(display->compositionBuffer, RED)[0], -1);
}

TEST_F(BrushTest, ModifyingAShownBrushGivesItsLayersACopy) {
    display->layersOn = 1;
    Ok("createbrush", {1, 4, 4, double(RED)});
    Ok("displaybrush", {1, 0, 0});
    Ok("displaybrushpart", {1, 0, 0, 20, 0, 2, 2});
    vcBrush* brush = nullptr;
    // The lookup for modifying makes the copy itself, before the caller changes a pixel, and
    // points both layers at it.
    ASSERT_EQ(FindBrushById(L, {1, nullptr}, &brush, FIND_MODIFY), 0);
    const vcObjectId copyId = GetLayerByIndex(bgpic, 1)->objectId;
    ASSERT_NE(copyId.pointer, nullptr);
    EXPECT_EQ(GetLayerByIndex(bgpic, 2)->objectId, copyId);  // the part layer too
    auto* copy = static_cast<vcBrush*>(copyId.pointer);
    EXPECT_EQ(copy->deferredDelete, 1u);
    // Paints the script's brush only; the layers go on showing the red copy.
    RectFillBitMap(brush->bitmap, 0, 0, 4, 4, GREEN);
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(0, 0), RED);
    EXPECT_EQ(Composed(20, 0), RED);
    // No layer shows the brush now: no second copy.
    ASSERT_EQ(FindBrushById(L, {1, nullptr}, &brush, FIND_MODIFY), 0);
    // The brush and its one copy; a second copy would make it 3.
    EXPECT_EQ(ListedBrushes(), 2);
    // With its last layer gone, the copy is freed as well.
    FreeDisplayLayers(L, bgpic, 1, 1);
    EXPECT_EQ(ListedBrushes(), 1);
}

TEST_F(BrushTest, LockedAndSelectedBrushesAreRefused) {
    Ok("createbrush", {1, 4, 4, double(RED)});
    // A lock stops the replacement under the same number too, since that would free the locked
    // brush.
    Brush(1)->lockCount = 1;
    EXPECT_EQ(Call("freebrush", {1}), ERR_LOCKEDOBJ);
    EXPECT_EQ(Call("createbrush", {1, 4, 4}), ERR_LOCKEDOBJ);
    Brush(1)->lockCount = 0;
    // A selection set up by hand, as if drawing went into the brush.
    vcBGPic pseudo{};
    InitBGPicRecord(&pseudo, OBJTYPE_BRUSH, Brush(1), 0, nullptr, nullptr, nullptr, nullptr, 4, 4, 1);
    display->selectionBGPic = &pseudo;
    // Drawing into the brush's mask counts as having the brush selected.
    display->outputKind = OUTPUTKIND_MASK;
    EXPECT_EQ(Call("freebrush", {1}), ERR_MODIFYABR);
    display->outputKind = OUTPUTKIND_DISPLAY;
    // The selection is a local record, so the display must let go of it before the test ends; it
    // also has to end for the free below to succeed.
    display->selectionBGPic = nullptr;
    Ok("freebrush", {1});
}

TEST_F(BrushTest, DuplicatesShareTheirSourceOnlyWhenTheyKeepIt) {
    Ok("createbrush", {1, 3, 2, double(RED), Options({{"mask", 1}})});
    vcBrush* source = Brush(1);
    // Set by hand on a plain brush, so the duplicate has a kind it must not take over.
    source->kind = BRUSHKIND_VECTOR;  // a software vector brush
    vcObjectId id{0, reinterpret_cast<void*>(1)};
    vcBrush* copy = nullptr;
    ASSERT_EQ(DuplicateBrush(L, source, &id, 0, 0, nullptr, &copy), 0);
    EXPECT_EQ(copy->idPointer, copy);
    // A duplicate that does not keep its source becomes an ordinary bitmap brush with pixels and a
    // mask of its own.
    EXPECT_EQ(copy->kind, BRUSHKIND_BITMAP);
    EXPECT_EQ(copy->source, nullptr);
    EXPECT_NE(copy->mask, nullptr);
    EXPECT_NE(copy->bitmap, source->bitmap);
    // The last pixel of the 3 x 2 brush, so the copy reaches its far corner.
    EXPECT_EQ(ReadMaskOrPixel(copy->bitmap, 2, 1, 0), RED);
}

// Each kind of image object reaches the display routine through one row,
// filled by the code that owns the kind when the program starts.
TEST(ShownKinds, EveryImageObjectTypeIsShownThroughTheRowOfItsKind) {
    struct Case {
        int32_t type;
        const vcImageLayerSource* row;
        uint32_t selectedType;  // the selection that draws into it ends first
        bool ownLayerStep;
    };
    const Case cases[] = {
        {OBJTYPE_BRUSH, GetBrushLayerSource(), OBJTYPE_BRUSH, false},
        {OBJTYPE_BRUSHPART, GetBrushLayerSource(), OBJTYPE_BRUSH, false},
        {OBJTYPE_ANIM, GetAnimLayerSource(), OBJTYPE_ANIM, true},
        {OBJTYPE_VIDEO, GetVideoLayerSource(), 0, false},
        {OBJTYPE_BGPICPART, GetBGPicPartLayerSource(), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Compares addresses: brushes and brush parts must share the very same row, not an equal
        // one.
        EXPECT_EQ(GetImageLayerSource(c.type), c.row);
        EXPECT_NE(c.row->findShown, nullptr);
        // 0 stands for kinds without a selection to end, here videos and parts of background
        // pictures.
        EXPECT_EQ(c.row->selectedType, c.selectedType);
        // Only anims and background picture parts bring their own step for adding a layer; the
        // others leave it null.
        EXPECT_EQ(c.row->addShownLayer != nullptr, c.ownLayerStep);
    }
    // Text objects are not image objects, so the lookup has no row for them and gives null.
    EXPECT_EQ(GetImageLayerSource(OBJTYPE_TEXTOBJECT), nullptr);
}

}  // namespace
}  // namespace brushtest
