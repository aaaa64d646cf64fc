// What layers keep of their own: a layer selected for drawing gets its own
// copy of the object it shows (text, shape and path layers become brush
// layers of their picture), the shape-style keys of style tables, and the
// release of cached pictures.
#include "layers/layer_copies.h"

#include <gtest/gtest.h>

#include <vector>

#include "brush/brush_constants.h"
#include "brush/draw/draw_fixture.h"
#include "brush/draw/draw_style.h"
#include "core/runtime/table_fields.h"
#include "layers/layer_draw_style.h"
#include "layers/layer_selection.h"
#include "scene/layer_list.h"
#include "text/text_layers.h"

namespace {

using brushtest::BLUE;
using brushtest::RED;
using drawtest::DrawTest;

// Puts layers on the picture through commands or AddLayer, hands them to CopyLayerToBrush and
// checks which object each layer shows afterwards, and that the source object was left alone. Two
// further tests feed style tables to ParseLayerDrawStyle and release cached pictures from a
// layer's placements. SetUp turns the display's layers on so that box and displaybrush add layers,
// which Last then takes from the tail of the list. TearDown restores the default text service and
// frees the layers before the base fixture goes.
class LayerCopies : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        display->layersOn = 1;
        Ok("setfillstyle", {1});
    }
    void TearDown() override {
        *GetTextLayerService() = DefaultTextLayerService();
        FreeDisplayLayers(L, bgpic, 1, 1);
        if (textPicture) FreeColorBitMap(textPicture);
        // The pointer is static and outlives the test, so without this the next TearDown would
        // free the same bitmap again.
        textPicture = nullptr;
        DrawTest::TearDown();
    }
    vcLayer* Last() { return bgpic->layers.tail; }
    // The pointers are borrowed: for a shape layer, bitmap is the very bitmap of the brush the
    // layer now shows, so the tests never free them.
    struct Out {
        vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
        int32_t width = 0, height = 0;
    };
    vcErrorCode Select(vcLayer* layer, Out* out, int32_t frame = 0) {
        return CopyLayerToBrush(L, layer, frame, &out->bitmap, &out->mask, &out->alpha, &out->width, &out->height);
    }
    // A brush made for a layer is already marked for deferred deletion, so the lookup passes
    // FIND_DEFERRED; a failure then means that the brush is gone, not merely marked.
    bool BrushExists(vcObjectId id) {
        vcBrush* b = nullptr;
        return FindBrushById(L, id, &b, FIND_DEFERRED | FIND_HARDWARE) == 0;
    }
    // Static because the service callback below is a lambda without captures and could not reach a
    // member of the fixture object.
    static inline vcBitMap* textPicture = nullptr;
};

TEST_F(LayerCopies, AShapeLayerBecomesABrushLayerWhoseBrushGoesWithIt) {
    for (double angle : {0.0, 45.0}) {
        // Turned by 45 degrees, the 8 x 6 box would span about (8 + 6) * 0.71 = 9.9 pixels each
        // way, so the size checks below tell a turned picture from an unturned one.
        Ok("box", {10, 10, 8, 6, double(RED), Options({{"rotate", angle}})});
        vcLayer* layer = Last();
        Out out;
        ASSERT_EQ(Select(layer, &out), 0) << angle;
        EXPECT_EQ(layer->objectType, OBJTYPE_BRUSH);
        // One placement now stands behind all three pointers, so code that frees them one by one
        // must compare them first or it would free it more than once.
        EXPECT_EQ(layer->basePlacement, layer->renderedPlacement);
        EXPECT_EQ(layer->basePlacement, layer->displayPlacement);
        // Copied by value, because the last check needs the id after the layer has been removed.
        const vcObjectId id = layer->objectId;
        EXPECT_EQ(layer->shownId, id);
        vcBrush* brush = nullptr;
        ASSERT_EQ(FindBrushById(L, id, &brush, FIND_DEFERRED | FIND_HARDWARE), 0);
        // Marked for deletion while the layer still shows it, so the brush goes when that layer is
        // removed.
        EXPECT_EQ(brush->deferredDelete, 1u);
        EXPECT_EQ(out.bitmap, brush->bitmap);
        // Drawn without its turn: the box's own size.
        EXPECT_EQ(out.width, 8) << angle;
        EXPECT_EQ(out.height, 6);
        EXPECT_EQ(ReadMaskOrPixel(out.bitmap, 4, 3, 0), RED);
        RemoveLayerCore(L, layer, 1);
        EXPECT_FALSE(BrushExists(id));
    }
}

