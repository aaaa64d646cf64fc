// Chunk to text: every field is printed explicitly (constant table, maximum
// stack, upvalue count) so the text assembles back to the same bytes.
#include "vcasm/vcasm.h"

#include <cstdio>
#include <set>

#include "vcasm/chunk.h"
#include "vcasm/code_check.h"
#include "vcasm/opcodes.h"
#include "vcasm/syntax.h"

namespace {

// How an operand is printed. Operand falls back to the plain number whenever the symbolic form
// would not read back to the same value.
enum Kind { KIND_INT, KIND_REG, KIND_UPVAL, KIND_RK, KIND_KBX, KIND_PROTO, KIND_JUMP };

std::string Name(const std::string& name) { return IsAsmIdentifier(name) ? name : QuoteAsmString(name); }

// Types other than string and number print as Knil; the reader lets no type but nil reach that
// line.
std::string Constant(const vcAsmConstant& k) {
    if (k.type == VCASM_CONST_STRING) return "K" + QuoteAsmString(k.text);
    if (k.type == VCASM_CONST_NUMBER) return "K" + FormatAsmNumber(k.numberBits);
    return "Knil";
}

// Both label definitions and jump operands take their text from here, so they always match.
std::string LabelName(size_t pc) {
    std::string name = "L";
    name += std::to_string(pc);
    return name;
}

std::string Hex(uint32_t w) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", w);
    return buf;
}

// Builds the text in out_, function by function. Print is good for one call, since it moves the
// text out.
class Printer {
public:
    std::string Print(const vcAsmChunk& chunk) {
        out_ += "; VCB chunk\n";
        out_ += chunk.bigEndian ? ".byteorder big\n" : ".byteorder little\n";
        out_ += ".sizet " + std::to_string(chunk.sizeWidth) + "\n";
        // Code the player refuses is shown as it stands and must assemble back so.
        if (!AsmChunkPasses(chunk)) out_ += ".unchecked\n";
        Proto(chunk.main, "main", 0);
        return std::move(out_);
    }

private:
    void Put(int indent, const std::string& text) { out_ += std::string(size_t(indent), ' ') + text + "\n"; }

    // A constant operand prints as K... only when reading it back finds the
    // same entry, i.e. no equal constant comes before it.
    std::string ConstantOperand(const vcAsmProto& p, int64_t index, int64_t raw) {
        // An index past the table has no constant to show, so the raw operand is kept as a number.
        if (index < 0 || size_t(index) >= p.constants.size()) return std::to_string(raw);
        // With the constants "a", "b", "a", index 2 prints as its raw number: K"a" would read back
        // as index 0.
        for (int64_t i = 0; i < index; ++i)
            if (SameAsmConstant(p.constants[size_t(i)], p.constants[size_t(index)])) return std::to_string(raw);
        return Constant(p.constants[size_t(index)]);
    }

    std::string Operand(const vcAsmProto& p, Kind kind, int64_t v, size_t pc, const std::string& prefix) {
        switch (kind) {
            case KIND_REG: return "R" + std::to_string(v);
            case KIND_UPVAL: return "U" + std::to_string(v);
            case KIND_RK:
                // The raw value passed on still includes VCASM_RK_CONSTANT, so the numeric
                // fallback stands for the whole operand and not the table index.
                return v < VCASM_RK_CONSTANT ? "R" + std::to_string(v) : ConstantOperand(p, v - VCASM_RK_CONSTANT, v);
            case KIND_KBX: return ConstantOperand(p, v, v);
            case KIND_PROTO:
                // The name must equal the one Proto gives the child, which is the same prefix and
                // index.
                return size_t(v) < p.protos.size() ? prefix + std::to_string(v) : std::to_string(v);
            case KIND_JUMP: {
                int64_t target = int64_t(pc) + 1 + v;
                // A target equal to the code size is allowed, since Proto can put a label after
                // the last instruction. At pc 3 an offset of -4 gives @L0; at pc 0 it stays -4.
                if (target >= 0 && size_t(target) <= p.code.size()) return "@" + LabelName(size_t(target));
                return std::to_string(v);
            }
            case KIND_INT: break;
        }
        return std::to_string(v);
    }

