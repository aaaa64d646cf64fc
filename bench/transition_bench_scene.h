// A display scene for running transitions whole in benchmarks (640 x 480
// unless given): one thread, no frame wait, presents into a spy, a brush 1
// of the display's size as the new picture, and bgpics 2 and 3 to change
// the display's picture between; beside it the peer, a memcpy of one
// 640 x 480 frame.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_display_scene.h"
#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "core/runtime/memory.h"
#include "core/vm/state.h"
#include "layers/layer_globals.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_registry.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

#ifdef VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace transitionbench {

constexpr int32_t kWidth = 640, kHeight = 480;

// Nanoseconds of processor time this thread has used: peers beside a row
// are timed on the row's own clock, so a load that comes and goes moves
// both alike.
inline double ThreadNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Mean nanoseconds of a memcpy of one w x h frame, measured now. The two
// frames start on 64-byte boundaries, kept from call to call: the copy the
// library does at its best.
inline double FrameCopyNanosAt(int32_t w, int32_t h) {
    struct Frames {
        size_t pixels;
        uint32_t* src;
        uint32_t* dst;
    };
    static std::vector<Frames> kept;
    const size_t pixels = size_t(w) * size_t(h);
    auto found = std::find_if(kept.begin(), kept.end(), [&](const Frames& f) { return f.pixels == pixels; });
    if (found == kept.end()) {
        const size_t bytes = (pixels * 4 + 63) / 64 * 64;
        Frames f{pixels, static_cast<uint32_t*>(std::aligned_alloc(64, bytes)),
                 static_cast<uint32_t*>(std::aligned_alloc(64, bytes))};
        std::fill_n(f.src, pixels, 0x336699u);
        std::fill_n(f.dst, pixels, 0u);
        found = kept.insert(kept.end(), f);
    }
    // About 20 MB of copies a measure, at least four.
    const int rounds = std::max<int>(4, int(64 * 307200 / std::max<size_t>(pixels, 1)));
    const double start = ThreadNanos();
    for (int i = 0; i < rounds; ++i) {
        std::memcpy(found->dst, found->src, pixels * sizeof(uint32_t));
        benchmark::DoNotOptimize(found->dst);
        benchmark::ClobberMemory();
    }
    return (ThreadNanos() - start) / rounds;
}
inline double FrameCopyNanos() { return FrameCopyNanosAt(kWidth, kHeight); }

// Mean nanoseconds of cv::addWeighted of two w x h frames on one thread,
// now; 0 without OpenCV.
inline double AddWeightedNanos(int32_t w = kWidth, int32_t h = kHeight) {
#ifdef VC_HAVE_OPENCV
    cv::setNumThreads(1);
    cv::Mat a(h, w, CV_8UC4, cv::Scalar(0x40, 0x30, 0x20, 0xFF));
    cv::Mat b(h, w, CV_8UC4, cv::Scalar(0x40, 0x80, 0xFF, 0xFF)), out;
    cv::addWeighted(a, 0.5, b, 0.5, 0.0, out);
    constexpr int kRounds = 64;
    const double start = ThreadNanos();
    for (int i = 0; i < kRounds; ++i) {
        cv::addWeighted(a, double(i) / kRounds, b, 1.0 - double(i) / kRounds, 0.0, out);
        benchmark::DoNotOptimize(out.data);
    }
    return (ThreadNanos() - start) / kRounds;
#else
    (void)w;
    (void)h;
    return 0.0;
#endif
}

// A peer timed beside the row instead of once before it: on a loaded
// machine a few milliseconds of peer can miss the time slices that the
// row's half second pays for. Sample times the peer (`measure`: its mean
// nanoseconds per unit, now) with the row's clock stopped, after the row's
// first pass and then after every 50 ms of the row; Nanos is the mean.
class PeerBeside {
public:
    explicit PeerBeside(std::function<double()> measure) : measure_(std::move(measure)) {}
    void Sample(benchmark::State& state) {
        if (!measure_) return;
        if (count_ && std::chrono::steady_clock::now() - last_ < std::chrono::milliseconds(50)) return;
        state.PauseTiming();
        total_ += measure_();
        ++count_;
        last_ = std::chrono::steady_clock::now();
        state.ResumeTiming();
    }
    double Nanos() const { return count_ ? total_ / double(count_) : 0.0; }

private:
    std::function<double()> measure_;
    double total_ = 0.0;
    int64_t count_ = 0;
    std::chrono::steady_clock::time_point last_;
};

struct TransitionScene : BenchDisplayScene {
    vcState* L = OpenVM();
    bool layers;
    int32_t width, height;
    int32_t nextPicture = 2;
    int64_t steps = 0;

