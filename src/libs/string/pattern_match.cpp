/*
 * Matches patterns by backtracking straight over the pattern text, without compiling it first.
 * FindPattern tries one start after another through MatchPatternAt, which resets the captures and
 * the depth budget and enters Match; MatchItems then walks the pattern and calls Match again for
 * captures and quantifiers. A match is returned as the pointer to its end and a failure as null,
 * while errors in the pattern leave through RaiseError. All steps share one vcPatternState, whose
 * captures are undone whenever a branch fails. InitPatternState has to run first, and the captures
 * may be pushed or used in a replacement only after a successful match.
 */
#include "libs/string/pattern_match.h"

#include <cctype>
#include <cstring>

#include "core/text/encoding.h"
#include "core/text/encoding_unicode.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "libs/string/string_text.h"

namespace {

// Declared ahead because captures and quantifiers call it for the rest of the pattern, while it
// reaches them through MatchItems.
const char* Match(vcPatternState* ms, const char* s, const char* p);

// Doesn't return, so callers go on as if the tested condition held. It may leave level and depth
// changed in the middle of a match; MatchPatternAt sets both anew.
[[noreturn]] void Fail(const vcPatternState* ms, vcErrorCode code) { RaiseError(ms->L, code); }

// p must lie before the end of the pattern; the callers test that first or rely on ClassEnd having
// done so.
uint32_t PatternChar(const vcPatternState* ms, const char* p, size_t* length) {
    uint32_t code;
    *length = ReadChar(p, ms->patternEnd, ms->utf8, &code);
    return code;
}

uint32_t SubjectChar(const vcPatternState* ms, const char* s, size_t* length) {
    uint32_t code;
    *length = ReadChar(s, ms->subjectEnd, ms->utf8, &code);
    return code;
}

// Latin-1 characters of the classes that have no table of their own go
// through the C library's tests, under the process locale.
bool MatchClassLatin1(uint32_t c, uint32_t lower) {
    int ch = static_cast<int>(c);
    switch (lower) {
    case 'a': return IsLatin1Alpha(ch);
    case 'c': return std::iscntrl(ch);
    case 'd': return std::isdigit(ch);
    case 'g': return IsLatin1Graph(ch);
    case 'l': return IsLatin1Lower(ch);
    case 'p': return std::ispunct(ch);
    case 's': return std::isspace(ch);
    case 'u': return IsLatin1Upper(ch);
    case 'w': return IsLatin1AlNum(ch);
    case 'x': return std::isxdigit(ch);
    default: return c == 0;  // 'z'
    }
}

// The order gives each class its bit number, from 0 for 'a' to 9 for 'x', so the ten classes fit
// the 16-bit entries of the table. 'z' has no bit and is tested directly.
constexpr char kClassLetters[] = "acdglpsuwx";

// 'd' is at index 2 and gives the mask 4. The callers pass only class letters; strchr would also
// find the terminator for 0.
int ClassBit(uint32_t lower) {
    const char* at = std::strchr(kClassLetters, static_cast<int>(lower));
    return at ? 1 << (at - kClassLetters) : 0;
}

// The default branch relies on MatchClass having already turned away every letter that names no
// class.
bool MatchClassUnicodeSlow(uint32_t c, uint32_t lower) {
    switch (lower) {
    case 'a': return IsUnicodeAlpha(c);
    case 'c': return IsUnicodeCntrl(c);
    case 'd': return IsUnicodeDigit(c);
    case 'g': return IsUnicodeGraph(c);
    case 'l': return IsUnicodeLower(c);
    case 'p': return IsUnicodePunct(c);
    case 's': return IsUnicodeSpace(c);
    case 'u': return IsUnicodeUpper(c);
    case 'w': return IsUnicodeAlNum(c);
    case 'x': return IsUnicodeXDigit(c);
    default: return c == 0;  // 'z'
    }
}

// The classes of the ASCII characters, taken once from the Unicode tests:
// most subjects are mostly ASCII, and the tests search tables.
struct vcAsciiClasses {
    uint16_t bits[128];
};

const vcAsciiClasses& AsciiClasses() {
    // A local static is built on the first call and only then, also when several threads arrive
    // together.
    static const vcAsciiClasses table = [] {
        vcAsciiClasses t{};
        for (uint32_t c = 0; c < 128; ++c)
            for (const char* l = kClassLetters; *l; ++l)
                if (MatchClassUnicodeSlow(c, static_cast<uint32_t>(*l))) t.bits[c] |= static_cast<uint16_t>(ClassBit(static_cast<uint32_t>(*l)));
        return t;
    }();
    return table;
}

bool MatchClassUnicode(uint32_t c, uint32_t lower) {
    // 'z' is excluded because its mask would be 0, and the table test would then fail even for
    // character 0.
    if (c < 128 && lower != 'z') return (AsciiClasses().bits[c] & ClassBit(lower)) != 0;
    return MatchClassUnicodeSlow(c, lower);
}

// c against the class letter cl of "%cl"; a letter that is not lower case
// is the complement, any other character stands for itself.
bool MatchClass(const vcPatternState* ms, uint32_t c, uint32_t cl) {
    // The class is looked up by its lower-case letter; comparing lower with cl at the end shows
    // whether the complement was asked for. For "%D" and '7', lower is 'd', '7' is a member, and
    // since 'd' differs from 'D' the result is false.
    uint32_t lower = cl >= 'A' && cl <= 'Z' ? cl + ('a' - 'A') : cl < 128 ? cl : LowerChar(cl, ms->utf8);
    switch (lower) {
    case 'a': case 'c': case 'd': case 'g': case 'l': case 'p':
    case 's': case 'u': case 'w': case 'x': case 'z': break;
    // This is how an escaped character such as "%." matches just itself.
    default: return cl == c;
    }
    bool member = ms->utf8 ? MatchClassUnicode(c, lower) : MatchClassLatin1(c, lower);
    return lower == cl ? member : !member;
}

// The set "[...]" from p (at '[') to ec (at its closing ']').
bool MatchSet(const vcPatternState* ms, uint32_t c, const char* p, const char* ec) {
    // Holds the answer for a hit: true for "[...]" and false for "[^...]". Reaching the end
    // without a hit gives the opposite.
    bool member = true;
    ++p;
    if (*p == '^') {
        member = false;
        ++p;
    }
    while (p < ec) {
        size_t length;
        uint32_t pc = PatternChar(ms, p, &length);
        // An item after '%' can be a class or an escaped character, even an escaped ']'. ClassEnd
        // has already made sure that a character follows the '%'.
        if (pc == '%') {
            ++p;
            uint32_t cl = PatternChar(ms, p, &length);
            if (MatchClass(ms, c, cl)) return member;
            p += length;
            continue;
        }
        const char* q = p + length;
        // A '-' makes a range only if a character stands between it and the closing ']', so in
        // "[a-]" it is an ordinary character. Ranges compare character codes with both ends
        // included; one whose low end is above its high end matches nothing.
        if (q + 1 < ec && *q == '-') {
            size_t highLength;
            uint32_t high = PatternChar(ms, q + 1, &highLength);
            if (pc <= c && c <= high) return member;
            p = q + 1 + highLength;
            continue;
        }
        if (pc == c) return member;
        p = q;
    }
    return !member;
}

// One past the single-character class at p. The character right after '['
// or "[^" always belongs to the set, so "[]]" holds ']'.
const char* ClassEnd(const vcPatternState* ms, const char* p) {
    // Every single-character item passes through here before it is matched, so its syntax errors
    // are raised here and the matching functions needn't check for the pattern's end again.
    size_t length;
    uint32_t c = PatternChar(ms, p, &length);
    p += length;
    if (c == '%') {
        if (p >= ms->patternEnd) Fail(ms, ERR_MALFORMPAT1);
        PatternChar(ms, p, &length);
        return p + length;
    }
    if (c != '[') return p;
    if (p < ms->patternEnd && *p == '^') ++p;
    // Each pass consumes a character before it looks for ']', which is what puts a leading ']'
    // into the set. In "[]]" the first pass takes the ']' at index 1, finds the closing one at
    // index 2 and returns 3.
    for (;;) {
        if (p >= ms->patternEnd) Fail(ms, ERR_MALFORMPAT2);
        c = PatternChar(ms, p, &length);
        p += length;
        if (c == '%') {
            if (p >= ms->patternEnd) Fail(ms, ERR_MALFORMPAT2);
            PatternChar(ms, p, &length);
            p += length;
        }
        if (p >= ms->patternEnd) Fail(ms, ERR_MALFORMPAT2);
        if (*p == ']') return p + 1;
    }
}

// The character at s (before the subject end) against the class [p, ep).
bool SingleMatch(const vcPatternState* ms, const char* s, const char* p, const char* ep) {
    size_t length;
    uint32_t c = SubjectChar(ms, s, &length);
    // Testing a single byte is enough in UTF-8 mode as well, because no byte of a multi-byte
    // character equals an ASCII character.
    switch (*p) {
    case '.': return true;
    case '%': return MatchClass(ms, c, PatternChar(ms, p + 1, &length));
    case '[': return MatchSet(ms, c, p, ep - 1);
    default: return PatternChar(ms, p, &length) == c;
    }
}

// No class matches at the end of the subject, not even '.', and the test also keeps SingleMatch
// from reading there.
bool SingleMatchAt(const vcPatternState* ms, const char* s, const char* p, const char* ep) {
    return s < ms->subjectEnd && SingleMatch(ms, s, p, ep);
}

// "%bxy" at s: the run from an x to the y that balances it. p is after "%b";
// *next gets the pattern after "xy".
const char* MatchBalance(const vcPatternState* ms, const char* s, const char* p, const char** next) {
    // A missing x or y is reported before the subject is looked at, so a malformed pattern fails
    // wherever it is tried.
    const char* pe = ms->patternEnd;
    if (p >= pe) Fail(ms, ERR_UNBALANCEDPAT);
    size_t xLength, yLength;
    uint32_t x = PatternChar(ms, p, &xLength);
    if (p + xLength >= pe) Fail(ms, ERR_UNBALANCEDPAT);
    uint32_t y = PatternChar(ms, p + xLength, &yLength);
    *next = p + xLength + yLength;
    if (s >= ms->subjectEnd) return nullptr;
    size_t length;
    if (SubjectChar(ms, s, &length) != x) return nullptr;
    int depth = 1;
    for (s += length; s < ms->subjectEnd; s += length) {
        uint32_t c = SubjectChar(ms, s, &length);
        // y is tested before x so that equal delimiters work: the second one closes the run
        // instead of opening another. For "%b()" on "(a(b)c)d" the depth goes 1, 2, 1, 0, and the
        // match ends after 7 characters.
        if (c == y) {
            if (--depth == 0) return s + length;
        } else if (c == x) {
            ++depth;
        }
    }
    return nullptr;
}

// "%f[set]" at s: p is after "%f"; *next gets the pattern after the set.
bool MatchFrontier(const vcPatternState* ms, const char* s, const char* p, const char** next) {
    if (p >= ms->patternEnd || *p != '[') Fail(ms, ERR_MISSINGOPBRACK);
    const char* ep = ClassEnd(ms, p);
    *next = ep;
    // Code 0 stands for the missing neighbour at either end of the subject. "%f[%w]" therefore
    // matches before the first letter of "the": 0 is not in the set and 't' is.
    uint32_t previous = 0, current = 0;
    size_t length;
    if (s > ms->subjectStart) {
        // The character before s is found by stepping back, and its read is bounded by s.
        const char* before = PrevChar(ms->subjectStart, s, ms->utf8);
        ReadChar(before, s, ms->utf8, &previous);
    }
    if (s < ms->subjectEnd) current = SubjectChar(ms, s, &length);
    return !MatchSet(ms, previous, p, ep - 1) && MatchSet(ms, current, p, ep - 1);
}

// "%d": the text of closed capture d again. A position capture holds no
// text, so a reference to one never matches.
const char* MatchBackReference(const vcPatternState* ms, const char* s, char digit) {
    int l = digit - '1';
    // The digit '0' gives index -1 and must be refused before the array is read. Captures that
    // don't exist yet or are still open are errors in the pattern, not failed matches.
    if (digit == '0' || l >= ms->level || ms->captures[l].length == CAP_UNFINISHED) Fail(ms, ERR_INVCAPIDX);
    ptrdiff_t length = ms->captures[l].length;
    // CAP_POSITION is a marker and not a length, so it has to be sorted out before the comparisons
    // below.
    if (length == CAP_POSITION) return nullptr;
    // Keeps memcmp within the subject. An empty capture passes and matches at s without moving.
    if (ms->subjectEnd - s < length) return nullptr;
    if (std::memcmp(ms->captures[l].start, s, static_cast<size_t>(length)) != 0) return nullptr;
    return s + length;
}

// The capture is recorded before the rest of the pattern runs, because that rest may close it or
// refer back to it. If the rest fails, the level drops again, and the next alternative sees the
// captures as they were.
const char* StartCapture(vcPatternState* ms, const char* s, const char* p, ptrdiff_t what) {
    if (ms->level >= PATTERN_MAXCAPTURES) Fail(ms, ERR_TOOMANYCAPTURES);
    ms->captures[ms->level] = {s, what};
    ms->level++;
    const char* result = Match(ms, s, p);
    if (!result) ms->level--;
    return result;
}

// A ')' closes the capture opened last that is still open, which makes nesting work: in "((a)b)"
// the first ')' closes the inner capture. If the rest fails, the capture is marked open again for
// the next alternative.
const char* EndCapture(vcPatternState* ms, const char* s, const char* p) {
    int l = ms->level - 1;
    while (l >= 0 && ms->captures[l].length != CAP_UNFINISHED) --l;
    if (l < 0) Fail(ms, ERR_INVPATCAP);
    // Lengths are in bytes, in both encodings.
    ms->captures[l].length = s - ms->captures[l].start;
    const char* result = Match(ms, s, p);
    if (!result) ms->captures[l].length = CAP_UNFINISHED;
    return result;
}

// Greedy run of the class [p, ep) from s, then the rest of the pattern from
// its end, giving back one character at a time down to `shortest`.
const char* MaxExpand(vcPatternState* ms, const char* s, const char* shortest, const char* p, const char* ep) {
    // The run starts at the shortest length allowed: s itself for '*', one character further for
    // '+', whose first character the caller has already matched.
    const char* e = shortest;
    while (SingleMatchAt(ms, e, p, ep)) e = NextSubjectChar(ms, e);
    for (;;) {
        // ep is at the quantifier, so the rest of the pattern begins at ep + 1. For "a*ab" on
        // "aaab" the run takes three characters, "ab" fails at the 'b', and after giving one back
        // it matches from offset 2.
        if (const char* result = Match(ms, e, ep + 1)) return result;
        if (e <= shortest) return nullptr;
        e = PrevChar(s, e, ms->utf8);
        // Keeps a step back over several bytes from landing before the shortest run.
        if (e < shortest) e = shortest;
    }
}

// Lazy run: the rest of the pattern first, one more character each time.
const char* MinExpand(vcPatternState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        if (const char* result = Match(ms, s, ep + 1)) return result;
        // The next character must belong to the class before the run may take it. This also ends
        // the loop at the end of the subject.
        if (!SingleMatchAt(ms, s, p, ep)) return nullptr;
        s = NextSubjectChar(ms, s);
    }
}

