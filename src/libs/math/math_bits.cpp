/*
 * Rotates words and cuts them to a width; narrow values are masked first and shifted through the
 * header's helpers, which accept a count of any size.
 */
#include "libs/math/math_bits.h"

namespace {

// Width 32 is handled apart because 1u << 32 is undefined.
uint32_t WidthMask(int width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

}  // namespace

uint32_t RotateWordLeft(uint32_t x, int32_t count, int width) {
    uint32_t n = static_cast<uint32_t>(count);
    if (width >= 32) {
        n &= 31;
        // A count of 0 returns early, as x >> 32 would be undefined.
        return n == 0 ? x : (x << n) | (x >> (32 - n));
    }
    uint32_t mask = WidthMask(width);
    uint32_t v = x & mask;
    // 0x81 rotated by 1 in 8 bits: 0x02 from the left shift, 0x01 from the right, together 0x03.
    return (ShiftWordLeft(v, n) & mask) | ShiftWordRight(v, static_cast<uint32_t>(width) - n);
}

uint32_t RotateWordRight(uint32_t x, int32_t count, int width) {
    uint32_t n = static_cast<uint32_t>(count);
    if (width >= 32) return RotateWordLeft(x, static_cast<int32_t>(32 - (n & 31)), 32);
    uint32_t mask = WidthMask(width);
    uint32_t v = x & mask;
    return ShiftWordRight(v, n) | (ShiftWordLeft(v, static_cast<uint32_t>(width) - n) & mask);
}

int64_t CastWord(uint32_t x, int width, bool isSigned) {
    uint32_t mask = WidthMask(width);
    uint32_t v = x & mask;
    // With the top bit set, 2^width is subtracted: 0xFF in 8 bits is 255 − 256 = −1.
    if (isSigned && width < 64 && (v >> (width - 1)) & 1) return static_cast<int64_t>(v) - (int64_t{1} << width);
    return v;
}
