/*
 * Checks function records and instructions for what would make them unloadable and words each
 * finding as advice. CheckAsmProto runs a ProtoChecker over one function: the record first, then
 * every instruction, with findings gathered in problems_ and sorted by instruction at the end.
 * AsmRegistersUsed works out the highest register an instruction reaches without looking at a
 * function; the record check uses it to name the instructions behind an oversized stack.
 * AsmChunkPasses applies the same check down the tree of nested functions and stops at the first
 * one that has a problem.
 */
#include "vcasm/code_check.h"

#include <algorithm>

#include "vcasm/opcodes.h"

namespace {

std::string Reg(int64_t r) { return "R" + std::to_string(r); }

bool IsCall(uint32_t op) {
    return op == VCASM_OP_CALL || op == VCASM_OP_TAILCALL || op == VCASM_OP_CALLERR || op == VCASM_OP_TAILCALLERR;
}

// Operand sums are formed in 64 bits, as the fields allow any combination.
class ProtoChecker {
public:
    ProtoChecker(const vcAsmProto& p, bool isMain)
        : p_(p), isMain_(isMain), n_(int64_t(p.code.size())), maxStack_(p.maxStack) {}

    std::vector<vcAsmCodeProblem> Run() {
        CheckRecord();
        for (int64_t pc = 0; pc < n_; ++pc) Instruction(pc);
        // CheckRecord runs first but may report at n_, past the last instruction, so sorting moves
        // that finding to the end and leaves those at -1 in front. A stable sort keeps several
        // findings for one instruction in the order they were made.
        std::stable_sort(problems_.begin(), problems_.end(),
                         [](const vcAsmCodeProblem& a, const vcAsmCodeProblem& b) { return a.pc < b.pc; });
        return std::move(problems_);
    }

private:
    void Problem(int64_t pc, const std::string& message) { problems_.push_back({pc, message}); }

    void CheckRecord() {
        // An oversized maxstack is reported through the instructions that cause it; the record
        // itself is blamed only when no instruction reaches past R249.
        if (maxStack_ > VCASM_MAX_REGISTERS) {
            // Name the instructions that reach past R249, when some do.
            bool named = false;
            for (int64_t pc = 0; pc < n_; ++pc) {
                const int64_t used = AsmRegistersUsed(p_.code[size_t(pc)]);
                // The value is a count, not a register number: an instruction that touches R249
                // uses 250 and passes, and one that touches R250 uses 251.
                if (used <= VCASM_MAX_REGISTERS) continue;
                Problem(pc, "this instruction reaches " + Reg(used - 1) +
                                ", but a function has only the registers R0 ... R249: use lower registers");
                named = true;
            }
            if (!named)
                Problem(-1, "maxstack=" + std::to_string(maxStack_) + " is more than the 250 registers a function has");
        }
        if (isMain_ && p_.numUpvalues != 0)
            Problem(-1, "the main function has no upvalues: remove upvalues=" + std::to_string(p_.numUpvalues));
        // Names are optional, but once there is one name there must be as many as upvalues.
        if (!p_.upvalueNames.empty() && p_.upvalueNames.size() != p_.numUpvalues)
            Problem(-1, "upvalues=" + std::to_string(p_.numUpvalues) + " but " +
                            std::to_string(p_.upvalueNames.size()) +
                            " .upvalname lines: give one name per upvalue, or none");
        // The n_ == 0 test must come first, since back() on an empty vector is undefined.
        if (n_ == 0 || AsmOp(p_.code.back()) != VCASM_OP_RETURN)
            Problem(n_, "a function must end with RETURN: add RETURN R0 1 before its .end");
    }

    // A register operand must lie inside the function's registers.
    bool Register(int64_t pc, int64_t r, const std::string& what) {
        // With maxstack=3 the registers are R0 to R2, so R3 is the first one reported.
        if (r < maxStack_) return true;
        if (maxStack_ > VCASM_MAX_REGISTERS) return false;  // the record's problem says it
        const std::string registers = maxStack_ ? "R0 ... " + Reg(maxStack_ - 1) : "none";
        Problem(pc, what + Reg(r) + " is outside the function's registers (maxstack=" + std::to_string(maxStack_) +
                        ": " + registers + "): raise maxstack= or use a lower register");
        return false;
    }

