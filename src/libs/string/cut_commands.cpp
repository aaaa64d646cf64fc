// Parts of strings, joins, repetition, trimming and case.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/string/string_commands.h"
#include "libs/string/string_text.h"

namespace {

// A string argument checked for the call's encoding, with its length in
// characters and in bytes.
struct vcTextArg {
    const char* s;
    size_t chars;
    size_t bytes;
    // Kept with the counts because chars only makes sense in this encoding; byte offsets must be
    // worked out with the same flag.
    int utf8;
};

// The encoding is passed in because it is a later argument of the command, and it has to be known
// before the characters can be counted.
vcTextArg CheckTextArg(vcState* L, int index, int utf8) {
    vcTextArg t;
    t.utf8 = utf8;
    t.s = CheckStringArgUTF8(L, index, &t.chars, utf8, &t.bytes);
    return t;
}

// Pushes the characters of the window [first, first + count) that lie inside
// the string; count may be infinite. Nothing outside the string is read.
void PushChars(vcState* L, const vcTextArg& t, double first, double count) {
    // The end is taken from the unclipped start, so characters before the string use up the count:
    // on "abcdef", first -2 and count 5 give from 0 and to 3, which is "abc".
    double from = first < 0 ? 0 : first;
    double to = first + count;
    double limit = static_cast<double>(t.chars);
    if (from > limit) from = limit;
    // Written as a negated test so that an infinite or NaN end becomes the string's length. A NaN
    // start then fails the next test and gives the empty string, so neither reaches the casts to
    // size_t.
    if (!(to < limit)) to = limit;
    if (!(to > from)) {
        PushLString(L, "", 0);
        return;
    }
    size_t a = CharToByte(t.s, t.bytes, static_cast<size_t>(from), t.utf8);
    // The second walk starts at byte a and counts only the window's own characters, so the part
    // before it isn't walked twice.
    size_t b = a + CharToByte(t.s + a, t.bytes - a, static_cast<size_t>(to) - static_cast<size_t>(from), t.utf8);
    PushLString(L, t.s + a, b - a);
}

// Pushes the bytes of t before a, then ins, then those of t from b on.
void PushSpliced(vcState* L, const vcTextArg& t, size_t a, const char* ins, size_t insLength, size_t b) {
    // The result is put together in a buffer of its own, as the bytes at t.s belong to the VM's
    // string and must stay as they are. With a equal to b nothing is removed.
    std::string out(t.s, a);
    out.append(ins, insLength);
    out.append(t.s + b, t.bytes - b);
    PushLString(L, out.data(), out.size());
}

// isspace is undefined for negative values, which a plain char above 127 can have.
bool IsSpaceByte(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Shared body of the two case commands; map gets the character code and the encoding flag and
// returns the new code.
int MapCase(vcState* L, uint32_t (*map)(uint32_t, int)) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcTextArg t = CheckTextArg(L, 1, OptEncoding(L, 2));
    std::string out;
    // Only a first guess: a mapped character can take more or fewer bytes than its source, and the
    // string grows if needed.
    out.reserve(t.bytes);
    const char* end = t.s + t.bytes;
    for (const char* p = t.s; p < end;) {
        uint32_t code;
        p += ReadChar(p, end, t.utf8, &code);
        char text[5];
        out.append(text, static_cast<size_t>(PutChar(text, map(code, t.utf8), t.utf8)));
    }
    PushLString(L, out.data(), out.size());
    return 1;
}

}  // namespace

// Counts below 1 give the empty string, and counts beyond the length give the whole string through
// the clipping in PushChars.
int CmdLeftStr(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcTextArg t = CheckTextArg(L, 1, OptEncoding(L, 3));
    double n = std::trunc(CheckNumber(L, 2));
    PushChars(L, t, 0, n < 1 ? 0 : n);
    return 1;
}

int CmdRightStr(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcTextArg t = CheckTextArg(L, 1, OptEncoding(L, 3));
    double n = std::trunc(CheckNumber(L, 2));
    if (n < 1) n = 0;
    // An n above the length makes the start negative, which PushChars clips: "abc" with 5 asks for
    // the window from -2 to 3 and gets the whole string.
    PushChars(L, t, static_cast<double>(t.chars) - n, n);
    return 1;
}

