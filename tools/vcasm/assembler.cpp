// Text to chunk: one pass over the lines, with labels, nested-function names
// and local ranges patched when their function's .end is reached.
#include "vcasm/vcasm.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <map>
#include <memory>

#include "vcasm/chunk.h"
#include "vcasm/code_check.h"
#include "vcasm/opcodes.h"
#include "vcasm/syntax.h"

namespace {

// Operand positions of an instruction word. Instruction picks a list of them from the opcode's
// format, and Operand uses the slot to decide which spellings and which range it accepts.
enum Slot { SLOT_A, SLOT_B, SLOT_C, SLOT_BX, SLOT_SBX, SLOT_SJ };

struct SlotRange {
    int64_t lo, hi;
};

// Inclusive limits of each slot. The two signed slots take the unsigned field range shifted down
// by the bias, so the smallest value is minus the bias and not zero.
SlotRange RangeOf(Slot slot) {
    switch (slot) {
        case SLOT_A: return {0, VCASM_MAX_A};
        case SLOT_B:
        case SLOT_C: return {0, VCASM_MAX_BC};
        case SLOT_BX: return {0, VCASM_MAX_BX};
        case SLOT_SBX: return {-VCASM_SBX_BIAS, VCASM_MAX_BX - VCASM_SBX_BIAS};
        case SLOT_SJ: return {-VCASM_SJ_BIAS, VCASM_MAX_SJ_FIELD - VCASM_SJ_BIAS};
    }
    return {0, 0};
}

constexpr int64_t INT32_LO = -2147483648LL, INT32_HI = 2147483647LL;
// Same bound as the disassembler's; writing recurses once per level.
constexpr size_t MAX_NESTING = 200;

// The cast matters: tolower is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// False for an empty string, so a bare "R" is not read as a register, and signs are refused as
// well.
bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Registers the code touches, so maxstack can be left out. At least 2, as
// the compiler reserves.
int ComputeMaxStack(const vcAsmProto& p) {
    // A vararg function counts one register more than its parameters: params=3 with vararg starts
    // the search at 4, while params=0 without it starts at the floor of 2.
    int64_t top = std::max<int64_t>(2, int64_t(p.numParams) + (p.varargFlag ? 1 : 0));
    for (uint32_t w : p.code) top = std::max(top, AsmRegistersUsed(w));
    return int(std::min<int64_t>(top, 255));
}

// A reference by name that can't be resolved until the function's .end, because its label or
// nested function may come later in the text. The line is kept so that an error points at the use
// and not at .end.
struct Fixup {
    enum Kind { JUMP, CLOSURE, LOCAL_START, LOCAL_END } kind;
    // Stays valid until Resolve because code and locals are only appended to while the function is
    // open.
    size_t index;  // instruction or local record
    std::string name;
    int line;
};

// Everything gathered between .function and its .end. Labels and nested names live here, so two
// functions may use the same label without clashing.
struct OpenFunction {
    std::string name;
    int line = 0;
    vcAsmProto proto;
    // This flag and the next tell an explicit maxstack=0 or upvalues=0 from an option left out;
    // EndFunction derives a value only in the second case.
    bool maxStackGiven = false;
    bool upvaluesGiven = false;
    bool anyLine = false;
    int32_t currentLine = 0;
    std::map<std::string, int32_t> labels;
    std::vector<int> sourceLines;  // the .vcs line of each instruction
    size_t errorsBefore = 0;       // errors reported before the function began
    std::vector<Fixup> fixups;
    // Runs parallel to proto.protos: the position of a name here is the index that CLOSURE gets.
    std::vector<std::string> protoNames;
};

class Assembler {
public:
    // The chunk starts out in the byte order of the machine running the assembler, so output
    // differs between hosts unless the text has a .byteorder.
    explicit Assembler(std::string_view file) : file_(file) { chunk_.bigEndian = HostIsBigEndian(); }

