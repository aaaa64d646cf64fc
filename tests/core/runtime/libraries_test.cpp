/*
 * Checks how command tables become callable globals in the VM and how libraries are entered in the
 * registry list. Each case hands a small static table to RegisterLibrary, OpenCommandTable or
 * AddLibraryEntry, then reads the result back through the VM stack, the globals table or the
 * registry. The library list is reached without a VM state, so the fixture empties it before and
 * after each case; a case reading libraryList can then expect its own entry at the head.
 */
#include <cstring>

#include "core/runtime/libraries.h"
#include "core/vm/call.h"
#include "core/vm/vm_fixture.h"

namespace {

int AddCommand(vcState* L) {
    // Adds two arguments and the one shared upvalue: called with 2 and 3 over an upvalue of 1000
    // it gives 1005.
    PushNumber(L, GetNumber(L, 1) + GetNumber(L, 2) + GetNumber(L, UpValueIndex(1)));
    return 1;
}

int NameCommand(vcState* L) {
    PushString(L, "brush");
    return 1;
}

class LibrariesTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        FreeLibraryList();
    }
    void TearDown() override {
        FreeLibraryList();
        VMTest::TearDown();
    }
    // GetTable swaps the pushed name for its value, and setting the top to -2 drops that value, so
    // the stack is as deep after the call as before. A missing global reads as VMT_NIL.
    int GlobalType(const char* name) {
        PushString(L, name);
        GetTable(L, VM_GLOBALSINDEX);
        int type = GetValueType(L, -1);
        SetStackTop(L, -2);
        return type;
    }
};

TEST_F(LibrariesTest, CommandsBecomeLowerCaseGlobals) {
    // A name with a null handler skips just that row, and AddValues behind it is still registered.
    // The row with a null name ends the table.
    static const vcCommandEntry commands[] = {
        {"DisplayBrush", NameCommand},
        {"Placeholder", nullptr},
        {"AddValues", AddCommand},
        {nullptr, nullptr},
    };
    PushNumber(L, 1000);  // one shared value
    ASSERT_EQ(RegisterLibrary(L, "graphics", commands, 1), 1);
    EXPECT_EQ(GetStackTop(L), 1);  // the globals table stays for the caller
    EXPECT_EQ(GetValueType(L, 1), VMT_TABLE);
    SetStackTop(L, 0);

    EXPECT_EQ(GlobalType("displaybrush"), VMT_FUNCTION);
    EXPECT_EQ(GlobalType("DisplayBrush"), VMT_NIL);
    EXPECT_EQ(GlobalType("placeholder"), VMT_NIL);
    EXPECT_EQ(GlobalType("graphics"), VMT_NIL);  // no library sub-table

    PushString(L, "displaybrush");
    GetTable(L, VM_GLOBALSINDEX);
    EXPECT_EQ(GetNativeFunction(L, -1), NameCommand);
    SetStackTop(L, 0);

    // Called through the stack API, with the shared value as upvalue.
    PushString(L, "addvalues");
    GetTable(L, VM_GLOBALSINDEX);
    PushNumber(L, 2);
    PushNumber(L, 3);
    // The stack was emptied above, so the function sits at L->base with its two arguments over it,
    // and the single result lands in slot 1.
    ASSERT_EQ(CallValue(L, L->base, 1), 0);
    EXPECT_EQ(GetNumber(L, 1), 1005);
}

TEST_F(LibrariesTest, WithoutANameIntoTheGivenTable) {
    static const vcCommandEntry commands[] = {{"Open", NameCommand}, {nullptr, nullptr}};
    NewTable(L);
    ASSERT_EQ(RegisterLibrary(L, nullptr, commands, 0), 1);
    EXPECT_EQ(GetStackTop(L), 1);
    PushString(L, "open");
    GetTable(L, 1);
    EXPECT_EQ(GetNativeFunction(L, -1), NameCommand);
    EXPECT_EQ(GlobalType("open"), VMT_NIL);
}

TEST_F(LibrariesTest, TablesWithoutHandlersRegisterNothing) {
    static const vcCommandEntry empty[] = {{nullptr, nullptr}};
    static const vcCommandEntry placeholders[] = {{"A", nullptr}, {"B", nullptr}, {nullptr, nullptr}};
    EXPECT_EQ(RegisterLibrary(L, "x", empty, 0), 0);
    EXPECT_EQ(RegisterLibrary(L, "x", placeholders, 0), 0);
    // With no handler to register, not even the globals table is left on the stack.
    EXPECT_EQ(GetStackTop(L), 0);
    EXPECT_EQ(GlobalType("a"), VMT_NIL);
}

// A built-in table's row is the command and its reference line at once.
TEST_F(LibrariesTest, ABuiltInTableOpensAsGlobalsAndKeepsItsRows) {
    static const vcCommandRow rows[] = {
        {"DisplayBrush", NameCommand, "id", "", "1174", "display options"},
        {"Placeholder", nullptr, "", "", "", nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    ASSERT_EQ(OpenCommandTable(L, "brush", rows), 0);
    EXPECT_EQ(GetStackTop(L), 1);  // the globals table, as RegisterLibrary leaves it
    SetStackTop(L, 0);
    EXPECT_EQ(GlobalType("displaybrush"), VMT_FUNCTION);
    EXPECT_EQ(GlobalType("placeholder"), VMT_NIL);
    const vcLibraryEntry* e = GetLibraryRegistry()->libraryList;
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "brush");
    // The entry keeps the caller's pointer rather than a copy, so the rows have to live as long as
    // the entry does.
    EXPECT_EQ(e->rows, rows);
    EXPECT_EQ(e->commands, nullptr);
    EXPECT_EQ(e->next, nullptr);
}

TEST_F(LibrariesTest, LibraryEntriesInOrderWithCutNames) {
    static const vcCommandEntry commands[] = {{nullptr, nullptr}};
    char longName[100];
    std::memset(longName, 'n', sizeof longName - 1);
    longName[99] = '\0';
    ASSERT_EQ(AddLibraryEntry(commands, "string"), 0);
    ASSERT_EQ(AddLibraryEntry(commands, longName), 0);
    vcLibraryEntry* e = GetLibraryRegistry()->libraryList;
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "string");
    EXPECT_EQ(e->commands, commands);
    ASSERT_NE(e->next, nullptr);
    // 99 characters went in and 63 are kept.
    EXPECT_EQ(std::strlen(e->next->name), 63u);
    EXPECT_EQ(e->next->next, nullptr);
}

}  // namespace
