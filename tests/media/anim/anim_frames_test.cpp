// Changing anims: frames inserted and removed, delays, scaling, copies,
// frames taken out as brushes, and freeing (also while layers show them).
#include <gtest/gtest.h>

#include <cmath>

#include "core/runtime/memory.h"
#include "display/graphics/attributes.h"
#include "media/anim/anim_fixture.h"
#include "scene/layer_redraw.h"

namespace animtest {
namespace {

using vctest::Nil;

class AnimFrames : public AnimTest {
protected:
    // Anim 1: RED, GREEN, BLUE frames of 4 x 4; frame 0 has a mask with
    // its left column clear, frame 1 the same (MakeTestAnim).
    vcAnim* MakeAnim() {
        vcAnim* a = brushtest::MakeTestAnim({1, nullptr}, 4, 4, {RED, GREEN, BLUE});
        a->masks[0] = AllocMask(a->bitmaps[0], 4, 4, 1, nullptr, 0);
        FillMaskRect(a->masks[0], 1, 0, 3, 4, 0);
        return a;
    }
    std::vector<uint32_t> Colours(vcAnim* a) {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < a->frameCount; ++i) out.push_back(FramePixel(a, i, 3, 3));
        return out;
    }
    double Delay(int32_t frame) {
        EXPECT_EQ(Call("getattribute", {OBJTYPE_ANIM, 1, ATTRFRAMEDELAY, frame}), 0);
        return Num(1);
    }
};

TEST_F(AnimFrames, InsertingAndRemovingFrames) {
    vcAnim* a = MakeAnim();
    struct Case {
        int count, position;
        vcErrorCode code;
        std::vector<uint32_t> colours;  // after the call
    };
    const Case cases[] = {
        {-3, 0, ERR_WRONGUSAGE, {RED, GREEN, BLUE}},   // an anim keeps a frame
        {0, 0, ERR_WRONGUSAGE, {RED, GREEN, BLUE}},
        {1, 5, ERR_WRONGUSAGE, {RED, GREEN, BLUE}},    // frameCount + 2
        {-1, -1, ERR_WRONGUSAGE, {RED, GREEN, BLUE}},
        {-2, 3, ERR_WRONGUSAGE, {RED, GREEN, BLUE}},   // past the end
        {1, 4, 0, {RED, GREEN, BLUE, 0}},              // frameCount + 1 appends
        {2, 1, 0, {0, 0, RED, GREEN, BLUE, 0}},        // first
        {1, 0, 0, {0, 0, RED, GREEN, BLUE, 0, 0}},     // 0 appends
        {-2, 0, 0, {0, 0, RED, GREEN, BLUE}},          // the last ones
        {-2, 1, 0, {RED, GREEN, BLUE}},
        {-1, 2, 0, {RED, BLUE}},
        {-1, 0, 0, {RED}},                             // all but one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("modifyanimframes", {1, c.count, c.position}), c.code) << c.count << " at " << c.position;
        EXPECT_EQ(Colours(a), c.colours) << c.count << " at " << c.position;
    }
}

TEST_F(AnimFrames, NewFramesAreBlackWithThePlanesOfTheFirst) {
    vcAnim* a = MakeAnim();
    a->alphas[0] = AllocAlphaChannel(4, 4, 1, nullptr, 0);
    Ok("setanimframedelay", {1, 2, 40});
    Ok("modifyanimframes", {1, 1, 1});
    ASSERT_EQ(a->frameCount, 4);
    ASSERT_NE(a->masks[0], nullptr);
    EXPECT_EQ(ReadMaskOrPixel(a->masks[0], 0, 0, 1), 1u);  // every bit set
    ASSERT_NE(a->alphas[0], nullptr);
    EXPECT_EQ(AlphaAt(a->alphas[0], 3, 3), 255u);
    EXPECT_EQ(FramePixel(a, 0, 0, 0), 0u);
    // The old frames keep their planes and delays one place on.
    EXPECT_EQ(ReadMaskOrPixel(a->masks[1], 0, 0, 1), 0u);
    EXPECT_EQ(Delay(1), 0);
    EXPECT_EQ(Delay(3), 40);
    // Without planes on frame 0, new frames have none.
    brushtest::MakeTestAnim({2, nullptr}, 4, 4, {RED});
    Ok("modifyanimframes", {2, 1});
    EXPECT_EQ(Anim(2)->masks[1], nullptr);
    EXPECT_EQ(Anim(2)->alphas[1], nullptr);

    // Running out of memory anywhere leaves the anim as it was.
    for (int64_t n = 1;; ++n) {
        FailHostAllocationAt(n);
        const vcErrorCode err = Call("modifyanimframes", {1, 2, 2});
        FailHostAllocationAt(0);
        if (!err) break;
        EXPECT_EQ(a->frameCount, 4) << n;
        EXPECT_EQ(Colours(a), (std::vector<uint32_t>{0, RED, GREEN, BLUE})) << n;
    }
    EXPECT_EQ(Colours(a), (std::vector<uint32_t>{0, 0, 0, RED, GREEN, BLUE}));
}

TEST_F(AnimFrames, DelaysAndTheirChecks) {
    MakeAnim();
    Ok("setanimframedelay", {1, 3, 120});
    EXPECT_EQ(Delay(3), 120);
    EXPECT_EQ(Delay(1), 0);
    const struct {
        int frame, delay;
        vcErrorCode code;
    } cases[] = {{1, -1, ERR_WRONGUSAGE}, {0, 10, ERR_ANIMFRAME}, {4, 10, ERR_ANIMFRAME}};
    for (const auto& c : cases) EXPECT_EQ(Call("setanimframedelay", {1, c.frame, c.delay}), c.code);
}

// A frame outside the anim, however far (-inf reads as the smallest
// integer), is refused before anything is counted from it.
TEST_F(AnimFrames, DisplayAnimFrameOutsideTheAnim) {
    MakeAnim();
    for (double frame : {0.0, 4.0, -1.0, -2147483648.0, -double(INFINITY), 2147483647.0})
        EXPECT_EQ(Call("displayanimframe", {1, 0, 0, frame}), ERR_ANIMFRAME) << frame;
    Ok("displayanimframe", {1, 0, 0, 3});
}

TEST_F(AnimFrames, ScalingEveryFrameOrNone) {
    vcAnim* a = MakeAnim();
    Ok("scaleanim", {1, "50%", "50%"});
    EXPECT_EQ(a->width, 2);
    EXPECT_EQ(a->storedHeight, 2);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(a->bitmaps[i]->width, 2) << i;
    EXPECT_EQ(a->masks[0]->width, 2);
    EXPECT_EQ(FramePixel(a, 2, 1, 1), BLUE);
    // The same size changes nothing.
    vcBitMap* before = a->bitmaps[0];
    Ok("scaleanim", {1, 2, 2});
    EXPECT_EQ(a->bitmaps[0], before);

    // A failure at any frame leaves every frame at the old size.
    for (int64_t n = 1;; ++n) {
        FailHostAllocationAt(n);
        const vcErrorCode err = Call("scaleanim", {1, 8, 6});
        FailHostAllocationAt(0);
        if (!err) break;
        EXPECT_EQ(a->width, 2) << n;
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(a->bitmaps[i]->width, 2) << n << " frame " << i;
    }
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(a->bitmaps[i]->height, 6);
    EXPECT_EQ(Call("scaleanim", {1, 0, 4}), ERR_BADDIMENSIONS);
    a->playCount = 1;
    EXPECT_EQ(Call("scaleanim", {1, 4, 4}), ERR_LOCKEDOBJ);
    EXPECT_EQ(Call("modifyanimframes", {1, 1}), ERR_LOCKEDOBJ);
    a->playCount = 0;
}

TEST_F(AnimFrames, CopiesBrushesAndNewAnimsFromBrushes) {
    MakeAnim();
    EXPECT_EQ(Call("copyanim", {1, 1}), ERR_WRONGUSAGE);
    Ok("copyanim", {1, Nil{}});
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    Ok("getanimframe", {7, 2, 1});
    EXPECT_EQ(ReadMaskOrPixel(Brush(7)->bitmap, 3, 3, 0), GREEN);
    ASSERT_NE(Brush(7)->mask, nullptr);
    EXPECT_EQ(Call("getanimframe", {7, 4, 1}), ERR_ANIMFRAME);
    EXPECT_NE(Brush(7), nullptr);  // kept when the frame was wrong
    EXPECT_EQ(Call("getanimframe", {7, 1, 9}), ERR_FINDANIM);

    // A brush cut into a grid of 3 frames, 2 per row.
    Ok("createbrush", {8, 8, 8, double(RED)});
    Ok("createanim", {2, 8, 4, 4, 3, 2});
    EXPECT_EQ(Anim(2)->frameCount, 3);
    EXPECT_EQ(FramePixel(Anim(2), 2, 0, 0), RED);
    EXPECT_EQ(Call("createanim", {3, 8, 4, 4, 5, 2}), ERR_BRUSHSIZE);
    EXPECT_EQ(Call("createanim", {3, 8, 0, 4, 1, 1}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("createanim", {3, 8, 4, 4, 1, 1, -1}), ERR_NEGCOORDS);
}

TEST_F(AnimFrames, FreeingAnims) {
    MakeAnim();
    EXPECT_EQ(Call("freeanim", {99}), ERR_FINDANIM);
    EXPECT_EQ(Message(ERR_FINDANIM), "Could not find anim 99!");
    Anim(1)->playCount = 1;
    EXPECT_EQ(Call("freeanim", {1}), ERR_LOCKEDOBJ);
    Anim(1)->playCount = 0;
    // Loading over an id nobody uses is silent.
    WriteGif(Path("two.gif"), 4, 4, {{RED, 10}, {GREEN, 10}});
    Ok("loadanim", {5, Path("two.gif")});
    Ok("freeanim", {1});
    EXPECT_EQ(Anim(1), nullptr);
}

TEST_F(AnimFrames, AnAnimFreedWhileALayerShowsIt) {
    display->layersOn = 1;
    MakeAnim();
    Ok("displayanimframe", {1, 10, 10, 3});
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(13, 13), BLUE);
    Ok("freeanim", {1});
    // The id is free at once; the layer keeps the frames.
    EXPECT_EQ(Call("freeanim", {1}), ERR_FINDANIM);
    brushtest::MakeTestAnim({1, nullptr}, 4, 4, {GREEN});
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(13, 13), BLUE);
    EXPECT_EQ(CountLayers(bgpic), 1);
    RemoveLayerCore(L, GetLayerByIndex(bgpic, 1), 0);
    // Only the new anim 1 is left.
    ASSERT_NE(GetAnimState()->animList.head, nullptr);
    EXPECT_EQ(GetAnimState()->animList.head->next, nullptr);
}

}  // namespace
}  // namespace animtest
