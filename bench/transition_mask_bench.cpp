// The shape-mask and roll transitions run whole at 640 x 480 with
// NORMALSPEED on one thread, no frame wait, presents into a spy, plain and
// in layer mode (frames per second, target 60). Their mean plain step,
// whole runs and steps alone, is set beside a peer measured in the same
// run: for STAR and SUN the
// polygon filled with cv::fillPoly and the new picture copied through it
// over its box (copyTo), the same shapes in the same order; for the rolls
// a memcpy of the lines a step draws (the strip behind the roll and the
// roll itself).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "transition_bench_scene.h"

#ifdef VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace transitionbench;

double ElapsedNanos(double start) { return ThreadNanos() - start; }

// The polygons of the growing star or ellipse at 640 x 480 NORMALSPEED,
// size by size until the shape covers the picture, as points in the
// picture (the parts outside are left to the peer's own clipping).
std::vector<std::vector<std::pair<int, int>>> GrowingShapes(bool star) {
    const int w = kWidth, h = kHeight, step = std::max(w, h) / 12;
    std::vector<std::vector<std::pair<int, int>>> shapes;
    for (int size = step + 10;; size += step) {
        const int bx = size, by = int(double(size) * h / w + 1.0);
        const int ox = (w - bx) / 2, oy = (h - by) / 2;
        std::vector<std::pair<int, int>> p;
        if (star) {
            if (bx >= 4 * w) return shapes;
            const double f[10][2] = {{0, .375}, {.4, .375}, {.5, 0},  {.6, .375}, {1, .375},
                                     {.7, .6},  {.8, 1},    {.5, .75}, {.2, 1},   {.3, .6}};
            for (const auto& c : f) p.push_back({ox + int(c[0] * bx), oy + int(c[1] * by)});
        } else {
            for (int a = 0; a < 360; ++a)
                p.push_back({ox + bx / 2 + int(bx / 2 * std::cos(a * M_PI / 180)),
                             oy + by / 2 + int(by / 2 * std::sin(a * M_PI / 180))});
            // The last ellipse holds all four corners.
            const double cx = double(bx) / 2, cy = double(by) / 2;
            if ((w / 2.0) * (w / 2.0) / (cx * cx) + (h / 2.0) * (h / 2.0) / (cy * cy) <= 1.0) {
                shapes.push_back(p);
                return shapes;
            }
        }
        shapes.push_back(p);
    }
}

// Mean nanoseconds a shape of the run costs the peer: cv::fillPoly into a
// mask, then copyTo of the shape's box through it; 0 without OpenCV.
double FillPolyCopyNanos(bool star) {
#ifdef VC_HAVE_OPENCV
    cv::setNumThreads(1);
    const auto shapes = GrowingShapes(star);
    cv::Mat fresh(kHeight, kWidth, CV_8UC4, cv::Scalar(0x40, 0x80, 0xFF, 0xFF));
    cv::Mat shown(kHeight, kWidth, CV_8UC4, cv::Scalar(0x20, 0x30, 0x40, 0xFF));
    cv::Mat mask(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
    const cv::Rect whole(0, 0, kWidth, kHeight);
    constexpr int kRounds = 4;
    const double start = ThreadNanos();
    for (int round = 0; round < kRounds; ++round) {
        mask.setTo(0);
        for (const auto& shape : shapes) {
            std::vector<cv::Point> points;
            for (auto [x, y] : shape) points.emplace_back(x, y);
            const cv::Rect box = cv::boundingRect(points) & whole;
            cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{points}, cv::Scalar(255));
            if (box.area() > 0) fresh(box).copyTo(shown(box), mask(box));
            benchmark::DoNotOptimize(shown.data);
        }
    }
    return ElapsedNanos(start) / double(kRounds * shapes.size());
#else
    (void)star;
    return 0.0;
#endif
}