    // Finds the target of a word that Instruction prints as a jump, using the same arithmetic as
    // Operand. Without that agreement a printed @L could lack its label. The target is set only
    // when the result is true.
    static bool JumpTarget(uint32_t w, size_t pc, int64_t* target) {
        uint32_t op = AsmOp(w);
        if (op == VCASM_OP_JMP && (AsmG(w) == 0 || AsmG(w) == VCASM_G_GOSUB)) *target = int64_t(pc) + 1 + AsmSJ(w);
        else if (op == VCASM_OP_FORLOOP || op == VCASM_OP_TFORPREP) *target = int64_t(pc) + 1 + AsmSBx(w);
        else return false;
        return true;
    }

    std::string Instruction(const vcAsmProto& p, size_t pc, bool pseudo, const std::string& childPrefix) {
        uint32_t w = p.code[pc];
        uint32_t op = AsmOp(w);
        // Words that have no mnemonic, namely unknown opcodes and JMPs with another G value, are
        // printed as hex so that no bit is lost.
        if (op >= VCASM_NUM_OPCODES || (op == VCASM_OP_JMP && AsmG(w) != 0 && AsmG(w) != VCASM_G_GOSUB))
            return ".word " + Hex(w);
        const vcAsmOpcode& info = VCASM_OPCODES[op];
        std::string mnemonic = info.name;
        std::vector<std::string> ops;
        bool flagA = op == VCASM_OP_EQ || op == VCASM_OP_LT || op == VCASM_OP_LE;
        // A prints as a bare number where it names no register: in the comparisons, and in the
        // capture lines after a CLOSURE.
        Kind kindA = (flagA || pseudo) ? KIND_INT : KIND_REG;
        switch (info.format) {
            case VCASM_ABC: {
                Kind kindB = KIND_INT;
                if (op == VCASM_OP_GETUPVAL || op == VCASM_OP_SETUPVAL) kindB = KIND_UPVAL;
                else if (info.flags & VCASM_BREG) kindB = KIND_REG;
                else if (info.flags & VCASM_BRK) kindB = KIND_RK;
                Kind kindC = (info.flags & VCASM_CRK) ? KIND_RK : KIND_INT;
                ops = {Operand(p, kindA, AsmA(w), pc, childPrefix), Operand(p, kindB, AsmB(w), pc, childPrefix),
                       Operand(p, kindC, AsmC(w), pc, childPrefix)};
                break;
            }
            case VCASM_ABX: {
                Kind kindBx = (info.flags & VCASM_KBX) ? KIND_KBX : op == VCASM_OP_CLOSURE ? KIND_PROTO : KIND_INT;
                ops = {Operand(p, kindA, AsmA(w), pc, childPrefix), Operand(p, kindBx, AsmBx(w), pc, childPrefix)};
                break;
            }
            case VCASM_ASBX:
                ops = {Operand(p, kindA, AsmA(w), pc, childPrefix), Operand(p, KIND_JUMP, AsmSBx(w), pc, childPrefix)};
                break;
            case VCASM_J24:
                if (AsmG(w) == VCASM_G_GOSUB) mnemonic = "GOSUB";
                ops = {Operand(p, KIND_JUMP, AsmSJ(w), pc, childPrefix)};
                break;
        }
        while (!ops.empty() && ops.back() == "0") ops.pop_back();
        // The loop above has dropped trailing operands whose text is exactly "0": R3 2 0 becomes
        // R3 2, while R3 0 2 keeps its zero and R0 is never dropped.
        for (const std::string& o : ops) mnemonic += " " + o;
        return mnemonic;
    }

