/*
 * Builds small heaps by hand, collects them and checks what remains: weak table entries, finalised
 * objects, the next threshold, the stack size and plain reachable data. A stack slot is what keeps
 * most objects alive here, so lowering the stack top before a collection is how a test makes
 * garbage. The push helpers leave just their finished object on top. Finalisers report through an
 * int in the test body, reached as a light userdata upvalue.
 */
#include <algorithm>
#include <string>

#include "core/vm/gc.h"
#include "core/vm/testing.h"
#include "vm_fixture.h"

namespace {

using GCTest = VMTest;

// Pushes a table whose metatable has "__mode" = mode.
void PushWeakTable(vcState* L, const char* mode) {
    NewTable(L);
    NewTable(L);
    PushString(L, "__mode");
    PushString(L, mode);
    SetTableRaw(L, -3);
    SetValueMetaTable(L, -2);
}

// GetNextEntry takes the key on top and pushes the next key and value, so nil starts the walk and
// popping just the value leaves the key for the following step. The index must be absolute,
// because these pushes shift relative ones.
int CountEntries(vcState* L, int index) {
    int n = 0;
    PushNil(L);
    while (GetNextEntry(L, index)) {
        SetStackTop(L, -2);
        n++;
    }
    return n;
}

TEST_F(GCTest, WeakKeyEntryDisappearsWithItsKey) {
    PushWeakTable(L, "k");     // 1
    NewTable(L);               // 2: a key kept alive
    PushValue(L, 2);
    PushNumber(L, 1);
    SetTableRaw(L, 1);
    NewTable(L);               // an unreferenced key
    PushNumber(L, 2);
    SetTableRaw(L, 1);
    PushString(L, "text");     // strings are never removed
    PushNumber(L, 3);
    SetTableRaw(L, 1);
    EXPECT_EQ(CountEntries(L, 1), 3);
    FullCollect(L);
    EXPECT_EQ(CountEntries(L, 1), 2);
    PushValue(L, 2);
    GetTableRaw(L, 1);
    EXPECT_EQ(GetNumber(L, -1), 1);
}

TEST_F(GCTest, WeakValueEntryDisappearsWithItsValue) {
    PushWeakTable(L, "v");
    NewTable(L);
    SetTableIndexRaw(L, 1, 1);  // only referenced by the weak table
    PushString(L, "kept");
    SetTableIndexRaw(L, 1, 2);
    NewTable(L);                // 2: referenced from the stack too
    PushValue(L, 2);
    SetTableIndexRaw(L, 1, 3);
    FullCollect(L);
    GetTableIndexRaw(L, 1, 1);
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
    GetTableIndexRaw(L, 1, 2);
    EXPECT_STREQ(GetString(L, -1), "kept");
    GetTableIndexRaw(L, 1, 3);
    EXPECT_EQ(GetValueType(L, -1), VMT_TABLE);
}

TEST_F(GCTest, UnreachableWeakTableIsFreed) {
    // Garbage left by the setup goes first, or the baseline would include bytes that the later
    // collections free.
    FullCollect(L);
    size_t before = L->g->bytesInUse;
    PushWeakTable(L, "k");
    NewTable(L);
    PushNumber(L, 1);
    SetTableRaw(L, -3);
    FullCollect(L);  // traversed while reachable: the table keeps its weak-mode bits
    SetStackTop(L, 0);
    FullCollect(L);
    EXPECT_EQ(L->g->bytesInUse, before);
}

struct Finalised {
    int calls = 0;
};

// Slot 1 holds the object being finalised; storing it in the globals makes it reachable again
// after the collector had found it dead.
int FinaliserResurrects(vcState* L) {
    ++*static_cast<int*>(GetUserData(L, UpValueIndex(1)));
    PushString(L, "keep");
    PushValue(L, 1);
    SetTableRaw(L, VM_GLOBALSINDEX);
    return 0;
}

// Pushes a userdata of `size` bytes whose "__gc" is fn with counter as upvalue.
void PushFinalisable(vcState* L, size_t size, vcCommandFn fn, int* counter) {
    NewUserData(L, size);
    NewTable(L);
    PushString(L, "__gc");
    // The closure holds the bare pointer, so the int has to live until the finaliser has run.
    PushLightUserData(L, counter);
    PushNativeClosure(L, fn, 1);
    SetTableRaw(L, -3);
    SetValueMetaTable(L, -2);
}

TEST_F(GCTest, FinaliserRunsOnceAndTheObjectGoesNextTime) {
    int calls = 0;
    PushFinalisable(L, 100, CountingFunction, &calls);
    SetStackTop(L, 0);
    FullCollect(L);
    EXPECT_EQ(calls, 1);
    // The first collection runs the finaliser but the object's memory is still counted; the next
    // one releases it, which is why the bytes must drop without a second call.
    size_t kept = L->g->bytesInUse;
    FullCollect(L);
    EXPECT_EQ(calls, 1);
    EXPECT_LT(L->g->bytesInUse, kept);
}

TEST_F(GCTest, ResurrectedObjectSurvivesWithoutASecondFinaliser) {
    int calls = 0;
    PushFinalisable(L, 16, FinaliserResurrects, &calls);
    SetStackTop(L, 0);
    FullCollect(L);
    FullCollect(L);
    FullCollect(L);
    EXPECT_EQ(calls, 1);
    PushString(L, "keep");
    GetTableRaw(L, VM_GLOBALSINDEX);
    EXPECT_EQ(GetValueType(L, -1), VMT_USERDATA);
}

int FinaliserRaises(vcState* L) {
    ++*static_cast<int*>(GetUserData(L, UpValueIndex(1)));
    return RaiseError(L, ERR_WRONGOP);
}

// The objects stay on the stack, so closing has to finalise reachable ones as well. Raising
// finalisers sit on both sides of the counting one, so in either order an error comes before it.
TEST(GCCloseTest, CloseRunsEveryFinaliserEvenWhenOneRaises) {
    vcState* L = OpenVM();
    int raising = 0, counting = 0;
    PushFinalisable(L, 8, FinaliserRaises, &raising);
    PushFinalisable(L, 8, CountingFunction, &counting);
    PushFinalisable(L, 8, FinaliserRaises, &raising);
    CloseVM(L);
    EXPECT_EQ(raising, 2);
    EXPECT_EQ(counting, 1);
}

TEST_F(GCTest, FinaliserErrorReachesTheProtectedRun) {
    int raising = 0;
    PushFinalisable(L, 8, FinaliserRaises, &raising);
    SetStackTop(L, 0);
    EXPECT_EQ(Protect([&] { FullCollect(L); }), ERR_WRONGOP);
    EXPECT_EQ(raising, 1);
    EXPECT_EQ(L->allowHook, 1);  // restored on the way out
}

TEST_F(GCTest, ThresholdIsTwiceTheSurvivorsMinusPendingFinalisers) {
    // A heap of some megabytes: the threshold doubles what survived.
    const size_t kept = 3 * VM_GC_LEAST_STEP;
    // Three least steps put the doubled size above the minimum threshold of bytes in use plus
    // VM_GC_LEAST_STEP, so the doubling decides.
    NewUserData(L, kept);
    FullCollect(L);
    EXPECT_EQ(L->g->gcThreshold, 2 * L->g->bytesInUse);
    int calls = 0;
    const size_t size = 1000;
    PushFinalisable(L, size, CountingFunction, &calls);
    // Slot 1, the large block, stays and the finalisable one is dropped. Its memory outlives this
    // collection, but the threshold counts it once instead of twice: with R bytes of other
    // survivors and P for this one, 2 * (R + P) - P.
    SetStackTop(L, 1);
    FullCollect(L);
    ASSERT_EQ(calls, 1);
    // The finaliser allocated nothing, so bytes in use are those after the sweep.
    EXPECT_EQ(L->g->gcThreshold, 2 * L->g->bytesInUse - (sizeof(vcUserData) + size));
}

TEST_F(GCTest, ASmallHeapCollectsAfterAMegabyteAtLeast) {
    SetStackTop(L, 0);
    FullCollect(L);
    ASSERT_LT(L->g->bytesInUse, VM_GC_LEAST_STEP);
    EXPECT_EQ(L->g->gcThreshold, L->g->bytesInUse + VM_GC_LEAST_STEP);
    // Strings made and dropped one by one go together, a megabyte later.
    const size_t start = L->g->bytesInUse;
    size_t peak = start;
    for (int i = 0; i < 40000; i++) {
        std::string line = "line " + std::to_string(i);
        PushLooseString(L, line.data(), line.size());
        SetStackTop(L, 0);
        peak = std::max(peak, L->g->bytesInUse);
    }
    // The peak is sampled after each push, so it can miss the threshold by about one string either
    // way; the margins allow for that.
    EXPECT_GE(peak, start + VM_GC_LEAST_STEP - 64);
    EXPECT_LE(peak, start + VM_GC_LEAST_STEP + 128);
}

TEST_F(GCTest, ZeroThresholdCollectsAtOnce) {
    int calls = 0;
    PushFinalisable(L, 8, CountingFunction, &calls);
    SetStackTop(L, 0);
    SetGCThreshold(L, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_GT(GetGCThreshold(L), 0);
    SetGCThreshold(L, 4194304);
    EXPECT_EQ(L->g->gcThreshold, SIZE_MAX);
    EXPECT_EQ(GetGCThreshold(L), 4194303);
}

TEST_F(GCTest, AllocationPastTheThresholdCollects) {
    int calls = 0;
    PushFinalisable(L, 8, CountingFunction, &calls);
    SetStackTop(L, 0);
    L->g->gcThreshold = L->g->bytesInUse;
    NewTable(L);  // the GC step runs first
    EXPECT_EQ(calls, 1);
}

TEST_F(GCTest, StackHalvesAfterDeepUseUnwinds) {
    ASSERT_EQ(CheckStackSpace(L, 1000), 1);
    SetStackTop(L, 1000);
    int grown = vcStackSize(L);
    EXPECT_GE(grown, 1000);
    SetStackTop(L, 0);
    // CheckStackSpace may have raised the frame's limit, so it comes down together with the top;
    // otherwise the frame would still claim the deep slots.
    L->ci->top = L->base + VM_MINSTACK;
    FullCollect(L);
    EXPECT_EQ(vcStackSize(L), grown / 2);
    FullCollect(L);
    EXPECT_EQ(vcStackSize(L), grown / 4);
    int previous = 0;
    // Collects until a pass leaves the size unchanged; starting from 0 guarantees at least one
    // pass.
    while (previous != vcStackSize(L)) {
        previous = vcStackSize(L);
        FullCollect(L);
    }
    EXPECT_LE(previous, 2 * VM_STACK_INITIAL);
}

TEST_F(GCTest, CollectionKeepsEverythingReachable) {
    NewTable(L);
    for (int i = 0; i < 200; i++) {
        PushNumber(L, i);
        PushString(L, ("value " + std::to_string(i)).c_str());
        SetTableRaw(L, 1);
    }
    PushString(L, "nested");
    NewTable(L);
    PushString(L, "deep");
    SetTableIndexRaw(L, -2, 1);
    SetTableRaw(L, 1);
    PushValue(L, 1);
    PushNativeClosure(L, CountingFunction, 1);  // reachable only as an upvalue holder
    FullCollect(L);
    FullCollect(L);
    for (int i = 0; i < 200; i += 37) {
        GetTableIndexRaw(L, 1, i);
        EXPECT_EQ(std::string(GetString(L, -1)), "value " + std::to_string(i));
        SetStackTop(L, -2);
    }
    PushString(L, "nested");
    GetTableRaw(L, 1);
    GetTableIndexRaw(L, -1, 1);
    EXPECT_STREQ(GetString(L, -1), "deep");
}

}  // namespace
