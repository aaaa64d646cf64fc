// Interned strings: equal byte sequences are one object, so string equality
// and string-keyed lookups compare pointers. Concatenation builds its result
// in place and appends to the end of a block when it can, so building a
// string piece by piece costs time in proportion to its final length.
#pragma once

#include "core/vm/state.h"

uint32_t HashStringBytes(const char* bytes, size_t length);
vcString* InternString(vcState* L, const char* bytes, size_t length);
vcString* InternCString(vcState* L, const char* text);
void ResizeStringTable(vcState* L, int newCount);
inline void SetString(vcValue* o, vcString* s) { o->type = VMT_STRING; o->v.gc = s; }

// The bytes of s with a NUL after them, valid as long as s lives. Marks s so
// that no append writes over that NUL; a string whose NUL was written over
// gets its own copy first (ERR_MEM when that copy cannot be made).
const char* StringText(vcState* L, vcString* s);

// The string of the n strings at first..first+n-1 (n >= 2) joined, `length`
// bytes in all (at most UINT32_MAX - 2).
vcString* ConcatStrings(vcState* L, const vcValue* first, int n, size_t length);

void FreeString(vcState* L, vcString* s);
