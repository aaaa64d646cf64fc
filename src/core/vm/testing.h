// Introspection for tests only: sizes the rules make observable, and a way to
// make the stack move so pointer rebasing can be checked.
#pragma once

#include "core/vm/state.h"

// Array size and hash node count of the table at index (0 nodes for the dummy).
void vcTableSizes(vcState* L, int index, int* arraySize, int* nodeCount);
int vcStackSize(vcState* L);
int vcCallInfoCount(vcState* L);
int vcStringTableSize(vcState* L);
// Reallocates the stack into a fresh block of the same size.
void vcMoveStack(vcState* L);
