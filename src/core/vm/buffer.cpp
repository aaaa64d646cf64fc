/*
 * Builds strings piece by piece on the VM stack, hands out integer references to values kept in a
 * table, and ties userdata to named metatables through the registry. The builder needs InitBuffer
 * first and PushBufferResult last: bytes gather in the fixed block, a full block becomes a stack
 * string, and MergePieces joins strings so that few stay on the stack. CreateRef and ReleaseRef
 * share a free list inside the table; when it is empty, CreateRef extends the table by its
 * recorded size.
 */
#include "core/vm/buffer.h"

#include <cstring>

#include "core/vm/api.h"
#include "core/vm/call.h"
#include "core/vm/errors.h"

namespace {

constexpr int VM_BUFFER_MAXPIECES = 10;
constexpr int VM_REF_FREELIST = 1;
constexpr int VM_REF_SIZES = 2;
constexpr int VM_REF_FIRST = 3;

size_t BlockUsed(const vcBuffer* b) { return size_t(b->p - b->block); }

bool PushBlock(vcBuffer* b) {
    size_t used = BlockUsed(b);
    if (used == 0) return false;
    PushLString(b->L, b->block, used);
    b->p = b->block;
    b->pieces++;
    return true;
}

// Joins pieces so that at most ten stay on the stack, their lengths
// decreasing upwards.
void MergePieces(vcBuffer* b) {
    if (b->pieces <= 1) return;
    vcState* L = b->L;
    int take = 1;
    // Lengths 1024, 300, 500 from the bottom up: 500 > 300 joins to 800, 800 > 1024 fails, so two
    // strings are concatenated and two pieces remain. With ten pieces the first test joins at
    // least two, whatever their lengths.
    size_t topLength = GetStringLength(L, -1);
    do {
        size_t length = GetStringLength(L, -(take + 1));
        if (b->pieces - take + 1 >= VM_BUFFER_MAXPIECES || topLength > length) {
            topLength += length;
            take++;
        } else {
            break;
        }
    } while (take < b->pieces);
    ConcatValues(L, take);
    b->pieces = b->pieces - take + 1;
}

// Absolute index of a table index, so later pushes do not shift it.
int AbsoluteIndex(vcState* L, int index) {
    // With five values on the stack, -1 becomes 5; pseudo-indices at or below VM_REGISTRYINDEX
    // pass unchanged.
    return index < 0 && index > VM_REGISTRYINDEX ? GetStackTop(L) + index + 1 : index;
}

}  // namespace

void InitBuffer(vcState* L, vcBuffer* b) {
    b->L = L;
    b->p = b->block;
    b->pieces = 0;
}

char* PrepareBuffer(vcBuffer* b) {
    if (PushBlock(b)) MergePieces(b);
    return b->block;
}

void AddBufferBytes(vcBuffer* b, const char* s, size_t length) {
    while (length > 0) {
        // 2500 bytes into an empty buffer fill the block twice with 1024, each pushed once more
        // bytes need room, and leave 452 in it.
        size_t room = VM_BUFFERSIZE - BlockUsed(b);
        if (room == 0) {
            PrepareBuffer(b);
            room = VM_BUFFERSIZE;
        }
        size_t n = length < room ? length : room;
        std::memcpy(b->p, s, n);
        b->p += n;
        s += n;
        length -= n;
    }
}

void AddBufferString(vcBuffer* b, const char* s) { AddBufferBytes(b, s, std::strlen(s)); }

void AddBufferValue(vcBuffer* b) {
    vcState* L = b->L;
    size_t length = 0;
    const char* s = GetString(L, -1);
    length = GetStringLength(L, -1);
    if (length <= VM_BUFFERSIZE - BlockUsed(b)) {
        if (s && length) std::memcpy(b->p, s, length);
        b->p += length;
        SetStackTop(L, -2);
        return;
    }
    if (PushBlock(b)) InsertValue(L, -2);  // the block goes below the value
    // Counts the value itself, which stays on the stack as a piece; PushBlock has already counted
    // the block.
    b->pieces++;
    MergePieces(b);
}

void PushBufferResult(vcBuffer* b) {
    PushBlock(b);
    ConcatValues(b->L, b->pieces);
    b->pieces = 1;
}

int GetListSize(vcState* L, int tableIndex) {
    tableIndex = AbsoluteIndex(L, tableIndex);
    PushString(L, "n");
    GetTableRaw(L, tableIndex);
    if (GetValueType(L, -1) == VMT_NUMBER) {
        int n = int(GetNumber(L, -1));
        SetStackTop(L, -2);
        return n;
    }
    SetStackTop(L, -2);
    GetTableIndexRaw(L, VM_REGISTRYINDEX, VM_REF_SIZES);
    if (GetValueType(L, -1) == VMT_TABLE) {
        PushValue(L, tableIndex);
        GetTableRaw(L, -2);
        if (GetValueType(L, -1) == VMT_NUMBER) {
            int n = int(GetNumber(L, -1));
            SetStackTop(L, -3);
            return n;
        }
        SetStackTop(L, -2);
    }
    SetStackTop(L, -2);
    // No size is recorded, so slots are counted from 1: a nil at 3 gives 2 even if slot 4 is set.
    int n = 0;
    for (;; n++) {
        GetTableIndexRaw(L, tableIndex, n + 1);
        bool present = GetValueType(L, -1) != VMT_NIL;
        SetStackTop(L, -2);
        if (!present) break;
    }
    return n;
}

