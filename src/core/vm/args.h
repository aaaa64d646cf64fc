// The argument API: how command handlers read their arguments. A raising
// reader returns a value of the wanted kind or stores the failing argument's
// index (errorArgument) and raises, so the message reads "Number expected in
// argument 2!". The field readers name a table field instead (the field name
// goes into the message buffer); the Try readers store a code and never raise.
//
// "Number" means a number, a string that converts to one, or nil (0). An
// argument is absent when its index lies above the stack top; an explicit nil
// is present. The readers take stack indices (the argument number, or a
// negative index for pushed values).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

// --- integer conversions ---------------------------------------------------
// Truncates toward zero, saturating at the ends; NaN gives INT32_MIN.
inline int32_t ToInt32Saturated(double value) {
    if (std::isnan(value)) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}
// 2^31 .. 2^32-1 map to 0x80000000 .. 0xFFFFFFFF, beyond gives 0xFFFFFFFF,
// negative values convert signed (-1 gives 0xFFFFFFFF).
uint32_t ToUInt32Saturated(double value);

// --- raising readers -----------------------------------------------------------
// ERR_NUMEXPECTED 1138 (also for an absent argument).
double CheckNumber(vcState* L, int index);
// Absent: def; an explicit nil reads as 0.
double OptNumber(vcState* L, int index, double def);
uint32_t CheckInteger(vcState* L, int index);
int32_t OptInteger(vcState* L, int index, int32_t def);
// A number is converted to its string in the stack slot. ERR_STREXPECTED 1139.
const char* CheckLString(vcState* L, int index, size_t* length);
// Absent: def (length strlen(def), 0 for null); else CheckLString.
const char* OptLString(vcState* L, int index, const char* def, size_t* length);
// Light or full userdata. ERR_UDEXPECTED 1492.
void* CheckUserData(vcState* L, int index);
void CheckTable(vcState* L, int index);     // ERR_TABEXPECTED 1140
void CheckFunction(vcState* L, int index);  // ERR_FUNCEXPECTED 1185
// Exactly that VMT_* type; the error follows the wanted type.
int CheckArgType(vcState* L, int index, int wantedType);

// {value truncated signed, absent flag}: nil (or no argument) gives {0, 1}.
struct vcIntArg {
    int32_t value;
    int32_t absent;
};
vcIntArg* CheckIntArgOpt(vcIntArg* out, vcState* L, int index);

// *length gets the byte length; with encoding 1 (UTF-8) the string must be
// strict UTF-8 (ERR_INVALIDUTF8ARG 1588) and *length becomes the character
// count while *byteLength (may be null) keeps the bytes.
const char* CheckStringArgUTF8(vcState* L, int index, size_t* length, int encoding,
                               size_t* byteLength);
// A number (or nil, or absent: CheckNumber), or a string "N" or "N%". With
// '%': a reference value gives N * reference / 100, reference 0 gives N / 100
// and sets *fraction. Negative or (unless allowAbove100) over 100 percent, or
// no number, raise ERR_PERCENTFORMAT 1184; other types ERR_STRORNUM 1183.
double CheckPercentArg(vcState* L, int index, double reference, int allowAbove100,
                       int* fraction);

// --- field readers (the value at index; the name only serves the message) -------
double CheckNumberField(vcState* L, int index, const char* field);     // ERR_NUMTABLEARG 1189
uint32_t CheckIntegerField(vcState* L, int index, const char* field);  // unsigned conversion
const char* CheckStringField(vcState* L, int index, size_t* length,
                             const char* field);                       // ERR_STRTABLEARG 1247

// --- non-raising readers for callback results -------------------------------------
// *code: 0 or ERR_NUMCALLBACK 1190 (result 0).
double TryCheckNumber(vcState* L, int index, vcErrorCode* code);
// *code: 0 or ERR_STRCALLBACK 1259 (result null).
const char* TryCheckString(vcState* L, int index, size_t* length, vcErrorCode* code);

// Pushes part of s: with encoding 1 start and length count UTF-8 characters
// (never past the NUL), else bytes, which the caller keeps inside the string.
void PushSubString(vcState* L, const char* s, size_t start, size_t length, int encoding);
