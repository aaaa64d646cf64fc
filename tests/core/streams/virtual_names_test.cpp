/*
 * Tests for names that stand for a byte range inside a container, or for a string file in memory,
 * and can be passed around like file names. MakeChunkFileName builds such a name,
 * ParseChunkFileName takes it apart again, and GetFileDisplayName reduces it to what a user sees.
 * The last test makes temporary files that take over the extension of a plain or chunk name. The
 * functions share state beyond their arguments, such as the issued containers and the defined
 * string files, so the fixture calls fake::ResetAll before and after each test.
 */
#include "core/streams/virtual_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/host/sysinfo.h"
#include "core/streams/memory_file.h"
#include "core/text/strings_bounded.h"
#include "fake_adapter.h"
#include "support/paths.h"

namespace {

class VirtualNames : public ::testing::Test {
protected:
    void SetUp() override { fake::ResetAll(); }
    void TearDown() override { fake::ResetAll(); }
};

TEST_F(VirtualNames, ChunkNameRoundTrip) {
    char name[256];
    // The offset in the name is the sum of two arguments, 100 + 5000 = 5100. Building the name
    // also records its container as issued, which the check on IsIssuedChunkContainer relies on.
    ASSERT_EQ(MakeChunkFileName("logo.png", name, sizeof(name), 100, 2048, 5000, "game.vca"), 1);
    EXPECT_STREQ(name, ":::chunk5100:2048*logo.png?game.vca");
    EXPECT_EQ(IsIssuedChunkContainer("game.vca"), 1);

    uint64_t offset = 0, size = 0;
    char stored[64], container[64], ext[16];
    // A non-null dummy that is never dereferenced: the parser has to overwrite it with nullptr for
    // a name that refers to no memory file.
    vcMemoryFile* memory = reinterpret_cast<vcMemoryFile*>(1);
    ASSERT_EQ(ParseChunkFileName(name, &offset, &size, stored, sizeof(stored), container, sizeof(container), ext,
                                 sizeof(ext), &memory),
              1);
    EXPECT_EQ(offset, 5100u);
    EXPECT_EQ(size, 2048u);
    EXPECT_STREQ(stored, "logo.png");
    EXPECT_STREQ(container, "game.vca");
    EXPECT_STREQ(ext, ".png");
    EXPECT_EQ(memory, nullptr);
    EXPECT_STREQ(GetFileDisplayName(name), "logo.png");
}

TEST_F(VirtualNames, BuildFailsWhenTheNameDoesNotFit) {
    // The whole name needs 35 characters and a NUL. 20 bytes end inside the stored name and 8
    // cannot even hold ":::chunk" with its NUL; both must fail instead of giving a cut name.
    char name[20];
    EXPECT_EQ(MakeChunkFileName("logo.png", name, sizeof(name), 100, 2048, 5000, "game.vca"), 0);
    EXPECT_EQ(MakeChunkFileName("logo.png", name, 8, 100, 2048, 5000, "game.vca"), 0);
}

TEST_F(VirtualNames, ParseFailures) {
    struct Case {
        const char* name;
        size_t storedSize;
    };
    // Size 9 would hold "logo.png" and its NUL, yet it fails: the buffer must take everything
    // behind the '*', "logo.png?game.vca", which is 17 characters and a NUL. The long row of nines
    // exceeds 64 bits.
    const Case cases[] = {
        {":::chunk5100:2048*logo.png?game.vca", 9},   // the rest needs 18 bytes
        {":::chunk5100:2048*logo.png?game.vca", 0},
        {":::chunk5100:2048logo.png?game.vca", 64},   // no '*'
        {":::chunk5100:2048*logo.png", 64},           // no '?'
        {":::chunk5100*logo.png?game.vca", 64},       // no size
        {":::chunk:2048*logo.png?game.vca", 64},      // no offset
        {":::chunk-5:2048*logo.png?game.vca", 64},
        {":::chunk99999999999999999999999:1*a?b", 64},
        {"::chunk1:2*a?b", 64},
    };
    for (const Case& c : cases) {
        char stored[64];
        EXPECT_EQ(ParseChunkFileName(c.name, nullptr, nullptr, stored, c.storedSize, nullptr, 0, nullptr, 0, nullptr),
                  0)
            << c.name << " / " << c.storedSize;
    }
    // 18 bytes is the smallest buffer that works for this name. The other outputs are null, which
    // the parser accepts.
    char stored[18];
    EXPECT_EQ(ParseChunkFileName(":::chunk5100:2048*logo.png?game.vca", nullptr, nullptr, stored, sizeof(stored),
                                 nullptr, 0, nullptr, 0, nullptr),
              1);
}

TEST_F(VirtualNames, Extensions) {
    struct Case {
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {":::chunk1:2*logo.png?c", ".png"},
        {":::chunk1:2*data?c", ""},
        {":::chunk1:2*data.?c", ""},
        {":::chunk1:2*a.b.tar?c", ".tar"},
        {":::chunk1:2*.hidden?c", ".hidden"},
    };
    for (const Case& c : cases) {
        // The prefilled text shows that a name without an extension really writes an empty string.
        // The extension starts at the last dot, and a dot with nothing behind it counts as none.
        char ext[16] = "junk";
        ASSERT_EQ(ParseChunkFileName(c.name, nullptr, nullptr, nullptr, 0, nullptr, 0, ext, sizeof(ext), nullptr), 1)
            << c.name;
        EXPECT_STREQ(ext, c.ext) << c.name;
    }
    // ".png" needs 5 bytes with its NUL. One byte too few fails the whole parse instead of cutting
    // the extension.
    char small[4];
    EXPECT_EQ(ParseChunkFileName(":::chunk1:2*logo.png?c", nullptr, nullptr, nullptr, 0, nullptr, 0, small,
                                 sizeof(small), nullptr),
              0);
}

TEST_F(VirtualNames, ReferenceFormNamesOnlyDefinedStringFiles) {
    vcMemoryFile* file = NewMemoryFile("s", "12345", 5, 1);
    ASSERT_NE(file, nullptr);
    // This number is the key that ties the name to the file: it is passed in place of the base
    // offset below, and CHUNKNAME_REFERENCE as the offset selects the form with 'S'.
    file->selfRef = 42;
    AddStringFile(file);
    char name[128];
    ASSERT_EQ(MakeChunkFileName("notes.txt", name, sizeof(name), CHUNKNAME_REFERENCE, 0, 42, "unused"), 1);
    EXPECT_STREQ(name, ":::chunkS42:0*notes.txt?unused");
    EXPECT_EQ(IsIssuedChunkContainer("unused"), 0);

    // Offset and container hold junk so that the parser must reset them to 0 and "". The size 5
    // comes from the file's contents, not from the 0 written in the name.
    uint64_t offset = 9, size = 0;
    char container[16] = "x";
    vcMemoryFile* memory = nullptr;
    ASSERT_EQ(ParseChunkFileName(name, &offset, &size, nullptr, 0, container, sizeof(container), nullptr, 0, &memory),
              1);
    EXPECT_EQ(memory, file);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(container, "");

    // Well formed, but no string file with number 43 was added, so the parse fails.
    EXPECT_EQ(ParseChunkFileName(":::chunkS43:0*notes.txt?unused", nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
                                 0, &memory),
              0);
    // Lookups return this very pointer, so the file has to leave the list before it is freed.
    RemoveStringFile(file);
    FreeMemoryFile(file);
}

TEST_F(VirtualNames, DisplayNames) {
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {":::chunk5100:2048*gfx/logo.png?game.vca", "logo.png"},
        {"vol:file", "file"},
        {"a", "a"},
        {"dir/sub\\file.txt", "file.txt"},
        {"plain.txt", "plain.txt"},
        {":::chunk5100:2048-broken", "::chunk5100:2048-broken"},  // unparsable: behind the first colon
    };
    for (const Case& c : cases) EXPECT_STREQ(GetFileDisplayName(c.name), c.shown) << c.name;
}

