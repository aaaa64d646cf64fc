/*
 * Reads handler arguments by stack index: a raising reader tests the type first and converts only
 * a value that passed, so a rejected argument stays unchanged in its slot. The Opt readers test
 * for absence and hand everything else to the matching Check reader, which keeps the errors the
 * same. Failures record either the argument index or the field name before raising, while the Try
 * readers return a code to their caller.
 */
#include "core/vm/args.h"

#include <cmath>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"

namespace {

[[noreturn]] void RaiseArgError(vcState* L, int index, vcErrorCode code) {
    SetErrorArgIndex(index);
    RaiseError(L, code);
}

// Only a positive index can be absent; a negative one counts from the top and goes on to the type
// check.
bool IsAbsent(vcState* L, int index) {
    return index > 0 && index > GetStackTop(L);
}

// A string or a number (which reads as its string); nil does not count.
bool IsStringOrNumber(vcState* L, int index) {
    int type = GetValueType(L, index);
    return type == VMT_STRING || type == VMT_NUMBER;
}

}  // namespace

// Values from 2^31 up are lowered into signed range, converted, then raised again: 3000000000
// becomes 852516352, and adding 0x80000000 restores 3000000000. NaN fails the comparison and takes
// the signed path, giving 0x80000000.
uint32_t ToUInt32Saturated(double value) {
    if (value >= 2147483648.0)
        return static_cast<uint32_t>(ToInt32Saturated(value - 2147483648.0)) + 0x80000000u;
    return static_cast<uint32_t>(ToInt32Saturated(value));
}

double CheckNumber(vcState* L, int index) {
    if (!IsNumber(L, index)) RaiseArgError(L, index, ERR_NUMEXPECTED);
    return GetNumber(L, index);
}

double OptNumber(vcState* L, int index, double def) {
    return IsAbsent(L, index) ? def : CheckNumber(L, index);
}

uint32_t CheckInteger(vcState* L, int index) {
    return ToUInt32Saturated(CheckNumber(L, index));
}

int32_t OptInteger(vcState* L, int index, int32_t def) {
    // The cast reinterprets the unsigned result, so 3000000000 arrives as -1294967296, while def
    // is returned unconverted.
    return IsAbsent(L, index) ? def : static_cast<int32_t>(CheckInteger(L, index));
}

const char* CheckLString(vcState* L, int index, size_t* length) {
    if (!IsStringOrNumber(L, index)) RaiseArgError(L, index, ERR_STREXPECTED);
    // GetString comes before the length query because it may turn a number into a string in the
    // slot; the length is that of the text, 2 for the number 42.
    const char* s = GetString(L, index);
    if (length) *length = GetStringLength(L, index);
    return s;
}

const char* OptLString(vcState* L, int index, const char* def, size_t* length) {
    if (IsAbsent(L, index)) {
        if (length) *length = def ? std::strlen(def) : 0;
        return def;
    }
    return CheckLString(L, index, length);
}

void* CheckUserData(vcState* L, int index) {
    int type = GetValueType(L, index);
    if (type != VMT_USERDATA && type != VMT_LIGHTUSERDATA) RaiseArgError(L, index, ERR_UDEXPECTED);
    return GetUserData(L, index);
}

void CheckTable(vcState* L, int index) {
    if (GetValueType(L, index) != VMT_TABLE) RaiseArgError(L, index, ERR_TABEXPECTED);
}

void CheckFunction(vcState* L, int index) {
    if (GetValueType(L, index) != VMT_FUNCTION) RaiseArgError(L, index, ERR_FUNCEXPECTED);
}

int CheckArgType(vcState* L, int index, int wantedType) {
    if (GetValueType(L, index) == wantedType) return wantedType;
    // No case needs a break, since RaiseArgError does not return. Wanted types without a case of
    // their own report ERR_UDEXPECTED.
    switch (wantedType) {
        case VMT_STRING: RaiseArgError(L, index, ERR_STREXPECTED);
        case VMT_TABLE: RaiseArgError(L, index, ERR_TABEXPECTED);
        case VMT_NUMBER: RaiseArgError(L, index, ERR_NUMEXPECTED);
        case VMT_FUNCTION: RaiseArgError(L, index, ERR_FUNCEXPECTED);
        default: RaiseArgError(L, index, ERR_UDEXPECTED);
    }
}

vcIntArg* CheckIntArgOpt(vcIntArg* out, vcState* L, int index) {
    int type = GetValueType(L, index);
    // Unlike in OptInteger, an explicit nil counts as absent here. Large values also differ:
    // 3000000000 saturates to INT32_MAX instead of wrapping negative.
    out->absent = type == VMT_NIL || type == VMT_NONE;
    out->value = out->absent ? 0 : ToInt32Saturated(CheckNumber(L, index));
    return out;
}

double CheckNumberField(vcState* L, int index, const char* field) {
    if (!IsNumber(L, index)) {
        // The name has to be stored before the raise, which does not return; no argument index is
        // set on this path.
        SetErrorString(field);
        RaiseError(L, ERR_NUMTABLEARG);
    }
    return GetNumber(L, index);
}

uint32_t CheckIntegerField(vcState* L, int index, const char* field) {
    return ToUInt32Saturated(CheckNumberField(L, index, field));
}

const char* CheckStringField(vcState* L, int index, size_t* length, const char* field) {
    if (!IsStringOrNumber(L, index)) {
        SetErrorString(field);
        RaiseError(L, ERR_STRTABLEARG);
    }
    const char* s = GetString(L, index);
    if (length) *length = GetStringLength(L, index);
    return s;
}

double TryCheckNumber(vcState* L, int index, vcErrorCode* code) {
    // A nil result passes as 0 with code 0, whereas TryCheckString refuses nil.
    if (!IsNumber(L, index)) {
        *code = ERR_NUMCALLBACK;
        return 0;
    }
    *code = 0;
    return GetNumber(L, index);
}

const char* TryCheckString(vcState* L, int index, size_t* length, vcErrorCode* code) {
    if (!IsStringOrNumber(L, index)) {
        *code = ERR_STRCALLBACK;
        return nullptr;
    }
    *code = 0;
    const char* s = GetString(L, index);
    if (length) *length = GetStringLength(L, index);
    return s;
}
