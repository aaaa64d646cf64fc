// Argument helpers of the commands that make brushes and bgpics.
#pragma once

#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/value.h"

// The id argument of a creating command: a number, or Nil for an automatic
// id (pointer word set until the record is made).
inline vcObjectId CheckNewObjectId(vcState* L, int index) {
    if (GetValueType(L, index) == VMT_NIL || GetValueType(L, index) == VMT_NONE)
        return vcObjectId{0, reinterpret_cast<void*>(1)};
    return CheckObjectId(L, index);
}
