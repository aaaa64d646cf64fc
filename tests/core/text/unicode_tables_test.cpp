/*
 * Pins the size and the shape of the Unicode range and case tables. The row counts catch rows lost
 * or added, and the second test checks the order and the steps that a lookup relies on. Neither
 * looks at which characters a row covers.
 */
#include "core/text/unicode_tables.h"

#include <gtest/gtest.h>

TEST(UnicodeTables, RowCounts) {
    struct Case { vcUnicodeTableId id; size_t rows; };
    const Case cases[] = {
        {UNICODE_TABLE_ALPHA, 583}, {UNICODE_TABLE_LOWER, 154}, {UNICODE_TABLE_UPPER, 142},
        {UNICODE_TABLE_CNTRL, 23},  {UNICODE_TABLE_DIGIT, 51},  {UNICODE_TABLE_XDIGIT, 6},
        {UNICODE_TABLE_PUNCT, 182}, {UNICODE_TABLE_SPACE, 7},   {UNICODE_TABLE_GRAPH, 710},
        {UNICODE_TABLE_EXTEND, 244}, {UNICODE_TABLE_NUMBER, 109},
    };
    for (const Case& c : cases) EXPECT_EQ(GetUnicodeTable(c.id).count, c.rows) << c.id;
    EXPECT_EQ(GetUnicodeCaseTable(UNICODE_CASE_TOLOWER).count, 162u);
    EXPECT_EQ(GetUnicodeCaseTable(UNICODE_CASE_TOUPPER).count, 168u);
    EXPECT_EQ(GetUnicodeCaseTable(UNICODE_CASE_FOLDCASE).count, 174u);
}

// Bisection needs sorted, disjoint rows; a step of 0 only for one code point.
TEST(UnicodeTables, RowsAreSortedAndWellFormed) {
    // The rows are taken as auto so that one check serves both kinds of table; it needs just
    // first, last and step.
    auto check = [](auto rows, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            EXPECT_LE(rows[i].first, rows[i].last);
            if (rows[i].step == 0) {
                EXPECT_EQ(rows[i].first, rows[i].last);
            } else {
                // The last code point must be reached by whole steps: from 0x100 by 2, 0x12E is
                // possible and 0x12F is not.
                EXPECT_EQ((rows[i].last - rows[i].first) % rows[i].step, 0u);
            }
            if (i > 0) {
                EXPECT_LT(rows[i - 1].last, rows[i].first);
            }
        }
    };
    // Both loops count through the enum values, so these must stay consecutive, with the named
    // ones first and last.
    for (int id = UNICODE_TABLE_ALPHA; id <= UNICODE_TABLE_NUMBER; ++id) {
        vcUnicodeTable t = GetUnicodeTable(static_cast<vcUnicodeTableId>(id));
        check(t.rows, t.count);
    }
    for (int id = UNICODE_CASE_TOLOWER; id <= UNICODE_CASE_FOLDCASE; ++id) {
        vcUnicodeCaseTable t = GetUnicodeCaseTable(static_cast<vcUnicodeCaseTableId>(id));
        check(t.rows, t.count);
    }
}