// Mean nanoseconds of a memcpy of the lines one roll step draws (the
// strip the roll leaves behind, speed lines, and the roll, R lines) from
// one 640 x 480 frame into another, at the places the roll passes. A roll
// from the left draws R columns: every row of the frame, R pixels of each.
double RollLinesCopyNanos(int32_t effect) {
    const bool columns = effect == 85 || effect == 87;
    const int32_t extent = columns ? kWidth : kHeight;
    const int32_t r = std::max(extent / (effect >= 86 ? 2 : 12), 20), speed = 2;
    static std::vector<uint32_t> src(size_t(kWidth) * kHeight, 0x336699), dst(src.size());
    const size_t lines = size_t(std::min(r + speed, extent));
    int64_t copies = 0;
    const double start = ThreadNanos();
    for (int round = 0; round < 4; ++round)
        for (int32_t p = 0; p + int32_t(lines) <= extent; p += speed, ++copies) {
            if (columns) {
                for (size_t y = 0; y < size_t(kHeight); ++y) {
                    const size_t at = y * size_t(kWidth) + size_t(p);
                    std::memcpy(dst.data() + at, src.data() + at, lines * sizeof(uint32_t));
                }
            } else {
                const size_t at = size_t(p) * size_t(kWidth);
                std::memcpy(dst.data() + at, src.data() + at, lines * size_t(kWidth) * sizeof(uint32_t));
            }
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
    return ElapsedNanos(start) / double(copies);
}

double PeerNanos(int32_t effect) {
    if (effect >= 84 && effect <= 87) return RollLinesCopyNanos(effect);
    return effect == 97 ? 0.0 : FillPolyCopyNanos(effect == 98);
}

void RunMaskEffect(benchmark::State& state, bool layerMode) {
    const int32_t effect = int32_t(state.range(0));
    TransitionScene scene(layerMode);
    const bool roll = effect >= 84 && effect <= 87;
    // CLOCKWIPE has no peer: its triangles are thin slivers of the picture.
    PeerBeside peer([effect] { return PeerNanos(effect); });
    int64_t runs = 0;
    for (auto _ : state) {
        if (scene.Run(effect) != 0) {
            state.SkipWithError("the transition failed");
            return;
        }
        ++runs;
        peer.Sample(state);
    }
    ReportRun(state, scene.steps, runs, peer.Nanos(), roll ? "memcpy_lines" : "fillPoly_copyTo", "peer");
}

// Plain steps alone (each frame drawn into the display's picture), the
// set-up and the engine's preparation of the pictures left out of the
// time; the mean step beside the peer.
void BM_MaskStep(benchmark::State& state) {
    const int32_t effect = int32_t(state.range(0));
    TransitionScene scene(false);
    PeerBeside peer([effect] { return PeerNanos(effect); });
    const int64_t steps = RunPlainSteps(state, scene, effect, &peer);
    ReportPeer(state, steps, peer.Nanos(), "peer", "peer");
}
BENCHMARK(BM_MaskStep)->DenseRange(84, 87)->Arg(98)->Arg(114)->Unit(benchmark::kMicrosecond);

void BM_ShapeMaskFamily(benchmark::State& state) { RunMaskEffect(state, false); }
void BM_ShapeMaskFamilyLayerMode(benchmark::State& state) { RunMaskEffect(state, true); }
void BM_RollFamily(benchmark::State& state) { RunMaskEffect(state, false); }
void BM_RollFamilyLayerMode(benchmark::State& state) { RunMaskEffect(state, true); }

// 97 CLOCKWIPE, 98 STAR, 114 SUN.
BENCHMARK(BM_ShapeMaskFamily)->Arg(97)->Arg(98)->Arg(114)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeMaskFamilyLayerMode)->Arg(97)->Arg(98)->Arg(114)->Unit(benchmark::kMillisecond);
// 84 ROLLTOP, 85 ROLLLEFT, 86 WALLPAPERTOP, 87 WALLPAPERLEFT.
BENCHMARK(BM_RollFamily)->DenseRange(84, 87)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RollFamilyLayerMode)->DenseRange(84, 87)->Unit(benchmark::kMillisecond);

}  // namespace

