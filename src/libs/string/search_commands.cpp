// Plain searches, counts and replacements, prefix tests, collated
// comparison and splitting.
#include <cstring>
#include <string>

#include "core/text/collation.h"
#include "core/text/encoding_case.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/string/find_substring.h"
#include "libs/string/string_commands.h"
#include "libs/string/string_text.h"

namespace {

// The search of FindStr, CountStr and ReplaceStr: the haystack from its
// start position on and the needle.
struct vcSearch {
    const char* s;
    size_t bytes;
    const char* from;  // the start position as a byte pointer
    const char* needle;
    size_t needleLength;
    int caseSensitive;
    int utf8;
};

// Reads s (1), the needle (2), casesensitive and start from their indices.
// 0, or ERR_WRONGUSAGE for a negative start. A start at or past the end
// leaves `from` at the end.
vcErrorCode ReadSearch(vcState* L, int caseIndex, int startIndex, int encIndex, vcSearch* q) {
    q->utf8 = OptEncoding(L, encIndex);
    size_t chars;
    q->s = CheckStringArgUTF8(L, 1, &chars, q->utf8, &q->bytes);
    q->needle = CheckStringArgUTF8(L, 2, nullptr, q->utf8, &q->needleLength);
    q->caseSensitive = OptFlag(L, caseIndex, 1);
    double start = OptNumber(L, startIndex, 0);
    if (!(start > -1)) return ERR_WRONGUSAGE;
    q->from = q->s + (start >= static_cast<double>(chars)
                          ? q->bytes
                          : CharToByte(q->s, q->bytes, static_cast<size_t>(start), q->utf8));
    return 0;
}

// The next occurrence at or after p, or null; *end gets its end.
const char* FindNext(const vcSearch& q, const char* p, const char** end) {
    const char* limit = q.s + q.bytes;
    if (q.needleLength == 0 || p >= limit) return nullptr;
    size_t room = static_cast<size_t>(limit - p);
    if (!q.caseSensitive) return FindSubStringEnd(p, q.needle, room, q.needleLength, q.utf8, end);
    auto* found = static_cast<const char*>(memmem(p, room, q.needle, q.needleLength));
    if (found) *end = found + q.needleLength;
    return found;
}

// StartsWith and EndsWith: the bytes of s at `at` against sub.
bool SameText(const char* at, const char* end, const char* sub, size_t subLength, int caseSensitive, int utf8) {
    if (static_cast<size_t>(end - at) < subLength) return false;
    if (caseSensitive) return std::memcmp(at, sub, subLength) == 0;
    if (!utf8) return MatchNoCaseAt(at, end, sub, subLength, 0) == at + subLength;
    return CompareFoldedBytes(at, sub, subLength) == 0;
}

int AffixCommand(vcState* L, bool atEnd) {
    CheckArgCount(L, 2, 4, 0, 0);
    int utf8 = OptEncoding(L, 4);
    size_t bytes, subLength;
    const char* s = CheckStringArgUTF8(L, 1, nullptr, utf8, &bytes);
    const char* sub = CheckStringArgUTF8(L, 2, nullptr, utf8, &subLength);
    int caseSensitive = OptFlag(L, 3, 1);
    bool result = false;
    if (subLength > 0 && sub[0] != '\0') {
        if (!atEnd) {
            result = caseSensitive || !utf8 ? SameText(s, s + bytes, sub, subLength, caseSensitive, utf8)
                                            : MatchNoCaseAt(s, s + bytes, sub, subLength, 1) != nullptr;
        } else if (bytes >= subLength) {
            result = SameText(s + bytes - subLength, s + bytes, sub, subLength, caseSensitive, utf8);
        }
    }
    PushNumber(L, result ? 1 : 0);
    return 1;
}

}  // namespace

int CmdFindStr(vcState* L) {
    CheckArgCount(L, 2, 5, 0, 0);
    vcSearch q;
    if (vcErrorCode err = ReadSearch(L, 3, 4, 5, &q)) return err;
    const char* end;
    const char* found = FindNext(q, q.from, &end);
    PushNumber(L, found ? static_cast<double>(CountChars(q.s, found, q.utf8)) : -1);
    return 1;
}

int CmdCountStr(vcState* L) {
    CheckArgCount(L, 2, 5, 0, 0);
    vcSearch q;
    if (vcErrorCode err = ReadSearch(L, 3, 4, 5, &q)) return err;
    double count = 0;
    const char* end;
    for (const char* p = q.from; (p = FindNext(q, p, &end)) != nullptr; p = end) ++count;
    PushNumber(L, count);
    return 1;
}

int CmdReplaceStr(vcState* L) {
    CheckArgCount(L, 3, 6, 0, 0);
    vcSearch q;
    if (vcErrorCode err = ReadSearch(L, 4, 5, 6, &q)) return err;
    size_t replaceLength;
    const char* replace = CheckStringArgUTF8(L, 3, nullptr, q.utf8, &replaceLength);
    std::string out(q.s, static_cast<size_t>(q.from - q.s));
    const char* p = q.from;
    const char* end;
    for (const char* found; (found = FindNext(q, p, &end)) != nullptr; p = end) {
        out.append(p, static_cast<size_t>(found - p));
        out.append(replace, replaceLength);
    }
    out.append(p, static_cast<size_t>(q.s + q.bytes - p));
    PushLString(L, out.data(), out.size());
    return 1;
}

int CmdStartsWith(vcState* L) { return AffixCommand(L, false); }

int CmdEndsWith(vcState* L) { return AffixCommand(L, true); }

// The order follows the program's text mode (collation tables in UTF-8
// mode); the encoding argument only chooses the validation.
int CmdCompareStr(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    int utf8 = OptEncoding(L, 4);
    const char* a = CheckStringArgUTF8(L, 1, nullptr, utf8, nullptr);
    const char* b = CheckStringArgUTF8(L, 2, nullptr, utf8, nullptr);
    PushNumber(L, CompareCollated(a, b, OptFlag(L, 3, 1)));
    return 1;
}

int CmdSplitStr(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    size_t bytes, sepLength;
    const char* s = CheckLString(L, 1, &bytes);
    const char* sep = CheckLString(L, 2, &sepLength);
    int merge = OptFlag(L, 3, 0);
    if (sepLength == 0) return ERR_WRONGUSAGE;
    const char* end = s + bytes;
    auto next = [&](const char* p) {
        return static_cast<const char*>(memmem(p, static_cast<size_t>(end - p), sep, sepLength));
    };
    auto skipRun = [&](const char* p) {
        while (merge && static_cast<size_t>(end - p) >= sepLength && std::memcmp(p, sep, sepLength) == 0)
            p += sepLength;
        return p;
    };
    // Counted first, so the table is made at its size.
    size_t pieces = 1;
    for (const char* p = s, *q; (q = next(p)) != nullptr; p = skipRun(q + sepLength)) ++pieces;
    // Two nodes hold key 0 beside the array part, so no insertion rehashes.
    CreateTable(L, pieces < (1u << 26) ? static_cast<int>(pieces) : 0, 1);
    int n = 0;
    const char* p = s;
    for (const char* q; (q = next(p)) != nullptr; p = skipRun(q + sepLength)) {
        PushLString(L, p, static_cast<size_t>(q - p));
        SetTableIndexRaw(L, -2, n++);
    }
    PushLString(L, p, static_cast<size_t>(end - p));
    SetTableIndexRaw(L, -2, n++);
    PushNumber(L, n);
    return 2;
}
