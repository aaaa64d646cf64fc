/*
 * Answers questions about active calls and their variables. GetStack turns a level into a call
 * record index kept in ciIndex; GetInfo, GetLocal and SetLocal go back to the record through it,
 * so it is meaningful only while that call is active. An index of 0 stands for a call lost to a
 * tail call. Names are not stored with values but worked out from the bytecode: the current
 * instruction gives a register, and the local variable table or the instruction that loaded it
 * gives the name.
 */
#include "core/vm/debug.h"

#include <cstring>

#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "core/vm/opcodes.h"
#include "core/vm/string.h"
#include "core/vm/table.h"
#include "core/vm/verify.h"

namespace {

// The called function lies in the slot just below its base. Null means there is no bytecode to
// look at, and the callers here test for it.
const vcProto* ScriptProto(const vcCallInfo* ci) {
    if (ci->state & CIST_NATIVE) return nullptr;
    const vcValue* f = ci->base - 1;
    if (f->type != VMT_FUNCTION || ToClosure(f)->isNative) return nullptr;
    return ToClosure(f)->proto;
}

// Operands from VM_RK_CONSTANT up are constant indexes, lower ones registers. A key held in a
// register has no name known from the code, hence "?".
const char* ConstantName(const vcProto* p, int c) {
    if (c >= VM_RK_CONSTANT) {
        c -= VM_RK_CONSTANT;
        if (int(c) < p->constantCount && p->constants[c].type == VMT_STRING) return StringData(ToString(p->constants + c));
    }
    return "?";
}

int CurrentLine(vcState* L, vcCallInfo* ci) {
    const vcProto* p = ScriptProto(ci);
    if (!p || !p->lineInfo) return -1;
    int pc = GetCurrentPc(L, ci);
    if (pc < 0 || pc >= p->lineInfoCount) return -1;
    return p->lineInfo[pc];
}

void FillSource(vcDebugInfo* ar, const vcValue* f) {
    if (!f || f->type != VMT_FUNCTION) {
        ar->source = "=(tail call)";
        ar->lineDefined = -1;
        ar->what = "tail";
    } else if (ToClosure(f)->isNative) {
        ar->source = "=[C]";
        ar->lineDefined = -1;
        ar->what = "C";
    } else {
        const vcProto* p = ToClosure(f)->proto;
        ar->source = p->source ? StringData(p->source) : "=?";
        ar->lineDefined = p->lineDefined;
        // A definition line of 0 marks the main function of a chunk.
        ar->what = p->lineDefined == 0 ? "main" : "Vellacort";
    }
    ChunkId(ar->shortSource, ar->source, VM_IDSIZE);
}

// The name of the function of record ci from its caller's call instruction.
const char* FunctionNameFromCall(vcState* L, vcCallInfo* ci, const char** name) {
    if (ci == L->baseCi) return nullptr;
    // After a tail call, the instruction in the record below called the function that was
    // replaced, not this one, so its name would be wrong.
    if (!(ci->state & CIST_NATIVE) && ci->tailCalls > 0) return nullptr;
    vcCallInfo* caller = ci - 1;
    if (caller == L->baseCi || !ScriptProto(caller)) return nullptr;
    const vcProto* p = ScriptProto(caller);
    int pc = GetCurrentPc(L, caller);
    if (pc < 0 || pc >= p->codeCount) return nullptr;
    uint32_t i = p->code[pc];
    int op = GetOpCode(i);
    // A function can also be entered from other instructions, for example a comparison that runs a
    // metamethod. Only for calls does operand A name the register of the called function.
    if (op != OP_CALL && op != OP_TAILCALL && op != OP_CALLERR && op != OP_TAILCALLERR) return nullptr;
    return GetObjectName(L, caller, GetArgA(i), name);
}

// Searches the node part of the globals table for a string key whose value is this very function.
// The cost grows with the table, and of several names for one function, the one in the highest
// node is found.
const char* GlobalNameOf(vcState* L, const vcValue* f) {
    if (!f || L->globals.type != VMT_TABLE) return nullptr;
    const vcTable* g = ToTable(&L->globals);
    if (g->node == &L->g->dummyNode) return nullptr;
    for (int n = NodeCount(g) - 1; n >= 0; n--) {
        const vcNode* node = g->node + n;
        if (node->key.type == VMT_STRING && RawEqualValues(&node->value, f)) return StringText(L, ToString(&node->key));
    }
    return nullptr;
}

}  // namespace

// Level 0 is the current function. Each tail call counts as a level without a record: if the
// current script function has tailCalls 1, asking for level 1 takes level to -1 and yields ciIndex
// 0, while level 2 reaches its caller.
int GetStack(vcState* L, int level, vcDebugInfo* ar) {
    vcCallInfo* ci = L->ci;
    for (; level > 0 && ci > L->baseCi; ci--) {
        level--;
        if (!(ci->state & CIST_NATIVE)) level -= ci->tailCalls;
    }
    // The base record is never reported, which leaves index 0 free to mean a lost tail call.
    if (level > 0 || ci == L->baseCi) return 0;
    ar->ciIndex = level < 0 ? 0 : int(ci - L->baseCi);
    return 1;
}

