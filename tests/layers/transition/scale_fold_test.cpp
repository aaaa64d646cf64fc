// TURNDOWN, ZOOMIN, ZOOMOUT, CRUSH and FLIP COIN step by step on whole
// pictures: the output starts as the old picture and after every step holds
// what the model's pieces, zoom rectangles and colour bands leave.
#include <gtest/gtest.h>

#include <string>

#include "layers/transition/scale_model.h"
#include "layers/transition/transition_fixture.h"

namespace transitiontest {
namespace {

using scalemodel::Rect;

class FoldStepTest : public TransitionTest {
protected:
    // Runs the effect straight on bitmaps (the output starts as the old
    // picture); every frame checked against the model's.
    std::string Check(int32_t id, int32_t speed, int32_t w, int32_t h, int32_t parameter) {
        const uint32_t colour = parameter == RANDOMPARAMETER ? 0u : uint32_t(parameter) & 0xFFFFFF;
        StepBench bench(L, id, speed, w, h, parameter);
        vcTransition& ctx = bench.ctx;
        std::string fault;
        if (bench.SetUp() != 0) fault = "set-up failed";
        int done = 0;
        int32_t k = 0;
        // One step per frame of the model, compared as the model goes.
        scalemodel::ForEachWholeFrame(id, speed, w, h, colour, OldColour, NewColour, [&](const scalemodel::Frame& f) {
            if (!fault.empty()) return;
            if (done) {
                fault = "the run is shorter than the model";
                return;
            }
            ++k;
            if (ctx.step(&ctx, &done) != 0) {
                fault = "step failed";
                return;
            }
            for (int32_t i = 0; i < w * h && fault.empty(); ++i)
                if (bench.At(i % w, i / w) != f[size_t(i)])
                    fault = "pixel " + std::to_string(i % w) + "," + std::to_string(i / w) + " of step " +
                            std::to_string(k);
        });
        if (fault.empty() && !done) fault = "the run is longer than the model";
        if (fault.empty() && ctx.stepCount != k) fault = "stepCount " + std::to_string(ctx.stepCount);
        return fault;
    }
};

TEST_F(FoldStepTest, TurnDownFollowsTheFold) {
    struct Case {
        int32_t id, speed, w, h;
    } cases[] = {{128, 20, 7, 100},  {129, 20, 7, 101}, {130, 20, 100, 5}, {131, 20, 101, 5},
                 {128, -1, 37, 23},  {129, -1, 37, 23}, {130, -1, 37, 23}, {131, -1, 37, 23},
                 {128, 3, 37, 23},   {131, 3, 37, 23},  {129, 0, 4, 3},    {130, 1000, 9, 9},
                 {128, -1, 640, 480}, {131, -1, 640, 480}};
    for (const Case& c : cases) EXPECT_EQ(Check(c.id, c.speed, c.w, c.h, 0), "") << c.id << " " << c.w << "x" << c.h;
}

TEST_F(FoldStepTest, TurnDownTopOnAHundredRows) {
    const auto steps = scalemodel::TurnDown(128, 20, 100);
    ASSERT_EQ(steps.size(), 5u);
    // The new top half in [0, 20), the old one in [20, 50).
    EXPECT_EQ(steps[0].size(), 2u);
    EXPECT_EQ(steps[0][1].at, 20);
    EXPECT_EQ(steps[0][1].count, 30);
    // The step before the middle draws the whole new top half, no old piece.
    ASSERT_EQ(steps[1].size(), 1u);
    EXPECT_EQ(steps[1][0].count, 50);
    for (size_t k : {2u, 3u, 4u}) EXPECT_EQ(steps[k][0].at, 50);
    EXPECT_EQ(steps[2][0].count, 10);
    EXPECT_EQ(steps[3][0].count, 30);
    EXPECT_EQ(steps[4][0].count, 50);
    const auto odd = scalemodel::TurnDown(129, 20, 101);
    EXPECT_EQ(odd[3][0].at, 101 - 80 + 1);
    EXPECT_EQ(odd[3][0].srcCount, 51);
}

TEST_F(FoldStepTest, ZoomInAndOutAroundTheCentre) {
    struct Case {
        int32_t id, speed, w, h, parameter;
    } cases[] = {{118, -1, 37, 23, 0x204060}, {118, 10, 40, 30, 0xFF00FF}, {118, 7, 23, 37, RANDOMPARAMETER},
                 {119, -1, 37, 23, 0},        {119, 10, 40, 30, 0},        {119, 100, 300, 400, 0},
                 {119, 3, 23, 37, 0},         {118, 0, 3, 2, 0x123456},    {118, -1, 640, 480, 0x102030},
                 {119, -1, 640, 480, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.id, c.speed, c.w, c.h, c.parameter), "") << c.id << " " << c.w << "x" << c.h;
    // The turning point keeps a picture of one line; a portrait keeps 3:4.
    const Rect turn = scalemodel::ZoomAt(40, 40, 30);
    EXPECT_EQ(turn.w, 1);
    EXPECT_EQ(turn.h, 1);
    const Rect portrait = scalemodel::ZoomAt(500, 300, 400);
    EXPECT_EQ(portrait.h, 100);
    EXPECT_EQ(portrait.w, 76);
}

TEST_F(FoldStepTest, CrushSqueezesTheOldPicture) {
    struct Case {
        int32_t id, speed, w, h;
    } cases[] = {{120, -1, 640, 4}, {121, -1, 37, 23}, {122, -1, 37, 23}, {123, 3, 37, 23},
                 {120, 0, 5, 3},    {121, -4, 5, 3},   {123, 1000, 9, 9}, {120, -1, 640, 480},
                 {123, -1, 640, 480}};
    for (const Case& c : cases) EXPECT_EQ(Check(c.id, c.speed, c.w, c.h, 0), "") << c.id << " " << c.w << "x" << c.h;
}

TEST_F(FoldStepTest, FlipCoinClosesAndOpens) {
    struct Case {
        int32_t id, speed, w, h, parameter;
    } cases[] = {{124, 30, 7, 100, 0x00FF00}, {124, -1, 37, 23, RANDOMPARAMETER}, {125, 5, 37, 23, 0x123456},
                 {126, -1, 37, 23, 0xFF0000}, {127, 7, 37, 23, 0x0000FF},          {124, 0, 3, 4, 0x808080},
                 {126, -1, 640, 480, 0x00FFFF}, {125, -1, 640, 480, 0x405060}};
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.id, c.speed, c.w, c.h, c.parameter), "") << c.id << " " << c.w << "x" << c.h;
}

}  // namespace
}  // namespace transitiontest
