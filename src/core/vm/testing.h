// Introspection for tests only: sizes the rules make observable, and a way to
// make the stack move so pointer rebasing can be checked.
#pragma once

#include "core/vm/state.h"

// Array size and hash node count of the table at index (0 nodes for the dummy).
void vcTableSizes(vcState* L, int index, int* arraySize, int* nodeCount);
int vcStackSize(vcState* L);
int vcCallInfoCount(vcState* L);
int vcStringTableSize(vcState* L);
// The n-th growing allocation from now fails with ERR_MEM (-1: never), so
// tests can check that every allocation point leaves the VM consistent.
void vcFailAllocationsAfter(vcState* L, int64_t n);
// Growing allocations fail with ERR_MEM once the VM would hold more than
// `bytes` (0: no limit), so a fuzzed program ends instead of the fuzzer.
void vcLimitAllocations(vcState* L, size_t bytes);
// Reallocates the stack into a fresh block of the same size.
void vcMoveStack(vcState* L);
