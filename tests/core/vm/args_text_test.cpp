/*
 * Tests how the VM's argument checkers read percentages and text from the stack, and how
 * substrings are cut. Each test pushes values onto the VM stack and calls a checker with a stack
 * index. Calls that may raise go through Protect, which turns the error into a code. The index of
 * the offending argument is then read from the error state, which is reset before each test.
 */
#include <string>

#include "core/errors/error_messages.h"
#include "core/errors/error_state.h"
#include "core/text/encoding.h"
#include "core/vm/args.h"
#include "vm_fixture.h"

namespace {

class ArgsTextTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        ResetErrorState();
    }
};

TEST_F(ArgsTextTest, PercentArguments) {
    struct Case {
        const char* text;
        double reference;
        int allow;
        vcErrorCode code;
        double result;
        int fraction;
    };
    // With reference 640, "50%" gives 640 * 50 / 100 = 320. With reference 0 the result is the
    // fraction itself, 0.25 for "25%", and the fraction flag is 1. Setting allow lifts just the
    // upper limit: "150%" passes, "-5%" still fails.
    const Case cases[] = {
        {"50%", 640, 0, 0, 320, 0},
        {"150%", 640, 0, ERR_PERCENTFORMAT, 0, 0},
        {"150%", 640, 1, 0, 960, 0},
        {"12", 640, 0, 0, 12, 0},
        {"12px", 640, 0, 0, 12, 0},
        {"%", 640, 0, ERR_PERCENTFORMAT, 0, 0},
        {"abc", 640, 0, ERR_PERCENTFORMAT, 0, 0},
        {"-5%", 640, 1, ERR_PERCENTFORMAT, 0, 0},
        {"25%", 0, 0, 0, 0.25, 1},
        {"100%", 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SetStackTop(L, 0);
        // This filler makes the text argument 2, so the index check below means something.
        PushNumber(L, 0);
        PushString(L, c.text);
        // No case expects -1, so an output left unwritten shows up.
        double result = -1;
        int fraction = -1;
        vcErrorCode code =
            Protect([&] { result = CheckPercentArg(L, 2, c.reference, c.allow, &fraction); });
        EXPECT_EQ(code, c.code) << c.text;
        if (code == 0) {
            EXPECT_DOUBLE_EQ(result, c.result) << c.text;
            EXPECT_EQ(fraction, c.fraction) << c.text;
        } else {
            EXPECT_EQ(GetErrorState()->errorArgument, 2);
        }
    }
    char text[128];
    FormatErrorMessage(ERR_PERCENTFORMAT, text, sizeof text);
    EXPECT_STREQ(text, "Invalid percent format in argument 2!");
}

TEST_F(ArgsTextTest, PercentArgumentOtherTypes) {
    PushNumber(L, 33);
    PushNil(L);
    NewTable(L);
    EXPECT_EQ(CheckPercentArg(L, 1, 640, 0, nullptr), 33);
    EXPECT_EQ(CheckPercentArg(L, 2, 640, 0, nullptr), 0);
    EXPECT_EQ(Protect([&] { CheckPercentArg(L, 3, 640, 0, nullptr); }), ERR_STRORNUM);
    EXPECT_EQ(GetErrorState()->errorArgument, 3);
}

TEST_F(ArgsTextTest, Utf8Arguments) {
    // Both strings are the letter é. The first is UTF-8, two bytes for one character; the second
    // is ISO 8859-1, and its single byte is an incomplete UTF-8 sequence.
    PushString(L, "\xC3\xA9");
    PushString(L, "\xE9");
    size_t length = 0, bytes = 0;
    CheckStringArgUTF8(L, 1, &length, ENCODING_UTF8, &bytes);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(bytes, 2u);
    // ISO 8859-1: bytes are characters, nothing is validated.
    CheckStringArgUTF8(L, 2, &length, 0, &bytes);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(bytes, 1u);
    EXPECT_EQ(Protect([&] { CheckStringArgUTF8(L, 2, &length, ENCODING_UTF8, nullptr); }),
              ERR_INVALIDUTF8ARG);
    EXPECT_EQ(GetErrorState()->errorArgument, 2);
}

TEST_F(ArgsTextTest, SubStrings) {
    struct Case {
        const char* s;
        size_t start, length;
        int encoding;
        const char* expected;
    };
    // Start counts from 0, in characters for UTF-8 and in bytes for encoding 0. A length past the
    // end is clipped, and a start past the end gives an empty string.
    const Case cases[] = {
        {"h\xC3\xA9llo", 1, 2, ENCODING_UTF8, "\xC3\xA9l"},
        {"h\xC3\xA9llo", 1, 2, 0, "\xC3\xA9"},
        {"abc", 1, 10, ENCODING_UTF8, "bc"},
        {"abc", 5, 1, ENCODING_UTF8, ""},
    };
    for (const Case& c : cases) {
        PushSubString(L, c.s, c.start, c.length, c.encoding);
        EXPECT_STREQ(GetString(L, -1), c.expected);
        SetStackTop(L, -2);
    }
}

}  // namespace