// Only captures and quantifiers recurse; every other item continues in the
// loop, so a long literal pattern costs no depth.
const char* MatchItems(vcPatternState* ms, const char* s, const char* p) {
    const char* pe = ms->patternEnd;
    for (;;) {
        // The pattern is used up, so the match succeeds and ends at s. The innermost call returns
        // this pointer, and the outer ones pass it on unchanged.
        if (p >= pe) return s;
        switch (*p) {
        case '(':
            // "()" records only a place in the subject and is complete at once, so no EndCapture
            // follows.
            if (p + 1 < pe && p[1] == ')') return StartCapture(ms, s, p + 2, CAP_POSITION);
            return StartCapture(ms, s, p + 1, CAP_UNFINISHED);
        case ')':
            return EndCapture(ms, s, p + 1);
        case '$':
            // '$' is special only as the last character of the pattern; elsewhere it is matched as
            // itself below.
            if (p + 1 == pe) return s == ms->subjectEnd ? s : nullptr;
            break;
        case '%':
            // A '%' at the very end falls through to ClassEnd, which raises the error.
            if (p + 1 >= pe) break;
            if (p[1] == 'b') {
                // MatchBalance moves p past its two delimiters through the last argument, so the
                // loop goes on behind them. MatchFrontier does the same with its set but leaves s
                // in place, since it consumes nothing.
                s = MatchBalance(ms, s, p + 2, &p);
                if (!s) return nullptr;
                continue;
            }
            if (p[1] == 'f') {
                if (!MatchFrontier(ms, s, p + 2, &p)) return nullptr;
                continue;
            }
            if (p[1] >= '0' && p[1] <= '9') {
                s = MatchBackReference(ms, s, p[1]);
                if (!s) return nullptr;
                p += 2;
                continue;
            }
            break;
        default:
            break;
        }
        const char* ep = ClassEnd(ms, p);
        bool matched = SingleMatchAt(ms, s, p, ep);
        // Here ep may be the end of the pattern, in which case the item has no quantifier.
        char quantifier = ep < pe ? *ep : '\0';
        switch (quantifier) {
        case '?':
            // First the rest is tried with the character taken. If that fails, the loop goes on
            // without it, which needs no further recursion.
            if (matched) {
                if (const char* result = Match(ms, NextSubjectChar(ms, s), ep + 1)) return result;
            }
            p = ep + 1;
            continue;
        case '*':
            // An empty run leaves nothing to give back, so the loop can simply go on behind the
            // quantifier.
            if (!matched) {
                p = ep + 1;
                continue;
            }
            return MaxExpand(ms, s, s, p, ep);
        case '+':
            // At least one character is required, and the shortest run handed on already includes
            // it.
            return matched ? MaxExpand(ms, s, NextSubjectChar(ms, s), p, ep) : nullptr;
        case '-':
            if (!matched) {
                p = ep + 1;
                continue;
            }
            return MinExpand(ms, s, p, ep);
        default:
            if (!matched) return nullptr;
            s = NextSubjectChar(ms, s);
            p = ep;
            continue;
        }
    }
}

