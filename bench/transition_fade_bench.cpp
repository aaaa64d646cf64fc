// FADE, BLEND and CROSSFADE run whole at 640 x 480 with NORMALSPEED on one
// thread, no frame wait, presents into a spy, plain and in layer mode
// (frames per second, target 60). The plain CROSSFADE's mean step is set
// beside its peer measured in the same run: cv::addWeighted of the same
// two 640 x 480 frames on one thread.
#include <benchmark/benchmark.h>

#include "transition_bench_scene.h"

namespace {

using namespace transitionbench;

void RunFade(benchmark::State& state, bool layerMode) {
    const int32_t effect = int32_t(state.range(0));
    TransitionScene scene(layerMode);
    PeerBeside peer([] { return AddWeightedNanos(); });
    int64_t runs = 0;
    for (auto _ : state) {
        if (scene.Run(effect, 0x102030) != 0) {
            state.SkipWithError("the transition failed");
            return;
        }
        ++runs;
        peer.Sample(state);
    }
    ReportRun(state, scene.steps, runs, peer.Nanos(), "addWeighted", "addWeighted");
}

// One plain CROSSFADE step alone (the frame made from the new and old
// pictures and blitted to the display), set-ups left out of the time.
void BM_CrossFadeStep(benchmark::State& state) {
    TransitionScene scene(false);
    PeerBeside peer([] { return AddWeightedNanos(); });
    const int64_t steps = RunPlainSteps(state, scene, 115, &peer);
    ReportPeer(state, steps, peer.Nanos(), "addWeighted", "addWeighted");
}
BENCHMARK(BM_CrossFadeStep)->Unit(benchmark::kMicrosecond);

void BM_FadeFamily(benchmark::State& state) { RunFade(state, false); }
void BM_FadeFamilyLayerMode(benchmark::State& state) { RunFade(state, true); }

// 115 CROSSFADE, 116 FADE, 117 BLEND.
BENCHMARK(BM_FadeFamily)->DenseRange(115, 117)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeFamilyLayerMode)->DenseRange(115, 117)->Unit(benchmark::kMillisecond);

}  // namespace
