// The argument-count check every command makes first, and the raising of
// errors that commands return. The VM owns this with RaiseError: its call
// path records and raises command errors, so errors/ never calls the VM.
#pragma once

#include "core/errors/error_codes.h"
#include "core/vm/state.h"

// Raises 1193 (too many), 1014 (too few) or, when major is not 0 and the
// applet was compiled by an older version than major.minor, 1566. A maximum
// of 0 with a minimum above 0, or a negative maximum, sets no upper limit.
// Returns the state.
vcState* CheckArgCountInFull(vcState* state, int minimum, int maximum, int major, int minor);
// Every command starts with it: the common passing case stays inline.
inline vcState* CheckArgCount(vcState* state, int minimum, int maximum, int major, int minor) {
    const int n = int(state->top - state->base);
    bool tooMany = maximum > 0 ? n > maximum : minimum == 0 && maximum == 0 && n > 0;
    if (n >= minimum && !tooMany && major == 0) return state;
    return CheckArgCountInFull(state, minimum, maximum, major, minor);
}

// Records the code as the last error; raises it when errors stop the
// script (exitOnError), outside callbacks also asking the VM to quit.
// Returns 0 when the error is not raised.
int ThrowError(vcState* state, vcErrorCode code);

// The last error recorded by ThrowError or reset by the call path (before
// every command but GetLastError).
extern vcErrorCode gLastCommandError;
inline vcErrorCode GetLastError() { return gLastCommandError; }
inline void SetLastError(vcErrorCode code) { gLastCommandError = code; }

// How ThrowError asks the VM to stop (sets quitRequested). Default: nothing.
void SetQuitRequester(void (*requestQuit)(vcState* state));