TEST_F(LayerCopies, ATextObjectLayerShowsACopyOfItsPicture) {
    textPicture = AllocColorBitMap(6, 4, 0, nullptr);
    RectFillBitMap(textPicture, 0, 0, 6, 4, BLUE);
    // The replacement service hands out the text object's own bitmap, not a copy, so the separate
    // bitmap expected below has to come from CopyLayerToBrush.
    GetTextLayerService()->getTextObjectImage = [](vcState*, vcObjectId, vcBitMap** image, vcBitMap** mask,
                                                   vcBitMap** alpha, int32_t* w, int32_t* h) {
        *image = textPicture;
        *mask = *alpha = nullptr;
        *w = 6, *h = 4;
        return vcErrorCode(0);
    };
    auto* p = static_cast<vcLayerPlacement*>(AllocHostMem(sizeof(vcLayerPlacement), 1));
    p->width = 6, p->height = 4;
    const vcObjectId text{5, nullptr};
    ASSERT_EQ(AddLayer(L, OBJTYPE_TEXTOBJECT, &text, 3, 3, 6, 4, nullptr, nullptr, nullptr, nullptr, nullptr, p, -1,
                       0, nullptr),
              0);
    Out out;
    ASSERT_EQ(Select(Last(), &out), 0);
    EXPECT_EQ(Last()->objectType, OBJTYPE_BRUSH);
    EXPECT_NE(out.bitmap, textPicture);
    // (5, 3) is the last pixel of the 6 x 4 picture, so a copy that stopped short would show here.
    EXPECT_EQ(ReadMaskOrPixel(out.bitmap, 5, 3, 0), BLUE);
    RectFillBitMap(out.bitmap, 0, 0, 6, 4, RED);  // drawing leaves the text object alone
    EXPECT_EQ(ReadMaskOrPixel(textPicture, 0, 0, 0), BLUE);
}

TEST_F(LayerCopies, ABrushIsCopiedOnlyWhileOthersStillUseIt) {
    Ok("createbrush", {1, 10, 10, double(RED)});
    Ok("displaybrush", {1, 0, 0});
    Ok("displaybrush", {1, 20, 20});
    vcLayer* first = GetLayerByIndex(bgpic, 1);
    vcLayer* second = GetLayerByIndex(bgpic, 2);
    Out out;
    // The script still owns brush 1: the layer gets a copy.
    ASSERT_EQ(Select(second, &out), 0);
    EXPECT_NE(second->objectId, (vcObjectId{1, nullptr}));
    // Both layers began with brush 1; giving one its own copy must not change what the other
    // shows.
    EXPECT_EQ(first->objectId, (vcObjectId{1, nullptr}));
    EXPECT_NE(out.bitmap, Brush(1)->bitmap);
    // The copy shown by this layer alone is the layer's already.
    const vcObjectId copy = second->objectId;
    ASSERT_EQ(Select(second, &out), 0);
    EXPECT_EQ(second->objectId, copy);
}

TEST_F(LayerCopies, LayersThatCannotBeDrawnIntoSayWhy) {
    vcImagePlacement* p = NewImagePlacement(0, 0, 0, 0, 4, 4);
    const vcObjectId video{1, nullptr};
    ASSERT_EQ(AddLayer(L, OBJTYPE_VIDEO, &video, 0, 0, 4, 4, nullptr, nullptr, AllocColorBitMap(4, 4, 0, nullptr),
                       nullptr, nullptr, p, -1, LAYERADD_HIDDEN, nullptr),
              0);
    Out out;
    // The layer does have a 4 x 4 bitmap, but its type alone rules it out. The check after this
    // one makes sure that the refused call did not convert the layer.
    EXPECT_EQ(Select(Last(), &out), ERR_VIDEOLAYER);
    EXPECT_EQ(Last()->objectType, OBJTYPE_VIDEO);
}

