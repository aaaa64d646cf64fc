#include "core/runtime/record_index.h"

#include <utility>

#include "core/runtime/memory.h"

namespace {

constexpr uint32_t kFirstRecordIndexCapacity = 16;

// Entries go where their key points, or after it; an entry further from
// its own place takes the slot of one nearer to its own (robin hood), so
// no entry, the newest neither, lies far from where lookups start. At most
// half the entries are in use.
void PlaceIndexEntry(vcIndexSlot* slots, uint32_t capacity, vcIndexSlot entry) {
    const uint32_t mask = capacity - 1;
    uint32_t distance = 0;
    for (uint32_t i = uint32_t(entry.key) & mask;; i = (i + 1) & mask, ++distance) {
        if (!slots[i].record) {
            slots[i] = entry;
            return;
        }
        const uint32_t theirs = IndexSlotDistance(slots[i], i, mask);
        if (theirs < distance) {
            std::swap(slots[i], entry);
            distance = theirs;
        }
    }
}

bool ResizeRecordIndex(vcRecordIndex* index, uint32_t capacity) {
    vcIndexSlot* slots;
    {
        vcUncountedAllocations uncounted;
        slots = static_cast<vcIndexSlot*>(AllocHostMem(sizeof(vcIndexSlot) * capacity, 1));
    }
    if (!slots) return false;
    for (uint32_t i = 0; i < index->capacity; ++i)
        if (index->slots[i].record) PlaceIndexEntry(slots, capacity, index->slots[i]);
    FreeHostMem(index->slots);
    index->slots = slots;
    index->capacity = capacity;
    return true;
}

}  // namespace

bool AddIndexEntry(vcRecordIndex* index, uint64_t key, void* record, void* link) {
    if (index->broken) return false;
    if (2 * (uint64_t(index->count) + 1) > index->capacity) {
        const uint64_t capacity = index->capacity ? uint64_t(index->capacity) * 2 : kFirstRecordIndexCapacity;
        if (capacity > UINT32_MAX || !ResizeRecordIndex(index, uint32_t(capacity))) {
            ClearRecordIndex(index);
            index->broken = 1;
            return false;
        }
    }
    PlaceIndexEntry(index->slots, index->capacity, {key, record, link});
    ++index->count;
    return true;
}

vcIndexSlot* FindIndexEntry(const vcRecordIndex* index, uint64_t key, const void* record) {
    return FindIndexEntryIf(index, key, [&](const vcIndexSlot* s) { return s->record == record; });
}

void RemoveIndexEntry(vcRecordIndex* index, uint64_t key, const void* record) {
    vcIndexSlot* slot = FindIndexEntry(index, key, record);
    if (!slot) return;
    // The entries after it that lie away from their own place move back one
    // each, so lookups never meet the hole.
    const uint32_t mask = index->capacity - 1;
    uint32_t hole = uint32_t(slot - index->slots);
    for (uint32_t i = (hole + 1) & mask; index->slots[i].record && IndexSlotDistance(index->slots[i], i, mask);
         i = (i + 1) & mask) {
        index->slots[hole] = index->slots[i];
        hole = i;
    }
    index->slots[hole] = {};
    if (--index->count == 0) ClearRecordIndex(index);
    else if (index->capacity > kFirstRecordIndexCapacity && uint64_t(index->count) * 8 < index->capacity)
        ResizeRecordIndex(index, index->capacity / 2);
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
