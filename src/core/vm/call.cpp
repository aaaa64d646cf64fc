// The native-call path of CallValue, enough for metamethods and finalisers
// called from the data core. The interpreter module replaces this file.
#include "core/vm/call.h"

#include "core/vm/errors.h"
#include "core/vm/gc.h"
#include "core/vm/table.h"

namespace {

struct NativeDepthGuard {
    vcState* L;
    ~NativeDepthGuard() { L->nativeDepth--; }
};

// Leaves the call records as they were when an error unwinds the call.
struct CallRecordGuard {
    vcState* L;
    ptrdiff_t ci;
    bool done = false;
    ~CallRecordGuard() {
        if (done) return;
        L->ci = L->baseCi + ci;
        L->base = L->ci->base;
    }
};

}  // namespace

vcErrorCode CallValue(vcState* L, vcValue* func, int wanted) {
    L->nativeDepth++;
    NativeDepthGuard depth{L};
    if (L->nativeDepth >= VM_NATIVE_DEPTH_RAISE) {
        if (L->nativeDepth == VM_NATIVE_DEPTH_RAISE) RaiseError(L, ERR_STACK);
        if (L->nativeDepth > VM_NATIVE_DEPTH_THROW) Throw(L, ERR_STACK);
    }
    ptrdiff_t funcAt = func - L->stack;
    if (func->type != VMT_FUNCTION) {
        vcValue tm = *GetMetaMethodOf(L, func, TM_CALL);
        if (tm.type != VMT_FUNCTION) RaiseTypeError(L, func, ERR_FUNCDECLA, "()");
        EnsureStack(L, 1);
        func = L->stack + funcAt;
        for (vcValue* p = L->top; p > func; p--) *p = p[-1];
        L->top++;
        *func = tm;
    }
    vcClosure* c = ToClosure(func);
    if (!c->isNative) RaiseError(L, ERR_UNIMPLCMD);
    if (L->ci == L->endCi) {
        if (L->ciCount > VM_CALLINFO_MAX) Throw(L, ERR_STACK);
        ResizeCallInfo(L, 2 * L->ciCount);
        if (L->ciCount > VM_CALLINFO_MAX) RaiseError(L, ERR_STACK);
    }
    EnsureStack(L, VM_MINSTACK);
    func = L->stack + funcAt;
    CallRecordGuard restore{L, L->ci - L->baseCi};
    vcCallInfo* ci = ++L->ci;
    ci->base = func + 1;
    ci->top = L->top + VM_MINSTACK;
    ci->state = CIST_NATIVE;
    ci->savedPc = nullptr;
    ci->livePc = nullptr;
    ci->tailCalls = 0;
    L->base = ci->base;
    int r = c->function(L);
    vcErrorCode pending = 0;
    vcValue* first = L->top;
    if (r >= 0 && r <= 999) first = L->top - r;
    else if (r >= 1000) pending = r;
    if (first < L->ci->base) first = L->ci->base;
    restore.done = true;
    L->ci--;
    L->base = L->ci->base;
    vcValue* result = L->stack + funcAt;
    for (; wanted != 0 && first < L->top; wanted--) *result++ = *first++;
    for (; wanted > 0; wanted--) SetNil(result++);
    L->top = result;
    CheckGC(L);
    return pending;
}
