/*
 * Builds, fills, scales and combines 1-bit masks and 8-bit planes, one row at a time or as one run
 * of bytes. Row starts are computed in 64 bits, and mask rows are addressed from bit 0 with the x
 * offset added to the bit index. Single-bit writes keep the neighbouring bits. The masked area
 * blit is the one tuned for speed: it takes wide groups of bits first and finishes with narrower
 * ones, each stage going on from the index where the last one stopped.
 */
#include "pixel/kernels/plane_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "pixel/kernels/pixel_work.h"

using namespace pixel_work;

namespace {

template <typename P>
void ColorKeyToMask(const void* pixels, uint8_t* mask, int32_t width, int32_t height, int32_t maskRowSize,
                    uint32_t key, int32_t rowLength, uint32_t channelMask) {
    // The key is compared as given, so a key with bits outside channelMask matches no pixel and
    // every mask bit in the area is set.
    if (width < 1 || height < 1) return;
    for (int64_t y = 0; y < height; ++y) {
        const P* row = At<P>(pixels, rowLength, 0, y);
        uint8_t* bits = ByteAt(mask, maskRowSize, 0, y);
        for (int64_t x = 0; x < width; ++x) SetMaskBit(bits, x, (row[x] & channelMask) != key);
    }
}

// 64-bit byte count of a plane; 0 when a count is below 1.
int64_t PlaneBytes(int32_t rows, int32_t rowSize) {
    // The product is taken in 64 bits because 65536 rows of 65536 bytes already pass the 32-bit
    // range.
    return rows < 1 || rowSize < 1 ? 0 : int64_t(rows) * rowSize;
}

// Gives the new destination byte from source s and old destination d. Operation 4 truncates: s =
// 128 with value 128 gives 16384 / 255 = 64.
uint8_t AlphaOp(int32_t op, uint32_t s, uint32_t d, int32_t value) {
    switch (op) {
    case 1: return s ? s : d;
    case 2: return s ? 255 - s : d;
    case 3: return s ? 255 : d;
    case 4: return s ? static_cast<uint8_t>(int64_t(s) * value / 255) : d;
    case 5: return s && d ? 255 - s : d;
    case 6: return s ? static_cast<uint8_t>(value) : d;
    case 7: return s && d ? s : 0;
    case 8: return s == 255 ? 255 : d;
    case 9:
        // Alpha "over": s + d (1 - s), rounded by the 127.
        if (s == 255) return 255;
        if (s == 0) return d;
        // For s = 128 and d = 128 this is (32640 + 127 + 16256) / 255 = 192. The two early returns
        // give the same bytes as the formula would.
        return static_cast<uint8_t>(std::min<uint32_t>(255, (255 * s + 127 + (255 - s) * d) / 255));
    default: return s;
    }
}

}  // namespace

void ColorKeyToMask32(const void* pixels, uint8_t* mask, int32_t width, int32_t height, int32_t maskRowSize,
                      uint32_t key, int32_t rowLength, uint32_t channelMask) {
    ColorKeyToMask<uint32_t>(pixels, mask, width, height, maskRowSize, key, rowLength, channelMask);
}

void ColorKeyToMask16(const void* pixels, uint8_t* mask, int32_t width, int32_t height, int32_t maskRowSize,
                      uint32_t key, int32_t rowLength) {
    // The key is cut to 16 bits because a 16-bit pixel could never equal a key with higher bits
    // set.
    ColorKeyToMask<uint16_t>(pixels, mask, width, height, maskRowSize, key & 0xFFFF, rowLength, 0xFFFF);
}

void InvertPlane8(uint8_t* plane, int32_t rows, int32_t rowSize) {
    // The plane is treated as one run from its first byte, so bytes between the visible width and
    // rowSize change too. A second call restores everything.
    int64_t n = PlaneBytes(rows, rowSize);
    for (int64_t i = 0; i < n; ++i) plane[i] = static_cast<uint8_t>(~plane[i]);
}

void FillPlane8(uint8_t* plane, int32_t x, int32_t y, int32_t width, int32_t height, int32_t rowSize,
                uint32_t value) {
    if (width < 1 || height < 1) return;
    for (int64_t j = 0; j < height; ++j)
        std::memset(ByteAt(plane, rowSize, x, y + j), static_cast<uint8_t>(value), size_t(width));
}

void FillPlane8Masked(const vcPlaneFillJob* job) {
    if (job->width < 1 || job->height < 1) return;
    const uint8_t value = static_cast<uint8_t>(job->value);
    for (int64_t j = 0; j < job->height; ++j) {
        // The row is taken from its first byte because maskX counts bits and need not fall on a
        // byte boundary; MaskBit adds it below.
        const uint8_t* bits = ByteAt(job->mask, job->maskRowSize, 0, job->maskY + j);
        uint8_t* row = ByteAt(job->plane, job->planeRowSize, job->planeX, job->planeY + j);
        for (int64_t i = 0; i < job->width; ++i)
            if (MaskBit(bits, job->maskX + i)) row[i] = value;
    }
}