    vcAsmResult Run(std::string_view text) {
        size_t start = 0;
        // The comparison is <= so that a last line without a newline, and even an empty text, is
        // handled. At the end of the text start becomes size + 1, which stops the loop.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            ++line_;
            Line(text.substr(start, end - start));
            start = end + 1;
        }
        // Functions still open never reach EndFunction, so their labels and closures are not
        // resolved and only the missing .end is reported for them.
        for (const auto& f : open_) Error(f->line, "missing .end for function '" + f->name + "'");
        // Refusals wait until the whole text is read, because .unchecked may stand after the
        // function it applies to.
        if (!unchecked_) errors_.insert(errors_.end(), refusals_.begin(), refusals_.end());
        if (!haveMain_ && errors_.empty()) Error(1, "no .function in input");

        vcAsmResult result;
        // Errors are not found in line order: Resolve reports an early jump when .end is reached.
        // The stable sort keeps several errors on one line in the order they were reported.
        std::stable_sort(errors_.begin(), errors_.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& [line, message] : errors_)
            result.errors.push_back(file_ + ":" + std::to_string(line) + ": " + message);
        // Bytes are produced only when there are no errors at all, so a caller never gets a
        // partial chunk.
        if (errors_.empty()) result.bytes = WriteAsmChunk(chunk_);
        return result;
    }

private:
    static bool HostIsBigEndian() { return std::endian::native == std::endian::big; }

    void Error(int line, const std::string& message) { errors_.emplace_back(line, message); }
    void Error(const std::string& message) { Error(line_, message); }

    // The innermost open function, or null at file level. The pointer survives nested .function
    // lines because open_ holds pointers and growing it doesn't move the functions.
    OpenFunction* Current() { return open_.empty() ? nullptr : open_.back().get(); }

    // Reports the error itself when nothing is open, so callers just return on null.
    OpenFunction* RequireFunction(const std::string& what) {
        OpenFunction* f = Current();
        if (!f) Error(what + " outside a .function");
        return f;
    }

    bool InRange(std::string_view token, int64_t v, int64_t lo, int64_t hi) {
        if (v >= lo && v <= hi) return true;
        Error("operand '" + std::string(token) + "' out of range " + std::to_string(lo) + ".." + std::to_string(hi));
        return false;
    }

    // Reports both malformed and out-of-range tokens. In the second case *value has already been
    // overwritten, so it must not be used after a false return.
    bool Integer(std::string_view token, int64_t lo, int64_t hi, int64_t* value) {
        if (ParseAsmInteger(token, value)) return InRange(token, *value, lo, hi);
        Error("bad operand '" + std::string(token) + "'");
        return false;
    }

    // A name given bare (an identifier) or as a quoted string.
    bool Name(std::string_view token, std::string* name) {
        if (IsAsmIdentifier(token)) {
            name->assign(token);
            return true;
        }
        std::string error;
        // error stays empty when the token isn't quoted at all, so the message gets a reason only
        // when decoding was tried and failed.
        if (!token.empty() && token[0] == '"' && DecodeAsmString(token, name, &error)) return true;
        Error("bad name '" + std::string(token) + "'" + (error.empty() ? "" : ": " + error));
        return false;
    }

    // Takes the operand without its K prefix: "abc" in quotes, nil, or a number. The error message
    // puts the K back.
    bool Constant(std::string_view text, vcAsmConstant* k) {
        std::string error;
        if (!text.empty() && text[0] == '"') {
            k->type = VCASM_CONST_STRING;
            // A string that fails to decode leaves the if chain and reaches the Error call below.
            if (DecodeAsmString(text, &k->text, &error)) return true;
        } else if (text == "nil") {
            k->type = VCASM_CONST_NIL;
            return true;
        } else if (ParseAsmNumber(text, &k->numberBits)) {
            k->type = VCASM_CONST_NUMBER;
            return true;
        }
        Error("bad operand 'K" + std::string(text) + "'" + (error.empty() ? "" : ": " + error));
        return false;
    }

    // Reuses the first equal constant and otherwise appends, so repeating K1 in a function costs
    // one entry. Indices handed out stay valid because entries are never removed or reordered.
    static size_t ConstantIndex(vcAsmProto& p, const vcAsmConstant& k) {
        for (size_t i = 0; i < p.constants.size(); ++i)
            if (SameAsmConstant(p.constants[i], k)) return i;
        p.constants.push_back(k);
        return p.constants.size() - 1;
    }

