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

// Decodes one character before end into *code and returns its byte length:
// 0 (code 0) at or beyond end; 1 with the lead byte as code for a byte below
// 0xC0 or a sequence whose continuation bytes are missing, wrong or cut by
// end; else the sequence's length (up to 6).
int DecodeUtf8Bounded(const char* p, const char* end, uint32_t* code);
// Start of the next character (at most end).
const char* NextUtf8Char(const char* p, const char* end);
// Start of the previous character, never before start.
const char* PrevUtf8Char(const char* start, const char* p);
// Writes 1 to 4 bytes and a NUL into buf (5 bytes); a value above 0x10FFFF
// writes only the NUL. Returns the bytes written before the NUL.
int EncodeUtf8Char(char* buf, uint32_t code);

// Byte offset of the character with index n (from 0); n <= 0 gives 0. A
// character is any byte and up to three continuation bytes; stops at the NUL.
size_t GetUtf8Offset(const char* s, ptrdiff_t n);
// Characters in the first len bytes, counted as GetUtf8Offset steps; one that
// starts inside len counts whole.
size_t CountUtf8Chars(const char* s, size_t len);
// Characters between start and end: a byte below 0xC0 is one, a longer one
// has the length DecodeUtf8Bounded gives.
size_t CountUtf8CharsRange(const char* start, const char* end);

// Strict (RFC 3629) check of len bytes: 1 well-formed, 0 not. count (may be
// null) gets the characters validated before the end or the first error; a
// NUL counts as a character.
int ValidateUtf8String(const char* s, size_t len, size_t* count);
// Character count of well-formed text; 0 with *error set to 1 otherwise
// (*error is 0 on success; error may be null).
size_t CountUtf8StrictN(const char* s, size_t len, int* error);
size_t CountUtf8Strict(const char* s, int* error);
