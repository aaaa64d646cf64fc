/*
 * Exercises whole VM states: opening and closing them, their initial tables, exact byte
 * accounting, raised errors and open upvalues. The fixture tests share L, and those that provoke
 * errors wrap the call in Protect, which hands back the error code so the test can go on with the
 * same state. The lifecycle and panic tests open their own VM, because one has to close it and the
 * other ends the process.
 */
#include <cstdint>

#include "core/vm/gc.h"
#include "core/vm/string.h"
#include "core/vm/testing.h"
#include "vm_fixture.h"

namespace {

using StateTest = VMTest;

TEST(VMLifecycleTest, ThousandsOfStatesOpenAndCloseCleanly) {
    for (int i = 0; i < 3000; i++) {
        vcState* L = OpenVM();
        ASSERT_NE(L, nullptr);
        NewTable(L);
        PushString(L, "key");
        PushNumber(L, i);
        SetTableRaw(L, -3);
        // The finaliser counts through this pointer during CloseVM, so the variable has to outlive
        // the VM.
        int calls = 0;
        NewUserData(L, 32);
        NewTable(L);
        PushString(L, "__gc");
        PushCounter(L, &calls);
        SetTableRaw(L, -3);
        SetValueMetaTable(L, -2);
        NewThread(L);
        CloseVM(L);
        ASSERT_EQ(calls, 1);  // pending finalisers run at close
    }
}

TEST_F(StateTest, OpenStateHasItsTablesAndThreshold) {
    EXPECT_EQ(L->g->gcThreshold, 4 * L->g->bytesInUse);
    EXPECT_EQ(L->g->strings.size, 32);
    EXPECT_EQ(GetValueType(L, VM_REGISTRYINDEX), VMT_TABLE);
    EXPECT_EQ(GetValueType(L, VM_GLOBALSINDEX), VMT_TABLE);
    EXPECT_EQ(ToTable(&L->g->registry)->arraySize, 4);
    vcTable* meta = ToTable(&L->g->defaultMetatable);
    EXPECT_EQ(meta->metatable, meta);
    EXPECT_EQ(StringData(L->g->tmNames[TM_CALL])[2], 'c');
}

TEST_F(StateTest, BytesInUseAreExact) {
    // Clears garbage first, so that before counts only what survives a collection.
    FullCollect(L);
    size_t before = L->g->bytesInUse;
    NewTable(L);
    for (int i = 1; i <= 50; i++) {
        PushNumber(L, i);
        SetTableIndexRaw(L, 1, i);
    }
    PushString(L, "a string that is not interned yet");
    NewUserData(L, 77);
    EXPECT_GT(L->g->bytesInUse, before);
    SetStackTop(L, 0);
    FullCollect(L);
    EXPECT_EQ(L->g->bytesInUse, before);
}

TEST_F(StateTest, ImpossibleSizesAreOutOfMemory) {
    // Adding a header of more than 8 bytes would wrap past SIZE_MAX to a tiny size.
    EXPECT_EQ(Protect([&] { NewUserData(L, SIZE_MAX - 8); }), ERR_MEM);
    EXPECT_EQ(Protect([&] { NewUserData(L, size_t(1) << 33); }), ERR_MEM);
    EXPECT_EQ(Protect([&] { CreateTable(L, INT32_MAX, 0); }), ERR_MEM);
    EXPECT_EQ(Protect([&] { ResizeStack(L, INT32_MAX); }), ERR_MEM);
    EXPECT_EQ(Protect([&] { CheckedVMSize(L, SIZE_MAX / 2, 3); }), ERR_MEM);
    // The VM is still usable afterwards.
    PushString(L, "still fine");
    EXPECT_STREQ(GetString(L, -1), "still fine");
}

TEST_F(StateTest, RunProtectedReturnsTheRaisedCode) {
    EXPECT_EQ(Protect([&] { RaiseError(L, ERR_USERABORT); }), ERR_USERABORT);
    EXPECT_EQ(GetVMErrorState()->errorLine, -1);
    EXPECT_EQ(Protect([&] { PushNumber(L, 1); }), 0);
    // Nested protected runs restore the outer record.
    vcErrorCode inner = 0;
    // The inner run catches 1005 and returns normally; 1006 must then land in the outer run, not
    // in the inner one that has ended.
    EXPECT_EQ(Protect([&] {
                  inner = Protect([&] { Throw(L, 1005); });
                  RaiseError(L, 1006);
              }),
              1006);
    EXPECT_EQ(inner, 1005);
    EXPECT_EQ(L->errorJump, nullptr);
}

TEST_F(StateTest, ServicesSeeRaisedErrors) {
    // Static because the hooks are lambdas without captures and can't reach a local.
    static int recorded;
    recorded = 0;
    GetVMErrorState()->services.recordErrorPosition = [](vcState*) { recorded++; };
    GetVMErrorState()->services.pluginErrorHook = [](vcState*, vcErrorCode code) { return recorded += code; };
    EXPECT_EQ(Protect([&] { RaiseError(L, 1000); }), ERR_MEM);
    // 1 from the recorder plus the raised 1000, so each hook ran exactly once.
    EXPECT_EQ(recorded, 1001);
}

TEST(VMPanicTest, ErrorWithoutProtectedRunExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vcState* L = OpenVM();
            RaiseError(L, ERR_WRONGOP);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(StateTest, UpvaluesCloseWithTheirSlots) {
    PushNumber(L, 1);
    PushNumber(L, 2);
    vcUpVal* a = FindUpValue(L, L->base);
    vcUpVal* b = FindUpValue(L, L->base + 1);
    EXPECT_EQ(FindUpValue(L, L->base), a);
    EXPECT_EQ(L->openUpvalues, b);  // highest slot first
    // Open upvalues point into the stack, so a move has to redirect them to the new slots.
    vcMoveStack(L);
    EXPECT_EQ(a->v, L->base);
    L->base[1].v.n = 20;
    // Closes slots from base + 1 up: b takes the 20 into its own value, while a stays open.
    CloseUpValues(L, L->base + 1);
    EXPECT_EQ(b->v, &b->value);
    EXPECT_EQ(b->value.v.n, 20);
    EXPECT_EQ(L->openUpvalues, a);
    CloseUpValues(L, L->base);
    EXPECT_EQ(L->openUpvalues, nullptr);
}

}  // namespace
