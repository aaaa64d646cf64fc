// What the full-HD distortion steps cannot go below, in frame copies (a
// memcpy of one 1920 x 1080 frame timed beside, as step_per_frame_copy):
// - the coordinate work alone: the source positions of every row of a
//   1920 x 1080 frame as a step halfway through WATER1 (134) or STRUDEL
//   (138) makes them (STRUDEL two mirrored rows at a time, from the whole
//   roots it keeps), nothing moved;
// - the same gathers over a picture that fits in the cache: a frame's worth
//   of rows (1080) gathered from a 256 x 128 picture, the positions of 16
//   rows from the middle of that step folded into it; plain (one gather of
//   the cross-faded picture per pixel) and in layer mode (pixel and alpha).
// Reported beside BM_FullHD and BM_FullHDLayerMode; no targets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "pixel/filters/filter_rows.h"
#include "pixel/filters/swirl_ripple.h"
#include "transition_bench_scene.h"

namespace {

using namespace transitionbench;

constexpr int32_t kFrameWidth = 1920, kFrameHeight = 1080;
constexpr int32_t kWater = 134, kStrudel = 138;

// The source positions of a step halfway through the effect, row by row.
class StepPositions {
public:
    explicit StepPositions(int32_t effect) : effect_(effect) {
        std::vector<double> sine(kRotationTableSize);
        const double cx = kFrameWidth * 0.5, cy = kFrameHeight * 0.5;
        if (effect == kStrudel) {
            std::vector<double> cosine(kRotationTableSize);
            vcSwirlJob swirl{};
            swirl.sine = sine.data(), swirl.cosine = cosine.data();
            InitRotationTables(&swirl);
            // Angle 360 of 720: the whole turn at the centre.
            const double radians = 360 * 0.017453292519943295, r = std::max(cx, cy);
            sx_ = 1.0, sy_ = double(kFrameWidth) / kFrameHeight, r_ = r;
            roots_ = int32_t(r) + 1;
            for (int32_t c = 0; c < kFrameWidth; ++c) dx_.push_back((c - cx) * sx_), dxSquared_.push_back(dx_.back() * dx_.back());
            for (int32_t root = 0; root < roots_; ++root) {
                const double f = 1 - double(root) / r, t = radians * f * f;
                const int32_t i = std::clamp<int32_t>(int32_t(t / 0.001), 0, kRotationTableSize - 1);
                sine_.push_back(sine[i]), cosine_.push_back(cosine[i]);
            }
            // The whole roots a transition keeps, rows 0 .. height / 2.
            for (int32_t y = 0; y <= kFrameHeight / 2; ++y) {
                const double dy = (y - cy) * sy_;
                for (int32_t c = 0; c < kFrameWidth; ++c) {
                    const double d2 = dxSquared_[size_t(c)] + dy * dy;
                    const int32_t root = d2 < r * r ? int32_t(std::sqrt(double(int32_t(d2)))) : 0;
                    keptRoots_.push_back(uint16_t(std::min(root, roots_ - 1)));
                }
            }
            return;
        }
        // WATER1 at its peak: wave length 32, frame 25 of 50, amplitude
        // 25 * 0.05, dying away at the larger half side.
        const int32_t centreX = kFrameWidth / 2, centreY = kFrameHeight / 2, radius = std::max(centreX, centreY);
        const double waveLength = 32.0, amplitude = 25 * 0.05;
        const int32_t phase = 25;
        distances_.resize(size_t(kFrameWidth) * kFrameHeight);
        vcRippleJob ripple{};
        ripple.distances = distances_.data(), ripple.sine = sine.data();
        ripple.width = kFrameWidth, ripple.height = kFrameHeight, ripple.centreX = centreX, ripple.centreY = centreY;
        BuildRippleTables(&ripple);
        const int32_t farthest = ripple.distanceCount - 1;
        for (int32_t d = 0; d <= farthest; ++d) {
            double angle = double(d) / waveLength * 6.283185307179586 - phase;
            angle = std::fmod(angle, 6.283185307179586);
            if (angle < 0) angle += 6.283185307179586;
            const int32_t i = std::clamp<int32_t>(int32_t(angle / 0.001), 0, kRotationTableSize - 1);
            double f = amplitude * sine[i] * double(radius - d) / radius;
            if (d != 0) f *= waveLength / d;
            factors_.push_back(f);
        }
        cx_ = centreX, cy_ = centreY;
    }

