/*
 * Carries out calls of script functions and commands, and turns what a command returns into stack
 * results, a subroutine request or an error. From native code, CallValue runs PreCall, then the
 * interpreter for a script function, then PostCall; CallCommand takes a shorter path through
 * RunNative and FinishCommand. Both paths read a command's return code in NativeResults, which may
 * call the script's error handler. ProtectedRun wraps calls so that after an error the call
 * records and depths are back where they were. Stack positions are held as offsets across steps
 * that may move the stack.
 */
#include "core/vm/call.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/console.h"
#include "core/runtime/runtime_attrs.h"
#include "core/startup/termination.h"
#include "core/vm/api.h"
#include "core/vm/command_errors.h"
#include "core/vm/debug.h"
#include "core/vm/gc.h"
#include "core/vm/interp.h"
#include "core/vm/string.h"
#include "core/vm/table.h"

namespace {

#define VC_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define VC_LIKELY(x) __builtin_expect(!!(x), 1)

struct NativeDepthGuard {
    vcState* L;
    ~NativeDepthGuard() { L->nativeDepth--; }
};

// Clears to 0 rather than to an earlier value, which fits because NativeResults asks
// HasErrorHandler first and that refuses while the flag is set.
struct FlagGuard {
    uint8_t* flag;
    ~FlagGuard() { *flag = 0; }
};

void GrowCallRecords(vcState* L) {
    // The array is doubled before the first error past the limit is raised, which leaves records
    // for handling it; needing more while still past the limit throws at once.
    if (L->ciCount > VM_CALLINFO_MAX) Throw(L, ERR_STACK);
    ResizeCallInfo(L, 2 * L->ciCount);
    if (L->ciCount > VM_CALLINFO_MAX) RaiseError(L, ERR_STACK);
}

// The extra arguments of a vararg function become a table under 0..e-1 with
// "n" = e, passed as the parameter after the fixed ones.
void AdjustVarargs(vcState* L, const vcProto* p, ptrdiff_t baseAt) {
    int np = p->paramCount;
    int actual = int(L->top - (L->stack + baseAt));
    if (actual < np) {
        EnsureStack(L, np - actual);
        for (; actual < np; actual++) SetNil(L->top++);
    }
    // With two parameters and five arguments extra is 3: the table gets 0, 1, 2 and "n" = 3 and
    // becomes the third register. With one argument the second parameter is nil and the table
    // holds just "n" = 0.
    int extra = actual - np;
    vcTable* t = NewTableObject(L, extra, 1);
    vcValue* first = L->stack + baseAt + np;
    for (int i = 0; i < extra; i++) *TableSetInt(L, t, i) = first[i];
    vcValue key;
    SetString(&key, InternCString(L, "n"));
    SetNumber(TableSet(L, t, &key), extra);
    L->top = L->stack + baseAt + np;
    SetObject(L->top++, t);
}

ptrdiff_t PrepareScriptFrame(vcState* L, ptrdiff_t funcAt, const vcProto* p) {
    ptrdiff_t baseAt = funcAt + 1;
    if (p->isVararg) {
        AdjustVarargs(L, p, baseAt);
    } else if (L->top > L->stack + baseAt + p->paramCount) {
        // Extra arguments are dropped so the registers after the parameters
        // start as nil, as the compiled code expects.
        L->top = L->stack + baseAt + p->paramCount;
    }
    EnsureStack(L, p->maxStackSize);
    OpenScriptFrame(L, L->stack + baseAt, p);
    return VM_PRECALL_SCRIPT;
}

// One line per command call while the trace is on.
void TraceCommandCall(vcState* L) {
    char line[2048];
    size_t at = 0;
    auto add = [&](const char* text) {
        size_t n = std::strlen(text);
        if (n > sizeof line - 1 - at) n = sizeof line - 1 - at;
        std::memcpy(line + at, text, n);
        at += n;
        line[at] = '\0';
    };
    char piece[1200];
    vcDebugInfo ar{};
    const char* name = nullptr;
    if (GetStack(L, 0, &ar) && GetInfo(L, "n", &ar)) name = ar.name;
    int n = int(L->top - L->base);
    if (name) {
        std::snprintf(piece, sizeof piece, "Now calling %.1000s()", name);
    } else if (n == 2 && L->base[1].type == VMT_STRING) {
        std::snprintf(piece, sizeof piece, "Now trying to find metamethod %.1000s()", StringText(L, ToString(L->base + 1)));
    } else {
        std::snprintf(piece, sizeof piece, "Now calling %s()", "<unknown>");
    }
    add(piece);
    if (n > 0) add(" with arguments ");
    for (int i = 0; i < n; i++) {
        const vcValue* v = L->base + i;
        switch (v->type) {
            case VMT_NIL: std::snprintf(piece, sizeof piece, "#%d=(NIL) ", i + 1); break;
            case VMT_NUMBER: std::snprintf(piece, sizeof piece, "#%d=(NUMBER)%g ", i + 1, v->v.n); break;
            case VMT_STRING:
                std::snprintf(piece, sizeof piece, "#%d=(STRING)\"%.1000s\" ", i + 1, StringText(L, ToString(v)));
                break;
            case VMT_TABLE: std::snprintf(piece, sizeof piece, "#%d=(TABLE)%p ", i + 1, static_cast<void*>(v->v.gc)); break;
            case VMT_FUNCTION:
                std::snprintf(piece, sizeof piece, "#%d=(FUNCPTR)%p ", i + 1, static_cast<void*>(v->v.gc));
                break;
            default: std::snprintf(piece, sizeof piece, "#%d=(INTERNAL)%d ", i + 1, int(v->type)); break;
        }
        add(piece);
    }
    PrintToConsole("%s\n", line);
}

// The command's call record, the call hook, the trace, and the call (through
// the plugin hook when one is installed).
inline int RunNative(vcState* L, ptrdiff_t funcAt, vcClosure* c) {
    EnsureStack(L, VM_MINSTACK);
    OpenNativeRecord(L, L->stack + funcAt);
    if (L->hookMask & MASK_CALL) CallHook(L, HOOK_CALL, -1);
    vcInterpState* S = GetInterpState();
    if (VC_UNLIKELY(S->debugOutput) && !S->noDebug && !(LoadTrap() & VMTRAP_QUIT)) TraceCommandCall(L);
    // The last error is reset before a command runs, except for lastErrorCommand, which thus still
    // finds the code left before it.
    if (c->function != S->lastErrorCommand) SetLastError(0);
    int r;
    // The hook seam runs a taking hook protected itself, so calls it passes
    // over pay for no protected run.
    if (VC_LIKELY(!MayHookCommand(S, c->function)) || !S->pluginVMHook(L, c->function, &r)) r = c->function(L);
    return r;
}

// What the command's result r makes of the call: the stack offset of the
// first result, or a subroutine request (negative).
inline ptrdiff_t NativeResults(vcState* L, int r, vcErrorCode* pending, int errorCodeMode) {
    // A termination signal that came while the command ran (and may have cut
    // it short) ends the script here, as End does.
    if (VC_UNLIKELY(TerminationSignal())) {
        SetQuitRequested(1);
        if (IsErrorResult(r)) r = ERR_USERABORT;
    }
    if (IsErrorResult(r)) {
        // An ending script runs no further statement: neither an error
        // handler nor code that reads the result.
        if (r == ERR_USERABORT && IsQuitRequested()) {
            *pending = ERR_USERABORT;
            return L->top - L->stack;
        }
        if (errorCodeMode) {
            EnsureStack(L, 1);
            // The code is stored unsigned: -2147467259 becomes 2147500037. Values the command had
            // pushed lie below the returned offset and are not among the results.
            SetNumber(L->top++, double(uint32_t(r)));
            return (L->top - 1) - L->stack;
        }
        if (HasErrorHandler()) {
            r = InvokeErrorHandler(L, vcErrorCode(r));
            // The handler answers with the count of its results on top of the stack; 0 lets the
            // script go on without a result. Any other answer is left pending.
            if (r >= 0 && r <= 999) return (L->top - r) - L->stack;
        }
        *pending = vcErrorCode(r);
        return L->top - L->stack;
    }
    // Error codes are dealt with by now, so a negative r is -1 or -2, the values of
    // VM_PRECALL_GOSUB and VM_PRECALL_REDO.
    if (r < 0) return r;
    // A command cannot return more than its frame holds: a count of 5 with three values above base
    // becomes 3.
    if (L->top - r < L->base) r = int(L->top - L->base);
    if (errorCodeMode) {
        EnsureStack(L, 1);
        // Shifts the results up by one to make room for the 0 beneath them: a, b becomes 0, a, b.
        for (vcValue* p = L->top; p > L->top - r; p--) *p = p[-1];
        SetNumber(L->top - r, 0);
        L->top++;
        r++;
    }
    return (L->top - r) - L->stack;
}

ptrdiff_t CallNative(vcState* L, ptrdiff_t funcAt, vcClosure* c, vcErrorCode* pending, int errorCodeMode) {
    return NativeResults(L, RunNative(L, funcAt, c), pending, errorCodeMode);
}

int DefaultInvokeScriptErrorHandler(vcState* L, vcErrorCode code) {
    GetTableIndexRaw(L, VM_REGISTRYINDEX, GetInterpState()->errorHandlerRef);
    PushNumber(L, code);
    vcRuntimeAttrs* attrs = GetRuntimeAttrState();
    // While the depth is raised HasErrorHandler says no, so a command failing inside the handler
    // does not start it again. ProtectedCall returns after errors too, so the decrement is
    // reached.
    attrs->callbackDepth++;
    vcErrorCode r = ProtectedCall(L, 1, 0, 0);
    attrs->callbackDepth--;
    return int(r);
}

struct CallData {
    ptrdiff_t funcAt;
    int wanted;
    vcErrorCode pending;
};

void CallBody(vcState* L, void* data) {
    auto* d = static_cast<CallData*>(data);
    d->pending = CallValue(L, L->stack + d->funcAt, d->wanted);
}

void CheckCallArgs(vcState* L, int nargs) {
    if (nargs < 0 || nargs + 1 > L->top - L->base) RaiseError(L, ERR_STACK);
}

}  // namespace

