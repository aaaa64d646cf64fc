/*
 * Reads the encoding and flag arguments of string commands, checks positions, and measures, steps
 * over, writes and case-maps single characters. The helpers below take the mode as utf8: when 0,
 * one byte is one character, so byte offsets and character counts are the same number.
 */
#include "libs/string/string_text.h"

#include "core/text/encoding.h"
#include "core/text/encoding_unicode.h"
#include "core/vm/api.h"
#include "core/vm/args.h"

int OptEncoding(vcState* L, int index) {
    return OptInteger(L, index, GetDefaultEncoding()) == ENCODING_UTF8 ? 1 : 0;
}

int OptFlag(vcState* L, int index, int def) {
    if (index > GetStackTop(L)) return def;
    if (GetValueType(L, index) == VMT_BOOLEAN) return GetBoolean(L, index);
    return CheckNumber(L, index) != 0;
}

bool CheckPosition(double value, size_t count, size_t* out) {
    // The range test is negated so that a NaN, which fails both comparisons, is refused. With
    // count 5, -0.5 gives 0 and 4.9 gives 4, while -1 and 5 are refused.
    if (!(value > -1 && value < static_cast<double>(count))) return false;
    *out = static_cast<size_t>(value < 0 ? 0 : value);
    return true;
}

size_t CharToByte(const char* s, size_t len, size_t n, int utf8) {
    if (!utf8) return n < len ? n : len;
    const char* p = s;
    const char* end = s + len;
    // CharLength needs p < end, so the bound is tested before each step. In the bytes 61 C3 A9 62,
    // n = 2 steps 1 + 2 bytes and gives offset 3.
    for (; n > 0 && p < end; --n) p += CharLength(p, end, 1);
    return static_cast<size_t>(p - s);
}

size_t CountChars(const char* s, const char* end, int utf8) {
    if (!utf8) return static_cast<size_t>(end - s);
    return CountUtf8CharsRange(s, end);
}

size_t CharLength(const char* p, const char* end, int utf8) {
    if (!utf8 || static_cast<uint8_t>(*p) < 0x80) return 1;
    uint32_t code;
    return static_cast<size_t>(DecodeUtf8Bounded(p, end, &code));
}

const char* PrevChar(const char* start, const char* p, int utf8) {
    if (!utf8) return p > start ? p - 1 : start;
    return PrevUtf8Char(start, p);
}

int PutChar(char* out, uint32_t code, int utf8) {
    if (utf8) return EncodeUtf8Char(out, code);
    out[0] = static_cast<char>(code & 0xFF);
    return 1;
}

uint32_t LowerChar(uint32_t code, int utf8) {
    return utf8 ? UnicodeToLower(code) : static_cast<uint32_t>(ToLowerLatin1(static_cast<int>(code)));
}

uint32_t UpperChar(uint32_t code, int utf8) {
    return utf8 ? UnicodeToUpper(code) : static_cast<uint32_t>(ToUpperLatin1(static_cast<int>(code)));
}
