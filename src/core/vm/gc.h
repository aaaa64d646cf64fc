// Stop-the-world mark-and-sweep collector with weak tables and finalisers.
#pragma once

#include "core/vm/state.h"

// After a collection the next one comes when the bytes in use have doubled
// (less what waits for its finaliser), and not before this many bytes more
// are in use: a small heap that makes much short-lived garbage (a file
// read line by line) is not marked and swept again every few thousand
// strings.
constexpr size_t VM_GC_LEAST_STEP = size_t(1) << 20;
void FullCollect(vcState* L);
// Whether the next GC step collects: one comparison of two exact counters.
inline bool IsGCDue(const vcState* L) { return L->g->bytesInUse >= L->g->gcThreshold; }
// The GC step "if due".
inline void CheckGC(vcState* L) {
    if (IsGCDue(L)) FullCollect(L);
}
// all: free every object (closing); else the unreached ones.
void SweepObjects(vcState* L, int all);
// Moves unreached userdata with "__gc" to the finalisation list; their bytes.
size_t SeparateUserData(vcState* L);
void CallFinalizers(vcState* L);
void FreeObject(vcState* L, vcGCObject* o);
