// Scaling, video frame conversion and gradients, one thread, beside their
// peers in the same run: ScalePixels nearest and smooth from 1920 x 1080 to
// 1280 x 720 and 3840 x 2160 against cv::resize NEAREST and LINEAR on the
// same buffers; YUV420ToRGB32Alt on a 1920 x 1080 frame against
// cv::cvtColor I420 to BGRA; the three gradients at 1280 x 720 against
// pixman's linear, radial and conical gradients.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/applet/gradient.h"
#include "pixel/gradient/render_gradient.h"
#include "pixel/kernels/scale_pixels.h"
#include "pixel/kernels/yuv_convert.h"
#include "pixel/pixel_format.h"

#include "photo_picture.h"

#if VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#if VC_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Each benchmark prepares its buffers and job once, then repeats one call on them, so allocation
// and setup are not measured. The job structs and the OpenCV and pixman images only borrow the
// vectors' memory, which must outlive the loop. Peers take matching arguments and count output
// pixels as items, so their rates compare directly. They are compiled in only where VC_HAVE_OPENCV
// or VC_HAVE_PIXMAN is set.
constexpr int kSrcWidth = 1920, kSrcHeight = 1080;

const std::vector<uint32_t>& Picture() {
    static const std::vector<uint32_t> px = PhotoPicture(kSrcWidth, kSrcHeight, 3);
    return px;
}

// Arguments: destination width, height, smooth.
void BM_ScalePixels(benchmark::State& state) {
    const int dw = int(state.range(0)), dh = int(state.range(1));
    const std::vector<uint32_t>& src = Picture();
    std::vector<uint32_t> dst(size_t(dw) * dh);
    // The caller supplies these tables, one entry longer than the output on each axis: 1281 and
    // 721 for 1280 x 720. Made here, their allocation stays out of the timing.
    std::vector<int64_t> tx(size_t(dw) + 1), ty(size_t(dh) + 1);
    vcScaleJob job{};
    job.srcPixels = src.data();
    job.dstPixels = dst.data();
    job.srcWidth = kSrcWidth;
    job.srcHeight = kSrcHeight;
    job.dstWidth = dw;
    job.dstHeight = dh;
    job.srcRowLength = kSrcWidth;
    job.dstRowLength = dw;
    job.smooth = int32_t(state.range(2));
    job.format = PIXFMT_NATIVE32;
    job.bytesPerPixel = 4;
    job.tableX = tx.data();
    job.tableY = ty.data();
    for (auto _ : state) {
        ScalePixels(&job);
        benchmark::ClobberMemory();
    }
    // The cast makes the whole product 64-bit: at 3840 x 2160 an int would overflow at the 259th
    // iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * dw * dh);
}
BENCHMARK(BM_ScalePixels)
    ->Args({1280, 720, 0})
    ->Args({3840, 2160, 0})
    ->Args({1280, 720, 1})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);

// A 1920 x 1080 frame in one block, Y then U then V, as I420 keeps it.
struct I420Frame {
    std::vector<uint8_t> block;
    // These point into block, so a copied frame would still refer to the original's memory; use
    // the frame in place.
    const uint8_t* planes[3];
    int32_t rows[3] = {kSrcWidth, kSrcWidth / 2, kSrcWidth / 2};
    I420Frame() : block(size_t(kSrcWidth) * kSrcHeight * 3 / 2) {
        std::mt19937 rng(5);
        // Values run from 96 to 96 + 60 + 30 = 186, so the cast to a byte never wraps. The fixed
        // seed gives both converters the same frame.
        for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(96 + int(i % 61) + int(rng() % 31));
        planes[0] = block.data();
        // U starts at byte 1920 * 1080 = 2073600 and V 960 * 540 = 518400 bytes later; V's own
        // 518400 bytes end exactly at the block's 3110400.
        planes[1] = planes[0] + size_t(kSrcWidth) * kSrcHeight;
        planes[2] = planes[1] + size_t(kSrcWidth / 2) * (kSrcHeight / 2);
    }
};

void BM_YUV420ToRGB32Alt(benchmark::State& state) {
    const I420Frame frame;
    std::vector<uint32_t> dst(size_t(kSrcWidth) * kSrcHeight);
    const vcYUVConvertJob job{frame.planes, frame.rows, dst.data(), kSrcWidth, kSrcHeight, kSrcWidth, kSrcHeight,
                              kSrcWidth, PIXFMT_NATIVE32, 4};
    for (auto _ : state) {
        YUV420ToRGB32Alt(&job);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSrcWidth * kSrcHeight);
}
BENCHMARK(BM_YUV420ToRGB32Alt)->Unit(benchmark::kMillisecond);

constexpr int kGradientWidth = 1280, kGradientHeight = 720;

// Argument: the style. Four stops, an angle off the axes, a centre off the
// middle.
void BM_RenderGradient(benchmark::State& state) {
    vcGradient g;
    // Comes first so that it cannot overwrite the settings below.
    InitGradientOptions(&g, 0);
    g.style = uint32_t(state.range(0));
    g.angle = 30;
    g.centerX = 0.4;
    g.centerY = 0.6;
    g.stopCount = 4;
    g.stops[0] = {0xFF0000, 0.0};
    g.stops[1] = {0x00FF00, 0.3};
    g.stops[2] = {0x0000FF, 0.7};
    g.stops[3] = {0xFFFFFF, 1.0};
    std::vector<uint32_t> dst(size_t(kGradientWidth) * kGradientHeight);
    const vcGradientJob job{dst.data(), 4, PIXFMT_NATIVE32, 0, 0, kGradientWidth, kGradientHeight, kGradientWidth, &g};
    for (auto _ : state) {
        RenderGradient(&job);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGradientWidth * kGradientHeight);
}
BENCHMARK(BM_RenderGradient)
    ->Arg(GRADIENT_LINEAR)
    ->Arg(GRADIENT_RADIAL)
    ->Arg(GRADIENT_CONICAL)
    ->Unit(benchmark::kMillisecond);

