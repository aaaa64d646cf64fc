// Every allocation of a mixed workload is made to fail in turn; the VM must
// report ERR_MEM, stay consistent and close without leaks.
#include <string>

#include "core/vm/buffer.h"
#include "core/vm/gc.h"
#include "core/vm/testing.h"
#include "vm_fixture.h"

namespace {

void Workload(vcState* L) {
    NewTable(L);
    for (int i = 1; i <= 40; i++) {
        PushNumber(L, i);
        SetTableIndexRaw(L, -2, i);
        PushString(L, ("name" + std::to_string(i)).c_str());
        PushNumber(L, i);
        SetTableRaw(L, -3);
    }
    NewUserData(L, 24);
    NewTable(L);
    PushString(L, "__gc");
    PushNativeClosure(L, [](vcState*) { return 0; }, 0);
    SetTableRaw(L, -3);
    SetValueMetaTable(L, -2);
    // Drops the userdata, so its finaliser runs in the FullCollect below or, if an allocation
    // fails before that, in CloseVM.
    SetStackTop(L, -2);
    vcBuffer b;
    InitBuffer(L, &b);
    for (int i = 0; i < 3000; i++) AddBufferString(&b, "xy");
    PushBufferResult(&b);
    PushValue(L, -1);
    CreateRef(L, VM_REGISTRYINDEX);
    PushFString(L, "%s-%d", "n", 5);
    ConcatValues(L, 2);
    CheckStackSpace(L, 300);
    NewThread(L);
    FullCollect(L);
}

TEST(OutOfMemoryTest, EveryAllocationPointFailsCleanly) {
    int failures = 0;
    // n is the number of allocations let through before one fails: 0 fails the first, 1 the
    // second. The loop ends at the first n that the whole workload fits in.
    for (int n = 0;; n++) {
        vcState* L = OpenVM();
        ASSERT_NE(L, nullptr);
        vcFailAllocationsAfter(L, n);
        vcErrorCode code = RunProtected(L, [](vcState* L, void*) { Workload(L); }, nullptr);
        // Recovery below allocates again, so the failures have to be off by then.
        vcFailAllocationsAfter(L, -1);
        ASSERT_TRUE(code == 0 || code == ERR_MEM) << code;
        if (code == ERR_MEM) {
            failures++;
            // Still usable: restore the frame and keep working.
            L->ci = L->baseCi;
            // The error may have jumped out of a deeper call. SetStackTop counts from base, so
            // base must be back at the outermost frame first.
            L->base = L->ci->base;
            SetStackTop(L, 0);
            NewTable(L);
            PushString(L, "after");
            SetTableIndexRaw(L, -2, 1);
            FullCollect(L);
        }
        CloseVM(L);
        if (code == 0) break;
    }
    // If no failure were injected, the first pass would return 0 and the loop would end with
    // nothing tried.
    EXPECT_GT(failures, 50);
}

}  // namespace

namespace {

TEST(OutOfMemoryTest, AllocationLimitEndsRunawayGrowth) {
    vcState* L = OpenVM();
    ASSERT_NE(L, nullptr);
    vcLimitAllocations(L, 1 << 20);
    // A string doubled until it no longer fits, then a table grown the same way.
    vcErrorCode code = RunProtected(L, [](vcState* L, void*) {
        PushString(L, "x");
        // Each round joins the string with itself, so its length doubles while the stack stays
        // level. After 20 doublings the text alone would take 1 << 20 bytes, so the limit has to
        // stop it by then.
        for (;;) {
            PushValue(L, -1);
            ConcatValues(L, 2);
        }
    }, nullptr);
    EXPECT_EQ(code, ERR_MEM);
    SetStackTop(L, 0);
    code = RunProtected(L, [](vcState* L, void*) {
        NewTable(L);
        for (int i = 1;; i++) {
            PushNumber(L, i);
            SetTableIndexRaw(L, -2, i);
        }
    }, nullptr);
    EXPECT_EQ(code, ERR_MEM);
    EXPECT_LE(L->g->bytesInUse, size_t{1} << 20);
    SetStackTop(L, 0);
    vcLimitAllocations(L, 0);
    FullCollect(L);
    CloseVM(L);
}

}  // namespace
