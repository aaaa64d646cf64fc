// Generated data of the collated comparison (collation_tables.cpp, made by
// tools/collation_tables/generate.js).
#pragma once

#include <cstddef>
#include <cstdint>

// Order tables as packed streams: "VCPK", four zero bytes, a zlib stream that
// unpacks to the rows of code points 0-587 and the first 64 bytes of row 588
// of a 592 x 592 matrix (1: row sorts before column, 2: equal, 3: after).
extern const uint8_t collationTableCase[];
extern const size_t collationTableCaseSize;
extern const uint8_t collationTableNoCase[];
extern const size_t collationTableNoCaseSize;

// 286 pairs {from, to} ascending by from, then {0, 0}: a code point below 592
// with a compatibility decomposition maps to its first code point; the forms
// of O with stroke map to 0.
extern const uint16_t collationSubstitutions[][2];
