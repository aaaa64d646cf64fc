// Unicode 8.0 range tables (generated into unicode_tables.cpp by
// tools/unicode_tables/generate.js). Rows are sorted and disjoint.
#pragma once

#include <cstddef>
#include <cstdint>

// A code point c is a member when first <= c <= last and (c - first) is a
// multiple of step; step 0 only for first == last.
struct vcUnicodeRange {
    uint32_t first, last, step;
};

// Members map to c + delta (modulo 2^32); others to themselves.
struct vcUnicodeCaseRange {
    uint32_t first, last, step, delta;
};

struct vcUnicodeTable {
    const vcUnicodeRange* rows;
    size_t count;
};

struct vcUnicodeCaseTable {
    const vcUnicodeCaseRange* rows;
    size_t count;
};

enum vcUnicodeTableId {
    UNICODE_TABLE_ALPHA,   // Alphabetic
    UNICODE_TABLE_LOWER,   // Lowercase
    UNICODE_TABLE_UPPER,   // Uppercase
    UNICODE_TABLE_CNTRL,   // Cc, Cf, Co less White_Space and Grapheme_Extend
    UNICODE_TABLE_DIGIT,   // Nd
    UNICODE_TABLE_XDIGIT,  // Hex_Digit
    UNICODE_TABLE_PUNCT,   // Pc Pd Ps Pe Pi Pf Po Sm Sc Sk
    UNICODE_TABLE_SPACE,   // White_Space
    UNICODE_TABLE_GRAPH,   // L* N* P* S* Mc Zs less White_Space and Grapheme_Extend
    UNICODE_TABLE_EXTEND,  // Grapheme_Extend
    UNICODE_TABLE_NUMBER,  // Nd Nl No
};

enum vcUnicodeCaseTableId {
    UNICODE_CASE_TOLOWER,   // simple lower-case mapping
    UNICODE_CASE_TOUPPER,   // simple upper-case mapping
    UNICODE_CASE_FOLDCASE,  // simple case folding (status C and S)
};

vcUnicodeTable GetUnicodeTable(vcUnicodeTableId id);
vcUnicodeCaseTable GetUnicodeCaseTable(vcUnicodeCaseTableId id);
