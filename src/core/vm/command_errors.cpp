/*
 * Raises the errors of commands and holds the full argument check behind the inline one.
 * ThrowError records the code first; the runtime attributes then decide whether it returns 0 to
 * the command or leaves through Throw. The quit callback sits in a function-local static shared
 * with SetQuitRequester.
 */
#include "core/vm/command_errors.h"

#include "core/applet/applet_version.h"
#include "core/errors/error_report.h"
#include "core/errors/traceback_info.h"
#include "core/runtime/runtime_attrs.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"

namespace {

// Stands in when no requester is set, so ThrowError can call requestQuit without a null test.
void NoQuit(vcState*) {}

struct vcErrorRaiseState {
    void (*requestQuit)(vcState*) = NoQuit;
};

vcErrorRaiseState& RaiseState() {
    static vcErrorRaiseState state;
    return state;
}

}  // namespace

vcErrorCode gLastCommandError = 0;

vcState* CheckArgCountInFull(vcState* state, int minimum, int maximum, int major, int minor) {
    const int n = GetStackTop(state);
    // The case of no arguments allowed needs its own test, since the later one ignores a maximum
    // of 0.
    if (minimum == 0 && maximum == 0 && n > 0) RaiseError(state, ERR_TOOMANYARGS);
    if (n < minimum) RaiseError(state, ERR_MISSINGPARAMTR);
    if (maximum > 0 && n > maximum) RaiseError(state, ERR_TOOMANYARGS);
    if (major != 0 && !CheckAppletVersion(major, minor)) RaiseError(state, ERR_OLDAPPLET);
    return state;
}

int ThrowError(vcState* state, vcErrorCode code) {
    vcErrorRaiseState& s = RaiseState();
    gLastCommandError = code;
    const vcRuntimeAttrs* attrs = GetRuntimeAttrState();
    if (!attrs->exitOnError) {
        if (attrs->callbackDepth == 0) ResetTracebackInfo();
        return 0;
    }
    FindScriptFunctionName(state);
    // Has to come before Throw, which does not return.
    if (attrs->callbackDepth == 0) s.requestQuit(state);
    Throw(state, code);
}

void SetQuitRequester(void (*requestQuit)(vcState* state)) {
    RaiseState().requestQuit = requestQuit ? requestQuit : NoQuit;
}
