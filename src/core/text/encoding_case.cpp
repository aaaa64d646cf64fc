/*
 * Changes letter case in NUL-terminated UTF-8 strings, and compares or hashes strings with case
 * ignored. Two families run side by side: one works on decoded characters through UnicodeFoldCase,
 * the other on single bytes through ToUpperChar. Each hash takes the same mapped units as the
 * comparisons of its family, so a mapping must change in both at once or equal strings would hash
 * apart.
 */
#include "core/text/encoding_case.h"

#include "core/text/encoding.h"
#include "core/text/encoding_unicode.h"
#include "core/text/encoding_utf8.h"

#include <cstdint>
#include <cstring>

namespace {

char* MapUtf8InPlace(char* s, uint32_t (*map)(uint32_t)) {
    size_t pos = 0;
    while (s[pos]) {
        size_t start = pos;
        uint32_t code = DecodeUtf8Char(s, &pos);
        char buf[5];
        int len = EncodeUtf8Char(buf, map(code));
        // Writing only on equal length keeps the unread rest of the string in place. The same test
        // leaves malformed bytes alone: a lone 0xE9 decodes as U+00E9, which needs two bytes, not
        // one.
        if (static_cast<size_t>(len) == pos - start) std::memcpy(s + start, buf, static_cast<size_t>(len));
    }
    return s;
}

int MappedByte(const char* p) { return static_cast<int>(ToUpperChar(static_cast<uint8_t>(*p)) & 0xFF); }

}  // namespace

char* LowerCaseUtf8(char* s) { return MapUtf8InPlace(s, UnicodeToLower); }
char* UpperCaseUtf8(char* s) { return MapUtf8InPlace(s, UnicodeToUpper); }

int CompareFoldedRange(const char* a, const char* b, const char* aEnd, const char* bEnd) {
    if (a == b && aEnd == bEnd) return 0;
    for (;;) {
        uint32_t ca, cb;
        int la = DecodeUtf8Bounded(a, aEnd, &ca);
        int lb = DecodeUtf8Bounded(b, bEnd, &cb);
        // Only an exhausted range gives length 0, so a NUL inside a range is compared like any
        // other character. With "ab" against "abc" the third round has la 0 and lb 1, giving -1.
        if (la == 0 || lb == 0) return la == lb ? 0 : (la == 0 ? -1 : 1);
        ca = UnicodeFoldCase(ca);
        cb = UnicodeFoldCase(cb);
        if (ca != cb) return ca < cb ? -1 : 1;
        a += la;
        b += lb;
    }
}

int CompareFoldedUtf8(const char* a, const char* b) {
    return CompareFoldedRange(a, b, a + std::strlen(a), b + std::strlen(b));
}

int CompareFoldedUtf8N(const char* a, const char* b, size_t n) {
    return CompareFoldedRange(a, b, a + strnlen(a, n), b + strnlen(b, n));
}

int CompareFoldedBytes(const char* a, const char* b, size_t n) { return CompareFoldedRange(a, b, a + n, b + n); }

int CompareNoCaseBytes(const char* a, const char* b) {
    if (a == b) return 0;
    for (;; ++a, ++b) {
        int d = MappedByte(a) - MappedByte(b);
        if (d != 0 || *a == 0) return d;
    }
}

int CompareNoCaseBytesN(const char* a, const char* b, size_t n) {
    if (a == b) return 0;
    for (; n > 0; --n, ++a, ++b) {
        int d = MappedByte(a) - MappedByte(b);
        if (d != 0 || *a == 0) return d;
    }
    return 0;
}

namespace {

constexpr uint64_t kFoldHashOffset = 0xcbf29ce484222325ull, kFoldHashPrime = 0x100000001b3ull;

}  // namespace

uint64_t HashFoldedUtf8(const char* s) {
    const char* end = s + std::strlen(s);
    uint64_t h = kFoldHashOffset;
    for (;;) {
        uint32_t c;
        const int length = DecodeUtf8Bounded(s, end, &c);
        if (length == 0) return h;
        h = (h ^ UnicodeFoldCase(c)) * kFoldHashPrime;
        s += length;
    }
}

uint64_t HashNoCaseBytes(const char* s) {
    uint64_t h = kFoldHashOffset;
    for (; *s; ++s) h = (h ^ uint64_t(MappedByte(s))) * kFoldHashPrime;
    return h;
}
