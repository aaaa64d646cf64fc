/*
 * Covers decoding, stepping, encoding, counting and validation of UTF-8. The lenient functions
 * accept malformed input and treat a byte that fits no sequence as a character of its own, while
 * the strict ones report an error at the first bad sequence. Texts are split into adjacent
 * literals where a hex escape would otherwise swallow the next letter.
 */
#include "core/text/encoding_utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST(EncodingUtf8, DecodeCharTakesAnnouncedBytesOnly) {
    struct Case { std::string in; uint32_t code; size_t len; };
    const Case cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"A\x80", 0x41, 1},               // an ASCII lead takes no continuation
        {"\xC3\xA9\x80", 0xE9, 2},        // nor does a 2-byte lead take two
        {"\x80", 0x80, 1},                // stray continuation byte: itself
        {"\xC3", 0xC3, 1},                // stops at the NUL
        {"\xC3" "A", 0xC3, 1},
        {"", 0, 1},
    };
    for (const Case& c : cases) {
        // The position is read and written: it starts at 0 and comes back as the number of bytes
        // used. The empty string still moves it by 1, over the terminator, so a loop has to test
        // for the NUL before it decodes.
        size_t pos = 0;
        EXPECT_EQ(DecodeUtf8Char(c.in.c_str(), &pos), c.code) << c.in;
        EXPECT_EQ(pos, c.len) << c.in;
    }
}

TEST(EncodingUtf8, DecodeCharNStopsAtTheLength) {
    const char s[] = "\xE2\x82\xAC";
    size_t pos = 0;
    // The limit cuts the three-byte euro sign after two bytes, and the position stops at that
    // limit. DecodeUtf8Bounded handles the same cut differently: it takes the lead byte alone and
    // returns 1.
    DecodeUtf8CharN(s, &pos, 2);
    EXPECT_EQ(pos, 2u);
    pos = 0;
    EXPECT_EQ(DecodeUtf8CharN(s, &pos, 3), 0x20ACu);
    EXPECT_EQ(pos, 3u);
}

TEST(EncodingUtf8, DecodeBounded) {
    // The limit is kept apart from the text so that a sequence can be cut while its remaining
    // bytes still lie in memory. With "\xC3\xA9" and limit 1, a decoder that read past the end
    // would return 0xE9 instead of 0xC3.
    struct Case { std::string in; size_t limit; uint32_t code; int len; };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"A", 1, 'A', 1},
        {"\xC3\xA9", 2, 0xE9, 2},
        {"\xC3\xA9", 1, 0xC3, 1},               // continuation beyond the end
        {"\xE2\x82\xAC", 3, 0x20AC, 3},
        {"\xE2\x82\xAC", 2, 0xE2, 1},
        {"\xE2" "A" "\xAC", 3, 0xE2, 1},         // wrong continuation
        {"\xF0\x9F\x98\x80", 4, 0x1F600, 4},
        {"\xF8\x88\x80\x80\x80", 5, 0x200000, 5}, // 5-byte form by the general rule
        {"\xFC\x84\x80\x80\x80\x80", 6, 0x4000000, 6},
        {"\x80", 1, 0x80, 1},
        {"\xFF\xBF\xBF", 3, 0xFF, 1},
    };
    for (const Case& c : cases) {
        // The preset shows that the code is stored even for an empty range, where the length is 0
        // and the code must become 0.
        uint32_t code = 12345;
        EXPECT_EQ(DecodeUtf8Bounded(c.in.data(), c.in.data() + c.limit, &code), c.len) << c.in;
        EXPECT_EQ(code, c.code) << c.in;
    }
}

TEST(EncodingUtf8, Stepping) {
    // The characters start at offsets 0, 1, 3, 6 and 7, and the text ends at 8. Offset 6 holds a
    // stray continuation byte.
    const std::string s = "a\xC3\xA9\xE2\x82\xAC" "\x80" "b";
    const char* p = s.data();
    const char* end = p + s.size();
    const char* starts[] = {p, p + 1, p + 3, p + 6, p + 7, end};
    // Forward steps follow the lead byte, so the step from offset 3 ends at 6 and the stray byte
    // is a step of its own. Going backwards does not undo this.
    for (size_t i = 0; i + 1 < std::size(starts); ++i) EXPECT_EQ(NextUtf8Char(starts[i], end), starts[i + 1]);
    EXPECT_EQ(NextUtf8Char(end, end), end);
    EXPECT_EQ(PrevUtf8Char(p, end), p + 7);
    EXPECT_EQ(PrevUtf8Char(p, p + 7), p + 3);  // the stray 0x80 joins the euro sign backwards
    EXPECT_EQ(PrevUtf8Char(p, p + 3), p + 1);
    EXPECT_EQ(PrevUtf8Char(p, p + 1), p);
    EXPECT_EQ(PrevUtf8Char(p, p), p);
    const char cont[] = "\x80\x80";
    EXPECT_EQ(PrevUtf8Char(cont, cont + 2), cont);  // never before the start
}

