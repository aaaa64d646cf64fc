#include "core/errors/error_table.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ErrorTable, RowsAreSortedAndFound) {
    size_t n = 0;
    const vcErrorTableRow* rows = ErrorTableRows(&n);
    EXPECT_EQ(n, 623u);
    for (size_t i = 1; i < n; ++i) EXPECT_LT(rows[i - 1].code, rows[i].code);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(FindErrorTableRow(rows[i].code), &rows[i]);
    EXPECT_EQ(FindErrorTableRow(999), nullptr);
    EXPECT_EQ(FindErrorTableRow(1630), nullptr);
}

TEST(ErrorTable, KnownRows) {
    struct Case { vcErrorCode code; const char* name; const char* message; };
    const Case cases[] = {
        {ERR_NONE, "ERR_NONE", "No error occurred!"},
        {ERR_MEM, "ERR_MEM", "Out of memory!"},
        {ERR_UNKNOWNCMD, "ERR_UNKNOWNCMD", "Unknown command %s !"},
        {ERR_LOADICON, "ERR_LOADICON", "Icon file \"%s\" is in an unknown/unsupported format!"},
        {ERR_OPENFONT, "ERR_OPENFONT", nullptr},
        {ERR_ERRORCALLED, "ERR_ERRORCALLED", nullptr},
    };
    for (const Case& c : cases) {
        const vcErrorTableRow* row = FindErrorTableRow(c.code);
        ASSERT_NE(row, nullptr) << c.code;
        EXPECT_STREQ(row->name, c.name);
        if (c.message) {
            EXPECT_STREQ(row->message, c.message);
        } else {
            EXPECT_EQ(row->message, nullptr);
        }
    }
}