int GetInfo(vcState* L, const char* options, vcDebugInfo* ar) {
    const vcValue* f = nullptr;
    vcValue function;
    vcCallInfo* ci = nullptr;
    if (*options == '>') {
        if (L->top <= L->base || L->top[-1].type != VMT_FUNCTION) RaiseError(L, ERR_FUNCEXPECTED);
        // A copy, not a pointer into the stack: the slot is given up on the next line and option
        // 'f' may write over it.
        function = L->top[-1];
        L->top--;
        f = &function;
        options++;
    } else if (ar->ciIndex != 0) {
        ci = L->baseCi + ar->ciIndex;
        function = ci->base[-1];
        f = &function;
    }
    bool lostTail = !f;
    int status = 1;
    for (; *options; options++) {
        switch (*options) {
            case 'S': FillSource(ar, f); break;
            case 'l': ar->currentLine = ci ? CurrentLine(L, ci) : -1; break;
            case 'u': ar->upvalueCount = f ? ToClosure(f)->upvalueCount : 0; break;
            case 'n':
                if (lostTail) {
                    ar->name = "";
                    ar->namewhat = "";
                    break;
                }
                ar->name = nullptr;
                // The name used at the call is preferred. The search through the globals is the
                // fallback, and the only source when the function came from the stack.
                ar->namewhat = ci ? FunctionNameFromCall(L, ci, &ar->name) : nullptr;
                if (!ar->namewhat) {
                    ar->name = GlobalNameOf(L, f);
                    ar->namewhat = ar->name ? "global" : "";
                }
                break;
            case 'f':
                EnsureStack(L, 1);
                if (f) *L->top = *f;
                else SetNil(L->top);
                L->top++;
                break;
            // An unknown letter only lowers the status; the remaining options are still answered.
            default: status = 0;
        }
    }
    return status;
}

// Pushes the value of the n-th active local, counted from 1, and returns its name. On null nothing
// is pushed, so the caller must pop only after a name came back.
const char* GetLocal(vcState* L, const vcDebugInfo* ar, int n) {
    if (ar->ciIndex == 0) return nullptr;
    vcCallInfo* ci = L->baseCi + ar->ciIndex;
    const vcProto* p = ScriptProto(ci);
    if (!p) return nullptr;
    const char* name = GetLocalName(p, n, GetCurrentPc(L, ci));
    if (name) {
        EnsureStack(L, 1);
        *L->top++ = ci->base[n - 1];
    }
    return name;
}

// Takes the new value from the top of the stack and pops it whether or not a local was set.
const char* SetLocal(vcState* L, const vcDebugInfo* ar, int n) {
    const char* name = nullptr;
    if (ar->ciIndex != 0) {
        vcCallInfo* ci = L->baseCi + ar->ciIndex;
        if (const vcProto* p = ScriptProto(ci)) name = GetLocalName(p, n, GetCurrentPc(L, ci));
        // Locals whose stored name starts with '(' can be read through GetLocal but are not
        // assigned here.
        if (name && name[0] == '(') name = nullptr;
        if (name) ci->base[n - 1] = L->top[-1];
    }
    L->top--;
    return name;
}

int GetCurrentPc(vcState* L, vcCallInfo* ci) {
    (void)L;
    const vcProto* p = ScriptProto(ci);
    if (!p) return -1;
    // While a function runs, its program counter lives outside the record, so savedPc is refreshed
    // first.
    if ((ci->state & CIST_RUNNING) && ci->livePc) ci->savedPc = *ci->livePc;
    // savedPc points past the instruction being executed: at code + 5 the current one is 4.
    return int(ci->savedPc - p->code) - 1;
}

// Finds the n-th local active at pc, whose value lies in register n - 1. The loop stops at the
// first startPc beyond pc, so it relies on the table being ordered by startPc.
const char* GetLocalName(const vcProto* p, int n, int pc) {
    for (int i = 0; i < p->locVarCount && p->locVars[i].startPc <= pc; i++) {
        // A chunk may store a local without a name.
        if (pc < p->locVars[i].endPc && --n == 0) return p->locVars[i].name ? StringData(p->locVars[i].name) : "?";
    }
    return nullptr;
}

// Describes where the value in register reg came from and sets name to match. A null result means
// no origin was found, and name is then not to be used.
const char* GetObjectName(vcState* L, vcCallInfo* ci, int reg, const char** name) {
    const vcProto* p = ScriptProto(ci);
    if (!p) return nullptr;
    int pc = GetCurrentPc(L, ci);
    for (int guard = 0; guard < 256; guard++) {
        *name = GetLocalName(p, reg + 1, pc);
        if (*name) return "local";
        uint32_t i = 0;
        // VerifyCode delivers in i the instruction that gave reg its value; the switch reads the
        // name from its operands.
        if (pc < 0 || !VerifyCode(p, pc, reg, &i)) return nullptr;
        switch (GetOpCode(i)) {
            case OP_GETGLOBAL: {
                int bx = GetArgBx(i);
                if (bx >= p->constantCount || p->constants[bx].type != VMT_STRING) return nullptr;
                *name = StringData(ToString(p->constants + bx));
                return "global";
            }
            case OP_MOVE:
                // A copy from a lower register is followed to its origin: for a move from register
                // 1 to 4, the search goes on with register 1, which may be a named local. Since
                // reg only falls, the chain cannot circle.
                if (GetArgB(i) < GetArgA(i)) {
                    reg = GetArgB(i);
                    continue;
                }
                return nullptr;
            case OP_GETTABLE:
                *name = ConstantName(p, GetArgC(i));
                return "field";
            case OP_SELF:
                *name = ConstantName(p, GetArgC(i));
                return "method";
            default: return nullptr;
        }
    }
    return nullptr;
}
