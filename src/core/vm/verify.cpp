/*
 * Checks a prototype's bytecode in one linear walk without running it. The opcode's mode table
 * drives the general operand checks, and a switch adds the rules of single opcodes. The same walk
 * remembers the last instruction that wrote a chosen register. Prototypes nested in this one are
 * not entered, so each needs its own call.
 */
#include "core/vm/verify.h"

#include "core/vm/opcodes.h"

namespace {

// Every operand sum is formed in 64 bits so no field combination can wrap.
struct Checker {
    const vcProto* p;
    int64_t maxStack;

    bool Reg(int64_t r) const { return r < maxStack; }
    // An operand below the stack size is a register; otherwise it must be a constant whose index
    // exists.
    bool RK(int x) const {
        if (x < maxStack) return true;
        return IsConstantRK(x) && x - VM_RK_CONSTANT < p->constantCount;
    }
    bool Target(int64_t dest) const { return dest >= 0 && dest < p->codeCount; }
    int Op(int pc) const { return GetOpCode(p->code[pc]); }
};

bool IsCallOp(int op) {
    return op == OP_CALL || op == OP_TAILCALL || op == OP_CALLERR || op == OP_TAILCALLERR;
}

}  // namespace

int VerifyCode(const vcProto* p, int lastPc, int reg, uint32_t* lastWriter) {
    Checker k{p, p->maxStackSize};
    const int n = p->codeCount;
    if (p->maxStackSize > VM_MAXSTACK) return 0;
    if (p->lineInfoCount != 0 && p->lineInfoCount != n) return 0;
    // A final OP_RETURN keeps straight-line execution from running past the end of the code.
    if (n <= 0 || GetOpCode(p->code[n - 1]) != OP_RETURN) return 0;
    if (lastPc > n) lastPc = n;
    // Stays at the final OP_RETURN when no write to reg is found.
    int last = n - 1;

    for (int pc = 0; pc < lastPc; pc++) {
        const uint32_t i = p->code[pc];
        const int op = GetOpCode(i);
        // Must come before the mode lookup, which would read past the table.
        if (op >= NUM_OPCODES) continue;  // the interpreter skips them
        const int a = GetArgA(i);
        const vcOpMode& mode = OPCODE_MODES[op];
        if (op != OP_JMP && !k.Reg(a)) return 0;

        int b = 0, c = 0, bx = 0;
        int64_t offset = 0;
        switch (mode.format) {
            case OPFMT_ABC:
                b = GetArgB(i);
                c = GetArgC(i);
                if ((mode.flags & OPMODE_BREG) && !k.Reg(b)) return 0;
                if ((mode.flags & OPMODE_BRK) && !k.RK(b)) return 0;
                if ((mode.flags & OPMODE_CRK) && !k.RK(c)) return 0;
                break;
            case OPFMT_ABX:
                bx = GetArgBx(i);
                if ((mode.flags & OPMODE_KBX) && bx >= p->constantCount) return 0;
                break;
            case OPFMT_ASBX: offset = GetArgSBx(i); break;
            case OPFMT_J24: offset = GetArgSJ(i); break;
        }
        if (mode.flags & OPMODE_TEST) {
            // A test either runs the jump after it or skips it, so both pc + 1 and pc + 2 must
            // exist.
            if (int64_t(pc) + 2 >= n || k.Op(pc + 1) != OP_JMP) return 0;
        }
        if ((mode.flags & OPMODE_SETSA) && a == reg) last = pc;

        switch (op) {
            case OP_LOADBOOL:
                if (c != 0 && int64_t(pc) + 2 >= n) return 0;
                break;
            case OP_LOADNIL:
                // Clears the whole range R(A) .. R(B), so reg may lie anywhere in it.
                if (reg >= 0 && a <= reg && reg <= b) last = pc;
                break;
            case OP_GETUPVAL:
            case OP_SETUPVAL:
                if (b >= p->upvalueCount) return 0;
                break;
            case OP_GETGLOBAL:
            case OP_SETGLOBAL:
                if (p->constants[bx].type != VMT_STRING) return 0;
                break;
            case OP_CONCAT:
                if (c >= VM_RK_CONSTANT || b >= c) return 0;
                break;
            case OP_JMP: {
                int64_t dest = pc + 1 + offset;
                if (!k.Target(dest)) return 0;
                // The loop's increment then lands on dest: at pc 4 with offset 3, dest is 8 and pc
                // becomes 7. Writes in the skipped stretch do not count. Without a target register
                // nothing is skipped, so all instructions get checked.
                if (reg >= 0 && pc < dest && dest <= lastPc) pc = int(dest) - 1;
                break;
            }
            case OP_FORLOOP:
                // The loop reads R(A+2) and jumps back; both must stay inside.
                if (!k.Reg(int64_t(a) + 2) || !k.Target(pc + 1 + offset)) return 0;
                break;
            case OP_TFORPREP:
                if (!k.Reg(int64_t(a) + 1) || !k.Target(pc + 1 + offset)) return 0;
                break;
            case OP_TFORLOOP:
                // The iterator call is set up in R(A+C+3) .. R(A+C+5).
                if (!k.Reg(int64_t(a) + c + 5)) return 0;
                break;
            case OP_CALL:
            case OP_TAILCALL:
            case OP_CALLERR:
            case OP_TAILCALLERR:
                // B counts the function and its arguments: A = 5 with B = 3 uses registers 5 to 7
                // and needs a stack of 8. B = 0 leaves the count open.
                if (b != 0 && int64_t(a) + b > k.maxStack) return 0;
                // C = 0 leaves the number of results open, so the next instruction must be one
                // that takes an open count. Otherwise C - 1 results land from R(A) upwards.
                if (c == 0) {
                    if (pc + 1 >= n) return 0;
                    uint32_t next = p->code[pc + 1];
                    int nop = GetOpCode(next);
                    bool open = ((IsCallOp(nop) || nop == OP_RETURN) && GetArgB(next) == 0) ||
                                nop == OP_SETLISTO;
                    if (!open) return 0;
                } else if (c >= 2 && int64_t(a) + c - 1 > k.maxStack) {
                    return 0;
                }
                // A call may overwrite everything from R(A) up, so it counts as the writer of each
                // of these registers.
                if (reg >= a) last = pc;
                break;
            case OP_RETURN:
                // C = 1 is the subroutine return; the interpreter reads every
                // other C as a function return, so each such form is checked.
                if (c != 1 && b >= 2 && int64_t(a) + b - 1 > k.maxStack) return 0;
                break;
            case OP_SETLIST:
                // The remainder is the offset of the last item from R(A+1): a remainder of 4 means
                // R(A+1) to R(A+5).
                if (int64_t(a) + 1 + bx % VM_SETLIST_BLOCK >= k.maxStack) return 0;
                break;
            case OP_CLOSURE: {
                if (bx >= p->protoCount) return 0;
                int u = p->protos[bx]->upvalueCount;
                // One OP_GETUPVAL or OP_MOVE per upvalue must follow the closure. The walk does
                // not skip them, so their operands are checked in turn.
                if (int64_t(pc) + u >= n) return 0;
                for (int j = 1; j <= u; j++) {
                    int pop = k.Op(pc + j);
                    if (pop != OP_GETUPVAL && pop != OP_MOVE) return 0;
                }
                break;
            }
            case OP_SELF:
                if (!k.Reg(int64_t(a) + 1)) return 0;
                // OP_SELF also writes R(A+1), which the general test on A above does not cover.
                if (reg == a + 1) last = pc;
                break;
            default: break;
        }
    }
    if (lastWriter) *lastWriter = p->code[last];
    return 1;
}

int CheckCode(const vcProto* p) { return VerifyCode(p, p->codeCount, VM_NO_REG, nullptr); }
