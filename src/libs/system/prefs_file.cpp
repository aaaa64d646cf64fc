#include "libs/system/prefs_file.h"

#include "core/vm/api.h"
#include "core/vm/value.h"

namespace {

// The registry key of the kept value: one per VM, so a new VM starts empty.
constexpr const char* kPrefsKey = "__vcprefs";

}  // namespace

vcErrorCode ReadPrefsFile(vcState* L, uint32_t) {
    PushString(L, kPrefsKey);
    GetTableRaw(L, VM_REGISTRYINDEX);
    if (GetValueType(L, -1) != VMT_NIL) return 0;
    SetStackTop(L, -2);
    return ERR_READFILE;
}

vcErrorCode WritePrefsFile(vcState* L, int index) {
    PushValue(L, index);
    PushString(L, kPrefsKey);
    InsertValue(L, -2);
    SetTableRaw(L, VM_REGISTRYINDEX);
    return 0;
}
