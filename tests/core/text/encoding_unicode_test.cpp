/*
 * Checks code point classification and case mapping with tables whose rows hold the function under
 * test, an input and the expected result, so one loop serves several functions. The rows pin the
 * character data to Unicode 8.0: a letter or case pair added later expects 0 from a classifier and
 * the unchanged code point from a mapping. An input above 0x10FFFF is a valid argument and gets
 * the same answers.
 */
#include "core/text/encoding_unicode.h"

#include <gtest/gtest.h>

TEST(EncodingUnicode, Classification) {
    // The classifiers return int and are compared exactly, so a function answering with a nonzero
    // value other than 1 would fail.
    struct Case { int (*fn)(uint32_t); uint32_t c; int expected; };
    const Case cases[] = {
        {IsUnicodeAlpha, 'a', 1},      {IsUnicodeAlpha, '1', 0},
        {IsUnicodeAlpha, 0x11700, 1},  // Ahom, new in 8.0
        {IsUnicodeAlpha, 0x1E900, 0},  // Adlam, not before 9.0
        {IsUnicodeAlpha, 0x4E01, 1},   // inside the CJK range
        {IsUnicodeAlpha, 0x110000, 0},
        {IsUnicodeLower, 0xDF, 1},     {IsUnicodeLower, 'A', 0},  {IsUnicodeLower, 0xAA, 1},
        {IsUnicodeUpper, 0x391, 1},    {IsUnicodeUpper, 0x3B1, 0},
        {IsUnicodeCntrl, 0, 1},        {IsUnicodeCntrl, '\n', 1}, {IsUnicodeCntrl, '\t', 1},
        {IsUnicodeCntrl, 0x85, 1},     {IsUnicodeCntrl, 0x200D, 1}, {IsUnicodeCntrl, 0xAD, 1},
        {IsUnicodeCntrl, 0xE123, 1},   {IsUnicodeCntrl, 0x10FFFD, 1}, {IsUnicodeCntrl, 'a', 0},
        {IsUnicodeCntrl, 0xD800, 0},
        {IsUnicodeDigit, '7', 1},      {IsUnicodeDigit, 0x663, 1}, {IsUnicodeDigit, 0xB2, 0},
        {IsUnicodeXDigit, 'f', 1},     {IsUnicodeXDigit, 'g', 0}, {IsUnicodeXDigit, 0xFF21, 1},
        {IsUnicodePunct, '!', 1},      {IsUnicodePunct, '+', 1},  {IsUnicodePunct, 0x20AC, 1},
        {IsUnicodePunct, 0xA9, 0},     // So is not punctuation
        {IsUnicodeSpace, ' ', 1},      {IsUnicodeSpace, 0x3000, 1}, {IsUnicodeSpace, 0x200B, 0},
        {IsUnicodeSpace, 0x1680, 1},   {IsUnicodeSpace, 0x202F, 1}, {IsUnicodeSpace, 0x2030, 0},
        {IsUnicodeGraph, 'a', 1},      {IsUnicodeGraph, ' ', 0},  {IsUnicodeGraph, 0xA0, 0},
        {IsUnicodeGraph, 0x301, 1},    // combining accent via the extend table
        {IsUnicodeGraph, 0x4E01, 1},   {IsUnicodeGraph, 0xA9, 1}, {IsUnicodeGraph, 0x7F, 0},
        {IsUnicodePrint, ' ', 1},      {IsUnicodePrint, '\t', 0}, {IsUnicodePrint, 'x', 1},
        {IsUnicodeAlNum, 0xBD, 1},     {IsUnicodeAlNum, 0x2160, 1}, {IsUnicodeAlNum, '-', 0},
    };
    // The message shows just the code point in hex. 0xA9 stands in a punctuation row expecting 0
    // and in a graph row expecting 1, so the expected value tells which one failed.
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.c), c.expected) << std::hex << c.c;
}

TEST(EncodingUnicode, CaseMapping) {
    // One code point maps to one code point, so 0xDF stays itself in upper case: its full form
    // would be two letters.
    struct Case { uint32_t (*fn)(uint32_t); uint32_t c, expected; };
    const Case cases[] = {
        {UnicodeToUpper, 'a', 'A'},      {UnicodeToUpper, 0xE9, 0xC9},   {UnicodeToUpper, 0xFF, 0x178},
        {UnicodeToUpper, 0x131, 'I'},    {UnicodeToUpper, 0xB5, 0x39C},  {UnicodeToUpper, 0xDF, 0xDF},
        {UnicodeToUpper, 0x101, 0x100},  {UnicodeToUpper, 0x100, 0x100}, {UnicodeToUpper, 0x3C2, 0x3A3},
        {UnicodeToLower, 'A', 'a'},      {UnicodeToLower, 0x130, 'i'},   {UnicodeToLower, 0x178, 0xFF},
        {UnicodeToLower, 0x13A0, 0xAB70},  // Cherokee lower case, new in 8.0
        {UnicodeToLower, 0x10A0, 0x2D00},
        {UnicodeToUpper, 0x10D0, 0x10D0},  // Georgian Mtavruli came in 11.0
        {UnicodeToUpper, 0x1C80, 0x1C80},  // not assigned before 9.0
        {UnicodeFoldCase, 0xB5, 0x3BC},  {UnicodeFoldCase, 'K', 'k'},    {UnicodeFoldCase, 0x212A, 'k'},
        {UnicodeFoldCase, 0x3C2, 0x3C3}, {UnicodeFoldCase, 0x1E9E, 0xDF}, {UnicodeFoldCase, 0x110000, 0x110000},
    };
    // Folding differs from mapping up: 0xB5 goes up to 0x39C but folds to 0x3BC. It also brings
    // 'K' and 0x212A to the same 'k'.
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.c), c.expected) << std::hex << c.c;
}
