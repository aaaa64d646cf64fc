/*
 * Converts between one-byte ISO 8859-1 text and UTF-8, into a caller's buffer or a freshly
 * allocated one. The allocating functions work out the size with overflow-checked additions and
 * hand the conversion to the buffer functions, which check no destination size themselves. All
 * work from UTF-8 to ISO 8859-1 ends in Utf8ToLatin1Pos, which can also carry one pointer from the
 * source over to the result.
 */
#include "core/text/encoding_convert.h"

#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "core/text/encoding_utf8.h"

#include <cstdint>
#include <cstring>

// Code points 0x80 to 0xFF need two bytes: after 0xC2 the byte stays as it is, after 0xC3 it is
// lowered by 0x40, so 0xE9 becomes C3 A9.
size_t Latin1ToUtf8N(const char* src, char* dst, size_t count) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    char* d = dst;
    for (size_t i = 0; i < count; ++i) {
        if (s[i] < 0x80) {
            *d++ = static_cast<char>(s[i]);
        } else if (s[i] < 0xC0) {
            *d++ = static_cast<char>(0xC2);
            *d++ = static_cast<char>(s[i]);
        } else {
            *d++ = static_cast<char>(0xC3);
            *d++ = static_cast<char>(s[i] - 0x40);
        }
    }
    *d = '\0';
    return static_cast<size_t>(d - dst);
}

size_t Latin1ToUtf8(const char* src, char* dst) { return Latin1ToUtf8N(src, dst, std::strlen(src)); }

size_t Utf8ToLatin1Pos(const char* src, char* dst, size_t count, const char** pos) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    // Compared as addresses: the position may point anywhere.
    uintptr_t want = pos ? reinterpret_cast<uintptr_t>(*pos) : 0;
    uintptr_t base = reinterpret_cast<uintptr_t>(src);
    bool moved = false;
    char* d = dst;
    size_t i = 0;
    while (i < count) {
        size_t start = i;
        char* out = d;
        uint8_t b = s[i];
        if (b < 0x80) {
            *d++ = static_cast<char>(b);
            ++i;
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < count && IsUtf8Continuation(s[i + 1])) {
            *d++ = static_cast<char>(b == 0xC2 ? s[i + 1] : s[i + 1] + 0x40);
            i += 2;
        } else {
            // Anything else, such as a longer sequence or a stray byte, is skipped as one unit and
            // yields a single '?'. The bytes E2 82 AC give one '?', not three.
            DecodeUtf8CharN(src, &i, count);
            *d++ = '?';
        }
        // The test spans the whole source character, so a pointer into its middle moves to the
        // start of its output.
        if (pos && !moved && want >= base + start && want < base + i) {
            *pos = out;
            moved = true;
        }
    }
    // A position at the end of the source moves to the end of the result,
    // so no caller is left holding a pointer into the old string.
    if (pos && !moved && want == base + count) *pos = d;
    *d = '\0';
    return static_cast<size_t>(d - dst);
}

size_t Utf8ToLatin1N(const char* src, char* dst, size_t count) {
    return Utf8ToLatin1Pos(src, dst, count, nullptr);
}

size_t Utf8ToLatin1(const char* src, char* dst) {
    return Utf8ToLatin1Pos(src, dst, std::strlen(src), nullptr);
}

char* ConvertLatin1ToUtf8(const char* s) {
    size_t len = 0, high = 0;
    // Each byte from 0x80 up grows by one, so the exact size is len + high + 1.
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(s); *p; ++p, ++len) high += *p >= 0x80;
    size_t size;
    if (!CheckedAddSize(len, high, &size) || !CheckedAddSize(size, 1, &size)) return nullptr;
    char* out = static_cast<char*>(AllocHostMem(size, 0));
    if (out) Latin1ToUtf8(s, out);
    return out;
}

char* ConvertUtf8ToLatin1Pos(const char* s, const char** pos) {
    size_t len = std::strlen(s);
    size_t size;
    if (!CheckedAddSize(len, 1, &size)) return nullptr;
    char* out = static_cast<char*>(AllocHostMem(size, 0));
    // When the allocation fails, *pos stays as it was, still pointing into s.
    if (out) Utf8ToLatin1Pos(s, out, len, pos);
    return out;
}

char* ConvertUtf8ToLatin1(const char* s) { return ConvertUtf8ToLatin1Pos(s, nullptr); }

char* ConvertEncodingDup(const char* s, int from, int to) {
    if (from == ENCODING_ISO8859_1 && to == ENCODING_UTF8) return ConvertLatin1ToUtf8(s);
    if (from == ENCODING_UTF8 && to == ENCODING_ISO8859_1) return ConvertUtf8ToLatin1(s);
    return nullptr;
}
