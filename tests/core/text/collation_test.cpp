#include "core/text/collation.h"
#include "core/text/collation_tables.h"
#include "core/text/encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr size_t kSize = 592;

class Collation : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEncodingState();
        FreeCollationTables();
    }
    void TearDown() override {
        FreeCollationTables();
        ResetEncodingState();
    }
};

int Sign(int v) { return (v > 0) - (v < 0); }

TEST_F(Collation, TablesUnpackOnFirstUseAndAreConsistent) {
    EXPECT_EQ(GetCollationState()->caseTable, nullptr);
    CompareCollated("a", "b", 1);
    ASSERT_NE(GetCollationState()->caseTable, nullptr);
    EXPECT_EQ(GetCollationState()->noCaseTable, nullptr);  // only the kind asked for
    CompareCollated("a", "b", 0);
    ASSERT_NE(GetCollationState()->noCaseTable, nullptr);

    struct Case { const uint8_t* table; size_t keys; };
    // Rows 588-591 are not stored; they are four keys (two without case).
    const Case cases[] = {{GetCollationState()->caseTable, 585 - 4}, {GetCollationState()->noCaseTable, 385 - 2}};
    for (const Case& c : cases) {
        std::set<std::string> rows;
        for (size_t a = 0; a < 588; ++a) {
            rows.insert(std::string(reinterpret_cast<const char*>(c.table + a * kSize), kSize));
            EXPECT_EQ(c.table[a * kSize + a], 2);
            for (size_t b = 0; b < 588; ++b) ASSERT_EQ(c.table[a * kSize + b] + c.table[b * kSize + a], 4);
        }
        EXPECT_EQ(rows.size(), c.keys);  // equal keys have equal rows
        for (size_t b = 0; b < 64; ++b) EXPECT_EQ(c.table[588 * kSize + b], 3) << b;
        EXPECT_EQ(c.table[588 * kSize + 64], 0);  // beyond the stored part
    }
    FreeCollationTables();
    EXPECT_EQ(GetCollationState()->caseTable, nullptr);
    EXPECT_EQ(GetCollationState()->noCaseTable, nullptr);
    EXPECT_EQ(GetCollationState()->substitution, nullptr);
}

TEST_F(Collation, SubstitutionPairs) {
    size_t n = 0;
    for (; collationSubstitutions[n][0] != 0; ++n) {
        if (n > 0) {
            EXPECT_LT(collationSubstitutions[n - 1][0], collationSubstitutions[n][0]);
        }
    }
    EXPECT_EQ(n, 286u);
    CompareCollated("a", "b", 1);
    const uint16_t* s = GetCollationState()->substitution;
    ASSERT_NE(s, nullptr);
    struct Case { uint16_t from, to; };
    const Case cases[] = {
        {'a', 'a'},     {0xA0, 0x20},  {0xAA, 'a'},   {0xB2, '2'},   {0xB5, 0x3BC}, {0xBD, '1'},
        {0xC0, 'A'},    {0xC5, 'A'},   {0xC6, 0xC6},  {0xD8, 0},     {0xF8, 0},     {0x1FE, 0},
        {0x1FF, 0},     {0x149, 0x2BC}, {0x1EF, 0x292}, {0x1D5, 'U'}, {0x17F, 's'},  {0x132, 'I'},
    };
    for (const Case& c : cases) EXPECT_EQ(s[c.from], c.to) << std::hex << c.from;
}

TEST_F(Collation, OrderRelations) {
    struct Case { const char* a; const char* b; int caseSensitive; int expected; };
    const Case cases[] = {
        {"a", "A", 1, -1},
        {"A", "\xC3\xA1", 1, -1},          // A < á
        {"\xC3\xA1", "b", 1, -1},          // á < b
        {"9", "a", 1, -1},
        {"9", "A", 0, -1},
        {"a", "A", 0, 0},
        {"\xC3\xA1", "\xC3\x81", 0, 0},    // á = Á without case
        {"a", "\xC3\xA1", 0, -1},          // accents still count
        {"ab", "abc", 1, -1},
        {"abc", "abc", 1, 0},
        {"", "", 1, 0},
        {"", "a", 0, -1},
        {"Ab", "ac", 1, -1},               // case only breaks ties
        {"\xC3\xA1" "b", "ac", 1, -1},     // and so do accents
        {"a b", "a-b", 1, 1},              // hyphen before space
        {"-", "!", 1, -1},
        {"$", "+", 1, -1},                 // currency before mathematical signs
        {"\xC2\xBD", "1", 1, -1},          // ½ with the 0 forms
        {"\xC2\xB9", "2", 1, -1},
        {"o", "\xC3\xB8", 1, -1},          // o < ø < p
        {"\xC3\xB8", "p", 1, -1},
        {"\xC3\xB8" "a", "o" "b", 1, 1},   // ø has no decomposition: its own base
        {"ss", "\xC3\x9F", 1, -1},         // ß after the s forms
        {"\xC3\x9F", "t", 1, -1},
        {"z", "\xC3\xBE", 1, 1},           // þ in the t group
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareCollated(c.a, c.b, c.caseSensitive)), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(CompareCollated(c.b, c.a, c.caseSensitive)), -c.expected) << c.b << " / " << c.a;
    }
}

