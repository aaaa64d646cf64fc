/*
 * Holds the program's encoding mode and sends each character or string operation to the Unicode
 * functions or to ISO 8859-1 byte tables accordingly. The mode is looked up on every call, so a
 * switch takes effect at once but does not convert text that already exists. The byte tables are
 * computed at compile time and never change.
 */
#include "core/text/encoding.h"

#include "core/text/encoding_case.h"
#include "core/text/encoding_unicode.h"
#include "core/text/encoding_utf8.h"

namespace {

vcEncodingState encodingState = {1, ENCODING_UTF8};

}  // namespace

vcEncodingState* GetEncodingState() { return &encodingState; }

void ResetEncodingState() {
    encodingState.utf8Mode = 1;
    encodingState.defaultEncoding = ENCODING_UTF8;
}

int GetUtf8Mode() { return encodingState.utf8Mode; }

void SetUtf8Mode(int utf8Mode) {
    encodingState.utf8Mode = utf8Mode;
    // This overwrites an earlier SetDefaultEncoding, so a differing default must be set after the
    // mode.
    encodingState.defaultEncoding = utf8Mode ? ENCODING_UTF8 : ENCODING_ISO8859_1;
}

int GetDefaultEncoding() { return encodingState.defaultEncoding; }

void SetDefaultEncoding(int encoding) { encodingState.defaultEncoding = encoding; }

namespace {

// The first four arrays hold 0 or 1 per byte value, the last two the mapped byte.
struct Latin1Tables {
    uint8_t graph[256], alpha[256], lower[256], upper[256], toLower[256], toUpper[256];
};

constexpr bool In(int c, int lo, int hi) { return c >= lo && c <= hi; }

constexpr Latin1Tables MakeLatin1Tables() {
    Latin1Tables t{};
    for (int c = 0; c < 256; ++c) {
        // The gap from 0x7F to 0xA0 leaves out the control codes and the no-break space.
        t.graph[c] = In(c, 0x21, 0x7E) || In(c, 0xA1, 0xFF);
        // 0xD7 and 0xF7, the multiplication and division signs, lie amid the letters and are
        // skipped.
        t.alpha[c] = In(c, 0x41, 0x5A) || In(c, 0x61, 0x7A) || In(c, 0xC0, 0xF6) || In(c, 0xF8, 0xFF);
        t.lower[c] = In(c, 0x61, 0x7A) || c == 0xA8 || c == 0xB5 || c == 0xB8 || c == 0xBD ||
                     In(c, 0xDF, 0xF6) || In(c, 0xF8, 0xFF);
        t.upper[c] = In(c, 0x41, 0x5A) || c == 0xA6 || c == 0xB4 || c == 0xBC || c == 0xBE ||
                     In(c, 0xC0, 0xD6) || In(c, 0xD8, 0xDE);
        bool up = In(c, 0x41, 0x5A) || In(c, 0xC0, 0xD6) || In(c, 0xD8, 0xDD);
        bool low = In(c, 0x61, 0x7A) || In(c, 0xE0, 0xF6) || In(c, 0xF8, 0xFD);
        // Upper and lower case lie 0x20 apart in these ranges: 0xC4 becomes 0xE4, and any byte
        // outside them maps to itself.
        t.toLower[c] = static_cast<uint8_t>(up ? c + 0x20 : c);
        t.toUpper[c] = static_cast<uint8_t>(low ? c - 0x20 : c);
    }
    return t;
}

// Being constexpr, the tables are ready before any constructor of a static object runs.
constexpr Latin1Tables latin1 = MakeLatin1Tables();

// Keeps every index within 0 to 255, also for a negative char: -28 becomes 228.
constexpr uint8_t Byte(int c) { return static_cast<uint8_t>(c & 0xFF); }

}  // namespace

int IsLatin1Graph(int c) { return latin1.graph[Byte(c)]; }
int IsLatin1Alpha(int c) { return latin1.alpha[Byte(c)]; }
int IsLatin1AlNum(int c) { return In(Byte(c), '0', '9') || latin1.alpha[Byte(c)]; }
int IsLatin1Lower(int c) { return latin1.lower[Byte(c)]; }
int IsLatin1Upper(int c) { return latin1.upper[Byte(c)]; }
int ToLowerLatin1(int c) { return latin1.toLower[Byte(c)]; }
int ToUpperLatin1(int c) { return latin1.toUpper[Byte(c)]; }

// In byte mode the higher bits are dropped, so 0x141 is tested as 0x41.
int IsGraphChar(uint32_t c) { return GetUtf8Mode() ? IsUnicodeGraph(c) : IsLatin1Graph(static_cast<int>(c & 0xFF)); }
int IsAlphaChar(uint32_t c) { return GetUtf8Mode() ? IsUnicodeAlpha(c) : IsLatin1Alpha(static_cast<int>(c & 0xFF)); }
int IsAlNumChar(uint32_t c) { return GetUtf8Mode() ? IsUnicodeAlNum(c) : IsLatin1AlNum(static_cast<int>(c & 0xFF)); }

uint32_t ToLowerChar(uint32_t c) {
    return GetUtf8Mode() ? UnicodeToLower(c) : static_cast<uint32_t>(ToLowerLatin1(static_cast<int>(c & 0xFF)));
}

uint32_t ToUpperChar(uint32_t c) {
    return GetUtf8Mode() ? UnicodeToUpper(c) : static_cast<uint32_t>(ToUpperLatin1(static_cast<int>(c & 0xFF)));
}

int EncodeChar(char* buf, uint32_t c) {
    if (GetUtf8Mode()) return EncodeUtf8Char(buf, c);
    // In byte mode a character always counts as one byte, even 0, where the returned 1 differs
    // from the strlen of the buffer.
    buf[0] = static_cast<char>(c & 0xFF);
    buf[1] = '\0';
    return 1;
}

char* LowerCaseString(char* s) {
    if (GetUtf8Mode()) return LowerCaseUtf8(s);
    // Each byte maps to exactly one byte, so the length stays the same. No nonzero byte maps to 0,
    // so the string cannot end early.
    for (char* p = s; *p; ++p) *p = static_cast<char>(ToLowerLatin1(static_cast<uint8_t>(*p)));
    return s;
}

char* UpperCaseString(char* s) {
    if (GetUtf8Mode()) return UpperCaseUtf8(s);
    for (char* p = s; *p; ++p) *p = static_cast<char>(ToUpperLatin1(static_cast<uint8_t>(*p)));
    return s;
}

int CompareNoCase(const char* a, const char* b) {
    return GetUtf8Mode() ? CompareFoldedUtf8(a, b) : CompareNoCaseBytes(a, b);
}

// The mode test must match the one in CompareNoCase; otherwise strings that compare equal could
// get different hashes and be missed in a lookup.
uint64_t HashNoCase(const char* s) { return GetUtf8Mode() ? HashFoldedUtf8(s) : HashNoCaseBytes(s); }

int CompareNoCaseN(const char* a, const char* b, size_t n) {
    return GetUtf8Mode() ? CompareFoldedUtf8N(a, b, n) : CompareNoCaseBytesN(a, b, n);
}
