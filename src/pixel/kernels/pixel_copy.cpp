#include "pixel/kernels/pixel_copy.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "pixel/kernels/copy_bytes.h"
#include "pixel/kernels/cpu_clones.h"
#include "pixel/kernels/pixel_work.h"

using namespace pixel_work;

namespace {

// Rows up to this many bytes are copied in line: for sprites and small
// blits a library call per row costs about as much as the row itself.
constexpr size_t kShortRowBytes = 256;

// A row of n bytes (n >= 2, a whole number of 16- or 32-bit pixels) between
// places that do not overlap: fixed-size moves, the last one overlapping
// the one before where n is not a multiple of their size.
inline void CopyShortRow(uint8_t* d, const uint8_t* s, size_t n) {
    if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16) __builtin_memcpy(d + i, s + i, 16);
        __builtin_memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        __builtin_memcpy(d, s, 8);
        __builtin_memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        __builtin_memcpy(d, s, 4);
        __builtin_memcpy(d + n - 4, s + n - 4, 4);
    } else {
        __builtin_memcpy(d, s, 2);
    }
}

template <typename P>
void CopyRect(const vcRectCopyJob* job) {
    if (job->width < 1 || job->height < 1) return;
    const size_t rowBytes = size_t(job->width) * sizeof(P);
    const P* src = At<P>(job->srcPixels, job->srcRowLength, job->srcX, job->srcY);
    P* dst = At<P>(job->dstPixels, job->dstRowLength, job->dstX, job->dstY);
    if (job->srcRowLength == job->width && job->dstRowLength == job->width) {  // one block
        CopyBytes(dst, src, rowBytes * size_t(job->height));
        return;
    }
    // Rectangles of one buffer that overlap are copied as through a
    // temporary copy: bottom-up when the destination lies after the source,
    // so a rectangle moved down does not copy its own copy.
    const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
    const uintptr_t srcSpan = (uintptr_t(job->height - 1) * uintptr_t(job->srcRowLength)) * sizeof(P) + rowBytes;
    const uintptr_t dstSpan = (uintptr_t(job->height - 1) * uintptr_t(job->dstRowLength)) * sizeof(P) + rowBytes;
    const bool overlap = s < d + dstSpan && d < s + srcSpan;
    if (!overlap) {
        if (rowBytes <= kShortRowBytes) {
            for (int64_t j = 0; j < job->height; ++j)
                CopyShortRow(reinterpret_cast<uint8_t*>(dst + j * job->dstRowLength),
                             reinterpret_cast<const uint8_t*>(src + j * job->srcRowLength), rowBytes);
            return;
        }
        for (int64_t j = 0; j < job->height; ++j)
            CopyBytes(dst + j * job->dstRowLength, src + j * job->srcRowLength, rowBytes);
        return;
    }
    const bool up = d > s;
    for (int64_t n = 0; n < job->height; ++n) {
        const int64_t j = up ? job->height - 1 - n : n;
        CopyBytes(dst + j * job->dstRowLength, src + j * job->srcRowLength, rowBytes);
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline void Copy32Pixels(uint32_t* dst, const uint32_t* src) {
    for (int k = 0; k < 32; k += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k)));
}

// Eight pixels per mask byte: a masked store takes the set ones whatever
// the mix.
__attribute__((target("avx2"))) inline void BlitMasked8Avx2(uint32_t* dst, const uint32_t* src, uint8_t bits) {
    if (!bits) return;
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    if (bits == 0xFF) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), pixels);
        return;
    }
    const __m256i order = _mm256_setr_epi32(0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1);
    const __m256i lanes = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), order), order);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), lanes, pixels);
}

// 32-bit pixels by their mask bits, wherever the bits start. The pixels
// it did.
__attribute__((target("avx2"))) int64_t BlitMaskedRow32Avx2(uint32_t* dst, const uint32_t* src, const uint8_t* mask,
                                                              int64_t maskX, int64_t width) {
    int64_t i = 0;
    // Thirty-two at a time where the mask is all one way, as inside and
    // around a sprite: one test instead of four.
    for (; i + 32 <= width; i += 32) {
        const uint32_t bits = MaskBits32(mask, maskX + i);
        if (!bits) continue;
        if (bits == ~0u) {
            Copy32Pixels(dst + i, src + i);
            continue;
        }
        for (int k = 0; k < 32; k += 8) BlitMasked8Avx2(dst + i + k, src + i + k, uint8_t(bits >> (24 - k)));
    }
    for (; i + 8 <= width; i += 8) BlitMasked8Avx2(dst + i, src + i, MaskBits8(mask, maskX + i));
    return i;
}
#endif

