// Option-table field readers and writers. A reader fetches table[field] from
// the table at tableIndex (with GetTable: metamethods apply), converts it and
// returns 1; a nil field returns 0 and writes neither the output (which keeps
// the caller's default) nor *present. Conversion failures raise with the field
// name in the message buffer. The stack is left as it was. A relative table
// index is taken as it stands before the call (handlers usually pass the
// argument number).
//
// Writers set table[field] = value on the table at the stack top (with
// SetTable) and leave it there. SetTableFieldObjectId is in object_ids.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/object_ids.h"

// ERR_NUMTABLEARG 1189 "Number expected in table argument "%s"!".
int GetTableFieldNumber(vcState* L, int tableIndex, const char* field, double* out, int* present);
// Truncated toward zero with saturation.
int GetTableFieldInt(vcState* L, int tableIndex, const char* field, int32_t* out, int* present);
// Unsigned conversion (colours: 0xFFFFFFFF stays).
int GetTableFieldUInt(vcState* L, int tableIndex, const char* field, uint32_t* out, int* present);
// Copies at most size - 1 characters and terminates; size 0 copies nothing.
// ERR_STRTABLEARG 1247.
int GetTableFieldString(vcState* L, int tableIndex, const char* field, char* buffer, size_t size,
                        int* present);
// A light userdata gives {0, pointer}, else a number field: {n, null}.
int GetTableFieldObjectId(vcState* L, int tableIndex, const char* field, vcObjectId* out, int* present);
// Any non-nil value, as a registry reference the caller owns.
int GetTableFieldRef(vcState* L, int tableIndex, const char* field, int* out, int* present);
// A number: its truncated value; a string: the 1-based position of the layer
// of that name on the current render target (ERR_FINDLAYER 1369 with the
// name); other types ERR_WRONGUSAGE.
int GetTableFieldLayer(vcState* L, int tableIndex, const char* field, uint32_t* out, int* present);
// A number, "N" or "N%": a percentage is stored negated (so 0% reads as 0);
// negative or (unless allowAbove100) over 100 percent, or no number, raise
// ERR_PERCENTFORMATSTR 1502.
int GetTableFieldPercent(vcState* L, int tableIndex, const char* field, int allowAbove100,
                         int32_t* out, int* present);
// CheckPercentArg on the field value (errors name argument -1).
int GetTableFieldPercentNum(vcState* L, int tableIndex, const char* field, double reference,
                            int allowAbove100, double* out, int* fraction, int* present);
// The "transform" option: a table with numbers at [0] .. [3] (read raw);
// a missing entry raises ERR_MISSINGPARAMTR, a non-number ERR_NUMTABLEARG.
int GetTableFieldMatrix(vcState* L, int tableIndex, const char* field, double out[4], int* present);

void SetTableFieldString(vcState* L, const char* field, const char* value);  // null stores nil
void SetTableFieldNumber(vcState* L, const char* field, double value);
void SetTableFieldInt(vcState* L, const char* field, int32_t value);
void SetTableFieldUInt(vcState* L, const char* field, uint32_t value);

// The layer lookup behind GetTableFieldLayer, installed by the layer engine:
// the 1-based position of the named layer on the current render target, 0
// when there is none. Without one no name is found.
using vcLayerNameLookupFn = int (*)(const char* name);
struct vcTableFieldState {
    vcLayerNameLookupFn findLayerByName;
};
vcTableFieldState* GetTableFieldState();
void ResetTableFieldState();