    // Registers and constants share one operand range: values from VCASM_RK_CONSTANT up name
    // constant x - VCASM_RK_CONSTANT. A value between the function's registers and that bound is a
    // register out of range, which Register reports.
    void RegisterOrConstant(int64_t pc, int64_t x) {
        if (x < maxStack_) return;
        if (x >= VCASM_RK_CONSTANT) {
            if (x - VCASM_RK_CONSTANT >= int64_t(p_.constants.size()))
                Problem(pc, "operand " + std::to_string(x) + " names constant " +
                                std::to_string(x - VCASM_RK_CONSTANT) + ", but the function has " +
                                std::to_string(p_.constants.size()) + " constants");
            return;
        }
        Register(pc, x, "");
    }

    // Unlike the printer's labels, a target equal to n_ is refused here, because no instruction
    // stands there to run.
    void Target(int64_t pc, int64_t target) {
        if (target >= 0 && target < n_) return;
        Problem(pc, "the jump lands at instruction " + std::to_string(target) + ", outside the function's " +
                        std::to_string(n_) + " instructions: jump to a label before an instruction");
    }

    void Instruction(int64_t pc) {
        const uint32_t w = p_.code[size_t(pc)];
        const uint32_t op = AsmOp(w);
        // This test also guards the table lookup below, which has VCASM_NUM_OPCODES as its bound.
        if (op >= VCASM_NUM_OPCODES) return;  // the player skips them
        const vcAsmOpcode& info = VCASM_OPCODES[op];
        const int64_t a = AsmA(w), b = AsmB(w), c = AsmC(w), bx = AsmBx(w);
        const std::string name = info.name;
        // JMP is left out because its word holds a jump offset, read with AsmSJ, in place of an A
        // register.
        if (op != VCASM_OP_JMP) Register(pc, a, "A = ");
        if (info.format == VCASM_ABC) {
            if (info.flags & VCASM_BREG) Register(pc, b, "B = ");
            if (info.flags & VCASM_BRK) RegisterOrConstant(pc, b);
            if (info.flags & VCASM_CRK) RegisterOrConstant(pc, c);
        } else if (info.format == VCASM_ABX && (info.flags & VCASM_KBX) && bx >= int64_t(p_.constants.size())) {
            Problem(pc, "constant " + std::to_string(bx) + " does not exist: the function has " +
                            std::to_string(p_.constants.size()) + " constants");
        }
        // Both ways out of a test need an instruction: the JMP at pc + 1 and the one after it at
        // pc + 2. Checking the length first also keeps the read of pc + 1 in bounds.
        if ((info.flags & VCASM_TEST) && (pc + 2 >= n_ || AsmOp(p_.code[size_t(pc + 1)]) != VCASM_OP_JMP))
            Problem(pc, name + " must be followed by a JMP (and an instruction after that): it decides whether "
                               "the jump is taken");

        switch (op) {
            case VCASM_OP_LOADBOOL:
                // Execution resumes at pc + 2 when C is not 0, so that index must exist.
                if (c != 0 && pc + 2 >= n_)
                    Problem(pc, "LOADBOOL with C = " + std::to_string(c) +
                                    " skips the next instruction: one must follow that one");
                break;
            case VCASM_OP_GETUPVAL:
            case VCASM_OP_SETUPVAL:
                if (b >= p_.numUpvalues)
                    Problem(pc, "U" + std::to_string(b) + " does not exist: the function has " +
                                    std::to_string(p_.numUpvalues) + " upvalues (give upvalues=N or .upvalname lines)");
                break;
            case VCASM_OP_GETGLOBAL:
            case VCASM_OP_SETGLOBAL:
                // The bounds test keeps the index valid; this case speaks only about the
                // constant's type.
                if (bx < int64_t(p_.constants.size()) && p_.constants[size_t(bx)].type != VCASM_CONST_STRING)
                    Problem(pc, "a global is named by a string constant: write K\"name\"");
                break;
            case VCASM_OP_CONCAT:
                // At least two registers are needed: B = 3, C = 4 is the shortest form, and B = C
                // is refused.
                if (c >= VCASM_RK_CONSTANT || b >= c)
                    Problem(pc, "CONCAT joins the registers from B to C, so C must be a register after B (it "
                                "takes no constant): load the pieces into registers in a row first, with LOADK "
                                "for a constant");
                break;
            // Offsets count from the next instruction: at pc 4 an offset of -3 lands at 2, and an
            // offset of 0 at 5.
            case VCASM_OP_JMP: Target(pc, pc + 1 + AsmSJ(w)); break;
            case VCASM_OP_FORLOOP:
                // Registers are contiguous, so checking A + 2 covers A + 1 as well.
                Register(pc, a + 2, "the loop's step ");
                Target(pc, pc + 1 + AsmSBx(w));
                break;
            case VCASM_OP_TFORPREP:
                Register(pc, a + 1, "the loop's state ");
                Target(pc, pc + 1 + AsmSBx(w));
                break;
            // With A = 2 and C = 1 the highest register reached is R8.
            case VCASM_OP_TFORLOOP: Register(pc, a + c + 5, "the iterator call's last register "); break;
            case VCASM_OP_CALL:
            case VCASM_OP_TAILCALL:
            case VCASM_OP_CALLERR:
            case VCASM_OP_TAILCALLERR:
                // B is the number of arguments plus one, with the arguments placed after A: A = 4,
                // B = 3 ends at R6. B = 0 leaves the number open, so there is no last register to
                // check.
                if (b != 0) Register(pc, a + b - 1, "the last argument ");
                if (c == 0) {
                    const uint32_t next = pc + 1 < n_ ? p_.code[size_t(pc + 1)] : 0;
                    // At the end of the code the opcode is set to VCASM_NUM_OPCODES, which matches
                    // no instruction, so an open call in last place is reported.
                    const uint32_t nextOp = pc + 1 < n_ ? AsmOp(next) : uint32_t(VCASM_NUM_OPCODES);
                    const bool takes = ((IsCall(nextOp) || nextOp == VCASM_OP_RETURN) && AsmB(next) == 0) ||
                                       nextOp == VCASM_OP_SETLISTO;
                    if (!takes)
                        Problem(pc, name + " with C = 0 keeps every result: the next instruction must take them "
                                           "(a CALL or RETURN with B = 0, or SETLISTO); give C = results + 1 "
                                           "otherwise");
                } else if (c >= 2) {
                    // C is the number of results plus one, and results start at A itself: A = 4, C
                    // = 3 fills R4 and R5. C = 1 keeps none.
                    Register(pc, a + c - 2, "the last result ");
                }
                break;
            case VCASM_OP_RETURN:
                // C = 1 is the subroutine return; any other C returns from the function.
                if (c != 1 && b >= 2) Register(pc, a + b - 2, "the last result ");
                break;
            // Items come in blocks of 32 above the table in A: with A = 0, Bx = 33 gives 33 % 32 =
            // 1, so the last item is in R2.
            case VCASM_OP_SETLIST: Register(pc, a + 1 + bx % 32, "the block's last item "); break;
            case VCASM_OP_CLOSURE: Closure(pc, bx); break;
            case VCASM_OP_SELF: Register(pc, a + 1, "the object's register "); break;
            default: break;
        }
    }