// A negative position counts characters before the string: what of the
// window lies inside the string is returned.
int CmdMidStr(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    vcTextArg t = CheckTextArg(L, 1, OptEncoding(L, 4));
    double pos = std::trunc(CheckNumber(L, 2));
    double length = std::trunc(OptNumber(L, 3, -1));
    // Only -1, also the default, means up to the end. Other lengths below 1 give the empty string.
    // The test follows the truncation, so -1.5 counts as -1 too.
    if (length == -1) length = INFINITY;
    PushChars(L, t, pos, length < 1 ? 0 : length);
    return 1;
}

// Keeps the start and drops the last n characters: "abcdef" with 2 gives "abcd". An n above the
// length makes the count negative, which yields the empty string.
int CmdUnleftStr(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcTextArg t = CheckTextArg(L, 1, OptEncoding(L, 3));
    double n = std::trunc(CheckNumber(L, 2));
    // The negated comparison turns away NaN as well as negative numbers.
    if (!(n >= 0)) return ERR_WRONGUSAGE;
    PushChars(L, t, 0, static_cast<double>(t.chars) - n);
    return 1;
}

// Drops the first n characters and keeps the rest: "abcdef" with 2 gives "cdef".
int CmdUnrightStr(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcTextArg t = CheckTextArg(L, 1, OptEncoding(L, 3));
    double n = std::trunc(CheckNumber(L, 2));
    if (!(n >= 0)) return ERR_WRONGUSAGE;
    PushChars(L, t, n, INFINITY);
    return 1;
}

// A position at or past the end removes nothing.
int CmdUnmidStr(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    vcTextArg t = CheckTextArg(L, 1, OptEncoding(L, 4));
    double pos = std::trunc(CheckNumber(L, 2));
    double length = std::trunc(CheckNumber(L, 3));
    if (!(pos >= 0) || !(length >= 0)) return ERR_WRONGUSAGE;
    double limit = static_cast<double>(t.chars);
    // Position and length are clamped before the casts, since converting an infinite or too large
    // double to size_t is undefined. On "abcdef", position 4 and length 10 become 4 and 2, leaving
    // "abcd".
    if (pos > limit) pos = limit;
    if (length > limit - pos) length = limit - pos;
    size_t a = CharToByte(t.s, t.bytes, static_cast<size_t>(pos), t.utf8);
    size_t b = a + CharToByte(t.s + a, t.bytes - a, static_cast<size_t>(length), t.utf8);
    PushSpliced(L, t, a, "", 0, b);
    return 1;
}

int CmdInsertStr(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    int utf8 = OptEncoding(L, 5);
    vcTextArg t = CheckTextArg(L, 1, utf8);
    vcTextArg ins = CheckTextArg(L, 2, utf8);
    double pos = std::trunc(CheckNumber(L, 3));
    int overwrite = OptFlag(L, 4, 0);
    if (!(pos >= 0)) return ERR_WRONGUSAGE;
    double limit = static_cast<double>(t.chars);
    // A position past the end appends the text.
    if (pos > limit) pos = limit;
    size_t a = CharToByte(t.s, t.bytes, static_cast<size_t>(pos), utf8);
    // Overwriting replaces as many characters as are inserted, not as many bytes, so in UTF-8 the
    // replaced part can differ in size from the new text.
    size_t b = overwrite ? a + CharToByte(t.s + a, t.bytes - a, ins.chars, utf8) : a;
    PushSpliced(L, t, a, ins.s, ins.bytes, b);
    return 1;
}

int CmdAddStr(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    // The pointers aren't needed; the calls check both arguments before the VM joins them on the
    // stack.
    CheckLString(L, 1, nullptr);
    CheckLString(L, 2, nullptr);
    ConcatValues(L, 2);
    return 1;
}