TEST_F(LayerCopies, ShapeStyleKeysChangeTheShapeOrTheLayer) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, double>> keys;
        uint32_t form;
        int styleChanged, layerChanged, shadow, border;
    };
    // Each case starts from form 16 with the border on. 1 | 16 ends as 1, because the 1 drops the
    // 16. 32 never reaches the form, which stays 16, and turns on the layer's shadow instead.
    // Clearing 64 | 16 takes the 16 out of the form, leaving 0, and turns the border off, so both
    // change flags are set.
    const std::vector<Case> cases = {
        {"normal resets", {{"formstyle", 1 | 16}}, 1, 1, 0, 0, 1},
        {"shadow alone is the layer's", {{"formstyle", 32}}, 16, 0, 1, 1, 1},
        {"edge and antialias", {{"formstyle", 64 | 16}}, 16, 1, 1, 0, 1},
        {"clear antialias and edge", {{"formstyleclear", 64 | 16}}, 0, 1, 1, 0, 0},
        {"fill only", {{"fillstyle", 3}}, 16, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        vcLayer layer{};
        // On from the start, so that the case clearing 64 can be seen to turn it off.
        layer.border.enabled = 1;
        vcDrawStyle style{};
        style.formStyle = 16;
        style.gradient.stopCount = 3;
        // Options keeps its table in the registry; this pushes it to the top of the stack, the
        // index the parser is given.
        GetTableIndexRaw(L, VM_REGISTRYINDEX, Options(c.keys).ref);
        int styleChanged = 0, layerChanged = 0;
        ASSERT_EQ(ParseLayerDrawStyle(L, &layer, GetStackTop(L), &style, &styleChanged, &layerChanged), 0) << c.what;
        EXPECT_EQ(style.formStyle, c.form) << c.what;
        EXPECT_EQ(styleChanged, c.styleChanged) << c.what;
        EXPECT_EQ(layerChanged, c.layerChanged) << c.what;
        EXPECT_EQ(layer.shadow.enabled, c.shadow) << c.what;
        EXPECT_EQ(layer.border.enabled, c.border) << c.what;
        SetStackTop(L, 0);
    }
    // A gradient colour makes a two-colour gradient; a bad stop list fails.
    vcLayer layer{};
    vcDrawStyle style{};
    // Three stops are set beforehand, so the 0 expected after parsing shows that the end colour
    // alone drops an earlier stop list.
    style.gradient.stopCount = 3;
    int styleChanged = 0, layerChanged = 0;
    GetTableIndexRaw(L, VM_REGISTRYINDEX, Options({{"gradientendcolor", 0x00FF00}}).ref);
    ASSERT_EQ(ParseLayerDrawStyle(L, &layer, GetStackTop(L), &style, &styleChanged, &layerChanged), 0);
    EXPECT_EQ(style.gradient.stopCount, 0u);
    EXPECT_EQ(style.gradient.endColor, 0x00FF00u);
    SetStackTop(L, 0);
    // The stop list must be a table, so the number 5 is refused.
    GetTableIndexRaw(L, VM_REGISTRYINDEX, Options({{"fillstyle", 2}, {"gradientcolors", 5}}).ref);
    EXPECT_EQ(ParseLayerDrawStyle(L, &layer, GetStackTop(L), &style, &styleChanged, &layerChanged),
              ERR_TABEXPECTED);
    SetStackTop(L, 0);

    // And back into a result table.
    style.formStyle = 17;
    style.textureX = 7;
    // The stack was emptied just before, so the new table sits at index 1, where the fields are
    // read back.
    NewTable(L);
    PushDrawStyleFields(L, &style);
    int32_t form = 0, textureX = 0;
    GetTableFieldInt(L, 1, "formstyle", &form, nullptr);
    GetTableFieldInt(L, 1, "texturex", &textureX, nullptr);
    EXPECT_EQ(form, 17);
    EXPECT_EQ(textureX, 7);
}

TEST_F(LayerCopies, CachedPicturesGoFromEachPlacementOnce) {
    Ok("createbrush", {1, 10, 10, double(RED)});
    Ok("displaybrush", {1, 0, 0, Options({{"rotate", 90}})});
    vcLayer* layer = Last();
    // Fills both placements with pictures, so that a release reaching only one of them would leave
    // pointers behind.
    for (vcLayerPlacement* p : {layer->basePlacement, layer->renderedPlacement}) {
        p->filteredImage = AllocColorBitMap(2, 2, 0, nullptr);
        p->borderImage = AllocColorBitMap(2, 2, 0, nullptr);
        p->borderWidth = 2;
        p->shadowAlpha = AllocAlphaChannel(2, 2, 1, nullptr, 0);
    }
    FreeFilterCopies(layer);
    FreeBorderImages(layer);
    FreeLayerAlphaCaches(layer);
    // The pointers must be null and not just freed: one left set would dangle and could be
    // released again when TearDown frees the layer.
    for (vcLayerPlacement* p : {layer->basePlacement, layer->renderedPlacement}) {
        EXPECT_EQ(p->filteredImage, nullptr);
        EXPECT_EQ(p->borderImage, nullptr);
        // The width is reset with its image, so no size remains for a border picture that is gone.
        EXPECT_EQ(p->borderWidth, 0);
        EXPECT_EQ(p->shadowAlpha, nullptr);
    }
}

}  // namespace
