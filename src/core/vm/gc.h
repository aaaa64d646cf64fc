// Stop-the-world mark-and-sweep collector with weak tables and finalisers.
#pragma once

#include "core/vm/state.h"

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
