/*
 * Checks the error table as a whole and in samples. The first test walks the row array for order
 * and looks up the code of each row again; the second compares the names and messages of chosen
 * codes. Both rely on FindErrorTableRow, which gives null for a code without a row.
 */
#include "core/errors/error_table.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ErrorTable, RowsAreSortedAndFound) {
    size_t n = 0;
    const vcErrorTableRow* rows = ErrorTableRows(&n);
    EXPECT_EQ(n, 623u);
    // Strictly rising codes also rule out duplicates.
    for (size_t i = 1; i < n; ++i) EXPECT_LT(rows[i - 1].code, rows[i].code);
    // Compares addresses: the lookup must return the row inside the table, not an equal copy.
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(FindErrorTableRow(rows[i].code), &rows[i]);
    // 1630 directly follows 1629, which KnownRows finds, so a search that settles for the nearest
    // row fails here.
    EXPECT_EQ(FindErrorTableRow(999), nullptr);
    EXPECT_EQ(FindErrorTableRow(1630), nullptr);
}

TEST(ErrorTable, KnownRows) {
    // A null message means that the row must carry none, which differs from an empty text.
    struct Case { vcErrorCode code; const char* name; const char* message; };
    const Case cases[] = {
        {ERR_NONE, "ERR_NONE", "No error occurred!"},
        {ERR_MEM, "ERR_MEM", "Out of memory!"},
        {ERR_UNKNOWNCMD, "ERR_UNKNOWNCMD", "Unknown command %s !"},
        {ERR_LOADICON, "ERR_LOADICON", "Icon file \"%s\" is in an unknown/unsupported format!"},
        {ERR_OPENFONT, "ERR_OPENFONT", nullptr},
        {ERR_ERRORCALLED, "ERR_ERRORCALLED", nullptr},
        // Typed from the published table by number, so a changed number, name
        // or wording shows here and not only in the golden file.
        {1005, "ERR_WRITE", "Could not write all characters to file!\nCheck if there is enough free space!"},
        {1014, "ERR_MISSINGPARAMTR", "Not enough arguments!"},
        {1057, "ERR_ARRAYDECLA", "Array \"%s[]\" was not declared!"},
        {1112, "ERR_NOCHAR", "ASCII code specification is out of range!"},
        {1192, "ERR_WRONGHEX", "Invalid hexadecimal specification!"},
        {1193, "ERR_TOOMANYARGS", "Too many arguments for this function!"},
        {1252, "ERR_TEXTSYNTAX", "Syntax error in text format specification!"},
        {1285, "ERR_INVALIDDATE", "Invalid date format specification!"},
        {1288, "ERR_UNSUPPORTEDFEAT", "This feature is currently not supported on this platform!"},
        {1335, "ERR_FONTPATH", "Font specification must not be a file!"},
        {1463, "ERR_MALFORMPAT1", "Malformed pattern! (ends with \"%%\")"},
        {1495, "ERR_NOABSPATH", "Absolute path specifications are not allowed here!"},
        {1629, "ERR_NUMBEREXPECTED", "Number expected!"},
    };
    for (const Case& c : cases) {
        // The assertion below stops the test on a missing row, since the checks after it
        // dereference the pointer.
        const vcErrorTableRow* row = FindErrorTableRow(c.code);
        ASSERT_NE(row, nullptr) << c.code;
        EXPECT_STREQ(row->name, c.name) << c.code;
        if (c.message) {
            EXPECT_STREQ(row->message, c.message) << c.code;
        } else {
            EXPECT_EQ(row->message, nullptr);
        }
    }
}

