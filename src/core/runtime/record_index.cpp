#include "core/runtime/record_index.h"

#include "platform/memory.h"

namespace {

constexpr uint32_t kFirstIndexCapacity = 16;

// Entries go where their key points, or to the next free entry after it;
// at most half the entries are in use, so runs stay short.
vcIndexSlot* FreeSlotFor(vcIndexSlot* slots, uint32_t capacity, uint64_t key) {
    const uint32_t mask = capacity - 1;
    uint32_t i = uint32_t(key) & mask;
    while (slots[i].record) i = (i + 1) & mask;
    return &slots[i];
}

bool ResizeIndex(vcRecordIndex* index, uint32_t capacity) {
    vcIndexSlot* slots;
    {
        vcUncountedAllocations uncounted;
        slots = static_cast<vcIndexSlot*>(AllocHostMem(sizeof(vcIndexSlot) * capacity, 1));
    }
    if (!slots) return false;
    for (uint32_t i = 0; i < index->capacity; ++i)
        if (index->slots[i].record) *FreeSlotFor(slots, capacity, index->slots[i].key) = index->slots[i];
    FreeHostMem(index->slots);
    index->slots = slots;
    index->capacity = capacity;
    return true;
}

}  // namespace

bool AddIndexEntry(vcRecordIndex* index, uint64_t key, void* record, void* link) {
    if (index->broken) return false;
    if (2 * (uint64_t(index->count) + 1) > index->capacity) {
        const uint64_t capacity = index->capacity ? uint64_t(index->capacity) * 2 : kFirstIndexCapacity;
        if (capacity > UINT32_MAX || !ResizeIndex(index, uint32_t(capacity))) {
            ClearRecordIndex(index);
            index->broken = 1;
            return false;
        }
    }
    *FreeSlotFor(index->slots, index->capacity, key) = {key, record, link};
    ++index->count;
    return true;
}

vcIndexSlot* FindIndexEntry(const vcRecordIndex* index, uint64_t key, const void* record) {
    return FindIndexEntryIf(index, key, [&](const vcIndexSlot* s) { return s->record == record; });
}

void RemoveIndexEntry(vcRecordIndex* index, uint64_t key, const void* record) {
    vcIndexSlot* slot = FindIndexEntry(index, key, record);
    if (!slot) return;
    // The entries after it in its run move back where their keys allow,
    // so no lookup stops early at the hole.
    const uint32_t mask = index->capacity - 1;
    uint32_t hole = uint32_t(slot - index->slots);
    for (uint32_t i = (hole + 1) & mask; index->slots[i].record; i = (i + 1) & mask) {
        const uint32_t home = uint32_t(index->slots[i].key) & mask;
        // Movable when its home does not lie in (hole, i].
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            index->slots[hole] = index->slots[i];
            hole = i;
        }
    }
    index->slots[hole] = {};
    if (--index->count == 0) ClearRecordIndex(index);
    else if (index->capacity > kFirstIndexCapacity && uint64_t(index->count) * 8 < index->capacity)
        ResizeIndex(index, index->capacity / 2);
}

void ClearRecordIndex(vcRecordIndex* index) {
    FreeHostMem(index->slots);
    *index = vcRecordIndex{};
}

uint64_t MixIndexKey(uint64_t a, uint64_t b) {
    // The finaliser of splitmix64 over both words.
    uint64_t z = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
