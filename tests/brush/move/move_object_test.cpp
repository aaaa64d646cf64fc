// Moving objects across the display: brushes drawn over a saved copy of
// the picture, sprites through their screen entries, anims and layers as
// layers; synchronous moves run on a closed display whose frame wait never
// sleeps, async moves are stepped with AsyncDrawFrame.
#include <gtest/gtest.h>

#include "brush/brush_fixture.h"
#include "brush/move/move_commands.h"
#include "brush/move/move_job.h"
#include "brush/sprite/screen_sprites.h"
#include "brush/sprite/sprite.h"
#include "brush/sprite/sprite_library.h"
#include "scene/async_draw.h"
#include "scene/layer_list.h"
#include "scene/screen_entry.h"

namespace brushtest {
namespace {

class MoveObjects : public BrushAndBGPicTest {
protected:
    void SetUp() override {
        BrushAndBGPicTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenSpriteLibrary(L), 0);
        ASSERT_EQ(OpenMoveObjectLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        FreeAllAsyncDraws(L);
        FreeDisplayLayers(L, bgpic, 1, 1);
        display->layersOn = 0;
        FreeAllSprites(L);
        FreeAllAnims(L);
        BrushAndBGPicTest::TearDown();
    }
    // Brush 1: 10 x 10 red.
    void MakeBrush() { Ok("createbrush", {1, 10, 10, double(RED)}); }
    // The left edge of the red square in the display's picture.
    int32_t RedLeft() { return Box(display->backgroundBuffer, RED)[0]; }
    vcErrorCode Step(Arg handle) { return Call("asyncdrawframe", {handle}); }
};

TEST_F(MoveObjects, AnAsyncBrushMoveStepsFifteenPixelsAFrameAndLocksTheBrush) {
    MakeBrush();
    Ok("createbrush", {2, 64, 64, double(BLUE)});
    Ok("displaybrush", {2, 0, 0});  // the picture the brush moves over
    Ok("movebrush", {1, 0, 0, 100, 0, Options({{"speed", FASTSPEED}, {"async", 1}})});
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    const Pointer handle{GetUserData(L, 1)};
    EXPECT_EQ(RedLeft(), -1);  // the brush shows with the first frame
    const auto* job = static_cast<const vcMoveJob*>(static_cast<vcAsyncDraw*>(handle.p)->user);
    for (int k = 1; k <= 6; ++k) {
        ASSERT_EQ(Step(handle), 0);
        EXPECT_EQ(Num(1), 0);
        EXPECT_EQ(job->x, 15 * k);
        // The picture is 64 wide.
        if (15 * k + 9 < 64) {
            EXPECT_EQ(Box(display->backgroundBuffer, RED), (std::vector<int32_t>{15 * k, 0, 15 * k + 9, 9})) << k;
        }
        // Where the brush was, the saved picture is back (inside the
        // picture: a point past its right edge reads nothing).
        if (15 * k - 1 < 64) {
            EXPECT_EQ(Picture(15 * k - 1, 5), BLUE) << k;
        }
        EXPECT_EQ(Call("freebrush", {1}), ERR_LOCKEDOBJ);
    }
    ASSERT_EQ(Step(handle), 0);
    EXPECT_EQ(job->x, 100);
    EXPECT_EQ(RedLeft(), -1);
    // The call after the last step ends the object and frees the brush.
    ASSERT_EQ(Step(handle), 0);
    EXPECT_EQ(Num(1), 1);
    EXPECT_EQ(Step(handle), ERR_FINDARRAY);
    Ok("freebrush", {1});
}

TEST_F(MoveObjects, RefusalsAndLookups) {
    MakeBrush();
    Ok("createsprite", {1, BRUSH, 1});
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
    } cases[] = {
        {"movebrush", {1, 0, 0, 50, 0, Options({{"speed", 0}})}, ERR_WRONGUSAGE},
        {"movebrush", {1, 0, 0, 50, 0, -4}, ERR_WRONGUSAGE},
        {"movebrush", {9, 0, 0, 50, 0}, ERR_FINDBRUSH},
        {"moveanim", {9, 0, 0, 50, 0}, ERR_FINDANIM},
        {"movetextobject", {9, 0, 0, 50, 0}, ERR_FINDTEXTOBJECT},
        {"movesprite", {9, 0, 0, 50, 0}, ERR_FINDSPRITE},
        {"movelayer", {1, 0, 0, 50, 0}, ERR_NOLAYERS},
        {"movebrush", {1, 0, 0, 50, 0, 1, 2, 3}, ERR_TOOMANYARGS},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
    const struct {
        uint32_t kind;
        vcErrorCode code;
    } outputs[] = {{OUTPUTKIND_MASK, ERR_SELECTMASK}, {OUTPUTKIND_ALPHA, ERR_SELECTALPHACHANNEL},
                   {OUTPUTKIND_BGPIC, ERR_SELECTBG}};
    for (const auto& o : outputs) {
        display->outputKind = o.kind;
        EXPECT_EQ(Call("movebrush", {1, 0, 0, 50, 0}), o.code) << o.kind;
    }
    display->outputKind = OUTPUTKIND_DISPLAY;
    display->refreshInProgress = 1;
    EXPECT_EQ(Call("movebrush", {1, 0, 0, 50, 0}), ERR_BEGINREFRESH);
    display->refreshInProgress = 0;
    display->layersOn = 1;
    EXPECT_EQ(Call("movesprite", {1, 0, 0, 50, 0}), ERR_LAYERSOFF);
    EXPECT_EQ(Call("movelayer", {3, 0, 0, 50, 0}), ERR_LAYERRANGE);
    display->layersOn = 0;
    // Start and end in one place: nothing is drawn, the brush is free.
    presented.clear();
    Ok("movebrush", {1, 20, 20, 20, 20});
    EXPECT_TRUE(presented.empty());
    EXPECT_EQ(RedLeft(), -1);
    Ok("freebrush", {1});
}

TEST_F(MoveObjects, ASynchronousMoveEndsAtTheEndPoint) {
    MakeBrush();
    struct Case {
        std::vector<Arg> args;
        std::vector<int32_t> box;
    } cases[] = {
        {{1, 0, 0, 40, 30}, {40, 30, 49, 39}},
        {{1, 40, 30, 5, 2, Options({{"fx", MOVEFX_SINE}})}, {5, 2, 14, 11}},  // a diagonal wave is a line
        {{1, 0, 20, 50, 20, Options({{"fx", MOVEFX_SINE}})}, {50, 20, 59, 29}},
        {{1, 50, 20, 0, 20, Options({{"fx", MOVEFX_UPPERCURVE}})}, {0, 20, 9, 29}},
        {{1, 0, 5, 30, 5, FASTSPEED, MOVEFX_BOUNCE}, {30, 5, 39, 14}},
        {{1, 30, 5, 0, 50, SLOWSPEED, MOVEFX_DAMPED}, {0, 50, 9, 59}},
        {{1, 0, 5, 30, 5, 3, MOVEFX_SMOOTHOUT}, {30, 5, 39, 14}},
        // The largest speed: one step to the end, its slowing down counted
        // without overflow.
        {{1, 0, 5, 30, 5, Options({{"speed", 2147483647.0}})}, {30, 5, 39, 14}},
        {{1, 30, 5, 0, 5, 2147483647.0, MOVEFX_SMOOTHOUT}, {0, 5, 9, 14}},
    };
    for (const Case& c : cases) {
        Ok("movebrush", c.args);
        EXPECT_EQ(Box(display->backgroundBuffer, RED), c.box);
        // Only the brush's last place stays red.
        RectFillBitMap(display->backgroundBuffer, 0, 0, 64, 64, 0);
    }
    Ok("freebrush", {1});
}

// The path of a move, step by step, from the mover's own core.
std::vector<int32_t> Majors(int32_t effect, int32_t from, int32_t to, int32_t speed) {
    vcMoveJob job{};
    job.effect = effect;
    job.unit = job.speed = speed;
    job.x = from;
    job.endX = to;
    job.decelDistance = 6 * speed;
    job.decelStep = std::max(1, (speed + 5) / 10);
    EXPECT_EQ(BuildMovePath(&job, from, 0, to, 0), 0);
    std::vector<int32_t> xs;
    int done = 0;
    while (!done && xs.size() < 1000) {
        AdvanceMove(&job, &done);
        xs.push_back(job.x);
        EXPECT_EQ(job.y, 0);
    }
    FreeHostMem(job.path);
    return xs;
}
// The places where the direction turned, then the last place.
std::vector<int32_t> Turns(const std::vector<int32_t>& xs) {
    std::vector<int32_t> places{xs[0]};
    for (int32_t x : xs)
        if (x != places.back()) places.push_back(x);  // a clamped step may stay put
    std::vector<int32_t> turns;
    for (size_t i = 1; i + 1 < places.size(); ++i)
        if ((places[i] - places[i - 1]) * (places[i + 1] - places[i]) < 0) turns.push_back(places[i]);
    turns.push_back(places.back());
    return turns;
}

TEST_F(MoveObjects, BounceAndDampedStopsOvershootAndComeBack) {
    constexpr int s = 10;
    struct Case {
        int32_t effect, from, to;
        std::vector<int32_t> turns;
    } cases[] = {
        {MOVEFX_BOUNCE, 0, 100, {100 + 16 * s, 100 - 8 * s, 100 + 4 * s, 100 - 2 * s, 100 + s, 100}},
        {MOVEFX_BOUNCE, 300, 100, {100 - 16 * s, 100 + 8 * s, 100 - 4 * s, 100 + 2 * s, 100 - s, 100}},
        {MOVEFX_DAMPED, 0, 100, {100 + 8 * s, 100}},
        {0, 0, 95, {95}},
    };
    for (const Case& c : cases) EXPECT_EQ(Turns(Majors(c.effect, c.from, c.to, s)), c.turns) << c.effect;
    // The smooth stop slows down near the end.
    const std::vector<int32_t> smooth = Majors(MOVEFX_SMOOTHOUT, 0, 200, 20);
    EXPECT_EQ(smooth.back(), 200);
    EXPECT_LT(smooth[smooth.size() - 2] - smooth[smooth.size() - 3], 20);
    EXPECT_EQ(ReduceSpeed(20, 4, 0), 15);
    EXPECT_EQ(ReduceSpeed(-20, 2, 0), -10);
    EXPECT_EQ(ReduceSpeed(3, 5, 1), 1);
    EXPECT_EQ(ReduceSpeed(-3, 5, 1), -1);
}

TEST_F(MoveObjects, APathTooLongOrWithoutMemoryIsRefused) {
    MakeBrush();
    EXPECT_EQ(Call("movebrush", {1, -2000000000, 0, 2000000000, 0}), ERR_MEM);
    FailHostAllocationAt(2);  // the job, then the path
    EXPECT_EQ(Call("movebrush", {1, 0, 0, 50, 0}), ERR_MEM);
    FailHostAllocationAt(0);
    Ok("freebrush", {1});
}

TEST_F(MoveObjects, AFailedStepEndsASynchronousMoveAndUnlocksTheAnim) {
    vcObjectId id{3, nullptr};
    vcAnim* anim = nullptr;
    // Frames of a file anim are decoded per step; without a decoder the
    // first step fails.
    ASSERT_EQ(AllocAnim(&id, 8, 8, nullptr, nullptr, nullptr, nullptr, 2, 0xFFFFFFFF, 0, 1, 0, &anim), 0);
    EXPECT_EQ(Call("moveanim", {3, 0, 0, 40, 0}), ERR_LOADFRAME);
    EXPECT_EQ(anim->playCount, 0);
}

TEST_F(MoveObjects, SpritesMoveThroughTheirScreenEntryAndStepFrames) {
    Ok("createbrush", {2, 30, 10, double(RED)});
    RectFillBitMap(Brush(2)->bitmap, 10, 0, 10, 10, GREEN);
    RectFillBitMap(Brush(2)->bitmap, 20, 0, 10, 10, BLUE);
    Ok("createsprite", {1, BRUSH, 2, 10, 10, 3});
    // Frames change every step with an anim speed of 0.
    Ok("movesprite", {1, 0, 0, 40, 20, Options({{"speed", 5}, {"animspeed", 0}, {"async", 1}})});
    const Pointer handle{GetUserData(L, 1)};
    vcScreenEntry* e = nullptr;
    ASSERT_EQ(FindSpriteOnScreen({1, nullptr}, &e, nullptr), 0);
    EXPECT_EQ(e->frame, 1);
    std::vector<int32_t> frames;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Step(handle), 0);
        frames.push_back(e->frame);
    }
    // Each step shows the frame that is due, then the next one is.
    EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 3, 1}));
    EXPECT_EQ(e->x, 20);
    EXPECT_EQ(Call("freesprite", {1}), ERR_LOCKEDOBJ);
    EXPECT_EQ(Call("removesprites"), ERR_LOCKEDOBJ);
    Ok("finishasyncdraw", {handle});
    // A synchronous move leaves the sprite at the end, over the picture.
    Ok("movesprite", {1, 40, 20, 10, 30});
    EXPECT_EQ((std::vector<int32_t>{e->x, e->y}), (std::vector<int32_t>{10, 30}));
    EXPECT_EQ(Box(display->backgroundBuffer, RED), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_NE(Composed(15, 35), 0u);
    Ok("freesprite", {1});
}

