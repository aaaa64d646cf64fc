// PatternFindStrDirect, PatternFindStrShort, PatternFindStr and
// PatternReplaceStr over the matcher.
#include <string>

#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/errors.h"
#include "libs/string/pattern_match.h"
#include "libs/string/string_commands.h"
#include "libs/string/string_text.h"

namespace {

// A leading '^' anchors the pattern; *p moves past it.
bool TakeAnchor(const char** p, size_t* length) {
    // The length is tested before the byte is read, so an empty pattern is simply not anchored.
    // IteratePattern doesn't call this, which makes '^' an ordinary character there.
    if (*length == 0 || **p != '^') return false;
    ++*p;
    --*length;
    return true;
}

// The search of the two find commands: the match, or -1 alone.
int FindFirst(vcState* L, bool positions) {
    CheckArgCount(L, 2, 4, 0, 0);
    int utf8 = OptEncoding(L, 4);
    size_t chars, bytes, patternLength;
    const char* s = CheckStringArgUTF8(L, 1, &chars, utf8, &bytes);
    const char* p = CheckStringArgUTF8(L, 2, nullptr, utf8, &patternLength);
    double start = OptNumber(L, 3, 0);
    // Written as a negated test so that NaN fails too. A start equal to the character count is
    // allowed, since an empty match can still be found at the end.
    if (!(start >= 0 && start <= static_cast<double>(chars))) return ERR_WRONGUSAGE;
    size_t startIndex = static_cast<size_t>(start);
    bool anchored = TakeAnchor(&p, &patternLength);
    vcPatternState ms;
    InitPatternState(&ms, L, s, bytes, p, patternLength, utf8);
    const char* from = s + CharToByte(s, bytes, startIndex, utf8);
    // The search start is already known as a byte and as a character, so position captures are
    // counted from here and not from the beginning of the subject.
    ms.knownAt = from;
    ms.knownIndex = startIndex;
    const char* matchStart = nullptr;
    size_t attempts = 0;
    const char* e = FindPattern(&ms, from, p, anchored, &matchStart, &attempts);
    if (!e) {
        PushNumber(L, -1);
        return 1;
    }
    if (!positions) return PushCaptures(&ms, matchStart, e, true);
    // FindPattern steps one character for each failed attempt, so the match's index follows
    // without counting again.
    double first = static_cast<double>(startIndex + attempts);
    PushNumber(L, first);
    // The second result is the index of the last character. For "l+" in "hello", the match starts
    // after 2 attempts and holds 2 characters, which gives 2 and 3. An empty match gives an end
    // one below its start.
    PushNumber(L, first + static_cast<double>(CountChars(matchStart, e, utf8)) - 1);
    return 2 + PushCaptures(&ms, matchStart, e, false);
}

// One step of PatternFindStr's iterator; upvalues: subject, pattern and the
// byte offset where the next search starts.
int IteratePattern(vcState* L, int utf8) {
    size_t bytes, patternLength;
    const char* s = GetString(L, UpValueIndex(1));
    bytes = GetStringLength(L, UpValueIndex(1));
    const char* p = GetString(L, UpValueIndex(2));
    patternLength = GetStringLength(L, UpValueIndex(2));
    double offset = GetNumber(L, UpValueIndex(3));
    // Returning no values ends the script's loop.
    if (!(offset >= 0 && offset <= static_cast<double>(bytes))) return 0;
    vcPatternState ms;
    InitPatternState(&ms, L, s, bytes, p, patternLength, utf8);
    const char* matchStart = nullptr;
    size_t attempts = 0;
    const char* e = FindPattern(&ms, s + static_cast<size_t>(offset), p, false, &matchStart, &attempts);
    if (!e) {
        // An offset past the end fails the range test above, so an iterator that has run out stays
        // that way on later calls.
        PushNumber(L, static_cast<double>(bytes) + 1);
        ReplaceValue(L, UpValueIndex(3));
        return 0;
    }
    // After an empty match the next search starts one character on.
    const char* next = e;
    // At the end of the subject the offset becomes one more than its length, which ends the
    // iteration. For "x*" over "ab" there are empty matches at 0, 1 and 2, and then offset 3 stops
    // it.
    if (e == matchStart) next = matchStart < ms.subjectEnd ? NextSubjectChar(&ms, matchStart) : e + 1;
    PushNumber(L, static_cast<double>(next - s));
    ReplaceValue(L, UpValueIndex(3));
    return PushCaptures(&ms, matchStart, e, true);
}

// The encoding lies in the choice of function, so it needs no upvalue.
int IteratePatternBytes(vcState* L) { return IteratePattern(L, 0); }
int IteratePatternUtf8(vcState* L) { return IteratePattern(L, 1); }

// Appends the replacement of one match: a string with "%" references, or
// the value a table or function gives for the captures (Nil or False keep
// the match).
void AddMatchValue(vcPatternState* ms, std::string* out, const char* s, const char* e, int replType) {
    vcState* L = ms->L;
    if (replType == VMT_STRING || replType == VMT_NUMBER) {
        // Index 3 holds the replacement throughout; CmdPatternReplaceStr cuts the stack to three
        // values before the first match.
        AddReplacement(ms, out, s, e, GetString(L, 3), GetStringLength(L, 3));
        return;
    }
    if (replType == VMT_FUNCTION) {
        // This makes room for the function itself; PushCaptures checks the room for its arguments.
        if (!CheckStackSpace(L, 1)) RaiseError(L, ERR_STACK);
        PushValue(L, 3);
        int n = PushCaptures(ms, s, e, true);
        CallFunction(L, n, 1);
    } else {
        // The key is the first capture, or the whole match when the pattern has none.
        PushCapture(ms, 0, s, e);
        GetTable(L, 3);
    }
    int type = GetValueType(L, -1);
    if (type == VMT_NIL || (type == VMT_BOOLEAN && !GetBoolean(L, -1))) {
        out->append(s, static_cast<size_t>(e - s));
    } else if (type == VMT_STRING || type == VMT_NUMBER) {
        out->append(GetString(L, -1), GetStringLength(L, -1));
    } else {
        RaiseError(L, ERR_INVREPLACE);
    }
    // Drops the value used, so the stack is at the same height for each match.
    SetStackTop(L, -2);
}

}  // namespace

