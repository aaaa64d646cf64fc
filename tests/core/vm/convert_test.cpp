/*
 * Pins down the VM's conversions between numbers, strings and nil, together with the helpers for
 * integer logarithms, source names and formatted messages. Several tests loop over a table of
 * inputs and expected results. NumberToString rewrites the value in place, whereas ValueToNumber
 * returns a pointer to a number, or null for a value it can't convert.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "core/vm/string.h"
#include "vm_fixture.h"

namespace {

using ConvertTest = VMTest;

TEST(StringToNumberTest, MatchesTheEdgeTable) {
    struct Case {
        const char* text;
        int ok;
        double value;
    };
    // Hexadecimal comes with $ or 0x. With $, values beyond 32 bits saturate, so $100000000 gives
    // 4294967295, and $-1 ends at the same number. A lone $ counts as 0 while a lone 0x is
    // refused.
    const Case cases[] = {
        {"$ff", 1, 255},          {"0x10", 1, 16},        {"0X10", 1, 16},  // upper case goes to strtod
        {"12  ", 1, 12},          {" 12", 1, 12},         {"12a", 0, 0},
        {"", 0, 0},               {"$", 1, 0},            {"$zz", 0, 0},
        {"$FFFFFFFF", 1, 4294967295.0},                   {"$100000000", 1, 4294967295.0},
        {"$-1", 1, 4294967295.0}, {"1e3", 1, 1000},       {"0x", 0, 0},
        {"0xzz", 0, 0},           {"-2.5", 1, -2.5},      {"$10 ", 1, 16},
    };
    for (const Case& c : cases) {
        double out = -7;
        EXPECT_EQ(StringToNumber(c.text, &out), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(out, c.value) << '"' << c.text << '"';
        }
    }
}

TEST_F(ConvertTest, NumberToStringUsesFourteenDigits) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.1, "0.1"}, {1e15, "1e+15"}, {std::sqrt(2.0), "1.4142135623731"}, {3, "3"}, {-0.5, "-0.5"},
    };
    for (const Case& c : cases) {
        vcValue v;
        SetNumber(&v, c.value);
        ASSERT_EQ(NumberToString(L, &v), 1);
        ASSERT_EQ(v.type, VMT_STRING);
        EXPECT_STREQ(StringData(ToString(&v)), c.text);
    }
    vcValue nil;
    SetNil(&nil);
    // Nil becomes the empty string, while a boolean is refused.
    ASSERT_EQ(NumberToString(L, &nil), 1);
    EXPECT_EQ(ToString(&nil)->length, 0u);
    vcValue b;
    SetBoolean(&b, 1);
    EXPECT_EQ(NumberToString(L, &b), 0);
}

TEST_F(ConvertTest, ValueToNumberTakesNilAndNumericStrings) {
    vcValue scratch, v;
    SetNil(&v);
    ASSERT_NE(ValueToNumber(&v, &scratch), nullptr);
    EXPECT_EQ(ValueToNumber(&v, &scratch)->v.n, 0);
    SetString(&v, InternCString(L, "1e3"));
    EXPECT_EQ(ValueToNumber(&v, &scratch)->v.n, 1000);
    NewTable(L);
    EXPECT_EQ(ValueToNumber(L->top - 1, &scratch), nullptr);
}

TEST(Log2Test, FloorOfLog2) {
    const struct {
        uint32_t x;
        int log;
    } cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, 1}, {255, 7}, {256, 8}, {65536, 16}, {0xFFFFFFFFu, 31}};
    for (const auto& c : cases) EXPECT_EQ(Log2(c.x), c.log) << c.x;
}

TEST(ChunkIdTest, FormsOfSourceNames) {
    char out[60];
    ChunkId(out, "=stdin", sizeof out);
    EXPECT_STREQ(out, "stdin");
    std::string path = "@";
    for (int i = 0; i < 100; i++) path += char('a' + i % 26);
    ChunkId(out, path.c_str(), sizeof out);
    // The tail of a long path is kept: three dots and the last 52 characters make 55, which with
    // the terminator fits the 60 bytes.
    EXPECT_EQ(std::string(out), "..." + path.substr(path.size() - 52));
    ChunkId(out, "print(1)\nprint(2)", sizeof out);
    EXPECT_STREQ(out, "[string \"print(1)...\"]");
    ChunkId(out, "x = 1", sizeof out);
    EXPECT_STREQ(out, "[string \"x = 1\"]");
}

TEST_F(ConvertTest, FormatVMStringDirectives) {
    // An unknown directive such as %q prints nothing and takes no argument; a lone % at the end is
    // dropped too.
    EXPECT_STREQ(PushFString(L, "a%db%sc%%%cd%fe%q!", 42, "str", 'Z', 0.25), "a42bstrc%Zd0.25e!");
    EXPECT_EQ(GetStackTop(L), 1);
    EXPECT_STREQ(PushFString(L, "%d", 7), "7");
    EXPECT_STREQ(PushFString(L, "trailing %"), "trailing ");
}

}  // namespace
