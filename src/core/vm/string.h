// Interned strings: equal byte sequences are one object, so string equality
// and string-keyed lookups compare pointers. A string is interned when it is
// made; a long string that is the only one of its length is interned
// without hashing it, since no other string can equal it, and hashed only
// when another string of its length appears or it becomes a table key. A
// short string is found in the table by a cheaper word-wise key and gets
// its hash only when it first becomes a table key.
// Concatenation builds its result in place and appends to the end of a
// block when it can; its long results (shared strings) are not interned, so
// building a string piece by piece costs time in proportion to its final
// length whatever else the heap holds. Lines that file readers make are not
// interned either (loose strings): a loop reading a file pays no lookup per
// line, and a line that becomes a table key is interned then.
#pragma once

#include "core/vm/state.h"

// Strings of this many bytes and more are counted by length.
constexpr size_t VM_LONG_STRING = 64;

uint32_t HashStringBytes(const char* bytes, size_t length);
vcString* InternString(vcState* L, const char* bytes, size_t length);
vcString* InternCString(vcState* L, const char* text);
// A loose string of the bytes (STRING_LOOSE): made without a lookup, for
// strings that are mostly used once, such as the lines a file reader makes.
vcString* NewLooseString(vcState* L, const char* bytes, size_t length);
void ResizeStringTable(vcState* L, int newCount);
inline void SetString(vcValue* o, vcString* s) { o->type = VMT_STRING; o->v.gc = s; }

// Before its hash is read (a new table key).
void HashUnhashedString(vcState* L, vcString* s);
inline void EnsureStringHash(vcState* L, vcString* s) {
    if (s->flags & (STRING_UNHASHED | STRING_NOHASH)) HashUnhashedString(L, s);
}

// A string written in place, for bytes that arrive piece by piece: the
// body has room for `capacity` bytes (kept in its length until finished),
// the collector does not see it, and the caller fills StringBodyBytes.
// FinishStringBody makes its first `length` bytes (at most the capacity) a
// string, interned like any other, and takes the body even when it raises;
// a body left unfinished goes back with FreeStringBody.
vcString* NewStringBody(vcState* L, size_t capacity);
inline char* StringBodyBytes(vcString* body) { return reinterpret_cast<char*>(body + 1); }
vcString* FinishStringBody(vcState* L, vcString* body, size_t length);
void FreeStringBody(vcState* L, vcString* body);
// The body with room for `capacity` bytes, its bytes kept (the block is
// reallocated, so large bodies grow without copying). Raises ERR_MEM like
// NewStringBody; the old body stays valid then.
vcString* GrowStringBody(vcState* L, vcString* body, size_t capacity);

// The bytes of s with a NUL after them, valid as long as s lives. Marks s so
// that no append writes over that NUL; a string whose NUL was written over
// gets its own copy first (ERR_MEM when that copy cannot be made).
const char* StringText(vcState* L, vcString* s);

// The string of the n strings at first..first+n-1 (n >= 2) joined, `length`
// bytes in all (at most UINT32_MAX - 2): interned when short, else shared.
vcString* ConcatStrings(vcState* L, const vcValue* first, int n, size_t length);
// The hash a shared or loose string would have as an interned one,
// computed once.
uint32_t SharedStringHash(vcString* s);

// The collector's side: frees one string; frees or unmarks the unhashed
// strings (all: every one) and drops the lengths left without strings.
void FreeString(vcState* L, vcString* s);
void SweepUnhashedStrings(vcState* L, int all);
// Records kept for reuse and the length index go back to the allocator
// (closing).
void FreeStringCaches(vcState* L);

// string_blocks.cpp, for FreeString.
void FreeSharedString(vcState* L, vcString* s);

// string_records.cpp: the records of shared strings, short interned
// strings and loose strings below VM_POOLED_STRING bytes. A record from a
// slab (ERR_MEM when none can be had) and back; after a collection, slabs
// whose records are all free go, but for about a collection's worth; at
// closing, all.
constexpr size_t VM_SHARED_STRING_SIZE = sizeof(vcString) + sizeof(vcStringBlock*);
constexpr size_t VM_POOLED_STRING = 128;
vcString* TakeSharedRecord(vcState* L);
void GiveBackSharedRecord(vcState* L, vcString* s);
// A string's record with room for `length` bytes and a NUL (length below
// VM_POOLED_STRING), counted and refused as an allocation of that size.
vcString* TakePooledString(vcState* L, size_t length);
void GiveBackPooledString(vcState* L, vcString* s);
void ReleaseEmptySlabs(vcState* L);
void FreeStringSlabs(vcState* L);