vcErrorCode CallValue(vcState* L, vcValue* func, int wanted) {
    L->nativeDepth++;
    NativeDepthGuard depth{L};
    if (L->nativeDepth >= VM_NATIVE_DEPTH_RAISE) {
        // Exactly at the first limit a normal error is raised; levels between the two limits are
        // let through, which leaves depth for handling that error, and beyond the second the code
        // throws directly.
        if (L->nativeDepth == VM_NATIVE_DEPTH_RAISE) RaiseError(L, ERR_STACK);
        if (L->nativeDepth > VM_NATIVE_DEPTH_THROW) Throw(L, ERR_STACK);
    }
    vcErrorCode pending = 0;
    ptrdiff_t first = PreCall(L, func, &pending, 0);
    if (first == VM_PRECALL_SCRIPT) first = RunInterpreter(L);
    // A subroutine request is negative, so PostCall treats it as no results.
    PostCall(L, wanted, first);
    CheckGC(L);
    return pending;
}

ptrdiff_t PreCall(vcState* L, vcValue* func, vcErrorCode* pending, int errorCodeMode) {
    ptrdiff_t funcAt = func - L->stack;
    if (func->type != VMT_FUNCTION) {
        const vcValue* tm = GetMetaMethodOf(L, func, TM_CALL);
        if (tm->type != VMT_FUNCTION) RaiseTypeError(L, func, ERR_FUNCDECLA, "()");
        vcValue f = *tm;
        EnsureStack(L, 1);
        // func is computed again because EnsureStack may move the stack. The shift then turns a
        // call of v with argument a into handler, v, a, so the called value becomes the first
        // argument.
        func = L->stack + funcAt;
        for (vcValue* p = L->top; p > func; p--) *p = p[-1];
        L->top++;
        *func = f;
    }
    if (L->ci == L->endCi) GrowCallRecords(L);
    vcClosure* c = ToClosure(L->stack + funcAt);
    if (!c->isNative) return PrepareScriptFrame(L, funcAt, c->proto);
    return CallNative(L, funcAt, c, pending, errorCodeMode);
}

