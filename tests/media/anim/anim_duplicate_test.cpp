// Copies of anims: independent frames, and the private copies layers keep
// when a script changes an anim they show.
#include <gtest/gtest.h>

#include "brush/brush_fixture.h"
#include "brush/display_object.h"
#include "layers/layer_selection.h"
#include "media/anim/anim_duplicate.h"
#include "media/anim/anim_list.h"
#include "scene/layer_list.h"
#include "scene/layer_objects.h"
#include "scene/layer_redraw.h"

namespace brushtest {
namespace {

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF;

class AnimDuplicateTest : public BrushTest {
protected:
    void TearDown() override {
        FreeDisplayLayers(L, bgpic, 1, 1);
        FreeAllAnims(L);
        BrushTest::TearDown();
    }
};

TEST_F(AnimDuplicateTest, ACopyHasItsOwnFramesDelaysAndId) {
    vcAnim* anim = MakeTestAnim({1, nullptr}, 4, 3, {RED, GREEN});
    anim->delays = static_cast<int32_t*>(AllocHostMem(2 * sizeof(int32_t), 0));
    anim->delays[0] = -1;
    anim->delays[1] = 70;
    vcObjectId id{0, reinterpret_cast<void*>(1)};
    vcAnim* copy = nullptr;
    ASSERT_EQ(DuplicateAnim(L, anim, &id, &copy), 0);
    EXPECT_EQ(id.pointer, copy);  // the automatic id is written back
    EXPECT_EQ(copy->frameCount, 2);
    EXPECT_EQ(copy->width, 4);
    EXPECT_EQ(copy->height, 3);
    EXPECT_EQ(GetAnimFrameDelay(copy, 1), 70);
    for (int32_t i = 0; i < 2; ++i) EXPECT_NE(copy->bitmaps[i], anim->bitmaps[i]);
    EXPECT_EQ(ReadMaskOrPixel(copy->bitmaps[1], 3, 2, 0), GREEN);
    ASSERT_NE(copy->masks[1], nullptr);
    EXPECT_EQ(ReadMaskOrPixel(copy->masks[1], 0, 0, 1), 0u);
    EXPECT_EQ(ReadMaskOrPixel(copy->masks[1], 1, 0, 1), 1u);
    EXPECT_EQ(copy->masks[0], nullptr);
    RectFillBitMap(anim->bitmaps[0], 0, 0, 4, 3, BLUE);
    EXPECT_EQ(ReadMaskOrPixel(copy->bitmaps[0], 0, 0, 0), RED);
    vcAnim* found = nullptr;
    EXPECT_EQ(FindAnimById(L, id, &found, 0), 0);
    EXPECT_EQ(found, copy);
}

TEST_F(AnimDuplicateTest, ChangingAnAnimALayerShowsLeavesTheLayerACopy) {
    display->layersOn = 1;
    vcAnim* anim = MakeTestAnim({1, nullptr}, 4, 4, {RED});
    vcObjectId id{1, nullptr};
    ASSERT_EQ(DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = id}),
              0);
    vcAnim* found = nullptr;
    ASSERT_EQ(FindAnimById(L, id, &found, FIND_MODIFY), 0);
    EXPECT_EQ(found, anim);
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    ASSERT_NE(layer->objectId.pointer, nullptr);
    auto* copy = static_cast<vcAnim*>(layer->objectId.pointer);
    EXPECT_EQ(copy->deferredFree, 1);
    // The script's anim changes; the layer keeps what it showed.
    RectFillBitMap(anim->bitmaps[0], 0, 0, 4, 4, BLUE);
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(2, 2), RED);
    // The copy goes with its layer; the script's anim stays.
    RemoveLayerCore(L, layer, 0);
    EXPECT_EQ(GetAnimState()->animList.head, anim);
    EXPECT_EQ(anim->next, nullptr);
}

TEST_F(AnimDuplicateTest, ALayerSelectedForDrawingDrawsIntoItsOwnCopy) {
    display->layersOn = 1;
    vcAnim* anim = MakeTestAnim({1, nullptr}, 4, 4, {RED, GREEN});
    vcObjectId id{1, nullptr};
    ASSERT_EQ(DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = id, .frame = 1}),
              0);
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t width = 0, height = 0;
    // The script still owns anim 1: the layer draws into a copy.
    ASSERT_EQ(CopyLayerToBrush(L, layer, 1, &bitmap, &mask, &alpha, &width, &height), 0);
    auto* copy = static_cast<vcAnim*>(layer->objectId.pointer);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, anim);
    EXPECT_EQ(copy->deferredFree, 1);
    EXPECT_EQ(bitmap, copy->bitmaps[1]);
    EXPECT_EQ(width, 4);
    RectFillBitMap(bitmap, 0, 0, 4, 4, BLUE);
    EXPECT_EQ(ReadMaskOrPixel(anim->bitmaps[1], 2, 2, 0), GREEN);
    // Shown by this layer alone, the copy is drawn into as it is.
    ASSERT_EQ(CopyLayerToBrush(L, layer, 0, &bitmap, &mask, &alpha, &width, &height), 0);
    EXPECT_EQ(layer->objectId.pointer, copy);
    EXPECT_EQ(bitmap, copy->bitmaps[0]);
    // An anim the script freed while this layer alone shows it is not copied.
    RemoveLayerCore(L, layer, 0);
    ASSERT_EQ(DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = id}),
              0);
    ASSERT_EQ(DeleteAnim(L, id, 1), 0);
    layer = GetLayerByIndex(bgpic, 1);
    ASSERT_EQ(layer->objectId.pointer, anim);
    ASSERT_EQ(CopyLayerToBrush(L, layer, 1, &bitmap, &mask, &alpha, &width, &height), 0);
    EXPECT_EQ(layer->objectId.pointer, anim);
    EXPECT_EQ(bitmap, anim->bitmaps[1]);
}

}  // namespace
}  // namespace brushtest
