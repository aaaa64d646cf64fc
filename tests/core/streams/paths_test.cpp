/*
 * Table tests for the path helpers: JoinPath appends to a buffer in place within a size limit,
 * FindFilePart returns a pointer into the path it was given, and IsAbsolutePath looks for a
 * leading slash.
 */
#include "core/streams/paths.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Paths, JoinPath) {
    struct Case { const char* path; const char* part; size_t size; const char* expected; int result; };
    // The size includes the terminator: with 7, "/tmp", the '/', one letter and the NUL fill it
    // exactly.
    const Case cases[] = {
        {"/tmp", "x", 64, "/tmp/x", 1},
        {"/tmp/", "x", 64, "/tmp/x", 1},
        {"a\\", "x", 64, "a\\x", 1},
        {"", "x", 64, "x", 1},
        {"/tmp", "long", 7, "/tmp/l", 1},   // the part may be cut
        {"/tmp", "x", 6, "/tmp/", 1},       // '/' fits, nothing of the part
        {"/tmp", "x", 5, "/tmp", 0},        // no room for the '/'
    };
    for (const Case& c : cases) {
        char buf[80];
        // The fill turns buf[c.size] into a guard byte. With size 5, "/tmp" and its NUL take
        // indexes 0 to 4, and index 5 must stay 'x'.
        std::memset(buf, 'x', sizeof buf);
        std::strcpy(buf, c.path);
        EXPECT_EQ(JoinPath(buf, c.part, c.size), c.result) << c.path << " + " << c.part;
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(buf[c.size], 'x') << "wrote beyond the size";
    }
}

TEST(Paths, FindFilePart) {
    struct Case { const char* path; size_t offset; };
    const Case cases[] = {
        {"dir/sub/file", 7},  // the second '/'
        {"vol:file", 4},      // just behind ':'
        {"name", 0},
        {"/name", 1},         // leading slashes skipped
        {"///", 3},           // nothing after the slashes
        {"a\\b", 1},
        {"vol:dir/file", 7},
        {"dir/vol:x", 8},
    };
    for (const Case& c : cases) EXPECT_EQ(FindFilePart(c.path) - c.path, static_cast<ptrdiff_t>(c.offset)) << c.path;
}

TEST(Paths, IsAbsolutePath) {
    EXPECT_EQ(IsAbsolutePath("/a"), 1);
    EXPECT_EQ(IsAbsolutePath("a/b"), 0);
    EXPECT_EQ(IsAbsolutePath(""), 0);
}
