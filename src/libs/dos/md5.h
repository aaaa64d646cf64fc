// The MD5 message digest (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>

struct vcMD5Context {
    uint32_t count[2];   // bits fed so far, modulo 2^64: low, high
    uint32_t state[4];   // A, B, C, D
    uint8_t buffer[64];  // bytes of an incomplete block
};

void MD5Init(vcMD5Context* context);
// A length of 0 does nothing.
void MD5Update(vcMD5Context* context, const void* bytes, size_t length);
// Pads, appends the bit count and writes the digest (the state words as
// little-endian bytes). The context is left as it is.
void MD5Final(vcMD5Context* context, uint8_t digest[16]);
// The digest as 32 lower-case hexadecimal digits and a NUL.
void FormatMD5Digest(const uint8_t digest[16], char text[33]);
// MD5Final and FormatMD5Digest in one.
void FinishMD5Text(vcMD5Context* context, char text[33]);
