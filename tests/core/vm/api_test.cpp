/*
 * Exercises the native API of the VM: stack indices, conversions, metatables, closures, stack
 * growth, comparison, threads and table traversal. The tests push values on the state L and read
 * them back by index, counted from 1 at the base or from -1 at the top. Calls expected to raise
 * run inside Protect, which returns the error code. Many checks depend on the stack left by the
 * lines before them, so their order matters.
 */
#include <cstring>
#include <string>

#include "core/vm/call.h"
#include "core/vm/ops.h"
#include "core/vm/testing.h"
#include "vm_fixture.h"

namespace {

using ApiTest = VMTest;

TEST_F(ApiTest, SetStackTopForms) {
    SetStackTop(L, 3);
    EXPECT_EQ(GetStackTop(L), 3);
    for (int i = 1; i <= 3; i++) EXPECT_EQ(GetValueType(L, i), VMT_NIL);
    // A negative argument names the slot that becomes the top: -1 changes nothing and -2 drops one
    // value.
    SetStackTop(L, -1);
    EXPECT_EQ(GetStackTop(L), 3);
    SetStackTop(L, -2);
    EXPECT_EQ(GetStackTop(L), 2);
    SetStackTop(L, 0);
    EXPECT_EQ(GetStackTop(L), 0);
    // On an empty stack, -2 would put the top below the base, so it raises.
    EXPECT_EQ(Protect([&] { SetStackTop(L, -2); }), ERR_STACK);
}

TEST_F(ApiTest, QueriesOfNilNumbersAndStrings) {
    PushNumber(L, 0);   // 1
    PushNil(L);         // 2
    PushNumber(L, 3);   // 3
    PushString(L, "x"); // 4
    // The number 0 counts as true; nil is false.
    EXPECT_EQ(GetBoolean(L, 1), 1);
    EXPECT_EQ(GetBoolean(L, 2), 0);
    // Nil passes as a number and reads as 0, while the string "x" does not.
    EXPECT_EQ(IsNumber(L, 2), 1);
    EXPECT_EQ(GetNumber(L, 2), 0);
    EXPECT_EQ(IsNumber(L, 4), 0);
    // Reading a number as a string converts the stack slot itself, as the type check after it
    // shows.
    EXPECT_STREQ(GetString(L, 3), "3");
    EXPECT_EQ(GetValueType(L, 3), VMT_STRING);
    // Nil is converted in place too, to an empty string. The nil checks on index 2 have to come
    // before this line, because the slot is no longer nil afterwards.
    EXPECT_EQ(GetStringLength(L, 2), 0u);
    EXPECT_EQ(GetValueType(L, 2), VMT_STRING);
    EXPECT_EQ(GetPointer(L, 4), nullptr);
    // An index above the top has the type VMT_NONE, which is distinct from a nil stored on the
    // stack.
    EXPECT_EQ(GetValueType(L, 5), VMT_NONE);
    EXPECT_STREQ(GetTypeName(L, GetValueType(L, 5)), "no value");
    EXPECT_STREQ(GetTypeName(L, VMT_TABLE), "table");
    PushBoolean(L, 0);
    EXPECT_EQ(GetBoolean(L, -1), 0);
    EXPECT_EQ(Protect([&] { PushValue(L, 9); }), ERR_STACK);
}

TEST_F(ApiTest, InsertRemoveReplace) {
    for (int i = 1; i <= 4; i++) PushNumber(L, i);
    // The top value moves into the given slot and the ones above it shift up.
    InsertValue(L, 2);  // 1 4 2 3
    RemoveValue(L, 1);  // 4 2 3
    PushNumber(L, 9);
    // Replacing takes 9 off the top and stores it over the 2, so the count falls back to three.
    ReplaceValue(L, 2);  // 4 9 3
    const double expected[] = {4, 9, 3};
    ASSERT_EQ(GetStackTop(L), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(GetNumber(L, i + 1), expected[i]);
}

TEST_F(ApiTest, MetatableOfAFreshTableIsNone) {
    NewTable(L);
    EXPECT_EQ(GetValueMetaTable(L, 1), 0);
    NewTable(L);
    EXPECT_EQ(SetValueMetaTable(L, 1), 1);
    EXPECT_EQ(GetValueMetaTable(L, 1), 1);
    SetStackTop(L, 1);
    // Setting nil as the metatable removes it, and the next query returns 0 without pushing
    // anything.
    PushNil(L);
    EXPECT_EQ(SetValueMetaTable(L, 1), 1);
    EXPECT_EQ(GetValueMetaTable(L, 1), 0);
    PushNumber(L, 1);
    NewTable(L);
    // A number takes no metatable, so the result is 0, yet the table is still popped: three values
    // become two.
    EXPECT_EQ(SetValueMetaTable(L, -2), 0);
    EXPECT_EQ(GetStackTop(L), 2);
}

TEST_F(ApiTest, ConcatValues) {
    // Joining zero values pushes an empty string, which remains below the later result and
    // explains the stack top of 2.
    ConcatValues(L, 0);
    EXPECT_STREQ(GetString(L, -1), "");
    PushString(L, "a");
    PushNumber(L, 1.5);
    PushNil(L);
    PushString(L, "b");
    // Nil adds nothing to the text, and the number is written as "1.5".
    ConcatValues(L, 4);
    EXPECT_STREQ(GetString(L, -1), "a1.5b");
    EXPECT_EQ(GetStackTop(L), 2);
    NewTable(L);
    PushString(L, "x");
    EXPECT_EQ(Protect([&] { ConcatValues(L, 2); }), ERR_CONCAT);
}

TEST_F(ApiTest, NativeClosureUpvaluePseudoIndices) {
    int seen = 0;
    // The function cannot capture, because it is passed as a plain function pointer. The address
    // of the result arrives as the first upvalue instead. It stores 1 for a correct second upvalue
    // plus 2 for a missing third, so 3 means both held.
    auto fn = [](vcState* L) -> int {
        int* out = static_cast<int*>(GetUserData(L, UpValueIndex(1)));
        *out = (GetNumber(L, UpValueIndex(2)) == 20) + 2 * (GetValueType(L, UpValueIndex(3)) == VMT_NONE);
        return 0;
    };
    PushLightUserData(L, &seen);
    PushNumber(L, 20);
    PushNativeClosure(L, fn, 2);
    EXPECT_EQ(IsNativeFunction(L, -1), 1);
    // An upvalue of a native closure has an empty name, and its value is pushed. Null means there
    // is no such upvalue.
    EXPECT_STREQ(GetUpValue(L, -1, 2), "");
    EXPECT_EQ(GetNumber(L, -1), 20);
    SetStackTop(L, -2);
    EXPECT_EQ(GetUpValue(L, -1, 3), nullptr);
    // The call uses up the function on the stack, so a copy is called.
    PushValue(L, -1);
    EXPECT_EQ(CallValue(L, L->top - 1, 0), 0);
    EXPECT_EQ(seen, 3);
}

TEST_F(ApiTest, PushPastTheFrameTopRaises) {
    // A frame has room for VM_MINSTACK values without asking. More pushes need CheckStackSpace
    // first, which returns 0 instead of raising when the request is too large.
    for (int i = 0; i < VM_MINSTACK; i++) PushNumber(L, i);
    EXPECT_EQ(Protect([&] { PushNumber(L, 99); }), ERR_STACK);
    ASSERT_EQ(CheckStackSpace(L, 50), 1);
    for (int i = 0; i < 50; i++) PushNumber(L, i);
    EXPECT_EQ(GetStackTop(L), VM_MINSTACK + 50);
    EXPECT_EQ(CheckStackSpace(L, VM_FRAME_MAX), 0);
}

TEST_F(ApiTest, GrowStackRule) {
    EXPECT_EQ(vcStackSize(L), 45);
    // A small request doubles the stack from 45 to 90. The request for 100 would not fit in 90 and
    // gives 150; it is made on a new VM so that it starts from 45 again.
    GrowStack(L, 3);
    EXPECT_EQ(vcStackSize(L), 90);
    CloseVM(L);
    L = OpenVM();
    GrowStack(L, 100);
    EXPECT_EQ(vcStackSize(L), 150);
}

TEST_F(ApiTest, ValuesSurviveAStackMove) {
    PushString(L, "first");
    NewTable(L);
    PushNumber(L, 3);
    vcValue* oldStack = L->stack;
    // Moving the stack gives it a new address, so raw vcValue pointers into it become stale, while
    // indices stay valid.
    vcMoveStack(L);
    EXPECT_NE(L->stack, oldStack);
    EXPECT_STREQ(GetString(L, 1), "first");
    EXPECT_EQ(GetValueType(L, 2), VMT_TABLE);
    EXPECT_EQ(GetNumber(L, 3), 3);
    ASSERT_EQ(CheckStackSpace(L, 500), 1);  // grows by reallocation
    EXPECT_STREQ(GetString(L, 1), "first");
    EXPECT_EQ(GetStackTop(L), 3);
}

TEST_F(ApiTest, IndexMetamethodFunctionAndEquality) {
    auto index = [](vcState* L) -> int {
        PushString(L, "via __index");
        return 1;
    };
    NewTable(L);                      // 1
    NewTable(L);                      // 2: metatable
    PushString(L, "__index");
    PushNativeClosure(L, index, 0);
    SetTableRaw(L, 2);
    // The metatable is pushed as a copy because setting it pops the value, and index 2 is used
    // again for the second table.
    PushValue(L, 2);
    SetValueMetaTable(L, 1);
    PushString(L, "missing");
    GetTable(L, 1);
    EXPECT_STREQ(GetString(L, -1), "via __index");
    SetStackTop(L, 2);
    NewTable(L);                      // 3: another table, same metatable
    PushValue(L, 2);
    SetValueMetaTable(L, 3);
    // Without "__eq", tables are equal only to themselves, even when they share a metatable.
    EXPECT_EQ(IsEqual(L, 1, 3), 0);   // no "__eq"
    EXPECT_EQ(IsEqual(L, 1, 1), 1);
    PushNumber(L, 1);
    // A number is compared with the table at the base, and nothing defines an order for that pair.
    EXPECT_EQ(Protect([&] { PushValue(L, 4); LessThan(L, L->top - 1, L->base, 0); }), ERR_WRONGOP);
}

TEST_F(ApiTest, LessThanRules) {
    struct Case {
        int leftKind, rightKind;  // 0 nil, 1 number, 2 string
        double ln, rn;
        const char *ls, *rs;
        int expected;  // -1: error
        vcErrorCode error;
    };
    // Nil counts as 0 against a number: it is less than 1 but not less than -1. A number and a
    // string are not converted to each other, so even 1 and "2" raise.
    const Case cases[] = {
        {0, 1, 0, 1, nullptr, nullptr, 1, 0},   {0, 1, 0, -1, nullptr, nullptr, 0, 0},
        {0, 0, 0, 0, nullptr, nullptr, 0, 0},   {2, 0, 0, 0, "a", nullptr, 0, 0},
        {2, 2, 0, 0, "a", "b", 1, 0},           {1, 2, 1, 0, nullptr, "2", -1, ERR_NUMSTRCMP},
        {2, 2, 0, 0, "a\0b", "a", 0, 0},
    };
    for (const Case& c : cases) {
        auto push = [&](int kind, double n, const char* s) {
            if (kind == 0) PushNil(L);
            else if (kind == 1) PushNumber(L, n);
            else PushString(L, s);
        };
        // Clearing the stack keeps the operands at indices 1 and 2, including after a row that
        // raised.
        SetStackTop(L, 0);
        push(c.leftKind, c.ln, c.ls);
        push(c.rightKind, c.rn, c.rs);
        int result = -1;
        vcErrorCode code = Protect([&] { result = IsLessThan(L, 1, 2, 0); });
        if (c.expected < 0) {
            EXPECT_EQ(code, c.error);
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(result, c.expected);
        }
    }
}

TEST_F(ApiTest, NewThreadSeesItsCreatorsGlobals) {
    vcState* thread = NewThread(L);
    EXPECT_EQ(GetThread(L, -1), thread);
    PushString(L, "name");
    PushNumber(L, 5);
    // The global is set after the thread was created, so finding it from the thread shows a shared
    // table and not a copy made at creation.
    SetTableRaw(L, VM_GLOBALSINDEX);
    PushString(L, "name");
    GetTableRaw(L, VM_GLOBALSINDEX);
    MoveValues(L, thread, 1);
    EXPECT_EQ(GetNumber(thread, -1), 5);
    PushString(thread, "name");
    GetTableRaw(thread, VM_GLOBALSINDEX);
    EXPECT_EQ(GetNumber(thread, -1), 5);
}

TEST_F(ApiTest, GetNextEntryVisitsArrayThenHash) {
    NewTable(L);
    for (int i = 1; i <= 3; i++) {
        PushNumber(L, i * 10);
        SetTableIndexRaw(L, 1, i);
    }
    PushString(L, "k");
    PushNumber(L, 99);
    SetTableRaw(L, 1);
    std::string order;
    // Nil starts the traversal. A step replaces the key on top with the next key and its value.
    PushNil(L);
    while (GetNextEntry(L, 1)) {
        order += std::to_string(int(GetNumber(L, -1))) + " ";
        // Dropping the value leaves the key for the next step. Reading a number key with GetString
        // here would turn it into a string in its slot and upset the traversal.
        SetStackTop(L, -2);
    }
    EXPECT_EQ(order, "10 20 30 99 ");
}

}  // namespace
