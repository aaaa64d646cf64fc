/*
 * Checks how an error code becomes the text shown to the user. The formatter combines a message,
 * built in, registered at run time or replaced by a catalog, with the shared error string and
 * argument index, so tests set those two before calling Format. Much of the coverage guards one
 * rule: text from scripts, catalogs or file names is never handed on as a printf format.
 * Registered names and the catalog are global too, which is why the fixture clears them around its
 * tests.
 */
#include "core/errors/error_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors/error_names.h"
#include "core/errors/error_state.h"
#include "core/errors/error_table.h"
#include "core/errors/message_text.h"
#include "support/paths.h"

namespace {

class ErrorMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ResetErrorState();
        FreeErrorNames();
        SetMessageCatalog(nullptr, nullptr);
    }
    // Clearing again afterwards matters for the MessageText tests below, which have no fixture and
    // expect the built-in texts.
    void TearDown() override { SetUp(); }

    static std::string Format(vcErrorCode code) {
        char buffer[1024];
        FormatErrorMessage(code, buffer, sizeof buffer);
        return buffer;
    }
};

// Keeps a message on one line of the golden file. Backslashes are doubled as well, so a real line
// break and a literal \n in a message stay distinguishable.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

// Every code of the table formatted with one buffer text and one index.
// VC_UPDATE_GOLDEN=1 rewrites the golden file instead of comparing.
TEST_F(ErrorMessages, EveryCodeMatchesGoldenFile) {
    // These two values are baked into the golden file; changing either means regenerating it.
    SetErrorString("/home/u/pics/a.png");
    SetErrorArgIndex(7);
    size_t count = 0;
    const vcErrorTableRow* rows = ErrorTableRows(&count);
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += std::to_string(rows[i].code) + "\t" + rows[i].name + "\t" +
               Escape(Format(rows[i].code)) + "\n";
    }
    const std::string path = vctest::SourceDir() + "/tests/fixtures/error_messages.golden";
    const char* update = getenv("VC_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the file, and the test then counts as skipped rather than
    // passed.
    if (update && strcmp(update, "1") == 0) {
        vctest::WriteFile(path, out);
        GTEST_SKIP() << "rewrote " << path;
    }
    EXPECT_EQ(out, vctest::ReadFile(path)) << "rerun with VC_UPDATE_GOLDEN=1 to regenerate";
}

TEST_F(ErrorMessages, FillsBufferAndIndex) {
    struct Case {
        vcErrorCode code;
        const char* buffer;
        int32_t index;
        const char* expected;
    };
    // A null expected text means only that the whole path must appear somewhere in the message.
    // For the buffer codes the buffer is the message itself, where %% shrinks to %; for
    // ERR_UNKNOWNCMD it is inserted untouched, so its %% survives.
    const Case cases[] = {
        {ERR_NONE, "x", 0, "No error occurred!"},
        {ERR_MEM, "x", 0, "Out of memory!"},
        {ERR_UNKNOWNCMD, "DisplayBrush", 0, "Unknown command DisplayBrush !"},
        // 1045 names the file part only, 1052 the whole path.
        {ERR_READFILE, "/home/u/pics/a.png", 0, "Cannot read file a.png !"},
        {ERR_WRITEFILE, "/home/u/pics/a.png", 0, nullptr},
        {ERR_FINDICON, "x", 12, "Could not find icon 12!"},
        // The buffer codes show the buffer; it is never a format.
        {ERR_OPENFONT, "Cannot open font %s%n with size 5!", 3, "Cannot open font %s%n with size 5!"},
        {ERR_ERRORCALLED, "50%% done", 0, "50% done"},
        {ERR_CONFIG2, "bad line 3", 0, "bad line 3"},
        // A % sign in the substituted text stays as it is.
        {ERR_UNKNOWNCMD, "a%sb%%", 0, "Unknown command a%sb%% !"},
        // Result counts and codes the table does not list.
        {5, "x", 0, "Unknown error code!"},
        {-1, "x", 0, "Unknown error code!"},
        {1603, "x", 0, "Unknown error code!"},
        {ERR_FIRSTNAMED, "x", 0, "Unknown error code!"},
    };
    for (const Case& c : cases) {
        SetErrorString(c.buffer);
        SetErrorArgIndex(c.index);
        std::string got = Format(c.code);
        if (c.expected) {
            EXPECT_EQ(got, c.expected) << c.code;
        } else {
            EXPECT_NE(got.find("/home/u/pics/a.png"), std::string::npos) << got;
        }
    }
}

TEST_F(ErrorMessages, PatternMessagesPrintOnePercent) {
    EXPECT_EQ(Format(ERR_MALFORMPAT1), "Malformed pattern! (ends with \"%\")");
    EXPECT_EQ(Format(ERR_MISSINGOPBRACK), "Missing \"[\" after \"%f\" in pattern!");
}

