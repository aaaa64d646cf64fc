// Error control commands and the call of the script's error handler.
#include <cstdio>

#include "core/errors/error_messages.h"
#include "core/errors/error_report.h"
#include "core/errors/error_state.h"
#include "core/errors/traceback_info.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/run_state.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/traceback.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "core/vm/errors.h"
#include "core/vm/interp.h"
#include "core/vm/switch_arg.h"
#include "libs/system/system_library.h"

// With no handler registered the code comes back unchanged for the caller to deal with. Otherwise
// the handler is called with four arguments (code, message, function name, line), and 0 means it
// ran through, while any other value is the error raised inside the handler itself.
int InvokeScriptErrorHandler(vcState* L, vcErrorCode code) {
    vcInterpState* interp = GetInterpState();
    if (interp->errorHandlerRef == -1) return static_cast<int>(code);
    FindScriptFunctionName(L);
    char message[1024];
    FormatErrorMessage(code, message, sizeof message);
    vcTracebackInfo* info = GetTracebackInfo();
    int32_t line = GetCurrentSourceLine(L);
    // The function must lie below its four arguments. Message, name and line are all taken before
    // ResetTracebackInfo and the errorLine reset, which discard the state they come from.
    GetTableIndexRaw(L, VM_REGISTRYINDEX, interp->errorHandlerRef);
    PushNumber(L, code);
    PushString(L, message);
    PushString(L, info->currentFunctionName);
    PushNumber(L, line);
    ResetTracebackInfo();
    GetVMErrorState()->errorLine = -1;
    // The callback depth is raised just for the duration of the call and must be set back whether
    // or not the handler fails, so the result is kept and returned afterwards.
    SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 1u, 0u);
    vcErrorCode result = ProtectedCall(L, 4, 0, 0);
    SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 0u, 0u);
    return result ? static_cast<int>(result) : 0;
}

int CmdRaiseOnError(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcInterpState* interp = GetInterpState();
    if (interp->errorHandlerRef != -1) ReleaseRef(L, VM_REGISTRYINDEX, interp->errorHandlerRef);
    // Set to -1 before the argument is looked at, so a released reference is never left here: Nil
    // and a wrong type both end with no handler registered.
    interp->errorHandlerRef = -1;
    if (GetValueType(L, 1) == VMT_FUNCTION) {
        PushValue(L, 1);
        interp->errorHandlerRef = CreateRef(L, VM_REGISTRYINDEX);
    } else if (GetValueType(L, 1) != VMT_NIL) {
        CheckFunction(L, 1);
    }
    return 0;
}

int CmdExitOnError(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    SetRuntimeAttrs(nullptr, RTATTR_EXITONERROR, ArgIsTrue(L, 1) ? 1u : 0u, 0u);
    return 0;
}

int CmdError(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    SetErrorString(CheckLString(L, 1, nullptr));
    // A command's return value is either its number of results or an error code, so returning the
    // code is what raises the error.
    return ERR_ERRORCALLED;
}

int CmdAssert(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    // In this mode the command returns no value at all, not the argument it passes through
    // otherwise.
    if (PlayerSettings()->noDebug) return 0;
    int type = GetValueType(L, 1);
    // Only Nil and the number 0 fail; a string passes whatever it holds.
    if (type == VMT_NIL || (type == VMT_NUMBER && GetNumber(L, 1) == 0)) return ERR_ASSERTFAILED;
    PushValue(L, 1);
    return 1;
}

int CmdGetLastError(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, GetLastError());
    return 1;
}

int CmdGetErrorName(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    char message[1024];
    FormatErrorMessage(static_cast<vcErrorCode>(CheckInteger(L, 1)), message, sizeof message);
    PushString(L, message);
    return 1;
}

int CmdEnd(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    GetRunState()->exitCode = OptInteger(L, 1, 0);
    // The exit code is stored before the quit flag is set, and the command then ends with an error
    // code instead of 0 so that the script does not simply carry on.
    SetQuitRequested(1);
    return ERR_USERABORT;
}
