// Layers made again in place: a replacement takes the old layer's place,
// user data and filters (and gives them back when it fails); a video layer
// takes a new frame with its name and style kept.
#include "layers/layer_rebuild.h"

#include <gtest/gtest.h>

#include <cstring>

#include "brush/brush_constants.h"
#include "brush/brush_fixture.h"
#include "brush/display_object.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/text/encoding.h"
#include "display/events/buttons.h"
#include "media/video/video_list.h"
#include "scene/display_options.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "scene/layer_redraw.h"
#include "surface/clip_region.h"

namespace brushtest {
namespace {

class LayerRebuild : public BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        display->layersOn = 1;
    }
    void TearDown() override {
        FreeDisplayLayers(L, bgpic, 1, 1);
        if (video) {
            UnlinkObjectFromList(&GetVideoListState()->videoList, video);
            FreeHostMem(video);
        }
        BrushTest::TearDown();
    }
    vcErrorCode Replace(int32_t position, int32_t number, int32_t x, int32_t y, vcDisplayTransform* t,
                        uint32_t flags) {
        const vcObjectId id{number, nullptr};
        return DisplayImageObject(L, {.replacePosition = position, .objectType = OBJTYPE_BRUSH, .objectId = id, .x = x,
                                      .y = y, .transform = t, .flags = LAYERADD_REPLACE | flags});
    }
    static vcBitMap* Frame(uint32_t colour) {
        vcBitMap* b = AllocColorBitMap(8, 8, 0, nullptr);
        RectFillBitMap(b, 0, 0, 8, 8, colour);
        return b;
    }
    void AddVideo(int32_t number) {
        video = static_cast<vcVideo*>(AllocHostMem(sizeof(vcVideo), 1));
        SetObjectHeaderId(video, OBJTYPE_VIDEO, number, 0);
        video->width = video->height = 8;
        AppendObjectToList(&GetVideoListState()->videoList, video);
    }

    vcVideo* video = nullptr;
};

TEST_F(LayerRebuild, AReplacementTakesThePlaceDataAndFiltersOfTheOldLayer) {
    Ok("createbrush", {1, 4, 4, double(RED)});
    Ok("createbrush", {2, 4, 4, double(GREEN)});
    Ok("createbrush", {3, 4, 4, double(WHITE)});
    Ok("displaybrush", {1, 0, 0});
    Ok("displaybrush", {2, 10, 0});
    Ok("displaybrush", {1, 20, 0});
    vcLayer* old = GetLayerByIndex(bgpic, 2);
    PushNumber(L, 5);
    ASSERT_EQ(PutObjectDataEntry(L, "k", -1, &old->dataList), 0);
    SetStackTop(L, 0);
    old->filters[LAYERFILTER_TINT].enabled = 1;
    old->filters[LAYERFILTER_TINT].intArgs[0] = int32_t(BLUE);
    old->filters[LAYERFILTER_TINT].intArgs[1] = 255;
    bgpic->layersChanged = 0;
    presented.clear();

    vcDisplayTransform t;
    InitDisplayTransform(&t);
    ASSERT_EQ(Replace(2, 3, 40, 40, &t, LAYERADD_KEEPPOSITION | LAYERADD_KEEPFILTERS), 0);
    ASSERT_EQ(CountLayers(bgpic), 3);
    vcLayer* made = GetLayerByIndex(bgpic, 2);
    EXPECT_EQ(made->objectId, (vcObjectId{3, nullptr}));
    EXPECT_EQ(made->displayPlacement->screenX, 10);  // the old place, not (40, 40)
    EXPECT_EQ(made->displayPlacement->screenY, 0);
    ASSERT_NE(FindObjectDataEntry(made->dataList, "k"), nullptr);
    EXPECT_TRUE(made->filters[LAYERFILTER_TINT].enabled);
    EXPECT_NE(made->displayPlacement->filteredImage, nullptr);
    EXPECT_EQ(bgpic->layersChanged, 1u);
    EXPECT_TRUE(presented.empty());  // the caller refreshes
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(0, 0), RED);
    EXPECT_EQ(Composed(10, 0), BLUE);  // white tinted blue
    EXPECT_EQ(Composed(20, 0), RED);
    EXPECT_EQ(Composed(40, 40), 0u);

    // Without the keep flags the new layer goes where it is drawn, unfiltered.
    ASSERT_EQ(Replace(2, 2, 30, 30, &t, 0), 0);
    made = GetLayerByIndex(bgpic, 2);
    EXPECT_EQ(made->displayPlacement->screenX, 30);
    EXPECT_FALSE(made->filters[LAYERFILTER_TINT].enabled);
    EXPECT_NE(FindObjectDataEntry(made->dataList, "k"), nullptr);

    // A replacement that fails (no memory for its turned picture) leaves
    // the old layer with its data, its button and its clip region.
    auto* button = static_cast<vcBGPicButton*>(AllocHostMem(sizeof(vcBGPicButton), 1));
    button->type = LAYERBUTTON;
    button->layer = made;
    button->userData = -1;
    for (int32_t& h : button->handlers) h = -1;
    LinkButton(bgpic, button);
    vcClipRegion region{};
    region.width = region.height = 64;
    made->basePlacement->clipRegion = &region;
    t.rotate = 90;  // the matrix is made again for the size
    FailHostAllocationAt(3);
    EXPECT_EQ(Replace(2, 3, 0, 0, &t, 0), ERR_MEM);
    FailHostAllocationAt(0);
    ASSERT_EQ(CountLayers(bgpic), 3);
    EXPECT_EQ(GetLayerByIndex(bgpic, 2), made);
    EXPECT_NE(FindObjectDataEntry(made->dataList, "k"), nullptr);
    EXPECT_EQ(button->layer, made);
    EXPECT_EQ(made->basePlacement->clipRegion, &region);

    // One that succeeds takes all three over.
    t.rotate = 0;
    ASSERT_EQ(Replace(2, 1, 0, 0, &t, 0), 0);
    vcLayer* taker = GetLayerByIndex(bgpic, 2);
    EXPECT_NE(FindObjectDataEntry(taker->dataList, "k"), nullptr);
    EXPECT_EQ(button->layer, taker);
    EXPECT_EQ(taker->basePlacement->clipRegion, &region);
    taker->basePlacement->clipRegion = nullptr;
}

