// Strings in shared blocks: concatenation results of VM_LONG_STRING bytes
// and more. A block holds the bytes of a string and of every string it was
// appended to; the string written last ends in a NUL, the shorter ones get
// their terminator back when their text is asked for. They are not interned
// (an append costs the same at any length and heap size): they live on the
// collector's object list and compare by their bytes.
#include <cstring>

#include "core/vm/errors.h"
#include "core/vm/string.h"

namespace {

// Spare room stops where a block would pass the largest allocation.
constexpr size_t VM_BLOCK_MAX_CAPACITY = 4294967293u - 1 - sizeof(vcStringBlock);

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

// A string of the first `length` bytes of b, written last into it, on the
// collector's object list.
vcString* NewSharedString(vcState* L, vcStringBlock* b, size_t length) {
    vcGlobalState* g = L->g;
    vcString* s = TakeSharedRecord(L);
    s->type = VMT_STRING;
    s->mark = 0;
    s->flags = STRING_SHARED;
    s->hash = 0;
    s->length = uint32_t(length);
    s->next = g->objects;
    g->objects = s;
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
        const char* bytes = StringData(s);
        // Appends are mostly a few bytes: no call for those.
        if (s->length <= 8) {
            for (uint32_t k = 0; k < s->length; k++) out[k] = bytes[k];
        } else {
            std::memcpy(out, bytes, s->length);
        }
        out += s->length;
    }
    return out;
}

// A short result: a plain string.
vcString* ConcatShort(vcState* L, const vcValue* first, int n, size_t length) {
    char text[VM_LONG_STRING];
    CopyPieces(text, first, n);
    return InternString(L, text, length);
}

}  // namespace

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
    if (length < VM_LONG_STRING) return ConcatShort(L, first, n, length);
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
            vcString* s = NewSharedString(L, b, length);
            restore.at = nullptr;
            return s;
        }
    }
    // A result appended to again gets room to grow in; a first one fits.
    size_t capacity = length + 1;
    if (appending && length < VM_BLOCK_MAX_CAPACITY / 2) capacity = 2 * length + 1;
    else if (appending && capacity < VM_BLOCK_MAX_CAPACITY) capacity = VM_BLOCK_MAX_CAPACITY;
    BlockGuard block{L, NewBlock(L, capacity)};
    CopyPieces(BlockBytes(block.b), first, n)[0] = '\0';
    return NewSharedString(L, block.b, length);
}

bool EqualSharedStrings(const vcString* a, const vcString* b) {
    if (a->length != b->length) return false;
    const char* x = StringData(a);
    const char* y = StringData(b);
    return x == y || std::memcmp(x, y, a->length) == 0;
}

uint32_t SharedStringHash(vcString* s) {
    if (!(s->flags & STRING_HASHED)) {
        s->hash = HashStringBytes(StringData(s), s->length);
        s->flags |= STRING_HASHED;
    }
    return s->hash;
}

void FreeSharedString(vcState* L, vcString* s) {
    vcStringBlock* b = SharedBlock(s);
    GiveBackSharedRecord(L, s);
    ReleaseBlock(L, b);
}