    // Handles one source line: an optional label, then a directive or an instruction. An error
    // drops the rest of this line but the pass goes on, so one run can report many errors.
    void Line(std::string_view text) {
        std::vector<std::string> tokens;
        std::string error;
        if (!SplitAsmLine(text, &tokens, &error)) {
            Error(error);
            return;
        }
        if (tokens.empty()) return;
        const std::string& first = tokens[0];
        // The size test keeps a lone ":" from counting as a label with an empty name.
        if (first.size() > 1 && first.back() == ':' && IsAsmIdentifier(std::string_view(first).substr(0, first.size() - 1))) {
            DefineLabel(first.substr(0, first.size() - 1));
            // first refers into tokens, so after this erase it no longer names the label and must
            // not be used. The test isn't repeated: one label per line is recognised.
            tokens.erase(tokens.begin());
            if (tokens.empty()) return;
        }
        if (tokens[0][0] == '.') Directive(tokens);
        else Instruction(tokens);
    }

    void DefineLabel(const std::string& name) {
        OpenFunction* f = RequireFunction("label");
        if (!f) return;
        // A label stands for the index of the next instruction, so one just before .end equals the
        // code size. On a duplicate, emplace keeps the first definition.
        if (!f->labels.emplace(name, int32_t(f->proto.code.size())).second)
            Error("duplicate label '" + name + "'");
    }

    void Directive(const std::vector<std::string>& t) {
        // Lowered for matching, so .END works like .end; the unknown-directive message still shows
        // the original spelling.
        std::string name = Lower(t[0]);
        size_t operands = t.size() - 1;
        auto expect = [&](size_t n) {
            if (operands == n) return true;
            Error(name + " takes " + std::to_string(n) + " operand" + (n == 1 ? "" : "s"));
            return false;
        };
        if (name == ".function") {
            BeginFunction(t);
        } else if (name == ".end") {
            if (expect(0)) EndFunction();
        } else if (name == ".byteorder") {
            // File level means no function is open, so this may also follow the main function's
            // .end. It still applies to the whole chunk, which is written after the last line.
            if (!expect(1) || !FileLevel(name)) return;
            std::string v = Lower(t[1]);
            if (v == "big" || v == "little") chunk_.bigEndian = v == "big";
            else Error(".byteorder must be big or little");
        } else if (name == ".unchecked") {
            if (expect(0) && FileLevel(name)) unchecked_ = true;
        } else if (name == ".sizet") {
            if (!expect(1) || !FileLevel(name)) return;
            if (t[1] == "4" || t[1] == "8") chunk_.sizeWidth = t[1][0] - '0';
            else Error(".sizet must be 4 or 8");
        } else if (name == ".line") {
            OpenFunction* f = RequireFunction(name);
            if (!f) return;
            int64_t v = line_;  // without a number: this line of the source
            // With too many operands expect(1) is called just for its error message, and the
            // current line stays as it was.
            if (operands > 1) expect(1);
            else if (operands == 0 || Integer(t[1], INT32_LO, INT32_HI, &v)) {
                f->currentLine = int32_t(v);
                f->anyLine = true;
            }
        } else if (name == ".local") {
            OpenFunction* f = RequireFunction(name);
            if (!f || !expect(3)) return;
            vcAsmLocal local;
            if (!Name(t[1], &local.name)) return;
            // The index this record will have once it is pushed; fixups made by LocalPc use it
            // before the record exists.
            size_t index = f->proto.locals.size();
            size_t fixups = f->fixups.size();
            if (!LocalPc(*f, t[2], Fixup::LOCAL_START, index, &local.startPc) ||
                !LocalPc(*f, t[3], Fixup::LOCAL_END, index, &local.endPc)) {
                // If the start is @a and the end is malformed, a fixup for the start is already
                // queued. Without this rollback Resolve would write to a local that was never
                // added.
                f->fixups.erase(f->fixups.begin() + long(fixups), f->fixups.end());
                return;
            }
            f->proto.locals.push_back(local);
        } else if (name == ".upvalname") {
            OpenFunction* f = RequireFunction(name);
            std::string upvalue;
            if (f && expect(1) && Name(t[1], &upvalue)) f->proto.upvalueNames.push_back(upvalue);
        } else if (name == ".const") {
            OpenFunction* f = RequireFunction(name);
            if (!f || !expect(1)) return;
            vcAsmConstant k;
            if (std::toupper(static_cast<unsigned char>(t[1][0])) != 'K') Error("bad operand '" + t[1] + "'");
            else if (Constant(std::string_view(t[1]).substr(1), &k)) f->proto.constants.push_back(k);
        } else if (name == ".word") {
            OpenFunction* f = RequireFunction(name);
            int64_t v;
            // Takes a raw 32-bit word, so no mnemonic or operand range is checked here. The word
            // still counts for maxstack and goes through CheckCode.
            if (f && expect(1) && Integer(t[1], 0, 0xFFFFFFFFLL, &v)) Emit(*f, uint32_t(v));
        } else {
            Error("unknown directive '" + t[0] + "'");
        }
    }

