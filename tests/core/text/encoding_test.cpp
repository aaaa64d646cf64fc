/*
 * Tests for the character functions in Latin-1 and UTF-8 mode. The Latin-1 byte tables are checked
 * directly; the dispatching functions are run under both modes, because their results depend on a
 * global flag. ModeGuard sets that flag for one scope, and code outside such a scope runs in the
 * default UTF-8 mode.
 */
#include "core/text/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The destructor goes back to the default, not to the mode that was set before, so an inner guard
// would also end the effect of an outer one.
struct ModeGuard {
    explicit ModeGuard(int utf8) { SetUtf8Mode(utf8); }
    ~ModeGuard() { ResetEncodingState(); }
};

}  // namespace

TEST(EncodingLatin1, ByteTables) {
    struct Case { int c, graph, alpha, lower, upper, toLower, toUpper; };
    // The classes and the case mapping are independent tables: 0xB5 counts as lower but not as
    // alpha, and 0xDE counts as upper yet maps to itself. 0x141 is 321, and 321 - 256 = 65, which
    // is 'A'.
    const Case cases[] = {
        {' ', 0, 0, 0, 0, ' ', ' '},       {'a', 1, 1, 1, 0, 'a', 'A'},
        {'Z', 1, 1, 0, 1, 'z', 'Z'},       {'5', 1, 0, 0, 0, '5', '5'},
        {0xA0, 0, 0, 0, 0, 0xA0, 0xA0},    {0xA6, 1, 0, 0, 1, 0xA6, 0xA6},
        {0xA8, 1, 0, 1, 0, 0xA8, 0xA8},    {0xB5, 1, 0, 1, 0, 0xB5, 0xB5},
        {0xC0, 1, 1, 0, 1, 0xE0, 0xC0},    {0xD7, 1, 1, 0, 0, 0xD7, 0xD7},  // the alpha table spans C0-F6
        {0xDE, 1, 1, 0, 1, 0xDE, 0xDE},    {0xDF, 1, 1, 1, 0, 0xDF, 0xDF},
        {0xE9, 1, 1, 1, 0, 0xE9, 0xC9},    {0xF7, 1, 0, 0, 0, 0xF7, 0xF7},
        {0xFE, 1, 1, 1, 0, 0xFE, 0xFE},    {0xFF, 1, 1, 1, 0, 0xFF, 0xFF},
        {0x141, 1, 1, 0, 1, 'a', 'A'},     // taken modulo 256
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLatin1Graph(c.c), c.graph) << c.c;
        EXPECT_EQ(IsLatin1Alpha(c.c), c.alpha) << c.c;
        EXPECT_EQ(IsLatin1Lower(c.c), c.lower) << c.c;
        EXPECT_EQ(IsLatin1Upper(c.c), c.upper) << c.c;
        EXPECT_EQ(ToLowerLatin1(c.c), c.toLower) << c.c;
        EXPECT_EQ(ToUpperLatin1(c.c), c.toUpper) << c.c;
    }
    EXPECT_EQ(IsLatin1AlNum('7'), 1);
    EXPECT_EQ(IsLatin1AlNum('-'), 0);
}

TEST(EncodingDispatch, CharactersFollowTheMode) {
    struct Case { int utf8; uint32_t c, upper, lower; int alpha, graph; };
    // The same value can differ between the modes: 0xFF has the capital U+0178 in Unicode but none
    // in Latin-1, where it stays as it is.
    const Case cases[] = {
        {0, 0xE9, 0xC9, 0xE9, 1, 1},   {1, 0xE9, 0xC9, 0xE9, 1, 1},
        {0, 0xFF, 0xFF, 0xFF, 1, 1},   {1, 0xFF, 0x178, 0xFF, 1, 1},
        {0, 0xB5, 0xB5, 0xB5, 0, 1},   {1, 0xB5, 0x39C, 0xB5, 1, 1},
        {1, 0x3A3, 0x3A3, 0x3C3, 1, 1}, {0, 0xA0, 0xA0, 0xA0, 0, 0},
    };
    for (const Case& c : cases) {
        ModeGuard mode(c.utf8);
        EXPECT_EQ(ToUpperChar(c.c), c.upper) << c.utf8 << " " << c.c;
        EXPECT_EQ(ToLowerChar(c.c), c.lower) << c.utf8 << " " << c.c;
        EXPECT_EQ(IsAlphaChar(c.c), c.alpha) << c.utf8 << " " << c.c;
        EXPECT_EQ(IsGraphChar(c.c), c.graph) << c.utf8 << " " << c.c;
    }
}

TEST(EncodingDispatch, EncodeChar) {
    // Room for the longest UTF-8 form, 4 bytes, and the NUL.
    char buf[5];
    {
        ModeGuard mode(0);
        EXPECT_EQ(EncodeChar(buf, 0xE9), 1);
        EXPECT_STREQ(buf, "\xE9");
    }
    // The guard's scope has ended, so the same character now takes two bytes.
    EXPECT_EQ(EncodeChar(buf, 0xE9), 2);
    EXPECT_STREQ(buf, "\xC3\xA9");
}

TEST(EncodingDispatch, StringsAndComparison) {
    {
        ModeGuard mode(0);
        std::string s = "abc\xE9\xFF";
        EXPECT_STREQ(UpperCaseString(s.data()), "ABC\xC9\xFF");
        // Works on the text the line above has already raised in place. 0xFF came through that
        // unchanged, so the original string returns.
        EXPECT_STREQ(LowerCaseString(s.data()), "abc\xE9\xFF");
        EXPECT_EQ(CompareNoCase("abc\xE9", "ABC\xC9"), 0);
        EXPECT_LT(CompareNoCase("abc", "abd"), 0);
        EXPECT_EQ(CompareNoCaseN("abcX", "ABCy", 3), 0);
    }
    std::string s = "abc\xC3\xA9";
    EXPECT_STREQ(UpperCaseString(s.data()), "ABC\xC3\x89");
    EXPECT_EQ(CompareNoCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"), 0);
    // The count is in bytes: é takes two and x the third, so the differing y and Z are not
    // reached.
    EXPECT_EQ(CompareNoCaseN("\xC3\xA9xy", "\xC3\x89XZ", 3), 0);
}
