/*
 * Mirrors up to three planes of one picture in place: colour, mask bits and alpha bytes.
 * FlipPixels treats the planes independently, so a null one is passed over while the others are
 * still mirrored. Upside down exchanges pairs of rows; left for right reverses the elements inside
 * each row, and takes mask bits from a copy of the row in the job's scratch buffer.
 */
#include "pixel/kernels/flip_pixels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixel/kernels/pixel_work.h"

namespace {

using pixel_work::ByteAt;

void SwapRows(uint8_t* a, uint8_t* b, int64_t bytes) { std::swap_ranges(a, a + bytes, b); }

// Reverses n elements in place; four or eight at a time from both ends
// where the processor has 128-bit vectors.
void Reverse32(uint32_t* row, int64_t n) {
    int64_t i = 0, j = n;
#if defined(__SSE2__)
    // With at least eight elements left, the two blocks of four cannot overlap. Both are loaded
    // before either is stored, since each store overwrites the other's source.
    for (; j - i >= 8; i += 4, j -= 4) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j - 4));
        // 0x1B picks lanes 3, 2, 1, 0, so a b c d becomes d c b a.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_shuffle_epi32(r, 0x1B));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j - 4), _mm_shuffle_epi32(l, 0x1B));
    }
#endif
    // Finishes the middle, at most seven elements after the vector loop. For n = 19 the loop stops
    // at i = 8, j = 11, and this exchanges elements 8 and 10.
    std::reverse(row + i, row + j);
}

void Reverse16(uint16_t* row, int64_t n) {
    int64_t i = 0, j = n;
#if defined(__SSE2__)
    // Reverses eight words in two steps: each half on its own (01234567 to 32107654), then the
    // halves change places (76543210).
    auto rev = [](__m128i v) {
        v = _mm_shufflelo_epi16(v, 0x1B);
        v = _mm_shufflehi_epi16(v, 0x1B);
        return _mm_shuffle_epi32(v, 0x4E);
    };
    for (; j - i >= 16; i += 8, j -= 8) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j - 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), rev(r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j - 8), rev(l));
    }
#endif
    std::reverse(row + i, row + j);
}

// The row and scratch must be separate memory, or later reads would meet bits already replaced.
// With width 10, bit 0 takes bit 9.
void MirrorMaskRow(uint8_t* row, const uint8_t* scratch, int64_t width) {
    for (int64_t x = 0; x < width; ++x) pixel_work::SetMaskBit(row, x, pixel_work::MaskBit(scratch, width - 1 - x));
}

}  // namespace

void FlipPixels(const vcFlipJob* job) {
    const int64_t w = job->width, h = job->height, bpp = job->bytesPerPixel;
    if (w < 1 || h < 1) return;
    const bool colour = job->pixels && (bpp == 2 || bpp == 4);
    const int64_t rowBytes = int64_t(job->rowLength) * bpp;
    if (job->direction == 0) {
        // Stopping at h / 2 exchanges each pair once; going on would undo the flip. With h = 5,
        // rows 0 and 4 and rows 1 and 3 change places and row 2 stays.
        for (int64_t y = 0; y < h / 2; ++y) {
            const int64_t other = h - 1 - y;
            if (colour) SwapRows(ByteAt(job->pixels, rowBytes, 0, y), ByteAt(job->pixels, rowBytes, 0, other), w * bpp);
            if (job->mask)
                SwapRows(ByteAt(job->mask, job->maskRowSize, 0, y), ByteAt(job->mask, job->maskRowSize, 0, other),
                         job->maskRowSize);
            if (job->alpha)
                SwapRows(ByteAt(job->alpha, job->alphaRowSize, 0, y), ByteAt(job->alpha, job->alphaRowSize, 0, other),
                         w);
        }
        return;
    }
    for (int64_t y = 0; y < h; ++y) {
        if (colour) {
            uint8_t* row = ByteAt(job->pixels, rowBytes, 0, y);
            if (bpp == 4)
                Reverse32(reinterpret_cast<uint32_t*>(row), w);
            else
                Reverse16(reinterpret_cast<uint16_t*>(row), w);
        }
        if (job->alpha) std::reverse(ByteAt(job->alpha, job->alphaRowSize, 0, y), ByteAt(job->alpha, job->alphaRowSize, w, y));
        // Without a scratch buffer the mask keeps its rows in this direction, though colour and
        // alpha are still mirrored.
        if (job->mask && job->scratch) {
            uint8_t* row = ByteAt(job->mask, job->maskRowSize, 0, y);
            std::memcpy(job->scratch, row, size_t(job->maskRowSize));
            MirrorMaskRow(row, job->scratch, w);
        }
    }
}