// The budget limits how deeply calls nest, not how many are made, because it is given back on
// return. Without it, a pattern and subject that recurse far could use up the native stack.
const char* Match(vcPatternState* ms, const char* s, const char* p) {
    if (ms->depth == 0) Fail(ms, ERR_COMPLEXPATTERN);
    ms->depth--;
    const char* result = MatchItems(ms, s, p);
    ms->depth++;
    return result;
}

}  // namespace

// Only pointers are kept, so the subject and the pattern must stay in place for as long as the
// state is used. The start of the pattern is passed to each match separately, and it must belong
// to the buffer whose end is stored here.
void InitPatternState(vcPatternState* ms, vcState* L, const char* subject, size_t subjectLength,
                      const char* pattern, size_t patternLength, int utf8) {
    ms->depth = PATTERN_MAXDEPTH;
    ms->subjectStart = subject;
    ms->subjectEnd = subject + subjectLength;
    ms->patternEnd = pattern + patternLength;
    ms->L = L;
    ms->level = 0;
    ms->utf8 = utf8;
    ms->knownAt = subject;
    ms->knownIndex = 0;
}

const char* MatchPatternAt(vcPatternState* ms, const char* s, const char* p) {
    // Captures and depth start fresh at each place, whatever an earlier attempt left behind.
    ms->level = 0;
    ms->depth = PATTERN_MAXDEPTH;
    const char* e = Match(ms, s, p);
    if (e) {
        // A '(' without its ')' shows only once the rest has matched: "(a" on "a" gets this far
        // and raises the error, while on "b" it just fails.
        for (int i = 0; i < ms->level; ++i)
            if (ms->captures[i].length == CAP_UNFINISHED) Fail(ms, ERR_UNFINISHEDCAPTURE);
    }
    return e;
}

