// Where the script is: the running function's name for error reports, the
// source name and line (mapped through the include map), and calling a
// script function by its global name from native code.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

// Fills currentFunctionName and currentSourceName from the call levels and,
// when errorLine is still -1, takes the line of level 1. 0 when no function
// runs.
int FindCurrentFunctionName(vcState* L);
const char* GetCurrentSourceName(vcState* L);
// -1 when the line cannot be mapped.
int32_t GetCurrentSourceLine(vcState* L);

// Argument type words of CallScriptFunction.
enum : int {
    SCRIPTARG_INT = 0,       // int32_t
    SCRIPTARG_UINT = 1,      // uint32_t
    SCRIPTARG_STRING = 2,    // const char* (null: nil)
    SCRIPTARG_NIL = 3,       // no value follows
    SCRIPTARG_POINTER = 4,   // void*, as light userdata
    SCRIPTARG_OBJECTID = 5,  // const vcObjectId*
};

// Looks the lower-cased name (first 63 characters) up in the globals and
// calls it with `count` arguments, each a type word and (but for
// SCRIPTARG_NIL) a value. 0 or the error code a command returned; a raised
// error goes to the caller's protected call.
vcErrorCode CallScriptFunction(vcState* L, const char* name, int results, int count, ...);

// Installs these as the script-position services of the error reports and
// the VM's error path.
void InstallTracebackServices();
