// The scaling transitions, one benchmark per family running each of its ids
// whole at 640 x 480 (ZOOM also at 1920 x 1080) with NORMALSPEED (layers
// off), after one run untimed: STRETCH and ZOOM on a
// brush, ZOOMIN and ZOOMOUT, TURNDOWN, CRUSH and FLIP COIN as a change of
// the display's bgpic. Frames per second (target 60), and the mean step
// beside its peer measured in the same run: single-threaded cv::resize
// with INTER_NEAREST of the same band sizes plus a memcpy of each band
// into a frame (target: at most 1.5 times the peer). STRETCH and ZOOM also
// in layer mode, reported, not targeted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "transition_bench_scene.h"

#ifdef VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace transitionbench;

// One scaled (or, with the same size, copied) piece of a step.
struct Piece {
    int32_t sw, sh, dw, dh;
};
using Steps = std::vector<std::vector<Piece>>;

int32_t StepFor(int32_t extent, int32_t normal) { return std::max(extent / normal, 1); }

// The pieces of every step of an id at w x h, NORMALSPEED.
Steps PiecesOf(int32_t id, int32_t w, int32_t h) {
    const int32_t m = std::max(w, h);
    Steps steps;
    if (id >= 55 && id <= 69) {
        const bool across = id == 55 || id == 56 || id == 60;
        const int32_t e = across ? w : id <= 59 ? h : m, s = StepFor(e, 30);
        for (int32_t n = 1; (n - 1) * s < e; ++n) {
            const int32_t k = std::min(n * s, e);
            if (id <= 60) steps.push_back({across ? Piece{w, h, k, h} : Piece{w, h, w, k}});
            else steps.push_back({Piece{w, h, k, k == m ? h : std::max(int32_t(k * (double(h) / w)), 1)}});
        }
    } else if (id == 118 || id == 119) {
        const int32_t s = StepFor(m, 60);
        for (int32_t pos = s; pos - s < 2 * m; pos += s) {
            int32_t zw = w, zh = h;
            if (pos < 2 * m) {
                zw = std::max(std::abs(pos - m), 1);
                zh = std::max(int32_t(double(h) / double(w) * zw + 1.0), 1);
            }
            steps.push_back({id == 118 ? Piece{w, h, zw, zh} : Piece{zw, zh, w, h}});
        }
    } else if (id >= 120 && id <= 123) {
        const bool across = id <= 121;
        const int32_t e = across ? w : h, s = StepFor(e, 60);
        for (int32_t d = s; d - s < e; d += s) {
            const int32_t n = std::min(d, e), o = std::max(e - d, 0);
            std::vector<Piece> pieces{across ? Piece{w, h, n, h} : Piece{w, h, w, n}};
            if (o > 0) pieces.push_back(across ? Piece{w, h, o, h} : Piece{w, h, w, o});
            steps.push_back(pieces);
        }
    } else if (id >= 124 && id <= 127) {
        const bool rows = id <= 125;
        const int32_t e = rows ? h : w, s = StepFor(e, 60);
        for (int32_t d = s; d - s < 2 * e; d += s) {
            const int32_t band = std::min(std::max(std::abs(d - e), 1), e);
            steps.push_back({rows ? Piece{w, h, w, band} : Piece{w, h, band, h}});
        }
    } else {
        const bool rows = id <= 129;
        const int32_t d = rows ? h : w, half = d / 2, odd = d % 2, s = StepFor(d, 60);
        auto piece = [&](int32_t from, int32_t to) { return rows ? Piece{w, from, w, to} : Piece{from, h, to, h}; };
        for (int32_t pos = s;; pos += s) {
            const bool last = pos >= d;
            if (last) pos = d;
            std::vector<Piece> pieces;
            if (pos <= half) {
                int32_t a = pos, b = half - pos;
                if (half < pos + s) a = half, b = 0;
                pieces.push_back(piece(half, a));
                if (b > 0) pieces.push_back(piece(half, b));
            } else {
                pieces.push_back(piece(half + odd, pos - half));
            }
            if (last) pieces.push_back(piece(d, d));
            steps.push_back(pieces);
            if (last) break;
        }
    }
    return steps;
}

