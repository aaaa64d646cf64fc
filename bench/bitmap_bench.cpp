// The blitter over its kernels, one thread, with the peers in the same run:
// a whole 1920 x 1080 plain blit against memcpy of the same rows; 32 x 32
// masked and alpha blits (locks, queries and road choice included) against
// the bare kernels on buffers locked once; the 1920 x 1080 alpha blit
// against pixman's OVER through an a8 mask.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "pixel/kernels/alpha_blend.h"
#include "pixel/kernels/pixel_copy.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"

#if VC_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Pictures supplies the source, target, mask and alpha channel for every benchmark here. The blit
// calls take the bitmaps themselves, while the peers take raw pointers and row sizes queried once
// before the loop, so the gap between the two is the cost of the call around the kernel. Each pass
// ends in ClobberMemory, which makes the compiler treat the written pixels as used.
constexpr int kWidth = 1920, kHeight = 1080;

// Owns its four bitmaps and frees them in the destructor, so pass it by reference: a copy would
// free them twice. Pointers from Pixels are good only while it lives.
struct Pictures {
    vcBitMap* src;
    vcBitMap* dst;
    vcBitMap* mask;
    vcBitMap* alpha;
    Pictures(int w, int h) {
        src = AllocColorBitMap(w, h, 0, nullptr);
        dst = AllocColorBitMap(w, h, 0, nullptr);
        mask = AllocMask(src, w, h, 0, nullptr, 0);
        alpha = AllocAlphaChannel(w, h, 0, nullptr, 0);
        // A fixed seed gives a benchmark and its peer the same pictures when their sizes match.
        std::mt19937 rng(7);
        for (vcBitMap* b : {src, dst}) {
            vcBitMapLock lock;
            LockBitMapPixels(b, 0, &lock);
            auto* p = static_cast<uint32_t*>(lock.pixels);
            // rowLength counts pixels and may exceed the width, so this fills any padding too. The
            // OR sets the top byte of every pixel to 255.
            for (int64_t i = 0; i < int64_t(lock.rowLength) * h; ++i) p[i] = rng() | 0xFF000000u;
            UnlockBitMapPixels(&lock);
        }
        auto* bits = reinterpret_cast<uint8_t*>(QueryBitMapAttr(mask, BITMAPATTR_MASKPIXELS));
        for (int64_t i = 0; i < QueryBitMapAttr(mask, BITMAPATTR_MASKROWBYTES) * h; ++i) bits[i] = uint8_t(rng());
        // Random levels: the worst case of the blend.
        auto* levels = reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
        // Only about 2 levels in 256 are 0 or 255, so shortcuts for clear or opaque pixels seldom
        // apply.
        for (int64_t i = 0; i < QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES) * h; ++i) levels[i] = uint8_t(rng());
    }
    ~Pictures() {
        FreeColorBitMap(src);
        FreeColorBitMap(dst);
        FreeMask(mask);
        FreeAlphaChannel(alpha);
    }
    void* Pixels(vcBitMap* b) const { return reinterpret_cast<void*>(QueryBitMapAttr(b, BITMAPATTR_PIXELS)); }
    // In pixels, not bytes. It is read from src but serves dst as well, as both are allocated with
    // the same arguments.
    int32_t RowLength() const { return int32_t(QueryBitMapAttr(src, BITMAPATTR_ROWLENGTH)); }
};

// Counts 4 bytes for each target pixel and nothing for the mask or alpha channel: 4096 bytes for a
// 32 x 32 pass, 8294400 for a full picture.
void Bytes(benchmark::State& state, int64_t pixels) { state.SetBytesProcessed(state.iterations() * pixels * 4); }

