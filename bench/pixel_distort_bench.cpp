// The distortion pixel pass and the quantiser on a 1024 x 768 native 32-bit
// picture, one thread, beside OpenCV in the same run: a perspective that
// enlarges, sampled nearest and smoothly (the area filter falls back to
// bilinear everywhere) against cv::warpPerspective NEAREST and LINEAR with
// the same inverse map; the quantiser's histogram pass against cv::calcHist
// with 32 x 64 x 32 bins; full quantisation to 256 colours on its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/runtime/memory.h"
#include "pixel/distort/distort.h"
#include "pixel/pixel_format.h"
#include "pixel/quantize/quantize.h"
#include "pixel/quantize/quantize_work.h"

#if VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

// Smooth colour fields with a little noise: many colours, like a photograph.
const std::vector<uint32_t>& Picture() {
    static const std::vector<uint32_t> px = [] {
        std::vector<uint32_t> p(kPixels);
        std::mt19937 rng(3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                auto channel = [&](double fx, double fy, double phase) {
                    const double v = 127.5 + 100 * std::sin(x * fx + phase) * std::cos(y * fy) + int(rng() % 17) - 8;
                    return uint32_t(std::clamp(v, 0.0, 255.0));
                };
                p[size_t(y) * kWidth + x] =
                    0xFF000000u | channel(0.011, 0.007, 0) << 16 | channel(0.005, 0.013, 1) << 8 | channel(0.017, 0.003, 2);
            }
        return p;
    }();
    return px;
}

// Output pixel (x, y) samples source ((c0 x + c1 y + c2) / t, (c3 x + c4 y + c5) / t),
// t = c6 x + c7 y + 1: a view of the picture's middle, enlarged 1.4 to 1.9 times.
constexpr double kMap[9] = {0.62, 0.04, 100, -0.02, 0.55, 120, 0.00012, 0.00009, 1};

void RunDistort(benchmark::State& state, int smooth) {
    std::vector<uint32_t> src = Picture(), dst(kPixels);
    vcDistortImage source{kWidth, kHeight, src.data(), kWidth}, target{kWidth, kHeight, dst.data(), kWidth};
    for (auto _ : state) {
        vcDistortJob job{};
        job.method = DISTORT_PERSPECTIVE;
        job.source = &source;
        job.target = &target;
        job.coefficients = static_cast<double*>(AllocHostMem(sizeof kMap, 0));
        std::memcpy(job.coefficients, kMap, sizeof kMap);
        job.outWidth = kWidth, job.outHeight = kHeight;
        job.smooth = smooth;
        job.bytesPerPixel = 4;
        job.format = PIXFMT_NATIVE32;
        DistortPixels(&job);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
void BM_DistortPerspectiveNearest(benchmark::State& state) { RunDistort(state, 0); }
void BM_DistortPerspectiveSmooth(benchmark::State& state) { RunDistort(state, 1); }
BENCHMARK(BM_DistortPerspectiveNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistortPerspectiveSmooth)->Unit(benchmark::kMillisecond);

void BM_QuantizeHistogram(benchmark::State& state) {
    const std::vector<uint32_t>& px = Picture();
    quantize_work::Work work;
    if (!quantize_work::AllocWork(&work, kWidth, 256)) return;
    int32_t size = 256;
    vcQuantizeParams params{px.data(), PIXFMT_NATIVE32, 4, kWidth, kHeight, kWidth, nullptr, nullptr, &size, -1, 0, 0,
                            0,         -1};
    for (auto _ : state) {
        for (auto* row : work.histogram) std::memset(row, 0, sizeof(uint16_t) * quantize_work::kRowCells);
        quantize_work::BuildHistogram(params, &work, -1);
        benchmark::ClobberMemory();
    }
    quantize_work::FreeWork(&work);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_QuantizeHistogram)->Unit(benchmark::kMillisecond);

// Argument: dither flag.
void BM_Quantize256(benchmark::State& state) {
    const std::vector<uint32_t>& px = Picture();
    std::vector<uint8_t> map(kPixels);
    uint32_t palette[256];
    for (auto _ : state) {
        int32_t size = 256;
        QuantizePixels(px.data(), PIXFMT_NATIVE32, 4, kWidth, kHeight, kWidth, map.data(), palette, &size, -1, 0,
                       int32_t(state.range(0)), nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_Quantize256)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if VC_HAVE_OPENCV
void RunWarp(benchmark::State& state, int interpolation) {
    cv::setNumThreads(1);
    std::vector<uint32_t> src = Picture(), dst(kPixels);
    const cv::Mat in(kHeight, kWidth, CV_8UC4, src.data()), map(3, 3, CV_64F, const_cast<double*>(kMap));
    cv::Mat out(kHeight, kWidth, CV_8UC4, dst.data());
    for (auto _ : state) {
        cv::warpPerspective(in, out, map, out.size(), interpolation | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
void BM_OpenCVWarpPerspectiveNearest(benchmark::State& state) { RunWarp(state, cv::INTER_NEAREST); }
void BM_OpenCVWarpPerspectiveLinear(benchmark::State& state) { RunWarp(state, cv::INTER_LINEAR); }
BENCHMARK(BM_OpenCVWarpPerspectiveNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVWarpPerspectiveLinear)->Unit(benchmark::kMillisecond);

void BM_OpenCVCalcHist(benchmark::State& state) {
    cv::setNumThreads(1);
    std::vector<uint32_t> src = Picture();
    const cv::Mat in(kHeight, kWidth, CV_8UC4, src.data());
    const int channels[3] = {2, 1, 0}, sizes[3] = {32, 64, 32};
    const float range[2] = {0, 256};
    const float* ranges[3] = {range, range, range};
    cv::Mat hist;
    for (auto _ : state) {
        cv::calcHist(&in, 1, channels, cv::Mat(), hist, 3, sizes, ranges);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_OpenCVCalcHist)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
