/*
 * Blends rows of native 32-bit pixels, either by one alpha byte per pixel or by a single level for
 * the whole row. The per-pixel loop runs in stages that share one index: eight pixels at a time
 * where the CPU has AVX2, then four with SSE2, then single pixels for the rest. The single-level
 * loop has only the last two stages. Every stage must give identical bits, or a pixel's colour
 * would depend on its place in the row and on the machine.
 */
#include "pixel/kernels/blend_row.h"

#include <cstring>

#include "pixel/kernels/pixel_work.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The ends of the range are not just shortcuts. Blending by 0 would clear the alpha byte of d, and
// blending by 255 would fall short of s: a channel going from 0 to 255 would stop at 255 * 255 >>
// 8 = 254.
inline uint32_t BlendOne(uint32_t d, uint32_t s, uint32_t a) {
    if (a == 0) return d;
    if (a == 255) return s;
    return pixel_work::Blend<pixel_work::Work32>(d, s, a);
}

#if defined(__x86_64__)
// The four-pixel form below, eight pixels at a time. The in-lane unpacks
// take pixels 0, 1, 4, 5 into the low half and 2, 3, 6, 7 into the high
// half; the byte shuffles put each pixel's level beside its channels in
// the same order (0x80 picks a zero byte, the level's high half).
__attribute__((target("avx2"))) int64_t BlendRowNative32Avx2(uint32_t* dst, const uint32_t* src, uint32_t color,
                                                               const uint8_t* alpha, int64_t n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i all255 = _mm256_set1_epi32(255);
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i solid = _mm256_set1_epi32(static_cast<int>(color));
    constexpr char z = char(0x80);
    const __m256i pickLo = _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z,  //
                                            4, z, 4, z, 4, z, 4, z, 5, z, 5, z, 5, z, 5, z);
    const __m256i pickHi = _mm256_setr_epi8(2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z,  //
                                            6, z, 6, z, 6, z, 6, z, 7, z, 7, z, 7, z, 7, z);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a8;
        std::memcpy(&a8, alpha + i, 8);
        // Eight zero levels leave the destination unread and unwritten; eight full ones, tested
        // below, store the source without reading the destination.
        if (a8 == 0) continue;
        const __m256i s = src ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)) : solid;
        if (a8 == ~uint64_t{0}) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        // The byte shuffle picks only within its own 128-bit half, so all eight levels are copied
        // into both halves and the upper one can reach levels 4 to 7.
        const __m256i levels = _mm256_set1_epi64x(static_cast<int64_t>(a8));
        const __m256i aLo = _mm256_shuffle_epi8(levels, pickLo);
        const __m256i aHi = _mm256_shuffle_epi8(levels, pickHi);
        // One level per 32-bit lane in plain pixel order, to match d and s before unpacking; the
        // masks further down are built from it.
        const __m256i a32 = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(a8)));
        const __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
        const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
        // With d = 200, s = 100 and a = 1 a lane holds 200 * 255 + 100 = 51100, and the shift
        // gives 199, the same as 200 + (-100 >> 8). The largest sum is 255 * 256 = 65280, so the
        // lane has to be shifted as unsigned.
        const __m256i rLo =
            _mm256_add_epi16(_mm256_mullo_epi16(dLo, _mm256_sub_epi16(c256, aLo)), _mm256_mullo_epi16(sLo, aLo));
        const __m256i rHi =
            _mm256_add_epi16(_mm256_mullo_epi16(dHi, _mm256_sub_epi16(c256, aHi)), _mm256_mullo_epi16(sHi, aHi));
        // After the shift no lane exceeds 255, so the pack does not saturate. It works within the
        // same halves as the unpacks and so restores the pixel order.
        __m256i r = _mm256_packus_epi16(_mm256_srli_epi16(rLo, 8), _mm256_srli_epi16(rHi, 8));
        r = _mm256_and_si256(r, rgbMask);
        // Groups with mixed levels can still hold pixels at 0 or 255. Each mask is all ones or all
        // zeros across a pixel, so those take d or s whole, alpha byte included, in place of the
        // blended value.
        const __m256i keep = _mm256_cmpeq_epi32(a32, zero);
        const __m256i set = _mm256_cmpeq_epi32(a32, all255);
        r = _mm256_or_si256(_mm256_andnot_si256(_mm256_or_si256(keep, set), r),
                            _mm256_or_si256(_mm256_and_si256(keep, d), _mm256_and_si256(set, s)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    // The number of pixels done, a multiple of 8; the caller carries on from there with at most 7
    // left.
    return i;
}
#endif

}  // namespace

