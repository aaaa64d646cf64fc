/*
 * Exercises the assembler and disassembler for VCB chunks, along with the helpers that pack and
 * unpack instruction words. Source text goes through Assemble, or through AssembleAsAsked when the
 * player's checks have to be off; MainOf then parses the bytes back into a structure, and Word
 * cuts out the last instruction. The tests compare parsed fields, exact bytes or exact error
 * texts. Round trips tie the two directions together: what the disassembler prints must assemble
 * to the bytes it came from. The tests share nothing but constant sources and byte listings, so
 * they can run in any order.
 */
#include "vcasm/vcasm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "vcasm/chunk.h"
#include "vcasm/opcodes.h"
#include "vcasm/syntax.h"

namespace {

// "1B 56 43 42" -> bytes
std::string HexPairs(std::string_view hex) {
    std::string out;
    // The index moves inside the body, by one for a space and by two for a pair. Because pairs are
    // read by position, adjacent string literals may join without a space between them.
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        // stoi throws when a pair does not start with a hex digit, so a typing error in a listing
        // fails the test instead of passing as a zero.
        out.push_back(char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Assembles text that is expected to be valid. EXPECT is used because ASSERT cannot return from a
// function that has a result; after a failure the caller still gets the bytes, which are empty
// when there were errors.
std::string Assemble(const std::string& text) {
    vcAsmResult r = AssembleVcb(text, "t.vcs");
    EXPECT_TRUE(r.ok()) << r.ErrorText() << "in:\n" << text;
    return r.bytes;
}

// For tests of the encoding: the code is written as asked, also where the
// player would refuse it.
std::string AssembleAsAsked(const std::string& text) { return Assemble(text + ".unchecked\n"); }

// Assembles the text and reads the bytes back, so the fields a test looks at have passed through
// the file format and not just through the assembler's memory. The player's checks are off, which
// lets tests use jumps or registers that would otherwise be refused.
vcAsmProto MainOf(const std::string& text) {
    vcAsmChunk chunk;
    std::string error;
    EXPECT_TRUE(ReadAsmChunk(AssembleAsAsked(text), &chunk, &error)) << error;
    return chunk.main;
}

// The single instruction word of a one-instruction big-endian function.
uint32_t Word(const std::string& instructions) {
    // The instruction words come last in a function, so with a single function the final four
    // bytes are its last instruction. Big-endian order is forced so that the loop below can join
    // them the same way on each host.
    std::string bytes = AssembleAsAsked(".byteorder big\n.function m maxstack=2\n" + instructions + "\n.end\n");
    // Without this check, size() - 4 would wrap around for the empty result of a failed assembly.
    if (bytes.size() < 4) return 0;
    uint32_t w = 0;
    // Each step shifts the earlier bytes up by eight: 00 00 80 22 becomes 0x00008022. The cast to
    // uint8_t stops 0x80 from being sign-extended over the higher bits.
    for (size_t i = bytes.size() - 4; i < bytes.size(); ++i) w = w << 8 | uint8_t(bytes[i]);
    return w;
}

// The smallest program used here: one function, one instruction and a source name.
const char* const EXAMPLE_SOURCE =
    ".byteorder big\n"
    ".function main source=\"=test\"\n"
    "    RETURN R0 1\n"
    ".end\n";

// Layout of the 67 bytes: 21 of header (signature, byte order, eight size bytes, test number), the
// source with its size, a line number, four single bytes ending in the stack size 2, five empty
// lists of four bytes each, then the instruction count and the one word. The size 6 for "=test"
// includes the NUL. The tests on damaged chunks rely on these offsets.
const char* const EXAMPLE_BYTES =
    "1B 56 43 42  00  04 04 04 06 08 09 09 08  41 7D F5 E7 68 93 09 B6"
    "00 00 00 06 3D 74 65 73 74 00  00 00 00 00  00 00 00 02"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 01  00 00 80 22";

TEST(Vcasm, SmallestChunkIsProducedByteForByte) {
    std::string bytes = Assemble(EXAMPLE_SOURCE);
    EXPECT_EQ(bytes.size(), 67u);
    EXPECT_EQ(bytes, HexPairs(EXAMPLE_BYTES));
    vcDisasmResult d = DisassembleVcb(bytes);
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(Assemble(d.text), bytes) << d.text;
}

// Checks what each directive changes. Byte order reverses the test number, the sizes, the counts
// and the instruction word, but not the four single bytes ahead of the lists, which read 00 00 00
// 02 either way. An 8-byte size widens the length of the source string and leaves the counts at
// four bytes. The last case swaps the two directives to show that their order does not matter.
TEST(Vcasm, HeaderVariantsFollowTheAnnouncedByteOrderAndSizeWidth) {
    struct Case {
        const char* directives;
        const char* bytes;
    } cases[] = {
        {".byteorder little\n",
         "1B 56 43 42  01  04 04 04 06 08 09 09 08  B6 09 93 68 E7 F5 7D 41"
         "06 00 00 00 3D 74 65 73 74 00  00 00 00 00  00 00 00 02"
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
         "01 00 00 00  22 80 00 00"},
        {".byteorder big\n.sizet 8\n",
         "1B 56 43 42  00  04 08 04 06 08 09 09 08  41 7D F5 E7 68 93 09 B6"
         "00 00 00 00 00 00 00 06 3D 74 65 73 74 00  00 00 00 00  00 00 00 02"
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
         "00 00 00 01  00 00 80 22"},
        {".sizet 8\n.byteorder little\n",
         "1B 56 43 42  01  04 08 04 06 08 09 09 08  B6 09 93 68 E7 F5 7D 41"
         "06 00 00 00 00 00 00 00 3D 74 65 73 74 00  00 00 00 00  00 00 00 02"
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
         "01 00 00 00  22 80 00 00"},
    };
    for (const Case& c : cases) {
        std::string text = std::string(c.directives) + ".function main source=\"=test\"\n RETURN R0 1\n.end\n";
        std::string bytes = Assemble(text);
        EXPECT_EQ(bytes, HexPairs(c.bytes)) << c.directives;
        vcDisasmResult d = DisassembleVcb(bytes);
        ASSERT_TRUE(d.ok()) << d.error;
        EXPECT_EQ(Assemble(d.text), bytes) << d.text;
    }
}

TEST(Vcasm, DefaultByteOrderIsTheHosts) {
    std::string bytes = Assemble(".function main\n RETURN R0 1\n.end\n");
    ASSERT_GT(bytes.size(), 4u);
    const uint16_t probe = 1;
    // A little-endian host stores the low byte of 1 first, so the first byte of the probe is 1
    // there and 0 on a big-endian host.
    bool hostLittle = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    // Offset 4, right behind the signature, holds the byte-order mark: 1 for little-endian, 0 for
    // big-endian.
    EXPECT_EQ(bytes[4], hostLittle ? 1 : 0);
}

// The opcode fills the low 6 bits, C the next 9, B the 9 above and A the top 8. Constants in B and
// C are numbered from 250, so ADD R2 R0 K"x" is 2 << 24 | 250 << 6 | 11 = 0x02003E8B. A bare 250
// gives the same word, commas and letter case make no difference, and operands left out count as
// zero.
TEST(Vcasm, InstructionWordsEncodeTheFields) {
    struct Case {
        const char* text;
        // Jumps store the offset plus 8388607 in 24 bits above the opcode: JMP 0 is 0x7FFFFF << 6
        // | 27 = 0x1FFFFFDB, and JMP -1 is one step lower, 0x1FFFFF9B. GOSUB is the same word with
        // the top bit set. FORLOOP and TFORPREP work alike with 18 bits and a bias of 131071, so
        // 131072 is the largest offset and gives 0x3FFFF.
        uint32_t word;
    } cases[] = {
        {"RETURN R0 1", 0x00008022},
        {"LOADK R1 K\"x\"", 0x01000001},
        {"ADD R2 R0 K\"x\"", 0x02003E8B},
        {"ADD R2, R0, K\"x\"", 0x02003E8B},
        {"add r2 r0 250", 0x02003E8B},
        {"JMP 0", 0x1FFFFFDB},
        {"JMP @next\nnext:", 0x1FFFFFDB},
        {"JMP -1", 0x1FFFFF9B},
        {"self: JMP @self", 0x1FFFFF9B},
        {"GOSUB 0", 0x9FFFFFDB},
        {"gosub @next\nnext:", 0x9FFFFFDB},
        {"JMP", 0x1FFFFFDB},
        {"MOVE R255 R511", EncodeAsmABC(VCASM_OP_MOVE, 255, 511, 0)},
        {"GETUPVAL R3 U7", EncodeAsmABC(VCASM_OP_GETUPVAL, 3, 7, 0)},
        {"EQ 1 K\"a\" K\"b\"", EncodeAsmABC(VCASM_OP_EQ, 1, 250, 251)},
        {"LOADK R0 262143", EncodeAsmABx(VCASM_OP_LOADK, 0, 262143)},
        {"FORLOOP R4 -131071", EncodeAsmAsBx(VCASM_OP_FORLOOP, 4, -131071)},
        {"FORLOOP R4 131072", (0x3FFFFu << 6) | VCASM_OP_FORLOOP | (4u << 24)},
        {"TFORPREP R1 @end\nend:", EncodeAsmAsBx(VCASM_OP_TFORPREP, 1, 0)},
        {"JMP 8388608", 0x3FFFFFC0u | VCASM_OP_JMP},
        {"JMP -8388607", VCASM_OP_JMP},
        {"NEWTABLE R1 0x10 2", EncodeAsmABC(VCASM_OP_NEWTABLE, 1, 16, 2)},
        {".word 0xDEADBEEF", 0xDEADBEEF},
        {"CALL R1", EncodeAsmABC(VCASM_OP_CALL, 1, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(Word(c.text), c.word) << c.text;
}

TEST(Vcasm, OpcodeNumbersFollowTheInstructionSet) {
    // The position in this list is the opcode number. RETURN stands at index 34, or 0x22, which is
    // the low part of its word 0x00008022. GOSUB is absent because it shares the number of JMP.
    const char* const names[] = {
        "MOVE", "LOADK", "LOADBOOL", "LOADNIL", "GETUPVAL", "GETGLOBAL", "GETTABLE", "SETGLOBAL",
        "SETUPVAL", "SETTABLE", "NEWTABLE", "ADD", "SUB", "MUL", "DIV", "DIVINT", "MOD", "LSH",
        "RSH", "OR", "AND", "XOR", "POW", "UNM", "NOT", "BNOT", "CONCAT", "JMP", "EQ", "LT", "LE",
        "TEST", "CALL", "TAILCALL", "RETURN", "FORLOOP", "TFORLOOP", "TFORPREP", "SETLIST",
        "SETLISTO", "CLOSE", "CLOSURE", "SELF", "CALLERR", "TAILCALLERR"};
    // Stops at once on a different count, since each name behind an inserted or removed opcode
    // would then be reported as well.
    ASSERT_EQ(std::size(names), size_t(VCASM_NUM_OPCODES));
    for (uint32_t op = 0; op < std::size(names); ++op) {
        std::string name = names[op];
        // The other names are assembled with no operands at all; the opcode is read from the word,
        // so their values do not matter.
        if (op == VCASM_OP_CLOSURE) name += " R0 0";
        EXPECT_EQ(AsmOp(Word(name)), op) << name;
    }
}

// Spot-checks the table that tells which operands are registers, constants or either. The flags
// are compared as a whole, so a surplus bit fails just like a missing one. CONCAT carries the flag
// for a constant in C although the checks for the player refuse one there; the table alone does
// not decide what is accepted.
TEST(Vcasm, ModeTableMatchesTheInstructionSet) {
    struct Case {
        int op;
        vcAsmFormat format;
        unsigned flags;
    } cases[] = {
        {VCASM_OP_MOVE, VCASM_ABC, VCASM_BREG | VCASM_SETSA},
        {VCASM_OP_LOADK, VCASM_ABX, VCASM_SETSA | VCASM_KBX},
        {VCASM_OP_LOADBOOL, VCASM_ABC, VCASM_SETSA},
        {VCASM_OP_GETTABLE, VCASM_ABC, VCASM_BREG | VCASM_CRK | VCASM_SETSA},
        {VCASM_OP_SETGLOBAL, VCASM_ABX, VCASM_KBX},
        {VCASM_OP_SETUPVAL, VCASM_ABC, 0},
        {VCASM_OP_SETTABLE, VCASM_ABC, VCASM_BRK | VCASM_CRK},
        {VCASM_OP_POW, VCASM_ABC, VCASM_BRK | VCASM_CRK | VCASM_SETSA},
        {VCASM_OP_CONCAT, VCASM_ABC, VCASM_BREG | VCASM_CRK | VCASM_SETSA},
        {VCASM_OP_JMP, VCASM_J24, 0},
        {VCASM_OP_LE, VCASM_ABC, VCASM_BRK | VCASM_CRK | VCASM_TEST},
        {VCASM_OP_TEST, VCASM_ABC, VCASM_BREG | VCASM_SETSA | VCASM_TEST},
        {VCASM_OP_FORLOOP, VCASM_ASBX, 0},
        {VCASM_OP_TFORLOOP, VCASM_ABC, VCASM_TEST},
        {VCASM_OP_TFORPREP, VCASM_ASBX, 0},
        {VCASM_OP_SETLISTO, VCASM_ABX, 0},
        {VCASM_OP_CLOSURE, VCASM_ABX, VCASM_SETSA},
        {VCASM_OP_SELF, VCASM_ABC, VCASM_BREG | VCASM_CRK | VCASM_SETSA},
        {VCASM_OP_TAILCALLERR, VCASM_ABC, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VCASM_OPCODES[c.op].format, c.format) << VCASM_OPCODES[c.op].name;
        EXPECT_EQ(VCASM_OPCODES[c.op].flags, c.flags) << VCASM_OPCODES[c.op].name;
    }
}

// A constant written in an operand is looked up among those already present and appended when it
// is new. The order of first use here is "a", 1, nil, "b", -0, 0, which gives the indices 0 to 5.
// K1 and K1.0 share an entry because the comparison is on the bits of the number, and that same
// rule keeps -0 apart from 0.
TEST(Vcasm, ConstantsAreSharedAndIndexedByPosition) {
    vcAsmProto p = MainOf(
        ".function main\n"
        " LOADK R0 K\"a\"\n"
        " LOADK R1 K1\n"
        " LOADK R2 K\"a\"\n"
        " GETGLOBAL R3 Knil\n"
        " ADD R0 K1.0 K\"b\"\n"
        " LOADK R4 K-0\n"
        " LOADK R5 K0\n"
        " RETURN R0 1\n"
        ".end\n");
    // The lines below index the list, so a wrong size has to end the test here.
    ASSERT_EQ(p.constants.size(), 6u);
    EXPECT_EQ(p.constants[0].type, VCASM_CONST_STRING);
    EXPECT_EQ(p.constants[2].type, VCASM_CONST_NIL);
    EXPECT_EQ(p.constants[3].text, "b");
    EXPECT_EQ(AsmBx(p.code[0]), 0u);
    EXPECT_EQ(AsmBx(p.code[1]), 1u);
    EXPECT_EQ(AsmBx(p.code[2]), 0u);
    EXPECT_EQ(AsmBx(p.code[3]), 2u);
    EXPECT_EQ(AsmB(p.code[4]), 251u);  // 1.0 is the same number as 1
    // "b" is constant 3, and 250 + 3 = 253.
    EXPECT_EQ(AsmC(p.code[4]), 253u);
    EXPECT_EQ(AsmBx(p.code[5]), 4u);  // -0 and 0 differ bit for bit
    EXPECT_EQ(AsmBx(p.code[6]), 5u);
}

// The directive appends without looking for an equal entry, which lets a source reproduce a chunk
// that holds duplicates. The two "a" entries take 0 and 1; the operand K"a" then finds the first
// of them, and "c" becomes 2.
TEST(Vcasm, ConstDirectiveAlwaysAddsAnEntry) {
    vcAsmProto p = MainOf(
        ".function main\n .const K\"a\"\n .const K\"a\"\n LOADK R0 K\"a\"\n LOADK R1 K\"c\"\n RETURN R0 1\n.end\n");
    ASSERT_EQ(p.constants.size(), 3u);
    EXPECT_EQ(AsmBx(p.code[0]), 0u);
    EXPECT_EQ(AsmBx(p.code[1]), 2u);
}

TEST(Vcasm, StringConstantsTakeEveryByte) {
    vcAsmProto p = MainOf(".function main\n LOADK R0 K\"a;b, c\\0d\\xFF\\x7f\\n\\t\\r\\\\\\\"\"\n.end\n");
    ASSERT_EQ(p.constants.size(), 1u);
    // The length 15 is given because the text contains a NUL. The semicolon and the commas show
    // that comment and operand separators lose their meaning inside quotes.
    EXPECT_EQ(p.constants[0].text, std::string("a;b, c\0d\xFF\x7F\n\t\r\\\"", 15));
}

// Numbers are compared as bit patterns, because == would treat -0 and 0 as equal and a NaN as
// different from itself. The bits: form covers NaN patterns that have no decimal spelling.
TEST(Vcasm, NumberConstantsReadBitExactly) {
    struct Case {
        const char* text;
        uint64_t bits;
    } cases[] = {
        {"3.5", 0x400C000000000000ull},
        {"-2", 0xC000000000000000ull},
        {"0x1F", 0x403F000000000000ull},
        {"-0", 0x8000000000000000ull},
        {"inf", 0x7FF0000000000000ull},
        {"-inf", 0xFFF0000000000000ull},
        {"nan", 0x7FF8000000000000ull},
        {"0x1p-1074", 1},
        {"4.9406564584124654e-324", 1},
        {"31415926.535897933", 0x417DF5E7689309B6ull},
        {"bits:0x7FF0000000000001", 0x7FF0000000000001ull},
    };
    for (const Case& c : cases) {
        uint64_t bits = 0;
        EXPECT_TRUE(ParseAsmNumber(c.text, &bits)) << c.text;
        EXPECT_EQ(bits, c.bits) << c.text;
    }
    // The whole text must be a number in the accepted spelling: blanks at either end, the long
    // form "infinity", a NaN with a payload, and a bits: value without its full 16 digits are
    // turned down.
    for (const char* bad : {"", "x", "1.2.3", "infinity", "nan(1)", " 1", "1 ", "bits:0x12", "0x"}) {
        uint64_t bits;
        EXPECT_FALSE(ParseAsmNumber(bad, &bits)) << bad;
    }
    // Values where a formatter easily loses a bit: 0.1 and 1e23 have no exact binary form,
    // 0x4330000000000001 is 2^52 + 1, and the rest include the largest and smallest positive
    // doubles, -0, and NaNs of different patterns.
    const uint64_t tricky[] = {0x3FB999999999999Aull /*0.1*/, 0x3FD5555555555555ull, 0x7FEFFFFFFFFFFFFFull,
                               1, 0x8000000000000000ull, 0xFFF8000000000000ull, 0x7FF4000000000000ull,
                               0x4330000000000001ull, 0x44B52D02C7E14AF6ull /*1e23*/};
    for (uint64_t bits : tricky) {
        uint64_t back = 0;
        std::string text = FormatAsmNumber(bits);
        EXPECT_TRUE(ParseAsmNumber(text, &back)) << text;
        EXPECT_EQ(back, bits) << text;
    }
    // Besides reading back exactly, the text has to be short: 0.1 must not print as
    // 0.10000000000000001.
    EXPECT_EQ(FormatAsmNumber(0x400C000000000000ull), "3.5");
    EXPECT_EQ(FormatAsmNumber(0x3FB999999999999Aull), "0.1");
}

// An offset is the target minus the position after the jump. JMP at 0 to the label at 4 gives 4 -
// 1 = 3, and FORLOOP at 1 back to 0 gives 0 - 2 = -2.
TEST(Vcasm, JumpOffsetsCountFromTheNextInstruction) {
    vcAsmProto p = MainOf(
        ".function main\n"
        "top:\n"
        " JMP @out\n"          // 0 -> 4: +3
        " FORLOOP R0 @top\n"   // 1 -> 0: -2
        " TFORPREP R3 @top\n"  // 2 -> 0: -3
        " GOSUB @top\n"        // 3 -> 0: -4
        "out:\n"
        " RETURN R0 1\n"
        "end:\n"
        " .local i @top @end\n"
        ".end\n");
    ASSERT_EQ(p.code.size(), 5u);
    EXPECT_EQ(AsmSJ(p.code[0]), 3);
    EXPECT_EQ(AsmG(p.code[0]), 0u);
    EXPECT_EQ(AsmSBx(p.code[1]), -2);
    EXPECT_EQ(AsmSBx(p.code[2]), -3);
    EXPECT_EQ(AsmSJ(p.code[3]), -4);
    // The mark that makes a jump a GOSUB lies outside the offset field, so the -4 above is read
    // the same way as for a plain jump.
    EXPECT_EQ(AsmG(p.code[3]), VCASM_G_GOSUB);
    ASSERT_EQ(p.locals.size(), 1u);
    EXPECT_EQ(p.locals[0].startPc, 0);
    // The ranges of locals hold absolute positions, not offsets. A label behind the last
    // instruction is valid and gives the instruction count, 5.
    EXPECT_EQ(p.locals[0].endPc, 5);
}

// Covers scoping between a function and those inside it. CLOSURE may name a function that appears
// further down, and the index it gets is the function's place in the parent: first is 0 and second
// is 1, whatever order they are used in. The label "again" exists in both main and first without a
// clash.
TEST(Vcasm, NestedFunctionsKeepTheirOwnLabelsLinesAndOrder) {
    vcAsmProto p = MainOf(
        ".function main source=\"@m\"\n"
        ".line 7\n"
        "    CLOSURE R0 second\n"
        "    MOVE 0 R1\n"
        "again:\n"
        "    .function first params=1 upvalues=0 line=3\n"
        "again:\n"
        "        JMP @again\n"
        "        RETURN R0 1\n"
        "    .end\n"
        "    CLOSURE R1 first\n"
        "    JMP @again\n"
        "    .function second line=9 source=\"@other\"\n"
        "        .upvalname x\n"
        "        GETUPVAL R0 U0\n"
        "        RETURN R0 2\n"
        "    .end\n"
        "    RETURN R0 1\n"
        ".end\n");
    ASSERT_EQ(p.protos.size(), 2u);
    EXPECT_EQ(AsmBx(p.code[0]), 1u);
    EXPECT_EQ(AsmBx(p.code[2]), 0u);
    // In main, "again" stands at instruction 2 and the jump at 3, so the offset is 2 - 4 = -2. The
    // lines of the nested function do not count towards main's positions.
    EXPECT_EQ(AsmSJ(p.code[3]), -2);
    EXPECT_EQ(p.lineInfo, (std::vector<int32_t>{7, 7, 7, 7, 7}));
    const vcAsmProto& first = p.protos[0];
    EXPECT_EQ(first.numParams, 1);
    EXPECT_EQ(first.lineDefined, 3);
    EXPECT_FALSE(first.hasSource);
    // A .line given in the parent does not carry over into a nested function.
    EXPECT_TRUE(first.lineInfo.empty());
    EXPECT_EQ(AsmSJ(first.code[0]), -1);
    const vcAsmProto& second = p.protos[1];
    EXPECT_EQ(second.numUpvalues, 1);  // from the names when not given
    EXPECT_EQ(second.source, "@other");
}

// Without maxstack= the value is the highest register touched plus one, and at least 2. CALL R3 4
// 3 uses R3 to R6 for the function and its three arguments, giving 7; CALL R3 2 6 returns five
// values in R3 to R7, giving 8. In EQ 200 R1 R3 the first operand is not a register. Five
// parameters plus vararg take 6, a written maxstack= wins even when too small, and R255 stops at
// 255, the most one byte holds.
TEST(Vcasm, MaxStackIsComputedFromTheRegistersUsed) {
    struct Case {
        const char* code;
        const char* options;
        int maxStack;
    } cases[] = {
        {"RETURN R0 1", "", 2},
        {"MOVE R7 R2", "", 8},
        {"ADD R0 R9 K1", "", 10},
        {"ADD R0 K1 K2", "", 2},
        {"EQ 200 R1 R3", "", 4},
        {"CALL R3 4 3", "", 7},
        {"CALL R3 2 6", "", 8},
        {"RETURN R2 5", "", 6},
        {"FORLOOP R4 0", "", 7},
        {"TFORLOOP R2 0 3", "", 11},
        {"SETLIST R1 33", "", 4},
        {"SELF R5 R0 K\"m\"", "", 7},
        {"LOADNIL R0 R12", "", 13},
        {"JMP 0", "", 2},
        {"RETURN R0 1", "params=5 vararg", 6},
        {"MOVE R7 R2", "maxstack=3", 3},
        {"MOVE R255 R0", "", 255},
    };
    for (const Case& c : cases) {
        vcAsmProto p = MainOf(std::string(".function main ") + c.options + "\n" + c.code + "\n.end\n");
        EXPECT_EQ(p.maxStack, c.maxStack) << c.code << " " << c.options;
    }
}

TEST(Vcasm, LineInfoOnlyWhenALineIsGiven) {
    EXPECT_TRUE(MainOf(".function main\n MOVE R0 R1\n RETURN R0 1\n.end\n").lineInfo.empty());
    EXPECT_EQ(MainOf(".function main\n MOVE R0 R1\n.line -4\n RETURN R0 1\n.end\n").lineInfo,
              (std::vector<int32_t>{0, -4}));
    // Without a number: the line the directive stands on.
    EXPECT_EQ(MainOf(".function main\n.line\n MOVE R0 R1\n\n.line\n RETURN R0 1\n.end\n").lineInfo,
              (std::vector<int32_t>{2, 5}));
}

// Programs that must survive assemble -> disassemble -> assemble unchanged.
const char* const ROUND_TRIP_PROGRAMS[] = {
    // Every opcode.
    ".byteorder big\n"
    ".function main source=\"@all.vcs\" vararg\n"
    ".line 1\n"
    "    MOVE R1 R0\n"
    "    LOADK R2 K\"hello\"\n"
    "    LOADBOOL R3 1 1\n"
    "    LOADNIL R4 R6\n"
    "    GETUPVAL R1 U0\n"
    "    GETGLOBAL R1 K\"print\"\n"
    "    GETTABLE R1 R2 K\"field\"\n"
    "    SETGLOBAL R1 K\"g\"\n"
    "    SETUPVAL R1 U0\n"
    "    SETTABLE R1 K\"k\" K3.5\n"
    "    NEWTABLE R1 3 2\n"
    ".line 2\n"
    "    ADD R1 R2 K1\n"
    "    SUB R1 K2 R2\n"
    "    MUL R1 R2 R3\n"
    "    DIV R1 R2 K0.25\n"
    "    DIVINT R1 R2 K7\n"
    "    MOD R1 K-7 K3\n"
    "    LSH R1 R2 K31\n"
    "    RSH R1 R2 K28\n"
    "    OR R1 R2 R3\n"
    "    AND R1 R2 K255\n"
    "    XOR R1 R2 R3\n"
    "    POW R1 R2 K0.5\n"
    "    UNM R1 R2\n"
    "    NOT R1 R2\n"
    "    BNOT R1 R2\n"
    "    CONCAT R1 R2 R4\n"
    "    EQ 1 R1 K0\n"
    "    JMP @skip\n"
    "    LT 0 R1 R2\n"
    "    JMP @skip\n"
    "    LE 1 K-1 R2\n"
    "    JMP @skip\n"
    "    TEST R1 R2 1\n"
    "    JMP @skip\n"
    "skip:\n"
    "    CALL R1 3 2\n"
    "    CALLERR R1 0 0\n"
    "    TAILCALL R1 2 0\n"
    "    TAILCALLERR R1 0 0\n"
    "loop:\n"
    "    FORLOOP R5 @loop\n"
    "    TFORPREP R7 @tfor\n"
    "tfor:\n"
    "    TFORLOOP R7 0 1\n"
    "    JMP @tfor\n"
    "    SETLIST R1 3\n"
    "    SETLISTO R1 0\n"
    "    CLOSE R0\n"
    "    CLOSURE R9 inner\n"
    "    MOVE 0 R1\n"
    "    GETUPVAL 0 U0\n"
    "    SELF R10 R1 K\"method\"\n"
    ".line 3\n"
    "    GOSUB @sub\n"
    "    RETURN R0 1\n"
    "sub:\n"
    "    RETURN R0 1 1\n"
    "    .word 0xFFFFFFFF\n"
    "    .word 0x5FFFFFDB\n"
    "    .local x @skip @sub\n"
    "    .local \"(for index)\" 0 5\n"
    "    .function inner params=2 line=12\n"
    "        .upvalname a\n"
    "        .upvalname \"b c\"\n"
    "        GETUPVAL R0 U1\n"
    "        RETURN R0 2\n"
    "    .end\n"
    ".end\n",

    // Nesting three deep, sources, little-endian with 8-byte sizes.
    ".byteorder little\n"
    ".sizet 8\n"
    ".function main\n"
    "    CLOSURE R0 a\n"
    "    CLOSURE R1 b\n"
    "    RETURN R0 1\n"
    "    .function a source=\"@a.vcs\" line=1\n"
    "        CLOSURE R0 deep\n"
    "        GETUPVAL 0 U0\n"
    "        RETURN R0 1\n"
    "        .function deep upvalues=1 line=2\n"
    "            .function deeper source=\"\"\n"
    "                RETURN R0 1\n"
    "            .end\n"
    "            CLOSURE R3 deeper\n"
    "            RETURN R0 1\n"
    "        .end\n"
    "    .end\n"
    "    .function b params=255 vararg=7 maxstack=250 upvalues=3 line=2147483647\n"
    "        .upvalname only\n"
    "        RETURN R0 1\n"
    "    .end\n"
    ".end\n",

    // Constants of every type, duplicates, odd numbers and bytes.
    ".function main source=\"\\0x\\xFF\"\n"
    "    .const K\"dup\"\n"
    "    .const K\"dup\"\n"
    "    .const Knil\n"
    "    .const Knil\n"
    "    .const K1\n"
    "    .const K1.0\n"
    "    LOADK R0 K\"dup\"\n"
    "    LOADK R0 1\n"
    "    LOADK R0 3\n"
    "    ADD R0 K1 255\n"
    "    LOADK R0 K\"\"\n"
    "    LOADK R0 K\"\\0\\n\\t\\\\\\\";,\\x01\\x7F\\x80\\xFF\"\n"
    "    LOADK R0 K-0\n"
    "    LOADK R0 K0.1\n"
    "    LOADK R0 K1e308\n"
    "    LOADK R0 K4.9406564584124654e-324\n"
    "    LOADK R0 Kinf\n"
    "    LOADK R0 K-inf\n"
    "    LOADK R0 Knan\n"
    "    LOADK R0 K-nan\n"
    "    LOADK R0 Kbits:0x7FF0000000000001\n"
    "    LOADK R0 Kbits:0xFFFFFFFFFFFFFFFF\n"
    "    LOADK R0 K31415926.535897933\n"
    "    LOADK R0 K123456789012345678\n"
    "    LOADK R0 200\n"
    "    RETURN R0 1\n"
    ".end\n",

    // Wrong code on purpose: out-of-range jumps, registers and indices.
    ".function main maxstack=0\n"
    "    JMP 100\n"
    "    JMP -8388607\n"
    "    FORLOOP R0 -131071\n"
    "    TFORPREP R0 131072\n"
    "    GOSUB -5\n"
    "    MOVE R255 R511\n"
    "    CLOSURE R0 7\n"
    "    LOADK R0 262143\n"
    "    EQ 255 511 511\n"
    "    .local \"\" -1 -2\n"
    ".line -100\n"
    "end:\n"
    "    .local y @end @end\n"
    ".end\n",

    // An empty function and a label past the last instruction.
    ".function main\n.end\n",
    ".function main\n JMP @end\n JMP @end\nend:\n.end\n",
};

// The disassembly of code the player refuses says .unchecked, so it
// assembles back as it stands.
TEST(Vcasm, AssembleDisassembleAssembleIsByteIdentical) {
    // Three conversions per program. The bytes must come back identical, and the second
    // disassembly must equal the first, so the printed form is stable too. An empty result is
    // ruled out first, since two failed assemblies would otherwise compare as equal.
    for (const char* program : ROUND_TRIP_PROGRAMS) {
        std::string bytes = AssembleAsAsked(program);
        ASSERT_FALSE(bytes.empty()) << program;
        vcDisasmResult first = DisassembleVcb(bytes);
        ASSERT_TRUE(first.ok()) << first.error << "\n" << program;
        // The disassembly is assembled without an added .unchecked, so its text must stand on its
        // own.
        std::string again = Assemble(first.text);
        EXPECT_EQ(again, bytes) << first.text;
        vcDisasmResult second = DisassembleVcb(again);
        EXPECT_EQ(second.text, first.text);
    }
}

// Guards the first round-trip program: an opcode missing from it would leave the round trip of
// that instruction untested.
TEST(Vcasm, RoundTripProgramsUseEveryOpcode) {
    std::set<uint32_t> seen;
    bool gosub = false;
    vcAsmProto p = MainOf(ROUND_TRIP_PROGRAMS[0]);
    for (uint32_t w : p.code) {
        seen.insert(AsmOp(w));
        // GOSUB has no opcode of its own, so its presence has to be noticed through the extra bits
        // of a JMP.
        gosub |= AsmOp(w) == VCASM_OP_JMP && AsmG(w) == VCASM_G_GOSUB;
    }
    // Looks up each number instead of comparing the size of the set, because the raw word
    // 0xFFFFFFFF in the program adds 63, which is no opcode.
    for (uint32_t op = 0; op < VCASM_NUM_OPCODES; ++op) EXPECT_TRUE(seen.count(op)) << VCASM_OPCODES[op].name;
    EXPECT_TRUE(gosub);
}

// Names of functions and labels are not kept in a chunk, so the disassembler makes its own: f
// becomes f0, and "top" becomes L4 after its instruction number. The two lines after CLOSURE
// capture upvalues, and their unused first operand prints as 0, not R0.
TEST(Vcasm, DisassemblyReadsLikeTheSource) {
    vcDisasmResult d = DisassembleVcb(AssembleAsAsked(
        ".function main\n"
        "    CLOSURE R0 f\n"
        "    MOVE 0 R2\n"
        "    GETUPVAL 0 U1\n"
        "    ADD R1 R0 K\"k\"\n"
        "top:\n"
        "    GOSUB @top\n"
        "    RETURN R0 1\n"
        "    .function f upvalues=2\n"
        "        RETURN R0 1\n"
        "    .end\n"
        ".end\n"));
    ASSERT_TRUE(d.ok()) << d.error;
    for (const char* line : {"CLOSURE R0 f0\n", "MOVE 0 R2\n", "GETUPVAL 0 U1\n", "ADD R1 R0 K\"k\"\n",
                             "L4:\n", "GOSUB @L4\n", "RETURN R0 1\n", ".const K\"k\"\n",
                             ".function f0 maxstack=2 upvalues=2\n"})
        EXPECT_NE(d.text.find(line), std::string::npos) << line << "\n" << d.text;
}

// One source per message, with the line of the mistake. A missing .end is reported at the
// .function it belongs to, an undefined label at its use, and a duplicate at the second
// definition. Each message is checked as the first error, since one mistake may cause others.
TEST(Vcasm, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {".function main\n FROB R0\n.end\n", "t.vcs:2: unknown mnemonic 'FROB'"},
        {".function main\n MOVE R0 X1\n.end\n", "t.vcs:2: bad operand 'X1'"},
        {".function main\n MOVE R0 @x\n.end\n", "t.vcs:2: bad operand '@x'"},
        {".function main\n LOADK R0 K\"a\\q\"\n.end\n", "t.vcs:2: bad operand 'K\"a\\q\"': unknown escape \\q"},
        {".function main\n LOADK R0 K1.2.3\n.end\n", "t.vcs:2: bad operand 'K1.2.3'"},
        {".function main\n MOVE R256 R0\n.end\n", "t.vcs:2: operand 'R256' out of range 0..255"},
        {".function main\n MOVE R0 R1 R2 R3\n.end\n", "t.vcs:2: too many operands for MOVE"},
        {".function main\n\n JMP @nowhere\n.end\n", "t.vcs:3: undefined label 'nowhere'"},
        {".function main\n .local v @a @b\na:\n.end\n", "t.vcs:2: undefined label 'b'"},
        {".function main\nx:\n RETURN R0 1\nx:\n.end\n", "t.vcs:4: duplicate label 'x'"},
        {".function main\n LOADK R0 K\"open\n.end\n", "t.vcs:2: unterminated string"},
        {".function main\n RETURN R0 1\n", "t.vcs:1: missing .end for function 'main'"},
        {".function main\n .function f\n .end\n", "t.vcs:1: missing .end for function 'main'"},
        {".end\n", "t.vcs:1: .end without .function"},
        {"MOVE R0 R1\n", "t.vcs:1: instruction outside a .function"},
        {".function main\n CLOSURE R0 g\n.end\n", "t.vcs:2: undefined function 'g'"},
        {".function main\n .function f\n RETURN R0 1\n .end\n .function f\n RETURN R0 1\n .end\n RETURN R0 1\n.end\n",
         "t.vcs:5: duplicate function name 'f'"},
        {".function main\n RETURN R0 1\n.end\n.function other\n RETURN R0 1\n.end\n",
         "t.vcs:4: only one top-level function is allowed"},
        {".function main spare=1\n.end\n", "t.vcs:1: unknown .function option 'spare=1'"},
        {".function main\n .bogus\n.end\n", "t.vcs:2: unknown directive '.bogus'"},
        {".function main\n .byteorder big\n.end\n", "t.vcs:2: .byteorder is only allowed outside functions"},
        {".sizet 2\n.function main\n.end\n", "t.vcs:1: .sizet must be 4 or 8"},
        {"; nothing\n", "t.vcs:1: no .function in input"},
    };
    for (const Case& c : cases) {
        vcAsmResult r = AssembleVcb(c.text, "t.vcs");
        EXPECT_FALSE(r.ok()) << c.text;
        // A failed assembly must hand out no bytes, so a caller cannot write a half-finished chunk
        // by mistake.
        EXPECT_TRUE(r.bytes.empty());
        ASSERT_FALSE(r.errors.empty()) << c.text;
        EXPECT_EQ(r.errors[0], c.error) << c.text;
    }
}

// What the player's loader would refuse ("Bad bytecode!", no line) is
// refused here, at its line, with what to write instead; .unchecked writes
// it anyway.
TEST(Vcasm, RefusesWhatThePlayerRefusesAtItsLine) {
    std::string manyConstants;
    // Fills the places 0 to 261, the last ones that B and C can reach, so that the next new
    // constant becomes number 262.
    for (int i = 0; i < 262; ++i) manyConstants += " .const K" + std::to_string(i) + "\n";
    struct Case {
        std::string body;  // of the main function, from line 2
        // The numbers in the messages follow from the code: CALL R248 4 1 needs three registers
        // behind R248 and so reaches R251, and JMP 5 at instruction 0 lands at 0 + 1 + 5 = 6 while
        // the function has two instructions.
        std::string error;
    } cases[] = {
        {" MOVE R2 R251\n", "t.vcs:2: R251 does not exist: a function has the registers R0 ... R249"},
        {" MOVE R250 R0\n", "t.vcs:2: R250 does not exist: a function has the registers R0 ... R249"},
        {" LOADK R1 K\"x\"\n CONCAT R2 R1 K\"y\"\n",
         "t.vcs:3: CONCAT joins the registers from B to C, so C must be a register after B (it takes no "
         "constant): load the pieces into registers in a row first, with LOADK for a constant"},
        {" CONCAT R2 R1 R1\n",
         "t.vcs:2: CONCAT joins the registers from B to C, so C must be a register after B (it takes no "
         "constant): load the pieces into registers in a row first, with LOADK for a constant"},
        {" CALL R248 4 1\n",
         "t.vcs:2: this instruction reaches R251, but a function has only the registers R0 ... R249: use lower "
         "registers"},
        {" EQ 1 R0 K0\n MOVE R0 R0\n",
         "t.vcs:2: EQ must be followed by a JMP (and an instruction after that): it decides whether the jump "
         "is taken"},
        {" GETGLOBAL R0 K1\n", "t.vcs:2: a global is named by a string constant: write K\"name\""},
        {" JMP 5\n",
         "t.vcs:2: the jump lands at instruction 6, outside the function's 2 instructions: jump to a label "
         "before an instruction"},
        {" GETUPVAL R0 U0\n",
         "t.vcs:2: U0 does not exist: the function has 0 upvalues (give upvalues=N or .upvalname lines)"},
        {" CALL R0 1 0\n",
         "t.vcs:2: CALL with C = 0 keeps every result: the next instruction must take them (a CALL or RETURN "
         "with B = 0, or SETLISTO); give C = results + 1 otherwise"},
        {" CLOSURE R0 f\n .function f upvalues=1\n RETURN R0 1\n .end\n",
         "t.vcs:2: the function has 1 upvalues: CLOSURE must be followed by 1 MOVE (a register) or GETUPVAL (an "
         "upvalue) lines, one each"},
    };
    for (const Case& c : cases) {
        // The added RETURN keeps the complaint about a missing final RETURN out of these cases. It
        // also serves as the following instruction where a case needs one, such as the CALL whose
        // open results are not taken.
        const std::string text = ".function main\n" + c.body + " RETURN R0 1\n.end\n";
        vcAsmResult r = AssembleVcb(text, "t.vcs");
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.errors[0], c.error) << text;
        // The same text must pass with .unchecked, which shows that these are checks for the
        // player and not limits of the encoding.
        EXPECT_TRUE(AssembleVcb(text + ".unchecked\n", "t.vcs").ok()) << text;
    }
    // B and C have 9 bits: no file can write constant 262 there.
    const std::string far =
        ".function main\n" + manyConstants + " ADD R0 R0 K\"new\"\n RETURN R0 1\n.end\n.unchecked\n";
    vcAsmResult r = AssembleVcb(far, "t.vcs");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.errors[0],
              "t.vcs:264: constant K\"new\" is the function's constant 262, but B and C reach only constants 0 ... "
              "261: load it into a register with LOADK first (LOADK reaches every constant)");
    // Refusals about the function as a whole name its first or last line.
    struct WholeCase {
        const char* text;
        const char* error;
    } whole[] = {
        {".function main\n MOVE R0 R0\n.end\n",
         "t.vcs:3: a function must end with RETURN: add RETURN R0 1 before its .end"},
        {".function main upvalues=1\n RETURN R0 1\n.end\n",
         "t.vcs:1: the main function has no upvalues: remove upvalues=1"},
        {".function main maxstack=2\n MOVE R3 R0\n RETURN R0 1\n.end\n",
         "t.vcs:2: A = R3 is outside the function's registers (maxstack=2: R0 ... R1): raise maxstack= or use "
         "a lower register"},
        {".function main\n RETURN R0 1\n .function f upvalues=2\n .upvalname a\n RETURN R0 1\n .end\n.end\n",
         "t.vcs:3: upvalues=2 but 1 .upvalname lines: give one name per upvalue, or none"},
    };
    // The missing RETURN is reported at the .end, and a wrong upvalue count at the .function line
    // of the function concerned. The register beyond a written maxstack= still gets the line of
    // its instruction.
    for (const WholeCase& c : whole) {
        vcAsmResult r = AssembleVcb(c.text, "t.vcs");
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.errors[0], c.error) << c.text;
    }
}

TEST(Vcasm, NestingIsBounded) {
    std::string ok, deep;
    for (int i = 0; i <= 200; ++i) ok += ".function f" + std::to_string(i) + "\n";
    for (int i = 0; i <= 200; ++i) ok += " RETURN R0 1\n.end\n";
    vcAsmResult r = AssembleVcb(ok, "t.vcs");
    ASSERT_TRUE(r.ok()) << r.ErrorText();
    // The disassembler has to accept the same depth, or a chunk the assembler writes could not be
    // read back.
    EXPECT_TRUE(DisassembleVcb(r.bytes).ok());
    for (int i = 0; i <= 201; ++i) deep += ".function f\n";
    for (int i = 0; i <= 201; ++i) deep += ".end\n";
    r = AssembleVcb(deep, "t.vcs");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.errors[0], "t.vcs:202: functions nested too deeply");
}

TEST(Vcasm, ErrorsAreAllReportedInLineOrder) {
    vcAsmResult r = AssembleVcb(".function main\n JMP @later\n FROB\n MOVE R0 Q\n.end\n", "f.vcs");
    ASSERT_EQ(r.errors.size(), 3u) << r.ErrorText();
    EXPECT_EQ(r.errors[0], "f.vcs:2: undefined label 'later'");
    EXPECT_EQ(r.errors[1], "f.vcs:3: unknown mnemonic 'FROB'");
    EXPECT_EQ(r.errors[2], "f.vcs:4: bad operand 'Q'");
    EXPECT_EQ(r.ErrorText(), r.errors[0] + "\n" + r.errors[1] + "\n" + r.errors[2] + "\n");
}

// Each case changes one byte of the 67-byte example. The message gives the place where reading
// failed, which may lie before or behind the changed byte: a wrong last byte of the test number
// (20) is reported at the number's start, 13, and a bad count at 39 is reported at 43, once its
// four bytes have been read.
TEST(Vcasm, DisassemblerRefusesWhatItCannotReproduce) {
    std::string good = HexPairs(EXAMPLE_BYTES);
    struct Case {
        size_t offset;
        char value;
        const char* error;
    } cases[] = {
        {0, 0x1C, "offset 0: bad signature"},
        {4, 2, "offset 4: byte-order byte 2 is neither 0 nor 1"},
        {5, 8, "offset 5: unsupported size byte 8"},
        {6, 5, "offset 6: unsupported size byte 5"},
        {20, 0, "offset 13: test number is not 31415926.535897933"},
        {30, 'x', "offset 25: string not ending in NUL"},
        {24, 0x30, "offset 25: unexpected end of chunk"},
        {39, 1, "offset 43: count 16777216 runs past the end"},
        {39, char(0x80), "offset 43: negative count -2147483648"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that the changes do not add up.
        std::string bytes = good;
        bytes[c.offset] = c.value;
        vcDisasmResult d = DisassembleVcb(bytes);
        EXPECT_EQ(d.error, c.error) << c.offset;
        EXPECT_TRUE(d.text.empty());
    }
    vcDisasmResult extra = DisassembleVcb(good + "!");
    // Input behind the main function is an error because the text has no way to show it, and
    // assembling that text would lose the byte.
    EXPECT_EQ(extra.error, "offset 67: 1 bytes after the main function");
}

// A rich chunk cut or corrupted anywhere fails cleanly or shows exactly.
TEST(Vcasm, DisassemblerSurvivesDamagedChunks) {
    std::string bytes = AssembleAsAsked(ROUND_TRIP_PROGRAMS[0]);
    // A shorter prefix must be refused at each length, the empty one included, since the main
    // function ends exactly at the last byte.
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(DisassembleVcb(bytes.substr(0, n)).ok()) << n;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Flips the lowest bit, the highest bit and then all eight, which gives off-by-one values,
        // sign changes and large jumps in sizes and counts.
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            std::string damaged = bytes;
            damaged[i] = char(uint8_t(damaged[i]) ^ flip);
            vcDisasmResult d = DisassembleVcb(damaged);
            // Damage may still leave a readable chunk, for example a changed letter in a string.
            // The disassembly must then describe the damaged bytes exactly; a refusal is equally
            // acceptable.
            if (d.ok()) {
                EXPECT_EQ(Assemble(d.text), damaged) << i << "\n" << d.text;
            }
        }
    }
}

}  // namespace
