// Data operations shared by the stack API and the interpreter: table reads
// and writes through "__index"/"__newindex" chains, equality, order and
// concatenation with their metamethods.
#pragma once

#include "core/vm/state.h"

// Result stored into *out (which may alias nothing on the stack). Returns 0
// when the key is absent (the walk ended on a table without "__index").
int GetTableValue(vcState* L, const vcValue* t, const vcValue* key, vcValue* out);
void SetTableValue(vcState* L, const vcValue* t, const vcValue* key, const vcValue* value);
int EqualValues(vcState* L, const vcValue* a, const vcValue* b);
// Calls the metamethod f(a, b) for one result, or f(a, b, c) for none.
vcValue CallTagMethod(vcState* L, vcValue f, vcValue a, vcValue b, const vcValue* c = nullptr);
// A metamethod's answer as a truth value: nil and 0 are false.
bool IsTrueResult(const vcValue* v);
// Order between values of different types: 1130 for a number against a
// string, 1030 for anything else.
[[noreturn]] void RaiseOrderTypeError(vcState* L, const vcValue* l, const vcValue* r);
int LessThan(vcState* L, const vcValue* l, const vcValue* r, int collate);
int CompareStrings(vcState* L, const vcString* a, const vcString* b, int collate);
// The longest result of a concatenation; a longer one raises ERR_INTERNAL.
constexpr size_t VM_MAXCONCAT = 4294967293u;
// Concatenates the `total` slots ending at `last` into the first of them.
void ConcatStackValues(vcState* L, int total, int last);
// Grows the shared byte buffer to at least n bytes (at least 32).
char* OpenBufferSpace(vcState* L, vcByteBuffer* buffer, size_t n);
// Falseness: nil, false, the number 0, a string beginning with NUL.
bool IsFalse(const vcValue* o);