TEST_F(MoveObjects, AnEmbeddedMoveIsDrivenAndFreedByItsCaller) {
    vcBitMap* picture = AllocColorBitMap(8, 8, 0, nullptr);
    RectFillBitMap(picture, 0, 0, 8, 8, GREEN);
    vcMoveJob job{};
    job.L = L;
    job.embedded = 1;
    job.objectType = MOVEOBJ_IMAGE;
    job.image = picture;
    job.width = job.height = 8;
    job.x = job.endX = 20;  // one point: the move starts 10 up and left
    job.y = job.endY = 20;
    job.speed = 4;
    job.frameDelay = NORMALSPEED;
    // An embedding engine runs inside its own checks.
    display->refreshInProgress = 1;
    ASSERT_EQ(RunMoveObject(&job), 0);
    display->refreshInProgress = 0;
    EXPECT_EQ((std::vector<int32_t>{job.x, job.y}), (std::vector<int32_t>{10, 10}));
    int done = 0, steps = 0;
    while (!done && steps < 10) {
        ASSERT_EQ(MoveStep(&job, &done), 0);
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(Box(display->backgroundBuffer, GREEN), (std::vector<int32_t>{20, 20, 27, 27}));
    FreeMoveJob(&job);
    EXPECT_EQ(job.work, nullptr);
    FreeColorBitMap(picture);
}

TEST_F(MoveObjects, WithLayersOnObjectsMoveAsLayers) {
    display->layersOn = 1;
    MakeTestAnim({2, nullptr}, 4, 4, {GREEN, BLUE});
    MakeBrush();
    Ok("displaybrush", {1, 0, 0});
    // An anim not shown gets a layer at the end of the stack.
    Ok("moveanim", {2, 0, 40, 30, 40});
    ASSERT_EQ(CountLayers(bgpic), 2);
    vcLayer* animLayer = GetLayerByIndex(bgpic, 2);
    EXPECT_EQ(animLayer->objectType, OBJTYPE_ANIM);
    EXPECT_EQ(animLayer->basePlacement->x, 30);
    // The brush's own layer moves; the picture below stays black.
    Ok("movebrush", {1, 0, 0, 20, 10});
    EXPECT_EQ(CountLayers(bgpic), 2);
    EXPECT_EQ(GetLayerByIndex(bgpic, 1)->basePlacement->x, 20);
    EXPECT_EQ(Box(display->compositionBuffer, RED), (std::vector<int32_t>{20, 10, 29, 19}));
    EXPECT_EQ(Picture(25, 15), 0u);
    // MoveLayer by position, with offsets from where the layer stands.
    Ok("movelayer", {1, 100000, 100000, 100005, 99990});
    EXPECT_EQ(GetLayerByIndex(bgpic, 1)->basePlacement->x, 25);
    EXPECT_EQ(GetLayerByIndex(bgpic, 1)->basePlacement->y, 0);
}

}  // namespace
}  // namespace brushtest
