// Case mapping of whole strings and case-insensitive comparison.
#pragma once

#include <cstddef>
#include <cstdint>

// Map every character in place (UnicodeToLower / UnicodeToUpper); a
// character whose mapping has another UTF-8 length is left as it is, so the
// string's length never changes. Return s.
char* LowerCaseUtf8(char* s);
char* UpperCaseUtf8(char* s);

// Compare case-folded characters (UnicodeFoldCase) of the ranges [a, aEnd)
// and [b, bEnd): -1, 0 or 1; a range that ends first is smaller. Malformed
// bytes compare as themselves.
int CompareFoldedRange(const char* a, const char* b, const char* aEnd, const char* bEnd);
int CompareFoldedUtf8(const char* a, const char* b);
// At most n bytes of each string (never past its NUL).
int CompareFoldedUtf8N(const char* a, const char* b, size_t n);
// Exactly n bytes of both.
int CompareFoldedBytes(const char* a, const char* b, size_t n);

// Byte comparison through ToUpperChar cut to 8 bits: the difference of the
// first differing mapped bytes, 0 at a common NUL (or after n bytes).
int CompareNoCaseBytes(const char* a, const char* b);
int CompareNoCaseBytesN(const char* a, const char* b, size_t n);

// Hashes of a string as the comparisons above see it: equal for strings
// they find equal.
uint64_t HashFoldedUtf8(const char* s);
uint64_t HashNoCaseBytes(const char* s);