TEST_F(VirtualNames, TempNameWithExtensionIsCreatedExclusively) {
    vctest::TempDir dir;
    // Sends the temporary files into the test's own directory; ResetSysInfoState at the end undoes
    // it.
    CopyStringBounded(GetSysInfoState()->tempDirPath, sizeof(GetSysInfoState()->tempDirPath), dir.path().c_str());
    struct Case {
        const char* fileName;
        int withExtension;
        const char* suffix;
    };
    const Case cases[] = {
        {"movie.avi", 1, ".avi"},
        {":::chunk1:2*clip.mpg?c", 1, ".mpg"},
        {"noext", 0, ""},
        {"dir.d/../../evil", 0, ""},  // an extension holding a path is not used
    };
    for (const Case& c : cases) {
        char buffer[1024];
        // The result only tells whether the extension was used; with 0 a file is still created. In
        // "dir.d/../../evil" the text from the last dot is "./evil", whose slash rules it out as
        // an extension.
        EXPECT_EQ(MakeTempFileNameWithExt(buffer, sizeof(buffer), c.fileName), c.withExtension) << c.fileName;
        std::string made = buffer;
        // rfind with position 0 can match only at the start, so this is a prefix test. The later
        // search for '/' begins just behind that directory's slash.
        ASSERT_EQ(made.rfind(dir.path() + "/vellacort.", 0), 0u) << made;
        EXPECT_EQ(made.substr(made.size() - strlen(c.suffix)), c.suffix);
        EXPECT_EQ(made.find('/', dir.path().size() + 1), std::string::npos) << made;
        struct stat st;
        EXPECT_EQ(stat(buffer, &st), 0) << made;
        EXPECT_EQ(st.st_size, 0);
    }
    ResetSysInfoState();
}

}  // namespace