    bool FileLevel(const std::string& name) {
        if (open_.empty()) return true;
        Error(name + " is only allowed outside functions");
        return false;
    }

    // Reads a local's start or end, either a number or @label. For a label *pc stays 0 until
    // Resolve fills it in; a number is stored without comparing it to the code size.
    bool LocalPc(OpenFunction& f, const std::string& token, Fixup::Kind kind, size_t index, int32_t* pc) {
        *pc = 0;
        if (token[0] == '@') {
            std::string label = token.substr(1);
            if (!IsAsmIdentifier(label)) {
                Error("bad operand '" + token + "'");
                return false;
            }
            f.fixups.push_back({kind, index, label, line_});
            return true;
        }
        int64_t v;
        if (!Integer(token, INT32_LO, INT32_HI, &v)) return false;
        *pc = int32_t(v);
        return true;
    }

    // Opens the function even when its header has errors. Otherwise the body would be reported as
    // outside a .function and its .end would close the wrong one.
    void BeginFunction(const std::vector<std::string>& t) {
        auto f = std::make_unique<OpenFunction>();
        f->line = line_;
        // Taken before the header is parsed, so that errors in it also count against this function
        // in EndFunction.
        f->errorsBefore = errors_.size();
        if (t.size() < 2 || !IsAsmIdentifier(t[1])) {
            Error(".function needs a name");
            f->name = "?";
        } else {
            f->name = t[1];
        }
        if (open_.empty() && haveMain_) Error("only one top-level function is allowed");
        // open_ doesn't hold the new function yet, so 200 enclosing functions are still accepted
        // and 201 are not.
        if (open_.size() > MAX_NESTING) Error("functions nested too deeply");
        vcAsmProto& p = f->proto;
        for (size_t i = 2; i < t.size(); ++i) {
            const std::string& option = t[i];
            size_t eq = option.find('=');
            // Without an '=' eq is npos, and substr then gives the whole option as the key.
            std::string key = Lower(option.substr(0, eq));
            std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
            int64_t v = 0;
            // A bare vararg stores 1, while vararg=N stores N as given, so other flag values can
            // be written too.
            if (key == "vararg" && eq == std::string::npos) {
                p.varargFlag = 1;
            } else if (eq == std::string::npos) {
                Error("unknown .function option '" + option + "'");
            } else if (key == "source") {
                std::string error;
                // hasSource is set only when decoding succeeds; an explicit empty source still
                // differs from none.
                if (DecodeAsmString(value, &p.source, &error)) p.hasSource = true;
                else Error("bad source " + value + ": " + error);
            } else if (key == "line") {
                if (Integer(value, INT32_LO, INT32_HI, &v)) p.lineDefined = int32_t(v);
            } else if (key == "params" || key == "vararg" || key == "maxstack" || key == "upvalues") {
                // These options share the 0..255 limit because their fields are single bytes; the
                // casts below would wrap otherwise.
                if (!Integer(value, 0, 255, &v)) continue;
                if (key == "params") p.numParams = uint8_t(v);
                if (key == "vararg") p.varargFlag = uint8_t(v);
                // The comma joins both assignments under the one if. Splitting it into two
                // statements without braces would set the flag for every key.
                if (key == "maxstack") p.maxStack = uint8_t(v), f->maxStackGiven = true;
                if (key == "upvalues") p.numUpvalues = uint8_t(v), f->upvaluesGiven = true;
            } else {
                Error("unknown .function option '" + option + "'");
            }
        }
        open_.push_back(std::move(f));
    }

