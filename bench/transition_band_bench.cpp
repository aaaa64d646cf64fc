// The line, curtain, blind/bar, quarter, puzzle, spiral, swiss and
// quad-rectangle, split and up-and-down transitions, one benchmark per
// family running each of its ids whole at 640 x 480 with NORMALSPEED (layers
// off), beside their peer: a memcpy of one 640 x 480 frame. Also the
// puzzle's set-up (its shuffle) at 640 x 480 with tiles of 5.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <initializer_list>

#include "core/runtime/memory.h"
#include "layers/transition/transition_registry.h"
#include "transition_bench_scene.h"

namespace {

using namespace transitionbench;

void RunFamily(benchmark::State& state, std::initializer_list<int32_t> ids) {
    TransitionScene scene(false);
    PeerBeside copy(FrameCopyNanos);
    int64_t runs = 0;
    for (auto _ : state) {
        for (int32_t id : ids) {
            if (scene.Run(id) != 0) {
                state.SkipWithError("the transition failed");
                return;
            }
            ++runs;
        }
        copy.Sample(state);
    }
    ReportSteps(state, scene.steps, runs, copy.Nanos());
}

void BM_BandLines(benchmark::State& state) { RunFamily(state, {34, 35, 36, 37}); }
void BM_BandCurtains(benchmark::State& state) { RunFamily(state, {24, 25, 26, 27}); }
void BM_BandBlindsAndBars(benchmark::State& state) {
    RunFamily(state, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 28});
}
void BM_BandQuarters(benchmark::State& state) { RunFamily(state, {29}); }
void BM_BandPuzzle(benchmark::State& state) { RunFamily(state, {82}); }
void BM_BandSpiral(benchmark::State& state) { RunFamily(state, {105}); }
void BM_BandSwissAndQuadRect(benchmark::State& state) { RunFamily(state, {106, 107}); }
void BM_BandSplitAndUpNDown(benchmark::State& state) { RunFamily(state, {108, 109, 110}); }

BENCHMARK(BM_BandLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandCurtains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandBlindsAndBars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandQuarters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandPuzzle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandSpiral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandSwissAndQuadRect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandSplitAndUpNDown)->Unit(benchmark::kMillisecond);

// The shuffle of (640/5 + 1) x (480/5 + 1) = 12,513 tiles.
void BM_BandPuzzleSetUp(benchmark::State& state) {
    const vcEffectInfo* info = GetEffectInfo(82);
    srand48(1);
    for (auto _ : state) {
        vcTransition ctx{};
        ctx.effect = 82;
        ctx.speed = 5;
        ctx.width = kWidth;
        ctx.height = kHeight;
        if (info->step(&ctx, nullptr) != 0) {
            state.SkipWithError("the set-up failed");
            return;
        }
        benchmark::DoNotOptimize(ctx.stepCount);
        info->cleanup(&ctx, 0);
        FreeHostMem(ctx.state);
    }
    state.counters["memcpy_ns"] = FrameCopyNanos();
}
BENCHMARK(BM_BandPuzzleSetUp)->Unit(benchmark::kMicrosecond);

}  // namespace
