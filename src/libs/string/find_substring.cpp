/*
 * Finds text regardless of case by trying MatchNoCaseAt at each character of the haystack in turn.
 * The end of a match is reported separately from its start, as in UTF-8 the matched text can
 * differ in byte length from the needle.
 */
#include "libs/string/find_substring.h"

#include "core/text/encoding.h"
#include "core/text/encoding_case.h"
#include "libs/string/string_text.h"

const char* MatchNoCaseAt(const char* p, const char* end, const char* needle, size_t needleLength,
                          int encoding) {
    int utf8 = encoding == 1;
    // An empty needle matches nowhere.
    if (needleLength == 0 || p >= end) return nullptr;
    if (!utf8) {
        if (static_cast<size_t>(end - p) < needleLength) return nullptr;
        for (size_t i = 0; i < needleLength; ++i) {
            if (ToLowerLatin1(static_cast<unsigned char>(p[i])) != ToLowerLatin1(static_cast<unsigned char>(needle[i])))
                return nullptr;
        }
        return p + needleLength;
    }
    // The first characters are compared lower-cased, the rest case-folded.
    uint32_t first, own;
    size_t firstLength = ReadChar(needle, needle + needleLength, 1, &first);
    size_t ownLength = ReadChar(p, end, 1, &own);
    if (LowerChar(own, 1) != LowerChar(first, 1)) return nullptr;
    size_t rest = needleLength - firstLength;
    // Each side advances by its own first character's length, as the two cases of a letter may be
    // encoded in different sizes.
    const char* after = p + ownLength;
    // The remainder, by contrast, must take exactly as many bytes as the needle's.
    if (static_cast<size_t>(end - after) < rest) return nullptr;
    if (CompareFoldedBytes(after, needle + firstLength, rest) != 0) return nullptr;
    return after + rest;
}

const char* FindSubStringEnd(const char* haystack, const char* needle, size_t haystackLength,
                             size_t needleLength, int encoding, const char** matchEnd) {
    int utf8 = encoding == 1;
    const char* end = haystack + haystackLength;
    if (needleLength == 0) return nullptr;
    // Stepping by whole characters keeps a match from starting inside one.
    for (const char* p = haystack; p < end; p += CharLength(p, end, utf8)) {
        if (const char* e = MatchNoCaseAt(p, end, needle, needleLength, encoding)) {
            // The pointer is optional and stays untouched without a match.
            if (matchEnd) *matchEnd = e;
            return p;
        }
    }
    return nullptr;
}