    // Checks the capture list after a CLOSURE: one MOVE or GETUPVAL per upvalue of the nested
    // function. The main loop still visits those lines as ordinary instructions, so their operands
    // are checked there.
    void Closure(int64_t pc, int64_t bx) {
        if (bx >= int64_t(p_.protos.size())) {
            Problem(pc, "function " + std::to_string(bx) + " does not exist: CLOSURE takes a function written "
                                                           "inside this one, by name");
            return;
        }
        const int64_t u = p_.protos[size_t(bx)].numUpvalues;
        for (int64_t j = 1; j <= u; ++j) {
            // With pc = 5 and two upvalues, instructions 6 and 7 are examined. Running off the end
            // counts as a wrong opcode, and the first mismatch ends the scan, so a CLOSURE gets
            // one finding at most.
            const uint32_t op = pc + j < n_ ? AsmOp(p_.code[size_t(pc + j)]) : uint32_t(VCASM_NUM_OPCODES);
            if (op != VCASM_OP_MOVE && op != VCASM_OP_GETUPVAL) {
                Problem(pc, "the function has " + std::to_string(u) + " upvalues: CLOSURE must be followed by " +
                                std::to_string(u) + " MOVE (a register) or GETUPVAL (an upvalue) lines, one each");
                return;
            }
        }
    }