    // Closes the innermost function. The order counts: placeholders are patched first, then
    // omitted header values are derived from the result, and only then is the finished function
    // checked and moved into its parent or the chunk.
    void EndFunction() {
        if (open_.empty()) {
            Error(".end without .function");
            return;
        }
        std::unique_ptr<OpenFunction> f = std::move(open_.back());
        // Popped before the rest so that Current() gives the parent and an empty open_ means this
        // was a top-level function.
        open_.pop_back();
        Resolve(*f);
        vcAsmProto& p = f->proto;
        // Emit records a line for each instruction even without a .line, so the zeros are dropped
        // here and the chunk carries no line info.
        if (!f->anyLine) p.lineInfo.clear();
        if (!f->upvaluesGiven) {
            if (p.upvalueNames.size() > 255) Error(f->line, "more than 255 upvalue names");
            // Clamped so that the cast can't wrap: 256 names would otherwise give a count of 0.
            p.numUpvalues = uint8_t(std::min<size_t>(p.upvalueNames.size(), 255));
        }
        // Comes after Resolve, so the registers are counted from the patched words.
        if (!f->maxStackGiven) p.maxStack = uint8_t(ComputeMaxStack(p));
        // A function with errors of its own is not what its author meant yet.
        if (errors_.size() == f->errorsBefore) CheckCode(*f, open_.empty());
        if (OpenFunction* parent = Current()) {
            auto& names = parent->protoNames;
            if (std::find(names.begin(), names.end(), f->name) != names.end())
                Error(f->line, "duplicate function name '" + f->name + "'");
            // Added even when it is a duplicate, to keep names and protos in step. A CLOSURE by
            // that name gets the first of them.
            names.push_back(f->name);
            // p is moved from here, so nothing may read f->proto after this point.
            parent->proto.protos.push_back(std::move(p));
        } else if (!haveMain_) {
            chunk_.main = std::move(p);
            haveMain_ = true;
        }
    }

    // What the player's loader would refuse, at the line that causes it.
    void CheckCode(const OpenFunction& f, bool isMain) {
        for (const vcAsmCodeProblem& problem : CheckAsmProto(f.proto, isMain)) {
            int line = line_;  // the function's end
            // A negative pc means the problem belongs to the whole function, and it is shown at
            // the .function line. A pc beyond the last instruction keeps the .end line.
            if (problem.pc < 0) line = f.line;
            else if (size_t(problem.pc) < f.sourceLines.size()) line = f.sourceLines[size_t(problem.pc)];
            // One refusal per line: a register past R249 also stretches maxstack.
            const bool lineRefused = std::any_of(refusals_.begin(), refusals_.end(),
                                                 [line](const auto& r) { return r.first == line; });
            // Kept apart from errors_, so a refusal doesn't make EndFunction skip the check of the
            // enclosing function.
            if (!lineRefused) refusals_.emplace_back(line, problem.message);
        }
    }