// Joined by the VM's concatenation from at most 256 copies of a chunk, so
// the result is written once in its final place.
int CmdRepeatStr(vcState* L) {
    constexpr double MAX_PIECES = 256;
    CheckArgCount(L, 2, 2, 0, 0);
    size_t bytes;
    const char* s = CheckLString(L, 1, &bytes);
    double n = std::trunc(CheckNumber(L, 2));
    if (!(n >= 0)) return ERR_WRONGUSAGE;
    if (bytes == 0 || n == 0) {
        PushLString(L, "", 0);
        return 1;
    }
    // The VM's strings hold at most 2^32 - 1 bytes.
    if (n > 4294967295.0 / static_cast<double>(bytes)) return ERR_MEM;
    // Rounding up keeps the pieces within the limit, the remainder included: 1001 copies give 4
    // per chunk, 250 chunks and 1 left over, so 251 pieces. n is at least 1 here, so perChunk
    // can't be 0.
    size_t perChunk = static_cast<size_t>(std::ceil(n / MAX_PIECES));
    size_t count = static_cast<size_t>(n);
    size_t chunks = count / perChunk, rest = count % perChunk;
    std::string chunk;
    chunk.reserve(bytes * perChunk);
    for (size_t i = 0; i < perChunk; ++i) chunk.append(s, bytes);
    // Drops the arguments so that the chunk lands at index 1, where the loop copies it from, and
    // the stack holds nothing but pieces. From here on s must not be used; chunk has its own copy
    // of the bytes.
    SetStackTop(L, 0);
    if (!CheckStackSpace(L, static_cast<int>(chunks) + 2)) return ERR_STACK;
    PushLString(L, chunk.data(), chunk.size());
    for (size_t i = 1; i < chunks; ++i) PushValue(L, 1);
    // The remaining copies are a prefix of the chunk, so no further buffer is built.
    if (rest > 0) PushLString(L, chunk.data(), bytes * rest);
    int pieces = GetStackTop(L);
    if (pieces > 1) ConcatValues(L, pieces);
    return 1;
}

// Whole characters keep their bytes in order; a malformed UTF-8 byte is a
// character of its own.
int CmdReverseStr(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    size_t bytes;
    const char* s = CheckLString(L, 1, &bytes);
    int utf8 = OptEncoding(L, 2);
    std::string out(bytes, '\0');
    const char* end = s + bytes;
    // Filled from the back while the source is read forwards. For "a", a two-byte character and
    // "b", the writes go to offsets 3, 1 and 0.
    size_t at = bytes;
    for (const char* p = s; p < end;) {
        size_t n = CharLength(p, end, utf8);
        at -= n;
        std::memcpy(out.data() + at, p, n);
        p += n;
    }
    PushLString(L, out.data(), out.size());
    return 1;
}

int CmdTrimStr(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    int utf8 = OptEncoding(L, 4);
    vcTextArg t = CheckTextArg(L, 1, utf8);
    vcTextArg trim = CheckTextArg(L, 2, utf8);
    int fromEnd = OptFlag(L, 3, 0);
    // Exactly one character, which may be several bytes in UTF-8; an empty or longer trim string
    // is an error.
    if (trim.chars != 1) return ERR_WRONGUSAGE;
    const char* start = t.s;
    const char* end = t.s + t.bytes;
    size_t n = trim.bytes;
    // One side is trimmed per call. The length test in each loop comes first, so memcmp stays
    // inside the string even when everything is trimmed away.
    if (fromEnd) {
        while (static_cast<size_t>(end - start) >= n && std::memcmp(end - n, trim.s, n) == 0) end -= n;
    } else {
        while (static_cast<size_t>(end - start) >= n && std::memcmp(start, trim.s, n) == 0) start += n;
    }
    PushLString(L, start, static_cast<size_t>(end - start));
    return 1;
}

int CmdStripStr(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    size_t bytes;
    const char* s = CheckLString(L, 1, &bytes);
    // On a string of white space alone the first loop brings s up to end, the second stops at
    // once, and the result is empty.
    const char* end = s + bytes;
    while (s < end && IsSpaceByte(*s)) ++s;
    while (end > s && IsSpaceByte(end[-1])) --end;
    PushLString(L, s, static_cast<size_t>(end - s));
    return 1;
}

int CmdEmptyStr(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    size_t bytes;
    const char* s = CheckLString(L, 1, &bytes);
    size_t i = 0;
    while (i < bytes && IsSpaceByte(s[i])) ++i;
    // A string without any bytes counts as empty too, since i and bytes are then both 0.
    PushNumber(L, i == bytes ? 1 : 0);
    return 1;
}

int CmdLowerStr(vcState* L) { return MapCase(L, LowerChar); }

int CmdUpperStr(vcState* L) { return MapCase(L, UpperChar); }