#if VC_HAVE_OPENCV
// Arguments as BM_ScalePixels.
void BM_OpenCVResize(benchmark::State& state) {
    cv::setNumThreads(1);
    const int dw = int(state.range(0)), dh = int(state.range(1));
    std::vector<uint32_t> src = Picture(), dst(size_t(dw) * dh);
    const cv::Mat in(kSrcHeight, kSrcWidth, CV_8UC4, src.data());
    // Size and type already match the result, so cv::resize writes into dst instead of allocating
    // a new buffer.
    cv::Mat out(dh, dw, CV_8UC4, dst.data());
    const int interpolation = state.range(2) ? cv::INTER_LINEAR : cv::INTER_NEAREST;
    for (auto _ : state) {
        cv::resize(in, out, out.size(), 0, 0, interpolation);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * dw * dh);
}
BENCHMARK(BM_OpenCVResize)
    ->Args({1280, 720, 0})
    ->Args({3840, 2160, 0})
    ->Args({1280, 720, 1})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);

void BM_OpenCVI420ToBGRA(benchmark::State& state) {
    cv::setNumThreads(1);
    I420Frame frame;
    std::vector<uint32_t> dst(size_t(kSrcWidth) * kSrcHeight);
    // OpenCV takes I420 as one single-channel picture 3/2 as high: 1620 rows of 1920 bytes. The
    // 960-byte chroma rows lie two to a row there, which fits the frame's gapless layout.
    const cv::Mat in(kSrcHeight * 3 / 2, kSrcWidth, CV_8UC1, frame.block.data());
    cv::Mat out(kSrcHeight, kSrcWidth, CV_8UC4, dst.data());
    for (auto _ : state) {
        cv::cvtColor(in, out, cv::COLOR_YUV2BGRA_I420);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSrcWidth * kSrcHeight);
}
BENCHMARK(BM_OpenCVI420ToBGRA)->Unit(benchmark::kMillisecond);
#endif

#if VC_HAVE_PIXMAN
// pixman coordinates are 16.16 fixed point: 0.3 becomes 19660 out of 65536.
pixman_fixed_t Fixed(double v) { return pixman_double_to_fixed(v); }

// The same four stops, angle and centre as BM_RenderGradient.
void BM_PixmanGradient(benchmark::State& state) {
    const pixman_gradient_stop_t stops[] = {{Fixed(0.0), {0xFFFF, 0, 0, 0xFFFF}},
                                            {Fixed(0.3), {0, 0xFFFF, 0, 0xFFFF}},
                                            {Fixed(0.7), {0, 0, 0xFFFF, 0xFFFF}},
                                            {Fixed(1.0), {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}};
    const double w = kGradientWidth, h = kGradientHeight, cx = 0.4 * w, cy = 0.6 * h;
    pixman_image_t* gradient = nullptr;
    switch (state.range(0)) {
    case GRADIENT_LINEAR: {
        // len is the picture's extent along the direction (sin a, cos a): 1280 * 0.5 + 720 * 0.866
        // = 1263.5. The line from (0, 0) to about (631.8, 1094.2) thus puts the first stop at the
        // top left corner and the last at the bottom right.
        const double a = 30 * M_PI / 180, len = w * std::fabs(std::sin(a)) + h * std::fabs(std::cos(a));
        const pixman_point_fixed_t p1 = {Fixed(0), Fixed(0)},
                                   p2 = {Fixed(len * std::sin(a)), Fixed(len * std::cos(a))};
        gradient = pixman_image_create_linear_gradient(&p1, &p2, stops, 4);
        break;
    }
    case GRADIENT_RADIAL: {
        const pixman_point_fixed_t c = {Fixed(cx), Fixed(cy)};
        // Both circles share the centre, the inner one with radius 0. The outer radius, 0.6 *
        // 1468.6 = 881.2, is the distance from (512, 432) to the farthest corner, (1280, 0), so
        // the last stop lands there.
        gradient = pixman_image_create_radial_gradient(&c, &c, 0, Fixed(std::hypot(w, h) * 0.6), stops, 4);
        break;
    }
    default: {
        const pixman_point_fixed_t c = {Fixed(cx), Fixed(cy)};
        gradient = pixman_image_create_conical_gradient(&c, Fixed(30), stops, 4);
        break;
    }
    }
    std::vector<uint32_t> dst(size_t(kGradientWidth) * kGradientHeight);
    // The stride is in bytes, 1280 * 4 = 5120, where vcGradientJob is given 1280.
    pixman_image_t* out =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kGradientWidth, kGradientHeight, dst.data(), kGradientWidth * 4);
    for (auto _ : state) {
        // SRC replaces the target instead of blending, so the result does not depend on what the
        // last iteration left in dst.
        pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, out, 0, 0, 0, 0, 0, 0, kGradientWidth,
                                 kGradientHeight);
        benchmark::ClobberMemory();
    }
    // This releases pixman's wrappers only; the pixels belong to dst.
    pixman_image_unref(out);
    pixman_image_unref(gradient);
    state.SetItemsProcessed(int64_t(state.iterations()) * kGradientWidth * kGradientHeight);
}
BENCHMARK(BM_PixmanGradient)
    ->Arg(GRADIENT_LINEAR)
    ->Arg(GRADIENT_RADIAL)
    ->Arg(GRADIENT_CONICAL)
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