void PostCall(vcState* L, int wanted, ptrdiff_t firstAt) {
    // The hooks run while the record is still current; a script frame reports one extra return for
    // each tail call counted in it.
    if (L->hookMask & MASK_RET) {
        CallHook(L, HOOK_RET, -1);
        if (!(L->ci->state & CIST_NATIVE))
            for (int i = L->ci->tailCalls; i > 0; i--) CallHook(L, HOOK_TAILRET, -1);
    }
    ReturnValues(L, firstAt > 0 ? L->stack + firstAt : L->top, wanted);
}

ptrdiff_t CallCommand(vcState* L, vcValue* func, vcClosure* c, int wanted) {
    return FinishCommand(L, RunNative(L, func - L->stack, c), wanted);
}

ptrdiff_t FinishCommand(vcState* L, int result, int wanted) {
    vcErrorCode pending = 0;
    ptrdiff_t r = NativeResults(L, result, &pending, 0);
    if (VC_UNLIKELY(r < 0)) {
        // Pops the record and fills the wanted slots with nil; acting on the subroutine request is
        // left to the caller.
        PostCall(L, wanted, 0);
        if (wanted >= 0) L->top = L->ci->top;
        return r;
    }
    if (VC_UNLIKELY(L->stack + r > L->top)) return 1;
    if (VC_UNLIKELY(L->hookMask & MASK_RET)) PostCall(L, wanted, r);
    else ReturnValues(L, L->stack + r, wanted);
    // L->ci is the caller's record now. With a fixed count top returns to the frame top; with -1
    // it marks the end of the results. A pending code is raised only after this, with the caller's
    // frame current.
    if (wanted >= 0) L->top = L->ci->top;
    if (VC_UNLIKELY(pending != 0)) ThrowError(L, pending);
    return 0;
}

