/*
 * Checks constants, labels and plain values kept in VM tables. SetUp registers a library and a
 * user set of constants, which lookups then search without regard to case, the library's set
 * winning. Label and registry tests build their own entries in the VM registry. Several tests end
 * by checking that the stack is empty, because these calls must leave it balanced.
 */
#include <string>

#include "core/runtime/constants.h"
#include "core/runtime/registry_values.h"
#include "core/vm/api.h"
#include "core/vm/vm_fixture.h"

namespace {

// A null name ends the table. An entry with a string is a string constant, and its number is not
// used; otherwise the number is the value.
const vcConstantEntry kLibraryConstants[] = {
    {"ERR_MEM", nullptr, 1000},
    {"MAXVALUE", nullptr, 12.5},
    {"Greeting", "hello", 0},
    {"A_$!9", nullptr, 7},
    {nullptr, nullptr, 0},
};
const vcConstantEntry kUserConstants[] = {
    {"MyConst", nullptr, 42},
    {"MAXVALUE", nullptr, 99},  // the library's wins
    {nullptr, nullptr, 0},
};

class ConstantsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        // The last argument tells the library's constants (0) from the user's (1).
        RegisterConstants(L, kLibraryConstants, 0);
        RegisterConstants(L, kUserConstants, 1);
        ASSERT_EQ(GetStackTop(L), 0);
    }
};

TEST_F(ConstantsTest, LookupByLowerCasedName) {
    const char* s = "unset";
    double n = -1;
    EXPECT_EQ(LookupConstantIn(L, "maxvalue", &s, &n, VC_CONSTANTS_TABLE), 1);
    // A number constant clears the string result, which is how a caller tells the two kinds apart.
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(n, 12.5);
    EXPECT_EQ(LookupConstant(L, "GREETING", &s, &n), 1);
    EXPECT_STREQ(s, "hello");
    EXPECT_EQ(LookupConstant(L, "myconst", &s, &n), 1);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(LookupConstant(L, "MaxValue", &s, &n), 1);
    EXPECT_EQ(n, 12.5);
    // User constants live outside this table, so only the general lookup finds myconst.
    EXPECT_EQ(LookupConstantIn(L, "myconst", nullptr, nullptr, VC_CONSTANTS_TABLE), 0);
    EXPECT_EQ(LookupConstant(L, "vc_linux", nullptr, nullptr), 0);
    EXPECT_EQ(LookupConstantIn(L, "x", nullptr, nullptr, "notatable"), 0);
    EXPECT_EQ(GetStackTop(L), 0);
}

TEST_F(ConstantsTest, ConstantReferences) {
    struct Case {
        const char* text;
        vcErrorCode code;
        int consumed;
        double number;
    };
    // consumed includes the #, so "#ERR_MEM+1" gives 1 + 7 = 8 and parsing can go on at the plus
    // sign. A name may not start with a digit.
    const Case cases[] = {
        {"#ERR_MEM", 0, 8, 1000},
        {"#ERR_MEM+1", 0, 8, 1000},
        {"#err_mem)", 0, 8, 1000},
        {"#A_$!9 rest", 0, 6, 7},
        {"#MyConst", 0, 8, 42},
        {"#1ABC", ERR_SYNTAXERROR, 0, 0},
        {"#", ERR_SYNTAXERROR, 0, 0},
        {"ERR_MEM", ERR_WRONGUSAGE, 0, 0},
        {"#NOSUCHNAME", ERR_FINDCST, 0, 0},
    };
    for (const Case& c : cases) {
        int consumed = -1;
        double n = -1;
        const char* s = nullptr;
        EXPECT_EQ(LookupConstantName(L, c.text, &consumed, &s, &n), c.code) << c.text;
        if (c.code == 0) {
            EXPECT_EQ(consumed, c.consumed) << c.text;
            EXPECT_EQ(n, c.number) << c.text;
        }
    }
    const char* s = nullptr;
    EXPECT_EQ(LookupConstantName(L, "#_greeting", nullptr, &s, nullptr), ERR_FINDCST);
    EXPECT_EQ(LookupConstantName(L, "#greeting", nullptr, &s, nullptr), 0);
    EXPECT_STREQ(s, "hello");
}

TEST_F(ConstantsTest, ReferencesAreCutAt64Characters) {
    std::string name(64, 'k');
    const vcConstantEntry longOne[] = {{name.c_str(), nullptr, 5}, {nullptr, nullptr, 0}};
    RegisterConstants(L, longOne, 0);
    std::string text = "#" + name + "kkkk";
    int consumed = 0;
    double n = 0;
    EXPECT_EQ(LookupConstantName(L, text.c_str(), &consumed, nullptr, &n), 0);
    // The # plus 64 name characters; the last four are left unread.
    EXPECT_EQ(consumed, 65);
    EXPECT_EQ(n, 5);
}

TEST_F(ConstantsTest, Labels) {
    EXPECT_EQ(FindLabel(L, "start"), -1);  // no table yet
    // This key and the new table stay on the stack while the table is filled; the final SetTable
    // stores them in the registry.
    PushString(L, "labels");
    NewTable(L);
    PushString(L, "start");
    PushNumber(L, 17);
    // Index -3 is the table, below the key and value just pushed.
    SetTable(L, -3);
    PushString(L, "bad");
    PushString(L, "x");
    SetTable(L, -3);
    SetTable(L, VM_REGISTRYINDEX);
    EXPECT_EQ(FindLabel(L, "START"), 17);
    // A label whose value is not a number counts as not found.
    EXPECT_EQ(FindLabel(L, "bad"), -1);
    EXPECT_EQ(FindLabel(L, "missing"), -1);
    EXPECT_EQ(GetStackTop(L), 0);
}

TEST_F(ConstantsTest, RegistryValues) {
    // Only the address of x is used, so it needs no value.
    int x;
    SetRegistryNumber(L, "count", 3);
    SetRegistryString(L, "script", ":none:");
    SetRegistryString(L, "numtext", "12");
    SetRegistryPointer(L, "applet", &x);
    EXPECT_EQ(GetRegistryNumber(L, "count"), 3);
    EXPECT_EQ(GetRegistryNumber(L, "numtext"), 12);
    // Text that is not a number reads as 0, the same as a missing key.
    EXPECT_EQ(GetRegistryNumber(L, "script"), 0);
    EXPECT_EQ(GetRegistryNumber(L, "missing"), 0);
    EXPECT_STREQ(GetRegistryString(L, "script"), ":none:");
    EXPECT_STREQ(GetRegistryString(L, "count"), "3");
    EXPECT_EQ(GetRegistryNumber(L, "count"), 3);  // still reads as a number
    EXPECT_EQ(GetRegistryString(L, "applet"), nullptr);
    EXPECT_EQ(GetRegistryUserData(L, "applet"), &x);
    EXPECT_EQ(GetRegistryUserData(L, "count"), nullptr);
    // Storing null makes the key read as absent.
    SetRegistryString(L, "script", nullptr);
    EXPECT_EQ(GetRegistryString(L, "script"), nullptr);
    EXPECT_EQ(GetStackTop(L), 0);
}

}  // namespace
