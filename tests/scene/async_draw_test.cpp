// Async draws made by a fake producer: frame stepping, jumps, finishing,
// cancelling, and the producer's data freed exactly once.
#include "scene/async_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/graphics/graphics_fixture.h"
#include "surface/display.h"

namespace graphicstest {
namespace {

using vctest::Pointer;

// A producer of `total` frames: each step draws the next one and sets the
// state word after the last.
struct FakeProducer {
    int32_t total = 3;
    int32_t current = 0;
    int steps = 0, finishes = 0, frees = 0, redraws = 0;
    int32_t freeArg = -1, finishArg = -1, jumpedTo = 0;
    vcErrorCode jumpError = 0;
    std::vector<intptr_t> outputSteps;  // the arguments of query 8
    int layerAsks = 0;
    intptr_t busy = 0;  // the answer to the busy query

    static int32_t Step(void* user, uint32_t* state) {
        auto* p = static_cast<FakeProducer*>(user);
        ++p->steps;
        if (++p->current >= p->total) *state = 1;
        return 0;
    }
    static void Finish(void* user, int32_t arg) {
        auto* p = static_cast<FakeProducer*>(user);
        ++p->finishes;
        p->finishArg = arg;
        p->current = p->total;
    }
    static void Free(void* user, int32_t arg) {
        auto* p = static_cast<FakeProducer*>(user);
        ++p->frees;
        p->freeArg = arg;
    }
    static intptr_t Query(int32_t code, void* arg, void* user) {
        auto* p = static_cast<FakeProducer*>(user);
        switch (code) {
        case ASYNCQUERY_FRAMECOUNT: return p->total;
        case ASYNCQUERY_CURRENTFRAME: return p->current;
        case ASYNCQUERY_JUMP:
            if (p->jumpError) return p->jumpError;
            p->current = p->jumpedTo = *static_cast<int32_t*>(arg);
            return 0;
        case ASYNCQUERY_REDRAW: ++p->redraws; return 0;
        case ASYNCQUERY_OUTPUTSTEP: p->outputSteps.push_back(reinterpret_cast<intptr_t>(arg)); return 0;
        case ASYNCQUERY_LAYER: ++p->layerAsks; return 0;
        case ASYNCQUERY_BUSY: return p->busy;
        default: return 0;
        }
    }
};

class AsyncDraws : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        display = NewDisplay(1, 32, 24);
    }
    void TearDown() override {
        FreeAllAsyncDraws(L);  // before the fake producer goes
        GraphicsTest::TearDown();
    }
    // A new async draw of the fake on the current display, as a script id.
    Pointer Add(uint32_t kind = ADF_FX, FakeProducer* p = nullptr) {
        vcAsyncDraw* handle = nullptr;
        EXPECT_EQ(AddAsyncDraw(kind, FakeProducer::Step, nullptr, FakeProducer::Finish, FakeProducer::Free,
                               FakeProducer::Query, p ? p : &producer, &handle),
                  0);
        return Pointer{handle};
    }
    double Frame(const std::vector<Arg>& args) {
        EXPECT_EQ(Call("asyncdrawframe", args), 0);
        return Num(1);
    }
    vcDisplay* display = nullptr;
    FakeProducer producer;
};

TEST_F(AsyncDraws, StepsToTheLastFrameThenFinishesAndIsGone) {
    const Pointer id = Add();
    EXPECT_EQ(Frame({id}), 0);
    EXPECT_EQ(Frame({id}), 0);
    EXPECT_EQ(Frame({id}), 0);  // draws the last frame and sets the state
    EXPECT_EQ(producer.steps, 3);
    EXPECT_EQ(Frame({id}), 1);  // finished: final state, record deleted
    EXPECT_EQ(producer.finishes, 1);
    EXPECT_EQ(producer.frees, 1);
    EXPECT_EQ(producer.freeArg, 1);
    EXPECT_EQ(Call("asyncdrawframe", {id}), ERR_FINDARRAY);
    EXPECT_EQ(Call("asyncdrawframe", {7}), ERR_FINDASYNCDRAW);
    EXPECT_EQ(producer.frees, 1);
}

TEST_F(AsyncDraws, OnlyABusyTransitionHoldsThePicture) {
    FakeProducer mover;
    mover.busy = 1;
    Add(ADF_MOVEOBJECT, &mover);
    EXPECT_EQ(QueryAsyncDrawBusy(), 0);  // a busy mover is not asked
    Add();
    EXPECT_EQ(QueryAsyncDrawBusy(), 0);
    producer.busy = 2;
    EXPECT_EQ(QueryAsyncDrawBusy(), 2);
    FreeAllAsyncDraws(L);  // before the mover goes
}