    // Held by reference: the function must outlive the checker.
    const vcAsmProto& p_;
    const bool isMain_;
    const int64_t n_;
    const int64_t maxStack_;
    std::vector<vcAsmCodeProblem> problems_;
};

}  // namespace

// The register sums repeat those in ProtoChecker::Instruction, so a change to an opcode's operands
// belongs in both. They differ in that this one has no function at hand and judges the word alone.
int64_t AsmRegistersUsed(uint32_t w) {
    const uint32_t op = AsmOp(w);
    if (op >= VCASM_NUM_OPCODES || op == VCASM_OP_JMP) return 0;
    int64_t top = 0;
    // Keeps the highest register + 1, so the order of the calls does not matter.
    auto use = [&top](int64_t reg) { top = std::max(top, reg + 1); };
    const int64_t a = AsmA(w), b = AsmB(w), c = AsmC(w);
    const unsigned flags = VCASM_OPCODES[op].flags;
    // The A of EQ, LT and LE is the wanted result, not a register.
    if (op != VCASM_OP_EQ && op != VCASM_OP_LT && op != VCASM_OP_LE) use(a);
    // An operand at or above VCASM_RK_CONSTANT is a constant and occupies no register.
    if ((flags & VCASM_BREG) || ((flags & VCASM_BRK) && b < VCASM_RK_CONSTANT)) use(b);
    if ((flags & VCASM_CRK) && c < VCASM_RK_CONSTANT) use(c);
    switch (op) {
        case VCASM_OP_CALL:
        case VCASM_OP_TAILCALL:
        case VCASM_OP_CALLERR:
        case VCASM_OP_TAILCALLERR:
            // A CALL with A = 4, B = 3, C = 2 reaches R6 through its arguments and R4 through its
            // result, so these two lines raise the count to 7.
            if (b > 0) use(a + b - 1);
            if (c >= 2) use(a + c - 2);
            break;
        case VCASM_OP_RETURN:
            if (c != 1 && b >= 2) use(a + b - 2);
            break;
        case VCASM_OP_FORLOOP: use(a + 2); break;
        case VCASM_OP_TFORPREP: use(a + 1); break;
        case VCASM_OP_TFORLOOP: use(a + c + 5); break;
        case VCASM_OP_SETLIST: use(a + 1 + AsmBx(w) % 32); break;
        case VCASM_OP_SELF: use(a + 1); break;
        default: break;
    }
    return top;
}

std::vector<vcAsmCodeProblem> CheckAsmProto(const vcAsmProto& p, bool isMain) {
    return ProtoChecker(p, isMain).Run();
}

namespace {

bool TreePasses(const vcAsmProto& p, bool isMain) {
    if (!CheckAsmProto(p, isMain).empty()) return false;
    // Only the root is checked as the main function; nested ones may have upvalues.
    return std::all_of(p.protos.begin(), p.protos.end(), [](const vcAsmProto& q) { return TreePasses(q, false); });
}

}  // namespace

bool AsmChunkPasses(const vcAsmChunk& chunk) { return TreePasses(chunk.main, true); }
