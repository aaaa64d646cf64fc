// Catalogs from bytes built by the tests: the text grammar, IFF entries that
// lie about their lengths, conversions to the player's encoding, and the
// search for the user's language in a private current directory.
#include "libs/locale/catalog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "platform/env_guard.h"
#include "support/paths.h"

namespace {

// A catalog from the bytes, as the reader gets them (8 spare bytes).
vcCatalog* FromBytes(const std::string& bytes) {
    // The length passed on leaves out the 8 spare bytes. The block is handed over with the call:
    // the tests free only the catalog.
    auto* block = static_cast<uint8_t*>(AllocHostMem(bytes.size() + 8, 1));
    std::memcpy(block, bytes.data(), bytes.size());
    return MakeCatalog(block, bytes.size());
}

// Most significant byte first, as IFF stores numbers. The list constructor keeps zero bytes, so
// BE32(4) is four bytes long and not an empty string.
std::string BE32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The size field counts the data alone. The pad byte that brings the chunk to an even length comes
// after it and is not counted.
std::string Chunk(const std::string& id, const std::string& data) {
    std::string chunk = id + BE32(uint32_t(data.size())) + data;
    if (chunk.size() % 2) chunk += '\0';
    return chunk;
}

struct IffEntry {
    uint32_t id;
    std::string text;
};

// "FORM" "CTLG" with a version chunk long enough for the IFF form, then
// the strings chunk.
std::string IffCatalog(const std::vector<IffEntry>& entries) {
    // Each entry is id, length and text. The length includes the NUL but not the padding to a
    // multiple of 4: "five, padded" has length 13, and its entry grows from 21 to 24 bytes.
    std::string strs;
    for (const IffEntry& e : entries) {
        std::string text = e.text + '\0';
        strs += BE32(e.id) + BE32(uint32_t(text.size())) + text;
        while (strs.size() % 4) strs += '\0';
    }
    std::string body = "CTLG" + Chunk("FVER", "$VER: app.catalog 1.0 (14.12.2026) built for the catalog tests") +
                       Chunk("STRS", strs);
    // The FORM size leaves out its own 8 bytes of header. Without entries the file has 90 bytes: 8
    // for the header, 4 for CTLG, 70 for the version chunk and 8 for an empty STRS chunk.
    return "FORM" + BE32(uint32_t(body.size())) + body;
}

// Copies the texts as the parser stored them, without the conversion that a lookup does.
std::vector<std::string> Strings(vcCatalog* catalog) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < catalog->count; ++i) out.push_back(catalog->strings[i]);
    return out;
}

struct TextCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> strings;  // empty: no catalog
};

TEST(TextCatalog, LinesCommentsAndEscapesGiveTheStrings) {
    // Some results are easy to misread. A comment swallows its line end, so "abc " and "def"
    // become one string. An unknown escape such as \q leaves just the backslash and drops the
    // letter. A line of spaces is skipped if a line end follows, but counts as a string when it is
    // the last thing in the file.
    const TextCase cases[] = {
        {"blank and comment lines", "a\n\n  \n;c\nb\\nc", {"a", "b\nc"}},
        {"comment inside a line", "abc ;comment\ndef\n", {"abc def"}},
        {"backslash joins lines", "x\\\ny\nz", {"xy", "z"}},
        {"backslash before CR LF", "p\\\r\nq", {"pq"}},
        {"CR ignored", "one\r\ntwo\r\n", {"one", "two"}},
        {"escapes", "\\\\|\\t|\\\"|\\'|\\;|\\r|\\q", {"\\|\t|\"|'|;|\r|\\"}},
        {"last line of spaces", "a\n  ", {"a", "  "}},
        {"leading and trailing spaces kept", "  b  \n", {"  b  "}},
        {"backslash at the end", "a\\", {"a\\"}},
        {"short FORM is text", "FORM" + std::string(96, 'x'), {"FORM" + std::string(96, 'x')}},
        {"only blank lines", "   \n\t\n\n", {}},
        {"only comments", ";one\n;two", {}},
        {"empty file", "", {}},
    };
    for (const TextCase& c : cases) {
        vcCatalog* catalog = FromBytes(c.bytes);
        if (c.strings.empty()) {
            EXPECT_EQ(catalog, nullptr) << c.what;
            // Normally null here; if a catalog was made against expectation, it is still freed.
            FreeCatalog(catalog);
            continue;
        }
        ASSERT_NE(catalog, nullptr) << c.what;
        EXPECT_EQ(Strings(catalog), c.strings) << c.what;
        FreeCatalog(catalog);
    }
}

