// The innermost pixel loops on a 1920 x 1080 native 32-bit picture, one
// thread, beside their peers in the same run: memcpy and memset for the
// rectangle copy (also to places 4 to 48 bytes off the source's alignment)
// and fill, pixman's OVER through an a8 mask for the coverage
// blit and the alpha-plane blend. Masks: argument 0 every byte a random
// level (the worst case), 1 shapes (runs of 0 and 255 with soft edges, what
// text and anti-aliased drawing produce).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "pixel/kernels/alpha_blend.h"
#include "pixel/kernels/pixel_copy.h"

#if VC_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

std::vector<uint32_t> Picture(uint32_t seed) {
    std::vector<uint32_t> px(kPixels);
    std::mt19937 rng(seed);
    for (auto& p : px) p = rng() | 0xFF000000u;
    return px;
}

std::vector<uint8_t> Mask(int kind) {
    std::vector<uint8_t> m(kPixels);
    std::mt19937 rng(5);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t v;
            if (kind == 0) {
                v = uint8_t(rng());
            } else {
                // Rings 40 pixels apart, 20 wide, with 3-pixel soft edges.
                double d = std::fmod(std::hypot(x - 960.0, y - 540.0), 40.0);
                double c = std::clamp(std::min(d, 20.0 - d) / 3.0, 0.0, 1.0);
                v = uint8_t(std::lround(c * 255));
            }
            m[size_t(y) * kWidth + x] = v;
        }
    }
    return m;
}

void SetPixels(benchmark::State& state, size_t bytesPerIteration) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesPerIteration));
}

void BM_Memcpy(benchmark::State& state) {
    auto src = Picture(1), dst = Picture(2);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kPixels * 4);
        benchmark::ClobberMemory();
    }
    SetPixels(state, kPixels * 4);
}
BENCHMARK(BM_Memcpy);

// The peer of an inner rectangle: memcpy of the same rows.
void BM_MemcpyRows(benchmark::State& state) {
    auto src = Picture(1), dst = Picture(2);
    const int inset = 16, w = kWidth - 2 * inset, h = kHeight - 2 * inset;
    for (auto _ : state) {
        for (int y = inset; y < inset + h; ++y)
            std::memcpy(&dst[size_t(y) * kWidth + inset], &src[size_t(y) * kWidth + inset], size_t(w) * 4);
        benchmark::ClobberMemory();
    }
    SetPixels(state, size_t(w) * h * 4);
}
BENCHMARK(BM_MemcpyRows);

// Argument 0: the whole picture; 1: a rectangle 16 pixels in from every
// edge, copied row by row (bandwidth counts its own bytes).
void BM_CopyPixelRect32(benchmark::State& state) {
    auto src = Picture(1), dst = Picture(2);
    const int inset = state.range(0) ? 16 : 0, w = kWidth - 2 * inset, h = kHeight - 2 * inset;
    vcRectCopyJob job{src.data(), dst.data(), inset, inset, inset, inset, w, h, kWidth, kWidth};
    for (auto _ : state) {
        CopyPixelRect32(&job);
        benchmark::ClobberMemory();
    }
    SetPixels(state, size_t(w) * h * 4);
}
BENCHMARK(BM_CopyPixelRect32)->Arg(0)->Arg(1);

// Rows of a 1920-pixel picture blitted to a place `offset` bytes (mod 64)
// further than their source, as a brush shown at an arbitrary x lands. The
// destination lies after the source in one block, a whole number of pages
// plus the offset away, where the processor's string move is slowest for
// offsets of 4 to 28; rows 1936 pixels apart, so every row keeps the offset.
constexpr int kOffsetRowLength = kWidth + 16;
constexpr size_t kOffsetPictureBytes = (size_t(kOffsetRowLength) * kHeight * 4 + 4095) / 4096 * 4096;
struct OffsetPictures {
    uint8_t* block = static_cast<uint8_t*>(std::aligned_alloc(4096, 2 * kOffsetPictureBytes + 4096));
    uint32_t* src = reinterpret_cast<uint32_t*>(block);
    uint32_t* dst = reinterpret_cast<uint32_t*>(block + kOffsetPictureBytes);
    OffsetPictures() {
        for (size_t i = 0; i < (2 * kOffsetPictureBytes + 4096) / 4; ++i)
            reinterpret_cast<uint32_t*>(block)[i] = uint32_t(i) * 2654435761u;
    }
    ~OffsetPictures() { std::free(block); }
};

