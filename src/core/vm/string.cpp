#include "core/vm/string.h"

#include <cstring>

#include "core/vm/errors.h"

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
    vcGCObject** buckets = static_cast<vcGCObject**>(ReallocVM(L, nullptr, 0, bytes));
    for (int i = 0; i < newCount; i++) buckets[i] = nullptr;
    for (int i = 0; i < tb->size; i++) {
        vcGCObject* o = tb->buckets[i];
        while (o) {
            vcGCObject* next = o->next;
            uint32_t h = static_cast<vcString*>(o)->hash & uint32_t(newCount - 1);
            o->next = buckets[h];
            buckets[h] = o;
            o = next;
        }
    }
    ReallocVM(L, tb->buckets, size_t(tb->size) * sizeof(vcGCObject*), 0);
    tb->buckets = buckets;
    tb->size = newCount;
}

vcString* InternString(vcState* L, const char* bytes, size_t length) {
    vcStringTable* tb = &L->g->strings;
    uint32_t h = HashStringBytes(bytes, length);
    for (vcGCObject* o = tb->buckets[h & uint32_t(tb->size - 1)]; o; o = o->next) {
        vcString* s = static_cast<vcString*>(o);
        if (s->length == length && std::memcmp(bytes, StringData(s), length) == 0) return s;
    }
    if (length > UINT32_MAX) RaiseError(L, ERR_MEM);
    size_t size = CheckedVMSize(L, 1, length, sizeof(vcString) + 1);
    vcString* s = static_cast<vcString*>(ReallocVM(L, nullptr, 0, size));
    s->type = VMT_STRING;
    s->mark = 0;
    s->reserved = 0;
    s->hash = h;
    s->length = uint32_t(length);
    if (length) std::memcpy(StringData(s), bytes, length);
    StringData(s)[length] = '\0';
    vcGCObject** bucket = &tb->buckets[h & uint32_t(tb->size - 1)];
    s->next = *bucket;
    *bucket = s;
    tb->count++;
    if (tb->count > uint32_t(tb->size) && tb->size <= 1073741822) ResizeStringTable(L, tb->size * 2);
    return s;
}

vcString* InternCString(vcState* L, const char* text) { return InternString(L, text, std::strlen(text)); }
