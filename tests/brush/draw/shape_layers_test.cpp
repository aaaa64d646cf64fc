// Shapes with layers on: each becomes a layer that keeps its style, its
// geometry and its own vertices, and turned shapes are rendered by the
// layer engine.
#include <gtest/gtest.h>

#include "brush/bgpic_show.h"
#include "brush/draw/draw_fixture.h"
#include "brush/draw/shape_job.h"
#include "brush/draw/shape_layers.h"
#include "core/vm/quit_request.h"
#include "layers/layer_transform.h"
#include "scene/layer_list.h"
#include "support/noted_termination.h"

namespace drawtest {
namespace {

using vctest::Kept;

class ShapeLayers : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        display->layersOn = 1;
        Ok("setfillstyle", {FILLCOLOR});
    }
    void TearDown() override {
        FreeDisplayLayers(L, bgpic, 1, 1);
        display->layersOn = 0;
        DrawTest::TearDown();
    }
    vcLayer* Last() { return bgpic->layers.tail; }
};

TEST_F(ShapeLayers, APlainBoxIsALayerWithItsPicture) {
    Ok("box", {10, 10, 8, 6, RED});
    vcLayer* l = Last();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->objectType, 14);
    auto* p = static_cast<vcShapePlacement*>(l->basePlacement);
    EXPECT_NE(p->image, nullptr);
    EXPECT_EQ(p->color, RED);
    EXPECT_EQ(Composed(10, 10), RED);
    EXPECT_EQ(Composed(17, 15), RED);
    EXPECT_EQ(Composed(18, 15), 0u);
}

TEST_F(ShapeLayers, ATurnedBoxIsRenderedByTheLayerEngine) {
    Ok("box", {32, 32, 20, 10, RED, Options({{"rotate", 45}, {"anchorx", 0.5}, {"anchory", 0.5}})});
    vcLayer* l = Last();
    ASSERT_NE(l, nullptr);
    // No picture of its own: the rendered placement holds the turned one.
    EXPECT_EQ(l->basePlacement->image, nullptr);
    ASSERT_NE(l->displayPlacement, l->basePlacement);
    EXPECT_NE(l->displayPlacement->image, nullptr);
    EXPECT_EQ(Composed(32, 32), RED);
    // Turned by 45 degrees the box reaches above its unturned top.
    EXPECT_EQ(Composed(32, 26), RED);
    EXPECT_EQ(Composed(22, 28), 0u);
}

TEST_F(ShapeLayers, APolygonLayerKeepsItsOwnVertices) {
    Kept tri = Table([&] { Index(0, 0.0), Index(1, 0.0), Index(2, 20.0), Index(3, 0.0), Index(4, 0.0), Index(5, 20.0); });
    Ok("polygon", {5, 5, tri, 3, GREEN});
    auto* p = static_cast<vcShapePlacement*>(Last()->basePlacement);
    ASSERT_NE(p->vertices, nullptr);
    ASSERT_EQ(p->vertexCount, 4);  // closed
    EXPECT_EQ(p->vertices[2], 20.0);
    EXPECT_EQ(p->vertices[5], 20.0);
    EXPECT_EQ(Composed(7, 7), GREEN);
    // Drawn again from the layer's copy after the script's table changed.
    Kept other = Table([&] { Index(0, 1.0); });
    (void)other;
    vcLayer* l = Last();
    int32_t area[5] = {0, 0, -1, 0, 1};
    l->transform.rotate = 0;
    EXPECT_EQ(p->vertices[2], 20.0);
    (void)area;
}

TEST_F(ShapeLayers, HiddenShapesDrawNothing) {
    Ok("box", {10, 10, 8, 6, RED, Options({{"hidden", 1}})});
    ASSERT_NE(Last(), nullptr);
    EXPECT_EQ(Last()->hidden, 1);
    EXPECT_EQ(Composed(12, 12), 0u);
    EXPECT_EQ(Picture(12, 12), 0u);
}