const char* FindPattern(vcPatternState* ms, const char* from, const char* p, bool anchored,
                        const char** matchStart, size_t* attempts) {
    size_t stepped = 0;
    // The attempt comes before the test for the end, so an empty match at the very end is found
    // too. Without a match, *matchStart and *attempts keep their old values.
    for (const char* s = from;; s = NextSubjectChar(ms, s), ++stepped) {
        if (const char* e = MatchPatternAt(ms, s, p)) {
            *matchStart = s;
            *attempts = stepped;
            return e;
        }
        if (anchored || s >= ms->subjectEnd) return nullptr;
    }
}

// At the end it stays there, so callers can step without testing first.
const char* NextSubjectChar(const vcPatternState* ms, const char* s) {
    if (s >= ms->subjectEnd) return ms->subjectEnd;
    return s + CharLength(s, ms->subjectEnd, ms->utf8);
}

// Remembers the last place and its index, so requests in rising order count each stretch of the
// subject only once: after byte 10, asking for byte 30 counts just the bytes between. A place
// further back starts again from the beginning.
size_t SubjectCharIndex(vcPatternState* ms, const char* at) {
    if (at < ms->knownAt) {
        ms->knownAt = ms->subjectStart;
        ms->knownIndex = 0;
    }
    ms->knownIndex += CountChars(ms->knownAt, at, ms->utf8);
    ms->knownAt = at;
    return ms->knownIndex;
}