// The per-pixel transitions. Peers: for DISSOLVE a cv::compare of the
// threshold table with the level and a copyTo through the result; for WATER
// and STRUDEL a cv::remap with nearest neighbours over maps made
// beforehand; the mean plain step is set beside its peer (time / (steps x
// peer)).
namespace {

using namespace transitionbench;

// Mean nanoseconds of one call of work, now.
template <typename Work>
double MeanNanos(Work work) {
    work();
    constexpr int kRounds = 32;
    const double start = ThreadNanos();
    for (int i = 0; i < kRounds; ++i) work();
    return (ThreadNanos() - start) / kRounds;
}

// One dissolve frame the OpenCV way: the pixels whose threshold is below
// the level, copied through that mask. 0 without OpenCV.
double DissolvePeerNanos() {
#ifdef VC_HAVE_OPENCV
    cv::setNumThreads(1);
    cv::Mat thresholds(kHeight, kWidth, CV_8UC1);
    cv::randu(thresholds, 0, 255);
    cv::Mat picture(kHeight, kWidth, CV_8UC4, cv::Scalar(0x40, 0x80, 0xFF, 0xFF));
    cv::Mat frame(kHeight, kWidth, CV_8UC4, cv::Scalar(0x20, 0x30, 0x40, 0xFF)), mask;
    int level = 0;
    return MeanNanos([&] {
        level = (level + 4) & 0xFF;
        cv::compare(thresholds, cv::Scalar(level), mask, cv::CMP_LT);
        picture.copyTo(frame, mask);
        benchmark::DoNotOptimize(frame.data);
    });
#else
    return 0.0;
#endif
}

// One frame moved through precomputed maps. 0 without OpenCV.
double RemapPeerNanos() {
#ifdef VC_HAVE_OPENCV
    cv::setNumThreads(1);
    cv::Mat picture(kHeight, kWidth, CV_8UC4, cv::Scalar(0x40, 0x80, 0xFF, 0xFF)), frame;
    cv::Mat mapX(kHeight, kWidth, CV_32FC1), mapY(kHeight, kWidth, CV_32FC1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            mapX.at<float>(y, x) = float(kWidth - 1 - x);
            mapY.at<float>(y, x) = float(y);
        }
    return MeanNanos([&] {
        cv::remap(picture, frame, mapX, mapY, cv::INTER_NEAREST, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(frame.data);
    });
#else
    return 0.0;
#endif
}

void RunFamily(benchmark::State& state, bool layerMode, double (*peer)(), const char* peerName) {
    const int32_t effect = int32_t(state.range(0));
    TransitionScene scene(layerMode);
    PeerBeside beside(peer ? std::function<double()>(peer) : nullptr);
    int64_t runs = 0;
    for (auto _ : state) {
        srand(1);
        if (scene.Run(effect) != 0) {
            state.SkipWithError("the transition failed");
            return;
        }
        ++runs;
        beside.Sample(state);
    }
    ReportRun(state, scene.steps, runs, beside.Nanos(), peerName, peerName);
}

void BM_DissolveFamily(benchmark::State& state) { RunFamily(state, false, DissolvePeerNanos, "compare_copyTo"); }
void BM_DissolveFamilyLayerMode(benchmark::State& state) { RunFamily(state, true, nullptr, ""); }
void BM_PixelZoomFamily(benchmark::State& state) { RunFamily(state, false, nullptr, ""); }
void BM_PixelZoomFamilyLayerMode(benchmark::State& state) { RunFamily(state, true, nullptr, ""); }
void BM_WaterFamily(benchmark::State& state) { RunFamily(state, false, RemapPeerNanos, "remap"); }
void BM_WaterFamilyLayerMode(benchmark::State& state) { RunFamily(state, true, nullptr, ""); }
void BM_StrudelFamily(benchmark::State& state) { RunFamily(state, false, RemapPeerNanos, "remap"); }
void BM_StrudelFamilyLayerMode(benchmark::State& state) { RunFamily(state, true, nullptr, ""); }

// 139 DISSOLVE; 132 PIXELZOOM1 (133 is for whole pictures: a brush gets
// HSTRIPES); 134-137 WATER1-4; 138 STRUDEL.
BENCHMARK(BM_DissolveFamily)->Arg(139)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DissolveFamilyLayerMode)->Arg(139)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelZoomFamily)->Arg(132)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelZoomFamilyLayerMode)->Arg(132)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaterFamily)->DenseRange(134, 137)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaterFamilyLayerMode)->DenseRange(134, 137)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrudelFamily)->Arg(138)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrudelFamilyLayerMode)->Arg(138)->Unit(benchmark::kMillisecond);

}  // namespace
