// The one index kept beside the lists of the runtime: a hash multimap from a
// 64-bit key (an object id, a folded name ...) to records, so a lookup
// costs the same however long the list is. Several records may share a
// key; callers confirm each candidate on the record itself. Each entry
// carries one spare word for its owner (object lists keep the record's
// predecessor there).
//
// The index only speeds lookups up: when it cannot grow it marks itself
// broken and its owner walks the list instead, so no record is ever lost.
// Its memory is not counted by the allocation-failure switch of tests.
#pragma once

#include <cstdint>

struct vcIndexSlot {
    uint64_t key;
    void* record;  // null: free
    void* link;
};

struct vcRecordIndex {
    vcIndexSlot* slots = nullptr;  // capacity entries
    uint32_t capacity = 0;         // 0 or a power of two
    uint32_t count = 0;
    int32_t broken = 0;  // nonzero: the index misses records, walk instead
};

// Adds an entry; false when the index is or becomes broken.
bool AddIndexEntry(vcRecordIndex* index, uint64_t key, void* record, void* link = nullptr);
// The entry of that record under that key, or null.
vcIndexSlot* FindIndexEntry(const vcRecordIndex* index, uint64_t key, const void* record);
// Removes the record's entry under that key; nothing when there is none.
void RemoveIndexEntry(vcRecordIndex* index, uint64_t key, const void* record);
// Frees the entries; the index is empty and whole again.
void ClearRecordIndex(vcRecordIndex* index);

// How far the entry in slot i lies past the slot its key points to.
inline uint32_t IndexSlotDistance(const vcIndexSlot& s, uint32_t i, uint32_t mask) {
    return (i - uint32_t(s.key)) & mask;
}

// Calls visit(slot) for each entry with the key until it returns true;
// returns that slot, or null.
template <typename Visit>
vcIndexSlot* FindIndexEntryIf(const vcRecordIndex* index, uint64_t key, Visit&& visit) {
    if (!index->capacity) return nullptr;
    const uint32_t mask = index->capacity - 1;
    // Past an entry nearer to its own place than this key would be, no
    // entry with the key follows.
    for (uint32_t i = uint32_t(key) & mask, distance = 0;; i = (i + 1) & mask, ++distance) {
        vcIndexSlot* s = &index->slots[i];
        if (!s->record || IndexSlotDistance(*s, i, mask) < distance) return nullptr;
        if (s->key == key && visit(s)) return s;
    }
}

// A key of two words, well mixed (the low bits choose the entry).
uint64_t MixIndexKey(uint64_t a, uint64_t b);