// Characters the tables do not hold and malformed bytes sort after the
// table's characters, by value, instead of comparing equal to everything.
TEST_F(Collation, OutsideTheTablesOrderByValue) {
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {
        {"z", "\xE2\x82\xAC", -1},                  // € after every letter
        {"\xCE\xB1", "\xE2\x82\xAC", -1},            // α < € by code point
        {"a\xE2\x82\xAC", "a\xE2\x82\xAC", 0},
        {"\xE2\x82\xAC" "a", "\xE2\x82\xAC" "b", -1},
        {"\xFF", "a", 1},
        {"\xFF", "\xFF", 0},
        {"\xFE", "\xFF", -1},
        {"\xE4\xB8\xAD", "\xFF", -1},               // a code point before a malformed byte
        {"\xC3", "\xC3\xA9", 1},                    // a cut sequence is a malformed byte
        {"\xC9\x8C", "z", 1},                       // U+024C: its row is not stored
    };
    for (int caseSensitive = 0; caseSensitive <= 1; ++caseSensitive) {
        for (const Case& c : cases) {
            EXPECT_EQ(CompareCollated(c.a, c.b, caseSensitive), c.expected) << c.a << " / " << c.b;
            EXPECT_EQ(CompareCollated(c.b, c.a, caseSensitive), -c.expected) << c.b << " / " << c.a;
        }
    }
}

TEST_F(Collation, Latin1ModeComparesBytes) {
    SetUtf8Mode(0);
    EXPECT_EQ(CompareCollated("abc", "ABC", 0), 0);
    EXPECT_GT(CompareCollated("abc", "ABC", 1), 0);
    EXPECT_LT(CompareCollated("B", "a", 1), 0);
    EXPECT_EQ(CompareCollated("\xE9t\xE9", "\xC9T\xC9", 0), 0);
    EXPECT_EQ(GetCollationState()->caseTable, nullptr);
}

// Sorting needs a strict weak order: irreflexive, antisymmetric, transitive,
// with transitive equivalence. Checked over random triples of mixed strings.
TEST_F(Collation, StrictWeakOrderOnMixedStrings) {
    const char* pieces[] = {
        "a", "A", "\xC3\xA1", "\xC3\x81", "b", "B", "z", "0", "9", "\xC2\xBD", " ", "-", "'", "!", "$",
        "\xC3\x9F", "ss", "\xC3\xB8", "\xC3\x98", "o", "\xC5\x93", "\xC4\xB1", "\xC4\xB0", "i", "\xC5\xBF",
        "\xC7\x85", "\xC7\x84", "\xC3\x90", "\xC4\x90", "\xC2\xB5", "\xC2\xAD",
        "\xCE\xB1", "\xCE\xA9", "\xCE\xBC",        // Greek
        "\xE4\xB8\xAD", "\xE6\x96\x87",            // CJK
        "\xE2\x82\xAC", "\xC9\x8C", "\xC9\x8D",     // beyond the stored rows
        "\xFF", "\xC3", "\x80", "\xED\xA0\x80", "\xC0\x80", "\xF4\x90\x80\x80",  // malformed
    };
    std::mt19937 rng(20261214);
    std::vector<std::string> strings;
    for (int i = 0; i < 300; ++i) {
        std::string s;
        int len = static_cast<int>(rng() % 5);
        for (int k = 0; k < len; ++k) s += pieces[rng() % std::size(pieces)];
        strings.push_back(s);
    }
    for (int caseSensitive = 0; caseSensitive <= 1; ++caseSensitive) {
        auto cmp = [&](const std::string& x, const std::string& y) {
            return Sign(CompareCollated(x.c_str(), y.c_str(), caseSensitive));
        };
        for (const std::string& s : strings) ASSERT_EQ(cmp(s, s), 0);
        for (int t = 0; t < 100000; ++t) {
            const std::string& a = strings[rng() % strings.size()];
            const std::string& b = strings[rng() % strings.size()];
            const std::string& c = strings[rng() % strings.size()];
            int ab = cmp(a, b), bc = cmp(b, c), ac = cmp(a, c);
            ASSERT_EQ(ab, -cmp(b, a)) << a << " / " << b;
            if (ab <= 0 && bc <= 0) {
                // a <= b <= c: a <= c, and equal only when all three are.
                ASSERT_LE(ac, 0) << a << " / " << b << " / " << c;
                if (ab < 0 || bc < 0) {
                    ASSERT_LT(ac, 0) << a << " / " << b << " / " << c;
                }
            }
        }
    }
}

}  // namespace