void PushCapture(vcPatternState* ms, int i, const char* s, const char* e) {
    vcState* L = ms->L;
    if (i >= ms->level) {
        // Capture 0 of a pattern without captures is the whole match; this is what lets "%1" and
        // table lookups work there. Any other missing index is an error.
        if (i != 0) Fail(ms, ERR_INVCAPIDX);
        PushLString(L, s, static_cast<size_t>(e - s));
        return;
    }
    const vcPatternCapture& capture = ms->captures[i];
    if (capture.length == CAP_UNFINISHED) Fail(ms, ERR_UNFINISHEDCAPTURE);
    if (capture.length == CAP_POSITION) {
        // Position captures count from 1: one at the first character gives 0 + 1 = 1, whereas the
        // two positions FindFirst pushes count from 0.
        PushNumber(L, static_cast<double>(SubjectCharIndex(ms, capture.start) + 1));
        return;
    }
    PushLString(L, capture.start, static_cast<size_t>(capture.length));
}

// whole matters only for a pattern without captures: with it the match itself is pushed, without
// it nothing. The count returned is the number of values on the stack.
int PushCaptures(vcPatternState* ms, const char* s, const char* e, bool whole) {
    int count = (ms->level == 0 && whole) ? 1 : ms->level;
    if (!CheckStackSpace(ms->L, count)) Fail(ms, ERR_STACK);
    for (int i = 0; i < count; ++i) PushCapture(ms, i, s, e);
    return count;
}