template <typename P>
void BlitMasked(const vcMaskedBlitJob* job) {
    if (job->width < 1 || job->height < 1) return;
    for (int64_t j = 0; j < job->height; ++j) {
        const P* src = At<P>(job->srcPixels, job->srcRowLength, job->srcX, job->srcY + j);
        P* dst = At<P>(job->dstPixels, job->dstRowLength, job->dstX, job->dstY + j);
        const uint8_t* mask = ByteAt(job->mask, job->maskRowSize, 0, job->srcY + j);
        int64_t i = 0;
#if defined(__x86_64__)
        if (sizeof(P) == 4 && HasAvx2())
            i = BlitMaskedRow32Avx2(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint32_t*>(src), mask,
                                    job->srcX, job->width);
#endif
        // Eight pixels at a time, wherever the mask bits start: all set
        // copies them, none skips them, a mix picks without a branch.
        for (; i + 8 <= job->width; i += 8) {
            const uint8_t bits = MaskBits8(mask, job->srcX + i);
            if (bits == 0xFF) {
                std::memcpy(dst + i, src + i, 8 * sizeof(P));
            } else if (bits) {
                for (int b = 0; b < 8; ++b) dst[i + b] = (bits >> (7 - b)) & 1 ? src[i + b] : dst[i + b];
            }
        }
        for (; i < job->width; ++i)
            if (MaskBit(mask, job->srcX + i)) dst[i] = src[i];
    }
}

#if defined(__x86_64__)
// Eight pixels per mask byte from whichever source its bits pick; the
// source row is read only where a bit is set.
__attribute__((target("avx2"))) inline void BlitMaskedOver8Avx2(uint32_t* dst, const uint32_t* src,
                                                                const uint32_t* under, uint8_t bits) {
    if (bits == 0xFF) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)));
        return;
    }
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under));
    if (!bits) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), u);
        return;
    }
    const __m256i order = _mm256_setr_epi32(0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1);
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i lanes = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), order), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(u, s, lanes));
}

// A row of eight or more pixels; the last eight again for the tail (the
// destination is neither source, so they come out the same).
__attribute__((target("avx2"))) int64_t BlitMaskedOverRow32Avx2(uint32_t* dst, const uint32_t* src,
                                                                  const uint32_t* under, const uint8_t* mask,
                                                                  int64_t maskX, int64_t width) {
    if (width < 8) return 0;
    int64_t i = 0;
    // Thirty-two at a time where the mask is all one way, as inside and
    // around a turned or shaped picture: one test instead of four.
    for (; i + 32 <= width; i += 32) {
        const uint32_t bits = MaskBits32(mask, maskX + i);
        if (bits == ~0u || !bits) {
            Copy32Pixels(dst + i, (bits ? src : under) + i);
            continue;
        }
        for (int k = 0; k < 32; k += 8)
            BlitMaskedOver8Avx2(dst + i + k, src + i + k, under + i + k, uint8_t(bits >> (24 - k)));
    }
    for (; i + 8 <= width; i += 8) BlitMaskedOver8Avx2(dst + i, src + i, under + i, MaskBits8(mask, maskX + i));
    if (i < width) {
        i = width - 8;
        BlitMaskedOver8Avx2(dst + i, src + i, under + i, MaskBits8(mask, maskX + i));
    }
    return width;
}
#endif

template <typename P>
void BlitMaskedOver(const vcMaskedOverJob* over) {
    const vcMaskedBlitJob* job = &over->blit;
    if (job->width < 1 || job->height < 1) return;
    for (int64_t j = 0; j < job->height; ++j) {
        const P* src = At<P>(job->srcPixels, job->srcRowLength, job->srcX, job->srcY + j);
        const P* under = At<P>(over->underPixels, over->underRowLength, over->underX, over->underY + j);
        P* dst = At<P>(job->dstPixels, job->dstRowLength, job->dstX, job->dstY + j);
        const uint8_t* mask = ByteAt(job->mask, job->maskRowSize, 0, job->srcY + j);
        int64_t i = 0;
#if defined(__x86_64__)
        if (sizeof(P) == 4 && HasAvx2())
            i = BlitMaskedOverRow32Avx2(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint32_t*>(src),
                                        reinterpret_cast<const uint32_t*>(under), mask, job->srcX, job->width);
#endif
        for (; i < job->width; ++i) dst[i] = MaskBit(mask, job->srcX + i) ? src[i] : under[i];
    }
}

