// The brush and bgpic session with the layers and draw libraries open and the display's layers
// on: layers come from DisplayBrush, commands are called by name, and the
// checks read the composition buffer and the present spy.
#pragma once

#include <string>
#include <vector>

#include "brush/brush_fixture.h"
#include "brush/draw/draw_style.h"
#include "layers/layer_globals.h"
#include "layers/layers_library.h"
#include "scene/async_draw.h"
#include "scene/layer_list.h"

namespace brushtest {

class LayerCommandTest : public BrushAndBGPicTest {
protected:
    void SetUp() override {
        BrushAndBGPicTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenLayersLibrary(L), 0);
        ASSERT_EQ(OpenDrawLibrary(L), 0);
        SetStackTop(L, 0);
        display->layersOn = 1;
        display->outputKind = OUTPUTKIND_DISPLAY;
    }
    void TearDown() override {
        FreeDisplayLayers(L, bgpic, 1, 1);
        FreeAllAnims(L);
        FreeLayerGlobals(L);
        display->layersOn = 0;
        BrushAndBGPicTest::TearDown();
    }
    // A w x h brush of the colour, shown as a new front layer at (x, y);
    // the spy forgets the presents.
    vcLayer* ShowBrush(int32_t number, uint32_t colour, int32_t x, int32_t y, int32_t w = 10, int32_t h = 10) {
        Ok("createbrush", {number, w, h, double(colour)});
        Ok("displaybrush", {number, x, y});
        presented.clear();
        return bgpic->layers.tail;
    }
    // The names of the layers back to front ("" for none).
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const vcLayer* l = bgpic->layers.head; l; l = l->next) names.push_back(l->name ? l->name : "");
        return names;
    }
    // The brushes the layers show, back to front (as brush numbers).
    std::vector<int64_t> Order() {
        std::vector<int64_t> order;
        for (const vcLayer* l = bgpic->layers.head; l; l = l->next) order.push_back(l->objectId.number);
        return order;
    }
    // A producer that draws into one layer, the one given as its user data.
    static intptr_t DrawsInto(int32_t code, void* arg, void* user) {
        if (code == ASYNCQUERY_LAYER) *static_cast<void**>(arg) = user;
        return 0;
    }
};

}  // namespace brushtest
