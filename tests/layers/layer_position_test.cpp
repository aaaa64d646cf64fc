// Moving layers: the picture follows the layer, the area from the old to
// the new place is what gets redrawn, and anim layers change frames.
#include "layers/layer_position.h"

#include "brush/brush_constants.h"
#include "brush/brush_fixture.h"
#include "brush/display_object.h"
#include "scene/display_options.h"
#include "scene/layer_list.h"
#include "scene/layer_redraw.h"

namespace brushtest {
namespace {

class LayerPosition : public BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        display->layersOn = 1;
        display->outputKind = OUTPUTKIND_DISPLAY;
    }
    void TearDown() override {
        FreeDisplayLayers(L, bgpic, 1, 1);
        FreeAllAnims(L);
        display->layersOn = 0;
        BrushTest::TearDown();
    }
    vcLayer* ShowBrush(int32_t x, int32_t y) {
        Ok("createbrush", {1, 10, 10, double(RED)});
        Ok("displaybrush", {1, x, y});
        presented.clear();
        return GetLayerByIndex(bgpic, 1);
    }
    vcLayer* ShowAnim(int32_t frame, vcDisplayTransform* t = nullptr) {
        MakeTestAnim({2, nullptr}, 4, 4, {RED, GREEN, BLUE});
        vcObjectId id{2, nullptr};
        EXPECT_EQ(DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = id, .frame = frame, .x = 10, .y = 10,
                                         .transform = t}),
                  0);
        presented.clear();
        return GetLayerByIndex(bgpic, 1);
    }
};

TEST_F(LayerPosition, RelocatingRedrawsFromTheOldToTheNewPlace) {
    vcLayer* layer = ShowBrush(10, 20);
    ASSERT_NE(layer, nullptr);
    RelocateLayer(L, layer, nullptr, 30, 25, 0, 0, nullptr);
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{30, 25, 39, 34}));
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ((std::vector<int32_t>{presented[0].x, presented[0].y, presented[0].width, presented[0].height}),
              (std::vector<int32_t>{10, 20, 30, 15}));
    EXPECT_EQ(layer->basePlacement->x, 30);
    // The picture below never changes.
    EXPECT_EQ(Picture(35, 30), 0u);

    struct Case {
        int32_t x, y;
        uint32_t flags;
        int32_t wantX, wantY;
    } cases[] = {
        {100005, 99998, 0, 35, 23},                                       // offsets from the current place
        {-5, 4, RELOCATE_XRELATIVE | RELOCATE_YRELATIVE, 30, 27},          // relative by flag
        {-5, -3, 0, -5, -3},                                               // absolute, off the picture
    };
    for (const Case& c : cases) {
        RelocateLayer(L, layer, nullptr, c.x, c.y, 1, c.flags, nullptr);
        EXPECT_EQ(layer->basePlacement->x, c.wantX) << c.x;
        EXPECT_EQ(layer->basePlacement->y, c.wantY) << c.y;
        EXPECT_EQ(layer->displayPlacement->screenX, c.wantX);
    }
}

TEST_F(LayerPosition, AreasGoToTheCallersRectangleOrList) {
    vcLayer* layer = ShowBrush(10, 20);
    int32_t rect[4] = {0, 0, 0, 0};
    RelocateLayer(L, layer, rect, 12, 20, 0, 0, nullptr);
    RelocateLayer(L, layer, rect, 50, 40, 0, 0, nullptr);
    EXPECT_EQ((std::vector<int32_t>{rect[0], rect[1], rect[2], rect[3]}), (std::vector<int32_t>{10, 20, 50, 30}));
    vcRectList list{};
    RelocateLayer(L, layer, nullptr, LAYERPOS_KEEP, LAYERPOS_KEEP, 0, 0, &list);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ((std::vector<int32_t>{list.rects[0][0], list.rects[0][1], list.rects[0][2], list.rects[0][3]}),
              (std::vector<int32_t>{50, 40, 59, 49}));
    FreeRectList(&list);
    EXPECT_TRUE(presented.empty());
    // Nothing was composed yet: the layer still shows where it was drawn.
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{10, 20, 19, 29}));
}

TEST_F(LayerPosition, AnimLayersStepThroughTheirFrames) {
    vcLayer* layer = ShowAnim(0);
    ASSERT_NE(layer, nullptr);
    struct Case {
        int32_t frame;
        vcErrorCode err;
        int32_t shown;  // 0-based
    } cases[] = {{2, 0, 1}, {0, 0, 2}, {0, 0, 0}, {-1, 0, 2}, {3, 0, 2}, {4, ERR_ANIMFRAME, 2}, {-2, ERR_ANIMFRAME, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetLayerPosAndFrame(L, layer, LAYERPOS_KEEP, LAYERPOS_KEEP, c.frame, 0), c.err) << c.frame;
        // A new frame makes the layer record anew in the same place.
        layer = GetLayerByIndex(bgpic, 1);
        EXPECT_EQ(static_cast<vcImagePlacement*>(layer->basePlacement)->frame, c.shown) << c.frame;
    }
    EXPECT_EQ(Box(display->compositionBuffer, BLUE), (std::vector<int32_t>{10, 10, 13, 13}));
    // Position and frame together; without redraw the window waits.
    ASSERT_EQ(SetLayerPosAndFrame(L, layer, 30, 10, 1, 1), 0);
    layer = GetLayerByIndex(bgpic, 1);
    EXPECT_EQ(layer->basePlacement->x, 30);
    EXPECT_EQ(Box(display->compositionBuffer, BLUE), (std::vector<int32_t>{10, 10, 13, 13}));
    RelocateLayer(L, layer, nullptr, LAYERPOS_KEEP, LAYERPOS_KEEP, 0, 0, nullptr);
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{30, 10, 33, 13}));
}

TEST_F(LayerPosition, ATurnedAnimLayerIsMadeAgainForANewFrame) {
    vcDisplayTransform t;
    InitDisplayTransform(&t);
    t.matrix[0] = t.matrix[3] = t.scaleX = t.scaleY = 2;
    ShowAnim(0, &t);
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{10, 10, 17, 17}));
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    ASSERT_NE(layer->displayPlacement->image, nullptr);
    ASSERT_EQ(SetLayerPosAndFrame(L, layer, LAYERPOS_KEEP, LAYERPOS_KEEP, 3, 0), 0);
    // The record may be new; the place in the stack is the same.
    layer = GetLayerByIndex(bgpic, 1);
    EXPECT_EQ(CountLayers(bgpic), 1);
    EXPECT_EQ(static_cast<vcImagePlacement*>(layer->basePlacement)->frame, 2);
    // Uncovered, the new picture went straight to the window; composed again
    // it stands where the old one stood.
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Box(display->compositionBuffer, BLUE), (std::vector<int32_t>{10, 10, 17, 17}));
}

}  // namespace
}  // namespace brushtest
