// Every transition id run whole at 1920 x 1080 with NORMALSPEED on one
// thread, no frame wait, presents into a spy, plain and in layer mode:
// frames per second, target 60. Effects made for whole pictures change the
// display's bgpic, the others show a 1920 x 1080 brush; random ones start
// from the same seeds each run. One run goes untimed first, so a row finds
// what it reuses as warm as the rows before it may have left it. The fades'
// mean plain step is set beside cv::addWeighted of two 1920 x 1080 frames
// on one thread, and every step beside a memcpy of one 1920 x 1080 frame
// (step_per_frame_copy: how many frame copies a step costs), both measured
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "layers/transition/transition_registry.h"
#include "transition_bench_scene.h"

namespace {

using namespace transitionbench;

constexpr int32_t kFullWidth = 1920, kFullHeight = 1080;
constexpr int32_t kCrossFade = 115, kBlend = 117;

bool IsFade(int32_t id) { return id >= kCrossFade && id <= kBlend; }

void RunFullHD(benchmark::State& state, bool layerMode) {
    const int32_t id = int32_t(state.range(0));
    TransitionScene scene(layerMode, kFullWidth, kFullHeight);
    const bool picture = IsFullPictureEffect(id);
    // The parameters the family benchmarks give: a colour for the fades.
    const int32_t parameter = IsFade(id) ? 0x102030 : picture ? RANDOMPARAMETER : 8;
    auto run = [&] {
        srand(1);
        srand48(1);
        return picture ? scene.RunPicture(id, parameter) : scene.Run(id, parameter);
    };
    if (run() != 0) {
        state.SkipWithError("the transition failed");
        return;
    }
    std::function<double()> addWeighted;
    if (IsFade(id) && !layerMode) addWeighted = [] { return AddWeightedNanos(kFullWidth, kFullHeight); };
    PeerBeside peer(addWeighted);
    PeerBeside copy([] { return FrameCopyNanosAt(kFullWidth, kFullHeight); });
    scene.steps = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        if (run() != 0) {
            state.SkipWithError("the transition failed");
            return;
        }
        ++runs;
        peer.Sample(state);
        copy.Sample(state);
    }
    ReportRun(state, scene.steps, runs, peer.Nanos(), "addWeighted", "addWeighted");
    ReportPeer(state, scene.steps, copy.Nanos(), "frame_copy", "frame_copy");
}

void BM_FullHD(benchmark::State& state) { RunFullHD(state, false); }
void BM_FullHDLayerMode(benchmark::State& state) { RunFullHD(state, true); }

// Every id with an effect (113 has none).
void EveryId(benchmark::internal::Benchmark* b) {
    for (int32_t id = 0; id < GetEffectCount(); ++id)
        if (const vcEffectInfo* info = GetEffectInfo(id); info && info->step) b->Arg(id);
}

BENCHMARK(BM_FullHD)->Apply(EveryId)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullHDLayerMode)->Apply(EveryId)->Unit(benchmark::kMillisecond);

}  // namespace
