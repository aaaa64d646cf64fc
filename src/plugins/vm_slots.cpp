/*
 * Adapts argument checks and string lookup to the types and defaults of the plugin interface.
 */
#include "plugins/vm_slots.h"

#include "core/applet/linked_files.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/object_registry.h"
#include "core/vm/buffer.h"

// The caller supplies the storage, and the same pointer comes back for direct use.
vcPluginObjectId* VmCheckObjectId(vcPluginObjectId* out, vcState* L, int index) {
    const vcObjectId id = CheckObjectId(L, index);
    *out = vcPluginObjectId{id.number, id.pointer};
    return out;
}

int VmFindStringInList(const char* s, const char* const* list) {
    // A null string or list counts as not found, giving -1 without a search.
    if (!s || !list) return -1;
    return FindStringIndex(s, list);
}

const char* VmCheckFileNameArg(vcState* L, int index) { return CheckFileNameArg(L, index, 0, nullptr); }
