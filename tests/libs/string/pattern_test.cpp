// The pattern language through its four commands, in both encodings: what a
// pattern matches, the results of each command, replacements and every
// error of a malformed or too complex pattern.
#include "libs/library_fixture.h"

namespace libtest {
namespace {

// Checks pattern matching by running the find, replace and iterate commands on short subjects and
// comparing positions, captures, replaced text and error codes. Most cases are table rows for
// RunCases; a row with two result lists gives the UTF-8 one first and the ISO 8859-1 one second,
// and a single list holds for both. patternfindstr returns a function instead of results, so
// Iterate keeps that function in the registry and calls it until it returns nothing. Replacement
// by function uses the small native callbacks further down, which are wrapped as closures and
// passed in as arguments.
class Patterns : public LibraryTest {
public:
    // Every result of calling the iterator made by PatternFindStr until it
    // gives nothing, each call's results joined by "|".
    std::vector<std::string> Iterate(const std::vector<Arg>& args) {
        std::vector<std::string> found;
        if (Call("patternfindstr", args) != 0) {
            ADD_FAILURE() << "patternfindstr failed";
            return found;
        }
        // Held by a registry reference, since the loop empties the stack before each call and
        // would otherwise lose the function.
        Kept iterator = Keep();
        // Bounds an iterator that never finishes, for example one that does not move on after an
        // empty match. A subject with 100 or more matches would also fail here.
        for (int guard = 0; guard < 100; ++guard) {
            SetStackTop(L, 0);
            GetTableIndexRaw(L, VM_REGISTRYINDEX, iterator.ref);
            // -1 asks for all results, so the stack height afterwards is the number of captures
            // returned.
            EXPECT_EQ(ProtectedCall(L, 0, -1, 0), 0);
            int n = GetStackTop(L);
            // The end is no results at all. An empty match still returns one string, "", and is
            // recorded.
            if (n == 0) return found;
            std::string joined;
            for (int i = 1; i <= n; ++i) joined += (i > 1 ? "|" : "") + Str(i);
            found.push_back(joined);
        }
        ADD_FAILURE() << "the iterator does not end";
        return found;
    }
};

TEST_F(Patterns, FindingPositionsAndCaptures) {
    // Positions are inclusive and count from 0, so an empty match ends one before its start: "x*"
    // at the beginning of "abc" gives 0 and -1. A start equal to the length is allowed, one beyond
    // it is an error. Positions follow the encoding: in "éab" the capture after "a" is 3 in
    // characters and 4 in bytes, because é takes two.
    RunCases({
        {"patternfindstrdirect", {"hello world", "o w"}, {4, 6}},
        {"patternfindstrdirect", {"hello world", "xyz"}, {-1}},
        {"patternfindstrshort", {"hello world", "xyz"}, {-1}},
        {"patternfindstrdirect", {"key=value", "(%w+)=(%w+)"}, {0, 8, "key", "value"}},
        {"patternfindstrshort", {"key=value", "(%w+)=(%w+)"}, {"key", "value"}},
        {"patternfindstrshort", {"hello", "l+"}, {"ll"}},
        // "." is one whole code point in UTF-8 mode, one byte otherwise.
        {"patternfindstrdirect", {HELLO, "h.l"}, {0, 2}, {-1}},
        {"patternfindstrdirect", {HELLO, "h...o"}, {0, 4}, {-1}},
        {"patternfindstrdirect", {E_ACUTE + "a" + E_ACUTE + "b", "b", 2}, {3, 3}, {5, 5}},
        {"patternfindstrdirect", {E_ACUTE + "a" + E_ACUTE + "b", "a.", 1}, {1, 2}, {2, 3}},
        // Position captures count from 1, the direct positions from 0.
        {"patternfindstrdirect", {"abc", "()a"}, {0, 0, 1}},
        {"patternfindstrdirect", {"abcd", "abc()"}, {0, 2, 4}},
        {"patternfindstrshort", {E_ACUTE + "ab", "a()"}, {3}, {4}},
        {"patternfindstrdirect", {"abc", "x*"}, {0, -1}},
        {"patternfindstrdirect", {"abc", "c", 3}, {-1}},
        {"patternfindstrdirect", {"abc", "$", 3}, {3, 2}},
        {"patternfindstrdirect", {"abc", "a", 4}, {Err{ERR_WRONGUSAGE}}},
        {"patternfindstrdirect", {"abc", "a", -1}, {Err{ERR_WRONGUSAGE}}},
        {"patternfindstrdirect", {E_ACUTE, "a", 2}, {Err{ERR_WRONGUSAGE}}, {-1}},
        {"patternfindstrdirect", {"\xC0\x80", "a"}, {Err{ERR_INVALIDUTF8ARG}}, {-1}},
        {"patternfindstrshort", {"a", "\xE9"}, {Err{ERR_INVALIDUTF8ARG}}, {-1}},
    });
}

TEST_F(Patterns, ItemsOfTheLanguage) {
    // "^" ties the match to the start position, not to the beginning of the text, so "^l" from 2
    // finds the first l of "hello". In a set, a "]" in first place and a "-" in last place stand
    // for themselves. "%f" looks at the character before the start: from 1 in "hello world" that
    // is "h", so the next word begins only at 6. Both ends of the text count as non-word
    // characters, hence the empty match at 5 for "%f[%W]".
    RunCases({
        {"patternfindstrdirect", {"hello", "^l"}, {-1}},
        {"patternfindstrdirect", {"hello", "^h"}, {0, 0}},
        {"patternfindstrdirect", {"hello", "^l", 2}, {2, 2}},
        {"patternfindstrdirect", {"hello", "o$"}, {4, 4}},
        {"patternfindstrdirect", {"ab$c", "$c"}, {2, 3}},
        {"patternfindstrdirect", {"a]b", "[]]"}, {1, 1}},
        {"patternfindstrdirect", {"x-y", "[y-]"}, {1, 1}},
        {"patternfindstrdirect", {"ab1", "[%d]"}, {2, 2}},
        {"patternfindstrdirect", {"xyz5", "[0-9]"}, {3, 3}},
        {"patternfindstrdirect", {"aab", "[^a]"}, {2, 2}},
        {"patternfindstrdirect", {"a%b", "[%%]"}, {1, 1}},
        {"patternfindstrdirect", {"a" + E_ACUTE, "[\xC3\xA0-\xC3\xAB]"}, {1, 1}},
        {"patternfindstrdirect", {"ab1", "%A"}, {2, 2}},
        {"patternfindstrdirect", {std::string("a\0b", 3), "%z"}, {1, 1}},
        {"patternfindstrdirect", {"a.b", "%."}, {1, 1}},
        {"patternfindstrdirect", {"a q", "%q"}, {2, 2}},
        {"patternfindstrdirect", {"1" + E_ACUTE, "%a"}, {1, 1}},
        {"patternfindstrdirect", {E_ACUTE, "%l"}, {0, 0}, {-1}},
        {"patternfindstrdirect", {"x" + E_ACUTE, "%W"}, {-1}, {2, 2}},  // byte A9 is no letter
        {"patternfindstrshort", {"<a><b>", "<.->"}, {"<a>"}},
        {"patternfindstrshort", {"<a><b>", "<.*>"}, {"<a><b>"}},
        {"patternfindstrshort", {"colour", "colou?r"}, {"colour"}},
        {"patternfindstrshort", {"color", "colou?r"}, {"color"}},
        {"patternfindstrshort", {"x(a(b)c)y", "%b()"}, {"(a(b)c)"}},
        {"patternfindstrshort", {"x(a(b", "%b()"}, {-1}},
        {"patternfindstrshort", {"\"a\" \"b\"", "%b\"\""}, {"\"a\""}},
        {"patternfindstrdirect", {"hello world", "%f[%w]%w+", 1}, {6, 10}},
        {"patternfindstrdirect", {"hello", "%f[%w]"}, {0, -1}},
        {"patternfindstrdirect", {"hello", "%f[%W]"}, {5, 4}},
        {"patternfindstrshort", {"say \"hi\" ok", "([\"'])(.-)%1"}, {"\"", "hi"}},
        // A back reference to a position capture never matches.
        {"patternfindstrdirect", {"aa", "()a%1"}, {-1}},
    });
}

TEST_F(Patterns, MalformedAndComplexPatternsRaise) {
    // Every optional item makes the matcher go one level deeper, and 250 of them over 250 letters
    // pass its limit. The row with 300 plain letters shows that the length of a pattern alone does
    // not.
    const std::string deep = [] {
        std::string p;
        for (int i = 0; i < 250; ++i) p += "a?";
        return p;
    }();
    std::string manyCaptures;
    for (int i = 0; i < 33; ++i) manyCaptures += "()";
    // In "[a%]" the "%" escapes the bracket, so the set is never closed. "(a%1)" refers to a
    // capture that is still open, and "%0" is no capture in a pattern, although a replacement may
    // use it. An unfinished pattern raises in patternreplacestr just as it does in the find
    // commands.
    RunCases({
        {"patternfindstrdirect", {"a", "a%"}, {Err{ERR_MALFORMPAT1}}},
        {"patternfindstrdirect", {"a", "[a"}, {Err{ERR_MALFORMPAT2}}},
        {"patternfindstrdirect", {"a", "[a%]"}, {Err{ERR_MALFORMPAT2}}},
        {"patternfindstrdirect", {"a", "a)"}, {Err{ERR_INVPATCAP}}},
        {"patternfindstrdirect", {"a", "(a"}, {Err{ERR_UNFINISHEDCAPTURE}}},
        {"patternfindstrdirect", {"a", "%b("}, {Err{ERR_UNBALANCEDPAT}}},
        {"patternfindstrdirect", {"a", "%fa"}, {Err{ERR_MISSINGOPBRACK}}},
        {"patternfindstrdirect", {"aa", "a%1"}, {Err{ERR_INVCAPIDX}}},
        {"patternfindstrdirect", {"aa", "(a)%0"}, {Err{ERR_INVCAPIDX}}},
        {"patternfindstrdirect", {"aa", "(a%1)"}, {Err{ERR_INVCAPIDX}}},
        {"patternfindstrdirect", {"a", manyCaptures}, {Err{ERR_TOOMANYCAPTURES}}},
        {"patternfindstrdirect", {std::string(250, 'a'), deep}, {Err{ERR_COMPLEXPATTERN}}},
        {"patternfindstrdirect", {"x" + std::string(300, 'a'), std::string(300, 'a')}, {1, 300}},
        {"patternreplacestr", {"abc", "(a", "x"}, {Err{ERR_UNFINISHEDCAPTURE}}},
        {"patternreplacestr", {"abc", "[", "x"}, {Err{ERR_MALFORMPAT2}}},
    });
    // The texts contain "%" themselves, which must come out unchanged.
    EXPECT_EQ(Message(ERR_MALFORMPAT1), "Malformed pattern! (ends with \"%\")");
    EXPECT_EQ(Message(ERR_MISSINGOPBRACK), "Missing \"[\" after \"%f\" in pattern!");
}

TEST_F(Patterns, ReplacementStrings) {
    // "%0" is the whole match, and so is "%1" when the pattern has no captures; "%2" is then an
    // error. After "%" only a digit or another "%" is accepted. "x*" matches empty before each
    // letter of "abc" and once at the end, so four replacements are counted. A position capture is
    // inserted as its number, 2 for the "b" of "abc".
    RunCases({
        {"patternreplacestr", {"abc", "%w", "%0%0"}, {"aabbcc", 3}},
        {"patternreplacestr", {"abc", "%w", "%0%0", 1}, {"aabc", 1}},
        {"patternreplacestr", {"abc", "%w", "x", 0}, {"abc", 0}},
        {"patternreplacestr", {"aaa", "^a", "b"}, {"baa", 1}},
        {"patternreplacestr", {"abc", "x*", "-"}, {"-a-b-c-", 4}},
        {"patternreplacestr", {"abc", "b", 5}, {"a5c", 1}},
        {"patternreplacestr", {"hello world", "(%w+) (%w+)", "%2 %1"}, {"world hello", 1}},
        {"patternreplacestr", {"abc", "b", "%1%1"}, {"abbc", 1}},
        {"patternreplacestr", {"abc", "()b", "%1"}, {"a2c", 1}},
        {"patternreplacestr", {"50", "%d+", "%%%0"}, {"%50", 1}},
        {"patternreplacestr", {HELLO, ".", "%0,"}, {"h," + E_ACUTE + ",l,l,o,", 5},
         {"h,\xC3,\xA9,l,l,o,", 6}},
        {"patternreplacestr", {"abc", "b", "%x"}, {Err{ERR_ESCREPLACE}}},
        {"patternreplacestr", {"abc", "b", "x%"}, {Err{ERR_ESCREPLACE}}},
        {"patternreplacestr", {"abc", "b", "%2"}, {Err{ERR_INVCAPIDX}}},
        {"patternreplacestr", {"abc", "b", Nil{}}, {Err{ERR_WRONGUSAGE}}},
        {"patternreplacestr", {std::string("a\0b", 3), "%z", "0"}, {"a0b", 1}},
    });
}

int Bracket(vcState* L) {
    std::string s = "<" + std::string(GetString(L, 1)) + ">";
    PushString(L, s.c_str());
    return 1;
}
// A nil result leaves the matched text as it is, yet the match still counts: "ab cd" comes back
// unchanged with a count of 2.
int KeepMatch(vcState* L) {
    PushNil(L);
    return 1;
}
// A table is neither text nor nil, so it makes the command fail with ERR_INVREPLACE.
int GiveTable(vcState* L) {
    NewTable(L);
    return 1;
}
// With captures in the pattern, the callback gets each capture as its own argument instead of the
// whole match.
int JoinCaptures(vcState* L) {
    std::string s = std::string(GetString(L, 1)) + "/" + GetString(L, 2);
    PushString(L, s.c_str());
    return 1;
}

TEST_F(Patterns, TablesAndFunctionsAsReplacements) {
    NewTable(L);
    PushString(L, "Tom");
    PushString(L, "name");
    // The value was pushed before the key; this moves the key beneath it, the order SetTable
    // expects, with the table at -3.
    InsertValue(L, -2);
    SetTable(L, -3);
    Kept names = Keep();
    struct FnCase {
        vcCommandFn fn;
        std::string subject, pattern;
        std::vector<Out> expected;
    };
    const FnCase cases[] = {
        {Bracket, "ab cd", "%a+", {"<ab> <cd>", 2}},
        {KeepMatch, "ab cd", "%a+", {"ab cd", 2}},
        {JoinCaptures, "a=1, b=2", "(%w+)=(%w+)", {"a/1, b/2", 2}},
        {GiveTable, "ab", "a", {Err{ERR_INVREPLACE}}},
    };
    for (const FnCase& c : cases) {
        PushNativeClosure(L, c.fn, 0);
        Kept fn = Keep();
        ExpectResults(Call("patternreplacestr", {c.subject, c.pattern, fn}), c.expected, c.subject);
    }
    // The first capture is the key. "name" is found and becomes "Tom"; "age" is missing, so "$age"
    // stays, but both matches are counted.
    ExpectResults(Call("patternreplacestr", {"$name is $age", "%$(%w+)", names}), {"Tom is $age", 2}, "table");
}

TEST_F(Patterns, IteratingOverMatches) {
    EXPECT_EQ(Iterate({"one two  three", "%a+"}), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(Iterate({"k1=v1,k2=v2", "(%w+)=(%w+)"}), (std::vector<std::string>{"k1|v1", "k2|v2"}));
    // A pattern that matches empty yields at every position and at the end.
    EXPECT_EQ(Iterate({"ab", "x*"}), (std::vector<std::string>{"", "", ""}));
    // "aa" is followed by an empty match before "b" and another at the end. No empty match is
    // given directly after "aa" a second time.
    EXPECT_EQ(Iterate({"aab", "a*"}), (std::vector<std::string>{"aa", "", ""}));
    // A leading "^" is an ordinary character here.
    EXPECT_EQ(Iterate({"a^b", "^b"}), (std::vector<std::string>{"^b"}));
    EXPECT_EQ(Iterate({"THE (quick) fox", "%f[%a]%a+"}), (std::vector<std::string>{"THE", "quick", "fox"}));
    // The last argument picks the encoding: five characters in UTF-8, six bytes in ISO 8859-1.
    EXPECT_EQ(Iterate({HELLO, ".", 1}).size(), 5u);
    EXPECT_EQ(Iterate({HELLO, ".", 0}).size(), 6u);
    EXPECT_EQ(Iterate({"abc", "()"}), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Call("patternfindstr", {"a", Nil{}}), ERR_STREXPECTED);
}

}  // namespace
}  // namespace libtest
