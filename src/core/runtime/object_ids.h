// Object ids between native code and the script stack: a number chosen by the
// script, or a light userdata holding a record's address (automatic id).
#pragma once

#include "core/runtime/object_registry.h"
#include "core/vm/args.h"

// A light userdata gives {0, pointer}; anything else is read with CheckNumber
// (ERR_NUMEXPECTED with the index) truncated to a saturated int32: {n, null}.
// Nil reads as {0, null}.
vcObjectId CheckObjectId(vcState* L, int index);
// The id argument of a command that makes an object: a number, or for Nil
// and for an automatic id (another object's light userdata, kept by a
// holder or not) a new automatic id: {0, (void*)1}, the pointer word set
// until the record is made. The object the argument named is left alone.
vcObjectId CheckNewObjectId(vcState* L, int index);
// The same as {number, absent}: absent asks for an automatic id.
vcIntArg CheckNewObjectNumber(vcState* L, int index);
// The pointer as a light userdata when set, else the number. Returns 1.
int PushObjectId(vcState* L, vcObjectId id);
// What a command that made a record returns: nothing (0) for a number id,
// the record as a light userdata (1) for an automatic id.
int PushNewObjectId(vcState* L, const vcObjectHeader* record);
// table[key] = the id, on the table at the stack top (metamethods apply).
void SetTableFieldObjectId(vcState* L, const char* key, vcObjectId id);
// Fills the table at the stack top with [0], [1], ... = the id of each record
// of the type, in registry then list order; returns the count.
int PushObjectIdsOfType(vcState* L, uint32_t type);