void AddReplacement(vcPatternState* ms, std::string* out, const char* s, const char* e, const char* repl,
                    size_t replLength) {
    const char* end = repl + replLength;
    while (repl < end) {
        const char* percent = static_cast<const char*>(std::memchr(repl, '%', static_cast<size_t>(end - repl)));
        if (!percent) percent = end;
        out->append(repl, static_cast<size_t>(percent - repl));
        if (percent == end) break;
        // A lone '%' at the end has no character to read after it, so this test must come before
        // the next line.
        if (percent + 1 == end) Fail(ms, ERR_ESCREPLACE);
        char c = percent[1];
        repl = percent + 2;
        if (c == '%') {
            out->push_back('%');
        } else if (c == '0') {
            out->append(s, static_cast<size_t>(e - s));
        } else if (c >= '1' && c <= '9') {
            // The capture goes over the stack so that a position becomes text in the same way as a
            // string. With "(a)(b)" matched on "ab", the replacement "%2%1" gives "ba".
            PushCapture(ms, c - '1', s, e);
            out->append(GetString(ms->L, -1), GetStringLength(ms->L, -1));
            // The value is dropped only after its bytes have been appended, since it is what keeps
            // them alive.
            SetStackTop(ms->L, -2);
        } else {
            Fail(ms, ERR_ESCREPLACE);
        }
    }
}
