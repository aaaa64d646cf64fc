// Inside the kernels: the 16- and 32-bit working layouts as one interface,
// so that every kernel pair is one template, and pixel addressing in 64-bit
// offsets (a row index times a row length can pass 2^31 on large buffers).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/kernels/pixel_convert.h"
#include "pixel/pixel_format.h"

namespace pixel_work {

#if defined(__x86_64__)
// Whether this processor runs the kernels' AVX2 forms; asked once.
inline bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

template <typename T>
inline T* At(void* base, int64_t rowLength, int64_t x, int64_t y) {
    return static_cast<T*>(base) + (y * rowLength + x);
}
template <typename T>
inline const T* At(const void* base, int64_t rowLength, int64_t x, int64_t y) {
    return static_cast<const T*>(base) + (y * rowLength + x);
}
inline uint8_t* ByteAt(void* base, int64_t rowSize, int64_t x, int64_t y) {
    return static_cast<uint8_t*>(base) + (y * rowSize + x);
}
inline const uint8_t* ByteAt(const void* base, int64_t rowSize, int64_t x, int64_t y) {
    return static_cast<const uint8_t*>(base) + (y * rowSize + x);
}

// Bit k of a mask row: bit 7 - (k & 7) of byte k >> 3 (leftmost pixel in the
// most significant bit).
inline bool MaskBit(const uint8_t* row, int64_t k) {
    return (row[k >> 3] >> (7 - (k & 7))) & 1;
}
// Eight mask bits from bit k of the row on, bit k in bit 7; the caller
// guarantees that bit k + 7 lies inside the row.
inline uint8_t MaskBits8(const uint8_t* row, int64_t k) {
    const int64_t byte = k >> 3;
    const int shift = int(k & 7);
    if (!shift) return row[byte];
    return uint8_t(row[byte] << shift | row[byte + 1] >> (8 - shift));
}
// Thirty-two mask bits from bit k on, bit k in bit 31; the caller
// guarantees that bit k + 31 lies inside the row.
inline uint32_t MaskBits32(const uint8_t* row, int64_t k) {
    const uint8_t* p = row + (k >> 3);
    const int shift = int(k & 7);
    const uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    if (!shift) return word;
    return word << shift | p[4] >> (8 - shift);
}
inline void SetMaskBit(uint8_t* row, int64_t k, bool on) {
    uint8_t bit = static_cast<uint8_t>(0x80 >> (k & 7));
    if (on)
        row[k >> 3] |= bit;
    else
        row[k >> 3] &= static_cast<uint8_t>(~bit);
}

// One channel of s blended into d by a: d + ((s - d) * a >> 8), the product
// signed and the shift arithmetic. 64-bit so that a level outside 0..255
// from a careless caller cannot overflow.
inline int BlendChannel(int d, int s, int64_t a) { return static_cast<int>(d + ((int64_t(s - d) * a) >> 8)); }

// ARGB32 working pixels 0x00RRGGBB (alpha byte ignored on the way in).
struct Work32 {
    using Pixel = uint32_t;
    static constexpr vcPixelFormat kNative = PIXFMT_NATIVE32;
    static uint32_t ToWork(vcPixelFormat format, uint32_t p) { return FormatToArgb32(format, p); }
    static uint32_t FromWork(vcPixelFormat format, uint32_t p) { return ArgbToFormat32(format, p); }
    static int Red(uint32_t p) { return (p >> 16) & 0xFF; }
    static int Green(uint32_t p) { return (p >> 8) & 0xFF; }
    static int Blue(uint32_t p) { return p & 0xFF; }
    static uint32_t Pack(int r, int g, int b) {
        return (uint32_t(r) & 0xFF) << 16 | (uint32_t(g) & 0xFF) << 8 | (uint32_t(b) & 0xFF);
    }
};

// RGB16 working pixels; channels keep their low bits zero (31 -> 248).
struct Work16 {
    using Pixel = uint16_t;
    static constexpr vcPixelFormat kNative = PIXFMT_NATIVE16;
    static uint32_t ToWork(vcPixelFormat format, uint32_t p) { return Format16ToRgb565(format, p); }
    static uint32_t FromWork(vcPixelFormat format, uint32_t p) { return Rgb565ToFormat16(format, p); }
    static int Red(uint32_t p) { return (p >> 8) & 0xF8; }
    static int Green(uint32_t p) { return (p >> 3) & 0xFC; }
    static int Blue(uint32_t p) { return (p << 3) & 0xF8; }
    static uint32_t Pack(int r, int g, int b) {
        return ((uint32_t(r) << 8) & 0xF800) | ((uint32_t(g) << 3) & 0x07E0) | ((uint32_t(b) & 0xFF) >> 3);
    }
};

// s blended into d by a, both working pixels.
template <typename W>
inline uint32_t Blend(uint32_t d, uint32_t s, int64_t a) {
    return W::Pack(BlendChannel(W::Red(d), W::Red(s), a), BlendChannel(W::Green(d), W::Green(s), a),
                   BlendChannel(W::Blue(d), W::Blue(s), a));
}

// Blend<Work32> of a 32-bit pixel p with the colour by a, each channel
// d + ((s - d) * a >> 8) written (d * (256 - a) + s * a) >> 8: the same
// value, and every such sum stays below 65536, so red and blue share one
// 32-bit product without carrying into each other. a = 0 keeps the pixel
// and a = 255 stores the colour.
inline uint32_t BlendPacked32(uint32_t p, uint32_t colour, uint32_t a) {
    const uint32_t rest = 256 - a;
    const uint32_t mixed = ((((p & 0xFF00FFu) * rest + (colour & 0xFF00FFu) * a) >> 8) & 0xFF00FFu) |
                           ((((p >> 8) & 0xFFu) * rest + ((colour >> 8) & 0xFFu) * a) & 0xFF00u);
    const uint32_t set = a == 255 ? colour : mixed;
    return a == 0 ? p : set;
}

// Pixel d of `format` with the working pixel s blended in by a: d is brought
// to the working layout, blended, and brought back.
template <typename W>
inline typename W::Pixel BlendIntoPixel(vcPixelFormat format, uint32_t d, uint32_t s, int64_t a) {
    if (format == W::kNative) return static_cast<typename W::Pixel>(Blend<W>(d, s, a));
    return static_cast<typename W::Pixel>(W::FromWork(format, Blend<W>(W::ToWork(format, d), s, a)));
}

// The same with s a pixel of `format` too.
template <typename W>
inline typename W::Pixel BlendPixel(vcPixelFormat format, uint32_t d, uint32_t s, int64_t a) {
    return BlendIntoPixel<W>(format, d, format == W::kNative ? s : W::ToWork(format, s), a);
}

}  // namespace pixel_work
