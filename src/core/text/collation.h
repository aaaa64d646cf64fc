// Collated string comparison: the order people expect for sorting. In UTF-8
// mode letters with accents sort next to their base letters and, when asked,
// case is ignored; in ISO 8859-1 mode the comparison is by bytes.
#pragma once

#include <cstdint>

// The unpacked order tables (592 x 592 bytes each) and the substitution
// table (592 entries), made on first use; main thread only.
struct vcCollationState {
    uint8_t* caseTable;
    uint8_t* noCaseTable;
    uint16_t* substitution;
};

vcCollationState* GetCollationState();

// Negative, 0 or positive as a sorts before, with or after b.
int CompareCollated(const char* a, const char* b, int caseSensitive);
// UTF-8 mode comparison: -1, 0 or 1. Characters compare first by base letter
// (case and accents ignored), then, for strings equal on that level, exactly
// (case-sensitive) or with case ignored. Code points beyond the tables sort
// after them by value, malformed bytes after those by value, so the result is
// a consistent order on all strings.
int CompareCollatedUtf8(const char* a, const char* b, int caseSensitive);
// Frees the unpacked tables and the substitution table; clears the pointers.
void FreeCollationTables();
