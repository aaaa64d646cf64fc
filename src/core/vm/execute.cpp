// The interpreter loop: one activation runs the script function PreCall
// prepared, and every script function it calls, inline.
#include <climits>
#include <cstdio>

#include "core/errors/error_state.h"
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

#if defined(__GNUC__)
#define VC_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define VC_LIKELY(x) __builtin_expect(!!(x), 1)
#else
#define VC_UNLIKELY(x) (x)
#define VC_LIKELY(x) (x)
#endif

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

// Count and line hooks for the instruction before `next`.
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

[[noreturn]] void RaiseFieldInit(vcState* L, const vcValue* key) {
    char text[1100];
    if (key->type == VMT_STRING) std::snprintf(text, sizeof text, "\"%.1000s\"", StringData(ToString(key)));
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

void ArithSlow(vcState* L, int a, const vcValue* b, const vcValue* c, int event) {
    vcValue vb = *b, vc = *c, result;
    Arith(L, &result, &vb, &vc, event);
    L->base[a] = result;
}

}  // namespace

ptrdiff_t RunInterpreter(vcState* L) {
    vcInterpState* const S = GetInterpState();
    const ptrdiff_t entryAt = L->ci - L->baseCi;
    const vcClosure* cl;
    const vcProto* proto;
    const vcValue* k;
    const uint32_t* pc;

newframe:
    if (L->hookMask & MASK_CALL) CallHook(L, HOOK_CALL, -1);
reentry:
    L->ci->state = CIST_RUNNING;
    cl = ToClosure(L->ci->base - 1);
    proto = cl->proto;
    k = proto->constants;
    pc = L->ci->savedPc;

#define RKB(i) (GetArgB(i) < VM_RK_CONSTANT ? base + GetArgB(i) : k + (GetArgB(i) - VM_RK_CONSTANT))
#define RKC(i) (GetArgC(i) < VM_RK_CONSTANT ? base + GetArgC(i) : k + (GetArgC(i) - VM_RK_CONSTANT))
// The jump instruction after a test: taken, or skipped.
#define TAKE_JUMP() (pc += GetArgSJ(*pc) + 1)
#define TEST_RESULT(r) do { if ((r) != int(GetArgA(i))) pc++; else TAKE_JUMP(); } while (0)
#define BIN_ARITH(event, expr)                                                     \
    {                                                                              \
        const vcValue* rb = RKB(i);                                                \
        const vcValue* rc = RKC(i);                                                \
        if (VC_LIKELY(rb->type == VMT_NUMBER && rc->type == VMT_NUMBER)) {         \
            double nb = rb->v.n, nc = rc->v.n;                                     \
            SetNumber(ra, (expr));                                                 \
        } else {                                                                   \
            ArithSlow(L, int(GetArgA(i)), rb, rc, event);                          \
        }                                                                          \
        break;                                                                     \
    }

    for (;;) {
        // One test covers the abort flag and installed line/count hooks.
        if (VC_UNLIKELY(S->trap)) {
            if (S->trap & VMTRAP_QUIT) return EndEarly(L, entryAt);
            if (L->hookMask & (MASK_LINE | MASK_COUNT)) {
                TraceExecution(L, proto, pc + 1);
                if (VC_UNLIKELY(L->ci->state & CIST_SUSPENDED)) {
                    L->ci->savedPc = pc;
                    L->ci->state = CIST_SUSPENDED | CIST_SAVEDPC;
                    return L->top - L->stack;
                }
            }
        }
        const uint32_t i = *pc++;
        vcCallInfo* ci = L->ci;
        ci->savedPc = pc;
        vcValue* base = L->base;
        vcValue* ra = base + GetArgA(i);
        switch (GetOpCode(i)) {
            case OP_MOVE: *ra = base[GetArgB(i)]; break;
            case OP_LOADK: *ra = k[GetArgBx(i)]; break;
            case OP_LOADBOOL:
                SetNumber(ra, GetArgB(i));
                if (GetArgC(i)) pc++;
                break;
            case OP_LOADNIL: {
                // From R(B) down to R(A); only R(B) when B < A.
                vcValue* rb = base + GetArgB(i);
                do SetNil(rb); while (rb-- > ra);
                break;
            }
            case OP_GETUPVAL: *ra = *cl->upvals[GetArgB(i)]->v; break;
            case OP_GETGLOBAL: {
                const vcValue* key = k + GetArgBx(i);
                if (VC_LIKELY(cl->globals.type == VMT_TABLE && key->type == VMT_STRING)) {
                    const vcValue* v = TableGetString(ToTable(&cl->globals), ToString(key));
                    if (!IsNil(v)) {
                        *ra = *v;
                        break;
                    }
                }
                vcValue result;
                GetTableValue(L, &cl->globals, key, &result);
                L->base[GetArgA(i)] = result;
                break;
            }
            case OP_GETTABLE: {
                const vcValue* rb = base + GetArgB(i);
                const vcValue* rc = RKC(i);
                if (VC_LIKELY(rb->type == VMT_TABLE)) {
                    vcTable* h = ToTable(rb);
                    const vcValue* v = rc->type == VMT_STRING ? TableGetString(h, ToString(rc)) : TableGet(h, rc);
                    if (!IsNil(v)) {
                        *ra = *v;
                        break;
                    }
                }
                vcValue key = *rc, result;
                if (!GetTableValue(L, rb, &key, &result)) RaiseFieldInit(L, &key);
                L->base[GetArgA(i)] = result;
                break;
            }
            case OP_SETGLOBAL: {
                const vcValue* key = k + GetArgBx(i);
                if (VC_LIKELY(cl->globals.type == VMT_TABLE && key->type == VMT_STRING)) {
                    const vcValue* v = TableGetString(ToTable(&cl->globals), ToString(key));
                    if (!IsNil(v)) {
                        *const_cast<vcValue*>(v) = *ra;
                        break;
                    }
                }
                SetTableValue(L, &cl->globals, key, ra);
                break;
            }
            case OP_SETUPVAL: *cl->upvals[GetArgB(i)]->v = *ra; break;
            case OP_SETTABLE: {
                const vcValue* rb = RKB(i);
                const vcValue* rc = RKC(i);
                if (VC_LIKELY(ra->type == VMT_TABLE)) {
                    const vcValue* v = TableGet(ToTable(ra), rb);
                    if (!IsNil(v)) {
                        *const_cast<vcValue*>(v) = *rc;
                        break;
                    }
                }
                SetTableValue(L, ra, rb, rc);
                break;
            }
            case OP_NEWTABLE: {
                uint32_t b = uint32_t(GetArgB(i)), shift = b >> 3;
                uint64_t size = shift >= 32 ? 0 : uint64_t(b & 7) << shift;
                if (GetArgC(i) > VM_MAXLOG2NODES) RaiseError(L, ERR_TABLEOVERFLOW);
                vcTable* t = NewTableObject(L, size > INT_MAX ? INT_MAX : int(size), int(GetArgC(i)));
                SetObject(ra, t);
                CheckGC(L);
                break;
            }
            case OP_ADD: BIN_ARITH(ARITH_ADD, nb + nc)
            case OP_SUB: BIN_ARITH(ARITH_SUB, nb - nc)
            case OP_MUL: BIN_ARITH(ARITH_MUL, nb * nc)
            case OP_DIV: BIN_ARITH(ARITH_DIV, ArithNumbers(L, ARITH_DIV, nb, nc))
            case OP_DIVINT: BIN_ARITH(ARITH_DIVINT, ArithNumbers(L, ARITH_DIVINT, nb, nc))
            case OP_MOD: BIN_ARITH(ARITH_MOD, ArithNumbers(L, ARITH_MOD, nb, nc))
            case OP_LSH: BIN_ARITH(ARITH_LSH, ArithNumbers(L, ARITH_LSH, nb, nc))
            case OP_RSH: BIN_ARITH(ARITH_RSH, ArithNumbers(L, ARITH_RSH, nb, nc))
            case OP_OR: BIN_ARITH(ARITH_OR, double(NumberToUInt32(nb) | NumberToUInt32(nc)))
            case OP_AND: BIN_ARITH(ARITH_AND, double(NumberToUInt32(nb) & NumberToUInt32(nc)))
            case OP_XOR: BIN_ARITH(ARITH_XOR, double(NumberToUInt32(nb) ^ NumberToUInt32(nc)))
            case OP_POW: BIN_ARITH(ARITH_POW, ArithNumbers(L, ARITH_POW, nb, nc))
            case OP_UNM: {
                const vcValue* rb = base + GetArgB(i);
                if (VC_LIKELY(rb->type == VMT_NUMBER)) {
                    SetNumber(ra, -rb->v.n);
                } else {
                    vcValue vb = *rb, result;
                    ArithNegate(L, &result, &vb);
                    L->base[GetArgA(i)] = result;
                }
                break;
            }
            case OP_NOT: SetNumber(ra, IsFalse(base + GetArgB(i)) ? 1 : 0); break;
            case OP_BNOT: {
                const vcValue* rb = base + GetArgB(i);
                if (VC_LIKELY(rb->type == VMT_NUMBER)) {
                    SetNumber(ra, double(~NumberToUInt32(rb->v.n)));
                } else {
                    vcValue vb = *rb, result;
                    ArithComplement(L, &result, &vb);
                    L->base[GetArgA(i)] = result;
                }
                break;
            }
            case OP_CONCAT: {
                int b = int(GetArgB(i)), c = int(GetArgC(i));
                ConcatStackValues(L, c - b + 1, c);
                L->base[GetArgA(i)] = L->base[b];
                CheckGC(L);
                break;
            }
            case OP_JMP:
                if (GetArgG(i) == int(VM_JMP_GOSUB)) PushGosub(L, S, pc, proto);
                pc += GetArgSJ(i);
                break;
            case OP_EQ: {
                const vcValue* rb = RKB(i);
                const vcValue* rc = RKC(i);
                int r = (rb->type == VMT_NUMBER && rc->type == VMT_NUMBER) ? rb->v.n == rc->v.n : EqualValues(L, rb, rc);
                TEST_RESULT(r);
                break;
            }
            case OP_LT: {
                const vcValue* rb = RKB(i);
                const vcValue* rc = RKC(i);
                int r = (rb->type == VMT_NUMBER && rc->type == VMT_NUMBER) ? rb->v.n < rc->v.n : LessThan(L, rb, rc, 1);
                TEST_RESULT(r);
                break;
            }
            case OP_LE: {
                const vcValue* rb = RKB(i);
                const vcValue* rc = RKC(i);
                int r = (rb->type == VMT_NUMBER && rc->type == VMT_NUMBER) ? rb->v.n <= rc->v.n : LessEqual(L, rb, rc);
                TEST_RESULT(r);
                break;
            }
            case OP_TEST: {
                const vcValue* rb = base + GetArgB(i);
                if (int(IsFalse(rb)) == GetArgC(i)) {
                    pc++;
                } else {
                    *ra = *rb;
                    TAKE_JUMP();
                }
                break;
            }
            case OP_CALL:
            case OP_TAILCALL:
            case OP_CALLERR:
            case OP_TAILCALLERR: {
                int op = GetOpCode(i);
                int b = int(GetArgB(i));
                int wanted = int(GetArgC(i)) - 1;
                if (b != 0) L->top = ra + b;
                S->callPcIndex = int32_t(pc - proto->code);
                S->callProto = proto;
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
                if (r > 0) {
                    if (L->stack + r > L->top) {
                        L->ci->savedPc = pc;
                        L->ci->state = CIST_SAVEDPC;
                        return L->top - L->stack;
                    }
                    PostCall(L, wanted, r);
                    if (wanted >= 0) L->top = L->ci->top;
                    if (pending != 0) ThrowError(L, pending);
                    break;
                }
                // A command asked for a subroutine: -1 returns after the call,
                // -2 runs the instruction before the call and the call again.
                PostCall(L, wanted, 0);
                if (wanted >= 0) L->top = L->ci->top;
                {
                    int32_t target = S->callPcIndex + S->jumpOffset;
                    const uint32_t* back = r == VM_PRECALL_REDO ? pc - 2 : pc;
                    if (S->jumpProto && S->jumpProto != proto) RaiseError(L, ERR_LABMAINBLK);
                    if (target < 0 || target >= proto->codeCount || back < proto->code) RaiseError(L, ERR_LABELDECLA);
                    PushGosub(L, S, back, proto);
                    pc = proto->code + target;
                }
                break;
            }
            case OP_RETURN: {
                if (GetArgC(i) == 1) {
                    pc = PopGosub(L, S, proto);
                    break;
                }
                int b = int(GetArgB(i));
                if (b != 0) L->top = ra + b - 1;
                if (L->openUpvalues) CloseUpValues(L, base);
                ci->state = CIST_SAVEDPC;
                ptrdiff_t firstAt = ra - L->stack;
                if (ci - L->baseCi == entryAt || !(ci[-1].state & CIST_INLINECALL)) return firstAt;
                int wanted = int(GetArgC(ci[-1].savedPc[-1])) - 1;
                PostCall(L, wanted, firstAt);
                if (wanted >= 0) L->top = L->ci->top;
                goto reentry;
            }
            case OP_FORLOOP: {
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
                    pc += GetArgSBx(i);
                    ra->v.n = index;
                }
                break;
            }
            case OP_TFORLOOP: {
                int c = int(GetArgC(i));
                vcValue* cb = ra + c + 3;
                cb[0] = ra[0];
                cb[1] = ra[1];
                cb[2] = ra[2];
                L->top = cb + 3;
                CallValue(L, cb, c + 1);  // a code a native iterator returned is ignored
                L->top = L->ci->top;
                ra = L->base + GetArgA(i);
                cb = ra + c + 3;
                for (int j = 0; j <= c; j++) ra[2 + j] = cb[j];
                if (IsNil(ra + 2)) pc++;
                else TAKE_JUMP();
                break;
            }
            case OP_TFORPREP:
                if (ra->type == VMT_TABLE) {
                    ra[1] = ra[0];
                    vcValue key;
                    SetString(&key, InternCString(L, "next"));
                    const vcValue* next = TableGetString(ToTable(&L->globals), ToString(&key));
                    // Nothing registers "next" by default, so a loop over a
                    // table must not depend on a script defining one.
                    ra[0] = next->type == VMT_FUNCTION ? *next : TraversalStepValue(L);
                }
                pc += GetArgSBx(i);
                break;
            case OP_SETLIST:
            case OP_SETLISTO: {
                if (ra->type != VMT_TABLE) return EndEarly(L, entryAt);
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
                break;
            }
            case OP_CLOSE: CloseUpValues(L, ra); break;
            case OP_CLOSURE: {
                vcProto* p = proto->protos[GetArgBx(i)];
                int nup = p->upvalueCount;
                vcClosure* ncl = NewScriptClosure(L, nup, &cl->globals);
                ncl->proto = p;
                for (int j = 0; j < nup; j++, pc++) {
                    if (GetOpCode(*pc) == OP_GETUPVAL) ncl->upvals[j] = cl->upvals[GetArgB(*pc)];
                    else ncl->upvals[j] = FindUpValue(L, base + GetArgB(*pc));
                }
                SetObject(ra, ncl);
                ci->savedPc = pc;
                CheckGC(L);
                break;
            }
            case OP_SELF: {
                const vcValue* rc = RKC(i);
                if (rc->type != VMT_STRING) return EndEarly(L, entryAt);
                vcValue object = base[GetArgB(i)];
                vcValue key = *rc;
                ra[1] = object;
                if (object.type == VMT_TABLE) {
                    const vcValue* v = TableGetString(ToTable(&object), ToString(&key));
                    if (!IsNil(v)) {
                        *ra = *v;
                        break;
                    }
                }
                vcValue result;
                GetTableValue(L, base + GetArgB(i), &key, &result);
                L->base[GetArgA(i)] = result;
                break;
            }
            default: break;  // codes above 44 do nothing
        }
    }
#undef RKB
#undef RKC
#undef TAKE_JUMP
#undef TEST_RESULT
#undef BIN_ARITH
}