    // Row y's positions into xs and ys (kFrameWidth each); for STRUDEL with
    // pairXs also row kFrameHeight - y's, as the step works them out.
    void Row(int32_t y, int32_t* xs, int32_t* ys, int32_t* pairXs = nullptr, int32_t* pairYs = nullptr) const {
        const filter_rows::Kernels& k = filter_rows::GetFilterRows();
        int32_t done;
        if (effect_ == kStrudel) {
            const double dy = (y - kFrameHeight * 0.5) * sy_;
            // Rows below the middle have the roots of the row they mirror.
            const size_t keptRow = size_t(std::min(y, kFrameHeight - y));
            done = k.swirlRow({dx_.data(),
                               dxSquared_.data(),
                               dy,
                               dy * dy,
                               r_ * r_,
                               sine_.data(),
                               cosine_.data(),
                               roots_ - 1,
                               sx_,
                               sy_,
                               kFrameWidth * 0.5,
                               kFrameHeight * 0.5,
                               y,
                               kFrameWidth,
                               kFrameHeight,
                               xs,
                               ys,
                               pairXs,
                               pairYs,
                               keptRoots_.data() + keptRow * kFrameWidth});
            for (int32_t c = done; pairXs && c < kFrameWidth; ++c) pairXs[c] = c, pairYs[c] = kFrameHeight - y;
        } else {
            done = k.rippleRow({distances_.data() + size_t(y) * kFrameWidth, factors_.data(), int32_t(factors_.size()),
                                cx_, cy_, y, kFrameWidth, kFrameHeight, xs, ys});
        }
        // The kernels leave a few columns to a pixel rule on some processors.
        for (int32_t c = done; c < kFrameWidth; ++c) xs[c] = c, ys[c] = y;
    }

    // Every row's positions, in the order and pairs of a step.
    void Frame(int32_t* xs, int32_t* ys, int32_t* pairXs, int32_t* pairYs) const {
        if (effect_ != kStrudel) {
            for (int32_t y = 0; y < kFrameHeight; ++y) Row(y, xs, ys);
            return;
        }
        Row(0, xs, ys);
        int32_t y = 1;
        for (; y < kFrameHeight - y; ++y) Row(y, xs, ys, pairXs, pairYs);
        if (y == kFrameHeight - y) Row(y, xs, ys);
    }

private:
    int32_t effect_;
    double sx_ = 1, sy_ = 1, r_ = 0, cx_ = 0, cy_ = 0;
    int32_t roots_ = 0;
    std::vector<double> dx_, dxSquared_, sine_, cosine_, factors_;
    std::vector<int32_t> distances_;
    std::vector<uint16_t> keptRoots_;
};

void BM_DistortFloorCoordinates(benchmark::State& state) {
    const StepPositions positions(int32_t(state.range(0)));
    std::vector<int32_t> xs(kFrameWidth), ys(kFrameWidth), pairXs(kFrameWidth), pairYs(kFrameWidth);
    PeerBeside copy([] { return FrameCopyNanosAt(kFrameWidth, kFrameHeight); });
    for (auto _ : state) {
        positions.Frame(xs.data(), ys.data(), pairXs.data(), pairYs.data());
        benchmark::DoNotOptimize(xs.data());
        benchmark::DoNotOptimize(pairXs.data());
        copy.Sample(state);
    }
    ReportPeer(state, state.iterations(), copy.Nanos(), "frame_copy", "frame_copy");
}
BENCHMARK(BM_DistortFloorCoordinates)->Arg(kWater)->Arg(kStrudel)->Unit(benchmark::kMillisecond);

// Argument 1: 0 plain, 1 layer mode.
void BM_DistortFloorGathers(benchmark::State& state) {
    constexpr int32_t kSmallWidth = 256, kSmallHeight = 128, kBand = 16;
    const StepPositions positions(int32_t(state.range(0)));
    std::vector<int32_t> xs(size_t(kBand) * kFrameWidth), ys(xs.size());
    for (int32_t r = 0; r < kBand; ++r) {
        int32_t* rx = xs.data() + size_t(r) * kFrameWidth;
        int32_t* ry = ys.data() + size_t(r) * kFrameWidth;
        positions.Row(kFrameHeight / 2 - kBand / 2 + r, rx, ry);
        for (int32_t c = 0; c < kFrameWidth; ++c) rx[c] &= kSmallWidth - 1, ry[c] &= kSmallHeight - 1;
    }
    std::vector<uint32_t> picture(size_t(kSmallWidth) * kSmallHeight), out(size_t(kFrameWidth) * kFrameHeight);
    std::vector<uint8_t> alpha(picture.size()), outAlpha(out.size());
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint32_t(i) * 2654435761u, alpha[i] = uint8_t(i * 7);
    const filter_rows::Kernels& k = filter_rows::GetFilterRows();
    const bool layer = state.range(1) != 0;
    PeerBeside copy([] { return FrameCopyNanosAt(kFrameWidth, kFrameHeight); });
    for (auto _ : state) {
        for (int32_t y = 0; y < kFrameHeight; ++y) {
            const size_t band = size_t(y % kBand) * kFrameWidth;
            uint32_t* row = out.data() + size_t(y) * kFrameWidth;
            if (layer)
                k.moveAlphaRow({picture.data(), kSmallWidth, alpha.data(), kSmallWidth, xs.data() + band,
                                ys.data() + band, 128, kFrameWidth, row, outAlpha.data() + size_t(y) * kFrameWidth});
            else
                k.gatherRow({picture.data(), kSmallWidth, xs.data() + band, ys.data() + band, kFrameWidth, row});
        }
        benchmark::DoNotOptimize(out.data());
        copy.Sample(state);
    }
    ReportPeer(state, state.iterations(), copy.Nanos(), "frame_copy", "frame_copy");
}
BENCHMARK(BM_DistortFloorGathers)
    ->Args({kWater, 0})
    ->Args({kWater, 1})
    ->Args({kStrudel, 0})
    ->Args({kStrudel, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