// Mean nanoseconds of the peer's step for the id at w x h, measured now; 0
// without OpenCV.
double PeerStepNanos(int32_t id, int32_t w, int32_t h) {
#ifdef VC_HAVE_OPENCV
    cv::setNumThreads(1);
    const cv::Mat source(h, w, CV_8UC4, cv::Scalar(0x40, 0x80, 0xFF, 0xFF));
    std::vector<uint32_t> frame(size_t(w) * h);
    const Steps steps = PiecesOf(id, w, h);
    // A band lands in the frame as the effect's does: what lies outside it
    // is not drawn.
    auto blit = [&](const cv::Mat& band) {
        const int32_t rows = std::min(band.rows, h), bytes = std::min(band.cols, w) * 4;
        for (int32_t y = 0; y < rows; ++y) std::memcpy(frame.data() + size_t(y) * w, band.ptr(y), size_t(bytes));
        benchmark::ClobberMemory();
    };
    auto run = [&] {
        for (const std::vector<Piece>& step : steps)
            for (const Piece& p : step) {
                const cv::Mat from = source(cv::Rect(0, 0, p.sw, p.sh));
                if (p.sw == p.dw && p.sh == p.dh) {
                    blit(from);
                    continue;
                }
                cv::Mat band;
                cv::resize(from, band, cv::Size(p.dw, p.dh), 0, 0, cv::INTER_NEAREST);
                blit(band);
            }
    };
    // Once untimed, so the frame and the allocator's blocks are warm.
    run();
    constexpr int kRounds = 3;
    const double start = ThreadNanos();
    for (int i = 0; i < kRounds; ++i) run();
    return (ThreadNanos() - start) / (kRounds * double(steps.size()));
#else
    (void)id;
    (void)w;
    (void)h;
    return 0.0;
#endif
}

void RunScaleFamily(benchmark::State& state, bool picture, bool layerMode = false, int32_t w = kWidth,
                    int32_t h = kHeight) {
    const int32_t id = int32_t(state.range(0));
    TransitionScene scene(layerMode, w, h);
    PeerBeside peer([=] { return PeerStepNanos(id, w, h); });
    // One run untimed, so the row finds what it reuses (its pictures, the
    // scaler's tables, the allocator's blocks) as warm as the rows before
    // it may have left it.
    if ((picture ? scene.RunPicture(id) : scene.Run(id)) != 0) {
        state.SkipWithError("the transition failed");
        return;
    }
    scene.steps = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        if ((picture ? scene.RunPicture(id) : scene.Run(id)) != 0) {
            state.SkipWithError("the transition failed");
            return;
        }
        ++runs;
        peer.Sample(state);
    }
    ReportRun(state, scene.steps, runs, peer.Nanos(), "peer_step", "peer");
}

void BM_ScaleStretchZoom(benchmark::State& state) { RunScaleFamily(state, false); }
void BM_ScaleStretchZoomLayerMode(benchmark::State& state) { RunScaleFamily(state, false, true); }
void BM_ScaleZoomInOut(benchmark::State& state) { RunScaleFamily(state, true); }
void BM_ScaleTurnDown(benchmark::State& state) { RunScaleFamily(state, true); }
void BM_ScaleCrush(benchmark::State& state) { RunScaleFamily(state, true); }
void BM_ScaleFlipCoin(benchmark::State& state) { RunScaleFamily(state, true); }
// ZOOM at 16:9, where the zoomed rectangle keeps the picture's proportions.
void BM_ScaleZoomFullHD(benchmark::State& state) { RunScaleFamily(state, false, false, 1920, 1080); }

BENCHMARK(BM_ScaleStretchZoom)->DenseRange(55, 69)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleStretchZoomLayerMode)->DenseRange(55, 69, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleZoomInOut)->DenseRange(118, 119)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleTurnDown)->DenseRange(128, 131)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleCrush)->DenseRange(120, 123)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleFlipCoin)->DenseRange(124, 127)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleZoomFullHD)->DenseRange(61, 69)->Unit(benchmark::kMillisecond);

}  // namespace
