// The interpreter loop: one activation runs the script function PreCall
// prepared, and every script function it calls, inline.
//
// Hot state lives in locals: the pc, the frame base, the call record, the
// constants. The pc is stored into the call record only before something
// that can raise, call out or look at it (a hook, a command, a metamethod,
// the collector); after such a call the base and the call record are read
// again, because the stack and the record array may have moved.
//
// Dispatch is one indirect jump per instruction from a label table (GNU
// computed goto), so each handler ends in its own jump.
#include <climits>
#include <cstdio>

#include "core/errors/error_state.h"
#include "core/runtime/termination.h"
#include "core/vm/api.h"
#include "core/vm/arith.h"
#include "core/vm/call.h"
#include "core/vm/command_errors.h"
#include "core/vm/debug.h"
#include "core/vm/errors.h"
#include "core/vm/gc.h"
#include "core/vm/interp.h"
#include "core/vm/opcodes.h"
#include "core/vm/ops.h"
#include "core/vm/string.h"
#include "core/vm/table.h"

namespace {

#define VC_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define VC_LIKELY(x) __builtin_expect(!!(x), 1)

// Every function the activation runs inline, and finally the one it was
// entered with, returns no values.
ptrdiff_t EndEarly(vcState* L, ptrdiff_t entryAt) {
    while (L->ci - L->baseCi > entryAt) {
        CloseUpValues(L, L->ci->base);
        L->ci--;
    }
    CloseUpValues(L, L->ci->base);
    L->ci->state = CIST_SAVEDPC;
    L->base = L->ci->base;
    return L->top - L->stack;
}

// The runtime's own table traversal as a function value, made once per VM.
vcValue TraversalStepValue(vcState* L) {
    vcGlobalState* g = L->g;
    if (g->traversalStep.type != VMT_FUNCTION) {
        vcClosure* step = NewNativeClosure(L, 0);
        step->function = TableTraversalStep;
        SetObject(&g->traversalStep, step);
    }
    return g->traversalStep;
}

int LineAt(const vcProto* p, const uint32_t* after) {
    ptrdiff_t index = after - 1 - p->code;
    if (!p->lineInfo || index < 0 || index >= p->lineInfoCount) return 0;
    return p->lineInfo[index];
}

// Count and line hooks for the instruction before `next`, the general way:
// the call record remembers the last traced instruction.
void TraceExecution(vcState* L, const vcProto* p, const uint32_t* next) {
    vcCallInfo* ci = L->ci;
    ci->savedPc = next;
    int mask = L->hookMask;
    if ((mask & MASK_COUNT) && --L->hookCount <= 0) {
        L->hookCount = L->baseHookCount;
        CallHook(L, HOOK_COUNT, -1);
        return;
    }
    if (!(mask & MASK_LINE)) return;
    int line = LineAt(p, next);
    if (!L->hookInit) {
        InitHooks(L);
        return;
    }
    if (next - 1 == p->code) ci->hookPc = next;
    const uint32_t* last = ci->hookPc;
    if (!(last && next > last && LineAt(p, last) == line)) CallHook(L, HOOK_LINE, line);
    L->ci->hookPc = next;
}

// A line hook alone, initialised: the interpreter keeps the last traced
// instruction itself and calls the hook only where TraceExecution would.
bool LineHookOnly(const vcState* L) {
    return L->hookInit && (L->hookMask & (MASK_LINE | MASK_COUNT)) == MASK_LINE;
}

[[noreturn]] void RaiseFieldInit(vcState* L, const vcValue* key) {
    char text[1100];
    if (key->type == VMT_STRING) std::snprintf(text, sizeof text, "\"%.1000s\"", StringText(L, ToString(key)));
    else if (key->type == VMT_NUMBER) std::snprintf(text, sizeof text, "%g", key->v.n);
    else std::snprintf(text, sizeof text, "(%s)", key->type == VMT_BOOLEAN ? "boolean" : "object");
    SetErrorString(text);
    RaiseError(L, ERR_FIELDINIT);
}

void PushGosub(vcState* L, vcInterpState* S, const uint32_t* returnPc, const vcProto* p) {
    if (S->gosubDepth >= VM_GOSUB_MAX) RaiseError(L, ERR_INTERNAL);
    S->gosubStack[S->gosubDepth++] = {returnPc, p, int32_t(L->ci - L->baseCi)};
}

// A subroutine return lands only in the code of the activation that pushed it.
const uint32_t* PopGosub(vcState* L, vcInterpState* S, const vcProto* p) {
    if (S->gosubDepth == 0) RaiseError(L, ERR_RETWOGOSUB);
    const vcGosubEntry& e = S->gosubStack[S->gosubDepth - 1];
    if (e.proto != p || e.level != L->ci - L->baseCi || e.pc < p->code || e.pc >= p->code + p->codeCount)
        RaiseError(L, ERR_RETWOGOSUB);
    S->gosubDepth--;
    return e.pc;
}

// The existing value of a global of a plain globals table, else null.
inline const vcValue* FindGlobal(const vcClosure* cl, const vcValue* key) {
    if (VC_LIKELY(cl->globals.type == VMT_TABLE && key->type == VMT_STRING)) {
        const vcValue* v = TableGetString(ToTable(&cl->globals), ToString(key));
        if (!IsNil(v)) return v;
    }
    return nullptr;
}

void ArithSlow(vcState* L, int a, const vcValue* b, const vcValue* c, int event) {
    vcValue vb = *b, vc = *c, result;
    Arith(L, &result, &vb, &vc, event);
    L->base[a] = result;
}

// The numeric loop with operands that are not all numbers yet.
bool ForLoopSlow(vcState* L, vcValue* ra) {
    if (ra->type != VMT_NUMBER) RaiseError(L, ERR_VALUEEXPECTED);
    for (int j = 1; j <= 2; j++) {
        if (ra[j].type != VMT_NUMBER) {
            vcValue scratch;
            const vcValue* n = ValueToNumber(ra + j, &scratch);
            if (!n) RaiseError(L, ERR_VALUEEXPECTED);
            SetNumber(ra + j, n->v.n);
        }
    }
    double step = ra[2].v.n;
    double index = ra->v.n + step;
    double limit = ra[1].v.n;
    if (step > 0 ? index <= limit : index >= limit) {
        ra->v.n = index;
        return true;
    }
    return false;
}

// Script frame of a plain (fixed-parameter) closure at ra, arguments up to
// top: what PreCall does, without the generic checks.
void EnterPlainClosure(vcState* L, vcValue* ra, const vcProto* p) {
    if (L->stackLast - L->top <= p->maxStackSize) {
        ptrdiff_t at = ra - L->stack;
        GrowStack(L, p->maxStackSize);
        ra = L->stack + at;
    }
    // Extra arguments are dropped so the registers after the parameters
    // start as nil, as the compiled code expects.
    if (L->top > ra + 1 + p->paramCount) L->top = ra + 1 + p->paramCount;
    OpenScriptFrame(L, ra + 1, p);
}

}  // namespace

