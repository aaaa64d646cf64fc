// Text, text-output and path layers reach the text code through its
// service table: a render that fails adds no layer, a text object that is
// not there is left out of the picture; a fake table sees what the layer
// engine asks of it.
#include "text/text_layers.h"

#include <gtest/gtest.h>

#include <vector>

#include "brush/brush_fixture.h"
#include "core/runtime/memory.h"
#include "scene/layer_list.h"
#include "text/text_layout.h"

namespace brushtest {
namespace {

std::vector<int32_t> freedData;
int deferredSweeps = 0;
vcBitMap* textPicture = nullptr;

class LayerServices : public BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        display->layersOn = 1;
        freedData.clear();
        deferredSweeps = 0;
    }
    void TearDown() override {
        *GetTextLayerService() = DefaultTextLayerService();
        FreeDisplayLayers(L, bgpic, 1, 1);
        if (textPicture) FreeColorBitMap(textPicture);
        textPicture = nullptr;
        BrushTest::TearDown();
    }
    // A placement as the text code makes one: an empty text record for
    // text output, the head alone for the others.
    vcErrorCode Add(int32_t type, const vcDisplayTransform* t, vcLayer** out = nullptr) {
        const bool record = type == OBJTYPE_TEXTOUT || type == OBJTYPE_PRINT;
        auto* p = static_cast<vcLayerPlacement*>(
            AllocHostMem(record ? sizeof(vcTextRecord) : sizeof(vcLayerPlacement), 1));
        p->width = p->height = 8;
        vcBitMap* image = AllocColorBitMap(8, 8, 0, nullptr);
        RectFillBitMap(image, 0, 0, 8, 8, 0x0000FF);
        if (type == OBJTYPE_TEXTOBJECT) FreeColorBitMap(image);
        const vcObjectId id{3, nullptr};
        return AddLayer(L, type, &id, 4, 4, 8, 8, t, nullptr, type == OBJTYPE_TEXTOBJECT ? nullptr : image,
                        nullptr, nullptr, p, -1, 0, out);
    }
};

TEST_F(LayerServices, AFailedRenderAddsNoLayerAndAMissingTextObjectIsLeftOut) {
    vcDisplayTransform turned;
    InitDisplayTransform(&turned);
    turned.matrix[0] = turned.matrix[3] = 0;
    turned.matrix[1] = 1, turned.matrix[2] = -1;
    // An empty record without a font cannot be laid out.
    for (int32_t type : {OBJTYPE_TEXTOUT, OBJTYPE_PRINT}) {
        EXPECT_NE(Add(type, &turned), 0) << type;
        EXPECT_EQ(CountLayers(bgpic), 0);  // and the sanitizer sees the placement freed
    }
    vcLayer* text = nullptr;
    ASSERT_EQ(Add(OBJTYPE_TEXTOBJECT, nullptr, &text), 0);
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t w = 0, h = 0;
    EXPECT_EQ(GetLayerImage(L, text, text->displayPlacement, 1, 1, -1, &image, &mask, &alpha, &w, &h, nullptr),
              ERR_FINDTEXTOBJECT);
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);  // a layer whose picture is missing is left out
    EXPECT_EQ(Composed(6, 6), 0u);
    RemoveLayerCore(L, text, 0);
    EXPECT_EQ(CountLayers(bgpic), 0);
}

TEST_F(LayerServices, AFakeTextCodeDrawsFreesAndSweeps) {
    GetTextLayerService()->freePlacementData = [](vcState*, int32_t type, vcLayerPlacement*) {
        freedData.push_back(type);
    };
    GetTextLayerService()->freeDeferredTextObjects = [](vcState*) { ++deferredSweeps; };
    GetTextLayerService()->getTextObjectImage = [](vcState*, vcObjectId, vcBitMap** image, vcBitMap** mask,
                                                   vcBitMap** alpha, int32_t* w, int32_t* h) {
        *image = textPicture, *mask = *alpha = nullptr, *w = *h = 8;
        return vcErrorCode(0);
    };
    textPicture = AllocColorBitMap(8, 8, 0, nullptr);
    RectFillBitMap(textPicture, 0, 0, 8, 8, 0x00FF00);
    vcLayer* text = nullptr;
    ASSERT_EQ(Add(OBJTYPE_TEXTOBJECT, nullptr, &text), 0);
    ASSERT_EQ(Add(OBJTYPE_TEXTOUT, nullptr), 0);
    ASSERT_EQ(Add(OBJTYPE_VECTORPATH, nullptr), 0);
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(4, 4), 0x0000FFu);  // the path's own picture on top
    GetLayerByIndex(bgpic, 2)->hidden = GetLayerByIndex(bgpic, 3)->hidden = 1;
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(4, 4), 0x00FF00u);  // the text object's picture
    RemoveLayerCore(L, text, 0);
    EXPECT_EQ(deferredSweeps, 1);
    FreeDisplayLayers(L, bgpic, 0, 1);
    EXPECT_EQ(freedData, (std::vector<int32_t>{OBJTYPE_TEXTOUT, OBJTYPE_VECTORPATH}));
}

}  // namespace
}  // namespace brushtest