void BM_BitmapBltColorBitMap(benchmark::State& state) {
    Pictures p(kWidth, kHeight);
    for (auto _ : state) {
        BltColorBitMap(p.src, 0, 0, p.dst, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    Bytes(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_BitmapBltColorBitMap);

void BM_BitmapMemcpyRows(benchmark::State& state) {
    Pictures p(kWidth, kHeight);
    auto* s = static_cast<const uint8_t*>(p.Pixels(p.src));
    auto* d = static_cast<uint8_t*>(p.Pixels(p.dst));
    const size_t row = size_t(p.RowLength()) * 4;
    for (auto _ : state) {
        // Steps by the full row but copies only the 7680 visible bytes, leaving out any padding.
        for (int y = 0; y < kHeight; ++y) std::memcpy(d + y * row, s + y * row, size_t(kWidth) * 4);
        benchmark::ClobberMemory();
    }
    Bytes(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_BitmapMemcpyRows);

constexpr int kSmall = 32;

void BM_BitmapBltMasked32x32(benchmark::State& state) {
    Pictures p(64, 64);
    for (auto _ : state) {
        // Neither x, 3 or 7, is a multiple of 8, so the blit starts off any byte boundary of the
        // mask. The far edge, 9 + 32 = 41, is inside the 64 x 64 pictures, so nothing is clipped.
        BltColorBitMapMasked(p.src, 3, 5, p.dst, 7, 9, kSmall, kSmall, p.mask);
        benchmark::ClobberMemory();
    }
    Bytes(state, kSmall * kSmall);
}
BENCHMARK(BM_BitmapBltMasked32x32);

void BM_BitmapKernelMasked32x32(benchmark::State& state) {
    // Must name the same rectangle as the blit above, or the two stop being peers. Row lengths are
    // in pixels, the mask's row size in bytes.
    Pictures p(64, 64);
    const vcMaskedBlitJob job{p.Pixels(p.src), p.Pixels(p.dst), reinterpret_cast<const uint8_t*>(QueryBitMapAttr(p.mask, BITMAPATTR_MASKPIXELS)),
                              3, 5, 7, 9, kSmall, kSmall, p.RowLength(),
                              int32_t(QueryBitMapAttr(p.mask, BITMAPATTR_MASKROWBYTES)), p.RowLength()};
    for (auto _ : state) {
        BlitMasked32(&job);
        benchmark::ClobberMemory();
    }
    Bytes(state, kSmall * kSmall);
}
BENCHMARK(BM_BitmapKernelMasked32x32);

void BM_BitmapBltAlpha32x32(benchmark::State& state) {
    Pictures p(64, 64);
    for (auto _ : state) {
        BltColorBitMapAlpha(p.src, 3, 5, p.dst, 7, 9, kSmall, kSmall, p.alpha);
        benchmark::ClobberMemory();
    }
    Bytes(state, kSmall * kSmall);
}
BENCHMARK(BM_BitmapBltAlpha32x32);

// The plane position equals the source position, so each pixel takes the alpha level at its own
// place: source (3, 5) uses level (3, 5) and lands on (7, 9). Fields not set here stay zero.
vcPixelRoutineJob AlphaJob(const Pictures& p, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t w, int32_t h) {
    vcPixelRoutineJob job{};
    job.srcPixels = p.Pixels(p.src);
    job.srcX = job.planeX = x;
    job.srcY = job.planeY = y;
    job.srcRowLength = job.dstRowLength = p.RowLength();
    job.dstPixels = p.Pixels(p.dst);
    job.dstX = dx;
    job.dstY = dy;
    job.width = w;
    job.height = h;
    job.firstPlane = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(p.alpha, BITMAPATTR_ALPHAPIXELS));
    job.firstPlaneRowSize = int32_t(QueryBitMapAttr(p.alpha, BITMAPATTR_ALPHAROWBYTES));
    job.format = vcPixelFormat(QueryBitMapAttr(p.src, BITMAPATTR_FORMAT));
    return job;
}

void BM_BitmapKernelAlpha32x32(benchmark::State& state) {
    Pictures p(64, 64);
    const vcPixelRoutineJob job = AlphaJob(p, 3, 5, 7, 9, kSmall, kSmall);
    for (auto _ : state) {
        // Blends in place, so each pass works on the target the last one left.
        BlendAlphaPlane32(&job);
        benchmark::ClobberMemory();
    }
    Bytes(state, kSmall * kSmall);
}
BENCHMARK(BM_BitmapKernelAlpha32x32);

void BM_BitmapBltAlpha1080p(benchmark::State& state) {
    Pictures p(kWidth, kHeight);
    for (auto _ : state) {
        BltColorBitMapAlpha(p.src, 0, 0, p.dst, 0, 0, kWidth, kHeight, p.alpha);
        benchmark::ClobberMemory();
    }
    Bytes(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_BitmapBltAlpha1080p);

#if VC_HAVE_PIXMAN
// The same picture, colours and levels: opaque x8r8g8b8 OVER through a8.
void BM_BitmapPixmanOverA8(benchmark::State& state) {
    Pictures p(kWidth, kHeight);
    // pixman wants strides in bytes, hence the 4 for each pixel.
    const int stride = p.RowLength() * 4;
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                 static_cast<uint32_t*>(p.Pixels(p.src)), stride);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                 static_cast<uint32_t*>(p.Pixels(p.dst)), stride);
    // pixman takes every format's bits as uint32_t pointers, even a8, and needs a stride that is a
    // multiple of 4. It uses the memory in place.
    pixman_image_t* m = pixman_image_create_bits(
        PIXMAN_a8, kWidth, kHeight, reinterpret_cast<uint32_t*>(QueryBitMapAttr(p.alpha, BITMAPATTR_ALPHAPIXELS)),
        int(QueryBitMapAttr(p.alpha, BITMAPATTR_ALPHAROWBYTES)));
    for (auto _ : state) {
        // The x8 formats have no alpha of their own, so the mask level alone sets the weight:
        // level 128 gives 128/255 of the source and 127/255 of the target.
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    // Releases only pixman's wrappers; the pixels stay with Pictures, which must outlive them.
    pixman_image_unref(s);
    pixman_image_unref(m);
    pixman_image_unref(d);
    Bytes(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_BitmapPixmanOverA8);
#endif

}  // namespace