TEST_F(AsyncDraws, RefusalsByDisplayOutputAndLayers) {
    const Pointer id = Add();
    vcDisplay* other = NewDisplay(2, 32, 24);
    GetDisplayListState()->currentDisplay = other;
    EXPECT_EQ(Call("asyncdrawframe", {id}), ERR_ADFWRONGDISP);
    GetDisplayListState()->currentDisplay = display;
    EXPECT_EQ(Call("asyncdrawframe", {id, 2}), ERR_NOLAYERS);
    // Off-screen selections refuse as the other display commands do.
    display->outputKind = OUTPUTKIND_MASK;
    EXPECT_EQ(Call("asyncdrawframe", {id}), ERR_SELECTMASK);
    display->outputKind = OUTPUTKIND_DISPLAY;
    EXPECT_EQ(producer.steps, 0);
    EXPECT_EQ(producer.frees, 0);
}

TEST_F(AsyncDraws, AStepIntoASelectedPictureIsBracketed) {
    const Pointer id = Add();
    EXPECT_EQ(Frame({id}), 0);
    EXPECT_TRUE(producer.outputSteps.empty());
    display->outputKind = OUTPUTKIND_BGPIC;
    EXPECT_EQ(Frame({id}), 0);
    EXPECT_EQ(producer.outputSteps, (std::vector<intptr_t>{1, 0}));
    EXPECT_EQ(producer.layerAsks, 1);
    EXPECT_EQ(producer.steps, 2);
    display->outputKind = OUTPUTKIND_DISPLAY;
}

TEST_F(AsyncDraws, FrameNumbersWithLayersOn) {
    display->layersOn = 1;
    producer.total = 5;
    const Pointer id = Add();
    EXPECT_EQ(Frame({id, 1}), 0);  // the next frame: one step
    EXPECT_EQ(producer.steps, 1);
    EXPECT_EQ(Frame({id, 1}), 0);  // the current frame: nothing drawn
    EXPECT_EQ(producer.steps, 1);
    EXPECT_EQ(Frame({id, 4}), 0);  // a jump, then a redraw
    EXPECT_EQ(producer.jumpedTo, 4);
    EXPECT_EQ(producer.redraws, 1);
    EXPECT_EQ(Call("asyncdrawframe", {id, 6}), ERR_ANIMFRAME);
    producer.jumpError = ERR_ANIMFRAME;
    EXPECT_EQ(Call("asyncdrawframe", {id, 2}), ERR_ANIMFRAME);
    producer.jumpError = 0;
    EXPECT_EQ(Frame({id, 2}), 0);  // back: a jump too
    EXPECT_EQ(producer.jumpedTo, 2);
    EXPECT_EQ(Frame({id, 5}), 1);  // a jump to the last frame sets the state
    EXPECT_EQ(Frame({id, 0}), 1);  // finished: deleted
    EXPECT_EQ(producer.frees, 1);
    EXPECT_EQ(Call("asyncdrawframe", {id, 1}), ERR_FINDARRAY);
}

TEST_F(AsyncDraws, FinishAndCancelFreeOnceWithTheirArgument) {
    struct Case {
        const char* command;
        int stepsFirst;
        int finishes;
        int32_t freeArg;
    };
    const Case cases[] = {
        {"finishasyncdraw", 1, 1, 0},
        {"finishasyncdraw", 3, 1, 1},  // after the last frame: the state word
        {"cancelasyncdraw", 1, 0, 0},
    };
    for (const Case& c : cases) {
        producer = FakeProducer{};
        const Pointer id = Add();
        for (int i = 0; i < c.stepsFirst; ++i) Frame({id});
        Ok(c.command, {id});
        EXPECT_EQ(producer.finishes, c.finishes) << c.command;
        EXPECT_EQ(producer.frees, 1) << c.command;
        EXPECT_EQ(producer.freeArg, c.freeArg) << c.command;
        EXPECT_EQ(Call(c.command, {id}), ERR_FINDARRAY);
        EXPECT_EQ(producer.frees, 1);
    }
    // Records still alive when the library closes are freed with 0.
    producer = FakeProducer{};
    Add();
    FreeAllAsyncDraws(L);
    EXPECT_EQ(producer.frees, 1);
    EXPECT_EQ(producer.freeArg, 0);
}

}  // namespace
}  // namespace graphicstest