    explicit TransitionScene(bool layerMode, int32_t w = kWidth, int32_t h = kHeight)
        : BenchDisplayScene(w, h, 0x203040, layerMode), layers(layerMode), width(w), height(h) {
        InitLayerGlobals();
        GetPresentState()->spy = [](vcBitMap*, int32_t, int32_t, vcDisplay*, int32_t, int32_t, int32_t, int32_t,
                                    uint32_t) {};
        vcObjectId id{1, nullptr};
        vcBrush* brush = nullptr;
        CreateBrushBitMaps(&id, w, h, 0xFF8040, 0, 0, 0, 0, 0, 0, nullptr, &brush);
        vcBGPic* b = nullptr;
        CreateBGPic(L, {2, nullptr}, w, h, 0x4080C0, &b);
        CreateBGPic(L, {3, nullptr}, w, h, 0xC08040, &b);
        GetTransitionState()->frameHook = [](vcTransition*, void* user) { *static_cast<int64_t*>(user) += 1; };
        GetTransitionState()->frameHookUser = &steps;
    }
    ~TransitionScene() {
        GetTransitionState()->frameHook = nullptr;
        Close(L);
        FreeLayerGlobals(L);
        CloseVM(L);
    }
    // Brush 1 shown whole with effect, NORMALSPEED; 0 or the error.
    int32_t Run(int32_t effect, int32_t parameter = 8) {
        vcTransition ctx{};
        ctx.vm = L;
        ctx.sourceKind = FXSOURCE_BRUSH;
        ctx.objectId = {1, nullptr};
        ctx.effect = effect;
        ctx.speed = -1;
        ctx.parameter = parameter;
        ctx.forceRealtimeLayers = layers ? 1 : 0;
        const int32_t result = RunTransitionLoop(&ctx);
        // A layer run leaves its layer: the next run starts on a bare picture.
        if (layers)
            while (bgpic->layers.head) RemoveLayerCore(L, bgpic->layers.head, 1);
        return result;
    }
    // The display's bgpic changed to the other of bgpics 2 and 3 with
    // effect, NORMALSPEED; 0 or the error.
    int32_t RunPicture(int32_t effect, int32_t parameter = 0x102030) {
        vcTransition ctx{};
        ctx.vm = L;
        ctx.sourceKind = FXSOURCE_BGPIC;
        ctx.objectId = {nextPicture, nullptr};
        ctx.effect = effect;
        ctx.speed = -1;
        ctx.parameter = parameter;
        nextPicture = nextPicture == 2 ? 3 : 2;
        return RunTransitionLoop(&ctx);
    }
};

// Plain steps of effect alone, each frame drawn into the display's
// picture, for as long as the benchmark runs; a finished run starts again
// with its set-up and clean-up left out of the time. The number of steps.
inline int64_t RunPlainSteps(benchmark::State& state, TransitionScene& scene, int32_t effect,
                             PeerBeside* peer = nullptr) {
    vcBitMap* newImage = AllocColorBitMap(kWidth, kHeight, 0, nullptr);
    vcBitMap* oldImage = AllocColorBitMap(kWidth, kHeight, 0, nullptr);
    // Pictures as a transition gets them: drawn, so their pages are in (an
    // untouched one reads as the same zero page over and over).
    RectFillBitMap(newImage, 0, 0, kWidth, kHeight, 0xFF8040);
    RectFillBitMap(oldImage, 0, 0, kWidth, kHeight, 0x203040);
    const vcEffectInfo* info = GetEffectInfo(effect);
    vcTransition ctx{};
    auto setUp = [&] {
        ctx = vcTransition{};
        ctx.vm = scene.L;
        ctx.effect = effect;
        ctx.speed = -1;
        ctx.width = ctx.targetWidth = kWidth;
        ctx.height = ctx.targetHeight = kHeight;
        ctx.newImage = newImage;
        ctx.oldImage = oldImage;
        ctx.bltFlags = 4;
        ctx.phase = 0;
        info->step(&ctx, nullptr);
        ctx.phase = 1;
    };
    auto tearDown = [&] {
        info->cleanup(&ctx, 1);
        FreeHostMem(ctx.state);
        ctx.state = nullptr;
    };
    setUp();
    int64_t steps = 0;
    for (auto _ : state) {
        int done = 0;
        info->step(&ctx, &done);
        ++steps;
        if (peer) peer->Sample(state);
        if (done) {
            state.PauseTiming();
            tearDown();
            setUp();
            state.ResumeTiming();
        }
    }
    tearDown();
    FreeColorBitMap(newImage);
    FreeColorBitMap(oldImage);
    return steps;
}

// A peer's mean step in nanoseconds (0: none measured) as <peer>_ns and
// the row's mean step over it, time / (steps x peer), as step_per_<ratio>.
inline void ReportPeer(benchmark::State& state, int64_t steps, double peerNanos, const std::string& peer,
                       const std::string& ratio) {
    if (peerNanos <= 0) return;
    state.counters[peer + "_ns"] = peerNanos;
    state.counters["step_per_" + ratio] =
        benchmark::Counter(double(steps) * peerNanos * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Steps per run and frames per second, and the peer as ReportPeer gives it.
inline void ReportRun(benchmark::State& state, int64_t steps, int64_t runs, double peerNanos = 0.0,
                      const std::string& peer = "peer", const std::string& ratio = "peer") {
    state.counters["steps"] = double(steps) / double(runs ? runs : 1);
    state.counters["fps"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    ReportPeer(state, steps, peerNanos, peer, ratio);
}

// The same beside a memcpy of one frame.
inline void ReportSteps(benchmark::State& state, int64_t steps, int64_t runs, double copyNanos) {
    ReportRun(state, steps, runs, copyNanos, "memcpy", "memcpy");
}

}  // namespace transitionbench
