#include "core/vm/string.h"

#include <cstring>

#include "core/vm/errors.h"

namespace {

constexpr uint32_t VM_LENGTH_INDEX_MIN = 64;

// In line in the lookup every new string makes.
inline uint32_t TableKeyOf(const char* bytes, size_t length) {
    if (length >= VM_LONG_STRING) return HashStringBytes(bytes, length);
    // Eight bytes a step; the tail as two overlapping loads, so every byte
    // counts once the length is mixed in.
    constexpr uint64_t MUL = 0x9E3779B97F4A7C15ull;
    uint64_t h = (uint64_t(length) + 1) * MUL;
    const char* p = bytes;
    size_t n = length;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * MUL;
        h ^= h >> 29;
    }
    uint64_t w = 0;
    if (n >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        w = lo | (uint64_t(hi) << 32);
    } else if (n > 0) {
        w = uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 | uint64_t(uint8_t(p[n - 1])) << 16;
    }
    h = (h ^ w) * MUL;
    h ^= h >> 32;
    return uint32_t(h);
}

vcString* FindString(vcStringTable* tb, const char* bytes, size_t length, uint32_t key) {
    for (vcGCObject* o = tb->buckets[key & uint32_t(tb->capacity - 1)]; o; o = o->next) {
        vcString* s = static_cast<vcString*>(o);
        if (s->key == key && s->length == length && std::memcmp(bytes, StringData(s), length) == 0) return s;
    }
    return nullptr;
}

void LinkString(vcState* L, vcString* s) {
    vcStringTable* tb = &L->g->strings;
    vcGCObject** bucket = &tb->buckets[s->key & uint32_t(tb->capacity - 1)];
    s->next = *bucket;
    *bucket = s;
    tb->count++;
    if (tb->count > uint32_t(tb->size) && tb->size <= 1073741822) ResizeStringTable(L, tb->size * 2);
}

// --- the length index -----------------------------------------------------

// Multiplying by an odd constant spreads consecutive lengths over all slots.
uint32_t HomeSlot(uint32_t length, uint32_t size) { return (length * 2654435761u) & (size - 1); }

vcLengthEntry* FindLength(vcGlobalState* g, uint32_t length) {
    vcLengthIndex* x = &g->longStrings;
    if (x->size == 0) return nullptr;
    for (uint32_t i = HomeSlot(length, x->size);; i = (i + 1) & (x->size - 1)) {
        vcLengthEntry* e = x->entries + i;
        if (e->length == length) return e;
        if (e->length == 0) return nullptr;
    }
}

vcLengthEntry* PlaceLength(vcLengthIndex* x, const vcLengthEntry& entry) {
    uint32_t i = HomeSlot(entry.length, x->size);
    while (x->entries[i].length != 0) i = (i + 1) & (x->size - 1);
    x->entries[i] = entry;
    return x->entries + i;
}

// A new array of `size` slots with the entries that still count strings;
// false, and the index as it was, when there is no memory for it. The index
// is the string table's own bookkeeping, not memory of the script: it is
// not counted in the bytes in use, so that it does not move collections.
bool RebuildLengthIndex(vcLengthIndex* x, uint32_t size) {
    size_t bytes = size_t(size) * sizeof(vcLengthEntry);
    auto* entries = static_cast<vcLengthEntry*>(ReallocVM(nullptr, nullptr, 0, bytes));
    if (!entries) return false;
    std::memset(static_cast<void*>(entries), 0, bytes);
    vcLengthIndex old = *x;
    *x = vcLengthIndex{entries, size, 0, 0};
    for (uint32_t i = 0; i < old.size; i++) {
        if (old.entries[i].count == 0) continue;
        PlaceLength(x, old.entries[i]);
        x->used++;
    }
    x->peak = x->used;
    ReallocVM(nullptr, old.entries, size_t(old.size) * sizeof(vcLengthEntry), 0);
    return true;
}