void BM_CopyPixelRect32Offset(benchmark::State& state) {
    OffsetPictures p;
    const int x = int(state.range(0)) / 4;
    vcRectCopyJob job{p.src, p.dst, 0, 0, x, 0, kWidth, kHeight, kOffsetRowLength, kOffsetRowLength};
    for (auto _ : state) {
        CopyPixelRect32(&job);
        benchmark::ClobberMemory();
    }
    SetPixels(state, kPixels * 4);
}
BENCHMARK(BM_CopyPixelRect32Offset)->ArgName("offset")->Arg(0)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Arg(48);

// The peer: memcpy of the same rows at offset 0.
void BM_MemcpyRowsOffset0(benchmark::State& state) {
    OffsetPictures p;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(p.dst + size_t(y) * kOffsetRowLength, p.src + size_t(y) * kOffsetRowLength, size_t(kWidth) * 4);
        benchmark::ClobberMemory();
    }
    SetPixels(state, kPixels * 4);
}
BENCHMARK(BM_MemcpyRowsOffset0);

void BM_Memset(benchmark::State& state) {
    auto dst = Picture(2);
    for (auto _ : state) {
        std::memset(dst.data(), 0x5A, kPixels * 4);
        benchmark::ClobberMemory();
    }
    SetPixels(state, kPixels * 4);
}
BENCHMARK(BM_Memset);

void BM_FillRect32(benchmark::State& state) {
    auto dst = Picture(2);
    const int inset = state.range(0) ? 16 : 0, w = kWidth - 2 * inset, h = kHeight - 2 * inset;
    for (auto _ : state) {
        FillRect32(dst.data(), kWidth, inset, inset, w, h, 0x00336699);
        benchmark::ClobberMemory();
    }
    SetPixels(state, size_t(w) * h * 4);
}
BENCHMARK(BM_FillRect32)->Arg(0)->Arg(1);

void BM_BltAlphaPixels32Mode1(benchmark::State& state) {
    auto dst = Picture(2);
    auto mask = Mask(int(state.range(0)));
    vcBltAlphaJob job{};
    job.dstPixels = dst.data();
    job.dstRowLength = job.width = kWidth;
    job.height = kHeight;
    job.srcAlpha = mask.data();
    job.srcAlphaRowSize = kWidth;
    job.format = PIXFMT_NATIVE32;
    job.color = 0x00336699;
    job.mode = 1;
    for (auto _ : state) {
        BltAlphaPixels32(&job);
        benchmark::ClobberMemory();
    }
    SetPixels(state, kPixels * 4);
}
BENCHMARK(BM_BltAlphaPixels32Mode1)->Arg(0)->Arg(1);

void BM_BlendAlphaPlane32(benchmark::State& state) {
    auto src = Picture(1), dst = Picture(2);
    auto mask = Mask(int(state.range(0)));
    vcPixelRoutineJob job{};
    job.srcPixels = src.data();
    job.srcRowLength = job.dstRowLength = job.width = kWidth;
    job.dstPixels = dst.data();
    job.height = kHeight;
    job.firstPlane = mask.data();
    job.firstPlaneRowSize = kWidth;
    job.format = PIXFMT_NATIVE32;
    for (auto _ : state) {
        BlendAlphaPlane32(&job);
        benchmark::ClobberMemory();
    }
    SetPixels(state, kPixels * 4);
}
BENCHMARK(BM_BlendAlphaPlane32)->Arg(0)->Arg(1);

#if VC_HAVE_PIXMAN
// OVER through an a8 mask: a solid opaque colour (the peer of the coverage
// blit) or an opaque x8r8g8b8 picture (the peer of the alpha-plane blend).
void PixmanOver(benchmark::State& state, bool solid) {
    auto src = Picture(1), dst = Picture(2);
    auto mask = Mask(int(state.range(0)));
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight, reinterpret_cast<uint32_t*>(mask.data()),
                                                 kWidth);
    pixman_color_t color = {0x3333, 0x6666, 0x9999, 0xFFFF};
    pixman_image_t* s = solid ? pixman_image_create_solid_fill(&color)
                              : pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, src.data(), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(m);
    pixman_image_unref(d);
    SetPixels(state, kPixels * 4);
}
void BM_PixmanOverSolidA8(benchmark::State& state) { PixmanOver(state, true); }
void BM_PixmanOverX888A8(benchmark::State& state) { PixmanOver(state, false); }
BENCHMARK(BM_PixmanOverSolidA8)->Arg(0)->Arg(1);
BENCHMARK(BM_PixmanOverX888A8)->Arg(0)->Arg(1);
#endif

}  // namespace
