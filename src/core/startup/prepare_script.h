// Script preparation: the SETCONSTANTS constants, the switch to ISO 8859-1
// strings, loading the compiled script, and the first display's overrides;
// and the VM line hook that keeps events flowing while a script runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcApplet;
struct vcDebugInfo;
struct vcStartup;
struct vcState;

// Leaves the compiled main function on the stack. 0 or an error code.
vcErrorCode PrepareScript(vcState* L, vcStartup* startup, vcApplet* applet);

// Registers the constants of a SETCONSTANTS text as user constants:
// NAME, NAME=number or NAME=[string] separated by '|'. ERR_ARGS for bad
// syntax, ERR_CSTDOUBLEDEF (name in the message buffer) for a name in use,
// number errors, ERR_MEM.
vcErrorCode DefineSetConstants(vcState* L, const char* text);

// Sets ISO 8859-1 mode and converts the stored names and paths of the run;
// runs once, a second request does nothing. The result of the kind-3 hooks.
vcErrorCode SwitchToLatin1(vcState* L, vcStartup* startup, vcApplet* applet);
// Converts a NUL-terminated buffer in place; unchanged when it cannot.
void ConvertStringToLatin1(char* text);

// The VM hook with the line mask: one pass of the event pump with flag 1
// unless the script disabled the line hook. The run installs it behind the
// line-event gate (StartPumpTicker), so it is called about once per
// millisecond. The pump's result: 1 when the script must stop
// (quitRequested, or the error in *error).
int LineHook(vcState* L, vcDebugInfo* ar, vcErrorCode* error);

// Forgets that the switch ran (tests and a new run).
void ResetPrepareScriptState();
