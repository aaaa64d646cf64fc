// Classification and case mapping of Unicode code points (UTF-8 mode), over
// the Unicode 8.0 tables. Classification returns 0 or 1; mappings return the
// code point itself where no mapping exists.
#pragma once

#include <cstdint>

int IsUnicodeAlpha(uint32_t c);   // Alphabetic
int IsUnicodeLower(uint32_t c);   // Lowercase
int IsUnicodeUpper(uint32_t c);   // Uppercase
int IsUnicodeCntrl(uint32_t c);   // Cc, Cf, Co
int IsUnicodeDigit(uint32_t c);   // Nd
int IsUnicodeXDigit(uint32_t c);  // Hex_Digit
int IsUnicodePunct(uint32_t c);   // P*, Sm, Sc, Sk
int IsUnicodeSpace(uint32_t c);   // White_Space
// Not white space, and a letter, number, punctuation, symbol, spacing mark,
// space separator or grapheme extender.
int IsUnicodeGraph(uint32_t c);
int IsUnicodePrint(uint32_t c);   // U+0020 or graph
int IsUnicodeAlNum(uint32_t c);   // Alphabetic or Nd, Nl, No

uint32_t UnicodeToLower(uint32_t c);
uint32_t UnicodeToUpper(uint32_t c);
uint32_t UnicodeFoldCase(uint32_t c);
