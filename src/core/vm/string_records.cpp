// Records of shared strings, short interned strings and loose strings.
// Appending makes a shared record per step, reading lines a loose string
// per line, and the collector frees them in bulk, so they come from slabs
// handed out one after another, one pool per record size. A freed record
// waits on its pool's spare list for the next string; a slab whose records
// are all free goes back after the collection that freed them, but for one
// per pool and about a collection's worth in all.
#include <array>
#include <cstdlib>

#include "core/runtime/memory.h"
#include "core/vm/errors.h"
#include "core/vm/gc.h"
#include "core/vm/string.h"

struct vcStringSlab {
    vcStringSlab* next;
    uint32_t handedOut;  // records given out from the slab's fresh end
    uint32_t live;       // records in use
    bool going;          // empty and given back (ReleaseEmptySlabsOf)
};

namespace {

// Slabs sit on their own size as alignment, so a record finds its slab.
// Shared records come in whole pages mapped in one go (one call instead of
// a fault each); the other strings' slabs are smaller, as there are eight
// pools of them.
struct PoolShape {
    size_t recordBytes;
    size_t slabBytes;
};
constexpr size_t FIRST_RECORD = 64;
constexpr size_t SHARED_SLAB_BYTES = size_t(256) << 10;
constexpr size_t SHORT_SLAB_BYTES = size_t(64) << 10;
constexpr int SHARED_POOL = 0;
// Strings by 16 bytes of record: lengths 0-15, 16-31, ..., 112-127 (short
// interned strings take the first four).
constexpr size_t SHORT_STEP = 16;
constexpr size_t SHORT_RECORD_MIN = 48;
static_assert(sizeof(vcStringSlab) <= FIRST_RECORD);
static_assert(VM_SHARED_STRING_SIZE % alignof(vcString) == 0);
static_assert(SHORT_RECORD_MIN >= sizeof(vcString) + SHORT_STEP);
static_assert(VM_POOLED_STRING >= VM_LONG_STRING);
static_assert(SHORT_RECORD_MIN + (VM_STRING_POOLS - 2) * SHORT_STEP >= sizeof(vcString) + VM_POOLED_STRING);

constexpr PoolShape ShapeOf(int pool) {
    if (pool == SHARED_POOL) return {VM_SHARED_STRING_SIZE, SHARED_SLAB_BYTES};
    return {SHORT_RECORD_MIN + size_t(pool - 1) * SHORT_STEP, SHORT_SLAB_BYTES};
}

constexpr auto kShapes = [] {
    std::array<PoolShape, VM_STRING_POOLS> shapes{};
    for (int i = 0; i < VM_STRING_POOLS; i++) shapes[size_t(i)] = ShapeOf(i);
    return shapes;
}();

int ShortPool(size_t length) { return 1 + int(length / SHORT_STEP); }

vcStringSlab* SlabOf(const void* record, const PoolShape& shape) {
    return reinterpret_cast<vcStringSlab*>(reinterpret_cast<uintptr_t>(record) & ~(shape.slabBytes - 1));
}

vcStringSlab* NewSlab(vcState* L, vcRecordPool* pool, const PoolShape& shape) {
    auto* slab = static_cast<vcStringSlab*>(std::aligned_alloc(shape.slabBytes, shape.slabBytes));
    if (!slab) Throw(L, ERR_MEM);
    PrefaultHostMem(slab, shape.slabBytes);
    *slab = vcStringSlab{pool->slabs, 0, 0, false};
    pool->slabs = slab;
    return slab;
}

vcString* TakeRecord(vcState* L, int which) {
    const PoolShape& shape = kShapes[which];
    vcRecordPool* pool = &L->g->stringPools[which];
    vcString* s;
    if (pool->spare) {
        s = static_cast<vcString*>(pool->spare);
        pool->spare = s->next;
        // The next string's record: its line is on the way meanwhile.
        if (pool->spare) __builtin_prefetch(pool->spare, 1);
    } else {
        vcStringSlab* slab = pool->slabs;
        uint32_t records = uint32_t((shape.slabBytes - FIRST_RECORD) / shape.recordBytes);
        if (!slab || slab->handedOut == records) slab = NewSlab(L, pool, shape);
        s = reinterpret_cast<vcString*>(reinterpret_cast<char*>(slab) + FIRST_RECORD +
                                        size_t(slab->handedOut++) * shape.recordBytes);
    }
    SlabOf(s, shape)->live++;
    return s;
}

void GiveBackRecord(vcState* L, vcString* s, int which) {
    vcRecordPool* pool = &L->g->stringPools[which];
    s->next = pool->spare;
    pool->spare = s;
    SlabOf(s, ShapeOf(which))->live--;
}

// Empty slabs stay, their records spare: one per pool, and more while the
// bytes of those kept stay within `budget`. A heap whose strings all die
// between collections (a file read line by line) takes the same slabs again
// after each collection, instead of giving them back and faulting fresh
// ones in.
void ReleaseEmptySlabsOf(vcRecordPool* pool, const PoolShape& shape, size_t* budget) {
    bool first = true, going = false;
    for (vcStringSlab* slab = pool->slabs; slab; slab = slab->next) {
        if (slab->live != 0) continue;
        slab->going = !first && *budget < shape.slabBytes;
        if (!first && !slab->going) *budget -= shape.slabBytes;
        going = going || slab->going;
        first = false;
    }
    if (!going) return;
    vcGCObject** link = &pool->spare;
    while (*link) {
        if (SlabOf(*link, shape)->going) *link = (*link)->next;
        else link = &(*link)->next;
    }
    vcStringSlab** at = &pool->slabs;
    while (*at) {
        vcStringSlab* slab = *at;
        if (slab->going) {
            *at = slab->next;
            std::free(slab);
        } else {
            at = &slab->next;
        }
    }
}

}  // namespace