// The entry of a length, made (with no strings) when missing.
vcLengthEntry* AddLength(vcState* L, uint32_t length) {
    vcLengthIndex* x = &L->g->longStrings;
    vcLengthEntry* free = nullptr;
    if (x->size != 0) {
        uint32_t i = HomeSlot(length, x->size);
        for (; x->entries[i].length != 0; i = (i + 1) & (x->size - 1)) {
            if (x->entries[i].length == length) return x->entries + i;
        }
        free = x->entries + i;
    }
    if (2 * (x->used + 1) > x->size) {
        if (x->size > UINT32_MAX / 4) RaiseError(L, ERR_MEM);
        if (!RebuildLengthIndex(x, x->size ? 2 * x->size : VM_LENGTH_INDEX_MIN)) Throw(L, ERR_MEM);
        free = nullptr;
    }
    x->used++;
    if (x->used > x->peak) x->peak = x->used;
    if (!free) return PlaceLength(x, vcLengthEntry{length, 0, nullptr});
    *free = vcLengthEntry{length, 0, nullptr};
    return free;
}

// The record and bytes of s, its length entry already told.
void FreeStringStorage(vcState* L, vcString* s) {
    if (s->flags & STRING_SHARED) FreeSharedString(L, s);
    else if (s->flags & STRING_POOLED) GiveBackPooledString(L, s);
    else ReallocVM(L, s, sizeof(vcString) + s->length + 1, 0);
}

// Frees or unmarks one entry's unhashed string.
void SweepUnhashed(vcState* L, vcLengthEntry& e, int all) {
    vcString* s = e.unhashed;
    if (!s) return;
    if (all || !(s->mark & (VMMARK_REACHED | VMMARK_FIXED))) {
        e.count--;
        e.unhashed = nullptr;
        FreeStringStorage(L, s);
    } else {
        s->mark &= uint8_t(~VMMARK_REACHED);
    }
}

// Making a string record for bytes already in place: FindInterned returns
// the equal string if there is one; otherwise the caller makes the record
// (nothing that collects may run in between) and enters it.
struct vcInternSlot {
    uint32_t key;
    bool hashed;           // false: the record stays unhashed
    vcLengthEntry* entry;  // a long string's length entry
};

vcString* FindInterned(vcState* L, const char* bytes, size_t length, vcInternSlot* slot) {
    slot->entry = nullptr;
    if (length >= VM_LONG_STRING) {
        vcLengthEntry* e = AddLength(L, uint32_t(length));
        slot->entry = e;
        if (e->count == 0) {
            slot->hashed = false;
            return nullptr;
        }
        // Another string of this length exists: the one without a hash
        // joins the table, so the lookup below sees every candidate.
        if (vcString* other = e->unhashed) HashUnhashedString(L, other);
    }
    slot->hashed = true;
    slot->key = TableKeyOf(bytes, length);
    return FindString(&L->g->strings, bytes, length, slot->key);
}

void EnterInterned(vcState* L, vcString* s, const vcInternSlot& slot) {
    if (vcLengthEntry* e = slot.entry) {
        e->count++;
        if (!slot.hashed) {
            s->flags |= STRING_UNHASHED;
            s->hash = 0;
            s->key = 0;
            e->unhashed = s;
            return;
        }
        s->hash = slot.key;
    } else {
        s->flags |= STRING_NOHASH;
        s->hash = 0;
    }
    s->key = slot.key;
    LinkString(L, s);
}

}  // namespace

uint32_t HashStringBytes(const char* bytes, size_t length) {
    uint32_t h = uint32_t(length);
    // Long strings hash every step-th byte from the end.
    size_t step = (length >> 5) + 1;
    for (size_t l = length; l >= step; l -= step)
        h ^= (h << 5) + (h >> 2) + static_cast<unsigned char>(bytes[l - 1]);
    return h;
}