TEST(TextCatalog, LookupByNumberFallsBackOutsideTheStrings) {
    // Strings are numbered from 0 in line order, so 2 is the first number past the end.
    vcCatalog* catalog = FromBytes("zero\none\n");
    ASSERT_NE(catalog, nullptr);
    EXPECT_STREQ(LookupCatalogString(catalog, 1, "d"), "one");
    EXPECT_STREQ(LookupCatalogString(catalog, 2, "d"), "d");
    EXPECT_STREQ(LookupCatalogString(catalog, -1, "d"), "d");
    EXPECT_STREQ(LookupCatalogString(catalog, INT_MAX, "d"), "d");
    // The same text again comes from the cache.
    const char* first = LookupCatalogString(catalog, 0, "d");
    // EXPECT_EQ compares the two addresses here, not the characters, so an equal text in a new
    // buffer would fail.
    EXPECT_EQ(LookupCatalogString(catalog, 0, "d"), first);
    FreeCatalog(catalog);
    EXPECT_STREQ(LookupCatalogString(nullptr, 0, "fallback"), "fallback");
}

TEST(IffCatalog, EntriesAreFoundByIdAndMissingIdsFallBack) {
    // Ids are neither consecutive nor positions. Finding 9 requires the walk to skip the 3 padding
    // bytes behind the 13 bytes of entry 5.
    vcCatalog* catalog = FromBytes(IffCatalog({{1, "one"}, {5, "five, padded"}, {9, "nine"}}));
    ASSERT_NE(catalog, nullptr);
    EXPECT_STREQ(LookupCatalogString(catalog, 5, "d"), "five, padded");
    EXPECT_STREQ(LookupCatalogString(catalog, 9, "d"), "nine");
    EXPECT_STREQ(LookupCatalogString(catalog, 2, "d"), "d");
    EXPECT_STREQ(LookupCatalogString(catalog, -1, "d"), "d");
    FreeCatalog(catalog);
}

TEST(IffCatalog, RefusedWithoutVersionChunkOrStrings) {
    std::string noVersion = IffCatalog({{1, "one"}});
    // Offset 12 is the id of the first chunk, after FORM, the size and CTLG. Replacing an id by
    // one of the same length leaves all the sizes valid.
    noVersion.replace(12, 4, "XVER");
    EXPECT_EQ(FromBytes(noVersion), nullptr);
    std::string noStrings = IffCatalog({{1, "one"}});
    noStrings.replace(noStrings.find("STRS"), 4, "DATA");
    EXPECT_EQ(FromBytes(noStrings), nullptr);
}

// Every step of the walk stays inside the file, whatever the entries say.
TEST(IffCatalog, LengthsBeyondTheFileGiveTheDefault) {
    std::string file = IffCatalog({});
    // The entry is appended behind the empty STRS chunk, whose size stays 0, so the walk goes by
    // the end of the file and not by the chunk. Entry 7 claims 100000 bytes in a file of 120, and
    // looking for 8 would mean stepping over that text.
    file += BE32(7) + BE32(100000) + "tail";
    while (file.size() < 120) file += 'z';
    ASSERT_EQ(file.size(), 120u);
    vcCatalog* catalog = FromBytes(file);
    ASSERT_NE(catalog, nullptr);
    EXPECT_STREQ(LookupCatalogString(catalog, 7, "d"), "d");
    EXPECT_STREQ(LookupCatalogString(catalog, 8, "d"), "d");
    FreeCatalog(catalog);

    // A text without its NUL inside its length is cut at the length.
    std::string unterminated = IffCatalog({});
    // Four bytes of text fill the length exactly, so the lookup has to supply the end of the
    // string itself.
    unterminated += BE32(3) + BE32(4) + "abcd";
    catalog = FromBytes(unterminated);
    ASSERT_NE(catalog, nullptr);
    EXPECT_STREQ(LookupCatalogString(catalog, 3, "d"), "abcd");
    FreeCatalog(catalog);
}

