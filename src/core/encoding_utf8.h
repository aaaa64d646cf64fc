// UTF-8 decoding, encoding, stepping, counting and validation. Strings are
// byte strings; code points are 32-bit values.
#pragma once

#include <cstddef>
#include <cstdint>

// Trailing bytes that a lead byte announces (0 to 5, lenient: any byte).
int Utf8TrailingCount(uint8_t lead);
inline bool IsUtf8Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Decodes the character at s[*pos] and advances *pos past it. No validation:
// the lead byte is taken whatever it is, followed by at most the continuation
// bytes it announces; reading stops at any other byte (so never past a NUL).
uint32_t DecodeUtf8Char(const char* s, size_t* pos);
// As DecodeUtf8Char, never reading s[len] or beyond (*pos must be < len).
uint32_t DecodeUtf8CharN(const char* s, size_t* pos, size_t len);
