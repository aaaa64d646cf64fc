#include "core/vm/string.h"

#include <cstring>

#include "core/vm/errors.h"

namespace {

// Shorter results are plain strings: a block pays off for longer ones.
constexpr size_t VM_BLOCK_MIN_LENGTH = 64;
// Spare room stops where a block would pass the largest allocation.
constexpr size_t VM_BLOCK_MAX_CAPACITY = 4294967293u - 1 - sizeof(vcStringBlock);

vcString* FindString(vcStringTable* tb, const char* bytes, size_t length, uint32_t h) {
    for (vcGCObject* o = tb->buckets[h & uint32_t(tb->size - 1)]; o; o = o->next) {
        vcString* s = static_cast<vcString*>(o);
        if (s->hash == h && s->length == length && std::memcmp(bytes, StringData(s), length) == 0) return s;
    }
    return nullptr;
}

void LinkString(vcState* L, vcString* s) {
    vcStringTable* tb = &L->g->strings;
    vcGCObject** bucket = &tb->buckets[s->hash & uint32_t(tb->size - 1)];
    s->next = *bucket;
    *bucket = s;
    tb->count++;
    if (tb->count > uint32_t(tb->size) && tb->size <= 1073741822) ResizeStringTable(L, tb->size * 2);
}

vcString* NewPlainString(vcState* L, size_t length) {
    if (length > UINT32_MAX) RaiseError(L, ERR_MEM);
    size_t size = CheckedVMSize(L, 1, length, sizeof(vcString) + 1);
    vcString* s = static_cast<vcString*>(ReallocVM(L, nullptr, 0, size));
    s->type = VMT_STRING;
    s->mark = 0;
    s->flags = 0;
    s->length = uint32_t(length);
    reinterpret_cast<char*>(s + 1)[length] = '\0';
    return s;
}

void FreePlainString(vcState* L, vcString* s) { ReallocVM(L, s, sizeof(vcString) + s->length + 1, 0); }

vcStringBlock* NewBlock(vcState* L, size_t capacity) {
    size_t size = CheckedVMSize(L, 1, capacity, sizeof(vcStringBlock));
    auto* b = static_cast<vcStringBlock*>(ReallocVM(L, nullptr, 0, size));
    b->refs = 0;
    b->used = 0;
    b->capacity = capacity;
    return b;
}

void ReleaseBlock(vcState* L, vcStringBlock* b) {
    if (--b->refs == 0) ReallocVM(L, b, sizeof(vcStringBlock) + b->capacity, 0);
}

// A string of the first `length` bytes of b, written last into it.
vcString* NewSharedString(vcState* L, vcStringBlock* b, size_t length, uint32_t h) {
    auto* s = static_cast<vcString*>(ReallocVM(L, nullptr, 0, sizeof(vcString) + sizeof(vcStringBlock*)));
    s->type = VMT_STRING;
    s->mark = 0;
    s->flags = STRING_SHARED;
    s->hash = h;
    s->length = uint32_t(length);
    *reinterpret_cast<vcStringBlock**>(s + 1) = b;
    b->refs++;
    b->used = uint32_t(length);
    return s;
}

// Undo for a failing allocation: the head keeps its terminator, a new
// block that no string took is freed.
struct TerminatorGuard {
    char* at;
    ~TerminatorGuard() {
        if (at) *at = '\0';
    }
};
struct BlockGuard {
    vcState* L;
    vcStringBlock* b;
    ~BlockGuard() {
        if (b && b->refs == 0) {
            b->refs = 1;
            ReleaseBlock(L, b);
        }
    }
};

char* CopyPieces(char* out, const vcValue* first, int n) {
    for (int i = 0; i < n; i++) {
        const vcString* s = ToString(first + i);
        std::memcpy(out, StringData(s), s->length);
        out += s->length;
    }
    return out;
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
    uint32_t h = HashStringBytes(bytes, length);
    if (vcString* s = FindString(&L->g->strings, bytes, length, h)) return s;
    vcString* s = NewPlainString(L, length);
    s->hash = h;
    if (length) std::memcpy(s + 1, bytes, length);
    LinkString(L, s);
    return s;
}

vcString* InternCString(vcState* L, const char* text) { return InternString(L, text, std::strlen(text)); }

const char* StringText(vcState* L, vcString* s) {
    if (!(s->flags & STRING_SHARED)) return reinterpret_cast<const char*>(s + 1);
    vcStringBlock* b = SharedBlock(s);
    if (b->used != s->length) {
        if (b->refs == 1) {
            // Nothing else reads the block past this string: end it here.
            b->used = s->length;
            BlockBytes(b)[s->length] = '\0';
        } else {
            vcStringBlock* own = NewBlock(L, size_t(s->length) + 1);
            std::memcpy(BlockBytes(own), BlockBytes(b), s->length);
            BlockBytes(own)[s->length] = '\0';
            own->refs = 1;
            own->used = s->length;
            *reinterpret_cast<vcStringBlock**>(s + 1) = own;
            ReleaseBlock(L, b);
            b = own;
        }
    }
    s->flags |= STRING_PINNED;
    return BlockBytes(b);
}

vcString* ConcatStrings(vcState* L, const vcValue* first, int n, size_t length) {
    vcStringTable* tb = &L->g->strings;
    vcString* head = ToString(first);
    bool appending = head->flags & STRING_SHARED;
    if (appending && !(head->flags & STRING_PINNED)) {
        vcStringBlock* b = SharedBlock(head);
        if (b->used == head->length && length < b->capacity) {
            // The head ends where the block's bytes end: write the rest after
            // it. Every other piece is shorter than the head if it lies in
            // this block, so nothing read is overwritten.
            char* bytes = BlockBytes(b);
            CopyPieces(bytes + head->length, first + 1, n - 1)[0] = '\0';
            TerminatorGuard restore{bytes + head->length};
            uint32_t h = HashStringBytes(bytes, length);
            if (vcString* s = FindString(tb, bytes, length, h)) return s;
            vcString* s = NewSharedString(L, b, length, h);
            restore.at = nullptr;
            LinkString(L, s);
            return s;
        }
    }
    if (length < VM_BLOCK_MIN_LENGTH) {
        vcString* s = NewPlainString(L, length);
        char* bytes = reinterpret_cast<char*>(s + 1);
        CopyPieces(bytes, first, n);
        s->hash = HashStringBytes(bytes, length);
        if (vcString* found = FindString(tb, bytes, length, s->hash)) {
            FreePlainString(L, s);
            return found;
        }
        LinkString(L, s);
        return s;
    }
    // A result appended to again gets room to grow in; a first one fits.
    size_t capacity = length + 1;
    if (appending && length < VM_BLOCK_MAX_CAPACITY / 2) capacity = 2 * length + 1;
    else if (appending && capacity < VM_BLOCK_MAX_CAPACITY) capacity = VM_BLOCK_MAX_CAPACITY;
    BlockGuard block{L, NewBlock(L, capacity)};
    char* bytes = BlockBytes(block.b);
    CopyPieces(bytes, first, n)[0] = '\0';
    uint32_t h = HashStringBytes(bytes, length);
    if (vcString* s = FindString(tb, bytes, length, h)) return s;
    vcString* s = NewSharedString(L, block.b, length, h);
    LinkString(L, s);
    return s;
}

void FreeString(vcState* L, vcString* s) {
    if (!(s->flags & STRING_SHARED)) {
        FreePlainString(L, s);
        return;
    }
    vcStringBlock* b = SharedBlock(s);
    ReallocVM(L, s, sizeof(vcString) + sizeof(vcStringBlock*), 0);
    ReleaseBlock(L, b);
}
