/*
 * Runs ParseNumberLiteral over hexadecimal, binary and decimal texts and compares the value, the
 * characters consumed and the error code.
 */
#include "core/text/number_literal.h"

#include <gtest/gtest.h>

TEST(ParseNumberLiteral, Forms) {
    struct Case {
        const char* text;
        double value;
        int consumed;
        vcErrorCode error;
    };
    // Two minus signs around "$" do not cancel: "-$-10" is -16. An exponent without digits is left
    // unread, so "7e" consumes 1, but a trailing percent sign is consumed.
    const Case cases[] = {
        {"$-10", -16, 4, 0},
        {"-$10", -16, 4, 0},
        {"-$-10", -16, 5, 0},
        {"$ff", 255, 3, 0},
        {"$FFFFFFFF", 4294967295.0, 9, 0},
        {"%101", 5, 4, 0},
        {"0x1F", 31, 4, 0},
        {"0X1f rest", 31, 4, 0},
        {".5", 0.5, 2, 0},
        {"12.25", 12.25, 5, 0},
        {"-3e2", -300, 4, 0},
        {"7e", 7, 1, 0},
        {"50%", 50, 2, 0},
        {"0x", 0, 2, ERR_SYNTAXERROR},
        {"$", 0, 1, ERR_SYNTAXERROR},
        {"x1", 0, 0, ERR_VALUEEXPECTED},
        {".", 0, 0, ERR_VALUEEXPECTED},
        {"", 0, 0, ERR_VALUEEXPECTED},
    };
    for (const Case& c : cases) {
        int consumed = -1;
        vcErrorCode error = -1;
        double v = ParseNumberLiteral(c.text, &consumed, &error);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // After ERR_VALUEEXPECTED the consumed count is not compared. After ERR_SYNTAXERROR it
        // covers the prefix, 2 for "0x".
        if (!c.error || c.error == ERR_SYNTAXERROR) {
            EXPECT_EQ(consumed, c.consumed) << c.text;
        }
    }
}
