/*
 * Checks copying and appending within a fixed buffer size, and the doubling of percent signs into
 * a new block. The bounded functions return 1 when the whole text fitted and 0 when it was cut.
 * Buffers are prefilled so that a write past the given size shows up.
 */
#include "core/text/strings_bounded.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/memory.h"

TEST(StringsBounded, CopyStringBounded) {
    // The size includes the terminator: with 4, "abc" fits and "abcd" is cut to "abc".
    struct Case { const char* source; size_t size; const char* expected; int result; };
    const Case cases[] = {
        {"", 1, "", 1},
        {"a", 1, "", 0},
        {"abc", 4, "abc", 1},
        {"abcd", 4, "abc", 0},
        {"abc", 100, "abc", 1},
    };
    for (const Case& c : cases) {
        char buf[8];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(CopyStringBounded(buf, c.size, c.source), c.result) << c.source << " " << c.size;
        EXPECT_STREQ(buf, c.expected);
        // The row with size 100 exceeds the 8-byte buffer, so its guard byte cannot be read. It
        // also requires that the copy does not pad up to the size.
        if (c.size < sizeof buf) {
            EXPECT_EQ(buf[c.size], 'x') << "wrote beyond the size";
        }
    }
}

TEST(StringsBounded, CopyWithSizeZeroWritesNothing) {
    char buf[2] = {'x', 'y'};
    EXPECT_EQ(CopyStringBounded(buf, 0, "abc"), 0);
    EXPECT_EQ(buf[0], 'x');
}

TEST(StringsBounded, AppendStringBounded) {
    // The size is that of the whole destination, not the room left: 6 holds "abc", two more
    // characters and the NUL.
    struct Case { const char* dest; const char* source; size_t size; const char* expected; int result; };
    const Case cases[] = {
        {"abc", "def", 6, "abcde", 0},
        {"abc", "de", 6, "abcde", 1},
        {"", "xyz", 4, "xyz", 1},
        {"abc", "", 4, "abc", 1},
        {"abc", "d", 4, "abc", 0},
    };
    for (const Case& c : cases) {
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        std::strcpy(buf, c.dest);
        EXPECT_EQ(AppendStringBounded(buf, c.size, c.source), c.result) << c.dest << "+" << c.source;
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(buf[c.size], 'x') << "wrote beyond the size";
    }
}

TEST(StringsBounded, AppendToUnterminatedDestinationTerminatesIt) {
    char buf[5] = {'a', 'b', 'c', 'd', 'e'};
    // No NUL lies within the five bytes, so the last one is overwritten with it.
    EXPECT_EQ(AppendStringBounded(buf, 5, "zz"), 0);
    EXPECT_EQ(std::string(buf), "abcd");
}

TEST(StringsBounded, EscapePercentSigns) {
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        {"", nullptr},
        {"no percent", nullptr},
        {"100%", "100%%"},
        {"%s%d", "%%s%%d"},
        {"%%", "%%%%"},
    };
    for (const Case& c : cases) {
        // Null stands for a text with nothing to escape, the empty one included. Otherwise the
        // caller owns the result and releases it with FreeHostMem.
        char* out = EscapePercentSigns(c.text);
        if (c.expected) {
            ASSERT_NE(out, nullptr) << c.text;
            EXPECT_STREQ(out, c.expected);
        } else {
            EXPECT_EQ(out, nullptr) << c.text;
        }
        FreeHostMem(out);
    }
}
