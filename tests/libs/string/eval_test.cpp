// Eval: precedence and associativity, integer and bit operators, the
// tokenizer's rule that a word or symbol ends before a name character,
// variables, and every error, including nesting too deep for the stack.
#include "libs/library_fixture.h"

namespace libtest {
namespace {

// Feeds expressions to the eval command and compares the number or error it returns, mostly
// through tables handed to RunCases. Variables builds the options table that carries named values
// into an expression, and the table is kept so that several calls can pass it. Tables it cannot
// build, such as entries that are no tables, are put together by hand on the VM stack. The limits
// on nesting and name length are tested on both sides, with the last value that works and the
// first that fails.
class Expressions : public LibraryTest {
public:
    // An options table {variables = {[0] = {name =, value =}, ...}}.
    Kept Variables(const std::vector<std::pair<Arg, Arg>>& entries) {
        // The options table goes on the stack first and the list second, so the list lies on top
        // while the entries are added.
        NewTable(L);
        NewTable(L);
        int i = 0;
        for (const auto& [name, value] : entries) {
            NewTable(L);
            // A Nil name or value leaves its field out, which is how the tests make incomplete
            // entries.
            if (name.kind != Arg::NIL) {
                PushString(L, "name");
                PushArg(name);
                SetTable(L, -3);
            }
            if (value.kind != Arg::NIL) {
                PushString(L, "value");
                PushArg(value);
                SetTable(L, -3);
            }
            // The finished entry is on top with the list right below it, and storing it pops the
            // entry.
            SetTableIndexRaw(L, -2, i++);
        }
        PushString(L, "variables");
        // The key was pushed above the list; moving it below gives the order key, value that
        // SetTable expects, with the options table at -3.
        InsertValue(L, -2);
        SetTable(L, -3);
        return Keep();
    }
};

TEST_F(Expressions, OperatorsAndPrecedence) {
    // Powers group from the right, 2^(3^2) = 512, and bind tighter than a minus sign, so -2^2 is
    // -4. Integer division cuts towards zero and the remainder takes the sign of the left side:
    // -7\2 is -3 and -7%3 is -1. Bit operators work on 32 unsigned bits: -1 >> 28 is 15, and a
    // shift by 36 gives 0 instead of wrapping to 4. In 12 | 3 ~ 5 the ~ goes first: 3 ~ 5 = 6,
    // then 12 | 6 = 14. The words and/or return one of their operands.
    RunCases({
        {"eval", {"2+3*4"}, {14}},
        {"eval", {"(2+3)*4"}, {20}},
        {"eval", {"2^3^2"}, {512}},
        {"eval", {"-2^2"}, {-4}},
        {"eval", {"2^-1"}, {0.5}},
        {"eval", {"7\\2"}, {3}},
        {"eval", {"-7\\2"}, {-3}},
        {"eval", {"-7%3"}, {-1}},
        {"eval", {"7%-1"}, {0}},
        {"eval", {"-2147483648\\-1"}, {2147483648.0}},
        {"eval", {"7/2"}, {3.5}},
        {"eval", {"10-4-3"}, {3}},
        {"eval", {"1 << 4"}, {16}},
        {"eval", {"1 << 36"}, {0}},
        {"eval", {"$80000000 >> 31"}, {1}},
        {"eval", {"-1 >> 28"}, {15}},
        {"eval", {"~0"}, {4294967295.0}},
        {"eval", {"$FF & 15"}, {15}},
        {"eval", {"12 | 3 ~ 5"}, {14}},
        {"eval", {"6 ~ 3"}, {5}},
        {"eval", {"5 >= 3 and 2"}, {2}},
        {"eval", {"0 or 7"}, {7}},
        {"eval", {"3 or 7"}, {3}},
        {"eval", {"0 and 7"}, {0}},
        {"eval", {"not 0"}, {1}},
        {"eval", {"NOT 5 = 0"}, {1}},
        {"eval", {"1 = 1"}, {1}},
        {"eval", {"1 <> 1"}, {0}},
        {"eval", {"2 < 3"}, {1}},
        {"eval", {"3 <= 2"}, {0}},
        {"eval", {" \t0x1F + 1e2"}, {131}},
        {"eval", {"1+2"}, {3}},
    });
}

TEST_F(Expressions, Errors) {
    // Integer division turns 0.5 into 0 before dividing. An unclosed parenthesis has its own
    // error, while a surplus one is a syntax error. The zero byte must not end the text early, or
    // the result would be 1; its literal is split because \02 would read as one octal escape. 200
    // nested parentheses work and 201 do not.
    RunCases({
        {"eval", {"7/0"}, {Err{ERR_ZERODIVISION}}},
        {"eval", {"7\\0.5"}, {Err{ERR_ZERODIVISION}}},
        {"eval", {"7%0"}, {Err{ERR_ZERODIVISION}}},
        {"eval", {"1<<4"}, {Err{ERR_VALUEEXPECTED}}},
        {"eval", {"%101"}, {Err{ERR_VALUEEXPECTED}}},
        {"eval", {"3 4"}, {Err{ERR_SYNTAXERROR}}},
        {"eval", {""}, {Err{ERR_VALUEEXPECTED}}},
        {"eval", {"2 +"}, {Err{ERR_VALUEEXPECTED}}},
        {"eval", {"$"}, {Err{ERR_SYNTAXERROR}}},
        {"eval", {"(1+2"}, {Err{ERR_UNMPARENTHESES}}},
        {"eval", {"1+2)"}, {Err{ERR_SYNTAXERROR}}},
        {"eval", {"1 .. 2"}, {Err{ERR_WRONGOPCST}}},
        {"eval", {"1 and2"}, {Err{ERR_SYNTAXERROR}}},
        {"eval", {std::string("1\0" "2", 3)}, {Err{ERR_SYNTAXERROR}}},
        {"eval", {std::string(200, '(') + "1" + std::string(200, ')')}, {1}},
        {"eval", {std::string(201, '(') + "1" + std::string(201, ')')}, {Err{ERR_STACK}}},
        {"eval", {std::string(100000, '(')}, {Err{ERR_STACK}}},
        {"eval", {std::string(100000, '-') + "1"}, {Err{ERR_STACK}}},
    });
    std::string chain = "2";
    // Since ^ groups from the right, each one nests the rest of the chain, so the depth limit is
    // reached without a single parenthesis.
    for (int i = 0; i < 5000; ++i) chain += "^1";
    EXPECT_EQ(Call("eval", {chain}), ERR_STACK);
    EXPECT_EQ(Message(ERR_STACK), "Stack overflow!");
}

TEST_F(Expressions, Variables) {
    Kept x = Variables({{"x", 3}, {"Long_Name$!", 10}, {"y", Nil{}}});
    // Names ignore case, and x2 is one unknown name, not x followed by 2. The entry y has no value
    // and counts as 0: 10 - 3 + 0 = 7.
    RunCases({
        {"eval", {"x*2", x}, {6}},
        {"eval", {"X*2", x}, {6}},
        {"eval", {"x2", x}, {Err{ERR_VALUEEXPECTED}}},
        {"eval", {"long_name$! - x + y", x}, {7}},
        {"eval", {"x*2", Nil{}}, {Err{ERR_VALUEEXPECTED}}},
    });
    struct Bad {
        std::vector<std::pair<Arg, Arg>> entries;
        vcErrorCode code;
    };
    const Bad bad[] = {
        {{{Nil{}, 1}}, ERR_WRONGUSAGE},
        {{{"1x", 1}}, ERR_WRONGUSAGE},
        {{{"a-b", 1}}, ERR_WRONGUSAGE},
        {{{"", 1}}, ERR_WRONGUSAGE},
        {{{std::string(65, 'a'), 1}}, ERR_WRONGUSAGE},
        {{{"x", "abc"}}, ERR_NUMTABLEARG},
    };
    // The expression "1" uses no variable, so these errors show that the whole list is checked
    // even when nothing refers to it.
    for (const Bad& b : bad) EXPECT_EQ(Call("eval", {"1", Variables(b.entries)}), b.code);
    Kept longest = Variables({{std::string(64, 'a'), 2}});
    // 64 characters is the longest name accepted, and the capitals still find it: 2 + 1 = 3.
    Ok("eval", {std::string(64, 'A') + "+1", longest});
    EXPECT_EQ(Num(1), 3);
    // Entries that are no tables, and names that are no strings.
    NewTable(L);
    NewTable(L);
    PushNumber(L, 5);
    // The list's entry 0 is the number 5 where a table is expected.
    SetTableIndexRaw(L, -2, 0);
    PushString(L, "variables");
    InsertValue(L, -2);
    SetTable(L, -3);
    EXPECT_EQ(Call("eval", {"1", Keep()}), ERR_TABEXPECTED);
    NewTable(L);
    PushString(L, "name");
    NewTable(L);
    SetTable(L, -3);
    // Takes the entry, whose name is a table, off to the registry, so the outer tables can be
    // built before it is fetched back by its reference.
    Kept entry = Keep();
    NewTable(L);
    NewTable(L);
    GetTableIndexRaw(L, VM_REGISTRYINDEX, entry.ref);
    SetTableIndexRaw(L, -2, 0);
    PushString(L, "variables");
    InsertValue(L, -2);
    SetTable(L, -3);
    EXPECT_EQ(Call("eval", {"1", Keep()}), ERR_STRTABLEARG);
    EXPECT_EQ(Call("eval", {"1", "x"}), ERR_TABEXPECTED);
}

}  // namespace
}  // namespace libtest
