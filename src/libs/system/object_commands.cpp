// Commands over the object registry: whether objects exist, their ids, and
// the named values (object data) attached to any object or layer.
#include "core/errors/error_state.h"
#include "core/runtime/object_data.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/object_registry.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "core/vm/switch_arg.h"
#include "libs/system/system_commands.h"
#include "libs/system/system_library.h"
#include "scene/layer_lookup.h"

namespace {

// The layers of the current display, or ERR_NOLAYERS while they are off.
vcErrorCode CurrentLayers(vcBGPic** out) {
    *out = GetCurrentLayerTarget();
    return *out ? 0 : ERR_NOLAYERS;
}

// The object data list of the object named by the type at typeIndex and
// the id after it (a layer by position or name).
vcErrorCode FindDataList(vcState* L, int typeIndex, vcObjectDataEntry*** out) {
    // The type is read as an unsigned number and selects one of two lookups. Either way out
    // receives the address of the list head, not the head itself, so callers can insert the first
    // entry or empty the list in place.
    uint32_t type = CheckInteger(L, typeIndex);
    if (type == OBJTYPE_LAYER) {
        vcBGPic* bgpic = nullptr;
        if (vcErrorCode err = CurrentLayers(&bgpic)) return err;
        // The id is resolved against the same display's layers that the lookup uses, so
        // CurrentLayers has to succeed first.
        vcLayer* layer = GetLayerByIndex(bgpic, GetLayerArgument(L, typeIndex + 1, bgpic));
        if (!layer) return ERR_LAYERRANGE;
        *out = GetLayerDataList(layer);
        return 0;
    }
    vcObjectHeader* object = FindObject(type, CheckObjectId(L, typeIndex + 1));
    // An unknown type and an unknown id end in the same error, since FindObject answers null for
    // the pair as a whole.
    if (!object) return ERR_FINDARRAY;
    *out = &object->dataList;
    return 0;
}

// The key argument; an empty key is refused.
const char* KeyArg(vcState* L, int index, vcErrorCode* err) {
    // The length is taken from CheckLString and decides the error; the key pointer is returned in
    // both cases, so callers must test err before using it.
    size_t length = 0;
    const char* key = CheckLString(L, index, &length);
    *err = length == 0 ? ERR_WRONGUSAGE : 0;
    return key;
}

// Puts the key into the error string so that the message can name it, and hands back the code for
// the caller to return.
vcErrorCode DataNotFound(const char* key) {
    SetErrorString(key);
    return ERR_FINDOBJECTDATA;
}

}  // namespace

// A missing object is a normal answer of 0 here, while layers being off is still an error, because
// then the question cannot be answered.
int CmdHaveObject(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    uint32_t type = CheckInteger(L, 1);
    bool found;
    if (type == OBJTYPE_LAYER) {
        vcBGPic* bgpic = nullptr;
        if (vcErrorCode err = CurrentLayers(&bgpic)) return err;
        found = GetLayerByIndex(bgpic, GetLayerArgument(L, 2, bgpic)) != nullptr;
    } else {
        found = FindObject(type, CheckObjectId(L, 2)) != nullptr;
    }
    PushNumber(L, found ? 1 : 0);
    return 1;
}

int CmdGetObjects(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    uint32_t type = CheckInteger(L, 1);
    if (type == OBJTYPE_LAYER) {
        vcBGPic* bgpic = nullptr;
        // The pointer is not used further; the call is made for its error, so that asking for
        // layers while they are off fails instead of giving an empty table.
        if (vcErrorCode err = CurrentLayers(&bgpic)) return err;
    }
    NewTable(L);
    // The table is already on the stack when the ids are collected, and the returned count goes
    // above it, so the script gets the table first and the count second.
    PushNumber(L, PushObjectIdsOfType(L, type));
    return 2;
}

int CmdGetObjectType(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    int type = -1;
    // Any argument that is not a light userdata keeps the type at -1 and raises no error.
    if (GetValueType(L, 1) == VMT_LIGHTUSERDATA) type = GetObjectTypeByPointer(GetPointer(L, 1));
    PushNumber(L, type);
    return 1;
}

// The object's data list (arguments 1 and 2) and the key (argument 3).
static vcErrorCode DataListAndKey(vcState* L, vcObjectDataEntry*** list, const char** key) {
    // The object is resolved before the key is read, so with both wrong the object's error is the
    // one reported.
    if (vcErrorCode err = FindDataList(L, 1, list)) return err;
    vcErrorCode err = 0;
    *key = KeyArg(L, 3, &err);
    return err;
}

int CmdHaveObjectData(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    vcObjectDataEntry** list = nullptr;
    const char* key = nullptr;
    if (vcErrorCode err = DataListAndKey(L, &list, &key)) return err;
    PushNumber(L, FindObjectDataEntry(*list, key) ? 1 : 0);
    return 1;
}

int CmdGetObjectData(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    vcObjectDataEntry** list = nullptr;
    const char* key = nullptr;
    if (vcErrorCode err = DataListAndKey(L, &list, &key)) return err;
    vcObjectDataEntry* e = FindObjectDataEntry(*list, key);
    if (!e) return DataNotFound(key);
    // Entries hold a registry reference, not the value itself, so the value is fetched from the
    // registry and left on the stack as the result.
    GetTableIndexRaw(L, VM_REGISTRYINDEX, e->ref);
    return 1;
}

int CmdSetObjectData(vcState* L) {
    CheckArgCount(L, 4, 4, 0, 0);
    vcObjectDataEntry** list = nullptr;
    const char* key = nullptr;
    if (vcErrorCode err = DataListAndKey(L, &list, &key)) return err;
    // The 4 is the stack position of the value argument. The list goes in by address because a new
    // entry may have to become its head.
    return PutObjectDataEntry(L, key, 4, list);
}

int CmdClearObjectData(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcObjectDataEntry** list = nullptr;
    if (vcErrorCode err = FindDataList(L, 1, &list)) return err;
    // Without a key the whole list goes. The head is cleared before the entries are freed, so the
    // object never points at freed entries.
    if (GetStackTop(L) < 3) {
        vcObjectDataEntry* all = *list;
        *list = nullptr;
        FreeObjectDataEntries(L, all);
        return 0;
    }
    vcErrorCode err;
    const char* key = KeyArg(L, 3, &err);
    if (err) return err;
    return RemoveObjectDataEntry(L, list, key) ? 0 : DataNotFound(key);
}

int CmdCopyObjectData(vcState* L) {
    CheckArgCount(L, 4, 5, 0, 0);
    vcObjectDataEntry** source = nullptr;
    vcObjectDataEntry** target = nullptr;
    if (vcErrorCode err = FindDataList(L, 1, &source)) return err;
    if (vcErrorCode err = FindDataList(L, 3, &target)) return err;
    // Overwriting is the default: with four arguments every source entry replaces one of the same
    // name. A false fifth argument keeps the entries the target already has and adds just the
    // missing ones.
    bool overwrite = GetStackTop(L) < 5 || ArgIsTrue(L, 5);
    for (vcObjectDataEntry* e = *source; e; e = e->next) {
        if (!overwrite && FindObjectDataEntry(*target, e->name)) continue;
        // The same value, not a duplicate: a table stays one table.
        GetTableIndexRaw(L, VM_REGISTRYINDEX, e->ref);
        // The value just pushed is at -1. It is popped before the error is checked, so the stack
        // is level after each entry, also when the copy stops half way; entries copied until then
        // stay in the target.
        vcErrorCode err = PutObjectDataEntry(L, e->name, -1, target);
        SetStackTop(L, -2);
        if (err) return err;
    }
    return 0;
}