void SetListSize(vcState* L, int tableIndex, int size) {
    tableIndex = AbsoluteIndex(L, tableIndex);
    PushString(L, "n");
    GetTableRaw(L, tableIndex);
    bool hasField = GetValueType(L, -1) == VMT_NUMBER;
    SetStackTop(L, -2);
    // "n" is updated only where a numeric one exists; for other tables the size goes into the
    // sizes table and they stay untouched.
    if (hasField) {
        PushString(L, "n");
        PushNumber(L, size);
        SetTableRaw(L, tableIndex);
        return;
    }
    GetTableIndexRaw(L, VM_REGISTRYINDEX, VM_REF_SIZES);
    if (GetValueType(L, -1) != VMT_TABLE) {
        // The sizes table is weak-keyed so its entries go with their tables.
        SetStackTop(L, -2);
        NewTable(L);
        // The table serves as its own metatable, so the "__mode" stored into it below applies to
        // itself.
        PushValue(L, -1);
        SetValueMetaTable(L, -2);
        PushString(L, "__mode");
        PushString(L, "k");
        SetTableRaw(L, -3);
        PushValue(L, -1);
        SetTableIndexRaw(L, VM_REGISTRYINDEX, VM_REF_SIZES);
    }
    PushValue(L, tableIndex);
    PushNumber(L, size);
    SetTableRaw(L, -3);
    SetStackTop(L, -2);
}

int CreateRef(vcState* L, int tableIndex) {
    tableIndex = AbsoluteIndex(L, tableIndex);
    if (GetValueType(L, -1) == VMT_NIL) {
        SetStackTop(L, -2);
        return VM_NOREF;
    }
    GetTableIndexRaw(L, tableIndex, VM_REF_FREELIST);
    int ref = GetValueType(L, -1) == VMT_NUMBER ? int(GetNumber(L, -1)) : 0;
    SetStackTop(L, -2);
    // Unlinks the head of the free list: the freed slot holds the next free reference, which moves
    // to slot 1. The value to store is still on top for the final write.
    if (ref != 0) {
        GetTableIndexRaw(L, tableIndex, ref);
        SetTableIndexRaw(L, tableIndex, VM_REF_FREELIST);
    } else {
        ref = GetListSize(L, tableIndex) + 1;
        if (ref < VM_REF_FIRST) ref = VM_REF_FIRST;
        SetListSize(L, tableIndex, ref);
    }
    SetTableIndexRaw(L, tableIndex, ref);
    return ref;
}

void ReleaseRef(vcState* L, int tableIndex, int ref) {
    if (ref < 0) return;
    tableIndex = AbsoluteIndex(L, tableIndex);
    // After releasing 5 and then 7 onto an empty list, slot 1 holds 7, slot 7 holds 5 and slot 5
    // holds nil, so CreateRef returns 7 first. A reference must be released only once, or the list
    // becomes circular.
    GetTableIndexRaw(L, tableIndex, VM_REF_FREELIST);
    SetTableIndexRaw(L, tableIndex, ref);
    PushNumber(L, ref);
    SetTableIndexRaw(L, tableIndex, VM_REF_FREELIST);
}

int NewMetaTable(vcState* L, const char* typeName) {
    PushString(L, typeName);
    GetTableRaw(L, VM_REGISTRYINDEX);
    if (GetValueType(L, -1) != VMT_NIL) return 0;
    SetStackTop(L, -2);
    NewTable(L);
    PushString(L, typeName);
    PushValue(L, -2);
    SetTableRaw(L, VM_REGISTRYINDEX);
    // The reverse entry, by which GetTypedUserData gets from a metatable to its type name.
    PushValue(L, -1);
    PushString(L, typeName);
    SetTableRaw(L, VM_REGISTRYINDEX);
    return 1;
}

void GetNamedMetaTable(vcState* L, const char* typeName) {
    PushString(L, typeName);
    GetTableRaw(L, VM_REGISTRYINDEX);
}

void* GetTypedUserData(vcState* L, int index, const char* typeName) {
    void* p = GetUserData(L, index);
    if (!p || !GetValueMetaTable(L, index)) return nullptr;
    // The lookup replaces the metatable by its registered name, so one pop leaves the stack as it
    // was.
    GetTableRaw(L, VM_REGISTRYINDEX);
    const char* name = GetValueType(L, -1) == VMT_STRING ? GetString(L, -1) : nullptr;
    bool match = name && std::strcmp(name, typeName) == 0;
    SetStackTop(L, -2);
    return match ? p : nullptr;
}

int GetMetaField(vcState* L, int index, const char* field) {
    if (!GetValueMetaTable(L, index)) return 0;
    PushString(L, field);
    GetTableRaw(L, -2);
    if (GetValueType(L, -1) == VMT_NIL) {
        SetStackTop(L, -3);
        return 0;
    }
    RemoveValue(L, -2);
    return 1;
}

int CallMetaMethod(vcState* L, int index, const char* field) {
    // GetMetaField pushes the handler, which would shift a relative index before the value is
    // pushed as its argument.
    index = AbsoluteIndex(L, index);
    if (!GetMetaField(L, index, field)) return 0;
    PushValue(L, index);
    CallValue(L, L->top - 2, 1);
    return 1;
}

int FindStringIndex(const char* s, const char* const list[]) {
    for (int i = 0; list[i]; i++)
        if (std::strcmp(s, list[i]) == 0) return i;
    return -1;
}
