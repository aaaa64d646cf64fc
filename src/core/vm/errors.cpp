#include "core/vm/errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/errors/error_state.h"
#include "core/text/collation.h"
#include "core/vm/debug.h"

namespace {

// The < test of strings is collated and case-sensitive.
int CompareCollatedCase(const char* a, const char* b) { return CompareCollated(a, b, 1); }

vcVMErrorState& ErrorState() {
    static vcVMErrorState state{-1, {nullptr, nullptr, SetErrorString, CompareCollatedCase}};
    return state;
}

// RunProtected frames and off-script guards on this thread.
thread_local int protectedRuns = 0;
thread_local int offScriptGuards = 0;

// A raise under a guard on a thread that runs no script: the state and its
// jump record belong to the script's thread.
bool RaisedOffScript() { return offScriptGuards > 0 && protectedRuns == 0; }

}  // namespace

vcOffScriptGuard::vcOffScriptGuard() { ++offScriptGuards; }
vcOffScriptGuard::~vcOffScriptGuard() { --offScriptGuards; }

bool InProtectedRun() { return protectedRuns > 0; }

vcVMErrorState* GetVMErrorState() { return &ErrorState(); }

void ResetVMErrorState() {
    ErrorState() = vcVMErrorState{-1, {nullptr, nullptr, SetErrorString, CompareCollatedCase}};
}

int DefaultPanic(vcState*, vcErrorCode) { return 0; }

int GetCurrentLine(vcState* L) {
    vcCallInfo* ci = L->ci;
    if (!ci || (ci->state & CIST_NATIVE) || ci == L->baseCi) return -1;
    const vcValue* fn = ci->base - 1;
    if (fn->type != VMT_FUNCTION) return -1;
    vcClosure* c = ToClosure(fn);
    if (c->isNative) return -1;
    vcProto* p = c->proto;
    if (!p || !p->lineInfo || p->lineInfoCount == 0) return -1;
    const uint32_t* pc = ((ci->state & CIST_RUNNING) && ci->livePc) ? *ci->livePc : ci->savedPc;
    if (!pc) return -1;
    ptrdiff_t index = pc - p->code - 1;  // pc points past the instruction
    if (index < 0) index = 0;
    if (index >= p->lineInfoCount) return -1;
    return p->lineInfo[index];
}

void Throw(vcState* L, vcErrorCode code) {
    if (RaisedOffScript()) throw vcScriptError{code};
    if (!L->errorJump) {
        if (L->g && L->g->panic) L->g->panic(L, code);
        std::exit(1);
    }
    L->errorJump->status = code;
    vcVMServices& services = ErrorState().services;
    if (services.pluginErrorHook) {
        // The hook sees the error but cannot resume the VM: a raise always unwinds.
        try {
            services.pluginErrorHook(L, code);
        } catch (const vcScriptError&) {
        }
    }
    throw vcScriptError{code};
}

int RaiseError(vcState* L, vcErrorCode code) {
    if (RaisedOffScript()) throw vcScriptError{code};
    ErrorState().errorLine = GetCurrentLine(L);
    if (ErrorState().services.recordErrorPosition) ErrorState().services.recordErrorPosition(L);
    Throw(L, code);
}

void RaiseTypeError(vcState* L, const vcValue* o, vcErrorCode code, const char* suffix) {
    if (RaisedOffScript()) throw vcScriptError{code};
    // The value's name comes from the debug interface; without it, "??".
    const char* name = nullptr;
    if (o >= L->base && o < L->top && L->ci != L->baseCi && !GetObjectName(L, L->ci, int(o - L->base), &name))
        name = nullptr;
    char text[1024];
    std::snprintf(text, sizeof text, "%s%s", name ? name : "??", suffix ? suffix : "");
    if (ErrorState().services.setErrorString) ErrorState().services.setErrorString(text);
    RaiseError(L, code);
}

vcErrorCode RunProtected(vcState* L, vcProtectedFn fn, void* data) {
    vcErrorJump jump{L->errorJump, 0};
    L->errorJump = &jump;
    struct Counted {
        Counted() { ++protectedRuns; }
        ~Counted() { --protectedRuns; }
    } counted;
    try {
        fn(L, data);
    } catch (const vcScriptError& e) {
        jump.status = e.code;
    } catch (const std::bad_alloc&) {
        jump.status = ERR_MEM;
    }
    L->errorJump = jump.previous;
    return jump.status;
}
