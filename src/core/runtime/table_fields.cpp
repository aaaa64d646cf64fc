/*
 * Reads and writes the fields of option tables for command handlers. A reader starts with
 * FetchField, which either leaves the value on the stack or returns 0 with nothing added; the
 * reader then converts the value at -1 and, except for GetTableFieldRef, ends in Done, which pops
 * it and reports the field as present. The writers push the value first and share SetTopField. The
 * only state kept here is the layer lookup, which GetTableFieldLayer needs for names.
 */
#include "core/runtime/table_fields.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/errors.h"

vcTableFieldState* GetTableFieldState() {
    static vcTableFieldState state = {nullptr};
    return &state;
}

// Forgets the installed lookup, so layer names raise again until a new one is set.
void ResetTableFieldState() { *GetTableFieldState() = {nullptr}; }

namespace {

// Pushes table[field] and returns 1; a nil field is popped again (0).
int FetchField(vcState* L, int tableIndex, const char* field) {
    // The name is pushed first, which would shift a relative index.
    if (tableIndex < 0 && tableIndex > VM_REGISTRYINDEX) tableIndex += GetStackTop(L) + 1;
    // With three values on the stack, an index of -1 has become -1 + 3 + 1 = 3 by now and still
    // names the table after this push. VM_REGISTRYINDEX and anything below it are left alone, as
    // they do not depend on the stack height.
    PushString(L, field);
    GetTable(L, tableIndex);
    if (GetValueType(L, -1) != VMT_NIL) return 1;
    SetStackTop(L, -2);
    return 0;
}

// Pops the fetched value, so it must come after the conversion has taken what it needs. present
// may be null.
int Done(vcState* L, int* present) {
    SetStackTop(L, -2);
    if (present) *present = 1;
    return 1;
}

}  // namespace

int GetTableFieldNumber(vcState* L, int tableIndex, const char* field, double* out, int* present) {
    if (!FetchField(L, tableIndex, field)) return 0;
    *out = CheckNumberField(L, -1, field);
    return Done(L, present);
}

int GetTableFieldInt(vcState* L, int tableIndex, const char* field, int32_t* out, int* present) {
    if (!FetchField(L, tableIndex, field)) return 0;
    *out = ToInt32Saturated(CheckNumberField(L, -1, field));
    return Done(L, present);
}

int GetTableFieldUInt(vcState* L, int tableIndex, const char* field, uint32_t* out, int* present) {
    if (!FetchField(L, tableIndex, field)) return 0;
    *out = CheckIntegerField(L, -1, field);
    return Done(L, present);
}

int GetTableFieldString(vcState* L, int tableIndex, const char* field, char* buffer, size_t size,
                        int* present) {
    if (!FetchField(L, tableIndex, field)) return 0;
    const char* s = CheckStringField(L, -1, nullptr, field);
    // The copy is made before Done pops the value, because s may point into the string on the
    // stack.
    if (size > 0) CopyStringBounded(buffer, size, s);
    return Done(L, present);
}

int GetTableFieldObjectId(vcState* L, int tableIndex, const char* field, vcObjectId* out, int* present) {
    if (!FetchField(L, tableIndex, field)) return 0;
    // Tested before the number conversion, which would raise for a pointer. Only one half of the
    // id is filled; the other is 0 or null.
    if (GetValueType(L, -1) == VMT_LIGHTUSERDATA) {
        *out = {0, GetUserData(L, -1)};
    } else {
        *out = {ToInt32Saturated(CheckNumberField(L, -1, field)), nullptr};
    }
    return Done(L, present);
}

int GetTableFieldRef(vcState* L, int tableIndex, const char* field, int* out, int* present) {
    if (!FetchField(L, tableIndex, field)) return 0;
    *out = CreateRef(L, VM_REGISTRYINDEX);
    // CreateRef has already taken the value off the stack, so Done is not used here: it would pop
    // one of the caller's values.
    if (present) *present = 1;
    return 1;
}

