// Scaled, turned and sheared layers on a 64 x 64 display with layers on:
// the placements each keeps, the pictures in the composition buffer, the
// display-sized copies of a display that scales layers (its bgpic fitted
// to a 128 x 128 window by the real scaling code), and failures that leave
// the layer as it was.
#include "layers/layer_transform.h"

#include <gtest/gtest.h>

#include <vector>

#include "brush/bgpic_show.h"
#include "brush/brush_constants.h"
#include "brush/brush_fixture.h"
#include "scene/display_buffers.h"
#include "scene/layer_list.h"
#include "support/x_screenshot.h"
#include "text/text_layers.h"
#include "text/text_layout.h"

namespace brushtest {
namespace {

class LayerRender : public BrushAndBGPicTest {
protected:
    void SetUp() override {
        BrushAndBGPicTest::SetUp();
        display->layersOn = 1;
        Ok("createbrush", {1, 20, 10, double(RED)});
    }
    void TearDown() override {
        FailHostAllocationAt(0);
        *GetTextLayerService() = DefaultTextLayerService();
        FreeDisplayLayers(L, bgpic, 1, 1);
        BrushAndBGPicTest::TearDown();
    }
    // Layer scaling at factor f: the bgpic is fitted to the window size.
    void ScaleLayers(int32_t factor) {
        display->layerScale = 1;
        display->scaleWidth = display->scaleHeight = 64 * factor;
        ASSERT_EQ(FitBGPicToDisplay(L, display, bgpic, 1), 0);
        ASSERT_EQ(display->scaleRatioX, double(factor));
    }
    void StopScaling() {
        ASSERT_EQ(SetBGPicBitMaps(L, display, bgpic, 1), 0);
        display->layerScale = 0;
        display->scaleWidth = display->scaleHeight = 0;
        display->scaleRatioX = display->scaleRatioY = 1.0;
    }
    vcLayer* Top() { return bgpic->layers.tail; }
    std::vector<int32_t> Screen(const vcLayerPlacement* p) {
        return {p->screenX, p->screenY, p->screenWidth, p->screenHeight};
    }
    // The red box in the composition buffer.
    std::vector<int32_t> RedBox() {
        RedrawDisplayRect(L, 0, 0, display->compositionBuffer->width, display->compositionBuffer->height, 0);
        return Box(display->compositionBuffer, RED);
    }
    void Save(const char* name) {
        vcBitMap* b = display->compositionBuffer;
        std::vector<uint32_t> argb;
        for (int32_t y = 0; y < b->height; ++y)
            for (int32_t x = 0; x < b->width; ++x) argb.push_back(0xFF000000 | ReadMaskOrPixel(b, x, y, 0));
        vctest::SavePicture(argb.data(), b->width, b->height, name);
    }
};

TEST_F(LayerRender, ATurnedLayerShowsItsOwnRenderedPicture) {
    Ok("displaybrush", {1, 10, 20, Options({{"rotate", 90}})});
    vcLayer* layer = Top();
    EXPECT_NE(layer->renderedPlacement, layer->basePlacement);
    EXPECT_EQ(layer->displayPlacement, layer->renderedPlacement);
    EXPECT_EQ(Screen(layer->basePlacement), (std::vector<int32_t>{10, 20, 20, 10}));
    EXPECT_EQ(layer->renderedPlacement->screenWidth, 10);
    EXPECT_EQ(layer->renderedPlacement->screenHeight, 20);
    EXPECT_NE(layer->renderedPlacement->image, nullptr);
    EXPECT_EQ(layer->basePlacement->image, nullptr);  // read from the brush
    const std::vector<int32_t> box = RedBox();
    Save("layer_turned_90");
    EXPECT_EQ(box[2] - box[0] + 1, 10);
    EXPECT_EQ(box[3] - box[1] + 1, 20);

    // Turned back: a new rendering replaces the old one.
    vcLayerPlacement* before = layer->renderedPlacement;
    layer->transform.rotate = 0;
    ComputeTransformMatrix(&layer->transform, 0, 0, 20, 10);
    layer->transform.matrix[0] = 2;  // twice as wide instead
    ASSERT_EQ(RenderLayerTransform(L, layer, 0), 0);
    EXPECT_NE(layer->renderedPlacement, before);
    EXPECT_EQ(layer->renderedPlacement->screenWidth, 40);
    // Refreshed over the old turned picture and the new one.
    const std::vector<int32_t> wide = Box(display->compositionBuffer, RED);
    EXPECT_EQ(wide[2] - wide[0] + 1, 40);
    EXPECT_EQ(wide[3] - wide[1] + 1, 10);
}

TEST_F(LayerRender, AScalingDisplayGivesEachLayerADisplaySizedCopy) {
    ScaleLayers(2);
    Ok("displaybrush", {1, 10, 20, Options({{"rotate", 90}})});
    Ok("displaybrush", {1, 30, 40});
    vcLayer* turned = GetLayerByIndex(bgpic, 1);
    vcLayer* plain = GetLayerByIndex(bgpic, 2);
    // Three distinct placements; the display one twice the size.
    EXPECT_NE(turned->basePlacement, turned->renderedPlacement);
    EXPECT_NE(turned->renderedPlacement, turned->displayPlacement);
    EXPECT_NE(turned->basePlacement, turned->displayPlacement);
    EXPECT_EQ(turned->renderedPlacement->screenWidth, 10);
    EXPECT_EQ(turned->displayPlacement->screenWidth, 20);
    EXPECT_EQ(turned->displayPlacement->screenHeight, 40);
    // A plain layer renders only its display copy.
    EXPECT_EQ(plain->renderedPlacement, plain->basePlacement);
    EXPECT_NE(plain->displayPlacement, plain->basePlacement);
    EXPECT_EQ(Screen(plain->displayPlacement), (std::vector<int32_t>{60, 80, 40, 20}));
    RedrawDisplayRect(L, 0, 0, 128, 128, 0);
    Save("layer_scaled_twice");
    EXPECT_EQ(Composed(60, 80), RED);
    EXPECT_EQ(Composed(99, 99), RED);
    EXPECT_EQ(Composed(100, 100), 0u);

    // The window grows further: the copies are made again at the new scale.
    display->scaleWidth = display->scaleHeight = 192;
    ASSERT_EQ(FitBGPicToDisplay(L, display, bgpic, 1), 0);
    EXPECT_EQ(Screen(plain->displayPlacement), (std::vector<int32_t>{90, 120, 60, 30}));
    EXPECT_EQ(turned->displayPlacement->screenWidth, 30);

    // Scaling ends: the copies go and the rendered pictures show again.
    StopScaling();
    for (vcLayer* l : {turned, plain}) EXPECT_EQ(l->displayPlacement, l->renderedPlacement);
    EXPECT_EQ(turned->renderedPlacement->screenWidth, 10);
    EXPECT_EQ(display->compositionBuffer->width, 64);
}

TEST_F(LayerRender, ATransitionKeepsItsPicturesAtTheUnscaledSize) {
    ScaleLayers(2);
    Ok("displaybrush", {1, 10, 20});
    vcLayer* layer = Top();
    vcLayerPlacement* copy = layer->displayPlacement;
    copy->transitionImage = AllocColorBitMap(copy->screenWidth, copy->screenHeight, 0, nullptr);
    copy->transitionAlpha = AllocAlphaChannel(copy->screenWidth, copy->screenHeight, 1, nullptr, 0);
    StopScaling();
    const vcLayerPlacement* p = layer->displayPlacement;
    ASSERT_NE(p->transitionImage, nullptr);
    EXPECT_EQ(p->transitionImage->width, 20);
    EXPECT_EQ(p->transitionImage->height, 10);
    EXPECT_NE(p->transitionAlpha, nullptr);
    EXPECT_EQ(p->transitionMask, nullptr);
}

TEST_F(LayerRender, AFailedRenderLeavesTheLayerAsItWas) {
    Ok("displaybrush", {1, 10, 20, Options({{"rotate", 90}})});
    vcLayer* layer = Top();
    vcLayerPlacement* rendered = layer->renderedPlacement;
    const std::vector<int32_t> shown = Screen(rendered);
    for (int64_t n : {1, 2}) {  // the placement, then the turned picture
        FailHostAllocationAt(n);
        const vcErrorCode err = RenderLayerTransform(L, layer, 0);
        FailHostAllocationAt(0);
        EXPECT_NE(err, 0) << n;
        EXPECT_EQ(layer->renderedPlacement, rendered);
        EXPECT_EQ(layer->displayPlacement, rendered);
        EXPECT_EQ(Screen(rendered), shown);
    }
    EXPECT_EQ(RedBox()[3] - RedBox()[1] + 1, 20);
}

TEST_F(LayerRender, TextLayersGetTheTransformReadAsATurn) {
    struct Case {
        double angle, sx, sy;
        int32_t general;
    };
    static vcDisplayTransform seen;
    GetTextLayerService()->renderLayer = [](vcState*, vcLayer*, vcLayerPlacement*, int32_t*, int32_t,
                                            vcDisplayTransform* t, uint32_t) {
        seen = *t;
        return vcErrorCode(0);
    };
    for (const Case& c : {Case{30, 1, 1, 0}, Case{30, 1, 2, 1}}) {
        vcDisplayTransform t;
        InitDisplayTransform(&t);
        t.rotate = c.angle;
        t.scaleX = c.sx;
        t.scaleY = c.sy;
        ComputeTransformMatrix(&t, 0, 0, 8, 8);
        auto* p = static_cast<vcTextRecord*>(AllocHostMem(sizeof(vcTextRecord), 1));
        p->width = p->height = 8;
        const vcObjectId id{3, nullptr};
        seen = {};
        ASSERT_EQ(AddLayer(L, OBJTYPE_TEXTOUT, &id, 4, 4, 8, 8, &t, nullptr, nullptr, nullptr, nullptr, p, -1, 0,
                           nullptr),
                  0);
        EXPECT_EQ(seen.generalMatrix, c.general) << c.sy;
        EXPECT_NEAR(seen.rotationScaleY, c.sy, 1e-9);
    }
}

}  // namespace
}  // namespace brushtest