void BlendRowNative32(uint32_t* dst, const uint32_t* src, uint32_t color, const uint8_t* alpha, int64_t n) {
    int64_t i = 0;
#if defined(__x86_64__)
    // The function is compiled for AVX2 whatever the build targets, so it may run only after this
    // check.
    if (pixel_work::HasAvx2()) i = BlendRowNative32Avx2(dst, src, color, alpha, n);
#endif
#if defined(__SSE2__)
    // Four pixels at a time. Per channel d + ((s - d) * a >> 8) equals
    // (d * (256 - a) + s * a) >> 8 exactly (d * 256 is a multiple of 256),
    // and both products and their sum stay below 65536, so 16-bit lanes
    // give the same bits as the scalar rule.
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i all255 = _mm_set1_epi32(255);
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i solid = _mm_set1_epi32(static_cast<int>(color));
    for (; i + 4 <= n; i += 4) {
        uint32_t a4;
        std::memcpy(&a4, alpha + i, 4);
        // Same shortcuts as in the eight-pixel loop: four zero levels skip the store, four full
        // ones copy the source.
        if (a4 == 0) continue;
        __m128i s = src ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)) : solid;
        if (a4 == 0xFFFFFFFFu) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i a8 = _mm_cvtsi32_si128(static_cast<int>(a4));
        __m128i a16 = _mm_unpacklo_epi8(a8, zero);    // a0 a1 a2 a3 as 16-bit
        __m128i a32 = _mm_unpacklo_epi16(a16, zero);  // one a per 32-bit lane
        __m128i aRep = _mm_unpacklo_epi16(a16, a16);  // a0 a0 a1 a1 a2 a2 a3 a3
        __m128i aLo = _mm_unpacklo_epi32(aRep, aRep);  // a0 x4, a1 x4
        __m128i aHi = _mm_unpackhi_epi32(aRep, aRep);  // a2 x4, a3 x4
        __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
        __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
        __m128i rLo = _mm_add_epi16(_mm_mullo_epi16(dLo, _mm_sub_epi16(c256, aLo)), _mm_mullo_epi16(sLo, aLo));
        __m128i rHi = _mm_add_epi16(_mm_mullo_epi16(dHi, _mm_sub_epi16(c256, aHi)), _mm_mullo_epi16(sHi, aHi));
        __m128i r = _mm_packus_epi16(_mm_srli_epi16(rLo, 8), _mm_srli_epi16(rHi, 8));
        r = _mm_and_si128(r, rgbMask);
        // Taken from the levels, not from the blended result, so pixels at 0 and 255 get back the
        // alpha byte that rgbMask has just cleared.
        __m128i keep = _mm_cmpeq_epi32(a32, zero);
        __m128i set = _mm_cmpeq_epi32(a32, all255);
        r = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(keep, set), r),
                         _mm_or_si128(_mm_and_si128(keep, d), _mm_and_si128(set, s)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
    }
#endif
    // Takes up to three pixels after the SSE2 loop, or the whole row in a build without it.
    for (; i < n; ++i) dst[i] = BlendOne(dst[i], src ? src[i] : color, alpha[i]);
}

// Unlike BlendRowNative32 this has no special case at the ends: a = 0 gives first with its alpha
// byte cleared, and a = 255 still keeps a trace of first.
void MixRowNative32(const uint32_t* first, const uint32_t* second, uint32_t color, uint32_t* out, int32_t a,
                    int64_t n) {
    int64_t i = 0;
#if defined(__SSE2__)
    // The same exact 16-bit lane form as above, one level for all pixels.
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(a));
    // For a in 0..255 this stays within 1..256, and the two weights add up to 256, which is what
    // keeps every sum inside 16 bits.
    const __m128i rest = _mm_set1_epi16(static_cast<int16_t>(256 - a));
    const __m128i solid = _mm_set1_epi32(static_cast<int>(color));
    for (; i + 4 <= n; i += 4) {
        // Both inputs of a group are loaded before its store, which is what allows out to be the
        // same row as first or second.
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        const __m128i s = second ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i)) : solid;
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), rest),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), weight));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), rest),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), weight));
        const __m128i r = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(r, rgbMask));
    }
#endif
    for (; i < n; ++i) out[i] = pixel_work::Blend<pixel_work::Work32>(first[i], second ? second[i] : color, a);
}
