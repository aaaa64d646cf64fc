// The stripe, reveal, diagonal and rectangle transitions run whole at
// 640 x 480 with NORMALSPEED on one thread, layers off, no frame wait,
// presents into a spy, beside their peer: a memcpy of one 640 x 480 frame.
// Each row reports its frames per second and its mean step against the
// memcpy measured in the same run. The layer-mode rows (a brush layer drawn
// into its transition images) are reported, not targeted.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "transition_bench_scene.h"

namespace {

using namespace transitionbench;

void RunEffect(benchmark::State& state, bool layerMode) {
    const int32_t effect = int32_t(state.range(0));
    TransitionScene scene(layerMode);
    PeerBeside copy(FrameCopyNanos);
    int64_t runs = 0;
    for (auto _ : state) {
        if (scene.Run(effect) != 0) {
            state.SkipWithError("the transition failed");
            return;
        }
        ++runs;
        copy.Sample(state);
    }
    ReportSteps(state, scene.steps, runs, copy.Nanos());
}

void BM_Stripes(benchmark::State& state) { RunEffect(state, false); }
void BM_Reveals(benchmark::State& state) { RunEffect(state, false); }
void BM_Diagonal(benchmark::State& state) { RunEffect(state, false); }
void BM_Rectangles(benchmark::State& state) { RunEffect(state, false); }
void BM_StripesLayerMode(benchmark::State& state) { RunEffect(state, true); }
void BM_RevealsLayerMode(benchmark::State& state) { RunEffect(state, true); }
void BM_DiagonalLayerMode(benchmark::State& state) { RunEffect(state, true); }
void BM_RectanglesLayerMode(benchmark::State& state) { RunEffect(state, true); }

BENCHMARK(BM_Stripes)->DenseRange(0, 13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reveals)->DenseRange(30, 33)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Diagonal)->Arg(83)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rectangles)->DenseRange(38, 46)->DenseRange(88, 96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripesLayerMode)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RevealsLayerMode)->DenseRange(30, 33)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagonalLayerMode)->Arg(83)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RectanglesLayerMode)->Arg(38)->Arg(88)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(kWidth) * kHeight, 0x336699), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(src.size() * sizeof(uint32_t)));
}
BENCHMARK(BM_MemcpyFrame);

}  // namespace
