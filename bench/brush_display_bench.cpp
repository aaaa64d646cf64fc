// DisplayBrush of 512 x 512 brushes with layers off, through the shared
// display routine and SafeBlt into the display's picture, beside its peers
// on the same sizes: memcpy for an opaque brush, pixman's OVER through an
// a8 mask for a brush with an alpha channel, single-threaded cv::resize
// INTER_LINEAR for a brush scaled by 2 with smoothing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_display_scene.h"
#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/display_object.h"
#include "core/runtime/memory.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "scene/display_options.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"
#include "surface/scale_rotate_matrix.h"

#ifdef VC_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times drawing prepared brushes into a 1024 x 1024 picture and, in separate benchmarks,
// comparable work on plain memory. Each benchmark builds its scene or buffers before the loop, so
// setup stays out of the timing. The peers repeat the brushes' sizes, and where it matters their
// colours and alpha ramp, so a change to a brush has to be made in its peer too. Rates are bytes
// for the opaque pair and pixels for the others, so they compare only within a pair.
constexpr int32_t kSide = 512;

// A closed display of 1024 x 1024 showing a bgpic, and three brushes:
// 1 opaque, 2 with an alpha channel rising across its width.
struct BrushScene : BenchDisplayScene {
    // Twice the brush side, so the brush scaled by 2 (512 to 1024) exactly fills the picture when
    // shown at 0, 0.
    BrushScene() : BenchDisplayScene(2 * kSide, 2 * kSide, 0x203040, false) {
        vcObjectId id{1, nullptr};
        vcBrush* brush = nullptr;
        CreateBrushBitMaps(&id, kSide, kSide, 0xFF8040, 0, 0, 0, 0, 0, 0, nullptr, &brush);
        id = {2, nullptr};
        CreateBrushBitMaps(&id, kSide, kSide, 0x4080FF, 0, 1, 0, 0, 0, 0, nullptr, &brush);
        // Here brush points at number 2, set by the second create call. The mask wraps: column 255
        // gets 255 and column 256 gets 0 again, so the ramp runs twice across the width.
        for (int32_t x = 0; x < kSide; ++x) FillAlphaRect(brush->alpha, x, 0, 1, kSide, uint32_t(x & 0xFF));
    }
    void Show(int32_t number, vcDisplayTransform* transform, vcLayerOptions* options) {
        ShowBrush(nullptr, number, 0, 0, transform, options);
    }
};

void BM_DisplayBrushOpaque(benchmark::State& state) {
    BrushScene s;
    for (auto _ : state) s.Show(1, nullptr, nullptr);
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_DisplayBrushOpaque);

void BM_MemcpyPeer(benchmark::State& state) {
    // The size of dst is read from src, so src has to stay first in this declaration.
    std::vector<uint32_t> src(size_t(kSide) * kSide, 0xFF8040), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        // Together with the clobber below, this makes the copied bytes count as used; otherwise
        // the compiler could drop the memcpy.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_MemcpyPeer);

void BM_DisplayBrushAlpha(benchmark::State& state) {
    BrushScene s;
    for (auto _ : state) s.Show(2, nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_DisplayBrushAlpha);

#ifdef VC_HAVE_PIXMAN
void BM_PixmanOverPeer(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(kSide) * kSide, 0xFF4080FF), dst(size_t(2 * kSide) * 2 * kSide, 0xFF203040);
    std::vector<uint8_t> alpha(size_t(kSide) * kSide);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) alpha[size_t(y) * kSide + x] = uint8_t(x & 0xFF);
    // The images borrow the vectors' memory, so the vectors must outlive them. Strides are in
    // bytes: 2048 for the colour rows, 512 for the mask. The x8 format ignores the top byte,
    // leaving the mask as the only source of alpha.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSide, kSide, src.data(), kSide * 4);
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, kSide, kSide, reinterpret_cast<uint32_t*>(alpha.data()),
                                                 kSide);
    pixman_image_t* d =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, 2 * kSide, 2 * kSide, dst.data(), 2 * kSide * 4);
    // The destination isn't reset, so each pass blends over the result of the last.
    for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
    pixman_image_unref(d);
    pixman_image_unref(m);
    pixman_image_unref(s);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PixmanOverPeer);
#endif

void BM_DisplayBrushScaledSmooth(benchmark::State& state) {
    BrushScene s;
    vcDisplayTransform t;
    vcLayerOptions o;
    InitDisplayTransform(&t);
    InitLayerOptions(&o);
    t.scaleX = t.scaleY = 2;
    t.smoothScale = 1;
    // The factor 2 stands both in the transform and in this matrix; change them together.
    InitScaleRotateMatrix(t.matrix, 0, 0, kSide, kSide, 2, 2, 0);
    for (auto _ : state) s.Show(1, &t, &o);
    // Counts pixels written, not read: 4 * 512 * 512 = 1,048,576 a pass.
    state.SetItemsProcessed(state.iterations() * 4 * kSide * kSide);
}
BENCHMARK(BM_DisplayBrushScaledSmooth);

#ifdef VC_HAVE_OPENCV
void BM_ResizeLinearPeer(benchmark::State& state) {
    cv::setNumThreads(1);
    // Blue, green, red order: 64, 128, 255 is brush 1's 0xFF8040. The first resize allocates dst
    // and later passes reuse it.
    cv::Mat src(kSide, kSide, CV_8UC4, cv::Scalar(64, 128, 255, 255)), dst;
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(2 * kSide, 2 * kSide), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(state.iterations() * 4 * kSide * kSide);
}
BENCHMARK(BM_ResizeLinearPeer);
#endif

}  // namespace
