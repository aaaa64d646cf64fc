// The transitions that move whole pictures, one benchmark per family
// running each of its ids whole at 640 x 480 with NORMALSPEED (layers off),
// beside their peer: a memcpy of one 640 x 480 frame. Each step draws onto
// the display's picture from its old and a new 640 x 480 picture; SCROLL
// moves a 640 x 480 brush in.
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "brush/bgpic_create.h"
#include "core/runtime/memory.h"
#include "display/graphics/safe_blt.h"
#include "layers/transition/transition_registry.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "transition_bench_scene.h"

namespace {

using namespace transitionbench;

// The display's bgpic and a second 640 x 480 one as the old and the new
// picture of an effect's steps, run one after another onto the display's
// picture (layers off) as the engine runs them, presents into the spy.
struct PictureChangeScene : TransitionScene {
    vcBGPic* other = nullptr;
    vcBitMap* old = nullptr;
    PictureChangeScene() : TransitionScene(false) {
        CreateBGPic(L, {4, nullptr}, kWidth, kHeight, 0x80FF40, &other);
        old = AllocColorBitMap(kWidth, kHeight, 0, nullptr);
        BltColorBitMap(display.backgroundBuffer, 0, 0, old, 0, 0, kWidth, kHeight);
    }
    ~PictureChangeScene() { FreeColorBitMap(old); }
    int32_t Change(int32_t effect) {
        const vcEffectInfo* info = GetEffectInfo(effect);
        vcTransition ctx{};
        ctx.vm = L;
        ctx.sourceKind = FXSOURCE_BGPIC;
        ctx.effect = effect;
        ctx.speed = ctx.speedGiven = -1;
        ctx.parameter = RANDOMPARAMETER;
        ctx.width = ctx.targetWidth = kWidth;
        ctx.height = ctx.targetHeight = kHeight;
        ctx.newImage = other->bitmap;
        ctx.oldImage = old;
        ctx.bltFlags = SAFEBLT_PICTURE;
        ctx.step = info->step;
        ctx.cleanup = info->cleanup;
        int32_t err = ctx.step(&ctx, nullptr);
        ctx.phase = 1;
        for (int done = 0; !err && !done; ++steps) err = ctx.step(&ctx, &done);
        if (ctx.state && ctx.cleanup) ctx.cleanup(&ctx, 1);
        FreeHostMem(ctx.state);
        return err;
    }
};

template <typename Scene, typename Run>
void RunFamily(benchmark::State& state, std::initializer_list<int32_t> ids, Run run) {
    Scene scene;
    PeerBeside copy(FrameCopyNanos);
    int64_t runs = 0;
    for (auto _ : state) {
        for (int32_t id : ids) {
            if (run(scene, id) != 0) {
                state.SkipWithError("the transition failed");
                return;
            }
            ++runs;
        }
        copy.Sample(state);
    }
    ReportSteps(state, scene.steps, runs, copy.Nanos());
}

int32_t ChangePicture(PictureChangeScene& scene, int32_t id) { return scene.Change(id); }

void BM_SlideGates(benchmark::State& state) {
    RunFamily<PictureChangeScene>(state, {74, 75, 76, 77}, ChangePicture);
}
void BM_SlideFlows(benchmark::State& state) {
    RunFamily<PictureChangeScene>(state, {70, 71, 72, 73}, ChangePicture);
}
void BM_SlideSlide(benchmark::State& state) {
    RunFamily<PictureChangeScene>(state, {101, 102, 103, 104}, ChangePicture);
}
void BM_SlideStrangePush(benchmark::State& state) {
    RunFamily<PictureChangeScene>(state, {99, 100}, ChangePicture);
}
void BM_SlideCard(benchmark::State& state) {
    RunFamily<PictureChangeScene>(state, {111, 112}, ChangePicture);
}
void BM_SlidePush(benchmark::State& state) {
    RunFamily<PictureChangeScene>(state, {78, 79, 80, 81}, ChangePicture);
}

// SCROLL moves brush 1 in over the display's picture, run by the engine.
struct BrushScene : TransitionScene {
    BrushScene() : TransitionScene(false) {}
};
int32_t ScrollBrush(BrushScene& scene, int32_t id) { return scene.Run(id, RANDOMPARAMETER); }

void BM_SlideScroll(benchmark::State& state) {
    RunFamily<BrushScene>(state, {47, 48, 49, 50, 51, 52, 53, 54}, ScrollBrush);
}

BENCHMARK(BM_SlideGates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideFlows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideSlide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideStrangePush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlidePush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideScroll)->Unit(benchmark::kMillisecond);

}  // namespace
