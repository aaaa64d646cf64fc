// The gates, flows, slide, strange push and card step by step onto a
// bitmap: every frame against moving_model.h at sizes and speeds where the
// families' limits bite (also masked, and the flows hiding straight onto
// the output), the step sizes and edges their geometry names, and
// allocation failures at set-up.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/runtime/memory.h"
#include "layers/transition/moving_model.h"
#include "layers/transition/transition_draw.h"
#include "layers/transition/transition_fixture.h"
#include "layers/transition/transition_registry.h"
#include "surface/bitmap.h"

namespace transitiontest {
namespace {

bool Visible(int32_t x, int32_t y) { return (x + y) % 3 != 0; }

struct Params {
    int32_t id, speed, w, h;
    bool reverse = false, masked = false;
    int32_t parameter = RANDOMPARAMETER;
};

class MovingStepTest : public TransitionTest {
protected:
    // A context drawing onto its own w x h bitmap, which starts as the old
    // picture.
    vcTransition Context(const Params& r) {
        vcTransition ctx{};
        ctx.vm = L;
        ctx.effect = r.id;
        ctx.speed = ctx.speedGiven = r.speed;
        ctx.parameter = r.parameter;
        ctx.reverse = r.reverse;
        ctx.width = ctx.targetWidth = r.w;
        ctx.height = ctx.targetHeight = r.h;
        ctx.newImage = AllocColorBitMap(r.w, r.h, 0, nullptr);
        ctx.oldImage = AllocColorBitMap(r.w, r.h, 0, nullptr);
        ctx.destBitMap = AllocColorBitMap(r.w, r.h, 0, nullptr);
        if (r.masked) ctx.newMask = AllocMask(ctx.newImage, r.w, r.h, 1, nullptr, 0);
        for (int32_t y = 0; y < r.h; ++y)
            for (int32_t x = 0; x < r.w; ++x) {
                WritePixelBitMap(ctx.newImage, x, y, NewColour(x, y), 0);
                WritePixelBitMap(ctx.oldImage, x, y, OldColour(x, y), 0);
                WritePixelBitMap(ctx.destBitMap, x, y, OldColour(x, y), 0);
                if (r.masked && Visible(x, y)) WritePixelBitMap(ctx.newMask, x, y, MASKVISIBLE, 1);
            }
        ctx.step = GetEffectInfo(r.id)->step;
        ctx.cleanup = GetEffectInfo(r.id)->cleanup;
        return ctx;
    }
    void Free(vcTransition& ctx) {
        if (ctx.state && ctx.cleanup) ctx.cleanup(&ctx, 1);
        FreeHostMem(ctx.state);
        if (ctx.newMask) FreeMask(ctx.newMask);
        FreeColorBitMap(ctx.newImage);
        FreeColorBitMap(ctx.oldImage);
        FreeColorBitMap(ctx.destBitMap);
    }
    // Every frame against the model; the first difference, or "".
    std::string Check(const Params& r) {
        vcTransition ctx = Context(r);
        const movemodel::Colour fresh = [](int32_t x, int32_t y) { return NewColour(x, y) & 0xFFFFFF; };
        const movemodel::Colour old = [](int32_t x, int32_t y) { return OldColour(x, y) & 0xFFFFFF; };
        const movemodel::Visible visible = [&](int32_t x, int32_t y) { return !r.masked || Visible(x, y); };
        const movemodel::Visible none = [](int32_t, int32_t) { return false; };
        const uint32_t colour = r.parameter == RANDOMPARAMETER ? 0u : uint32_t(r.parameter) & 0xFFFFFF;
        const movemodel::Steps steps = movemodel::Model(r.id, r.speed, r.w, r.h, r.reverse, false, r.masked, colour);
        movemodel::Canvas canvas(r.w, r.h, 0, 0, r.w, r.h, old, none);
        std::string fault;
        if (ctx.step(&ctx, nullptr) != 0) fault = "set-up failed";
        ctx.phase = 1;
        size_t k = 0;
        for (int done = 0; !done && fault.empty(); ++k) {
            if (k == steps.size()) {
                fault = "the run is longer than the model";
                break;
            }
            if (ctx.step(&ctx, &done) != 0) fault = "step failed";
            canvas.Step(steps[k], fresh, old, visible);
            for (int32_t i = 0; i < r.w * r.h && fault.empty(); ++i)
                if ((ReadMaskOrPixel(ctx.destBitMap, i % r.w, i / r.w, 0) & 0xFFFFFF) != canvas.shown[size_t(i)])
                    fault = "pixel " + std::to_string(i % r.w) + "," + std::to_string(i / r.w) + " of step " +
                            std::to_string(k + 1);
        }
        if (fault.empty() && k != steps.size()) fault = "the run is shorter than the model";
        if (fault.empty() && ctx.stepCount != int32_t(k)) fault = "stepCount " + std::to_string(ctx.stepCount);
        // The last frame is the new picture.
        for (int32_t i = 0; i < r.w * r.h && fault.empty(); ++i) {
            const int32_t x = i % r.w, y = i / r.w;
            if ((ReadMaskOrPixel(ctx.destBitMap, x, y, 0) & 0xFFFFFF) != (visible(x, y) ? fresh(x, y) : old(x, y)))
                fault = "the last frame at " + std::to_string(x) + "," + std::to_string(y);
        }
        Free(ctx);
        return fault;
    }
};

TEST_F(MovingStepTest, EveryFrameMatchesTheModel) {
    for (int32_t id : movemodel::AllIds()) {
        const bool partial = !movemodel::WholePicture(id);
        for (auto [w, h] : {std::pair{37, 23}, std::pair{23, 41}, std::pair{101, 7}, std::pair{3, 2}, std::pair{1, 1}})
            for (int32_t speed : {-1, -2, -3, 0, 5, 1000}) {
                EXPECT_EQ(Check({id, speed, w, h, false, false, 0xFF0000}), "")
                    << id << " " << w << "x" << h << " " << speed;
                if (!partial) continue;
                EXPECT_EQ(Check({id, speed, w, h, false, true}), "") << id << " masked " << w << "x" << h << " " << speed;
            }
    }
    // A flow taken off a layer straight onto the output ends with the new
    // picture, which is what lies under the layer.
    for (int32_t id : {70, 71, 72, 73})
        for (int32_t speed : {-1, 4})
            EXPECT_EQ(Check({id, speed, 37, 23, true}), "") << id << " reversed " << speed;
}

TEST_F(MovingStepTest, StepSizesAndEdges) {
    struct Case {
        int32_t id, w, h, speed;
        int32_t stepSize, stepCount;
    } cases[] = {
        {74, 5, 101, 10, 10, 6},     // upper 41, lower 60: see below
        {75, 5, 101, 10, 10, 5},     // the halves meet after 5 steps
        {76, 160, 5, -1, 2, 40},     // 160 / 80
        {70, 5, 1000, -2, 30, 34},   // 1000 / 20 = 50, at most 30
        {72, 1000, 5, -2, 30, 34},   // 1000 / 10 = 100, at most 30
        {71, 5, 100, -1, 2, 50},     // 100 / 50
        {73, 90, 5, -3, 1, 90},      // 90 / 80
        {99, 330, 5, -1, 6, 55},     // 330 / 60 = 5, made even
        {100, 5, 100, 1, 2, 50},     // a step of 1 becomes 2
        {101, 600, 5, -1, 10, 120},  // 2 x 600 / 10
        {104, 5, 100, 1000, 30, 7},  // at most 30
        {111, 50, 101, -1, 1, 101},  // max(50, 101) / 60
        {112, 600, 90, -1, 10, 9},   // the larger side leads, the height counts
    };
    for (const Case& c : cases) {
        vcTransition ctx = Context({c.id, c.speed, c.w, c.h});
        ASSERT_EQ(ctx.step(&ctx, nullptr), 0) << c.id;
        EXPECT_EQ(ctx.speed, c.stepSize) << c.id;
        EXPECT_EQ(ctx.stepCount, c.stepCount) << c.id;
        if (c.id == 74) {
            const auto* gate = static_cast<const vcGateEdges*>(ctx.state);
            EXPECT_EQ(gate->upper, 41);
            EXPECT_EQ(gate->lower, 60);
            // The first step uncovers rows [41, 60): bands [41, 51) and [50, 60).
            int done = 0;
            ctx.phase = 1;
            ASSERT_EQ(ctx.step(&ctx, &done), 0);
            for (int32_t y : {40, 41, 50, 59, 60}) {
                const bool fresh = y >= 41 && y < 60;
                // The old halves hang above and below: rows [0, 50) from -9, rows [50, 101) from 60.
                const uint32_t want = fresh ? NewColour(2, y) : OldColour(2, y < 41 ? y + 9 : y - 10);
                EXPECT_EQ(ReadMaskOrPixel(ctx.destBitMap, 2, y, 0), want & 0xFFFFFF) << y;
            }
        }
        Free(ctx);
    }
}

TEST_F(MovingStepTest, CardTopOnAnOddHeightTurnsAtFifty) {
    vcTransition ctx = Context({111, 10, 4, 101});
    ASSERT_EQ(ctx.step(&ctx, nullptr), 0);
    ctx.phase = 1;
    int done = 0;
    // Steps 1-4 (pos 10 .. 40) show the new picture's rows from pos on at
    // the top; step 5 (pos 50 = 101 / 2) is past the middle: rows from 51.
    for (int32_t k = 1; k <= 5; ++k) {
        ASSERT_EQ(ctx.step(&ctx, &done), 0);
        const int32_t row = k < 5 ? 10 * k : 51;
        EXPECT_EQ(ReadMaskOrPixel(ctx.destBitMap, 1, 0, 0), NewColour(1, row) & 0xFFFFFF) << k;
    }
    Free(ctx);
}

TEST_F(MovingStepTest, SlideLeftLeavesTheColourBehind) {
    vcTransition ctx = Context({101, 10, 100, 4, false, false, 0xFF0000});
    ASSERT_EQ(ctx.step(&ctx, nullptr), 0);
    ctx.phase = 1;
    int done = 0;
    for (int32_t k = 1; k <= 11; ++k) {
        ASSERT_EQ(ctx.step(&ctx, &done), 0);
        // The old picture has moved right by 10 k; red fills where it was.
        if (k <= 10) {
            EXPECT_EQ(ReadMaskOrPixel(ctx.destBitMap, 10 * k - 1, 1, 0), 0xFF0000u) << k;
            if (k < 10) {
                EXPECT_EQ(ReadMaskOrPixel(ctx.destBitMap, 10 * k, 1, 0), OldColour(0, 1) & 0xFFFFFF) << k;
            }
        }
    }
    // Step 11: the new picture's first 10 columns at the right, red before them.
    EXPECT_EQ(ReadMaskOrPixel(ctx.destBitMap, 89, 1, 0), 0xFF0000u);
    EXPECT_EQ(ReadMaskOrPixel(ctx.destBitMap, 90, 1, 0), NewColour(0, 1) & 0xFFFFFF);
    Free(ctx);
}

// Every allocation of a set-up failing in turn: the command reports the
// family's code and leaves the display and the brush as they were.
TEST_F(MovingStepTest, FailedAllocationsGiveTheirCodes) {
    struct Case {
        int32_t id;
        bool masked, alpha;
        std::set<int32_t> codes;
    } cases[] = {
        {70, false, false, {ERR_MEM, ERR_BITMAP}},
        {73, true, false, {ERR_MEM, ERR_BITMAP}},
        {99, false, false, {ERR_MEM, ERR_BITMAP, ERR_ALLOCMASK}},
        {100, false, true, {ERR_MEM, ERR_BITMAP, ERR_ALLOCALPHA}},
    };
    for (const Case& c : cases) {
        MakePictureBrush(1, 20, 10, c.masked);
        if (c.alpha) {
            Brush(1)->alpha = AllocAlphaChannel(20, 10, 0, nullptr, 0);
            FillAlphaRect(Brush(1)->alpha, 0, 0, 20, 10, 200);
        }
        std::set<int32_t> seen;
        for (int32_t n = 1; n <= 40; ++n) {
            SyncMirror();
            const Frame before = screen;
            FailHostAllocationAt(n);
            const vcErrorCode err = Call("displaybrushfx", {1, 5, 5, Options({{"type", c.id}})});
            FailHostAllocationAt(0);
            EXPECT_EQ(Brush(1)->lockCount, 0u) << c.id << " " << n;
            if (err == 0) continue;
            seen.insert(err);
            EXPECT_EQ(screen, before) << c.id << " " << n;
        }
        EXPECT_EQ(seen, c.codes) << c.id;
    }
}

}  // namespace
}  // namespace transitiontest
