/*
 * Checks that LoadTextFile hands back UTF-8 whatever the file held, and that a failed open leaves
 * the path in the error state.
 */
#include "core/streams/text_file.h"

#include <gtest/gtest.h>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "support/paths.h"

namespace {

struct TextCase {
    const char* name;
    std::string bytes;
    std::string text;
};

TEST(LoadTextFile, ReturnsUtf8TextWithoutByteOrderMark) {
    // A lone E9 is not valid UTF-8, so that file is taken as Latin-1 and converted; C3 A9 is valid
    // and passes unchanged.
    const TextCase cases[] = {
        {"plain", "QUIET = 1\n", "QUIET = 1\n"},
        {"bom", "\xEF\xBB\xBFX = y", "X = y"},
        {"latin1", "T = caf\xE9", "T = caf\xC3\xA9"},
        {"utf8", "T = caf\xC3\xA9", "T = caf\xC3\xA9"},
        {"empty", "", ""},
    };
    for (const TextCase& c : cases) {
        vctest::TempDir dir;
        vctest::WriteFile(dir.file("t.ini"), c.bytes);
        char* text = nullptr;
        size_t size = 0;
        ASSERT_EQ(LoadTextFile(dir.file("t.ini").c_str(), &text, &size), 0) << c.name;
        EXPECT_EQ(std::string(text, size), c.text) << c.name;
        // The terminator is not part of size, so even an empty file yields a readable buffer. The
        // caller frees it with FreeHostMem.
        EXPECT_EQ(text[size], 0) << c.name;
        FreeHostMem(text);
    }
}

TEST(LoadTextFile, MissingFileNamesThePath) {
    vctest::TempDir dir;
    std::string path = dir.file("none.ini");
    char* text = nullptr;
    size_t size = 0;
    EXPECT_EQ(LoadTextFile(path.c_str(), &text, &size), ERR_READFILE);
    EXPECT_EQ(std::string(GetErrorState()->messageBuffer), path);
}

}  // namespace
