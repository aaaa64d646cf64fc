// Transforms, turns, flips and copies of pictures, one thread, beside their
// peers in the same run: TransformPixels of 1024 x 1024 turned by 30
// degrees (nearest and smooth) against cv::warpAffine NEAREST and LINEAR
// with the same matrix; QuarterTurnPixels against cv::rotate; FlipPixels
// against cv::flip; CopyBitMapArea against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pixel/kernels/flip_pixels.h"
#include "pixel/kernels/transform_pixels.h"
#include "surface/bitmap.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/effects/transform_bitmap.h"
#include "surface/scale_rotate_matrix.h"

#include "photo_picture.h"

#if VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// One side length serves every picture here, so a quarter turn needs no swap of width and height,
// and one pass over the pixels covers 1024 * 1024 * 4 = 4,194,304 bytes.
constexpr int kSide = 1024;

std::vector<uint32_t>& Picture() {
    // Built on the first call and then shared. Each benchmark first asks for it before its timed
    // loop, so making the picture isn't measured. Callers get a writable reference but must leave
    // the pixels as they are, or later benchmarks would run on other data.
    static std::vector<uint32_t> px = PhotoPicture(kSide, kSide, 7);
    return px;
}

// The 30-degree matrix as TransformBitMap hands it to the kernel: the
// bounding box moved to (0, 0).
struct Turned {
    // Stored column by column: x' = m[0] * x + m[2] * y + m[4] and y' = m[1] * x + m[3] * y +
    // m[5], mapping source to destination.
    double m[6];
    int32_t width, height;
    Turned() {
        double m4[4];
        InitScaleRotateMatrix(m4, 0, 0, kSide, kSide, 1.0, 1.0, 30);
        double minX, minY;
        GetTransformedExtent(m4, kSide, kSide, &width, &height, &minX, &minY);
        // Subtracting the minimum brings the leftmost and topmost corners to 0. At 30 degrees one
        // corner lands near -512 on one axis (1024 * sin 30), so the shift there is about +512;
        // without it that part would fall outside the destination.
        const double full[6] = {m4[0], m4[1], m4[2], m4[3], -minX, -minY};
        std::memcpy(m, full, sizeof m);
    }
};

