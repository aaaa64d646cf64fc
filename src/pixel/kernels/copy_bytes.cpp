/*
 * Copies bytes between places that may overlap, as memmove does, using its own vector loops for
 * larger blocks on x86-64. CopyBytes picks the direction from the positions of the two blocks and
 * the vector width from the CPU and the portable switch; small copies and other platforms go to
 * memmove. The four loops share one scheme: save both ends, move aligned blocks in between, then
 * store the ends over whatever the blocks left out.
 */
#include "pixel/kernels/copy_bytes.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "pixel/kernels/pixel_work.h"

namespace {

// Shorter copies take the library's own moves, which never use the string
// move at these sizes.
constexpr size_t kLoopBytes = 256;

// While true, CopyBytes passes over the AVX2 loops and uses the 16-byte ones even on a CPU that
// has AVX2.
bool portable = false;

#if defined(__x86_64__)
// Every loop below: the first and last vector are read before anything is
// written and stored after the loop, which moves whole vectors to aligned
// places of the destination in between. Reading runs ahead of writing
// (forward when the destination lies before the source, backward when it
// lies after it), so an overlapping copy reads every byte before it is
// overwritten. n >= kLoopBytes.

__attribute__((target("avx2"))) void ForwardAvx2(uint8_t* d, const uint8_t* s, size_t n) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + n - 32));
    // Between 1 and 32: an address 5 past a boundary skips 27 bytes, an aligned one skips a full
    // 32. Either way the saved head covers the bytes skipped.
    const size_t skip = 32 - (reinterpret_cast<uintptr_t>(d) & 31);
    uint8_t* to = d + skip;
    const uint8_t* from = s + skip;
    size_t left = n - skip;
    // The strict comparison leaves 1 to 128 bytes here and 1 to 32 after the next loop, few enough
    // for the saved tail to cover.
    for (; left > 128; left -= 128, to += 128, from += 128) {
        // All four vectors are loaded before the first store, since with the blocks less than 128
        // bytes apart a store could land on source bytes of this same round.
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 64));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 96));
        _mm256_store_si256(reinterpret_cast<__m256i*>(to), a);
        _mm256_store_si256(reinterpret_cast<__m256i*>(to + 32), b);
        _mm256_store_si256(reinterpret_cast<__m256i*>(to + 64), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(to + 96), e);
    }
    for (; left > 32; left -= 32, to += 32, from += 32)
        _mm256_store_si256(reinterpret_cast<__m256i*>(to), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    // The ends wait until the loops are done. With d just below s, storing the head early would
    // overwrite source bytes that the first round has yet to read.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 32), tail);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), head);
}

__attribute__((target("avx2"))) void BackwardAvx2(uint8_t* d, const uint8_t* s, size_t n) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + n - 32));
    // Between 0 and 31 bytes lie past the last aligned address of the destination: an end 10 past
    // a boundary gives 10, which the saved tail covers, and makes d + left aligned for the stores.
    const size_t cut = reinterpret_cast<uintptr_t>(d + n) & 31;
    size_t left = n - cut;  // bytes before the aligned end
    for (; left > 128; left -= 128) {
        // Reads from the top down. The destination lies above the source here, so a store can only
        // reach source bytes of this round, already loaded, or of earlier ones.
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + left - 32));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + left - 64));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + left - 96));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + left - 128));
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + left - 32), a);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + left - 64), b);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + left - 96), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + left - 128), e);
    }
    // Stops with 1 to 32 bytes left at the start, which the saved head fills.
    for (; left > 32; left -= 32)
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + left - 32),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + left - 32)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), head);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 32), tail);
}

void Forward16(uint8_t* d, const uint8_t* s, size_t n) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
    // Same scheme as ForwardAvx2 at half the width: 1 to 16 bytes are skipped, and the loops end
    // with 1 to 16 left for the tail. SSE2 belongs to every x86-64 CPU, so no check is needed.
    const size_t skip = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
    uint8_t* to = d + skip;
    const uint8_t* from = s + skip;
    size_t left = n - skip;
    for (; left > 64; left -= 64, to += 64, from += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        _mm_store_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(to + 16), b);
        _mm_store_si128(reinterpret_cast<__m128i*>(to + 32), c);
        _mm_store_si128(reinterpret_cast<__m128i*>(to + 48), e);
    }
    for (; left > 16; left -= 16, to += 16, from += 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), tail);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), head);
}

void Backward16(uint8_t* d, const uint8_t* s, size_t n) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
    // At most 15 bytes past the last aligned address, left to the saved tail as in BackwardAvx2.
    const size_t cut = reinterpret_cast<uintptr_t>(d + n) & 15;
    size_t left = n - cut;
    for (; left > 64; left -= 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + left - 16));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + left - 32));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + left - 48));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + left - 64));
        _mm_store_si128(reinterpret_cast<__m128i*>(d + left - 16), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + left - 32), b);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + left - 48), c);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + left - 64), e);
    }
    for (; left > 16; left -= 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(d + left - 16),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + left - 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), tail);
}
#endif

}  // namespace

void CopyBytes(void* dst, const void* src, size_t n) {
#if defined(__x86_64__)
    // The size test is also the loops' precondition: they load whole vectors at both ends without
    // checking n. A copy onto itself skips them.
    if (n >= kLoopBytes && dst != src) {
        auto* d = static_cast<uint8_t*>(dst);
        const auto* s = static_cast<const uint8_t*>(src);
        // Backward only where the destination starts inside the source.
        const bool backward = d > s && size_t(d - s) < n;
        // For n = 300, a destination 100 bytes after the source runs backward; one 300 bytes after
        // it no longer overlaps and runs forward.
        if (pixel_work::HasAvx2() && !portable) {
            if (backward) BackwardAvx2(d, s, n);
            else ForwardAvx2(d, s, n);
        } else {
            if (backward) Backward16(d, s, n);
            else Forward16(d, s, n);
        }
        return;
    }
#endif
    // memmove requires valid pointers even for a length of 0, so the test lets an empty copy pass
    // null.
    if (n) std::memmove(dst, src, n);
}

void SetCopyBytesPortable(int on) { portable = on != 0; }
