// Services on top of the stack API that native code needs again and again:
// a string builder that keeps its pieces on the VM stack, integer references
// that keep values alive from native records, and typed-userdata metatables.
#pragma once

#include "core/vm/state.h"

constexpr int VM_BUFFERSIZE = 1024;
constexpr int VM_NOREF = -1;  // the reference of nil

// While a buffer is in use the stack above its pieces belongs to it.
struct vcBuffer {
    char* p;       // current position in block
    int pieces;    // string pieces already on the stack
    vcState* L;
    char block[VM_BUFFERSIZE];
};

void InitBuffer(vcState* L, vcBuffer* b);
// Pointer to VM_BUFFERSIZE free bytes; the caller advances b->p.
char* PrepareBuffer(vcBuffer* b);
void AddBufferBytes(vcBuffer* b, const char* s, size_t length);
void AddBufferString(vcBuffer* b, const char* s);
// Appends the string (or number) on the top and pops it.
void AddBufferValue(vcBuffer* b);
void PushBufferResult(vcBuffer* b);

// References into the table at tableIndex (mostly VM_REGISTRYINDEX): slot 1
// heads the free list, registry slot 2 holds the weak-keyed sizes table,
// references handed out are 3 and up.
int CreateRef(vcState* L, int tableIndex);
void ReleaseRef(vcState* L, int tableIndex, int ref);
// Size of a list table: field "n", else its sizes-table entry, else 1..first nil.
int GetListSize(vcState* L, int tableIndex);
void SetListSize(vcState* L, int tableIndex, int size);

// Pushes registry[typeName]; 1 when it was created now, 0 when it existed.
int NewMetaTable(vcState* L, const char* typeName);
void GetNamedMetaTable(vcState* L, const char* typeName);
// Data pointer of a userdata whose metatable is registered as typeName.
void* GetTypedUserData(vcState* L, int index, const char* typeName);
int GetMetaField(vcState* L, int index, const char* field);
int CallMetaMethod(vcState* L, int index, const char* field);
// Index of s in a null-terminated list, or -1.
int FindStringIndex(const char* s, const char* const list[]);