    // Patches each fixup and goes on after a failure, so that all undefined names in a function
    // are reported together.
    void Resolve(OpenFunction& f) {
        for (const Fixup& fix : f.fixups) {
            if (fix.kind == Fixup::CLOSURE) {
                // Nested functions are looked up at the parent's .end, so a CLOSURE may come
                // before the function it names.
                auto it = std::find(f.protoNames.begin(), f.protoNames.end(), fix.name);
                if (it == f.protoNames.end()) {
                    Error(fix.line, "undefined function '" + fix.name + "'");
                    continue;
                }
                uint32_t& w = f.proto.code[fix.index];
                // Clears the Bx field, which starts at bit 6, and puts in the index; the other
                // bits stay. The second nested function has index 1, which sets bit 6 and so adds
                // 64.
                w = (w & ~(uint32_t(VCASM_MAX_BX) << 6)) | (uint32_t(it - f.protoNames.begin()) << 6);
                continue;
            }
            auto label = f.labels.find(fix.name);
            if (label == f.labels.end()) {
                Error(fix.line, "undefined label '" + fix.name + "'");
                continue;
            }
            if (fix.kind == Fixup::LOCAL_START) {
                f.proto.locals[fix.index].startPc = label->second;
            } else if (fix.kind == Fixup::LOCAL_END) {
                f.proto.locals[fix.index].endPc = label->second;
            } else {
                uint32_t& w = f.proto.code[fix.index];
                // Counted from the instruction after the jump. A jump at 5 to label 6 gives 0, and
                // one at 5 to label 2 gives 2 - 5 - 1 = -4.
                int64_t offset = int64_t(label->second) - int64_t(fix.index) - 1;
                bool j24 = AsmOp(w) == VCASM_OP_JMP;
                SlotRange r = RangeOf(j24 ? SLOT_SJ : SLOT_SBX);
                if (offset < r.lo || offset > r.hi) {
                    Error(fix.line, "jump to '" + fix.name + "' out of range");
                } else if (j24) {
                    // The word is encoded anew, so G is read back from the old one; without that a
                    // gosub would turn into a plain jump.
                    w = EncodeAsmJ24(VCASM_OP_JMP, offset, AsmG(w));
                } else {
                    w = EncodeAsmAsBx(AsmOp(w), AsmA(w), offset);
                }
            }
        }
    }

    // The one place that adds code. It keeps code, lineInfo and sourceLines the same length, which
    // CheckCode relies on to find the line of a pc.
    void Emit(OpenFunction& f, uint32_t word) {
        f.proto.code.push_back(word);
        f.proto.lineInfo.push_back(f.currentLine);
        f.sourceLines.push_back(line_);
    }

    // Turns one token into a field value. The order of the tests matters: names come first, then
    // the prefixed forms, and what is left is read as a plain integer. False means the error was
    // already reported.
    bool Operand(OpenFunction& f, int op, Slot slot, const std::string& token, int64_t* value) {
        *value = 0;
        SlotRange range = RangeOf(slot);
        char prefix = char(std::toupper(static_cast<unsigned char>(token[0])));
        std::string_view rest = std::string_view(token).substr(1);
        // The instruction is emitted after all its operands are read, so the current code size is
        // the index it will get.
        size_t pc = f.proto.code.size();
        if (prefix == '@' && (slot == SLOT_SBX || slot == SLOT_SJ) && IsAsmIdentifier(rest)) {
            f.fixups.push_back({Fixup::JUMP, pc, std::string(rest), line_});
            return true;
        }
        // Only an identifier is taken as a function name; a number falls through to Integer and is
        // used as the index directly.
        if (op == VCASM_OP_CLOSURE && slot == SLOT_BX && IsAsmIdentifier(token)) {
            f.fixups.push_back({Fixup::CLOSURE, pc, token, line_});
            return true;
        }
        bool abc = slot == SLOT_A || slot == SLOT_B || slot == SLOT_C;
        // Fewer than ten digits always fit stoll, which would throw on overflow. Longer ones fall
        // through to Integer.
        if ((prefix == 'R' || prefix == 'U') && abc && AllDigits(rest) && rest.size() < 10) {
            *value = std::stoll(std::string(rest));
            if (!InRange(token, *value, range.lo, range.hi)) return false;
            // A refusal and not an error: the field can hold the number, so an .unchecked file may
            // still emit it. U operands are exempt because they don't name registers.
            if (prefix == 'R' && *value >= VCASM_MAX_REGISTERS)
                refusals_.emplace_back(line_, token + " does not exist: a function has the registers R0 ... R249");
            return true;
        }
        if (prefix == 'K' && (slot == SLOT_B || slot == SLOT_C || slot == SLOT_BX) && op != VCASM_OP_CLOSURE) {
            vcAsmConstant k;
            if (!Constant(rest, &k)) return false;
            int64_t index = int64_t(ConstantIndex(f.proto, k));
            *value = slot == SLOT_BX ? index : VCASM_RK_CONSTANT + index;
            if (*value > range.hi && slot == SLOT_BX) {
                Error("constant " + token + " has index " + std::to_string(index) + ", too large for this operand");
                return false;
            }
            // The limit applies to the constant's index and not its value, so the same K operand
            // may fit in a small function and fail in one with many constants.
            if (*value > range.hi) {
                Error("constant " + token + " is the function's constant " + std::to_string(index) +
                      ", but B and C reach only constants 0 ... " + std::to_string(range.hi - VCASM_RK_CONSTANT) +
                      ": load it into a register with LOADK first (LOADK reaches every constant)");
                return false;
            }
            return true;
        }
        return Integer(token, range.lo, range.hi, value);
    }