TEST(EncodingUtf8, Encode) {
    struct Case { uint32_t code; std::string out; };
    const Case cases[] = {
        {0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, ""},
    };
    for (const Case& c : cases) {
        // The filler makes the string comparison fail unless the encoder writes a terminating NUL.
        // A four-byte character therefore needs five bytes of buffer, and 0x110000 returns 0 but
        // still leaves an empty string.
        char buf[5] = {'x', 'x', 'x', 'x', 'x'};
        EXPECT_EQ(EncodeUtf8Char(buf, c.code), static_cast<int>(c.out.size()));
        EXPECT_EQ(std::string(buf), c.out);
    }
}

TEST(EncodingUtf8, LenientCounting) {
    struct Case { std::string s; size_t chars; };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9t\xC3\xA9", 3},
        {"\x41\x80\x80\x80\x80", 2},  // at most three continuation bytes per character
        {"\xFF\xFF", 2},
        {"\xF0\x9F\x98\x80", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountUtf8Chars(c.s.c_str(), c.s.size()), c.chars) << c.s;
        EXPECT_EQ(GetUtf8Offset(c.s.c_str(), static_cast<ptrdiff_t>(c.chars)), c.s.size()) << c.s;
        // Asking for five characters more than there are must stop at the terminator, so the
        // offset stays the byte size.
        EXPECT_EQ(GetUtf8Offset(c.s.c_str(), static_cast<ptrdiff_t>(c.chars) + 5), c.s.size()) << c.s;
    }
    EXPECT_EQ(GetUtf8Offset("\xC3\xA9t", 1), 2u);
    EXPECT_EQ(GetUtf8Offset("abc", -1), 0u);
    EXPECT_EQ(CountUtf8Chars("a\xC3\xA9", 2), 2u);  // a character starting inside counts whole
    const char r[] = "a\xC3\xA9\x80\xE2\x82";
    EXPECT_EQ(CountUtf8CharsRange(r, r + 6), 5u);  // a, é, stray 80, cut E2 (1), 82
}

TEST(EncodingUtf8, StrictValidation) {
    struct Case { std::string s; int ok; size_t count; };
    // Several rows stand on both sides of a limit. ED 9F BF is U+D7FF and passes, while ED A0 80
    // would be the surrogate U+D800. F4 8F BF BF is U+10FFFF, and F4 90 80 80 would be one more.
    // C0 80 and E0 80 80 are overlong forms of zero.
    const Case cases[] = {
        {"", 1, 0},
        {"abc", 1, 3},
        {std::string("a\0b", 3), 1, 3},  // a NUL inside the length is a character
        {"\xEF\xBF\xBF", 1, 1},
        {"\xF4\x8F\xBF\xBF", 1, 1},
        {"\xC2\x80\xDF\xBF", 1, 2},
        {"\xC0\x80", 0, 0},
        {"\xC1\xBF", 0, 0},
        {"a\xE0\x80\x80", 0, 1},
        {"ab\xED\xA0\x80", 0, 2},
        {"\xED\x9F\xBF", 1, 1},
        {"\xF0\x8F\xBF\xBF", 0, 0},
        {"\xF4\x90\x80\x80", 0, 0},
        {"\xF5\x80\x80\x80", 0, 0},
        {"\x80", 0, 0},
        {"x\xC3", 0, 1},               // cut by the length
        {"\xE2\x82" "A", 0, 0},
        {"\xFF", 0, 0},
    };
    for (const Case& c : cases) {
        size_t count = 999;
        EXPECT_EQ(ValidateUtf8String(c.s.data(), c.s.size(), &count), c.ok) << c.s;
        EXPECT_EQ(count, c.count) << c.s;
        int error = -1;
        // On an error the strict count drops to 0, whereas ValidateUtf8String keeps the number of
        // good characters before the fault: 2 for "ab" and a surrogate. An empty text also counts
        // 0, so the error flag is needed to tell the two apart.
        EXPECT_EQ(CountUtf8StrictN(c.s.data(), c.s.size(), &error), c.ok ? c.count : 0u);
        EXPECT_EQ(error, c.ok ? 0 : 1);
    }
    int error = -1;
    EXPECT_EQ(CountUtf8Strict("\xC3\xA9t\xC3\xA9", &error), 3u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(CountUtf8Strict("\xC3\xA9\xFF", &error), 0u);
    EXPECT_EQ(error, 1);
}