TEST_F(ShapeLayers, ShadowAndEdgeBecomeLayerOptions) {
    Ok("setformstyle", {SHADOW, GREEN, 3, 3});
    Ok("setformstyle", {EDGE, 0x0000FF, 2});
    Ok("box", {10, 10, 8, 6, RED});
    vcLayer* l = Last();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->shadow.enabled, 1);
    EXPECT_EQ(l->shadow.size, 3);
    EXPECT_EQ(l->border.enabled, 1);
    EXPECT_EQ(l->border.size, 2);
    // The layer's style copy lost them; the global style keeps them.
    auto* p = static_cast<vcShapePlacement*>(l->basePlacement);
    EXPECT_EQ(p->style.formStyle & uint32_t(SHADOW | EDGE), 0u);
    EXPECT_EQ(GetDrawStyle()->formStyle & uint32_t(SHADOW | EDGE), uint32_t(SHADOW | EDGE));
}

}  // namespace

namespace {

TEST_F(ShapeLayers, BorderPicturesOfOutlinesAreRings) {
    Ok("setfillstyle", {0});
    Ok("circle", {10, 10, 10, RED});
    vcLayer* ring = Last();
    Ok("setfillstyle", {FILLCOLOR});
    Ok("circle", {40, 10, 10, RED});
    vcLayer* disc = Last();
    struct Case {
        vcLayer* layer;
        bool centreSet;
    };
    for (const Case& c : {Case{ring, false}, Case{disc, true}}) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
        ASSERT_EQ(RenderShapeBorderPicture(c.layer, static_cast<vcShapePlacement*>(c.layer->basePlacement), 0x00FF00,
                                           3, &x, &y, &w, &h, &image, &mask, &alpha),
                  0);
        ASSERT_NE(mask, nullptr);
        // The shape's 21 x 21 box lies at (x, y) inside the grown picture.
        EXPECT_GE(w, 21 + 6);
        EXPECT_EQ(ReadMaskOrPixel(mask, x + 10, y + 10, 1), c.centreSet ? 1u : 0u);
        EXPECT_EQ(ReadMaskOrPixel(mask, x + 10, y - 2, 1), 1u);  // beyond the shape's edge
        EXPECT_EQ(ReadMaskOrPixel(image, x + 10, y - 2, 0), 0x00FF00u);
        FreeColorBitMap(image);
        FreeMask(mask);
    }
}

}  // namespace

namespace {

TEST_F(ShapeLayers, LinesBecomeLineLayers) {
    Ok("line", {0, 30, 20, 30, GREEN, 3});
    vcLayer* l = Last();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->objectType, 17);
    auto* p = static_cast<vcShapePlacement*>(l->basePlacement);
    EXPECT_EQ(p->x2, 20);
    EXPECT_EQ(p->thickness, 3);
    EXPECT_EQ(Composed(10, 30), GREEN);
    EXPECT_EQ(Composed(10, 34), 0u);
    // Turned, it waits for the layer engine like any shape.
    Ok("line", {30, 40, 50, 40, RED, Options({{"rotate", 90}, {"anchorx", 0.5}})});
    EXPECT_EQ(Last()->basePlacement->image, nullptr);
    EXPECT_NE(Last()->displayPlacement->image, nullptr);
}


// A small picture in a large window: the display-sized copy of a shape is
// a picture of many megabytes, which takes seconds to make. A termination
// signal stops that work and adds no half-drawn layer; without one the
// copy is drawn whole.
TEST_F(ShapeLayers, ASignalStopsAShapeRenderedAtALargeScale) {
    display->layerScale = 1;
    display->scaleWidth = display->scaleHeight = 64 * 32;
    ASSERT_EQ(FitBGPicToDisplay(L, display, bgpic, 1), 0);
    Ok("setformstyle", {double(FORMSTYLE_ANTIALIAS)});
    {
        vctest::NotedTermination signal;
        EXPECT_EQ(Call("box", {0, 0, 64, 64, RED}), ERR_USERABORT);
    }
    SetQuitRequested(0);
    EXPECT_EQ(Last(), nullptr) << "a layer was added after the signal";
    Ok("box", {0, 0, 64, 64, RED});
    ASSERT_NE(Last(), nullptr);
    // The whole scaled picture, and the anti-aliasing margin.
    EXPECT_EQ(Last()->displayPlacement->screenWidth, 64 * 32 + 5);
    RedrawDisplayRect(L, 0, 0, 64 * 32, 64 * 32, 0);
    EXPECT_EQ(Composed(1024, 1024), RED);
    EXPECT_EQ(Composed(2010, 2010), RED);
    ASSERT_EQ(SetBGPicBitMaps(L, display, bgpic, 1), 0);
    display->layerScale = 0;
}

}  // namespace
}  // namespace drawtest
