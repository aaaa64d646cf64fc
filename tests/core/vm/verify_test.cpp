/*
 * Checks the bytecode verifier at its limits. A table of small programs is assembled and loaded,
 * and the loader must accept or refuse each as marked; a second test requires the assembler's own
 * check to give the same answer on the same text. ChunkText completes an entry for both, and the
 * first test adds a directive that lets refused code through the assembler so that it reaches the
 * loader. The remaining tests splice line info into the bytes of a chunk, and ask VerifyCode which
 * instruction last wrote a register.
 */
#include <string>

#include "chunk_fixture.h"
#include "core/vm/chunk.h"
#include "core/vm/opcodes.h"
#include "core/vm/verify.h"

namespace {

// Many entries come in pairs around one limit. With a stack of 3, CALL R0 3 1 uses R0 to R2 for
// the function and two arguments and fits, while CALL R1 3 1 would need R3. Jumps count from the
// next instruction, so JMP -1 at index 0 lands on itself and JMP -2 falls before the start.
// Operands from 250 up name constants, so 249 is still a register and 251 is the second constant.
struct VerifyCase {
    const char* name;
    const char* text;  // a main function body, or a whole chunk when it starts with ".function"
    // Used only for a plain body. A whole chunk states its own size or leaves it out, and its
    // entry holds 0 here.
    int maxStack;
    // The answer expected from the loader and from the assembler alike.
    bool ok;
};

std::string ChunkText(const VerifyCase& c) {
    std::string text = c.text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (text.rfind(".function", 0) == 0) return text;
    // The newline before ".end" closes the last instruction's line. An empty text gives a function
    // without instructions, which one entry needs.
    return ".function main maxstack=" + std::to_string(c.maxStack) + "\n" + text + "\n.end\n";
}

// Each rule with the last form it accepts and the first it refuses.
const VerifyCase CASES[] = {
    // Sizes and the final return.
    {"maximum stack size 250", "RETURN R0 1", 250, true},
    {"maximum stack size 251", "RETURN R0 1", 251, false},
    {"no instructions", "", 2, false},
    {"last instruction not RETURN", "RETURN R0 1\nLOADNIL R0 R0", 2, false},
    // A below the maximum stack size, except for jumps.
    {"A in range", "MOVE R1 R0\nRETURN R0 1", 2, true},
    {"A out of range", "MOVE R2 R0\nRETURN R0 1", 2, false},
    {"jump offset spills into A", "JMP 0\nRETURN R0 1", 2, true},
    {"unknown opcodes pass unchecked", ".word 0xFFFFFFFF\n.word 0xFF00002D\nRETURN R0 1", 2, true},
    // Operands by mode.
    {"Bx constant in range", "LOADK R0 K\"a\"\nRETURN R0 1", 2, true},
    {"Bx constant out of range", "LOADK R0 1\n.const K\"a\"\nRETURN R0 1", 2, false},
    {"B register in range", "MOVE R0 R1\nRETURN R0 1", 2, true},
    {"B register out of range", "MOVE R0 R2\nRETURN R0 1", 2, false},
    {"B constant", "ADD R0 K1.5 R0\nRETURN R0 1", 2, true},
    {"B constant out of range", "ADD R0 251 R0\n.const K1\nRETURN R0 1", 2, false},
    {"B register between stack size and constants", "ADD R0 249 R0\nRETURN R0 1", 2, false},
    {"C constant", "GETTABLE R0 R1 K\"x\"\nRETURN R0 1", 2, true},
    {"C register out of range", "GETTABLE R0 R1 R5\nRETURN R0 1", 2, false},
    // What follows a test.
    {"test before a jump", "EQ 0 R0 R1\nJMP @end\nend: RETURN R0 1", 2, true},
    {"test before a move", "LT 0 R0 R1\nMOVE R0 R0\nRETURN R0 1", 2, false},
    {"test without room for the jump", "LE 0 R0 R1\nRETURN R0 1", 2, false},
    {"TEST before a jump", "TEST R0 R1 0\nJMP 0\nRETURN R0 1", 2, true},
    {"TEST before a move", "TEST R0 R1 0\nMOVE R0 R0\nRETURN R0 1", 2, false},
    // LOADBOOL skipping.
    {"LOADBOOL skip with room", "LOADBOOL R0 1 1\nMOVE R0 R0\nRETURN R0 1", 2, true},
    {"LOADBOOL skip past the end", "LOADBOOL R0 1 1\nRETURN R0 1", 2, false},
    {"LOADBOOL without skip", "LOADBOOL R0 1 0\nRETURN R0 1", 2, true},
    // Upvalues.
    {"GETUPVAL without upvalues", "GETUPVAL R0 U0\nRETURN R0 1", 2, false},
    {"SETUPVAL without upvalues", "SETUPVAL R0 U0\nRETURN R0 1", 2, false},
    {"upvalue in range",
     ".function main\nCLOSURE R0 f\nMOVE R0 R0\nRETURN R0 1\n"
     ".function f upvalues=1\nGETUPVAL R0 U0\nSETUPVAL R0 U0\nRETURN R0 1\n.end\n.end\n",
     0, true},
    {"upvalue out of range",
     ".function main\nRETURN R0 1\n"
     ".function f upvalues=1\nGETUPVAL R0 U1\nRETURN R0 1\n.end\n.end\n",
     0, false},
    // Globals are named by strings.
    {"GETGLOBAL string", "GETGLOBAL R0 K\"g\"\nSETGLOBAL R0 K\"g\"\nRETURN R0 1", 2, true},
    {"GETGLOBAL number", "GETGLOBAL R0 K1\nRETURN R0 1", 2, false},
    {"SETGLOBAL nil", "SETGLOBAL R0 Knil\nRETURN R0 1", 2, false},
    // CONCAT.
    {"CONCAT run", "CONCAT R0 R0 R1\nRETURN R0 1", 2, true},
    {"CONCAT empty run", "CONCAT R0 R1 R1\nRETURN R0 1", 2, false},
    {"CONCAT to a constant", "CONCAT R0 R0 K\"x\"\nRETURN R0 1", 2, false},
    // Jumps.
    {"jump to itself", "JMP -1\nRETURN R0 1", 2, true},
    {"jump past the end", "JMP 1\nRETURN R0 1", 2, false},
    {"jump before the start", "JMP -2\nRETURN R0 1", 2, false},
    {"subroutine jump past the end", "GOSUB 1\nRETURN R0 1", 2, false},
    // Calls.
    {"CALL arguments fit", "CALL R0 3 1\nRETURN R0 1", 3, true},
    {"CALL arguments overflow", "CALL R1 3 1\nRETURN R0 1", 3, false},
    {"CALL results fit", "CALL R0 1 4\nRETURN R0 1", 3, true},
    {"CALL results overflow", "CALL R1 1 4\nRETURN R0 1", 3, false},
    {"TAILCALL arguments overflow", "TAILCALL R1 3 1\nRETURN R0 1", 3, false},
    {"CALLERR results overflow", "CALLERR R1 1 4\nRETURN R0 1", 3, false},
    {"TAILCALLERR arguments overflow", "TAILCALLERR R2 2 0\nRETURN R0 0", 3, false},
    {"open CALL before an open RETURN", "CALL R0 1 0\nRETURN R0 0", 2, true},
    {"open CALL before an open CALL", "CALL R0 1 0\nCALL R0 0 1\nRETURN R0 1", 2, true},
    {"open CALL before SETLISTO", "CALL R1 1 0\nSETLISTO R0 0\nRETURN R0 1", 2, true},
    {"open CALL before a closed RETURN", "CALL R0 1 0\nRETURN R0 1", 2, false},
    {"open CALL before a move", "CALLERR R0 1 0\nMOVE R0 R0\nRETURN R0 0", 2, false},
    // Returns: C = 1 is the subroutine return; every other C is read as a
    // function return and gets its check.
    {"RETURN results fit", "RETURN R1 3", 3, true},
    {"RETURN results overflow", "RETURN R2 3", 3, false},
    {"RETURN with C = 2 overflows", "RETURN R2 3 2\nRETURN R0 1", 3, false},
    {"RETURN with C = 2 fits", "RETURN R1 3 2\nRETURN R0 1", 3, true},
    {"subroutine RETURN", "RETURN R2 3 1\nRETURN R0 1", 3, true},
    // SETLIST.
    {"SETLIST block fits", "SETLIST R0 2\nRETURN R0 1", 4, true},
    {"SETLIST block overflows", "SETLIST R0 3\nRETURN R0 1", 4, false},
    {"SETLIST second block", "SETLIST R0 32\nRETURN R0 1", 4, true},
    // CLOSURE.
    {"CLOSURE of a nested function",
     ".function main\nCLOSURE R0 f\nRETURN R0 1\n.function f\nRETURN R0 1\n.end\n.end\n", 0, true},
    {"CLOSURE of a missing function",
     ".function main\nCLOSURE R0 1\nRETURN R0 1\n.function f\nRETURN R0 1\n.end\n.end\n", 0, false},
    {"CLOSURE upvalue from GETUPVAL",
     ".function main\nCLOSURE R0 f\nMOVE R0 R1\nRETURN R0 1\n"
     ".function f upvalues=1\nCLOSURE R0 g\nGETUPVAL R0 U0\nRETURN R0 1\n"
     ".function g upvalues=1\nRETURN R0 1\n.end\n.end\n.end\n",
     0, true},
    {"CLOSURE upvalue from another opcode",
     ".function main\nCLOSURE R0 f\nLOADNIL R0 R0\nRETURN R0 1\n"
     ".function f upvalues=1\nRETURN R0 1\n.end\n.end\n",
     0, false},
    {"CLOSURE upvalues reach the RETURN",
     ".function main\nCLOSURE R0 f\nMOVE R0 R0\nRETURN R0 1\n"
     ".function f upvalues=2\nRETURN R0 1\n.end\n.end\n",
     0, false},
    // SELF.
    {"SELF fits", "SELF R0 R0 K\"m\"\nRETURN R0 1", 2, true},
    {"SELF overflows", "SELF R1 R0 K\"m\"\nRETURN R0 1", 2, false},
    // Loops: jump targets inside the code and registers inside the frame.
    {"FORLOOP back to itself", "FORLOOP R0 -1\nRETURN R0 1", 3, true},
    {"FORLOOP past the end", "FORLOOP R0 1\nRETURN R0 1", 3, false},
    {"FORLOOP before the start", "FORLOOP R0 -2\nRETURN R0 1", 3, false},
    {"FORLOOP far away", "FORLOOP R0 100000\nRETURN R0 1", 3, false},
    {"FORLOOP step register overflows", "FORLOOP R1 0\nRETURN R0 1", 3, false},
    {"TFORPREP forward", "TFORPREP R0 0\nRETURN R0 1", 2, true},
    {"TFORPREP past the end", "TFORPREP R0 1\nRETURN R0 1", 2, false},
    {"TFORPREP before the start", "TFORPREP R0 -2\nRETURN R0 1", 2, false},
    {"TFORPREP state register overflows", "TFORPREP R1 0\nRETURN R0 1", 2, false},
    {"TFORLOOP call registers fit", "TFORLOOP R0 0 2\nJMP -2\nRETURN R0 1", 8, true},
    {"TFORLOOP call registers overflow", "TFORLOOP R0 0 3\nJMP -2\nRETURN R0 1", 8, false},
    {"TFORLOOP before a move", "TFORLOOP R0 0 0\nMOVE R0 R0\nRETURN R0 1", 8, false},
};

class VerifyTest : public VMTest {};

TEST_F(VerifyTest, EveryRuleAcceptsItsLimitAndRefusesBeyond) {
    for (const VerifyCase& c : CASES) {
        // Names the entry in failures reported from inside the helpers too, where the loop
        // variable is not visible.
        SCOPED_TRACE(c.name);
        // Without ".unchecked" the assembler would refuse the bad entries itself, and the loader's
        // answer would go untested.
        std::string bytes = AssembleOrFail(ChunkText(c) + ".unchecked\n");
        ASSERT_FALSE(bytes.empty());
        // The exact code is compared, so a load that fails for some other reason does not pass as
        // a refusal.
        EXPECT_EQ(LoadBytes(L, bytes), c.ok ? 0 : ERR_BADBYTECODE);
        // An accepted chunk leaves its main function on the stack; clearing it starts each entry
        // from the same height.
        SetStackTop(L, 0);
    }
}

// The assembler, written from the format on its own, refuses exactly the
// code the loader refuses, so a script never assembles only to fail later.
TEST_F(VerifyTest, TheAssemblerRefusesWhatTheLoaderRefuses) {
    for (const VerifyCase& c : CASES) {
        // The same text as in the test above but without ".unchecked", so the assembler's check is
        // on. A mismatch does not stop the loop, and one run lists them all.
        vcAsmResult r = AssembleVcb(ChunkText(c), "test.vcs");
        EXPECT_EQ(r.ok(), c.ok) << c.name << "\n" << r.ErrorText();
    }
}

TEST_F(VerifyTest, LineInfoCountMatchesTheCode) {
    // Two instructions with line info for one: the record is spliced because
    // the assembler only writes complete line info.
    std::string bytes = AssembleOrFail(".byteorder big\n.function main\nMOVE R0 R0\nRETURN R0 1\n.end\n");
    const size_t atLineInfo = VCB_HEADER_SIZE + 4 + 4 + 4;  // no source, line defined, four bytes
    // Confirms that the offset points at a zero line count. If the layout changed, the splices
    // below would overwrite some other field and prove nothing.
    ASSERT_EQ(bytes.substr(atLineInfo, 4), std::string(4, '\0'));
    std::string one = bytes;
    one.replace(atLineInfo, 4, std::string("\0\0\0\1\0\0\0\7", 8));
    EXPECT_EQ(LoadBytes(L, one), ERR_BADBYTECODE);
    std::string two = bytes;
    two.replace(atLineInfo, 4, std::string("\0\0\0\2\0\0\0\7\0\0\0\10", 12));
    // Has to stop the test on failure, as TopProto needs a loaded function on the stack.
    ASSERT_EQ(LoadBytes(L, two), 0);
    EXPECT_EQ(TopProto(L)->lineInfo[1], 8);
}

TEST_F(VerifyTest, TargetRegisterFindsItsLastWriter) {
    // The instructions have indices 0 to 5, with the jump leading from 0 to 5. The four in between
    // do not run but can still be probed. SELF R4 writes R4 and R5, so a stack of 6 is just
    // enough.
    std::string bytes = AssembleOrFail(R"(
.function main maxstack=6
    JMP @skip
    LOADK R0 K"a"
    LOADNIL R2 R3
    SELF R4 R0 K"m"
    CALL R1 1 2
skip:
    RETURN R0 1
.end
)");
    ASSERT_EQ(LoadBytes(L, bytes), 0);
    const vcProto* p = TopProto(L);
    struct Probe {
        // The walk stops before this instruction and does not count what it writes: with lastPc 4
        // the answer for R5 is SELF at 3, although the CALL at 4 overwrites R5 as well.
        int lastPc;
        int reg;
        // When nothing on the path writes the register, the answer is the function's final RETURN,
        // here index 5. That is also the result for register 6, which lies outside the frame.
        int writerPc;
    } probes[] = {
        {2, 0, 1},   // the jump leads past lastPc: not followed
        {5, 0, 5},   // followed to the RETURN: nothing written on the way
        {3, 3, 2},   // LOADNIL covers R2..R3
        {4, 5, 3},   // SELF writes A + 1
        {4, 4, 3},   // and A
        {5, 6, 5},
    };
    // Without the jump the walk reaches every instruction.
    for (const Probe& probe : probes) {
        SCOPED_TRACE("lastPc " + std::to_string(probe.lastPc) + " reg " + std::to_string(probe.reg));
        uint32_t writer = 0;
        ASSERT_TRUE(VerifyCode(p, probe.lastPc, probe.reg, &writer));
        // VerifyCode hands back the instruction word, not its index. Comparing words is enough
        // because the six instructions all differ.
        EXPECT_EQ(writer, p->code[probe.writerPc]);
    }
    EXPECT_TRUE(CheckCode(p));
}

// C = 2 asks for one result, in R1, yet the call counts as the writer of R3 too: the called
// function may use the registers from A upwards, so what LOADK put there cannot be relied on
// afterwards.
TEST_F(VerifyTest, CallsWriteEveryRegisterFromA) {
    std::string bytes = AssembleOrFail(R"(
.function main maxstack=6
    LOADK R3 K"a"
    CALL R1 1 2
    RETURN R0 1
.end
)");
    ASSERT_EQ(LoadBytes(L, bytes), 0);
    const vcProto* p = TopProto(L);
    uint32_t writer = 0;
    ASSERT_TRUE(VerifyCode(p, 2, 3, &writer));
    EXPECT_EQ(writer, p->code[1]);
    // R0 lies below the call's A and nothing writes it, so the answer falls back to the final
    // RETURN at index 2.
    ASSERT_TRUE(VerifyCode(p, 2, 0, &writer));
    EXPECT_EQ(writer, p->code[2]);
}

}  // namespace