void ScalePlane8(const uint8_t* source, uint8_t* destination, int32_t level, int32_t rowSize, int32_t rows) {
    int64_t n = PlaneBytes(rows, rowSize);
    // Each byte is read before it is written, which is what lets source and destination be the
    // same plane. A byte of 200 at level 128 becomes 25600 / 255 = 100.
    for (int64_t i = 0; i < n; ++i) destination[i] = static_cast<uint8_t>(int64_t(source[i]) * level / 255);
}

namespace {

// Eight bytes of a mask row as one number, the first byte on top.
uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    // The copy through memcpy allows any alignment. With the first byte on top, a left shift moves
    // the bits towards lower pixel positions, across byte borders too.
    std::memcpy(&v, p, 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}
void StoreBigEndian64(uint8_t* p, uint64_t v) {
    if (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// Mask bits k .. k + 63 of a row, bit k on top. Reads only bytes holding
// those bits: the ninth only when they do not start on a byte.
uint64_t MaskBits64(const uint8_t* row, int64_t k) {
    const uint8_t* from = row + (k >> 3);
    const int shift = int(k & 7);
    const uint64_t bits = LoadBigEndian64(from);
    // For k = 13 the word starts at byte 1 and shift is 5: the top five bits drop out and the top
    // five bits of the ninth byte fill the bottom.
    return shift ? bits << shift | from[8] >> (8 - shift) : bits;
}

// Per mask byte, its bits as bytes of 0 or FF in memory order (the leftmost
// pixel, the byte's top bit, first).
struct ByteMasks {
    uint64_t of[256];
    constexpr ByteMasks() : of() {
        for (int bits = 0; bits < 256; ++bits)
            for (int b = 0; b < 8; ++b)
                if ((bits >> (7 - b)) & 1) {
                    // The entry is ANDed with eight bytes loaded by memcpy, so pixel b must sit
                    // where the machine keeps byte b. Mask byte A0 gives FF 00 FF 00 00 00 00 00
                    // in memory on either byte order.
                    const int at = std::endian::native == std::endian::little ? b : 7 - b;
                    of[bits] |= uint64_t(0xFF) << (8 * at);
                }
    }
};
constexpr ByteMasks kByteMasks;

#if defined(__x86_64__)
// A row's alpha bytes where its mask bits are set, 0 elsewhere, 64 at a
// time: each bit spread to a byte of 0 or FF. How far it got.
__attribute__((target("avx2"))) int64_t CutAlphaRowAvx2(uint8_t* dst, const uint8_t* alpha, const uint8_t* mask,
                                                        int64_t sx, int64_t width) {
    // Output byte j takes byte j / 8 of the bits (first pixel on top) and
    // tests its bit 7 - j % 8.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,
                                            3, 3, 3, 3, 3, 3, 3, 3);
    // In memory order each group of eight bytes reads 80, 40, down to 01, so the first output byte
    // tests the top bit of its mask byte.
    const __m256i select = _mm256_set1_epi64x(0x0102040810204080ll);
    int64_t i = 0;
    for (; i + 64 <= width; i += 64) {
        const uint64_t bits = MaskBits64(mask, sx + i);
        for (int half = 0; half < 2; ++half) {
            const uint32_t top = uint32_t(bits >> (32 - 32 * half));
            // The shuffle works within each 128-bit half, so all four mask bytes are repeated into
            // both halves first. The byte swap puts the byte of the first eight pixels at index 0.
            const __m256i spreadBits = _mm256_shuffle_epi8(_mm256_set1_epi32(int(__builtin_bswap32(top))), spread);
            const __m256i on = _mm256_cmpeq_epi8(_mm256_and_si256(spreadBits, select), select);
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + i + 32 * half));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32 * half), _mm256_and_si256(a, on));
        }
    }
    // This is the largest multiple of 64 within width; the caller finishes the rest.
    return i;
}
#endif

}  // namespace