    void Instruction(const std::vector<std::string>& t) {
        OpenFunction* f = RequireFunction("instruction");
        if (!f) return;
        bool gosub = Lower(t[0]) == "gosub";
        // gosub has no opcode of its own: it is a JMP with the G field set when the word is
        // encoded below.
        int op = gosub ? int(VCASM_OP_JMP) : FindAsmOpcode(t[0]);
        if (op < 0) {
            Error("unknown mnemonic '" + t[0] + "'");
            return;
        }
        vcAsmFormat format = VCASM_OPCODES[op].format;
        std::vector<Slot> slots;
        switch (format) {
            case VCASM_ABC: slots = {SLOT_A, SLOT_B, SLOT_C}; break;
            case VCASM_ABX: slots = {SLOT_A, SLOT_BX}; break;
            case VCASM_ASBX: slots = {SLOT_A, SLOT_SBX}; break;
            case VCASM_J24: slots = {SLOT_SJ}; break;
        }
        // Also guards slots[i - 1] in the loop below. Too few operands are accepted, and the
        // missing ones are encoded as 0.
        if (t.size() - 1 > slots.size()) {
            Error("too many operands for " + t[0]);
            return;
        }
        int64_t v[3] = {0, 0, 0};
        size_t fixups = f->fixups.size();
        for (size_t i = 1; i < t.size(); ++i) {
            if (!Operand(*f, op, slots[i - 1], t[i], &v[i - 1])) {
                f->fixups.erase(f->fixups.begin() + long(fixups), f->fixups.end());  // they would point at an instruction never emitted
                return;
            }
        }
        uint32_t word = 0;
        switch (format) {
            // The casts lose nothing, since Operand has held these values to ranges starting at 0.
            // The signed jump offsets below are passed on as int64_t.
            case VCASM_ABC: word = EncodeAsmABC(uint32_t(op), uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2])); break;
            case VCASM_ABX: word = EncodeAsmABx(uint32_t(op), uint32_t(v[0]), uint32_t(v[1])); break;
            case VCASM_ASBX: word = EncodeAsmAsBx(uint32_t(op), uint32_t(v[0]), v[1]); break;
            case VCASM_J24: word = EncodeAsmJ24(uint32_t(op), v[0], gosub ? VCASM_G_GOSUB : 0); break;
        }
        Emit(*f, word);
    }

    std::string file_;
    // Raised before each line is handled, so the first line is 1.
    int line_ = 0;
    std::vector<std::pair<int, std::string>> errors_;
    // A stack with the innermost function last. While it isn't empty, file-level directives are
    // refused.
    std::vector<std::unique_ptr<OpenFunction>> open_;
    vcAsmChunk chunk_;
    // Set when the first top-level function ends; a later one is reported at its .function line
    // and not stored.
    bool haveMain_ = false;
    // What the player's loader would refuse; errors unless the file says
    // .unchecked (code written as asked, for chunks the player must refuse).
    std::vector<std::pair<int, std::string>> refusals_;
    bool unchecked_ = false;
};

}  // namespace

// One message per line with a newline after the last as well; empty when there were no errors.
std::string vcAsmResult::ErrorText() const {
    std::string text;
    for (const std::string& e : errors) text += e + "\n";
    return text;
}

// Each call gets a fresh Assembler, so nothing carries over between inputs. fileName serves only
// as the prefix of error messages.
vcAsmResult AssembleVcb(std::string_view text, std::string_view fileName) {
    return Assembler(fileName).Run(text);
}