void ResizeStringTable(vcState* L, int newCount) {
    vcStringTable* tb = &L->g->strings;
    size_t bytes = CheckedVMSize(L, size_t(newCount), sizeof(vcGCObject*));
    // Counted as a new array of newCount buckets and the old one freed,
    // whatever array is kept.
    CountVMBlock(L, 0, bytes);
    if (newCount > tb->capacity || tb->capacity > 2 * newCount) {
        auto* buckets = static_cast<vcGCObject**>(ReallocVM(nullptr, nullptr, 0, bytes));
        if (!buckets) {
            CountVMBlock(L, bytes, 0);
            Throw(L, ERR_MEM);
        }
        for (int i = 0; i < newCount; i++) buckets[i] = nullptr;
        for (int i = 0; i < tb->capacity; i++) {
            vcGCObject* o = tb->buckets[i];
            while (o) {
                vcGCObject* next = o->next;
                uint32_t h = static_cast<vcString*>(o)->key & uint32_t(newCount - 1);
                o->next = buckets[h];
                buckets[h] = o;
                o = next;
            }
        }
        ReallocVM(nullptr, tb->buckets, size_t(tb->capacity) * sizeof(vcGCObject*), 0);
        tb->buckets = buckets;
        tb->capacity = newCount;
    }
    CountVMBlock(L, size_t(tb->size) * sizeof(vcGCObject*), 0);
    tb->size = newCount;
}

void HashUnhashedString(vcState* L, vcString* s) {
    if (s->flags & STRING_NOHASH) {
        s->flags &= uint8_t(~STRING_NOHASH);
        s->hash = HashStringBytes(StringData(s), s->length);
        return;
    }
    vcLengthEntry* e = FindLength(L->g, s->length);
    if (e && e->unhashed == s) e->unhashed = nullptr;
    s->flags &= uint8_t(~STRING_UNHASHED);
    s->hash = HashStringBytes(StringData(s), s->length);
    s->key = s->hash;
    LinkString(L, s);
}

vcString* InternString(vcState* L, const char* bytes, size_t length) {
    if (length > UINT32_MAX) RaiseError(L, ERR_MEM);
    vcInternSlot slot;
    if (vcString* s = FindInterned(L, bytes, length, &slot)) return s;
    vcString* s;
    if (length < VM_LONG_STRING) {
        s = TakePooledString(L, length);
        s->flags = STRING_POOLED;
    } else {
        size_t size = CheckedVMSize(L, 1, length, sizeof(vcString) + 1);
        s = static_cast<vcString*>(ReallocVM(L, nullptr, 0, size));
        s->flags = 0;
    }
    s->type = VMT_STRING;
    s->mark = 0;
    s->length = uint32_t(length);
    if (length) std::memcpy(s + 1, bytes, length);
    reinterpret_cast<char*>(s + 1)[length] = '\0';
    EnterInterned(L, s, slot);
    return s;
}

vcString* NewLooseString(vcState* L, const char* bytes, size_t length) {
    if (length > UINT32_MAX) RaiseError(L, ERR_MEM);
    vcString* s;
    if (length < VM_POOLED_STRING) {
        s = TakePooledString(L, length);
        s->flags = STRING_LOOSE | STRING_POOLED;
    } else {
        size_t size = CheckedVMSize(L, 1, length, sizeof(vcString) + 1);
        s = static_cast<vcString*>(ReallocVM(L, nullptr, 0, size));
        s->flags = STRING_LOOSE;
    }
    s->type = VMT_STRING;
    s->mark = 0;
    s->hash = 0;
    s->key = 0;
    s->length = uint32_t(length);
    if (length) std::memcpy(s + 1, bytes, length);
    reinterpret_cast<char*>(s + 1)[length] = '\0';
    s->next = L->g->objects;
    L->g->objects = s;
    return s;
}

vcString* NewStringBody(vcState* L, size_t capacity) {
    if (capacity > UINT32_MAX) RaiseError(L, ERR_MEM);
    size_t size = CheckedVMSize(L, 1, capacity, sizeof(vcString) + 1);
    vcString* body = static_cast<vcString*>(ReallocVM(L, nullptr, 0, size));
    body->type = VMT_STRING;
    body->mark = 0;
    body->flags = 0;
    body->hash = 0;
    body->length = uint32_t(capacity);
    return body;
}

