// Anim frames through the shared display routine: drawn into the picture
// with layers off, made image layers with layers on, and anims that only
// layers keep.
#include <gtest/gtest.h>

#include "brush/brush_fixture.h"
#include "brush/display_object.h"
#include "core/runtime/memory.h"
#include "media/anim/anim_list.h"
#include "scene/display_options.h"
#include "scene/layer_list.h"
#include "scene/layer_objects.h"
#include "scene/layer_redraw.h"

namespace brushtest {
namespace {

class AnimLayerTest : public BrushTest {
protected:
    void TearDown() override {
        FreeDisplayLayers(L, bgpic, 1, 1);
        FreeAllAnims(L);
        BrushTest::TearDown();
    }
    vcErrorCode ShowFrame(vcObjectId id, int32_t frame, int32_t x, int32_t y, vcDisplayTransform* t = nullptr,
                          vcLayerOptions* o = nullptr) {
        return DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = id, .frame = frame, .x = x, .y = y,
                                      .transform = t, .layerOptions = o});
    }
};

TEST_F(AnimLayerTest, FramesDrawIntoThePictureWithLayersOff) {
    MakeTestAnim({1, nullptr}, 4, 4, {RED, GREEN});
    ASSERT_EQ(ShowFrame({1, nullptr}, 0, 10, 20), 0);
    EXPECT_EQ(Box(display->backgroundBuffer, RED), (std::vector<int32_t>{10, 20, 13, 23}));
    // The masked frame leaves its left column alone.
    ASSERT_EQ(ShowFrame({1, nullptr}, 1, 10, 20), 0);
    EXPECT_EQ(Box(display->backgroundBuffer, GREEN), (std::vector<int32_t>{11, 20, 13, 23}));
    EXPECT_EQ(Picture(10, 20), RED);
    EXPECT_EQ(CountLayers(bgpic), 0);

    // Scaled by two about its top-left corner.
    vcDisplayTransform t;
    InitDisplayTransform(&t);
    t.matrix[0] = t.matrix[3] = 2;
    ASSERT_EQ(ShowFrame({1, nullptr}, 0, 30, 30, &t), 0);
    EXPECT_EQ(Box(display->backgroundBuffer, RED), (std::vector<int32_t>{10, 20, 37, 37}));
    EXPECT_EQ(Picture(37, 37), RED);
    EXPECT_EQ(Picture(38, 38), 0u);
}

