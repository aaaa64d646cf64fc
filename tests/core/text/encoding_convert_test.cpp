/*
 * Tests for the conversions between ISO 8859-1 and UTF-8 and for the mode flag that the encoding
 * functions share. Each direction exists as a function that fills the caller's buffer and returns
 * the length without the NUL, and as one that returns a newly allocated string. The tables run
 * both on the same input and expect the same text.
 */
#include "core/text/encoding_convert.h"
#include "core/runtime/memory.h"
#include "core/text/encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Frees the converted string at the end of the scope, also when a failed ASSERT leaves the test
// early.
struct HostString {
    char* p;
    explicit HostString(char* s) : p(s) {}
    ~HostString() { FreeHostMem(p); }
};

}  // namespace

TEST(EncodingState, DefaultsToUtf8AndResets) {
    // The mode outlives a single test, so it is reset first to see the default and again at the
    // end to leave UTF-8 on.
    ResetEncodingState();
    EXPECT_NE(GetUtf8Mode(), 0);
    SetUtf8Mode(0);
    EXPECT_EQ(GetUtf8Mode(), 0);
    EXPECT_EQ(GetEncodingState()->utf8Mode, 0);
    ResetEncodingState();
    EXPECT_NE(GetUtf8Mode(), 0);
}

TEST(EncodingConvert, Latin1ToUtf8) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\x7F\x80\xA9\xBF", "\x7F\xC2\x80\xC2\xA9\xC2\xBF"},
        {"\xC0\xE9\xFF", "\xC3\x80\xC3\xA9\xC3\xBF"},
    };
    for (const Case& c : cases) {
        // Bytes from 0x80 up become two, so twice the length plus the NUL is the worst case. The
        // third row grows from 4 to 7 bytes.
        std::vector<char> buf(c.in.size() * 2 + 1, 'x');
        EXPECT_EQ(Latin1ToUtf8(c.in.c_str(), buf.data()), c.out.size());
        EXPECT_EQ(std::string(buf.data()), c.out);
        HostString dup(ConvertLatin1ToUtf8(c.in.c_str()));
        ASSERT_NE(dup.p, nullptr);
        EXPECT_EQ(std::string(dup.p), c.out);
    }
}

TEST(EncodingConvert, Utf8ToLatin1) {
    struct Case { std::string in, out; };
    // Some literals are split because a hex escape would otherwise take the following 'A' as
    // another digit.
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\xC2\xA9\xC3\xA9\xE2\x82\xAC", "\xA9\xE9?"},
        {"\xC3\xBF\xC2\x80", "\xFF\x80"},
        {"\x80\xBF", "??"},             // stray continuation bytes
        {"\xC3", "?"},                  // cut sequence at the end
        {"\xC3" "A", "?A"},             // lead without its continuation
        {"\xE2\x82" "A", "?A"},         // cut 3-byte form: skipped whole
        {"\xF0\x9F\x98\x80!", "?!"},    // 4-byte form
        {"\xFF\xFE", "??"},
        {"a\xC4\x80z", "a?z"},          // U+0100 has no ISO 8859-1 form
    };
    for (const Case& c : cases) {
        // This direction never lengthens the text, so the source length plus the NUL is enough.
        std::vector<char> buf(c.in.size() + 1, 'x');
        EXPECT_EQ(Utf8ToLatin1(c.in.c_str(), buf.data()), c.out.size()) << c.in;
        EXPECT_EQ(std::string(buf.data()), c.out) << c.in;
        HostString dup(ConvertUtf8ToLatin1(c.in.c_str()));
        ASSERT_NE(dup.p, nullptr);
        EXPECT_EQ(std::string(dup.p), c.out);
    }
}

TEST(EncodingConvert, CountLimitsTheSource) {
    // A count that ends inside a sequence never reads its continuation.
    const char src[] = "a\xC3\xA9" "b";
    char dst[8];
    EXPECT_EQ(Utf8ToLatin1N(src, dst, 2), 2u);
    EXPECT_STREQ(dst, "a?");
    EXPECT_EQ(Utf8ToLatin1N(src, dst, 3), 2u);
    EXPECT_STREQ(dst, "a\xE9");
    // NULs inside the count are copied.
    const char withNul[] = {'a', '\0', 'b'};
    EXPECT_EQ(Utf8ToLatin1N(withNul, dst, 3), 3u);
    // Comparing 4 bytes covers the terminator too; a string comparison would stop at the copied
    // NUL.
    EXPECT_EQ(std::memcmp(dst, "a\0b\0", 4), 0);
}

TEST(EncodingConvert, PositionFollowsTheText) {
    const char src[] = "\xC3\xA9" "x\xE2\x82\xAC" "y";
    struct Case { size_t in; ptrdiff_t out; };
    // The 7 source bytes are é at 0, x at 2, € at 3 and y at 6, and they become 4 characters.
    // Position 5 lies inside €, so it maps to the '?' at 2.
    const Case cases[] = {
        {0, 0}, {1, 0},  // inside a character: its start
        {2, 1}, {3, 2}, {5, 2}, {6, 3}, {7, 4},  // 7: the end
    };
    for (const Case& c : cases) {
        char dst[16];
        const char* pos = src + c.in;
        Utf8ToLatin1Pos(src, dst, std::strlen(src), &pos);
        EXPECT_EQ(pos - dst, c.out) << c.in;

        // The call above moved pos into dst, so it must point into src again before the next
        // conversion.
        pos = src + c.in;
        HostString dup(ConvertUtf8ToLatin1Pos(src, &pos));
        ASSERT_NE(dup.p, nullptr);
        EXPECT_EQ(pos - dup.p, c.out) << c.in;
    }
}

TEST(EncodingConvert, EncodingDupKnowsOnlyTwoPairs) {
    HostString up(ConvertEncodingDup("\xE9", ENCODING_ISO8859_1, ENCODING_UTF8));
    ASSERT_NE(up.p, nullptr);
    EXPECT_STREQ(up.p, "\xC3\xA9");
    HostString down(ConvertEncodingDup("\xC3\xA9\xE2\x82\xAC", ENCODING_UTF8, ENCODING_ISO8859_1));
    ASSERT_NE(down.p, nullptr);
    EXPECT_STREQ(down.p, "\xE9?");
    // Null is the answer to an unsupported pair, and also to equal encodings: no plain copy is
    // made, so callers must handle that case themselves.
    EXPECT_EQ(ConvertEncodingDup("a", ENCODING_UTF8, ENCODING_AMIGA), nullptr);
    EXPECT_EQ(ConvertEncodingDup("a", ENCODING_UTF8, ENCODING_UTF8), nullptr);
    EXPECT_EQ(ConvertEncodingDup("a", ENCODING_ISO8859_1, ENCODING_ISO8859_1), nullptr);
}
