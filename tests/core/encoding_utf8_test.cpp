#include "core/encoding_utf8.h"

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
        size_t pos = 0;
        EXPECT_EQ(DecodeUtf8Char(c.in.c_str(), &pos), c.code) << c.in;
        EXPECT_EQ(pos, c.len) << c.in;
    }
}

TEST(EncodingUtf8, DecodeCharNStopsAtTheLength) {
    const char s[] = "\xE2\x82\xAC";
    size_t pos = 0;
    DecodeUtf8CharN(s, &pos, 2);
    EXPECT_EQ(pos, 2u);
    pos = 0;
    EXPECT_EQ(DecodeUtf8CharN(s, &pos, 3), 0x20ACu);
    EXPECT_EQ(pos, 3u);
}
