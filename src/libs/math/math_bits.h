// The 32-bit word operations of the math library, shared with the string
// library's expression evaluator.
#pragma once

#include <cstdint>

// Shift counts are taken modulo 64; a count of 32 … 63 shifts every bit out.
inline uint32_t ShiftWordLeft(uint32_t x, uint32_t count) {
    count &= 63;
    return count >= 32 ? 0 : x << count;
}
inline uint32_t ShiftWordRight(uint32_t x, uint32_t count) {
    count &= 63;
    return count >= 32 ? 0 : x >> count;
}
// Arithmetic shift: a count of 32 … 63 leaves only sign bits.
inline int32_t ShiftWordArithmetic(int32_t x, uint32_t count) {
    count &= 63;
    return x >> (count >= 32 ? 31 : count);
}

// Rotation of the low `width` bits (32, 16 or 8). A full word rotates by
// the count modulo 32; narrower values follow the shift rule above, so
// counts 0 … width are true rotations and larger ones lose bits.
uint32_t RotateWordLeft(uint32_t x, int32_t count, int width);
uint32_t RotateWordRight(uint32_t x, int32_t count, int width);

// x cut to `width` bits, sign-extended when asked.
int64_t CastWord(uint32_t x, int width, bool isSigned);
