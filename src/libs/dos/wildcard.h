// File-name wildcards: "*" any run, "?" one character, "#" one digit,
// "[set]" and "[!set]" one character from or not from a set; and pattern
// lists of alternatives separated by ";".
#pragma once

// 1 when the whole string matches the pattern (byte by byte, case
// matters), else 0. An empty pattern matches only the empty string.
int MatchWildcard(const char* pattern, const char* string);
// 1 when the string matches an alternative of the list, tried from the
// left; an empty alternative ends the list. Lists longer than 1022 bytes
// are cut there.
int MatchPatternList(const char* patternList, const char* string);
