// The transitions that move whole pictures, one benchmark per family
// running each of its ids whole at 640 x 480 with NORMALSPEED (layers off),
// beside their peer: a memcpy of one 640 x 480 frame. They change the
// display's bgpic to another one and back.
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "brush/bgpic_create.h"
#include "transition_bench_scene.h"

namespace {

using namespace transitionbench;

// A second 640 x 480 bgpic to change to; the runs go back and forth.
struct PictureChangeScene : TransitionScene {
    vcBGPic* other = nullptr;
    PictureChangeScene() : TransitionScene(false) {
        CreateBGPic(L, {2, nullptr}, kWidth, kHeight, 0x80FF40, &other);
    }
    int32_t Change(int32_t effect) {
        vcTransition ctx{};
        ctx.vm = L;
        ctx.sourceKind = FXSOURCE_BGPIC;
        ctx.objectId = display.bgpic == other ? vcObjectId{0, reinterpret_cast<void*>(1)} : vcObjectId{2, nullptr};
        ctx.effect = effect;
        ctx.speed = -1;
        ctx.parameter = RANDOMPARAMETER;
        ctx.pictureX = ctx.pictureY = 200000;
        return RunTransitionLoop(&ctx);
    }
};

template <typename Scene, typename Run>
void RunFamily(benchmark::State& state, std::initializer_list<int32_t> ids, Run run) {
    Scene scene;
    const double copyNanos = FrameCopyNanos();
    int64_t runs = 0;
    for (auto _ : state)
        for (int32_t id : ids) {
            if (run(scene, id) != 0) {
                state.SkipWithError("the transition failed");
                return;
            }
            ++runs;
        }
    ReportSteps(state, scene.steps, runs, copyNanos);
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

BENCHMARK(BM_SlideGates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideFlows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideSlide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideStrangePush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideCard)->Unit(benchmark::kMillisecond);

}  // namespace