vcErrorCode ProtectedRun(vcState* L, vcProtectedFn fn, void* data, ptrdiff_t oldTop, ptrdiff_t errorFunction) {
    ptrdiff_t oldErrorFunction = L->errorFunction;
    L->errorFunction = errorFunction;
    uint16_t depth = L->nativeDepth;
    ptrdiff_t ciAt = L->ci - L->baseCi;
    uint8_t allowHook = L->allowHook;
    vcErrorCode status = RunProtected(L, fn, data);
    if (status != 0) {
        CloseUpValues(L, L->stack + oldTop);
        L->nativeDepth = depth;
        L->ci = L->baseCi + ciAt;
        L->base = L->ci->base;
        L->allowHook = allowHook;
        L->stackLast = L->stack + L->stackSize - 1;
        // Without the shrink, the next overflow would be thrown straight away by GrowCallRecords
        // instead of being raised.
        if (L->ciCount > VM_CALLINFO_MAX && ciAt < VM_CALLINFO_MAX - 1) ResizeCallInfo(L, VM_CALLINFO_MAX);
        // Subroutine returns pushed by the unwound activations go with them.
        vcInterpState* S = GetInterpState();
        // With ciAt 3, entries at levels 1, 3 and 4 compact to 1 and 3, and the depth becomes 2.
        int kept = 0;
        for (int i = 0; i < S->gosubDepth; i++)
            if (S->gosubStack[i].level <= ciAt) S->gosubStack[kept++] = S->gosubStack[i];
        S->gosubDepth = kept;
    }
    L->errorFunction = oldErrorFunction;
    return status;
}

int HasErrorHandler() {
    const vcInterpState* S = GetInterpState();
    const vcRuntimeAttrs* attrs = GetRuntimeAttrState();
    return S->errorHandlerRef != -1 && !S->errorHandlerBlocked && attrs->callbackDepth == 0 &&
           !S->inErrorHandler && attrs->exitOnError;
}

int InvokeErrorHandler(vcState* L, vcErrorCode code) {
    vcInterpState* S = GetInterpState();
    S->inErrorHandler = 1;
    FlagGuard guard{&S->inErrorHandler};
    auto invoke = S->invokeScriptErrorHandler ? S->invokeScriptErrorHandler : DefaultInvokeScriptErrorHandler;
    return invoke(L, code);
}

vcErrorCode CallFunction(vcState* L, int nargs, int nresults) {
    CheckCallArgs(L, nargs);
    return CallValue(L, L->top - (nargs + 1), nresults);
}

vcErrorCode ProtectedCall(vcState* L, int nargs, int nresults, int errorFunction) {
    CheckCallArgs(L, nargs);
    // With five values and nargs 2, below is 2: after an error the function and its arguments are
    // gone and nothing replaces them.
    int below = GetStackTop(L) - 1 - nargs;
    CallData d{(L->top - (nargs + 1)) - L->stack, nresults, 0};
    // Stored and restored only; pseudo-indices have no stack position.
    ptrdiff_t errorAt = 0;
    if (errorFunction != 0 && errorFunction > VM_REGISTRYINDEX) errorAt = IndexToSlot(L, errorFunction) - L->stack;
    vcErrorCode status = ProtectedRun(L, CallBody, &d, d.funcAt, errorAt);
    if (status != 0) {
        if (GetStackTop(L) > below) SetStackTop(L, below);
        return status;
    }
    return d.pending;
}

vcErrorCode ProtectedCommandCall(vcState* L, int nargs, int nresults) {
    vcInterpState* S = GetInterpState();
    // The earlier value is put back rather than 0, so a nested call does not unblock the handler
    // for the outer one.
    const uint8_t blocked = S->errorHandlerBlocked;
    S->errorHandlerBlocked = 1;
    const vcErrorCode err = ProtectedCall(L, nargs, nresults, 0);
    S->errorHandlerBlocked = blocked;
    return err;
}

vcErrorCode ProtectedNativeCall(vcState* L, vcCommandFn fn, void* userData) {
    struct NativeCall {
        vcCommandFn fn;
        void* userData;
        vcErrorCode pending;
    } call{fn, userData, 0};
    int below = GetStackTop(L);
    vcErrorCode status = ProtectedRun(
        L,
        [](vcState* L1, void* data) {
            // The pushes happen inside the protected run, so an error raised by them is caught
            // just like one from fn.
            auto* c = static_cast<NativeCall*>(data);
            PushNativeClosure(L1, c->fn, 0);
            PushLightUserData(L1, c->userData);
            c->pending = CallValue(L1, L1->top - 2, 0);
        },
        &call, L->top - L->stack, 0);
    if (status != 0) {
        if (GetStackTop(L) > below) SetStackTop(L, below);
        return status;
    }
    return call.pending;
}
