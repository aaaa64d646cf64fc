/*
 * Exercises the option table, the joining and parsing of a command line, the parsing of
 * configuration text and the naming of the configuration file. Parsing fills an array of slots
 * indexed by option number, with the applet name in a slot of its own, and collects unknown
 * options in a linked list. Values are read back through OptionText and IsOptionSet or straight
 * from the slot. The parsers work on writable buffers, and the list has to be released with
 * FreeExtraArgs.
 */
#include "core/startup/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owns the extra argument list and the joined text. It is filled in place through a pointer, since
// a copy would share the list and both destructors would release it.
struct Parsed {
    vcErrorCode error = 0;
    vcOptionValues values{};
    vcExtraArgList extra{};
    std::string text;
    ~Parsed() { FreeExtraArgs(&extra); }
};

// Takes the same route as a real start, joining before parsing, so a case also depends on how
// JoinCommandLine quotes its arguments.
void ParseArgs(const std::vector<std::string>& args, Parsed* out) {
    std::vector<char*> argv{const_cast<char*>("vellacort")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    char joined[VC_COMMAND_LINE_SIZE];
    JoinCommandLine(static_cast<int>(argv.size()), argv.data(), joined, sizeof joined);
    out->text = joined;
    out->error = ParseCommandLine(out->text.data(), &out->values, &out->extra);
}

// Turns a missing applet into "", so that cases without one can be compared as strings.
std::string AppletOption(const Parsed& p) {
    const char* s = OptionText(p.values, VC_OPTION_APPLET_SLOT);
    return s ? s : "";
}

}  // namespace

// A row's slot equals its position counted from 1, and a row with a null name ends the table;
// inserting a row without renumbering the rest breaks this. Lookup takes a length, ignores case
// and needs the whole name, so "WIN" does not match "WINWIDTH".
TEST(OptionTable, HoldsSixtyFiveRowsInOrder) {
    int n = 0;
    for (const vcOptionDef* d = vcOptionTable; d->name; ++d) EXPECT_EQ(d->slot, ++n) << d->name;
    EXPECT_EQ(n, 65);
    EXPECT_EQ(FindOptionDef("softtimer", 9)->slot, OPT_SOFTTIMER);
    EXPECT_EQ(FindOptionDef("WinWidth", 8)->takesValue, 1);
    EXPECT_EQ(FindOptionDef("WIN", 3), nullptr);
}

TEST(CommandLine, JoinsOptionsPlainAndQuotesOtherArguments) {
    char* argv[] = {const_cast<char*>("p"), const_cast<char*>("-QUIET"), const_cast<char*>("my game.vca")};
    char out[64];
    EXPECT_EQ(JoinCommandLine(3, argv, out, sizeof out), 1);
    EXPECT_STREQ(out, "-QUIET \"my game.vca\"");
    // A line that does not fit is reported, never silently cut.
    char small[8];
    // "-QUIET " and its terminator fill the 8 bytes exactly; the second argument does not fit and
    // no part of it is written.
    EXPECT_EQ(JoinCommandLine(3, argv, small, sizeof small), 0);
    EXPECT_STREQ(small, "-QUIET ");
    // The joined line has 6 + 1 + 13 = 20 characters, so 21 bytes with the terminator are just
    // enough and 20 are too few.
    char exact[21];
    EXPECT_EQ(JoinCommandLine(3, argv, exact, sizeof exact), 1);
    EXPECT_EQ(JoinCommandLine(3, argv, exact, sizeof exact - 1), 0);
}

// An unknown option takes the next argument as its value unless that is an option too. So "-MYOPT
// 3 a.vca" still finds the applet, while "-MYOPT a.vca" uses it up and leaves none. A known option
// that lacks its value is accepted at the end of the line but is an error when another option
// follows.
TEST(CommandLine, Parses) {
    struct Case {
        std::vector<std::string> args;
        vcErrorCode error;
        std::string applet;
    };
    const Case cases[] = {
        {{"a.vca"}, 0, "a.vca"},
        {{"a.vca", "b.vca"}, ERR_ARGS, "a.vca"},
        {{"a.vca", "-TEMPDIR"}, 0, "a.vca"},
        {{"-TEMPDIR", "-QUIET", "a.vca"}, ERR_ARGS, ""},
        {{"-quiet", "a.vca"}, 0, "a.vca"},
        {{"-TEMPDIR=/x", "a.vca"}, 0, "a.vca"},
        {{"-MYOPT", "3", "a.vca"}, 0, "a.vca"},
        {{"-MYOPT", "a.vca"}, 0, ""},
        {{"-WINWIDTH"}, 0, ""},
        {{"-WINWIDTH", "100", "-TEMPDIR"}, 0, ""},
    };
    for (const Case& c : cases) {
        Parsed p;
        ParseArgs(c.args, &p);
        EXPECT_EQ(p.error, c.error) << p.text;
        // After an error the applet slot is not compared; the applet column has no effect in those
        // cases.
        if (!c.error) {
            EXPECT_EQ(AppletOption(p), c.applet) << p.text;
        }
    }
}