TEST_F(LayerRebuild, AVideoLayerTakesANewFrameInPlace) {
    AddVideo(5);
    const vcObjectId id{5, nullptr};
    ASSERT_EQ(DisplayImageObject(L, {.objectType = OBJTYPE_VIDEO, .objectId = id, .bitmap = Frame(RED), .x = 20,
                                     .y = 20, .width = 8, .height = 8}),
              0);
    Ok("createbrush", {1, 4, 4, double(GREEN)});
    Ok("displaybrush", {1, 26, 26});  // covers a corner of the video
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    SetLayerNameText(layer, CopyHostText("video", 5));
    layer->shadowFade = 3;
    EXPECT_EQ(Composed(20, 20), RED);

    // From the refresh pass: no current target, the display's output
    // elsewhere; all of it comes back afterwards.
    GetBGPicState()->currentTarget = nullptr;
    display->layersOn = 0;
    presented.clear();
    vcLayer* field = layer;
    vcBitMap* blue = Frame(BLUE);
    ASSERT_EQ(RebuildLayerInPlace(L, display, &field, blue), 0);
    EXPECT_EQ(GetBGPicState()->currentTarget, nullptr);
    EXPECT_EQ(display->layersOn, 0u);
    GetBGPicState()->currentTarget = bgpic;
    display->layersOn = 1;
    ASSERT_EQ(CountLayers(bgpic), 2);
    EXPECT_EQ(GetLayerByIndex(bgpic, 1), field);
    EXPECT_EQ(field->objectType, OBJTYPE_VIDEO);
    ASSERT_NE(field->name, nullptr);
    EXPECT_STREQ(field->name, "video");
    EXPECT_EQ(field->shadowFade, 3);
    EXPECT_EQ(field->basePlacement->image, blue);
    EXPECT_EQ(field->displayPlacement->screenX, 20);
    EXPECT_FALSE(presented.empty());
    EXPECT_EQ(Composed(20, 20), BLUE);
    EXPECT_EQ(Composed(27, 27), GREEN);  // the layer above stays above

    // The video is gone: the frame is freed (the sanitizer sees leaks) and
    // the layer stays as it was.
    UnlinkObjectFromList(&GetVideoListState()->videoList, video);
    vcLayer* before = field;
    EXPECT_EQ(RebuildLayerInPlace(L, display, &field, Frame(RED)), ERR_FINDVIDEO);
    AppendObjectToList(&GetVideoListState()->videoList, video);
    EXPECT_EQ(field, before);
    EXPECT_EQ(field->basePlacement->image, blue);
    EXPECT_EQ(CountLayers(bgpic), 2);

    // A brush layer keeps showing its brush; a picture handed to it is freed.
    vcLayer* top = GetLayerByIndex(bgpic, 2);
    ASSERT_EQ(RebuildLayerInPlace(L, display, &top, Frame(RED)), 0);
    EXPECT_EQ(top->objectId, (vcObjectId{1, nullptr}));
    EXPECT_EQ(top->basePlacement->image, nullptr);
    EXPECT_EQ(GetLayerByIndex(bgpic, 2), top);
}

}  // namespace
}  // namespace brushtest