int GetTableFieldLayer(vcState* L, int tableIndex, const char* field, uint32_t* out, int* present) {
    if (!FetchField(L, tableIndex, field)) return 0;
    switch (GetValueType(L, -1)) {
        // The signed conversion comes first, so -1 is stored as 0xFFFFFFFF.
        case VMT_NUMBER: *out = static_cast<uint32_t>(ToInt32Saturated(GetNumber(L, -1))); break;
        case VMT_STRING: {
            const char* name = GetString(L, -1);
            // Without an installed lookup the position is 0, so any string then ends in
            // ERR_FINDLAYER.
            vcLayerNameLookupFn find = GetTableFieldState()->findLayerByName;
            int position = find ? find(name) : 0;
            if (position <= 0) {
                SetErrorString(name);
                RaiseError(L, ERR_FINDLAYER);
            }
            *out = static_cast<uint32_t>(position);
            break;
        }
        default: RaiseError(L, ERR_WRONGUSAGE);
    }
    return Done(L, present);
}

int GetTableFieldPercent(vcState* L, int tableIndex, const char* field, int allowAbove100,
                         int32_t* out, int* present) {
    if (!FetchField(L, tableIndex, field)) return 0;
    if (GetValueType(L, -1) != VMT_STRING) {
        *out = ToInt32Saturated(CheckNumberField(L, -1, field));
        return Done(L, present);
    }
    // Set before parsing, so that both percent errors below name the field.
    SetErrorString(field);
    const char* s = GetString(L, -1);
    char* end = nullptr;
    double number = std::strtod(s, &end);
    // strtod leaves end at s when the text does not start with a number, as in "%" or "abc".
    if (end == s) RaiseError(L, ERR_PERCENTFORMATSTR);
    int32_t value = ToInt32Saturated(number);
    // "50" stores 50 and "50%" stores -50; "150%" raises unless allowAbove100 is set. The range
    // must be checked before the sign is turned, since afterwards a valid percentage is negative.
    if (*end == '%') {
        if (value < 0 || (value > 100 && !allowAbove100)) RaiseError(L, ERR_PERCENTFORMATSTR);
        value = -value;
    }
    *out = value;
    return Done(L, present);
}

int GetTableFieldPercentNum(vcState* L, int tableIndex, const char* field, double reference,
                            int allowAbove100, double* out, int* fraction, int* present) {
    if (!FetchField(L, tableIndex, field)) return 0;
    *out = CheckPercentArg(L, -1, reference, allowAbove100, fraction);
    return Done(L, present);
}

int GetTableFieldMatrix(vcState* L, int tableIndex, const char* field, double out[4], int* present) {
    if (!FetchField(L, tableIndex, field)) return 0;
    CheckTable(L, -1);
    SetErrorString(field);
    for (int i = 0; i < 4; ++i) {
        // The option's table is at -1 again at the start of each round, because the entry is
        // popped at the end of the last one. If entry 2 is missing, out[0] and out[1] have already
        // been overwritten when the error is raised.
        GetTableIndexRaw(L, -1, i);
        if (GetValueType(L, -1) == VMT_NIL) RaiseError(L, ERR_MISSINGPARAMTR);
        out[i] = CheckNumberField(L, -1, field);
        SetStackTop(L, -2);
    }
    return Done(L, present);
}

namespace {

// Expects the value on top and the table right below it. The push gives table, value, field;
// InsertValue turns that into table, field, value, the order SetTable takes with the table at -3.
// Afterwards the table is on top again.
void SetTopField(vcState* L, const char* field) {
    PushString(L, field);
    InsertValue(L, -2);
    SetTable(L, -3);
}

}  // namespace

void SetTableFieldString(vcState* L, const char* field, const char* value) {
    PushString(L, value);
    SetTopField(L, field);
}

void SetTableFieldNumber(vcState* L, const char* field, double value) {
    PushNumber(L, value);
    SetTopField(L, field);
}

void SetTableFieldInt(vcState* L, const char* field, int32_t value) {
    PushNumber(L, value);
    SetTopField(L, field);
}

void SetTableFieldUInt(vcState* L, const char* field, uint32_t value) {
    // A value above 0x7FFFFFFF stays positive, because the conversion starts from the unsigned
    // type.
    PushNumber(L, value);
    SetTopField(L, field);
}
