// The string commands that measure, cut, search and compare, each family a
// table of cases run with the default encoding UTF-8 and ISO 8859-1; an
// explicit encoding argument wins over the default.
#include "libs/library_fixture.h"

#include "core/text/encoding.h"

namespace libtest {
namespace {

// Runs the string commands on short texts, many with an accented letter whose two UTF-8 bytes make
// character and byte counts differ. Rows go to RunCases; where a row has two result lists, the
// first is for UTF-8 and the second for ISO 8859-1, and a single list must hold under both. In
// arguments 1 selects UTF-8 and 0 selects ISO 8859-1. Tests that read tables or compare by text
// mode call the commands directly and set the encoding or mode themselves, so the order of those
// settings matters within them.
const std::string E_ACUTE_UP = "\xC3\x89";   // É
const std::string INVALID = "\xC0\x80";      // overlong NUL
const std::string NBSP = "\xC2\xA0";
// Beyond ISO 8859-1, so it shows what commands do with a character that has no single-byte form.
const std::string EURO = "\xE2\x82\xAC";

class StringCommands : public LibraryTest {};

TEST_F(StringCommands, LengthsOffsetsAndValidation) {
    // byteoffset goes from characters to bytes and charoffset back; byte 1 of "éa" lies inside é
    // and so belongs to character 0. validatestr returns 1 and the length in characters, or 0 and
    // the place of the first bad sequence; ISO 8859-1 accepts every byte and gives -1 for the
    // length. ED A0 80 encodes a surrogate and F4 90 80 80 a code above 0x10FFFF, both invalid.
    // "\x80\x80" "a" is split because "a" would be read as another hex digit.
    RunCases({
        {"strlen", {E_ACUTE}, {1}, {2}},
        {"strlen", {HELLO}, {5}, {6}},
        {"strlen", {E_ACUTE, 0}, {2}},
        {"strlen", {INVALID}, {Err{ERR_INVALIDUTF8ARG}}, {2}},
        {"strlen", {std::string("a\0b", 3)}, {3}},
        {"bytelen", {E_ACUTE}, {2}},
        {"charwidth", {"a" + E_ACUTE, 1}, {2}, {1}},
        {"charwidth", {"a" + EURO, 1}, {3}, {1}},
        {"charwidth", {"a", 1}, {Err{ERR_WRONGUSAGE}}},
        {"charwidth", {"", 0}, {Err{ERR_WRONGUSAGE}}},
        {"byteoffset", {E_ACUTE + "a", 1}, {2}, {1}},
        {"byteoffset", {E_ACUTE + "a", 2}, {Err{ERR_WRONGUSAGE}}, {2}},
        {"byteoffset", {E_ACUTE + "a", -1}, {Err{ERR_WRONGUSAGE}}},
        {"charoffset", {E_ACUTE + "a", 1}, {0}, {1}},
        {"charoffset", {E_ACUTE + "a", 2}, {1}, {2}},
        {"charoffset", {E_ACUTE + "a", 3}, {Err{ERR_WRONGUSAGE}}},
        {"charoffset", {"\x80\x80" "a", 1}, {0}, {1}},
        {"validatestr", {INVALID}, {0, 0}, {1, -1}},
        {"validatestr", {"a" + E_ACUTE}, {1, 2}, {1, -1}},
        {"validatestr", {"ab\xED\xA0\x80"}, {0, 2}, {1, -1}},
        {"validatestr", {"a\xF4\x90\x80\x80"}, {0, 1}, {1, -1}},
        {"validatestr", {INVALID, 1}, {0, 0}},
    });
}

TEST_F(StringCommands, ConversionBetweenEncodings) {
    // The second argument is the source encoding, the third the target. A character that the
    // target lacks becomes one "?", whatever its byte count. With the same encoding on both sides
    // the text is returned as it is, without validation, so INVALID passes.
    RunCases({
        {"convertstr", {E_ACUTE, ENCODING_UTF8, ENCODING_ISO8859_1}, {"\xE9"}},
        {"convertstr", {"\xE9", ENCODING_ISO8859_1, ENCODING_UTF8}, {E_ACUTE}},
        {"convertstr", {std::string("a\0\xE9", 3), 0, 1}, {std::string("a\0", 2) + E_ACUTE}},
        {"convertstr", {EURO + "x", 1, 0}, {"?x"}},
        {"convertstr", {INVALID, 1, 1}, {INVALID}},
        {"convertstr", {"x", 2, 0}, {Err{ERR_TEXTCONVERT}}},
    });
}

TEST_F(StringCommands, CodesOfCharacters) {
    // The same é is code 233 as a character, but its first byte is 195 and its second 169. chr is
    // limited by the encoding: 0x20AC fits UTF-8 only, and 0x110000 is one past the last Unicode
    // code point. bytechr takes 0 to 255 under either default, and its zero byte counts as a
    // string of length one.
    RunCases({
        {"asc", {E_ACUTE}, {233}, {195}},
        {"asc", {"a" + E_ACUTE, 1}, {233}, {195}},
        {"asc", {""}, {0}},
        {"asc", {"ab", 5}, {Err{ERR_WRONGUSAGE}}},
        {"asc", {E_ACUTE, 0, 0}, {195}},
        {"chr", {233}, {E_ACUTE}, {"\xE9"}},
        {"chr", {0x20AC}, {EURO}, {Err{ERR_WRONGUSAGE}}},
        {"chr", {0}, {Err{ERR_WRONGUSAGE}}, {""}},
        {"chr", {0x110000}, {Err{ERR_WRONGUSAGE}}},
        {"chr", {-1}, {Err{ERR_WRONGUSAGE}}},
        {"byteasc", {E_ACUTE, 1}, {169}},
        {"byteasc", {"a", 1}, {Err{ERR_WRONGUSAGE}}},
        {"bytechr", {0}, {std::string(1, '\0')}},
        {"bytechr", {255}, {"\xFF"}},
        {"bytechr", {256}, {Err{ERR_WRONGUSAGE}}},
    });
}

TEST_F(StringCommands, CharacterClasses) {
    // The test looks at one character, the first unless a position is given, and a position at the
    // end is an error. Under ISO 8859-1 only the first byte counts: NBSP starts with C2, a letter
    // and no space, and INVALID starts with C0, also a letter, so isalpha gives 1.
    RunCases({
        {"isalpha", {E_ACUTE}, {1}},
        {"islower", {E_ACUTE}, {1}, {0}},  // byte C3 is "Ã"
        {"isupper", {E_ACUTE_UP}, {1}},
        {"isdigit", {"a5", 1}, {1}},
        {"isdigit", {"a"}, {0}},
        {"isspace", {" "}, {1}},
        {"isspace", {NBSP}, {1}, {0}},
        {"ispunct", {"!"}, {1}},
        {"iscntrl", {"\t"}, {1}},
        {"isxdigit", {"f"}, {1}},
        {"isxdigit", {"g"}, {0}},
        {"isprint", {" "}, {1}},
        {"isgraph", {" "}, {0}},
        {"isalnum", {"_"}, {0}},
        {"isalnum", {"7"}, {1}},
        {"isalpha", {"ab", 2}, {Err{ERR_WRONGUSAGE}}},
        {"isalpha", {""}, {Err{ERR_WRONGUSAGE}}},
        {"isalpha", {INVALID}, {Err{ERR_INVALIDUTF8ARG}}, {1}},
    });
}

TEST_F(StringCommands, Cutting) {
    // midstr accepts a negative position and clips: from -2 with length 3 the window covers -2, -1
    // and 0, which leaves "a". The row with 1e300 has its window end exactly at 0 and shows that
    // huge values must not overflow on the way to an index. unmidstr, unleftstr and unrightstr
    // refuse negative numbers instead. unleftstr removes from the right end and unrightstr from
    // the left, so what remains is the left or the right part.
    RunCases({
        {"leftstr", {HELLO, 2}, {"h" + E_ACUTE}, {"h\xC3"}},
        {"leftstr", {"abc", 0}, {""}},
        {"leftstr", {"abc", 10}, {"abc"}},
        {"rightstr", {HELLO, 4}, {E_ACUTE + "llo"}, {"\xA9llo"}},
        {"rightstr", {"abc", -1}, {""}},
        {"rightstr", {"abc", 9}, {"abc"}},
        {"midstr", {"abcdef", 4, 10}, {"ef"}},
        {"midstr", {"abcdef", 6}, {""}},
        {"midstr", {"abcdef", 2}, {"cdef"}},
        {"midstr", {"abcdef", 2, 0}, {""}},
        {"midstr", {"abcdef", 1, -5}, {""}},
        {"midstr", {HELLO, 1, 2}, {E_ACUTE + "l"}, {E_ACUTE}},
        // A negative position: what of the window lies inside the string.
        {"midstr", {"abcdef", -2, 3}, {"a"}},
        {"midstr", {"abcdef", -2, 2}, {""}},
        {"midstr", {"abcdef", -2}, {"abcdef"}},
        {"midstr", {"abcdef", -1e300, 1e300}, {""}},
        {"unleftstr", {"abcdef", 2}, {"abcd"}},
        {"unleftstr", {"abcdef", 10}, {""}},
        {"unleftstr", {"abcdef", -1}, {Err{ERR_WRONGUSAGE}}},
        {"unrightstr", {"abcdef", 2}, {"cdef"}},
        {"unrightstr", {HELLO, 2}, {"llo"}, {E_ACUTE.substr(1) + "llo"}},
        {"unrightstr", {"abcdef", -1}, {Err{ERR_WRONGUSAGE}}},
        {"unmidstr", {"abcdef", 1, 2}, {"adef"}},
        {"unmidstr", {"abcdef", 4, 10}, {"abcd"}},
        {"unmidstr", {"abcdef", 1, 0}, {"abcdef"}},
        // A position at or past the end removes nothing.
        {"unmidstr", {"abcdef", 6, 1}, {"abcdef"}},
        {"unmidstr", {"abcdef", 1e12, 1}, {"abcdef"}},
        {"unmidstr", {HELLO, 1, 1}, {"hllo"}, {"h\xA9llo"}},
        {"unmidstr", {"abc", -1, 1}, {Err{ERR_WRONGUSAGE}}},
        {"unmidstr", {"abc", 1, -1}, {Err{ERR_WRONGUSAGE}}},
    });
}

TEST_F(StringCommands, JoiningAndRepeating) {
    // With 1 as the fourth argument, insertstr overwrites as many characters as it inserts: "XY"
    // at 1 in "abcdef" replaces "bc". A position past the end appends. reversestr turns characters
    // round, not bytes, in UTF-8, so é keeps its byte order, and it does not reject a broken
    // sequence. Repeating two bytes 3e9 times would need 6e9 bytes and must fail with ERR_MEM.
    RunCases({
        {"insertstr", {"abc", "XY", 1}, {"aXYbc"}},
        {"insertstr", {"abc", "XY", 1, 1}, {"aXY"}},
        {"insertstr", {"abcdef", "XY", 1, 1}, {"aXYdef"}},
        {"insertstr", {"abc", "XY", 10}, {"abcXY"}},
        {"insertstr", {"abc", "XY", 10, 1}, {"abcXY"}},
        {"insertstr", {"", "XY", 0}, {"XY"}},
        {"insertstr", {"abc", "", 1}, {"abc"}},
        {"insertstr", {HELLO, "X", 2}, {"h" + E_ACUTE + "Xllo"}, {"h\xC3X\xA9llo"}},
        {"insertstr", {"abc", "XY", -1}, {Err{ERR_WRONGUSAGE}}},
        {"addstr", {"a", std::string("\0b", 2)}, {std::string("a\0b", 3)}},
        {"repeatstr", {"ab", 3}, {"ababab"}},
        {"repeatstr", {"ab", 0}, {""}},
        {"repeatstr", {"abc", 1001}, {[] {
             std::string s;
             // Builds the 3003 expected characters by plain appending, independent of the command
             // under test.
             for (int i = 0; i < 1001; ++i) s += "abc";
             return s;
         }()}},
        {"repeatstr", {"", 5}, {""}},
        {"repeatstr", {"ab", -1}, {Err{ERR_WRONGUSAGE}}},
        {"repeatstr", {"ab", 3e9}, {Err{ERR_MEM}}},
        {"reversestr", {HELLO}, {"oll" + E_ACUTE + "h"}, {"oll\xA9\xC3h"}},
        {"reversestr", {"a\xC3"}, {"\xC3" "a"}},
    });
}

TEST_F(StringCommands, TrimmingAndCase) {
    const std::string I_DOT = "\xC4\xB0";  // İ, whose lower case is a plain i
    // The last argument of trimstr picks the side, 0 for the left and 1 for the right, and the
    // second must be exactly one character; é is two under ISO 8859-1 and is refused there.
    // Changing case can change the byte length, as İ shrinks from two bytes to one. Under ISO
    // 8859-1 each byte is mapped alone: C4 becomes E4, and B0 stays because it is no letter.
    RunCases({
        {"trimstr", {"xxaxx", "x", 0}, {"axx"}},
        {"trimstr", {"xxaxx", "x", 1}, {"xxa"}},
        {"trimstr", {"xxx", "x", 1}, {""}},
        {"trimstr", {"xxa", "xy", 0}, {Err{ERR_WRONGUSAGE}}},
        {"trimstr", {"xxa", "", 0}, {Err{ERR_WRONGUSAGE}}},
        {"trimstr", {E_ACUTE + E_ACUTE + "a" + E_ACUTE, E_ACUTE, 0}, {"a" + E_ACUTE}, {Err{ERR_WRONGUSAGE}}},
        {"trimstr", {E_ACUTE + "a" + E_ACUTE, E_ACUTE, 1}, {E_ACUTE + "a"}, {Err{ERR_WRONGUSAGE}}},
        {"stripstr", {"  a b \t\n"}, {"a b"}},
        {"stripstr", {" \r\n"}, {""}},
        {"emptystr", {" \t\v\f"}, {1}},
        {"emptystr", {""}, {1}},
        {"emptystr", {" a"}, {0}},
        {"lowerstr", {"\xC3\x80" "BC"}, {"\xC3\xA0" "bc"}, {"\xE3\x80" "bc"}},
        {"lowerstr", {I_DOT + "X"}, {"ix"}, {"\xE4\xB0x"}},
        {"upperstr", {HELLO}, {"H" + E_ACUTE_UP + "LLO"}, {"H\xC3\xA9LLO"}},
        {"upperstr", {std::string("a\0b", 3)}, {std::string("A\0B", 3)}},
        {"upperstr", {"\xE9", 0}, {"\xC9"}},
        {"upperstr", {INVALID}, {Err{ERR_INVALIDUTF8ARG}}, {INVALID}},
    });
}

TEST_F(StringCommands, Searching) {
    // Both words differ only in case, and the second starts at character 6 but byte 7, since É
    // takes two bytes.
    const std::string school = E_ACUTE_UP + "COLE " + E_ACUTE + "cole";
    // The third argument is 0 to ignore case, the fourth the start position. Ignoring case,
    // "école" is found at 0 in UTF-8, but at 7 under ISO 8859-1, where the second bytes 89 and A9
    // are no case pair. Matches do not overlap: "aa" counts twice in "aaaa". An empty search text
    // is never found, counted, replaced or accepted as a prefix, and a start at the end of the
    // text finds nothing without an error.
    RunCases({
        {"findstr", {"hello world", "WORLD", 0}, {6}},
        {"findstr", {"hello world", "WORLD"}, {-1}},
        {"findstr", {"h" + E_ACUTE + "llo w" + E_ACUTE, "w"}, {6}, {7}},
        {"findstr", {"abcabc", "b", 1, 2}, {4}},
        {"findstr", {"abcabc", "b", 1, 6}, {-1}},
        {"findstr", {"abcabc", "b", 1, -1}, {Err{ERR_WRONGUSAGE}}},
        {"findstr", {"abc", ""}, {-1}},
        {"findstr", {"", "a"}, {-1}},
        {"findstr", {std::string("a\0b", 3), "b"}, {2}},
        {"findstr", {school, E_ACUTE + "cole", 0}, {0}, {7}},
        {"findstr", {school, E_ACUTE + "COLE", 0, 1}, {6}, {7}},
        {"countstr", {"aaaa", "aa"}, {2}},
        {"countstr", {"aAaA", "aa", 0}, {2}},
        {"countstr", {"abab", "b", 1, 2}, {1}},
        {"countstr", {"", "a"}, {0}},
        {"countstr", {"a", ""}, {0}},
        {"replacestr", {"aaaa", "aa", "b"}, {"bb"}},
        {"replacestr", {"abcabc", "b", "X", 1, 2}, {"abcaXc"}},
        {"replacestr", {"abc", "", "X"}, {"abc"}},
        {"replacestr", {"Hello HELLO", "hello", "bye", 0}, {"bye bye"}},
        {"replacestr", {HELLO, "l", E_ACUTE}, {"h" + E_ACUTE + E_ACUTE + E_ACUTE + "o"}},
        {"replacestr", {"abc", "b", "X", 1, -1}, {Err{ERR_WRONGUSAGE}}},
        {"startswith", {"hello", "he"}, {1}},
        {"startswith", {"hello", "He"}, {0}},
        {"startswith", {"hello", "He", 0}, {1}},
        {"startswith", {"hello", ""}, {0}},
        {"startswith", {"hello", std::string("\0h", 2)}, {0}},
        {"startswith", {"he", "hello"}, {0}},
        {"startswith", {E_ACUTE_UP + "a", E_ACUTE + "A", 0}, {1}, {0}},
        {"endswith", {"hello", "LO", 0}, {1}},
        {"endswith", {"hello", "lo"}, {1}},
        {"endswith", {"hello", "xhello"}, {0}},
        {"endswith", {"a" + E_ACUTE_UP, E_ACUTE, 0}, {1}, {0}},
    });
}

TEST_F(StringCommands, TablesOfCharacterCodes) {
    for (int encoding : {ENCODING_UTF8, ENCODING_ISO8859_1}) {
        SetDefaultEncoding(encoding);
        Ok("strtoarray", {"a" + E_ACUTE});
        // The command ends its table with a 0 entry, which is checked as well; the indices start
        // at 0.
        std::vector<double> expected = encoding == ENCODING_UTF8 ? std::vector<double>{97, 233, 0}
                                                                 : std::vector<double>{97, 195, 169, 0};
        for (size_t i = 0; i < expected.size(); ++i) {
            GetTableIndexRaw(L, 1, static_cast<int>(i));
            EXPECT_EQ(GetNumber(L, -1), expected[i]) << encoding << " entry " << i;
            // Drops the entry just read, so the table is on top again when Keep takes it.
            SetStackTop(L, -2);
        }
        Kept codes = Keep();
        // Turns the codes back under the same default encoding, so the round trip must restore the
        // bytes of é in both modes.
        Ok("arraytostr", {codes});
        EXPECT_EQ(Str(1), "a" + E_ACUTE);
    }
    // The codes end at the first entry that is not a number or is 0.
    NewTable(L);
    // The 65 lies behind the 0 and must not appear in the result.
    const double codes[] = {72, 0x20AC, 0, 65};
    for (int i = 0; i < 4; ++i) {
        PushNumber(L, codes[i]);
        SetTableIndexRaw(L, -2, i);
    }
    Kept table = Keep();
    // Needed because the loop above left ISO 8859-1 as the default, under which the euro code
    // would lose its high byte.
    SetDefaultEncoding(ENCODING_UTF8);
    Ok("arraytostr", {table});
    EXPECT_EQ(Str(1), "H" + EURO);
    // With ISO 8859-1 only the low byte of a code is kept: 0x20AC becomes 0xAC.
    Ok("arraytostr", {table, 0});
    EXPECT_EQ(Str(1), "H\xAC");
    NewTable(L);
    PushNumber(L, 0x110000);
    SetTableIndexRaw(L, -2, 0);
    EXPECT_EQ(Call("arraytostr", {Keep()}), ERR_WRONGUSAGE);
}

TEST_F(StringCommands, SplittingIntoPieces) {
    struct Split {
        std::string s, sep;
        int merge;
        std::vector<std::string> pieces;
    };
    // Merging joins a run of adjacent separators into one but keeps the empty pieces at the two
    // ends, so ",a,,b," gives four pieces instead of five. An empty text still yields one empty
    // piece. The separator may be longer than one character or a zero byte.
    const Split cases[] = {
        {",a,,b,", ",", 0, {"", "a", "", "b", ""}},
        {",a,,b,", ",", 1, {"", "a", "b", ""}},
        {"abc", ",", 0, {"abc"}},
        {"", ",", 0, {""}},
        {"a<>b<><>c", "<>", 1, {"a", "b", "c"}},
        {std::string("a\0b", 3), std::string(1, '\0'), 0, {"a", "b"}},
    };
    for (const Split& c : cases) {
        Ok("splitstr", {c.s, c.sep, c.merge});
        // Stops the test unless there are exactly two results, the table and the count, because
        // the checks below read both.
        ASSERT_EQ(GetStackTop(L), 2);
        EXPECT_EQ(Num(2), static_cast<double>(c.pieces.size())) << c.s;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            GetTableIndexRaw(L, 1, static_cast<int>(i));
            EXPECT_EQ(Str(-1), c.pieces[i]) << c.s << " piece " << i;
            SetStackTop(L, -2);
        }
        // The entry after the last piece must be nil, so a table with more pieces than the count
        // would be caught.
        GetTableIndexRaw(L, 1, static_cast<int>(c.pieces.size()));
        EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
    }
    EXPECT_EQ(Call("splitstr", {"abc", ""}), ERR_WRONGUSAGE);
}

// The order follows the program's text mode: collation in UTF-8 mode (a
// letter with an accent sorts beside its base letter), bytes otherwise.
TEST_F(StringCommands, ComparisonFollowsTheTextMode) {
    struct Order {
        std::string a, b;
        int caseSensitive;
        int utf8Sign, isoSign;
    };
    // é sorts beside e, before "f", by collation, but its first byte 195 is greater than the 102
    // of "f", so the sign flips between the modes.
    const Order cases[] = {
        {"a", "b", 1, -1, -1},
        {"b", "a", 1, 1, 1},
        {"abc", "abc", 1, 0, 0},
        {"abc", "ABC", 0, 0, 0},
        {E_ACUTE, "f", 1, -1, 1},
    };
    // Only the sign of the result is compared, so the command may return any negative or positive
    // number.
    auto sign = [](double v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (int utf8Mode : {1, 0}) {
        SetUtf8Mode(utf8Mode);
        for (const Order& c : cases) {
            Ok("comparestr", {c.a, c.b, c.caseSensitive, 0});
            EXPECT_EQ(sign(Num(1)), utf8Mode ? c.utf8Sign : c.isoSign) << c.a << " / " << c.b;
        }
    }
    // The loop ended in byte mode, so UTF-8 is set again before the check that invalid text is
    // refused.
    SetUtf8Mode(1);
    EXPECT_EQ(Call("comparestr", {INVALID, "a"}), ERR_INVALIDUTF8ARG);
}

TEST_F(StringCommands, ArgumentChecks) {
    // Too few arguments, too many and a wrong type each have their own error code, and a wrong
    // type names the type that was expected. trimstr has no default for its side, so two arguments
    // are not enough.
    RunCases({
        {"strlen", {}, {Err{ERR_MISSINGPARAMTR}}},
        {"strlen", {"a", 1, 2}, {Err{ERR_TOOMANYARGS}}},
        {"leftstr", {"a", "x"}, {Err{ERR_NUMEXPECTED}}},
        {"findstr", {Nil{}, "x"}, {Err{ERR_STREXPECTED}}},
        {"arraytostr", {"x"}, {Err{ERR_TABEXPECTED}}},
        {"trimstr", {"a", "a"}, {Err{ERR_MISSINGPARAMTR}}},
    });
    EXPECT_EQ(Call("strlen", {INVALID, 1}), ERR_INVALIDUTF8ARG);
    // The message carries the number of the faulty argument, here the first.
    EXPECT_EQ(Message(ERR_INVALIDUTF8ARG), "Invalid UTF-8 string in argument 1!");
}

}  // namespace
}  // namespace libtest
