/*
 * Converts object ids between script stack values and the {number, pointer} pair, where a non-null
 * pointer decides that the id is automatic. The Check functions read arguments, the Push functions
 * write results back, and the table helpers build on PushObjectId.
 */
#include "core/runtime/object_ids.h"

#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/state.h"

vcObjectId CheckObjectId(vcState* L, int index) {
    // A number argument, the usual id, read in place.
    if (index > 0 && L->base + (index - 1) < L->top) {
        const vcValue* o = L->base + (index - 1);
        if (o->type == VMT_NUMBER) return {ToInt32Saturated(o->v.n), nullptr};
    }
    if (GetValueType(L, index) == VMT_LIGHTUSERDATA) return {0, GetUserData(L, index)};
    return {ToInt32Saturated(CheckNumber(L, index)), nullptr};
}

vcObjectId CheckNewObjectId(vcState* L, int index) {
    const int type = GetValueType(L, index);
    // The pointer value 1 is a mark for "make an automatic id" and must not be dereferenced.
    if (type == VMT_NIL || type == VMT_NONE || type == VMT_LIGHTUSERDATA) return {0, reinterpret_cast<void*>(1)};
    return CheckObjectId(L, index);
}

vcIntArg CheckNewObjectNumber(vcState* L, int index) {
    const vcObjectId id = CheckNewObjectId(L, index);
    return {id.number, id.pointer ? 1 : 0};
}

int PushObjectId(vcState* L, vcObjectId id) {
    if (id.pointer) {
        PushLightUserData(L, id.pointer);
    } else {
        PushNumber(L, id.number);
    }
    return 1;
}

void SetTableFieldObjectId(vcState* L, const char* key, vcObjectId id) {
    PushString(L, key);
    PushObjectId(L, id);
    // The key and the id now lie above the table, which puts it at -3.
    SetTable(L, -3);
}

int PushNewObjectId(vcState* L, const vcObjectHeader* record) {
    if (!record->idPointer) return 0;
    PushLightUserData(L, record->idPointer);
    return 1;
}

int PushObjectIdsOfType(vcState* L, uint32_t type) {
    int count = 0;
    for (vcObjectTypeEntry* e = GetObjectRegistry()->objectTypeList; e; e = e->next) {
        for (vcObjectHeader* h = *e->listHead; h; h = h->next) {
            if (h->type != type || !IsScriptObject(e, h)) continue;
            PushObjectId(L, GetObjectHeaderId(h));
            SetTableIndexRaw(L, -2, count++);
        }
    }
    return count;
}
