// Commands over single values: raw access, metatables, type tests, IIf,
// pointer arithmetic and the collector.
#include <string>

#include "core/errors/error_state.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/system/system_commands.h"
#include "scene/layer_lookup.h"

namespace {

// GetType's codes.
enum : int {
    TYPECODE_NIL = 0, TYPECODE_NUMBER = 2, TYPECODE_STRING = 3, TYPECODE_TABLE = 4, TYPECODE_FUNCTION = 5,
    TYPECODE_USERDATA = 8, TYPECODE_LIGHTUSERDATA = 9, TYPECODE_THREAD = 10,
};

// Translates the VM's type constant into the code scripts see, so the two numberings stay
// independent. A type without a case yields -1, not an error.
int TypeCode(int vmType) {
    switch (vmType) {
    case VMT_NIL: return TYPECODE_NIL;
    case VMT_NUMBER: return TYPECODE_NUMBER;
    case VMT_STRING: return TYPECODE_STRING;
    case VMT_TABLE: return TYPECODE_TABLE;
    case VMT_FUNCTION: return TYPECODE_FUNCTION;
    case VMT_USERDATA: return TYPECODE_USERDATA;
    case VMT_LIGHTUSERDATA: return TYPECODE_LIGHTUSERDATA;
    case VMT_THREAD: return TYPECODE_THREAD;
    default: return -1;
    }
}

// Pushes the metatable's "__metatable" field; 0 (nothing pushed) when the
// value at index has no metatable or the field is Nil.
bool PushProtection(vcState* L, int index) {
    if (!GetValueMetaTable(L, index)) return false;
    PushString(L, "__metatable");
    GetTableRaw(L, -2);
    // The raw read has replaced the key with the field's value, so the metatable lies just below
    // it. Removing it leaves only the field, and a Nil field is popped as well before returning
    // false.
    RemoveValue(L, -2);
    if (GetValueType(L, -1) != VMT_NIL) return true;
    SetStackTop(L, -2);
    return false;
}

// Shared by both pointer commands, with sign 1 or -1. The offset counts bytes, since the
// arithmetic is on a char pointer, and it is 64 bits wide so that negating the lowest 32-bit value
// cannot overflow.
int MovePointer(vcState* L, int sign) {
    CheckArgCount(L, 2, 2, 0, 0);
    char* p = static_cast<char*>(CheckUserData(L, 1));
    int64_t n = static_cast<int32_t>(CheckInteger(L, 2));
    PushLightUserData(L, p + sign * n);
    return 1;
}

}  // namespace

int CmdRawGet(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    CheckTable(L, 1);
    SetStackTop(L, 2);
    GetTableRaw(L, 1);
    return 1;
}

int CmdRawSet(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    CheckTable(L, 1);
    SetStackTop(L, 3);
    SetTableRaw(L, 1);
    // The raw write consumes key and value, which leaves the table on top as the result.
    return 1;
}

int CmdRawEqual(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    PushNumber(L, IsRawEqual(L, 1, 2) ? 1 : 0);
    return 1;
}

int CmdGetMetaTable(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    // A "__metatable" field stands in for the real metatable, so the script gets that value and
    // not the table itself.
    if (PushProtection(L, 1)) return 1;
    if (!GetValueMetaTable(L, 1)) PushNil(L);
    return 1;
}

int CmdSetMetaTable(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    CheckTable(L, 1);
    int type = GetValueType(L, 2);
    if (type != VMT_NIL && type != VMT_TABLE) {
        SetErrorArgIndex(2);
        return ERR_TABLEORNIL;
    }
    // Tested for Nil too, so a protected metatable can be neither replaced nor removed.
    if (PushProtection(L, 1)) return ERR_PROTMETATABLE;
    SetStackTop(L, 2);
    SetValueMetaTable(L, 1);
    return 1;
}

int CmdHaveItem(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    CheckTable(L, 1);
    if (GetValueType(L, 2) == VMT_STRING) {
        // Byte by byte, as keys were always lowered here.
        std::string key(GetString(L, 2), GetStringLength(L, 2));
        for (char& c : key) c = static_cast<char>(ToLowerChar(static_cast<uint8_t>(c)));
        PushLString(L, key.data(), key.size());
    } else {
        PushValue(L, 2);
    }
    // The raw read bypasses metatables, so only items stored in the table itself count.
    GetTableRaw(L, 1);
    PushNumber(L, GetValueType(L, -1) != VMT_NIL ? 1 : 0);
    return 1;
}

int CmdIsNil(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    PushNumber(L, GetValueType(L, 1) == VMT_NIL ? 1 : 0);
    return 1;
}

int CmdGetType(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    PushNumber(L, TypeCode(GetValueType(L, 1)));
    return 1;
}

// Picks one of two values that were both evaluated before the call. A number is true unless it is
// 0 and a string unless it has no characters, so the string "0" is true. Nil is false, and other
// types are an error.
int CmdIIf(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    bool condition;
    switch (GetValueType(L, 1)) {
    case VMT_NUMBER: condition = GetNumber(L, 1) != 0; break;
    case VMT_STRING: condition = GetStringLength(L, 1) != 0; break;
    case VMT_NIL: condition = false; break;
    default: return ERR_WRONGDTYPE;
    }
    PushValue(L, condition ? 2 : 3);
    return 1;
}

int CmdIncreasePointer(vcState* L) { return MovePointer(L, 1); }
int CmdDecreasePointer(vcState* L) { return MovePointer(L, -1); }

int CmdCollectGarbage(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    // An omitted argument sets the threshold to 0.
    SetGCThreshold(L, OptInteger(L, 1, 0));
    FreeLayerObjects(L, 31);
    return 0;
}

int CmdGCInfo(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, GetGCCount(L));
    PushNumber(L, GetGCThreshold(L));
    return 2;
}