// Registered names get consecutive codes from 1630, and FreeErrorNames starts the numbering over.
// A name with a single %s takes the error string, while one with unsupported or repeated
// placeholders is shown as written.
TEST_F(ErrorMessages, RegisteredNames) {
    EXPECT_EQ(RegisterErrorName("First"), 1630);
    EXPECT_EQ(RegisterErrorName("Bad %s%s or %n"), 1631);
    EXPECT_EQ(RegisterErrorName("100%% of %s"), 1632);
    SetErrorString("it");
    EXPECT_EQ(Format(1630), "First");
    EXPECT_EQ(Format(1631), "Bad %s%s or %n");
    EXPECT_EQ(Format(1632), "100% of it");
    EXPECT_EQ(Format(1633), "Unknown error code!");
    FreeErrorNames();
    EXPECT_EQ(Format(1630), "Unknown error code!");
    EXPECT_EQ(RegisterErrorName("Again"), 1630);
}

TEST_F(ErrorMessages, OutputIsBounded) {
    SetErrorString(std::string(1023, 'n').c_str());
    char small[12];
    // Filling with X makes a missing terminator visible. Twelve bytes hold 11 characters and the
    // NUL, hence "Unknown com".
    memset(small, 'X', sizeof small);
    FormatErrorMessage(ERR_UNKNOWNCMD, small, sizeof small);
    EXPECT_STREQ(small, "Unknown com");
    FormatErrorMessage(ERR_ERRORCALLED, small, sizeof small);
    EXPECT_STREQ(small, "nnnnnnnnnnn");
}

// A linked file name carries offset, size, stored name and applet path. The message shows only the
// file part of what stands between * and ?, here a.png, and "unknown" when the name can't be
// parsed.
TEST_F(ErrorMessages, LinkedFileNamesShowTheirStoredName) {
    SetErrorString(":::chunk120:44*pics/a.png?/tmp/app.vca");
    EXPECT_EQ(Format(ERR_READFILE), "Cannot read file a.png !");
    EXPECT_EQ(Format(ERR_UNKNOWNCMD), "Unknown command a.png !");
    SetErrorString(":::chunk-broken");
    EXPECT_EQ(Format(ERR_READFILE), "Cannot read file unknown !");
    // Without a %s the buffer is not looked at.
    EXPECT_EQ(Format(ERR_MEM), "Out of memory!");
}

// Stands in for a catalog. Returning builtin for other ids leaves their texts unchanged, as
// ERR_USERABORT shows below.
const char* Translate(void*, int32_t id, const char* builtin) {
    if (id == 402) return "Fehler";
    if (id == ERR_UNKNOWNCMD) return "Befehl %s%n unbekannt";
    if (id == ERR_MEM) return "Kein Speicher (%d%%)";
    return builtin;
}

TEST_F(ErrorMessages, CatalogReplacesTextsButIsNeverAFormat) {
    SetMessageCatalog(Translate, nullptr);
    SetErrorString("x");
    SetErrorArgIndex(4);
    EXPECT_STREQ(GetMessageText(MSG_ERROR), "Fehler");
    // The %n makes the whole text unfit as a template, so even its %s stays. The next text has one
    // %d and a %%, so the index 4 is filled in.
    EXPECT_EQ(Format(ERR_UNKNOWNCMD), "Befehl %s%n unbekannt");
    EXPECT_EQ(Format(ERR_MEM), "Kein Speicher (4%)");
    EXPECT_EQ(Format(ERR_USERABORT), "User abort!");
}

// Ids without a text give null here, whereas FormatErrorMessage falls back to "Unknown error
// code!".
TEST(MessageText, BuiltinIds) {
    struct Case { int32_t id; const char* text; };
    const Case cases[] = {
        {0, "No error occurred!"},
        {91, "Unknown error code!"},
        {95, "done"},
        {108, "failed"},
        {781, "Select Vellacort applet to run"},
        {1000, "Out of memory!"},
        {1064, nullptr},
        {90, nullptr},
        {999, nullptr},
        {1630, nullptr},
    };
    for (const Case& c : cases) {
        const char* text = GetMessageText(c.id);
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.id;
        } else {
            EXPECT_EQ(text, nullptr) << c.id;
        }
    }
}

// A text serves as a template only if it holds at most one %s, at most one %d and otherwise just
// %%. Anything else, such as a second %s, %x or a lone trailing %, makes the whole text be copied
// unchanged. The order of %s and %d is free, and a null string counts as empty.
TEST(MessageText, FormatSubstitutesLiterally) {
    struct Case { const char* text; const char* str; int32_t number; const char* expected; };
    const Case cases[] = {
        {"Cannot open font %s with size %d!", "Sans", 12, "Cannot open font Sans with size 12!"},
        {"%d then %s", "a", -3, "-3 then a"},
        {"two %s %s", "a", 0, "two %s %s"},
        {"two %d %d", "a", 0, "two %d %d"},
        {"%s%n", "a", 0, "%s%n"},
        {"%x and %s", "a", 0, "%x and %s"},
        {"100%%", "a", 0, "100%"},
        {"trailing %", "a", 0, "trailing %"},
        {"%%s stays", "a", 0, "%s stays"},
        {"null %s", nullptr, 0, "null "},
    };
    for (const Case& c : cases) {
        char out[128];
        FormatMessageText(out, sizeof out, c.text, c.str, c.number);
        EXPECT_STREQ(out, c.expected) << c.text;
    }
}

}  // namespace
