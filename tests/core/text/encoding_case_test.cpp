#include "core/text/encoding_case.h"

#include <gtest/gtest.h>

#include <string>

TEST(EncodingCase, MapsInPlaceOnlyAtTheSameLength) {
    struct Case { std::string in, upper, lower; };
    const Case cases[] = {
        {"abc", "ABC", "abc"},
        {"\xC3\xA9", "\xC3\x89", "\xC3\xA9"},
        {"\xC4\xB1", "\xC4\xB1", "\xC4\xB1"},      // dotless i: I is shorter
        {"\xC4\xB0", "\xC4\xB0", "\xC4\xB0"},      // dotted I: i is shorter
        {"\xE1\xBA\x9E" "a", "\xE1\xBA\x9E" "A", "\xE1\xBA\x9E" "a"},  // capital sharp s: U+00DF is shorter
        {"\x80\xC3", "\x80\xC3", "\x80\xC3"},      // malformed bytes stay
        {"\xC1\x81", "\xC1\x81", "\xC1\x81"},      // overlong 'A' stays
        {"\xCF\x82", "\xCE\xA3", "\xCF\x82"},      // final sigma
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(UpperCaseUtf8(s.data()), s.data());
        EXPECT_EQ(s, c.upper) << c.in;
        s = c.in;
        LowerCaseUtf8(s.data());
        EXPECT_EQ(s, c.lower) << c.in;
    }
}

TEST(EncodingCase, FoldedComparison) {
    struct Case { const char* a; const char* b; int whole; size_t n; int prefix; };
    const Case cases[] = {
        {"abc", "ABC", 0, 3, 0},
        {"ab", "abc", -1, 2, 0},
        {"abd", "ABC", 1, 2, 0},
        {"\xC2\xB5", "\xCE\xBC", 0, 2, 0},            // micro sign folds to mu
        {"stra\xC3\x9F" "e", "STRASSE", 1, 4, 0},     // simple folding only
        {"\xCF\x82", "\xCE\xA3", 0, 2, 0},
        {"", "", 0, 5, 0},
        {"\xFF", "\xC3\xBF", 0, 1, 1},   // a malformed byte compares as itself; the cut C3 as 0xC3
        {"x", "\xC3\xA9", -1, 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareFoldedUtf8(c.a, c.b), c.whole) << c.a << " " << c.b;
        EXPECT_EQ(CompareFoldedUtf8(c.b, c.a), -c.whole) << c.a << " " << c.b;
        EXPECT_EQ(CompareFoldedUtf8N(c.a, c.b, c.n), c.prefix) << c.a << " " << c.b;
    }
    EXPECT_EQ(CompareFoldedBytes("A\0b", "a\0B", 3), 0);
    EXPECT_EQ(CompareFoldedBytes("A\0b", "a\0c", 3), -1);
}

TEST(EncodingCase, NoCaseBytes) {
    EXPECT_EQ(CompareNoCaseBytes("abc", "ABC"), 0);
    EXPECT_LT(CompareNoCaseBytes("ab", "abc"), 0);
    EXPECT_EQ(CompareNoCaseBytes("b", "A"), 'B' - 'A');
    EXPECT_EQ(CompareNoCaseBytesN("abcd", "ABCE", 3), 0);
    EXPECT_NE(CompareNoCaseBytesN("abcd", "ABCE", 4), 0);
    EXPECT_EQ(CompareNoCaseBytesN("a", "A", 10), 0);
}
