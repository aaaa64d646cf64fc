#include "libs/dos/wildcard.h"

#include <cstring>

#include "core/text/strings_bounded.h"

namespace {

constexpr size_t PATTERN_LIST_SIZE = 1024;

// Whether c is in the set that starts behind "[" at p; *end gets the
// position behind the closing "]". A set without its "]" matches nothing
// and ends the pattern.
bool MatchSet(const unsigned char* p, unsigned char c, const unsigned char** end) {
    bool negate = *p == '!';
    if (negate) ++p;
    const unsigned char* start = p;
    bool found = false;
    while (*p && (*p != ']' || p == start)) {
        if (p[1] == '-' && p[2] && p[2] != ']' && p[0] < p[2]) {
            if (c >= p[0] && c <= p[2]) found = true;
            p += 3;
            continue;
        }
        if (*p == c) found = true;
        ++p;
    }
    if (!*p) {
        *end = nullptr;
        return false;
    }
    *end = p + 1;
    return found != negate;
}

bool Match(const unsigned char* p, const unsigned char* s) {
    // The last "*" seen and where its run stands; backtracking restarts
    // there with one more character taken.
    const unsigned char* starP = nullptr;
    const unsigned char* starS = nullptr;
    for (;;) {
        if (*p == '*') {
            while (*p == '*') ++p;
            starP = p;
            starS = s;
            continue;
        }
        bool stepped = false;
        if (*s) {
            const unsigned char* next = p + 1;
            if (*p == '?') stepped = true;
            else if (*p == '#') stepped = *s >= '0' && *s <= '9';
            else if (*p == '[') stepped = MatchSet(p + 1, *s, &next);
            else stepped = *p && *p == *s;
            if (stepped) {
                p = next;
                ++s;
                continue;
            }
        } else if (!*p) {
            return true;
        }
        if (!starP || !*starS) return false;
        p = starP;
        s = ++starS;
    }
}

}  // namespace

int MatchWildcard(const char* pattern, const char* string) {
    return Match(reinterpret_cast<const unsigned char*>(pattern), reinterpret_cast<const unsigned char*>(string))
               ? 1
               : 0;
}

int MatchPatternList(const char* patternList, const char* string) {
    char list[PATTERN_LIST_SIZE];
    CopyStringBounded(list, PATTERN_LIST_SIZE - 1, patternList);
    // An empty alternative ends the list.
    for (char* item = list;;) {
        char* end = std::strchr(item, ';');
        if (end) *end = '\0';
        if (!*item) break;
        if (MatchWildcard(item, string)) return 1;
        if (!end) break;
        item = end + 1;
    }
    return 0;
}
