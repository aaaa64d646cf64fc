/*
 * Smooths the summed voices of a module in place, left and right in one pass. An SSE2 build
 * carries the two sides as lanes of one vector; other builds run the same recurrences in scalar
 * code. Either way the state is loaded once, kept in locals through the loop and stored at the
 * end, so consecutive runs join without a jump.
 */
#include "media/audio/module_filter.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void FilterModuleSamples(float a, float b, float leftState[3], float rightState[3], int32_t* left, int32_t* right,
                         uint32_t n) {
    float* ls = leftState;
    float* rs = rightState;
#if defined(__SSE2__)
    // Each sample waits on the one before, so the two sides share the
    // instructions instead: left in lane 0, right in lane 1, each lane the
    // same single-precision steps in the same order as one side alone.
    const __m128 va = _mm_set1_ps(a), vb = _mm_set1_ps(b);
    __m128 s0 = _mm_setr_ps(ls[0], rs[0], 0, 0);
    __m128 s1 = _mm_setr_ps(ls[1], rs[1], 0, 0);
    __m128 s2 = _mm_setr_ps(ls[2], rs[2], 0, 0);
    for (uint32_t i = 0; i < n; ++i) {
        // The shift is arithmetic and rounds down, so a sum of -1 becomes -1, not 0.
        const __m128i sums = _mm_unpacklo_epi32(_mm_cvtsi32_si128(left[i]), _mm_cvtsi32_si128(right[i]));
        const __m128 x = _mm_cvtepi32_ps(_mm_srai_epi32(sums, 7));
        const __m128 y1 = _mm_add_ps(_mm_mul_ps(va, _mm_add_ps(x, s0)), _mm_mul_ps(vb, s1));
        const __m128 y2 = _mm_add_ps(_mm_mul_ps(va, _mm_add_ps(y1, s1)), _mm_mul_ps(vb, s2));
        // Updated after y2 is computed, which still needs the previous y1 in s1.
        s0 = x, s1 = y1, s2 = y2;
        // Truncated, then clamped to 16 bits by the signed pack.
        const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(y2), _mm_setzero_si128());
        // Doubling each 16-bit value and shifting right by 16 sign-extends it to the 32 bits that
        // left and right hold.
        const __m128i clamped = _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
        left[i] = _mm_cvtsi128_si32(clamped);
        right[i] = _mm_cvtsi128_si32(_mm_srli_si128(clamped, 4));
    }
    float lanes[3][4];
    _mm_storeu_ps(lanes[0], s0);
    _mm_storeu_ps(lanes[1], s1);
    _mm_storeu_ps(lanes[2], s2);
    for (int k = 0; k < 3; ++k) ls[k] = lanes[k][0], rs[k] = lanes[k][1];
#else
    float l0 = ls[0], l1 = ls[1], l2 = ls[2];
    float r0 = rs[0], r1 = rs[1], r2 = rs[2];
    for (uint32_t i = 0; i < n; ++i) {
        const float xl = static_cast<float>(left[i] >> 7);
        const float xr = static_cast<float>(right[i] >> 7);
        const float nl1 = a * (xl + l0) + b * l1;
        const float nr1 = a * (xr + r0) + b * r1;
        const float nl2 = a * (nl1 + l1) + b * l2;
        const float nr2 = a * (nr1 + r1) + b * r2;
        l0 = xl, l1 = nl1, l2 = nl2;
        r0 = xr, r1 = nr1, r2 = nr2;
        // The cast drops the fraction towards zero: -40000.7 becomes -40000, then -32768.
        left[i] = std::clamp(static_cast<int32_t>(nl2), -32768, 32767);
        right[i] = std::clamp(static_cast<int32_t>(nr2), -32768, 32767);
    }
    ls[0] = l0, ls[1] = l1, ls[2] = l2;
    rs[0] = r0, rs[1] = r1, rs[2] = r2;
#endif
}
