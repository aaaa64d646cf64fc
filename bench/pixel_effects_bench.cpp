// Image effects on a 1920 x 1080 native 32-bit photo-like picture, one
// thread, beside OpenCV doing the same work in the same run: the blur (k 7)
// against GaussianBlur on double data (and on 8-bit data for reference),
// sharpen / edge / emboss against filter2D with the same 3 x 3 kernel,
// modulate against a round trip through HLS, gamma against LUT, swirl and
// ripple against remap with nearest neighbours over maps made beforehand.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "photo_picture.h"
#include "pixel/filters/color_adjust.h"
#include "pixel/filters/convolve.h"
#include "pixel/filters/swirl_ripple.h"

#if VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

const std::vector<uint32_t>& Photo() {
    static const std::vector<uint32_t> px = PhotoPicture(kWidth, kHeight, 7);
    return px;
}

void Processed(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels)); }

// Argument: 'b', 's', 'g' or 'e'.
void BM_Convolve(benchmark::State& state) {
    std::vector<uint32_t> px = Photo();
    const int32_t mode = int32_t(state.range(0));
    const double radius = mode == 'b' ? 3 : 1;
    for (auto _ : state) {
        // The filters work in place: each run starts from the photo again,
        // a copy the OpenCV calls do not make.
        state.PauseTiming();
        std::memcpy(px.data(), Photo().data(), kPixels * 4);
        state.ResumeTiming();
        vcConvolveJob job{px.data(), kWidth, kHeight, kWidth, PIXFMT_NATIVE32, 4, nullptr, 0, radius, 1.0, mode};
        benchmark::DoNotOptimize(ConvolvePixels(&job));
    }
    Processed(state);
}
BENCHMARK(BM_Convolve)->Arg('b')->Arg('s')->Arg('g')->Arg('e');

void BM_Modulate(benchmark::State& state) {
    std::vector<uint32_t> px = Photo();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(px.data(), Photo().data(), kPixels * 4);
        state.ResumeTiming();
        const vcModulateJob job{px.data(), kWidth, kHeight, kWidth, PIXFMT_NATIVE32, 110, 120, 130};
        ModulatePixels32(&job);
        benchmark::ClobberMemory();
    }
    Processed(state);
}
BENCHMARK(BM_Modulate);

void BM_Gamma(benchmark::State& state) {
    std::vector<uint32_t> px = Photo();
    uint8_t table[256];
    BuildGammaTable(1.8, table);
    for (auto _ : state) {
        const vcGammaJob job{px.data(), kWidth, kHeight, kWidth, PIXFMT_NATIVE32, table, table, table, 7};
        GammaPixels32(&job);
        benchmark::ClobberMemory();
    }
    Processed(state);
}
BENCHMARK(BM_Gamma);

void BM_Swirl(benchmark::State& state) {
    std::vector<uint32_t> px = Photo();
    std::vector<double> sine(kRotationTableSize), cosine(kRotationTableSize);
    vcSwirlJob job{};
    job.destination = px.data();
    job.sourceRowLength = job.secondRowLength = job.destinationRowLength = kWidth;
    job.sine = sine.data(), job.cosine = cosine.data();
    job.format = PIXFMT_NATIVE32, job.width = kWidth, job.height = kHeight;
    InitRotationTables(&job);
    for (auto _ : state) benchmark::DoNotOptimize(SwirlPixels32(&job, 180));
    Processed(state);
}
BENCHMARK(BM_Swirl);

void BM_Ripple(benchmark::State& state) {
    std::vector<uint32_t> px = Photo();
    std::vector<int32_t> distances(kPixels);
    std::vector<double> sine(kRotationTableSize);
    vcRippleJob job{};
    job.destination = px.data();
    job.sourceRowLength = job.secondRowLength = job.destinationRowLength = kWidth;
    job.distances = distances.data(), job.sine = sine.data();
    job.waveLength = 32, job.amplitude = 1, job.width = kWidth, job.height = kHeight;
    job.format = PIXFMT_NATIVE32, job.centreX = kWidth / 2, job.centreY = kHeight / 2, job.radius = kWidth / 2;
    BuildRippleTables(&job);
    for (auto _ : state) benchmark::DoNotOptimize(RipplePixels32(&job, -1));
    Processed(state);
}
BENCHMARK(BM_Ripple);

#if VC_HAVE_OPENCV
cv::Mat PhotoMat() { return cv::Mat(kHeight, kWidth, CV_8UC4, const_cast<uint32_t*>(Photo().data())).clone(); }

// Argument 0: double data (three channels, what the blur computes in);
// 1: 8-bit four-channel data.
void BM_OpenCVGaussianBlur(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat src = PhotoMat(), work, dst;
    if (state.range(0) == 0) {
        cv::cvtColor(src, work, cv::COLOR_BGRA2BGR);
        work.convertTo(src, CV_64FC3);
    }
    for (auto _ : state) {
        cv::GaussianBlur(src, dst, cv::Size(7, 7), 1.0, 1.0, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    Processed(state);
}
BENCHMARK(BM_OpenCVGaussianBlur)->Arg(0)->Arg(1);

void BM_OpenCVFilter2D(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat src = PhotoMat(), dst;
    double k[9];
    BuildSquareKernel(int32_t(state.range(0)), 1.0, 3, k);
    const cv::Mat kernel(3, 3, CV_64F, k);
    for (auto _ : state) {
        cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    Processed(state);
}
BENCHMARK(BM_OpenCVFilter2D)->Arg('s')->Arg('g')->Arg('e');

void BM_OpenCVHlsRoundTrip(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat src, hls, dst;
    cv::cvtColor(PhotoMat(), src, cv::COLOR_BGRA2BGR);
    for (auto _ : state) {
        cv::cvtColor(src, hls, cv::COLOR_BGR2HLS_FULL);
        cv::cvtColor(hls, dst, cv::COLOR_HLS2BGR_FULL);
        benchmark::ClobberMemory();
    }
    Processed(state);
}
BENCHMARK(BM_OpenCVHlsRoundTrip);

void BM_OpenCVLut(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat src = PhotoMat(), dst;
    uint8_t table[256];
    BuildGammaTable(1.8, table);
    const cv::Mat lut(1, 256, CV_8U, table);
    for (auto _ : state) {
        cv::LUT(src, lut, dst);
        benchmark::ClobberMemory();
    }
    Processed(state);
}
BENCHMARK(BM_OpenCVLut);

// The maps: argument 0 a swirl by 180 degrees, 1 a ripple (positions as the
// kernels compute them, worked out once here).
void BM_OpenCVRemapNearest(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat src = PhotoMat(), dst, mapX(kHeight, kWidth, CV_32F), mapY(kHeight, kWidth, CV_32F);
    const double cx = kWidth * 0.5, cy = kHeight * 0.5, r = cx, sy = double(kWidth) / kHeight;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double dx = x - cx, dy = (y - cy) * sy, d = std::sqrt(dx * dx + dy * dy);
            double t = d < r ? M_PI * (1 - d / r) * (1 - d / r) : 0;
            if (state.range(0) == 1) t = 0.1 * std::sin(d / 32 * 2 * M_PI);
            mapX.at<float>(y, x) = float(std::cos(t) * dx - std::sin(t) * dy + cx);
            mapY.at<float>(y, x) = float((std::sin(t) * dx + std::cos(t) * dy) / sy + cy);
        }
    for (auto _ : state) {
        cv::remap(src, dst, mapX, mapY, cv::INTER_NEAREST, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    Processed(state);
}
BENCHMARK(BM_OpenCVRemapNearest)->Arg(0)->Arg(1);
#endif

}  // namespace
