// What the string commands share: their encoding and flag arguments, and
// positions counted in characters (bytes in ISO 8859-1 mode, code points in
// UTF-8 mode) over strings that may hold NUL bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/text/encoding_utf8.h"

struct vcState;

// The encoding argument at index: 1 for ENCODING_UTF8, 0 for any other value;
// absent, the default encoding.
int OptEncoding(vcState* L, int index);
// A True/False argument: a boolean, or a number that is true when not 0;
// absent, def.
int OptFlag(vcState* L, int index, int def);

// A position argument that must lie in 0 … count − 1 (truncated toward
// zero): false when it does not.
bool CheckPosition(double value, size_t count, size_t* out);

// Byte offset of character n of the len bytes at s; len when s has fewer
// than n + 1 characters.
size_t CharToByte(const char* s, size_t len, size_t n, int utf8);
// Characters in the bytes [s, end).
size_t CountChars(const char* s, const char* end, int utf8);
// Bytes of the character at p (1 for a malformed sequence); p < end.
size_t CharLength(const char* p, const char* end, int utf8);
// The character at p and its length in bytes; p < end. A malformed UTF-8
// sequence reads as one character whose code is its first byte.
inline size_t ReadChar(const char* p, const char* end, int utf8, uint32_t* code) {
    uint8_t b = static_cast<uint8_t>(*p);
    if (!utf8 || b < 0x80) {
        *code = b;
        return 1;
    }
    return static_cast<size_t>(DecodeUtf8Bounded(p, end, code));
}
// Start of the character before p, never before start.
const char* PrevChar(const char* start, const char* p, int utf8);

// Writes one character into out (room for 5 bytes): 1 to 4 UTF-8 bytes, or
// the low byte of the code; returns the bytes written, 0 when UTF-8 cannot
// hold the code.
int PutChar(char* out, uint32_t code, int utf8);

// Case mapping of one character: UnicodeToLower/UnicodeToUpper in UTF-8
// mode, ToLowerLatin1/ToUpperLatin1 otherwise.
uint32_t LowerChar(uint32_t code, int utf8);
uint32_t UpperChar(uint32_t code, int utf8);
