// Transitions as draw objects the script advances frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "brush/display_object.h"
#include "layers/transition/transition_fixture.h"
#include "layers/transition/transition_registry.h"
#include "media/layer_media.h"
#include "scene/async_draw.h"

namespace transitiontest {
namespace {

class TransitionAsyncTest : public TransitionTest {
protected:
    void SetUp() override {
        TransitionTest::SetUp();
        display->layersOn = 1;
        MakePictureBrush(1, 20, 10, false);
        Ok("displaybrush", {1, 4, 6});
    }
    void TearDown() override {
        FreeAllAsyncDraws(L);
        TransitionTest::TearDown();
    }
    // Starts the command with {type, async = 1} and keeps the handle.
    Kept Start(const char* command, int32_t type) {
        Ok(command, {1, Options({{"type", type}, {"async", 1}})});
        EXPECT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
        PushValue(L, 1);
        return Keep();
    }
};

TEST_F(TransitionAsyncTest, AHideRunsFrameByFrameAndEndsHidden) {
    SyncMirror();
    const Kept handle = Start("hidelayerfx", 32);  // runs REVEALBOTTOM: 10 rows, 5 steps
    EXPECT_EQ(Layer()->hidden, 0);
    EXPECT_NE(Layer()->displayPlacement->transitionImage, nullptr);
    Ok("asyncdrawframe", {handle});
    EXPECT_EQ(screen[size_t(15 * kScreen + 10)], 0u);  // the bottom rows are gone
    EXPECT_EQ(screen[size_t(6 * kScreen + 10)], PictureColour(6, 0) & 0xFFFFFF);
    EXPECT_EQ(RunToEnd(handle), 5);
    EXPECT_EQ(Layer()->hidden, 1);
    EXPECT_EQ(Layer()->displayPlacement->transitionImage, nullptr);
    EXPECT_EQ(screen[size_t(6 * kScreen + 10)], 0u);
    EXPECT_EQ(GetAsyncDrawState()->asyncDrawList.head, nullptr);
}

TEST_F(TransitionAsyncTest, ASecondTransitionOnTheLayerIsRefused) {
    Start("hidelayerfx", 30);
    EXPECT_EQ(Call("showlayerfx", {1, Options({{"type", 30}, {"async", 1}})}), ERR_ALREADYASYNC);
    EXPECT_EQ(Call("removelayerfx", {1, 30}), ERR_ALREADYASYNC);
}

TEST_F(TransitionAsyncTest, CancellingLeavesTheLayerAsItWas) {
    Ok("hidelayer", {1});
    Kept handle = Start("showlayerfx", 32);
    Ok("asyncdrawframe", {handle});
    Ok("cancelasyncdraw", {handle});
    EXPECT_EQ(Layer()->hidden, 1);  // a show cut short stays hidden
    EXPECT_EQ(Layer()->displayPlacement->transitionImage, nullptr);
    Ok("showlayer", {1});
    handle = Start("removelayerfx", 32);
    Ok("asyncdrawframe", {handle});
    Ok("cancelasyncdraw", {handle});
    ASSERT_EQ(CountLayers(bgpic), 1);  // a remove cut short keeps the layer, visible
    EXPECT_EQ(Layer()->hidden, 0);
    handle = Start("removelayerfx", 32);
    Ok("asyncdrawframe", {handle});
    Ok("finishasyncdraw", {handle});  // finished early: removed at once
    EXPECT_EQ(CountLayers(bgpic), 0);
    EXPECT_EQ(Brush(1)->lockCount, 0u);
}

TEST_F(TransitionAsyncTest, AJumpDrawsTheStateAfterThatStep) {
    Ok("hidelayer", {1});
    const Kept handle = Start("showlayerfx", 32);  // REVEALTOP: 2 rows a step
    Ok("asyncdrawframe", {handle, 3});
    vcBitMap* mask = Layer()->displayPlacement->transitionMask;
    ASSERT_NE(mask, nullptr);
    for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(ReadMaskOrPixel(mask, 5, y, 1) != 0, y < 6) << y;
    Ok("asyncdrawframe", {handle, 1});
    for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(ReadMaskOrPixel(mask, 5, y, 1) != 0, y < 2) << y;
    EXPECT_EQ(RunToEnd(handle), 5);
    EXPECT_EQ(Layer()->hidden, 0);
}

// After a jump the screen shows what the same number of single steps
// shows, for every effect: the layer a show makes visible included.
TEST_F(TransitionAsyncTest, AJumpShowsWhatAsManySingleStepsShow) {
    for (int32_t id = 0; id < GetEffectCount(); ++id) {
        const vcEffectInfo* info = GetEffectInfo(id);
        if (!info || !info->step) continue;
        SCOPED_TRACE(id);
        // The screen after n steps of a show, by single steps or by one jump.
        auto shown = [&](bool jump, int32_t* n) {
            Ok("hidelayer", {1});
            SyncMirror();
            srand(7);
            srand48(7);
            const Kept handle = Start("showlayerfx", id);
            auto* draw = static_cast<vcAsyncDraw*>(GetAsyncDrawState()->asyncDrawList.head);
            const int32_t total = int32_t(QueryAsyncDraw(draw, ASYNCQUERY_FRAMECOUNT, nullptr));
            *n = std::min(total, std::max(2, total / 2));
            if (jump) {
                Ok("asyncdrawframe", {handle, *n});
            } else {
                for (int32_t i = 0; i < *n; ++i) Ok("asyncdrawframe", {handle});
            }
            const Frame picture = screen;
            Ok("cancelasyncdraw", {handle});
            return picture;
        };
        int32_t n = 0;
        const Frame stepped = shown(false, &n);
        if (n < 2) continue;  // nothing to jump over
        const Frame jumped = shown(true, &n);
        int differ = 0;
        for (size_t i = 0; i < stepped.size(); ++i) differ += stepped[i] != jumped[i];
        EXPECT_EQ(differ, 0) << "after " << n << " steps";
        // Something of the layer shows (the screen is black without it).
        EXPECT_GT(std::count_if(jumped.begin(), jumped.end(), [](uint32_t v) { return v != 0; }), 0)
            << "after " << n << " steps";
    }
}

TEST_F(TransitionAsyncTest, AMovedLayerIsFollowed) {
    Ok("hidelayer", {1});
    const Kept handle = Start("showlayerfx", 32);
    Ok("asyncdrawframe", {handle});
    Ok("setlayerstyle", {1, Options({{"x", 30}, {"y", 40}})});
    EXPECT_EQ(RunToEnd(handle), 5);
    EXPECT_EQ(screen[size_t(49 * kScreen + 49)], PictureColour(19, 9) & 0xFFFFFF);
    EXPECT_EQ(screen[size_t(6 * kScreen + 4)], 0u);
}

// The layer is replaced by one showing another brush, as the display
// routine's replace does: the transition goes on on the new layer.
TEST_F(TransitionAsyncTest, AReplacedLayerCarriesTheTransitionOn) {
    struct Case {
        int32_t brush, w, h;
        int32_t stepAfter, callsToEnd;
    } cases[] = {
        {2, 20, 10, 2, 4},  // same size: the same step, the images move over
        {3, 20, 20, 4, 7},  // 20 rows: 10 steps, step 2 of 5 becomes 4 of 10
    };
    for (const Case& c : cases) {
        MakePictureBrush(c.brush, c.w, c.h, false);
        Ok("hidelayer", {1});
        const Kept handle = Start("showlayerfx", 32);
        Ok("asyncdrawframe", {handle});
        Ok("asyncdrawframe", {handle});
        auto* draw = static_cast<vcAsyncDraw*>(GetAsyncDrawState()->asyncDrawList.head);
        ASSERT_EQ(QueryAsyncDraw(draw, ASYNCQUERY_CURRENTFRAME, nullptr), 2);
        const vcObjectId id{c.brush, nullptr};
        ASSERT_EQ(DisplayImageObject(L, {.replacePosition = 1, .objectType = OBJTYPE_BRUSH, .objectId = id, .x = 4,
                                         .y = 6, .flags = LAYERADD_REPLACE}),
                  0);
        ASSERT_EQ(CountLayers(bgpic), 1);
        void* layer = nullptr;
        QueryAsyncDraw(draw, ASYNCQUERY_LAYER, &layer);
        EXPECT_EQ(layer, Layer()) << c.brush;
        EXPECT_EQ(QueryAsyncDraw(draw, ASYNCQUERY_CURRENTFRAME, nullptr), c.stepAfter) << c.brush;
        EXPECT_NE(Layer()->displayPlacement->transitionImage, nullptr);
        EXPECT_EQ(RunToEnd(handle), c.callsToEnd) << c.brush;
        EXPECT_EQ(Layer()->hidden, 0);
        EXPECT_EQ(Layer()->displayPlacement->transitionImage, nullptr);
        EXPECT_EQ(screen[size_t((6 + c.h - 1) * kScreen + 4)], PictureColour(0, c.h - 1) & 0xFFFFFF) << c.brush;
    }
}

}  // namespace
}  // namespace transitiontest