    // Prints the header line, the tables, the code and then the nested functions before .end.
    // Children keep their index order.
    void Proto(const vcAsmProto& p, const std::string& name, int depth) {
        int indent = depth * 4, inner = indent + 4;
        std::string head = ".function " + name + " maxstack=" + std::to_string(p.maxStack);
        if (p.numParams) head += " params=" + std::to_string(p.numParams);
        if (p.varargFlag == 1) head += " vararg";
        else if (p.varargFlag) head += " vararg=" + std::to_string(p.varargFlag);
        // The count is printed even when it is 0 if names exist, so a mismatch between the two
        // stays visible.
        if (p.numUpvalues || !p.upvalueNames.empty()) head += " upvalues=" + std::to_string(p.numUpvalues);
        if (p.lineDefined) head += " line=" + std::to_string(p.lineDefined);
        if (p.hasSource) head += " source=" + QuoteAsmString(p.source);
        if (depth > 0) out_ += "\n";
        Put(indent, head);
        for (const std::string& upvalue : p.upvalueNames) Put(inner, ".upvalname " + Name(upvalue));
        for (const vcAsmConstant& k : p.constants) Put(inner, ".const " + Constant(k));
        for (const vcAsmLocal& local : p.locals)
            Put(inner, ".local " + Name(local.name) + " " + std::to_string(local.startPc) + " " +
                           std::to_string(local.endPc));

        // Labels are collected in a first pass, because a backward jump is met only after its
        // target has been printed.
        std::set<int64_t> labels;
        for (size_t pc = 0; pc < p.code.size(); ++pc) {
            int64_t target;
            if (JumpTarget(p.code[pc], pc, &target) && target >= 0 && size_t(target) <= p.code.size())
                labels.insert(target);
        }
        // Children of main are f0, f1 and so on; the second child of f0 is f0_1.
        std::string childPrefix = depth == 0 ? "f" : name + "_";
        size_t pseudoLeft = 0;
        for (size_t pc = 0; pc < p.code.size(); ++pc) {
            if (labels.count(int64_t(pc))) Put(indent + 2, LabelName(pc) + ":");
            if (!p.lineInfo.empty() && (pc == 0 || p.lineInfo[pc] != p.lineInfo[pc - 1]))
                Put(inner, ".line " + std::to_string(p.lineInfo[pc]));
            uint32_t w = p.code[pc];
            // pseudoLeft counts the capture lines still expected after a CLOSURE. Another opcode
            // in that place ends the run, and the rest print as normal instructions.
            bool pseudo = pseudoLeft > 0 && (AsmOp(w) == VCASM_OP_MOVE || AsmOp(w) == VCASM_OP_GETUPVAL);
            pseudoLeft = pseudo ? pseudoLeft - 1 : 0;
            Put(inner, Instruction(p, pc, pseudo, childPrefix));
            // The bounds test matters because refused code is printed too, and its CLOSURE may
            // name a function that does not exist.
            if (AsmOp(w) == VCASM_OP_CLOSURE && AsmBx(w) < p.protos.size()) pseudoLeft = p.protos[AsmBx(w)].numUpvalues;
        }
        // The loop above stops before this position, so a jump just past the last instruction
        // needs its label here.
        if (labels.count(int64_t(p.code.size()))) Put(indent + 2, LabelName(p.code.size()) + ":");
        for (size_t i = 0; i < p.protos.size(); ++i) Proto(p.protos[i], childPrefix + std::to_string(i), depth + 1);
        Put(indent, ".end");
    }

    std::string out_;
};

}  // namespace

// On failure the text stays empty and the error holds the reader's message.
vcDisasmResult DisassembleVcb(std::string_view bytes) {
    vcDisasmResult result;
    vcAsmChunk chunk;
    if (ReadAsmChunk(bytes, &chunk, &result.error)) result.text = Printer().Print(chunk);
    return result;
}