TEST_F(AnimLayerTest, LookupsAndFrameRange) {
    vcAnim* anim = MakeTestAnim({1, nullptr}, 4, 4, {RED, GREEN});
    vcObjectId automatic{0, reinterpret_cast<void*>(1)};
    vcAnim* second = MakeTestAnim(automatic, 2, 2, {BLUE});
    struct Case {
        vcObjectId id;
        int32_t frame;
        vcErrorCode code;
    };
    const Case cases[] = {
        {{1, nullptr}, 2, ERR_ANIMFRAME},
        {{1, nullptr}, -1, ERR_ANIMFRAME},
        {{7, nullptr}, 0, ERR_FINDANIM},
        {{0, this}, 0, ERR_FINDARRAY},
        {{0, second}, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ShowFrame(c.id, c.frame, 0, 0), c.code) << c.frame;
    EXPECT_EQ(ShowFrame({7, nullptr}, 0, 0, 0), ERR_FINDANIM);
    EXPECT_EQ(Message(ERR_FINDANIM), "Could not find anim 7!");
    EXPECT_EQ(second->idPointer, second);  // an automatic id is the record

    // A playing anim refuses changes; lending and copying frames.
    vcAnim* found = nullptr;
    anim->playCount = 1;
    EXPECT_EQ(FindAnimById(L, {1, nullptr}, &found, FIND_MODIFY), ERR_LOCKEDOBJ);
    anim->playCount = 0;
    vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
    ASSERT_EQ(GetAnimFrameBitmaps(anim, 1, 0, 0, &b, &m, &a), 0);
    EXPECT_EQ(b, anim->bitmaps[1]);
    EXPECT_EQ(m, anim->masks[1]);
    ASSERT_EQ(GetAnimFrameBitmaps(anim, 1, 1, 0, &b, &m, &a), 0);
    EXPECT_NE(b, anim->bitmaps[1]);
    EXPECT_EQ(ReadMaskOrPixel(b, 3, 3, 0), GREEN);
    EXPECT_EQ(ReadMaskOrPixel(m, 0, 0, 1), 0u);
    FreeColorBitMap(b);
    FreeMask(m);
    // Delays: -1 and none read as 0.
    EXPECT_EQ(GetAnimFrameDelay(anim, 0), 0);
    anim->delays = static_cast<int32_t*>(AllocHostMem(2 * sizeof(int32_t), 0));
    anim->delays[0] = -1;
    anim->delays[1] = 40;
    EXPECT_EQ(GetAnimFrameDelay(anim, 0), 0);
    EXPECT_EQ(GetAnimFrameDelay(anim, 1), 40);
}

TEST_F(AnimLayerTest, FramesBecomeImageLayersWithLayersOn) {
    display->layersOn = 1;
    MakeTestAnim({1, nullptr}, 4, 4, {RED, GREEN});
    ASSERT_EQ(ShowFrame({1, nullptr}, 1, 10, 20), 0);
    ASSERT_EQ(CountLayers(bgpic), 1);
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    EXPECT_EQ(layer->objectType, OBJTYPE_ANIM);
    EXPECT_EQ(layer->objectId, (vcObjectId{1, nullptr}));
    EXPECT_EQ(static_cast<vcImagePlacement*>(layer->basePlacement)->frame, 1);
    EXPECT_EQ(static_cast<vcImagePlacement*>(layer->basePlacement)->playback[0], 2);  // the frame count
    EXPECT_EQ(layer->basePlacement->image, nullptr);  // read from the anim
    ASSERT_EQ(presented.size(), 1u);  // the new top layer, once
    EXPECT_EQ(Composed(10, 20), 0u);  // masked out
    EXPECT_EQ(Box(display->compositionBuffer, GREEN), (std::vector<int32_t>{11, 20, 13, 23}));
    EXPECT_EQ(Picture(11, 20), 0u);
    EXPECT_EQ(bgpic->layersChanged, 1u);

    // Frame 0, twice the size about its centre: the layer renders its own
    // picture from the anim.
    vcDisplayTransform t;
    InitDisplayTransform(&t);
    t.matrix[0] = t.matrix[3] = 2;
    t.anchorX = t.anchorY = 0.5;
    ASSERT_EQ(ShowFrame({1, nullptr}, 0, 40, 40, &t), 0);
    vcLayer* scaled = GetLayerByIndex(bgpic, 2);
    EXPECT_NE(scaled->displayPlacement->image, nullptr);
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{36, 36, 43, 43}));

    // The whole picture composed again gives the same.
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{36, 36, 43, 43}));
    EXPECT_EQ(Box(display->compositionBuffer, GREEN), (std::vector<int32_t>{11, 20, 13, 23}));
}

TEST_F(AnimLayerTest, AnAnimKeptForLayersGoesWithItsLastLayer) {
    display->layersOn = 1;
    vcAnim* anim = MakeTestAnim({1, nullptr}, 4, 4, {RED});
    ASSERT_EQ(ShowFrame({1, nullptr}, 0, 0, 0), 0);
    // Freed by the script while the layer shows it: kept under its own
    // address, found only by the layers.
    ASSERT_TRUE(RepointLayerReferences(OBJTYPE_ANIM, {1, nullptr}, anim));
    SetListedObjectId(&GetAnimState()->animList, anim, {0, anim});
    anim->deferredFree = 1;
    vcAnim* found = nullptr;
    EXPECT_EQ(FindAnimById(L, {1, nullptr}, &found, 0), ERR_FINDANIM);
    EXPECT_EQ(FindAnimById(L, {0, anim}, &found, 0), ERR_FINDARRAY);
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(3, 3), RED);
    RemoveLayerCore(L, GetLayerByIndex(bgpic, 1), 0);
    EXPECT_EQ(GetAnimState()->animList.head, nullptr);
    EXPECT_EQ(Composed(3, 3), 0u);
}

}  // namespace
}  // namespace brushtest
