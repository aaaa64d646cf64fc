// The stripe, reveal, diagonal and rectangle transitions run whole at
// 640 x 480 with NORMALSPEED on one thread, layers off, no frame wait,
// presents into a spy, beside their peer: a memcpy of one 640 x 480 frame.
// Each row reports its frames per second and its mean step against the
// memcpy measured in the same run. The layer-mode rows (a brush layer drawn
// into its transition images) are reported, not targeted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench_display_scene.h"
#include "brush/brush.h"
#include "core/vm/state.h"
#include "layers/layer_globals.h"
#include "layers/layer_list.h"
#include "layers/transition/transition.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

// Mean nanoseconds of a memcpy of one frame, measured now.
double FrameCopyNanos() {
    static std::vector<uint32_t> src(size_t(kWidth) * kHeight, 0x336699), dst(src.size());
    constexpr int kRounds = 64;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / kRounds;
}

struct TransitionScene : BenchDisplayScene {
    vcState* L = OpenVM();
    bool layers;

    explicit TransitionScene(bool layerMode) : BenchDisplayScene(kWidth, kHeight, 0x203040, layerMode), layers(layerMode) {
        InitLayerGlobals();
        GetPresentState()->spy = [](vcBitMap*, int32_t, int32_t, vcDisplay*, int32_t, int32_t, int32_t, int32_t,
                                    uint32_t) {};
        vcObjectId id{1, nullptr};
        vcBrush* brush = nullptr;
        CreateBrushBitMaps(&id, kWidth, kHeight, 0xFF8040, 0, 0, 0, 0, 0, 0, nullptr, &brush);
        GetTransitionState()->frameHook = [](vcTransition* ctx, void* user) {
            *static_cast<int64_t*>(user) += 1;
            (void)ctx;
        };
        GetTransitionState()->frameHookUser = &steps;
    }
    ~TransitionScene() {
        GetTransitionState()->frameHook = nullptr;
        Close(L);
        FreeLayerGlobals(L);
        CloseVM(L);
    }
    int32_t Run(int32_t effect) {
        vcTransition ctx{};
        ctx.vm = L;
        ctx.sourceKind = FXSOURCE_BRUSH;
        ctx.objectId = {1, nullptr};
        ctx.effect = effect;
        ctx.speed = -1;
        ctx.parameter = 8;
        ctx.forceRealtimeLayers = layers ? 1 : 0;
        const int32_t result = RunTransitionLoop(&ctx);
        // A layer run leaves its layer: the next run starts on a bare picture.
        if (layers)
            while (bgpic->layers.head) RemoveLayerCore(L, bgpic->layers.head, 1);
        return result;
    }
    int64_t steps = 0;
};

void RunEffect(benchmark::State& state, bool layerMode) {
    const int32_t effect = int32_t(state.range(0));
    TransitionScene scene(layerMode);
    const double copyNanos = FrameCopyNanos();
    int64_t runs = 0;
    for (auto _ : state) {
        if (scene.Run(effect) != 0) {
            state.SkipWithError("the transition failed");
            return;
        }
        ++runs;
    }
    state.counters["steps"] = double(scene.steps) / double(runs ? runs : 1);
    state.counters["fps"] = benchmark::Counter(double(scene.steps), benchmark::Counter::kIsRate);
    state.counters["memcpy_ns"] = copyNanos;
    // The mean step over the memcpy of one frame (time / (steps x memcpy)).
    state.counters["step_per_memcpy"] =
        benchmark::Counter(double(scene.steps) * copyNanos * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