vcString* TakeSharedRecord(vcState* L) {
    vcGlobalState* g = L->g;
    // A fresh record counts as an allocation (tests make those fail).
    if (!g->stringPools[SHARED_POOL].spare && RefuseVMAllocation(L, 0, VM_SHARED_STRING_SIZE)) Throw(L, ERR_MEM);
    vcString* s = TakeRecord(L, SHARED_POOL);
    g->bytesInUse += VM_SHARED_STRING_SIZE;
    return s;
}

void GiveBackSharedRecord(vcState* L, vcString* s) {
    GiveBackRecord(L, s, SHARED_POOL);
    L->g->bytesInUse -= VM_SHARED_STRING_SIZE;
}

vcString* TakePooledString(vcState* L, size_t length) {
    // Counted, and refused, as the allocation of its own size it stands for.
    size_t size = sizeof(vcString) + length + 1;
    if (RefuseVMAllocation(L, 0, size)) Throw(L, ERR_MEM);
    vcString* s = TakeRecord(L, ShortPool(length));
    L->g->bytesInUse += size;
    return s;
}

void GiveBackPooledString(vcState* L, vcString* s) {
    size_t length = s->length;
    GiveBackRecord(L, s, ShortPool(length));
    L->g->bytesInUse -= sizeof(vcString) + length + 1;
}

void ReleaseEmptySlabs(vcState* L) {
    // About what the next collection frees, at the least step between them.
    size_t budget = VM_GC_LEAST_STEP;
    for (int i = 0; i < VM_STRING_POOLS; i++) ReleaseEmptySlabsOf(&L->g->stringPools[i], ShapeOf(i), &budget);
}

void FreeStringSlabs(vcState* L) {
    for (vcRecordPool& pool : L->g->stringPools) {
        while (vcStringSlab* slab = pool.slabs) {
            pool.slabs = slab->next;
            std::free(slab);
        }
        pool.spare = nullptr;
    }
}