void BlitMaskedArea(const vcMaskAreaJob* job) {
    if (job->width < 1 || job->height < 1) return;
    // Source coordinates become mask coordinates here: srcX = 20 with maskOriginX = 16 starts at
    // bit 4 of the row.
    const int64_t sx = int64_t(job->srcX) - job->maskOriginX, sy = int64_t(job->srcY) - job->maskOriginY;
    const int64_t width = job->width;
    for (int64_t j = 0; j < job->height; ++j) {
        const uint8_t* src = ByteAt(job->srcMask, job->srcMaskRowSize, 0, sy + j);
        const int64_t y = job->dstY + j;
        // In this mode the clip mask is not consulted, and bytes under clear source bits are
        // written as 0 rather than kept.
        if (job->alpha) {
            const uint8_t* alpha = ByteAt(job->alpha, job->alphaRowSize, job->dstX, y);
            uint8_t* dst = ByteAt(job->dstPlane, job->dstAlphaRowSize, job->dstX, y);
            // With AVX2 a width of 100 splits into 64, then four groups of eight, then 4 single
            // bytes. Without it the groups of eight start at 0.
            int64_t i = 0;
#if defined(__x86_64__)
            if (HasAvx2()) i = CutAlphaRowAvx2(dst, alpha, src, sx, width);
#endif
            // Eight bits at a time, each a byte of 0 or FF over the alpha
            // bytes; the rest one by one.
            for (; i + 8 <= width; i += 8) {
                uint64_t bytes;
                std::memcpy(&bytes, alpha + i, 8);
                bytes &= kByteMasks.of[MaskBits8(src, sx + i)];
                std::memcpy(dst + i, &bytes, 8);
            }
            for (; i < width; ++i) dst[i] = MaskBit(src, sx + i) ? alpha[i] : 0;
            continue;
        }
        uint8_t* dst = ByteAt(job->dstPlane, job->dstMaskRowSize, 0, y);
        const uint8_t* clip = job->clipMask ? ByteAt(job->clipMask, job->dstMaskRowSize, 0, y) : nullptr;
        // For dstX = 5 and width = 100 the stages take 3 single bits, 64 bits, 4 whole bytes and 1
        // last bit. Only the single-bit steps can touch a byte shared with pixels outside the
        // rectangle, so those pixels keep their bits.
        int64_t i = 0;
        auto one = [&](int64_t k) {
            const int64_t x = job->dstX + k;
            SetMaskBit(dst, x, MaskBit(src, sx + k) && (!clip || MaskBit(clip, x)));
        };
        // Bit by bit up to a whole destination byte, then 64 bits and
        // whole bytes.
        for (; i < width && ((job->dstX + i) & 7); ++i) one(i);
        for (; i + 64 <= width; i += 64) {
            const int64_t at = (job->dstX + i) >> 3;
            // Only the destination is byte aligned here; the source may start at any bit, and
            // MaskBits64 shifts it into place.
            uint64_t bits = MaskBits64(src, sx + i);
            if (clip) bits &= LoadBigEndian64(clip + at);
            StoreBigEndian64(dst + at, bits);
        }
        for (; i + 8 <= width; i += 8) {
            const int64_t at = (job->dstX + i) >> 3;
            // Without a clip mask, FF stands in for it and lets every source bit through.
            dst[at] = uint8_t(MaskBits8(src, sx + i) & (clip ? clip[at] : 0xFF));
        }
        for (; i < width; ++i) one(i);
    }
}

void AlphaBlitPixels(const vcAlphaBlitJob* job) {
    if (job->width < 1 || job->height < 1) return;
    for (int64_t j = 0; j < job->height; ++j) {
        const uint8_t* src = ByteAt(job->srcPlane, job->srcRowSize, job->srcX, job->srcY + j);
        uint8_t* dst = ByteAt(job->dstPlane, job->dstRowSize, job->dstX, job->dstY + j);
        // The old destination byte is an input as well, so running the same blit twice can give a
        // different result from running it once.
        for (int64_t i = 0; i < job->width; ++i) dst[i] = AlphaOp(job->operation, src[i], dst[i], job->value);
    }
}

void CombinePlaneIntoMask(const uint8_t* plane, uint8_t* mask, int32_t planeRowSize, int32_t maskRowSize,
                          int32_t mode, const vcPlaneMaskRect* rect) {
    if (rect->width < 1 || rect->height < 1) return;
    // Unhandled modes must leave here, because the switch below treats whatever reaches its
    // default as mode 5.
    if (mode == 4 || mode < 0 || mode > 5) return;
    for (int64_t j = 0; j < rect->height; ++j) {
        const uint8_t* src = ByteAt(plane, planeRowSize, rect->planeX, rect->planeY + j);
        uint8_t* bits = ByteAt(mask, maskRowSize, 0, rect->maskY + j);
        for (int64_t i = 0; i < rect->width; ++i) {
            const int64_t x = rect->maskX + i;
            // Only a full 255 counts as opaque; 254 is handled like 0.
            const bool opaque = src[i] == 255;
            switch (mode) {
            case 0: case 2: SetMaskBit(bits, x, opaque); break;
            case 1: SetMaskBit(bits, x, !opaque); break;
            case 3: if (opaque) SetMaskBit(bits, x, !MaskBit(bits, x)); break;
            default: if (opaque) SetMaskBit(bits, x, true); break;  // 5
            }
        }
    }
}
