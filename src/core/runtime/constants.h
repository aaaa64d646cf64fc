// Named constants of the libraries and the applet, looked up by "#NAME"
// references, the SETCONSTANTS option and the system library; the label
// table of the applet body. The tables live in the VM registry, keyed by the
// lower-cased name (only the first 127 characters of a name count).
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

// A constant-table row; a table ends with a row whose name is null. A row
// with a string value is a string constant, else a number constant.
struct vcConstantEntry {
    const char* name;
    const char* stringValue;
    double numberValue;
};

constexpr int VC_CONSTANT_NAME_SIZE = 128;
constexpr int VC_CONSTANT_REF_MAX = 64;  // characters of a "#NAME" reference

// Registry table names.
extern const char* const VC_CONSTANTS_TABLE;      // "constants"
extern const char* const VC_USERCONSTANTS_TABLE;  // "userconstants"
extern const char* const VC_LABELS_TABLE;         // "labels"

// Copies name (cut to 127 characters) into buffer and lower-cases it in the
// current encoding; returns buffer.
char* LowerCaseName(char (&buffer)[VC_CONSTANT_NAME_SIZE], const char* name);

// Into "constants" (user 0) or "userconstants", creating the table.
void RegisterConstants(vcState* L, const vcConstantEntry* constants, int user);
// Called with every table RegisterConstants gets for "constants", before
// its rows are stored (the reference writer lists them); null: none.
using vcConstantTableObserver = void (*)(const vcConstantEntry* constants);
void SetConstantTableObserver(vcConstantTableObserver observer);
// 1 when the name has a non-nil value in the registry table: a number sets
// *outString = null and *outNumber, a string sets *outString (out pointers
// may be null); 0 when absent.
int LookupConstantIn(vcState* L, const char* name, const char** outString, double* outNumber,
                     const char* tableName);
// "constants" first, then "userconstants".
int LookupConstant(vcState* L, const char* name, const char** outString, double* outNumber);
// Reads a "#NAME" reference at the start of text (a letter or '_', then
// letters, digits, '_', '$', '!', at most 64 in all) and looks it up.
// *consumed gets the characters used with the '#'. 0, ERR_WRONGUSAGE (no
// '#'), ERR_SYNTAXERROR (bad first character) or ERR_FINDCST.
vcErrorCode LookupConstantName(vcState* L, const char* text, int* consumed, const char** outString,
                               double* outNumber);
// Code position of the label, or -1.
int FindLabel(vcState* L, const char* name);