// From 2 KB on, the processor's string store (as memset uses it) writes
// whole cache lines without reading them first; it passes the vector loop
// there, in the cache and beyond it. Shorter runs take wide stores where
// the processor has them.
constexpr size_t kStringStoreBytes = 2048;

#if defined(__x86_64__)
inline void StringStore(uint16_t* p, size_t n, uint16_t v) {
    asm volatile("rep stosw" : "+D"(p), "+c"(n) : "a"(v) : "memory");
}
inline void StringStore(uint32_t* p, size_t n, uint32_t v) {
    asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(v) : "memory");
}
#endif

// True when the run was long enough for the string store, which took it.
template <typename P>
inline bool FilledByStringStore([[maybe_unused]] P* p, size_t n, [[maybe_unused]] P value) {
#if defined(__x86_64__)
    if (n * sizeof(P) < kStringStoreBytes) return false;
    StringStore(p, n, value);
    return true;
#else
    return false;
#endif
}

// Plain overloads: clang cannot clone templates for several targets.
VC_AVX2_CLONES void FillWords(uint16_t* p, size_t n, uint16_t value) {
    if (FilledByStringStore(p, n, value)) return;
    for (size_t i = 0; i < n; ++i) p[i] = value;
}
VC_AVX2_CLONES void FillWords(uint32_t* p, size_t n, uint32_t value) {
    if (FilledByStringStore(p, n, value)) return;
    for (size_t i = 0; i < n; ++i) p[i] = value;
}

template <typename P>
void FillRect(void* pixels, int32_t rowLength, int32_t x, int32_t y, int32_t width, int32_t height,
              uint32_t value) {
    if (width < 1 || height < 1) return;
    if (rowLength == width) {  // one block
        FillWords(At<P>(pixels, rowLength, x, y), size_t(width) * size_t(height), static_cast<P>(value));
        return;
    }
    for (int64_t j = 0; j < height; ++j) FillWords(At<P>(pixels, rowLength, x, y + j), size_t(width), static_cast<P>(value));
}

template <typename P>
void FillMaskedColor(const vcMaskedFillJob* job) {
    if (job->width < 1 || job->height < 1) return;
    const P value = static_cast<P>(job->value);
    for (int64_t j = 0; j < job->height; ++j) {
        P* dst = At<P>(job->pixels, job->rowLength, job->x, job->y + j);
        const uint8_t* mask = ByteAt(job->mask, job->maskRowSize, 0, job->maskY + j);
        for (int64_t i = 0; i < job->width; ++i)
            if (MaskBit(mask, job->maskX + i)) dst[i] = value;
    }
}

}  // namespace

void CopyPixelRect32(const vcRectCopyJob* job) { CopyRect<uint32_t>(job); }
void CopyPixelRect16(const vcRectCopyJob* job) { CopyRect<uint16_t>(job); }
void BlitMasked32(const vcMaskedBlitJob* job) { BlitMasked<uint32_t>(job); }
void BlitMasked16(const vcMaskedBlitJob* job) { BlitMasked<uint16_t>(job); }
void BlitMaskedOver32(const vcMaskedOverJob* job) { BlitMaskedOver<uint32_t>(job); }
void BlitMaskedOver16(const vcMaskedOverJob* job) { BlitMaskedOver<uint16_t>(job); }

void FillRect32(void* pixels, int32_t rowLength, int32_t x, int32_t y, int32_t width, int32_t height,
                uint32_t value) {
    FillRect<uint32_t>(pixels, rowLength, x, y, width, height, value);
}
void FillRect16(void* pixels, int32_t rowLength, int32_t x, int32_t y, int32_t width, int32_t height,
                uint32_t value) {
    FillRect<uint16_t>(pixels, rowLength, x, y, width, height, value);
}

void FillMaskedColor32(const vcMaskedFillJob* job) { FillMaskedColor<uint32_t>(job); }
void FillMaskedColor16(const vcMaskedFillJob* job) { FillMaskedColor<uint16_t>(job); }
