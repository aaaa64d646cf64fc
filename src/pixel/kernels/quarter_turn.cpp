#include <algorithm>

#include "pixel/kernels/pixel_work.h"
#include "pixel/kernels/transform_pixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using pixel_work::ByteAt;

// Destination tiles of this many rows and columns keep the source lines
// they read in the cache while the tile is written.
constexpr int64_t kTile = 32;

// The source of destination (dx, dy): (w - 1 - dy, dx) under code 1,
// (dy, h - 1 - dx) under code 2; rows in bytes, T one element.
template <typename T>
struct Turner {
    const uint8_t* src;
    int64_t srcRowBytes;
    uint8_t* dst;
    int64_t dstRowBytes;
    int64_t w, h;
    int32_t code;

    const T& From(int64_t dx, int64_t dy) const {
        const int64_t x = code == 1 ? w - 1 - dy : dy, y = code == 1 ? dx : h - 1 - dx;
        return *reinterpret_cast<const T*>(src + y * srcRowBytes + x * int64_t(sizeof(T)));
    }
    T* Row(int64_t dy) const { return reinterpret_cast<T*>(dst + dy * dstRowBytes); }

    // Destination rows dy0 .. dy1 - 1, columns dx0 .. dx1 - 1.
    void Rect(int64_t dx0, int64_t dx1, int64_t dy0, int64_t dy1) const {
        for (int64_t dy = dy0; dy < dy1; ++dy) {
            T* out = Row(dy);
            for (int64_t dx = dx0; dx < dx1; ++dx) out[dx] = From(dx, dy);
        }
    }

    // A 4 x 4 block of 32-bit pixels at (dx, dy): four source rows of four
    // pixels, transposed in registers.
    void Block4(int64_t dx, int64_t dy) const {
#if defined(__SSE2__)
        __m128i r[4];
        for (int i = 0; i < 4; ++i) {
            // Source row of destination column dx + i, from its leftmost pixel.
            const int64_t y = code == 1 ? dx + i : h - 1 - dx - i, x = code == 1 ? w - 4 - dy : dy;
            r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + y * srcRowBytes + x * 4));
        }
        const __m128i a = _mm_unpacklo_epi32(r[0], r[1]), b = _mm_unpacklo_epi32(r[2], r[3]);
        const __m128i c = _mm_unpackhi_epi32(r[0], r[1]), d = _mm_unpackhi_epi32(r[2], r[3]);
        const __m128i t[4] = {_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), _mm_unpacklo_epi64(c, d),
                              _mm_unpackhi_epi64(c, d)};
        // t[k] holds source column k of the block for the four columns dx + i.
        for (int j = 0; j < 4; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Row(dy + j) + dx), t[code == 1 ? 3 - j : j]);
#else
        Rect(dx, dx + 4, dy, dy + 4);
#endif
    }

    void Run() const {
        const int64_t W = h, H = w;
        if (sizeof(T) != 4) {
            for (int64_t ty = 0; ty < H; ty += kTile)
                for (int64_t tx = 0; tx < W; tx += kTile)
                    Rect(tx, std::min(tx + kTile, W), ty, std::min(ty + kTile, H));
            return;
        }
        const int64_t W4 = W & ~int64_t(3), H4 = H & ~int64_t(3);
        for (int64_t ty = 0; ty < H4; ty += kTile)
            for (int64_t tx = 0; tx < W4; tx += kTile)
                for (int64_t dy = ty; dy < std::min(ty + kTile, H4); dy += 4)
                    for (int64_t dx = tx; dx < std::min(tx + kTile, W4); dx += 4) Block4(dx, dy);
        Rect(W4, W, 0, H);
        Rect(0, W4, H4, H);
    }
};

template <typename T>
void TurnPlane(const uint8_t* src, int64_t srcRowBytes, uint8_t* dst, int64_t dstRowBytes, int64_t w, int64_t h,
               int32_t code) {
    Turner<T>{src, srcRowBytes, dst, dstRowBytes, w, h, code}.Run();
}

void TurnMask(const vcTransformJob* job, int64_t w, int64_t h, int32_t code) {
    for (int64_t dy = 0; dy < w; ++dy) {
        const int64_t col = (code == 1 ? w - 1 - dy : dy) + job->srcX;
        uint8_t* out = ByteAt(job->dstMask, job->dstMaskRowSize, 0, dy);
        for (int64_t dx = 0; dx < h; ++dx) {
            const int64_t row = code == 1 ? dx : h - 1 - dx;
            if (pixel_work::MaskBit(ByteAt(job->srcMask, job->srcMaskRowSize, 0, row), col))
                pixel_work::SetMaskBit(out, dx, true);
        }
    }
}

}  // namespace

void QuarterTurnPixels(const vcTransformJob* job) {
    const int64_t w = job->srcWidth, h = job->srcHeight;
    const int32_t code = job->quarterTurn;
    if (w < 1 || h < 1 || (code != 1 && code != 2)) return;
    const int64_t bpp = job->bytesPerPixel;
    if (job->srcPixels && job->dstPixels) {
        const auto* src = static_cast<const uint8_t*>(job->srcPixels);
        auto* dst = static_cast<uint8_t*>(job->dstPixels);
        if (bpp == 4)
            TurnPlane<uint32_t>(src, job->srcRowLength * bpp, dst, job->dstRowLength * bpp, w, h, code);
        else if (bpp == 2)
            TurnPlane<uint16_t>(src, job->srcRowLength * bpp, dst, job->dstRowLength * bpp, w, h, code);
    }
    if (job->srcMask && job->dstMask) TurnMask(job, w, h, code);
    if (job->srcAlpha && job->dstAlpha)
        TurnPlane<uint8_t>(job->srcAlpha, job->srcAlphaRowSize, job->dstAlpha, job->dstAlphaRowSize, w, h, code);
}