namespace transitiontest {
namespace {

// A playing video layer forces the asynchronous form, which the command
// drives to its end itself: no handle, the layer hidden at the end.
TEST_F(TransitionAsyncTest, APlayingVideoLayerRunsToItsEndInsideTheCommand) {
    GetLayerMediaService()->isLayerVideoPlaying = [](const vcLayer* layer) {
        return layer->objectType == OBJTYPE_VIDEO ? 1 : 0;
    };
    vcImagePlacement* p = NewImagePlacement(0, 0, 30, 30, 20, 10);
    const vcObjectId video{1, nullptr};
    vcBitMap* frame = AllocColorBitMap(20, 10, 0, nullptr);
    RectFillBitMap(frame, 0, 0, 20, 10, 0xFF00FF00);
    ASSERT_EQ(AddLayer(L, OBJTYPE_VIDEO, &video, 30, 30, 20, 10, nullptr, nullptr, frame, nullptr, nullptr, p, -1, 0,
                       nullptr),
              0);
    int steps = 0;
    onFrame = [&](vcTransition* ctx) {
        EXPECT_EQ(ctx->forcedAsync, 1);
        ++steps;
    };
    Ok("hidelayerfx", {2, 32});
    *GetLayerMediaService() = DefaultLayerMediaService();
    EXPECT_EQ(GetStackTop(L), 0);
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(GetAsyncDrawState()->asyncDrawList.head, nullptr);
    EXPECT_EQ(bgpic->layers.tail->hidden, 1);
    EXPECT_EQ(bgpic->layers.tail->displayPlacement->transitionImage, nullptr);
}

}  // namespace
}  // namespace transitiontest
