// Test pixels stated as the bytes a format keeps in memory, built here from
// the formats' byte tables and independent of the kernels' converters.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pixel/pixel_format.h"

namespace pixel_bytes {

struct Rgb {
    int r, g, b;
    int a = 0;
    bool operator==(const Rgb&) const = default;
};

// The four bytes of a 32-bit pixel in memory order.
inline std::array<uint8_t, 4> Bytes32(vcPixelFormat f, Rgb c) {
    uint8_t r = uint8_t(c.r), g = uint8_t(c.g), b = uint8_t(c.b), a = uint8_t(c.a);
    switch (f) {
    case PIXFMT_ARGB32: return {a, r, g, b};
    case PIXFMT_BGRA32: return {b, g, r, a};
    case PIXFMT_RGBA32: return {r, g, b, a};
    default: return {a, b, g, r};  // ABGR32
    }
}

// The pixel word a kernel sees: the bytes loaded as one integer.
inline uint32_t Word32(vcPixelFormat f, Rgb c) {
    auto bytes = Bytes32(f, c);
    uint32_t w;
    std::memcpy(&w, bytes.data(), 4);
    return w;
}

// The channels of a 32-bit word, read back through its bytes.
inline Rgb Channels32(vcPixelFormat f, uint32_t word) {
    uint8_t m[4];
    std::memcpy(m, &word, 4);
    switch (f) {
    case PIXFMT_ARGB32: return {m[1], m[2], m[3], m[0]};
    case PIXFMT_BGRA32: return {m[2], m[1], m[0], m[3]};
    case PIXFMT_RGBA32: return {m[0], m[1], m[2], m[3]};
    default: return {m[3], m[2], m[1], m[0]};
    }
}

// The 15- or 16-bit value of a 16-bit format from 8-bit channels (top bits
// kept), before its byte order is applied.
inline uint16_t Value16(vcPixelFormat f, Rgb c) {
    unsigned r5 = unsigned(c.r) >> 3, b5 = unsigned(c.b) >> 3, g6 = unsigned(c.g) >> 2, g5 = unsigned(c.g) >> 3;
    switch (f & ~2u) {
    case 0: return uint16_t(r5 << 10 | g5 << 5 | b5);
    case 1: return uint16_t(b5 << 10 | g5 << 5 | r5);
    case 4: return uint16_t(r5 << 11 | g6 << 5 | b5);
    default: return uint16_t(b5 << 11 | g6 << 5 | r5);
    }
}

// Codes 0, 1, 4, 5 store the value most significant byte first; 2, 3, 6, 7
// least significant byte first.
inline std::array<uint8_t, 2> Bytes16(vcPixelFormat f, Rgb c) {
    uint16_t v = Value16(f, c);
    uint8_t hi = uint8_t(v >> 8), lo = uint8_t(v);
    if (f & 2) return {lo, hi};
    return {hi, lo};
}

inline uint16_t Word16(vcPixelFormat f, Rgb c) {
    auto bytes = Bytes16(f, c);
    uint16_t w;
    std::memcpy(&w, bytes.data(), 2);
    return w;
}

// The 8-bit channels a 16-bit word holds (low bits 0), read through its bytes.
inline Rgb Channels16(vcPixelFormat f, uint16_t word) {
    uint8_t m[2];
    std::memcpy(m, &word, 2);
    unsigned v = (f & 2) ? (m[1] << 8 | m[0]) : (m[0] << 8 | m[1]);
    bool rgb = (f & 1) == 0;
    if (f & 4) {
        int hi = int(v >> 11 & 31) << 3, g = int(v >> 5 & 63) << 2, lo = int(v & 31) << 3;
        return rgb ? Rgb{hi, g, lo} : Rgb{lo, g, hi};
    }
    int hi = int(v >> 10 & 31) << 3, g = int(v >> 5 & 31) << 3, lo = int(v & 31) << 3;
    return rgb ? Rgb{hi, g, lo} : Rgb{lo, g, hi};
}

// Memory bytes of a buffer of words.
template <typename T>
std::vector<uint8_t> BytesOf(const std::vector<T>& words) {
    std::vector<uint8_t> out(words.size() * sizeof(T));
    std::memcpy(out.data(), words.data(), out.size());
    return out;
}

}  // namespace pixel_bytes