// Known options go to their slots whatever their case and whether the value follows a space or
// "=". Unknown ones are listed in the order given: MYOPT takes 3, and OTHER has a null value
// because -nosound follows it.
TEST(CommandLine, OptionValuesAndExtraArguments) {
    Parsed p;
    ParseArgs({"-winwidth", "50%", "-TEMPDIR=/x", "-QUIET", "-MYOPT", "3", "-OTHER", "-nosound", "a.vca"}, &p);
    ASSERT_EQ(p.error, 0);
    EXPECT_STREQ(OptionText(p.values, OPT_WINWIDTH), "50%");
    EXPECT_STREQ(OptionText(p.values, OPT_TEMPDIR), "/x");
    EXPECT_TRUE(IsOptionSet(p.values, OPT_QUIET));
    EXPECT_TRUE(IsOptionSet(p.values, OPT_NOSOUND));
    EXPECT_FALSE(IsOptionSet(p.values, OPT_FULLSCREEN));
    ASSERT_NE(p.extra.head, nullptr);
    EXPECT_STREQ(p.extra.head->name, "MYOPT");
    EXPECT_STREQ(p.extra.head->value, "3");
    ASSERT_NE(p.extra.head->next, nullptr);
    EXPECT_STREQ(p.extra.head->next->name, "OTHER");
    EXPECT_EQ(p.extra.head->next->value, nullptr);
    // The tail must be the last node, as an append there would otherwise lose entries.
    EXPECT_EQ(p.extra.tail, p.extra.head->next);
}

TEST(CommandLine, UnterminatedQuoteIsAnError) {
    std::string text = "\"a.vca";
    vcOptionValues v{};
    vcExtraArgList extra{};
    EXPECT_EQ(ParseCommandLine(text.data(), &v, &extra), ERR_ARGS);
    // An empty quoted argument is an applet name of length zero, not a missing one: the slot then
    // holds "" rather than null.
    std::string empty = "\"\"";
    EXPECT_EQ(ParseCommandLine(empty.data(), &v, &extra), 0);
    EXPECT_STREQ(OptionText(v, VC_OPTION_APPLET_SLOT), "");
    FreeExtraArgs(&extra);
}

// QUIET starts at 1 as if set on the command line, so a 0 can only come from the file, and a
// rejected text must leave the 1 alone. Yes/no words ignore case, and another nonzero number such
// as 2 is stored as 1. Section headers and comments are skipped. A name may have up to 127
// characters; 128 is a syntax error.
TEST(ConfigFile, OverridesAndSyntax) {
    struct Case {
        std::string text;
        vcErrorCode error;
        int quiet;  // expected QUIET slot after a command line that set it
    };
    const Case cases[] = {
        {"QUIET = no\n", 0, 0},
        {"QUIET = 2\n", 0, 1},
        {"quiet=YES", 0, 1},
        {"QUIET = off  \r\n", 0, 0},
        {"# comment\n[section]\n\n  \tQUIET = true\n", 0, 1},
        {"9LIVES = 1\n", ERR_INISYNTAX, 1},
        {"QUIET 1\n", ERR_INISYNTAX, 1},
        {"TEMPDIR = \"/x\ny\"\n", ERR_INISYNTAX, 1},
        {std::string(127, 'A') + " = 1\n", 0, 1},
        {std::string(128, 'A') + " = 1\n", ERR_INISYNTAX, 1},
    };
    for (const Case& c : cases) {
        vcOptionValues v{};
        v.slot[OPT_QUIET] = 1;
        vcExtraArgList extra{};
        std::string text = c.text;
        EXPECT_EQ(ParseConfigText(text.data(), &v, &extra), c.error) << c.text;
        EXPECT_EQ(v.slot[OPT_QUIET], static_cast<uintptr_t>(c.quiet)) << c.text;
        FreeExtraArgs(&extra);
    }
}

// An unquoted value keeps its inner spaces and loses the trailing ones, while quotes are removed.
// The last line needs no newline. An unknown name goes to the extra list with its case kept.
TEST(ConfigFile, Values) {
    std::string text =
        "TEMPDIR = /tmp/my dir  \n"
        "XSERVER = \":1\" \n"
        "AUDIODEVICE =\n"
        "MyOpt = hello world\n"
        "ENCODING=iso8859_1";
    vcOptionValues v{};
    vcExtraArgList extra{};
    ASSERT_EQ(ParseConfigText(text.data(), &v, &extra), 0);
    EXPECT_STREQ(OptionText(v, OPT_TEMPDIR), "/tmp/my dir");
    EXPECT_STREQ(OptionText(v, OPT_XSERVER), ":1");
    // Read straight from the slot to show that an empty value is stored as an empty string, not as
    // null.
    EXPECT_STREQ(reinterpret_cast<const char*>(v.slot[OPT_AUDIODEVICE]), "");
    EXPECT_STREQ(OptionText(v, OPT_ENCODING), "iso8859_1");
    ASSERT_NE(extra.head, nullptr);
    EXPECT_STREQ(extra.head->name, "MyOpt");
    EXPECT_STREQ(extra.head->value, "hello world");
    FreeExtraArgs(&extra);
}

// Only an extension in the last path component is replaced, from its last dot: "my.game.vca" gives
// "my.game.ini", but the dot in "dir.d/file" belongs to the directory, so ".ini" is appended.
TEST(ConfigFile, NameBesideTheApplet) {
    struct Case {
        const char* applet;
        const char* ini;
    };
    const Case cases[] = {
        {"games/space.vca", "games/space.ini"}, {"space", "space.ini"},
        {"my.game.vca", "my.game.ini"},         {"bin/player", "bin/player.ini"},
        {"dir.d/file", "dir.d/file.ini"},
    };
    for (const Case& c : cases) {
        char out[64];
        ASSERT_EQ(MakeConfigFileName(c.applet, out, sizeof out), 1);
        EXPECT_STREQ(out, c.ini);
    }
    // "longname.ini" needs 13 bytes, so 8 are too few and the call reports 0.
    char tiny[8];
    EXPECT_EQ(MakeConfigFileName("longname.vca", tiny, sizeof tiny), 0);
}