int CmdPatternFindStrDirect(vcState* L) { return FindFirst(L, true); }

int CmdPatternFindStrShort(vcState* L) { return FindFirst(L, false); }

// Only builds the iterator and does no matching, so an error in the pattern shows up on the first
// step. Both strings are checked here because IteratePattern reads them from its upvalues without
// a check.
int CmdPatternFindStr(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    int utf8 = OptEncoding(L, 3);
    CheckLString(L, 1, nullptr);
    CheckLString(L, 2, nullptr);
    // Drops the encoding argument, so that the closure takes exactly the subject, the pattern and
    // the start offset 0 as its upvalues.
    SetStackTop(L, 2);
    PushNumber(L, 0);
    PushNativeClosure(L, utf8 ? IteratePatternUtf8 : IteratePatternBytes, 3);
    return 1;
}

int CmdPatternReplaceStr(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    int utf8 = OptEncoding(L, 5);
    size_t bytes, patternLength;
    const char* s = CheckLString(L, 1, &bytes);
    const char* p = CheckLString(L, 2, &patternLength);
    int replType = GetValueType(L, 3);
    if (replType != VMT_STRING && replType != VMT_NUMBER && replType != VMT_TABLE && replType != VMT_FUNCTION)
        return ERR_WRONGUSAGE;
    // A subject of n bytes has at most n + 1 places for a match, the end included, so this default
    // sets no real limit.
    double limit = OptNumber(L, 4, static_cast<double>(bytes) + 1);
    // A limit below 1, or NaN, returns the subject unchanged with the count 0, before the pattern
    // is used.
    if (!(limit >= 1)) {
        PushValue(L, 1);
        PushNumber(L, 0);
        return 2;
    }
    bool anchored = TakeAnchor(&p, &patternLength);
    SetStackTop(L, 3);
    vcPatternState ms;
    InitPatternState(&ms, L, s, bytes, p, patternLength, utf8);
    std::string out;
    out.reserve(bytes + bytes / 4);
    double count = 0;
    const char* src = s;
    // Each pass tries one place. A match with text moves src past it. After an empty match or
    // none, one character is copied and src moves on, which keeps empty matches from repeating for
    // ever. Replacing "x*" by "-" in "abc" gives "-a-b-c-" and the count 4.
    while (count < limit) {
        const char* e = MatchPatternAt(&ms, src, p);
        if (e) {
            ++count;
            AddMatchValue(&ms, &out, src, e, replType);
        }
        if (e && e > src) {
            src = e;
        } else if (src < ms.subjectEnd) {
            const char* next = NextSubjectChar(&ms, src);
            out.append(src, static_cast<size_t>(next - src));
            src = next;
        } else {
            break;
        }
        if (anchored) break;
    }
    // Copies what is left when the limit or the anchor ended the loop early; after a full run this
    // is empty.
    out.append(src, static_cast<size_t>(ms.subjectEnd - src));
    PushLString(L, out.data(), out.size());
    PushNumber(L, count);
    return 2;
}