ptrdiff_t RunInterpreter(vcState* L) {
    vcInterpState* const S = GetInterpState();
    const ptrdiff_t entryAt = L->ci - L->baseCi;
    vcCallInfo* ci;
    const vcClosure* cl;
    const vcProto* proto = nullptr;
    const vcValue* k = nullptr;
    const uint32_t* pc;
    const uint32_t* prev;  // last traced instruction of the frame (line hook)
    vcValue* base;
    vcValue* ra;
    uint32_t i;
    // Bytes from an instruction to its line entry when every instruction has
    // one; 0 otherwise.
    ptrdiff_t lineDelta = 0;

    static const void* const kDispatch[64] = {
        &&op_MOVE, &&op_LOADK, &&op_LOADBOOL, &&op_LOADNIL, &&op_GETUPVAL, &&op_GETGLOBAL,
        &&op_GETTABLE, &&op_SETGLOBAL, &&op_SETUPVAL, &&op_SETTABLE, &&op_NEWTABLE, &&op_ADD,
        &&op_SUB, &&op_MUL, &&op_DIV, &&op_DIVINT, &&op_MOD, &&op_LSH, &&op_RSH, &&op_OR, &&op_AND,
        &&op_XOR, &&op_POW, &&op_UNM, &&op_NOT, &&op_BNOT, &&op_CONCAT, &&op_JMP, &&op_EQ, &&op_LT,
        &&op_LE, &&op_TEST, &&op_CALL, &&op_CALL, &&op_RETURN, &&op_FORLOOP, &&op_TFORLOOP,
        &&op_TFORPREP, &&op_SETLIST, &&op_SETLIST, &&op_CLOSE, &&op_CLOSURE, &&op_SELF,
        &&op_CALL, &&op_CALL,
        // Codes above 44 do nothing.
        &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP,
        &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP,
        &&op_NOP};
    static_assert(NUM_OPCODES == 45, "the label table lists every opcode");

#define SAVE_PC() (ci->savedPc = pc)
#define RELOAD() (ci = L->ci, base = L->base)
#define PROTECT(x) \
    do {           \
        SAVE_PC(); \
        x;         \
        RELOAD();  \
    } while (0)
#define LINE_OF(p) (*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(p) + lineDelta))
// The abort flag and the hooks share one word; with only the line hook on,
// an instruction on the same line right after the last one goes straight on.
#define NEXT()                                                                                          \
    do {                                                                                                \
        if (uint32_t t_ = LoadTrap(); VC_UNLIKELY(t_)) {                                                \
            if (t_ != VMTRAP_LINE || !lineDelta || pc != prev + 1 || LINE_OF(pc) != LINE_OF(prev))      \
                goto trap;                                                                              \
        }                                                                                               \
        prev = pc;                                                                                      \
        i = *pc++;                                                                                      \
        ra = base + GetArgA(i);                                                                         \
        goto* kDispatch[GetOpCode(i)];                                                                  \
    } while (0)
#define RKB(i) (GetArgB(i) < VM_RK_CONSTANT ? base + GetArgB(i) : k + (GetArgB(i) - VM_RK_CONSTANT))
#define RKC(i) (GetArgC(i) < VM_RK_CONSTANT ? base + GetArgC(i) : k + (GetArgC(i) - VM_RK_CONSTANT))
// The jump instruction after a test: taken, or skipped.
#define TAKE_JUMP() (pc += GetArgSJ(*pc) + 1)
#define TEST_RESULT(r)                  \
    do {                                \
        if ((r) != int(GetArgA(i))) pc++; \
        else TAKE_JUMP();               \
    } while (0)
#define BIN_ARITH(event, expr)                                               \
    {                                                                        \
        const vcValue* rb = RKB(i);                                          \
        const vcValue* rc = RKC(i);                                          \
        if (VC_LIKELY(rb->type == VMT_NUMBER && rc->type == VMT_NUMBER)) {   \
            double nb = rb->v.n, nc = rc->v.n;                               \
            SetNumber(ra, (expr));                                           \
        } else {                                                             \
            PROTECT(ArithSlow(L, int(GetArgA(i)), rb, rc, event));           \
        }                                                                    \
        NEXT();                                                              \
    }
// A comparison: on two numbers directly, else through the general rule;
// then the jump after it is taken or skipped.
#define COMPARE(numbers, general)                                          \
    {                                                                      \
        const vcValue* rb = RKB(i);                                        \
        const vcValue* rc = RKC(i);                                        \
        int r;                                                             \
        if (rb->type == VMT_NUMBER && rc->type == VMT_NUMBER) r = (numbers); \
        else PROTECT(r = (general));                                       \
        TEST_RESULT(r);                                                    \
        NEXT();                                                            \
    }
// Number operations that may raise (a zero divisor) record the pc first.
#define BIN_ARITH_CHECKED(event) \
    SAVE_PC();                   \
    BIN_ARITH(event, ArithNumbers(L, event, nb, nc))

newframe:
    if (L->hookMask & MASK_CALL) CallHook(L, HOOK_CALL, -1);
    ci = L->ci;
    ci->state = CIST_RUNNING;
    pc = ci->savedPc;
    prev = pc;  // the first instruction of a function is always a line event
    goto enter;
reentry:
    ci = L->ci;
    ci->state = CIST_RUNNING;
    pc = ci->savedPc;
    prev = pc - 1;  // the call just finished
enter:
    base = L->base;
    cl = ToClosure(ci->base - 1);
    if (cl->proto != proto) {
        proto = cl->proto;
        k = proto->constants;
        lineDelta = proto->lineInfo && proto->lineInfoCount == proto->codeCount
                        ? reinterpret_cast<const char*>(proto->lineInfo) - reinterpret_cast<const char*>(proto->code)
                        : 0;
    }
    NEXT();

trap: {
    uint32_t t = LoadTrap();
    if (t & VMTRAP_QUIT) return EndEarly(L, entryAt);
    if ((t & VMTRAP_LINE) && !(t & VMTRAP_HOOK) && LineHookOnly(L)) {
        int line = LineAt(proto, pc + 1);
        if (pc <= prev || line != LineAt(proto, prev + 1)) {
            if (IsLineEventGateOn()) ClearTrapBits(VMTRAP_LINE);
            ci->savedPc = pc + 1;
            CallHook(L, HOOK_LINE, line);
            RELOAD();
        }
    } else if (L->hookMask & (MASK_LINE | MASK_COUNT)) {
        TraceExecution(L, proto, pc + 1);
        RELOAD();
    } else if ((t & VMTRAP_LINE) && IsLineEventGateOn()) {
        ClearTrapBits(VMTRAP_LINE);  // requested while no line hook is installed
    }
    if (VC_UNLIKELY(ci->state & CIST_SUSPENDED)) {
        ci->savedPc = pc;
        ci->state = CIST_SUSPENDED | CIST_SAVEDPC;
        return L->top - L->stack;
    }
    prev = pc;
    i = *pc++;
    ra = base + GetArgA(i);
    goto* kDispatch[GetOpCode(i)];
}

op_MOVE:
    *ra = base[GetArgB(i)];
    NEXT();
op_LOADK:
    *ra = k[GetArgBx(i)];
    NEXT();
op_LOADBOOL:
    SetNumber(ra, GetArgB(i));
    if (GetArgC(i)) pc++;
    NEXT();
op_LOADNIL: {
    // From R(B) down to R(A); only R(B) when B < A.
    vcValue* rb = base + GetArgB(i);
    do SetNil(rb);
    while (rb-- > ra);
    NEXT();
}
op_GETUPVAL:
    *ra = *cl->upvals[GetArgB(i)]->v;
    NEXT();
op_GETGLOBAL: {
    const vcValue* key = k + GetArgBx(i);
    if (const vcValue* v = FindGlobal(cl, key)) {
        *ra = *v;
        NEXT();
    }
    vcValue result;
    PROTECT(GetTableValue(L, &cl->globals, key, &result));
    base[GetArgA(i)] = result;
    NEXT();
}
op_GETTABLE: {
    const vcValue* rb = base + GetArgB(i);
    const vcValue* rc = RKC(i);
    if (VC_LIKELY(rb->type == VMT_TABLE)) {
        vcTable* h = ToTable(rb);
        const vcValue* v = rc->type == VMT_STRING ? TableGetString(h, ToString(rc))
                           : rc->type == VMT_NUMBER ? TableGetNumber(h, rc->v.n)
                                                    : TableGet(h, rc);
        if (!IsNil(v)) {
            *ra = *v;
            NEXT();
        }
    }
    SAVE_PC();
    vcValue key = *rc, result;
    if (!GetTableValue(L, rb, &key, &result)) RaiseFieldInit(L, &key);
    RELOAD();
    base[GetArgA(i)] = result;
    NEXT();
}
op_SETGLOBAL: {
    const vcValue* key = k + GetArgBx(i);
    if (const vcValue* v = FindGlobal(cl, key)) {
        *const_cast<vcValue*>(v) = *ra;
        NEXT();
    }
    PROTECT(SetTableValue(L, &cl->globals, key, ra));
    NEXT();
}
op_SETUPVAL:
    *cl->upvals[GetArgB(i)]->v = *ra;
    NEXT();
op_SETTABLE: {
    const vcValue* rb = RKB(i);
    const vcValue* rc = RKC(i);
    if (VC_LIKELY(ra->type == VMT_TABLE)) {
        vcTable* h = ToTable(ra);
        const vcValue* v = rb->type == VMT_NUMBER ? TableGetNumber(h, rb->v.n) : TableGet(h, rb);
        if (!IsNil(v)) {
            *const_cast<vcValue*>(v) = *rc;
            NEXT();
        }
        // An empty slot of the array part, and no "__newindex": what
        // SetTableValue would do, without its lookups.
        if (v != &vcNilObject) {
            h->flags = 0;
            if (MetaMethodAbsent(h->metatable, TM_NEWINDEX)) {
                *const_cast<vcValue*>(v) = *rc;
                NEXT();
            }
        }
    }
    PROTECT(SetTableValue(L, ra, rb, rc));
    NEXT();
}
op_NEWTABLE: {
    SAVE_PC();
    uint32_t b = uint32_t(GetArgB(i)), shift = b >> 3;
    uint64_t size = shift >= 32 ? 0 : uint64_t(b & 7) << shift;
    if (GetArgC(i) > VM_MAXLOG2NODES) RaiseError(L, ERR_TABLEOVERFLOW);
    vcTable* t = NewTableObject(L, size > INT_MAX ? INT_MAX : int(size), int(GetArgC(i)));
    SetObject(ra, t);
    PROTECT(CheckGC(L));
    NEXT();
}
op_ADD:
    BIN_ARITH(ARITH_ADD, nb + nc)
op_SUB:
    BIN_ARITH(ARITH_SUB, nb - nc)
op_MUL:
    BIN_ARITH(ARITH_MUL, nb * nc)
op_DIV:
    BIN_ARITH_CHECKED(ARITH_DIV)
op_DIVINT:
    BIN_ARITH_CHECKED(ARITH_DIVINT)
op_MOD:
    BIN_ARITH_CHECKED(ARITH_MOD)
op_LSH:
    BIN_ARITH_CHECKED(ARITH_LSH)
op_RSH:
    BIN_ARITH_CHECKED(ARITH_RSH)
op_OR:
    BIN_ARITH(ARITH_OR, double(NumberToUInt32(nb) | NumberToUInt32(nc)))
op_AND:
    BIN_ARITH(ARITH_AND, double(NumberToUInt32(nb) & NumberToUInt32(nc)))
op_XOR:
    BIN_ARITH(ARITH_XOR, double(NumberToUInt32(nb) ^ NumberToUInt32(nc)))
op_POW:
    BIN_ARITH_CHECKED(ARITH_POW)
op_UNM: {
    const vcValue* rb = base + GetArgB(i);
    if (VC_LIKELY(rb->type == VMT_NUMBER)) {
        SetNumber(ra, -rb->v.n);
    } else {
        vcValue vb = *rb, result;
        PROTECT(ArithNegate(L, &result, &vb));
        base[GetArgA(i)] = result;
    }
    NEXT();
}
op_NOT:
    SetNumber(ra, IsFalse(base + GetArgB(i)) ? 1 : 0);
    NEXT();
op_BNOT: {
    const vcValue* rb = base + GetArgB(i);
    if (VC_LIKELY(rb->type == VMT_NUMBER)) {
        SetNumber(ra, double(~NumberToUInt32(rb->v.n)));
    } else {
        vcValue vb = *rb, result;
        PROTECT(ArithComplement(L, &result, &vb));
        base[GetArgA(i)] = result;
    }
    NEXT();
}
op_CONCAT: {
    int b = int(GetArgB(i)), c = int(GetArgC(i));
    vcValue* rb = base + b;
    if (c == b + 1 && rb[0].type == VMT_STRING && rb[1].type == VMT_STRING && ToString(rb + 1)->length > 0) {
        // Two strings: what ConcatStackValues does with them.
        size_t length = size_t(ToString(rb)->length) + ToString(rb + 1)->length;
        if (length > VM_MAXCONCAT) PROTECT(RaiseError(L, ERR_INTERNAL));
        vcString* joined;
        PROTECT(joined = ConcatStrings(L, rb, 2, length));
        // Both slots from the result itself, not one from the other just written.
        SetString(base + b, joined);
        SetString(base + GetArgA(i), joined);
    } else {
        PROTECT(ConcatStackValues(L, c - b + 1, c));
        base[GetArgA(i)] = base[b];
    }
    PROTECT(CheckGC(L));
    NEXT();
}
op_JMP:
    if (GetArgG(i) == int(VM_JMP_GOSUB)) {
        SAVE_PC();
        PushGosub(L, S, pc, proto);
    }
    pc += GetArgSJ(i);
    NEXT();
op_EQ:
    COMPARE(rb->v.n == rc->v.n, EqualValues(L, rb, rc))
op_LT:
    COMPARE(rb->v.n < rc->v.n, LessThan(L, rb, rc, 1))
op_LE:
    COMPARE(rb->v.n <= rc->v.n, LessEqual(L, rb, rc))
op_TEST: {
    const vcValue* rb = base + GetArgB(i);
    if (int(IsFalse(rb)) == GetArgC(i)) {
        pc++;
    } else {
        *ra = *rb;
        TAKE_JUMP();
    }
    NEXT();
}
op_CALL: {
    // OP_CALL, OP_TAILCALL, OP_CALLERR, OP_TAILCALLERR.
    int op = GetOpCode(i);
    int b = int(GetArgB(i));
    int wanted = int(GetArgC(i)) - 1;
    if (b != 0) L->top = ra + b;
    SAVE_PC();
    S->callPcIndex = int32_t(pc - proto->code);
    S->callProto = proto;
    if (VC_LIKELY(ra->type == VMT_FUNCTION && L->ci != L->endCi)) {
        vcClosure* f = ToClosure(ra);
        if (!f->isNative) {
            if (op == OP_CALL && !f->proto->isVararg) {
                EnterPlainClosure(L, ra, f->proto);
                ci->state = CIST_SAVEDPC | CIST_INLINECALL;
                goto newframe;
            }
        } else if (op == OP_CALL && !(L->hookMask & (MASK_CALL | MASK_RET)) && !S->debugOutput &&
                   L->stackLast - L->top > VM_MINSTACK) {
            // A command: RunNative and FinishCommand, with their common case inline.
            // A plugin hook that passes the command over leaves it inline.
            OpenNativeRecord(L, ra);
            if (f->function != S->lastErrorCommand) SetLastError(0);
            int result;
            if (VC_LIKELY(!MayHookCommand(S, f->function)) || !S->pluginVMHook(L, f->function, &result))
                result = f->function(L);
            // A termination signal that came meanwhile takes the full path,
            // which ends the script here: code without line information may
            // never reach a line hook.
            if (VC_LIKELY(uint32_t(result) <= 999 && !(L->hookMask & MASK_RET) && !TerminationSignal())) {
                vcValue* first = L->top - result;
                ReturnValues(L, first < L->base ? L->base : first, wanted);
                RELOAD();
                if (wanted >= 0) L->top = ci->top;
                NEXT();
            }
            ptrdiff_t r = FinishCommand(L, result, wanted);
            RELOAD();
            if (VC_LIKELY(r == 0)) NEXT();
            if (r > 0) {
                // The results lie above top: the activation suspends.
                ci->savedPc = pc;
                ci->state = CIST_SAVEDPC;
                return L->top - L->stack;
            }
            wanted = int(r);
            goto subroutine;
        }
    }
    {
        vcErrorCode pending = 0;
        ptrdiff_t r = PreCall(L, ra, &pending, op == OP_CALLERR || op == OP_TAILCALLERR);
        if (r == VM_PRECALL_SCRIPT) {
            vcCallInfo* callee = L->ci;
            vcCallInfo* caller = callee - 1;
            if (op == OP_CALL || op == OP_CALLERR) {
                caller->state = CIST_SAVEDPC | CIST_INLINECALL;
                goto newframe;
            }
            // Tail call: the callee's frame replaces the caller's.
            if (L->openUpvalues) CloseUpValues(L, caller->base);
            vcValue* dst = caller->base - 1;
            vcValue* src = callee->base - 1;
            ptrdiff_t n = L->top - src;
            for (ptrdiff_t j = 0; j < n; j++) dst[j] = src[j];
            caller->base = dst + 1;
            L->top = dst + n;
            caller->top = L->top;
            caller->savedPc = callee->savedPc;
            caller->hookPc = nullptr;
            caller->state = CIST_SAVEDPC;
            caller->tailCalls++;
            L->ci = caller;
            L->base = caller->base;
            goto newframe;
        }
        RELOAD();
        if (r > 0) {
            if (L->stack + r > L->top) {
                ci->savedPc = pc;
                ci->state = CIST_SAVEDPC;
                return L->top - L->stack;
            }
            PostCall(L, wanted, r);
            RELOAD();
            if (wanted >= 0) L->top = ci->top;
            if (pending != 0) ThrowError(L, pending);
            NEXT();
        }
        // A command asked for a subroutine: -1 returns after the call,
        // -2 runs the instruction before the call and the call again.
        PostCall(L, wanted, 0);
        RELOAD();
        if (wanted >= 0) L->top = ci->top;
        wanted = int(r);
    }
subroutine: {
    // `wanted` holds the request here.
    int32_t target = S->callPcIndex + S->jumpOffset;
    const uint32_t* back = wanted == int(VM_PRECALL_REDO) ? pc - 2 : pc;
    if (S->jumpProto && S->jumpProto != proto) RaiseError(L, ERR_LABMAINBLK);
    if (target < 0 || target >= proto->codeCount || back < proto->code) RaiseError(L, ERR_LABELDECLA);
    PushGosub(L, S, back, proto);
    pc = proto->code + target;
    NEXT();
}
}
op_RETURN: {
    SAVE_PC();
    if (GetArgC(i) == 1) {
        pc = PopGosub(L, S, proto);
        NEXT();
    }
    int b = int(GetArgB(i));
    if (b != 0) L->top = ra + b - 1;
    if (L->openUpvalues) CloseUpValues(L, base);
    ci->state = CIST_SAVEDPC;
    ptrdiff_t firstAt = ra - L->stack;
    if (ci - L->baseCi == entryAt || !(ci[-1].state & CIST_INLINECALL)) return firstAt;
    int wanted = int(GetArgC(ci[-1].savedPc[-1])) - 1;
    if (VC_UNLIKELY(L->hookMask & MASK_RET)) {
        PostCall(L, wanted, firstAt);
    } else if (wanted == 1 && b == 2) {
        // One value given for one wanted, the common case.
        ci->base[-1] = *ra;
        L->ci = ci - 1;
        L->base = L->ci->base;
    } else {
        ReturnValues(L, ra, wanted);
    }
    if (wanted >= 0) L->top = L->ci->top;
    goto reentry;
}
op_FORLOOP: {
    if (VC_LIKELY(ra->type == VMT_NUMBER && ra[1].type == VMT_NUMBER && ra[2].type == VMT_NUMBER)) {
        double step = ra[2].v.n;
        double index = ra->v.n + step;
        double limit = ra[1].v.n;
        if (step > 0 ? index <= limit : index >= limit) {
            pc += GetArgSBx(i);
            ra->v.n = index;
        }
        NEXT();
    }
    SAVE_PC();
    if (ForLoopSlow(L, ra)) pc += GetArgSBx(i);
    NEXT();
}
op_TFORLOOP: {
    int c = int(GetArgC(i));
    vcValue* cb = ra + c + 3;
    cb[0] = ra[0];
    cb[1] = ra[1];
    cb[2] = ra[2];
    L->top = cb + 3;
    PROTECT(CallValue(L, cb, c + 1));  // a code a native iterator returned is ignored
    L->top = ci->top;
    ra = base + GetArgA(i);
    cb = ra + c + 3;
    for (int j = 0; j <= c; j++) ra[2 + j] = cb[j];
    if (IsNil(ra + 2)) pc++;
    else TAKE_JUMP();
    NEXT();
}
op_TFORPREP:
    if (ra->type == VMT_TABLE) {
        SAVE_PC();
        ra[1] = ra[0];
        vcValue key;
        SetString(&key, InternCString(L, "next"));
        const vcValue* next = TableGetString(ToTable(&L->globals), ToString(&key));
        // Nothing registers "next" by default, so a loop over a table must
        // not depend on a script defining one.
        ra[0] = next->type == VMT_FUNCTION ? *next : TraversalStepValue(L);
    }
    pc += GetArgSBx(i);
    NEXT();
op_SETLIST: {
    // OP_SETLIST and OP_SETLISTO.
    if (ra->type != VMT_TABLE) return EndEarly(L, entryAt);
    SAVE_PC();
    int bx = int(GetArgBx(i));
    int n;
    if (GetOpCode(i) == OP_SETLIST) {
        n = (bx & 31) + 1;
    } else {
        n = int(L->top - ra) - 1;
        L->top = ci->top;
    }
    int first = bx - (bx & 31);  // list positions start at 0
    vcTable* h = ToTable(ra);
    for (; n > 0; n--) *TableSetInt(L, h, first + n - 1) = ra[n];
    NEXT();
}
op_CLOSE:
    CloseUpValues(L, ra);
    NEXT();
op_CLOSURE: {
    SAVE_PC();
    vcProto* p = proto->protos[GetArgBx(i)];
    int nup = p->upvalueCount;
    vcClosure* ncl = NewScriptClosure(L, nup, &cl->globals);
    ncl->proto = p;
    for (int j = 0; j < nup; j++, pc++) {
        if (GetOpCode(*pc) == OP_GETUPVAL) ncl->upvals[j] = cl->upvals[GetArgB(*pc)];
        else ncl->upvals[j] = FindUpValue(L, base + GetArgB(*pc));
    }
    SetObject(ra, ncl);
    PROTECT(CheckGC(L));
    NEXT();
}
op_SELF: {
    const vcValue* rc = RKC(i);
    if (rc->type != VMT_STRING) return EndEarly(L, entryAt);
    vcValue object = base[GetArgB(i)];
    vcValue key = *rc;
    ra[1] = object;
    if (object.type == VMT_TABLE) {
        const vcValue* v = TableGetString(ToTable(&object), ToString(&key));
        if (!IsNil(v)) {
            *ra = *v;
            NEXT();
        }
    }
    vcValue result;
    PROTECT(GetTableValue(L, base + GetArgB(i), &key, &result));
    base[GetArgA(i)] = result;
    NEXT();
}
op_NOP:
    NEXT();

#undef SAVE_PC
#undef RELOAD
#undef PROTECT
#undef LINE_OF
#undef NEXT
#undef RKB
#undef RKC
#undef TAKE_JUMP
#undef TEST_RESULT
#undef BIN_ARITH
#undef BIN_ARITH_CHECKED
#undef COMPARE
}
