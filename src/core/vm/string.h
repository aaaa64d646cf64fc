// Interned strings: equal byte sequences are one object, so string equality
// and string-keyed lookups compare pointers.
#pragma once

#include "core/vm/state.h"

uint32_t HashStringBytes(const char* bytes, size_t length);
vcString* InternString(vcState* L, const char* bytes, size_t length);
vcString* InternCString(vcState* L, const char* text);
void ResizeStringTable(vcState* L, int newCount);
inline void SetString(vcValue* o, vcString* s) { o->type = VMT_STRING; o->v.gc = s; }