void BM_TransformPixels(benchmark::State& state) {
    const Turned t;
    // The turned picture needs a larger box: 1024 * (cos 30 + sin 30) is about 1399 on each side.
    std::vector<uint32_t> dst(size_t(t.width) * t.height);
    const int32_t maskRow = int32_t(MaskRowBytes(t.width));
    std::vector<uint8_t> mask(size_t(maskRow) * t.height);
    vcTransformJob job{};
    job.srcPixels = Picture().data();
    job.dstPixels = dst.data();
    job.dstMask = mask.data();
    // Row lengths of pixel buffers count pixels, while the mask's row size below counts bytes.
    job.srcWidth = job.srcHeight = job.srcRowLength = kSide;
    job.dstWidth = job.dstRowLength = t.width;
    job.dstHeight = t.height;
    job.dstMaskRowSize = maskRow;
    // The job only points at the matrix, so t has to outlive the loop.
    job.matrix = t.m;
    job.smooth = int32_t(state.range(0));
    job.format = PIXFMT_NATIVE32;
    job.bytesPerPixel = 4;
    for (auto _ : state) {
        TransformPixels(&job);
        benchmark::DoNotOptimize(dst.data());
    }
    // Items are source pixels, not the roughly 1.9 times as many in the destination box. The
    // warpAffine peer counts the same way, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_TransformPixels)->Arg(0)->Arg(1)->ArgName("smooth")->Unit(benchmark::kMillisecond);

// Arguments: code (1 counter-clockwise, 2 clockwise).
void BM_QuarterTurnPixels(benchmark::State& state) {
    std::vector<uint32_t> dst(size_t(kSide) * kSide);
    vcTransformJob job{};
    job.srcPixels = Picture().data();
    job.dstPixels = dst.data();
    job.srcWidth = job.srcHeight = job.srcRowLength = kSide;
    job.dstWidth = job.dstHeight = job.dstRowLength = kSide;
    job.bytesPerPixel = 4;
    job.quarterTurn = int32_t(state.range(0));
    for (auto _ : state) {
        QuarterTurnPixels(&job);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_QuarterTurnPixels)->Arg(1)->Arg(2)->ArgName("code")->Unit(benchmark::kMillisecond);

// Arguments: direction (0 upside down, 1 left for right).
void BM_FlipPixels(benchmark::State& state) {
    // The flip works in place, so it gets its own copy and the shared picture stays upright. Each
    // pass flips the result of the one before.
    std::vector<uint32_t> px = Picture();
    // The values are positional and must follow the field order of vcFlipJob.
    const vcFlipJob job{px.data(), kSide, kSide, kSide, nullptr, 0, nullptr, 0, int32_t(state.range(0)), 4, nullptr};
    for (auto _ : state) {
        FlipPixels(&job);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_FlipPixels)->Arg(0)->Arg(1)->ArgName("direction")->Unit(benchmark::kMillisecond);

void BM_CopyBitMapArea(benchmark::State& state) {
    vcBitMap* src = AllocColorBitMap(kSide, kSide, 0, nullptr);
    vcBitMapLock lock;
    LockBitMapPixels(src, 0, &lock);
    // Copied row by row because the bitmap's rowLength, counted in pixels, may be longer than the
    // picture's width.
    for (int y = 0; y < kSide; ++y)
        std::memcpy(static_cast<uint32_t*>(lock.pixels) + int64_t(y) * lock.rowLength,
                    Picture().data() + size_t(y) * kSide, kSide * 4);
    UnlockBitMapPixels(&lock);
    for (auto _ : state) {
        // Each pass receives a new bitmap through this pointer and frees it, so allocation is part
        // of the measured time. The fair peer is BM_Memcpy with fresh set to 1.
        vcBitMap* copy = nullptr;
        CopyBitMapArea(src, nullptr, nullptr, 0, 0, kSide, kSide, 0, 0, nullptr, nullptr, &copy, nullptr, nullptr);
        benchmark::DoNotOptimize(copy);
        FreeColorBitMap(copy);
    }
    FreeColorBitMap(src);
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_CopyBitMapArea)->Unit(benchmark::kMillisecond);

// Arguments: 1 when the destination is allocated and freed every time, as
// CopyBitMapArea's is.
void BM_Memcpy(benchmark::State& state) {
    const std::vector<uint32_t>& src = Picture();
    const size_t bytes = size_t(kSide) * kSide * 4;
    // The vector is filled with zeros here, so its memory is already touched before timing,
    // whereas a fresh block may also pay for page faults.
    std::vector<uint32_t> kept(src.size());
    for (auto _ : state) {
        void* dst = state.range(0) ? std::malloc(bytes) : kept.data();
        std::memcpy(dst, src.data(), bytes);
        benchmark::DoNotOptimize(dst);
        // Only the malloc block is freed; the other pointer belongs to kept.
        if (state.range(0)) std::free(dst);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->ArgName("fresh")->Unit(benchmark::kMillisecond);

#if VC_HAVE_OPENCV
void BM_OpenCVWarpAffine(benchmark::State& state) {
    // OpenCV may otherwise spread the work over several threads, and the kernels are measured on
    // one.
    cv::setNumThreads(1);
    const Turned t;
    // Wraps the shared pixels without copying them.
    const cv::Mat src(kSide, kSide, CV_8UC4, Picture().data());
    cv::Mat dst(t.height, t.width, CV_8UC4, cv::Scalar(0));
    // OpenCV wants the two rows in turn, so the column order of Turned is rearranged to 0, 2, 4
    // and 1, 3, 5.
    const cv::Mat m = (cv::Mat_<double>(2, 3) << t.m[0], t.m[2], t.m[4], t.m[1], t.m[3], t.m[5]);
    const int interpolation = state.range(0) ? cv::INTER_LINEAR : cv::INTER_NEAREST;
    for (auto _ : state) {
        // The destination already has the right size and type, so no pass reallocates it.
        // BORDER_TRANSPARENT leaves pixels that map outside the source untouched, so the corners
        // keep their initial zeros.
        cv::warpAffine(src, dst, m, dst.size(), interpolation, cv::BORDER_TRANSPARENT);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_OpenCVWarpAffine)->Arg(0)->Arg(1)->ArgName("linear")->Unit(benchmark::kMillisecond);

void BM_OpenCVRotate(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat src(kSide, kSide, CV_8UC4, Picture().data());
    cv::Mat dst(kSide, kSide, CV_8UC4);
    // The codes match those of BM_QuarterTurnPixels: 1 is counter-clockwise, anything else
    // clockwise.
    const int code = state.range(0) == 1 ? cv::ROTATE_90_COUNTERCLOCKWISE : cv::ROTATE_90_CLOCKWISE;
    for (auto _ : state) {
        cv::rotate(src, dst, code);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_OpenCVRotate)->Arg(1)->Arg(2)->ArgName("code")->Unit(benchmark::kMillisecond);

void BM_OpenCVFlip(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat src(kSide, kSide, CV_8UC4, Picture().data());
    cv::Mat dst(kSide, kSide, CV_8UC4);
    for (auto _ : state) {
        // Unlike FlipPixels, this reads one buffer and writes another, so every pass starts from
        // the same upright picture.
        cv::flip(src, dst, int(state.range(0)));
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
// Flip code 0 turns upside down, 1 mirrors left for right.
BENCHMARK(BM_OpenCVFlip)->Arg(0)->Arg(1)->ArgName("code")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
