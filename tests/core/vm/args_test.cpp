/*
 * Tests the functions with which native commands read their arguments. The readers take a stack
 * index, convert what they accept and otherwise raise an error that records the argument number or
 * field name; the Try variants store a code instead. The tests catch raised errors with Protect
 * and then build the message from the recorded error state. The last test puts the pieces together
 * in a command called through the VM.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "core/errors/error_messages.h"
#include "core/errors/error_state.h"
#include "core/vm/args.h"
#include "core/vm/call.h"
#include "core/vm/command_errors.h"
#include "vm_fixture.h"

namespace {

class ArgsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        // The error state outlives a single call, so it is cleared to keep a recorded argument
        // from an earlier test out of this one.
        ResetErrorState();
    }
    // The text is built from the code and from the current error state, so it has to be fetched
    // before another error or a reset changes that state.
    std::string Message(vcErrorCode code) {
        char text[256];
        FormatErrorMessage(code, text, sizeof text);
        return text;
    }
};

TEST_F(ArgsTest, IntegerConversions) {
    struct Case {
        double in;
        int32_t signedOut;
        uint32_t unsignedOut;
    };
    // Fractions are cut toward zero and the signed result is clamped. The unsigned one keeps
    // values up to 0xFFFFFFFF and takes negative ones through the signed form: -2.9 becomes -2 and
    // then 0xFFFFFFFE, and -5000000000 is clamped to INT32_MIN first. NaN gives INT32_MIN.
    const Case cases[] = {
        {2.9, 2, 2u},
        {-2.9, -2, 0xFFFFFFFEu},
        {-1, -1, 0xFFFFFFFFu},
        {2147483648.0, INT32_MAX, 0x80000000u},
        {4294967295.0, INT32_MAX, 0xFFFFFFFFu},
        {5000000000.0, INT32_MAX, 0xFFFFFFFFu},
        {-5000000000.0, INT32_MIN, 0x80000000u},
        {NAN, INT32_MIN, 0x80000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToInt32Saturated(c.in), c.signedOut) << c.in;
        EXPECT_EQ(ToUInt32Saturated(c.in), c.unsignedOut) << c.in;
    }
}

TEST_F(ArgsTest, NumberReaders) {
    PushNumber(L, 4294967295.0);
    PushString(L, "7");
    PushNil(L);
    PushNumber(L, 2.9);
    // CheckInteger covers the full unsigned range. OptInteger below reads the same slot as -1, the
    // same 32 bits taken as signed, and not as INT32_MAX.
    EXPECT_EQ(CheckInteger(L, 1), 0xFFFFFFFFu);
    // A string that holds a whole number is accepted where a number is wanted.
    EXPECT_EQ(CheckNumber(L, 2), 7);
    EXPECT_EQ(CheckNumber(L, 3), 0);
    EXPECT_EQ(CheckInteger(L, 4), 2u);
    // Absent gives the default; an explicit nil is present and reads 0.
    EXPECT_EQ(OptNumber(L, 5, 5), 5);
    EXPECT_EQ(OptNumber(L, 3, 5), 0);
    EXPECT_EQ(OptInteger(L, 9, -3), -3);
    EXPECT_EQ(OptInteger(L, 1, -3), -1);
}

TEST_F(ArgsTest, WrongTypesNameTheArgument) {
    struct Case {
        const char* what;
        void (*push)(vcState*);
        void (*read)(vcState*);
        vcErrorCode code;
        const char* message;
    };
    // Nil is refused by the string readers although the number readers take it as 0. The optional
    // string reader refuses it too, because an explicit nil is present and does not select the
    // default.
    const Case cases[] = {
        {"partial number", [](vcState* L) { PushString(L, "12abc"); },
         [](vcState* L) { CheckNumber(L, 2); }, ERR_NUMEXPECTED, "Number expected in argument 2!"},
        {"boolean", [](vcState* L) { PushBoolean(L, 1); },
         [](vcState* L) { CheckInteger(L, 2); }, ERR_NUMEXPECTED, "Number expected in argument 2!"},
        {"nil string", [](vcState* L) { PushNil(L); },
         [](vcState* L) { CheckLString(L, 2, nullptr); }, ERR_STREXPECTED, "String expected in argument 2!"},
        {"nil opt string", [](vcState* L) { PushNil(L); },
         [](vcState* L) { OptLString(L, 2, "x", nullptr); }, ERR_STREXPECTED, "String expected in argument 2!"},
        {"number userdata", [](vcState* L) { PushNumber(L, 1); },
         [](vcState* L) { CheckUserData(L, 2); }, ERR_UDEXPECTED, "Userdata expected in argument 2!"},
        {"string table", [](vcState* L) { PushString(L, "t"); },
         [](vcState* L) { CheckTable(L, 2); }, ERR_TABEXPECTED, "Table expected in argument 2!"},
        {"table function", [](vcState* L) { NewTable(L); },
         [](vcState* L) { CheckFunction(L, 2); }, ERR_FUNCEXPECTED, "Function expected in argument 2!"},
    };
    for (const Case& c : cases) {
        SetStackTop(L, 0);
        // The filler at index 1 puts the value under test at index 2, the argument number that the
        // messages must name.
        PushNumber(L, 1);
        c.push(L);
        // Without this reset, the argument number 2 left by the previous row would satisfy the
        // check even if nothing was recorded.
        ResetErrorState();
        EXPECT_EQ(Protect([&] { c.read(L); }), c.code) << c.what;
        EXPECT_EQ(GetErrorState()->errorArgument, 2) << c.what;
        EXPECT_EQ(Message(c.code), c.message) << c.what;
    }
}

TEST_F(ArgsTest, ArgTypeErrorFollowsTheWantedType) {
    struct Case {
        int wanted;
        vcErrorCode code;
    };
    const Case cases[] = {
        {VMT_STRING, ERR_STREXPECTED}, {VMT_TABLE, ERR_TABEXPECTED},   {VMT_NUMBER, ERR_NUMEXPECTED},
        {VMT_FUNCTION, ERR_FUNCEXPECTED}, {VMT_USERDATA, ERR_UDEXPECTED}, {VMT_BOOLEAN, ERR_UDEXPECTED},
    };
    // A light userdata matches none of the wanted types in the rows, not even VMT_USERDATA. A
    // wanted type without a code of its own, such as boolean, falls back to ERR_UDEXPECTED.
    PushLightUserData(L, this);
    for (const Case& c : cases) EXPECT_EQ(Protect([&] { CheckArgType(L, 1, c.wanted); }), c.code);
    EXPECT_EQ(CheckArgType(L, 1, VMT_LIGHTUSERDATA), VMT_LIGHTUSERDATA);
    // A string that converts is still no number for the exact check.
    PushString(L, "5");
    EXPECT_EQ(Protect([&] { CheckArgType(L, 2, VMT_NUMBER); }), ERR_NUMEXPECTED);
}

TEST_F(ArgsTest, StringReadersConvertNumbersInPlace) {
    PushNumber(L, 3);
    size_t length = 99;
    // The number in the slot becomes the string "3", so its type has changed for later readers.
    EXPECT_STREQ(CheckLString(L, 1, &length), "3");
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(GetValueType(L, 1), VMT_STRING);
    // The explicit length keeps the embedded NUL, and the reader must report 3, where a search for
    // the terminator would give 1.
    PushLString(L, "a\0b", 3);
    CheckLString(L, 2, &length);
    EXPECT_EQ(length, 3u);
    EXPECT_STREQ(OptLString(L, 3, "def", &length), "def");
    EXPECT_EQ(length, 3u);
    // A null default is returned as it is, with the length set to 0.
    EXPECT_EQ(OptLString(L, 3, nullptr, &length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(ArgsTest, UserDataTableAndFunction) {
    int x = 0;
    PushLightUserData(L, &x);
    void* block = NewUserData(L, 8);
    NewTable(L);
    PushCounter(L, &x);
    EXPECT_EQ(CheckUserData(L, 1), &x);
    // Both kinds of userdata are accepted: the light one yields the stored pointer, the full one
    // the address of its block.
    EXPECT_EQ(CheckUserData(L, 2), block);
    // These two return nothing to compare; they pass by not raising.
    CheckTable(L, 3);
    CheckFunction(L, 4);
}

TEST_F(ArgsTest, IntArgOpt) {
    PushNil(L);
    PushNumber(L, 7.8);
    PushString(L, "x");
    vcIntArg a;
    // Nil counts as absent here, just like an index above the top. This differs from OptNumber,
    // for which nil is a present value of 0.
    CheckIntArgOpt(&a, L, 1);
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(a.absent, 1);
    // The fraction is dropped, so 7.8 is stored as 7.
    CheckIntArgOpt(&a, L, 2);
    EXPECT_EQ(a.value, 7);
    EXPECT_EQ(a.absent, 0);
    CheckIntArgOpt(&a, L, 4);
    EXPECT_EQ(a.absent, 1);
    EXPECT_EQ(Protect([&] { CheckIntArgOpt(&a, L, 3); }), ERR_NUMEXPECTED);
}

TEST_F(ArgsTest, FieldReadersNameTheField) {
    PushBoolean(L, 0);
    PushNumber(L, -1);
    // The index finds the value on the stack, and the name serves the error message, which speaks
    // of a table field instead of an argument number.
    EXPECT_EQ(CheckIntegerField(L, 2, "Color"), 0xFFFFFFFFu);
    EXPECT_EQ(Protect([&] { CheckNumberField(L, 1, "X"); }), ERR_NUMTABLEARG);
    EXPECT_EQ(Message(ERR_NUMTABLEARG), "Number expected in table argument \"X\"!");
    EXPECT_EQ(Protect([&] { CheckStringField(L, 1, nullptr, "Title"); }), ERR_STRTABLEARG);
    EXPECT_EQ(Message(ERR_STRTABLEARG), "String expected in table argument \"Title\"!");
    size_t length = 0;
    // The number is converted to the text "-1", hence the length 2.
    EXPECT_STREQ(CheckStringField(L, 2, &length, "Title"), "-1");
    EXPECT_EQ(length, 2u);
}

TEST_F(ArgsTest, TryReadersStoreACode) {
    PushNumber(L, 12);
    NewTable(L);
    // The preset of -1 proves that success also stores a code, namely 0.
    vcErrorCode code = -1;
    EXPECT_EQ(TryCheckNumber(L, 1, &code), 12);
    EXPECT_EQ(code, 0);
    // A wrong type does not raise: the reader returns 0, or null for a string, and the code tells
    // this apart from a real 0.
    EXPECT_EQ(TryCheckNumber(L, 2, &code), 0);
    EXPECT_EQ(code, ERR_NUMCALLBACK);
    size_t length = 0;
    EXPECT_STREQ(TryCheckString(L, 1, &length, &code), "12");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TryCheckString(L, 2, &length, &code), nullptr);
    EXPECT_EQ(code, ERR_STRCALLBACK);
    // The readers leave the stack height unchanged, on success and on failure.
    EXPECT_EQ(GetStackTop(L), 2);
}

// A command as handlers are written: count check first, then the readers.
int MoveCommand(vcState* L) {
    // The command takes two or three arguments. Checking the count first makes a missing one
    // report ERR_MISSINGPARAMTR before a reader sees the empty index.
    CheckArgCount(L, 2, 3, 0, 0);
    double x = CheckNumber(L, 1);
    double y = CheckNumber(L, 2);
    PushNumber(L, x + y + OptNumber(L, 3, 100));
    return 1;
}

TEST_F(ArgsTest, CommandThroughCountCheckAndReaders) {
    struct Case {
        int argc;
        const char* second;
        vcErrorCode code;
        const char* message;
        double result;
    };
    // The first argument is 1, so two arguments give 1 + 5 + 100 = 106 with the default, and three
    // give 1 + 5 + 1 = 7. The text "five" passes the count check and fails in the reader.
    const Case cases[] = {
        {2, "5", 0, "", 106},
        {3, "5", 0, "", 7},
        {2, "five", ERR_NUMEXPECTED, "Number expected in argument 2!", 0},
        {1, "5", ERR_MISSINGPARAMTR, "Not enough arguments!", 0},
        {4, "5", ERR_TOOMANYARGS, nullptr, 0},
    };
    for (const Case& c : cases) {
        SetStackTop(L, 0);
        ResetErrorState();
        // The closure goes to the base with its arguments above it, as CallValue expects. The
        // single result takes its place, which is why it is read from index 1.
        PushNativeClosure(L, MoveCommand, 0);
        PushNumber(L, 1);
        if (c.argc >= 2) PushString(L, c.second);
        for (int i = 3; i <= c.argc; i++) PushNumber(L, 1);
        vcErrorCode code = Protect([&] { CallValue(L, L->base, 1); });
        EXPECT_EQ(code, c.code) << c.argc << c.second;
        if (code == 0) {
            EXPECT_EQ(GetNumber(L, 1), c.result);
        }
        // A null message means that just the code is compared for that row.
        if (code != 0 && c.message) {
            EXPECT_EQ(Message(code), c.message);
        }
    }
}

}  // namespace
