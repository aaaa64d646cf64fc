// Records of shared strings. Appending makes one per step and the collector
// frees them in bulk, so they come from slabs: whole pages mapped in one go
// (one call instead of a fault each) and handed out one after another. A
// freed record waits on the spare list for the next append; a slab whose
// records are all free goes back after the collection that freed them.
#include <cstdlib>

#include "core/vm/errors.h"
#include "core/vm/string.h"
#include "platform/memory.h"

struct vcStringSlab {
    vcStringSlab* next;
    uint32_t handedOut;  // records given out from the slab's fresh end
    uint32_t live;       // records in use
};

namespace {

// Slabs sit on their own size as alignment, so a record finds its slab.
constexpr size_t SLAB_BYTES = size_t(256) << 10;
constexpr size_t RECORD_BYTES = VM_SHARED_STRING_SIZE;
constexpr size_t FIRST_RECORD = (sizeof(vcStringSlab) + RECORD_BYTES - 1) / RECORD_BYTES * RECORD_BYTES;
constexpr uint32_t SLAB_RECORDS = uint32_t((SLAB_BYTES - FIRST_RECORD) / RECORD_BYTES);
static_assert(RECORD_BYTES % alignof(vcString) == 0);

vcStringSlab* SlabOf(const void* record) {
    return reinterpret_cast<vcStringSlab*>(reinterpret_cast<uintptr_t>(record) & ~(SLAB_BYTES - 1));
}

vcString* RecordAt(vcStringSlab* slab, uint32_t index) {
    return reinterpret_cast<vcString*>(reinterpret_cast<char*>(slab) + FIRST_RECORD + size_t(index) * RECORD_BYTES);
}

vcStringSlab* NewSlab(vcState* L) {
    auto* slab = static_cast<vcStringSlab*>(std::aligned_alloc(SLAB_BYTES, SLAB_BYTES));
    if (!slab) Throw(L, ERR_MEM);
    PrefaultHostMem(slab, SLAB_BYTES);
    vcGlobalState* g = L->g;
    *slab = vcStringSlab{g->stringSlabs, 0, 0};
    g->stringSlabs = slab;
    return slab;
}

}  // namespace

vcString* TakeSharedRecord(vcState* L) {
    vcGlobalState* g = L->g;
    vcString* s;
    if (g->spareStrings) {
        s = static_cast<vcString*>(g->spareStrings);
        g->spareStrings = s->next;
        // The next append's record: its line is on the way meanwhile.
        if (g->spareStrings) __builtin_prefetch(g->spareStrings, 1);
    } else {
        // A fresh record counts as an allocation (tests make those fail).
        if (RefuseVMAllocation(L, 0, RECORD_BYTES)) Throw(L, ERR_MEM);
        vcStringSlab* slab = g->stringSlabs;
        if (!slab || slab->handedOut == SLAB_RECORDS) slab = NewSlab(L);
        s = RecordAt(slab, slab->handedOut++);
    }
    SlabOf(s)->live++;
    g->bytesInUse += RECORD_BYTES;
    return s;
}

void GiveBackSharedRecord(vcState* L, vcString* s) {
    vcGlobalState* g = L->g;
    s->next = g->spareStrings;
    g->spareStrings = s;
    SlabOf(s)->live--;
    g->bytesInUse -= RECORD_BYTES;
}

void ReleaseEmptySlabs(vcState* L) {
    vcGlobalState* g = L->g;
    bool any = false;
    for (vcStringSlab* slab = g->stringSlabs; slab && !any; slab = slab->next) any = slab->live == 0;
    if (!any) return;
    vcGCObject** link = &g->spareStrings;
    while (*link) {
        if (SlabOf(*link)->live == 0) *link = (*link)->next;
        else link = &(*link)->next;
    }
    vcStringSlab** at = &g->stringSlabs;
    while (*at) {
        vcStringSlab* slab = *at;
        if (slab->live == 0) {
            *at = slab->next;
            std::free(slab);
        } else {
            at = &slab->next;
        }
    }
}

void FreeStringSlabs(vcState* L) {
    vcGlobalState* g = L->g;
    while (vcStringSlab* slab = g->stringSlabs) {
        g->stringSlabs = slab->next;
        std::free(slab);
    }
    g->spareStrings = nullptr;
}
