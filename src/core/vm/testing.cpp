/*
 * Lets tests read VM sizes directly and disturb the VM through allocation limits or a moved stack.
 * The setters only store their value in the global state.
 */
#include "core/vm/testing.h"

#include <cstring>

#include "core/vm/api.h"
#include "core/vm/errors.h"

void vcTableSizes(vcState* L, int index, int* arraySize, int* nodeCount) {
    const vcValue* o = IndexToSlot(L, index);
    if (!o || o->type != VMT_TABLE) RaiseError(L, ERR_STACK);
    const vcTable* t = ToTable(o);
    *arraySize = t->arraySize;
    *nodeCount = t->node == &L->g->dummyNode ? 0 : NodeCount(t);
}

int vcStackSize(vcState* L) { return L->stackSize; }
int vcCallInfoCount(vcState* L) { return L->ciCount; }
int vcStringTableSize(vcState* L) { return L->g->strings.size; }

void vcMoveStack(vcState* L) {
    // Allocate the new block before freeing the old one so the address changes.
    size_t bytes = size_t(L->stackSize) * sizeof(vcValue);
    // If this allocation raises, the stack is still untouched.
    vcValue* fresh = static_cast<vcValue*>(ReallocVM(L, nullptr, 0, bytes));
    std::memcpy(static_cast<void*>(fresh), L->stack, bytes);
    vcValue* old = L->stack;
    // Pointers into the stack are rebased while the old block still exists; it is freed last.
    RebaseStack(L, old, fresh);
    ReallocVM(L, old, bytes, 0);
}

void vcFailAllocationsAfter(vcState* L, int64_t n) { L->g->failAllocationsAfter = n; }

void vcLimitAllocations(vcState* L, size_t bytes) { L->g->allocationLimit = bytes; }