TEST(CatalogEncoding, TextsComeInThePlayersEncoding) {
    // IFF texts are ISO 8859-1, text catalogs UTF-8.
    vcCatalog* iff = FromBytes(IffCatalog({{1, "caf\xe9"}}));
    vcCatalog* text = FromBytes("\xe4\xb8\xad and \xc3\xa9\n");
    ASSERT_NE(iff, nullptr);
    ASSERT_NE(text, nullptr);
    // The mode is set after the catalogs are made, so it is the lookup that converts.
    SetUtf8Mode(1);
    EXPECT_STREQ(LookupCatalogString(iff, 1, "d"), "caf\xc3\xa9");
    EXPECT_STREQ(LookupCatalogString(text, 0, "d"), "\xe4\xb8\xad and \xc3\xa9");
    FreeCatalog(iff);
    FreeCatalog(text);

    // New catalogs, since a lookup may return a text cached under the earlier mode.
    iff = FromBytes(IffCatalog({{1, "caf\xe9"}}));
    text = FromBytes("\xe4\xb8\xad and \xc3\xa9\n");
    SetUtf8Mode(0);
    EXPECT_STREQ(LookupCatalogString(iff, 1, "d"), "caf\xe9");
    // The first character does not exist in ISO 8859-1 and becomes a question mark, while the
    // second fits in one byte.
    EXPECT_STREQ(LookupCatalogString(text, 0, "d"), "? and \xe9");
    // The mode is global, so later tests need it set back.
    SetUtf8Mode(1);
    FreeCatalog(iff);
    FreeCatalog(text);
}

// A private current directory with catalog files for the test.
class CatalogSearch : public ::testing::Test {
protected:
    // ReadCatalogFile is given a bare file name, so the current directory decides what it finds.
    // It belongs to the whole process and is restored in TearDown, before dir_ is destroyed.
    void SetUp() override {
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(old_), 0); }
    // Creates each level of `dirs` in turn, first "catalogs", then "catalogs/deutsch". The results
    // of mkdir are ignored because an earlier call may have made the same directory.
    void Put(const std::string& dirs, const std::string& text) {
        std::string path = dir_.path();
        size_t start = 0;
        for (size_t slash; (slash = dirs.find('/', start)) != std::string::npos; start = slash + 1) {
            path += "/" + dirs.substr(start, slash - start);
            mkdir(path.c_str(), 0700);
        }
        path += "/" + dirs.substr(start);
        mkdir(path.c_str(), 0700);
        vctest::WriteFile(path + "/app.catalog", text);
    }
    std::string Found() {
        vcCatalog* catalog = ReadCatalogFile("app.catalog");
        // The text is copied into a std::string before the catalog that holds it is freed.
        std::string text = catalog ? LookupCatalogString(catalog, 0, "") : "(none)";
        FreeCatalog(catalog);
        return text;
    }

    vctest::TempDir dir_;
    char old_[4096];
};

TEST_F(CatalogSearch, TheLanguageOfLangChoosesTheDirectory) {
    // The files are added from the lowest rank to the highest and stay in place, so each new one
    // has to win over all those before it: "Catalogs" beats "catalogs", and within each the
    // English name beats the native one.
    Put("catalogs/deutsch", "lower native\n");
    {
        EnvGuard lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(Found(), "lower native");
        Put("catalogs/german", "lower english\n");
        EXPECT_EQ(Found(), "lower english");
        Put("Catalogs/deutsch", "upper native\n");
        EXPECT_EQ(Found(), "upper native");
        Put("Catalogs/german", "upper english\n");
        EXPECT_EQ(Found(), "upper english");
    }
    // English is built in, and so is the language of an unset or unknown LANG.
    for (const char* lang : {"en_GB.UTF-8", "C", "xx_YY", static_cast<const char*>(nullptr)}) {
        EnvGuard guard("LANG", lang);
        EXPECT_EQ(Found(), "(none)") << (lang ? lang : "unset");
    }
    // A language without a directory of its own does not fall back to the German files that are
    // still there.
    EnvGuard french("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(Found(), "(none)");
}

}  // namespace