vcString* GrowStringBody(vcState* L, vcString* body, size_t capacity) {
    if (capacity > UINT32_MAX) RaiseError(L, ERR_MEM);
    size_t size = CheckedVMSize(L, 1, capacity, sizeof(vcString) + 1);
    body = static_cast<vcString*>(ReallocVM(L, body, sizeof(vcString) + body->length + 1, size));
    body->length = uint32_t(capacity);
    return body;
}

void FreeStringBody(vcState* L, vcString* body) {
    if (body) ReallocVM(L, body, sizeof(vcString) + body->length + 1, 0);
}

vcString* FinishStringBody(vcState* L, vcString* body, size_t length) {
    struct Guard {
        vcState* L;
        vcString* body;
        ~Guard() { FreeStringBody(L, body); }
    } guard{L, body};
    if (length > body->length) RaiseError(L, ERR_MEM);
    char* bytes = StringBodyBytes(body);
    vcInternSlot slot;
    if (vcString* s = FindInterned(L, bytes, length, &slot)) return s;
    if (length < body->length) {
        size_t size = sizeof(vcString) + length + 1;
        body = static_cast<vcString*>(ReallocVM(L, body, sizeof(vcString) + body->length + 1, size));
        guard.body = body;
        body->length = uint32_t(length);
    }
    StringBodyBytes(body)[length] = '\0';
    // From here the string table owns it.
    guard.body = nullptr;
    EnterInterned(L, body, slot);
    return body;
}

vcString* InternCString(vcState* L, const char* text) { return InternString(L, text, std::strlen(text)); }

void FreeString(vcState* L, vcString* s) {
    if (s->length >= VM_LONG_STRING && IsInternedString(s)) {
        if (vcLengthEntry* e = FindLength(L->g, s->length)) {
            e->count--;
            if (e->unhashed == s) e->unhashed = nullptr;
        }
    }
    FreeStringStorage(L, s);
}

void SweepUnhashedStrings(vcState* L, int all) {
    vcLengthIndex* x = &L->g->longStrings;
    if (x->size == 0) return;
    if (all) {
        for (uint32_t i = 0; i < x->size; i++) SweepUnhashed(L, x->entries[i], all);
        return;
    }
    // One walk sweeps and drops the entries whose strings are all gone: each
    // is taken out and put back if it still counts strings. The walk goes in
    // probe order from a free slot, so an entry never moves past it and the
    // chains it crosses are already rebuilt.
    uint32_t mask = x->size - 1, start = 0, kept = 0;
    while (x->entries[start].length != 0) start++;
    for (uint32_t n = 1; n <= x->size; n++) {
        vcLengthEntry& e = x->entries[(start + n) & mask];
        if (e.length == 0) continue;
        SweepUnhashed(L, e, all);
        vcLengthEntry moved = e;
        e = vcLengthEntry{0, 0, nullptr};
        if (moved.count != 0) {
            PlaceLength(x, moved);
            kept++;
        }
    }
    x->used = kept;
    // The index keeps room for as many lengths as the busiest time since the
    // last collection had, so a program that makes many long strings between
    // collections does not see it rebuilt every time; it shrinks once they
    // get fewer.
    uint32_t need = x->peak > kept ? x->peak : kept;
    x->peak = kept;
    uint32_t size = VM_LENGTH_INDEX_MIN;
    while (size < 2 * need) size *= 2;
    if (x->size > 2 * size) RebuildLengthIndex(x, size);
}

void FreeStringCaches(vcState* L) {
    FreeStringSlabs(L);
    vcLengthIndex* x = &L->g->longStrings;
    ReallocVM(nullptr, x->entries, size_t(x->size) * sizeof(vcLengthEntry), 0);
    *x = vcLengthIndex{nullptr, 0, 0, 0};
}
