// Raising and catching script errors. Every VM error unwinds as one C++
// exception type carrying the code; RunProtected catches it. Without an active
// protected run the panic function is called and the process exits with 1.
#pragma once

#include "core/vm/state.h"

// The single exception type of a raised script error. Nothing but
// RunProtected, the plugin boundary and CatchOffScriptRaise catches it.
struct vcScriptError {
    vcErrorCode code;
};

// Services of other runtime modules that the error path calls; any may be
// null (the traceback, the plugin error hook, the shared message buffer and
// collation are built elsewhere and install themselves here).
struct vcVMServices {
    void (*recordErrorPosition)(vcState* L);               // FindCurrentFunctionName
    int (*pluginErrorHook)(vcState* L, vcErrorCode code);  // result cannot resume the VM
    void (*setErrorString)(const char* text);              // messageBuffer
    int (*compareCollated)(const char* a, const char* b);  // case-sensitive collation
};

// Program-wide error words of the VM.
struct vcVMErrorState {
    int errorLine;  // line of the last raised error, -1 when none applies
    vcVMServices services;
};
vcVMErrorState* GetVMErrorState();
void ResetVMErrorState();

// Records the current line and unwinds; never returns. The int result only
// lets a command write `return RaiseError(L, code);` the way commands return
// their other error codes.
[[noreturn]] int RaiseError(vcState* L, vcErrorCode code);
// Unwinds without recording a line.
[[noreturn]] void Throw(vcState* L, vcErrorCode code);
// Puts "??" + suffix into the message buffer and raises.
[[noreturn]] void RaiseTypeError(vcState* L, const vcValue* o, vcErrorCode code, const char* suffix);
// Runs fn(L, data); 0 or the code of the error that unwound it.
using vcProtectedFn = void (*)(vcState* L, void* data);
vcErrorCode RunProtected(vcState* L, vcProtectedFn fn, void* data);
// The default panic function: returns 0 (the caller then exits with 1).
int DefaultPanic(vcState* L, vcErrorCode code);
// Line of the running script instruction, -1 when none applies.
int GetCurrentLine(vcState* L);

// Plugin code that a player's worker thread (a video decoder thread, a
// stream's refill thread) runs may still raise a script error through the
// base table. While a guard lives on a thread that has no protected run, a
// raise there touches nothing of the script's state and unwinds only to
// the guard's catch.
struct vcOffScriptGuard {
    vcOffScriptGuard();
    ~vcOffScriptGuard();
    vcOffScriptGuard(const vcOffScriptGuard&) = delete;
    vcOffScriptGuard& operator=(const vcOffScriptGuard&) = delete;
};
// True while this thread runs inside RunProtected.
bool InProtectedRun();
// Runs fn. On a thread inside a protected run a raise unwinds as usual;
// elsewhere it ends fn and its code is returned. 0 when fn ran through.
template <typename Fn>
vcErrorCode CatchOffScriptRaise(Fn&& fn) {
    if (InProtectedRun()) {
        fn();
        return 0;
    }
    vcOffScriptGuard guard;
    try {
        fn();
    } catch (const vcScriptError& e) {
        return e.code;
    }
    return 0;
}
