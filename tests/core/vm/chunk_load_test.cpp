/*
 * Tests the bytecode loader with good, cut and damaged chunks. Most inputs come from the
 * assembler; the smallest chunk is also written out by hand, so that loader and assembler are not
 * merely checked against each other. LoadBytes feeds a chunk to the loader in blocks of a chosen
 * size, and on success the function lies on top of the stack. A failed load must return the
 * expected code, leave the stack as it was and keep no memory. Damaged chunks are made by
 * overwriting bytes at known offsets, so those offsets depend on the layout of the smallest chunk.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chunk_fixture.h"
#include "core/vm/chunk.h"
#include "core/vm/gc.h"
#include "core/vm/opcodes.h"
#include "core/vm/testing.h"

namespace {

// The smallest useful chunk, big-endian: a main function that returns nothing.
const std::string SMALLEST_BIG = std::string(
    "\x1B" "VCB" "\x00" "\x04\x04\x04\x06\x08\x09\x09\x08"
    "\x41\x7D\xF5\xE7\x68\x93\x09\xB6"
    "\x00\x00\x00\x06" "=test\x00"
    "\x00\x00\x00\x00"
    "\x00\x00\x00\x02"
    "\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00"
    "\x00\x00\x00\x01"
    "\x00\x00\x80\x22", 67);

const char* SMALLEST_SOURCE = R"(
.function main maxstack=2 source="=test"
    RETURN R0 1
.end
)";

// Gives the same function in any of the four forms. Only the encoding differs, so all of them must
// load to equal prototypes.
std::string Smallest(const char* byteorder, int sizet) {
    return AssembleOrFail(std::string(".byteorder ") + byteorder + "\n.sizet " + std::to_string(sizet) +
                          "\n" + SMALLEST_SOURCE);
}

// Constants of every kind, locals, upvalue names, line info and a nested
// function that inherits its source.
const char* RICH_SOURCE = R"(
.function main source="@rich.vcs" maxstack=6
.line 1
    LOADK R0 K"hello\0world"
    LOADK R1 K3.25
.line 2
    CLOSURE R2 inner
    MOVE R0 R0
    GETGLOBAL R3 K"print"
    MOVE R4 R2
    CALL R3 2 1
last:
    RETURN R0 1
.local x 0 @last
.const Knil
.function inner params=1 line=2
.upvalname x
    GETUPVAL R1 U0
    ADD R1 R1 K1
    RETURN R1 2
.end
.end
)";

// Overwrites and does not insert, so offsets after the patch stay valid. A single zero byte has to
// be passed as std::string(1, '\0'), because a literal converted to a view ends at its first zero.
std::string Patch(std::string bytes, size_t offset, std::string_view with) {
    bytes.replace(offset, with.size(), with);
    return bytes;
}

// Puts the highest byte first whatever the host's order is: 6 becomes 00 00 00 06. The list of
// chars keeps zero bytes, which a C string would not.
std::string Big32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Big64(uint64_t v) { return Big32(uint32_t(v >> 32)) + Big32(uint32_t(v)); }

// Copies the bit pattern; a cast would convert the value instead and lose it.
uint64_t DoubleBits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

class ChunkLoadTest : public VMTest {};

TEST_F(ChunkLoadTest, AssemblerWritesTheSmallestChunkByteForByte) {
    // The tests below patch and cut assembled chunks, so the assembler itself is checked against
    // the handwritten bytes first.
    EXPECT_EQ(Smallest("big", 4), SMALLEST_BIG);
}

TEST_F(ChunkLoadTest, SmallestChunkLoadsInEveryByteOrderAndSizeWidth) {
    // A high half of an 8-byte size is ignored: the source size gets one.
    std::string big8 = Smallest("big", 8);
    // Confirms that the 8-byte size really starts at offset 21 before it is patched. It is 6: five
    // characters and the ending zero.
    ASSERT_EQ(big8.substr(21, 8), Big64(6));
    // Only the first four bytes change, so the field reads 0xDEADBEEF00000006 and must still count
    // as 6.
    std::string big8High = Patch(big8, 21, Big32(0xDEADBEEF));
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"big-endian", SMALLEST_BIG},
        {"little-endian", Smallest("little", 4)},
        {"big-endian, 8-byte sizes", big8},
        {"little-endian, 8-byte sizes", Smallest("little", 8)},
        {"8-byte size with a high half", big8High},
        {"byte-order byte 7 means little-endian", Patch(Smallest("little", 4), 4, "\x07")},
    };
    for (const Case& c : cases) {
        // Blocks of 1 and 5 bytes split the 4-byte and 8-byte fields, so the loader has to join a
        // field from several reads.
        for (size_t block : {size_t(0), size_t(1), size_t(5)}) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
            int top = GetStackTop(L);
            ASSERT_EQ(LoadBytes(L, c.bytes, block), 0);
            ASSERT_EQ(GetStackTop(L), top + 1);
            vcProto* p = TopProto(L);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(ProtoSource(p), "=test");
            EXPECT_EQ(p->lineDefined, 0);
            EXPECT_EQ(p->maxStackSize, 2);
            EXPECT_EQ(p->upvalueCount, 0);
            ASSERT_EQ(p->codeCount, 1);
            // The word is the same for both byte orders once loaded: the opcode 0x22 sits in the
            // low six bits, and B = 1 is bit 15, above the nine bits of C.
            EXPECT_EQ(p->code[0], 0x00008022u);
            EXPECT_EQ(p->code[0], CreateABC(OP_RETURN, 0, 1, 0));
            EXPECT_EQ(p->lineInfoCount + p->locVarCount + p->upvalueNameCount + p->constantCount + p->protoCount, 0);
            vcClosure* c = ToClosure(L->top - 1);
            EXPECT_FALSE(c->isNative);
            EXPECT_EQ(c->upvalueCount, 0);
            // The closure must share the state's globals table, not have one of its own.
            EXPECT_EQ(c->globals.v.gc, L->globals.v.gc);
            SetStackTop(L, top);
        }
    }
}

TEST_F(ChunkLoadTest, RichChunkKeepsEveryField) {
    for (const char* order : {"big", "little"}) {
        SCOPED_TRACE(order);
        std::string bytes = AssembleOrFail(std::string(".byteorder ") + order + "\n" + RICH_SOURCE);
        ASSERT_EQ(LoadBytes(L, bytes), 0);
        vcProto* p = TopProto(L);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ProtoSource(p), "@rich.vcs");
        ASSERT_EQ(p->constantCount, 4);
        EXPECT_EQ(p->constants[0].type, VMT_STRING);
        // The length is used here because the string contains a zero byte; read as a C string it
        // would end after "hello".
        EXPECT_EQ(std::string(StringData(ToString(&p->constants[0])), ToString(&p->constants[0])->length),
                  std::string("hello\0world", 11));
        EXPECT_EQ(p->constants[1].type, VMT_NUMBER);
        EXPECT_EQ(p->constants[1].v.n, 3.25);
        EXPECT_EQ(p->constants[2].type, VMT_STRING);
        // This nil comes from the .const directive and is used by no instruction, yet it must be
        // kept.
        EXPECT_EQ(p->constants[3].type, VMT_NIL);
        // One entry for each of main's eight instructions. The label last is therefore instruction
        // 7, which is also where local x ends.
        ASSERT_EQ(p->lineInfoCount, 8);
        EXPECT_EQ(p->lineInfo[0], 1);
        EXPECT_EQ(p->lineInfo[7], 2);
        ASSERT_EQ(p->locVarCount, 1);
        EXPECT_EQ(std::string(StringData(p->locVars[0].name)), "x");
        EXPECT_EQ(p->locVars[0].startPc, 0);
        EXPECT_EQ(p->locVars[0].endPc, 7);
        ASSERT_EQ(p->protoCount, 1);
        vcProto* inner = p->protos[0];
        // Compares pointers: the nested function shares the string object and does not get an
        // equal copy.
        EXPECT_EQ(inner->source, p->source);  // inherited
        EXPECT_EQ(inner->lineDefined, 2);
        EXPECT_EQ(inner->paramCount, 1);
        EXPECT_EQ(inner->upvalueCount, 1);
        ASSERT_EQ(inner->upvalueNameCount, 1);
        EXPECT_EQ(std::string(StringData(inner->upvalueNames[0])), "x");
        ASSERT_EQ(inner->constantCount, 1);
        EXPECT_EQ(inner->constants[0].v.n, 1.0);
        EXPECT_EQ(GetOpCode(inner->code[1]), OP_ADD);
        SetStackTop(L, 0);
    }
}

TEST_F(ChunkLoadTest, MainWithoutSourceGivesNestedFunctionsNone) {
    std::string bytes = AssembleOrFail(R"(
.function main
    RETURN R0 1
.function f
    RETURN R0 1
.end
.end
)");
    ASSERT_EQ(LoadBytes(L, bytes), 0);
    vcProto* p = TopProto(L);
    // There is nothing to inherit here, so the pointer stays null in both functions and code that
    // reads it has to allow for that.
    EXPECT_EQ(p->source, nullptr);
    EXPECT_EQ(p->protos[0]->source, nullptr);
}

TEST_F(ChunkLoadTest, UpvalueNamesMayBeAbsent) {
    std::string bytes = AssembleOrFail(R"(
.function main
    RETURN R0 1
.function f upvalues=2
    GETUPVAL R0 U1
    RETURN R0 1
.end
.end
)");
    ASSERT_EQ(LoadBytes(L, bytes), 0);
    // A function may have upvalues without any names. A number of names that is neither 0 nor the
    // upvalue count is an error, as the format errors below show.
    EXPECT_EQ(TopProto(L)->protos[0]->upvalueNameCount, 0);
}

TEST_F(ChunkLoadTest, TruncationAtEveryOffsetIsUnexpectedEnd) {
    std::vector<std::string> chunks = {
        SMALLEST_BIG,
        Smallest("little", 8),
        AssembleOrFail(std::string(".byteorder big\n") + RICH_SOURCE),
        AssembleOrFail(std::string(".byteorder little\n.sizet 8\n") + RICH_SOURCE),
    };
    for (const std::string& chunk : chunks) {
        // Runs from an empty input to a chunk that lacks only its last byte, so every field is cut
        // at each of its bytes.
        for (size_t cut = 0; cut < chunk.size(); cut++) {
            for (size_t block : {size_t(0), size_t(3)}) {
                SCOPED_TRACE("size " + std::to_string(chunk.size()) + ", cut at " + std::to_string(cut) +
                             ", block " + std::to_string(block));
                ASSERT_EQ(LoadBytes(L, std::string_view(chunk).substr(0, cut), block), ERR_UNEXPECTEDEOF);
                ASSERT_EQ(GetStackTop(L), 0);
            }
        }
        // The whole chunk loads, so the failures above come from the cuts alone.
        ASSERT_EQ(LoadBytes(L, chunk), 0);
        SetStackTop(L, 0);
    }
}

// Offsets in the smallest big-endian chunk.
constexpr size_t AT_TESTNUMBER = 13, AT_SOURCE = 21, AT_LINEDEFINED = 31, AT_LINEINFO = 39,
                 AT_LOCALS = 43, AT_UPVALNAMES = 47, AT_CONSTANTS = 51, AT_PROTOS = 55, AT_CODE = 59;

struct ErrorCase {
    const char* name;
    std::string bytes;
    vcErrorCode expected;
};

std::vector<ErrorCase> HeaderAndFormatErrors() {
    // Layout of these 67 bytes: signature at 0, byte order at 4, eight width bytes from 5, test
    // number at 13, source size at 21 and its text at 25. Line defined is at 31, followed by four
    // single bytes, the last being the maximum stack size at 38. Five counts start at 39, the code
    // count is at 59 and the one instruction at 63.
    const std::string& s = SMALLEST_BIG;
    // Some patches fail later than the changed field. A line-info count of 5 takes the 20 bytes
    // from 43 to 62, so the instruction 0x00008022 is read as the number of locals, 32802, with no
    // input left. A code count of 2 needs 8 bytes where 4 remain.
    std::vector<ErrorCase> cases = {
        {"source text", "print(1)\n", ERR_BADSIGNATURE},
        {"empty", "", ERR_UNEXPECTEDEOF},
        {"signature letter", Patch(s, 3, "C"), ERR_BADSIGNATURE},
        {"signature escape", Patch(s, 0, "\x1C"), ERR_BADSIGNATURE},
        {"int size", Patch(s, 5, "\x08"), ERR_VMMISMATCH},
        {"size width 2", Patch(s, 6, "\x02"), ERR_VMMISMATCH},
        {"size width 0", Patch(s, 6, std::string(1, '\0')), ERR_VMMISMATCH},
        {"instruction size", Patch(s, 7, "\x08"), ERR_VMMISMATCH},
        {"opcode width", Patch(s, 8, "\x07"), ERR_VMMISMATCH},
        {"A width", Patch(s, 9, "\x09"), ERR_VMMISMATCH},
        {"B width", Patch(s, 10, "\x08"), ERR_VMMISMATCH},
        {"C width", Patch(s, 11, "\x0A"), ERR_VMMISMATCH},
        {"number size", Patch(s, 12, "\x04"), ERR_VMMISMATCH},
        {"test number 31415927", Patch(s, AT_TESTNUMBER, Big64(DoubleBits(31415927.0))), ERR_UNKNUMFMT},
        {"test number just below", Patch(s, AT_TESTNUMBER, Big64(DoubleBits(31415925.999))), ERR_UNKNUMFMT},
        {"test number negative", Patch(s, AT_TESTNUMBER, Big64(DoubleBits(-31415926.5))), ERR_UNKNUMFMT},
        {"test number NaN", Patch(s, AT_TESTNUMBER, Big64(DoubleBits(NAN))), ERR_UNKNUMFMT},
        {"test number huge", Patch(s, AT_TESTNUMBER, Big64(DoubleBits(1e300))), ERR_UNKNUMFMT},
        {"negative line defined", Patch(s, AT_LINEDEFINED, Big32(0x80000000)), ERR_BADINTEGER},
        {"negative line-info count", Patch(s, AT_LINEINFO, Big32(0xFFFFFFFF)), ERR_BADINTEGER},
        {"negative line-info entry", Patch(s, AT_LINEINFO, Big32(1) + Big32(0xFFFFFFFF)), ERR_BADINTEGER},
        {"negative code count", Patch(s, AT_CODE, Big32(0x80000000)), ERR_BADINTEGER},
        {"upvalue names without upvalues", Patch(s, AT_UPVALNAMES, Big32(1)), ERR_BADUPVALUES},
        {"too many upvalue names", Patch(s, AT_UPVALNAMES, Big32(0x7FFFFFFF)), ERR_BADUPVALUES},
        // Counts and sizes beyond the input fail before anything is allocated.
        {"huge source size", Patch(s, AT_SOURCE, Big32(0xFFFFFFFF)), ERR_UNEXPECTEDEOF},
        {"huge line-info count", Patch(s, AT_LINEINFO, Big32(0x7FFFFFFF)), ERR_UNEXPECTEDEOF},
        {"huge local count", Patch(s, AT_LOCALS, Big32(0x7FFFFFFF)), ERR_UNEXPECTEDEOF},
        {"huge constant count", Patch(s, AT_CONSTANTS, Big32(0x7FFFFFFF)), ERR_UNEXPECTEDEOF},
        {"huge function count", Patch(s, AT_PROTOS, Big32(0x7FFFFFFF)), ERR_UNEXPECTEDEOF},
        {"huge code count", Patch(s, AT_CODE, Big32(0x7FFFFFFF)), ERR_UNEXPECTEDEOF},
        {"one instruction too many", Patch(s, AT_CODE, Big32(2)), ERR_UNEXPECTEDEOF},
        {"bytes missing from a line-info", Patch(s, AT_LINEINFO, Big32(5)), ERR_UNEXPECTEDEOF},
        {"maximum stack size 251", Patch(s, 38, "\xFB"), ERR_BADBYTECODE},
    };
    // A main function that declares upvalues would read past its closure.
    cases.push_back({"main with upvalues", AssembleOrFail(R"(
.unchecked
.function main upvalues=1
    RETURN R0 1
.end
)"), ERR_BADBYTECODE});
    std::string nested = AssembleOrFail(R"(
.unchecked
.function main
    RETURN R0 1
.function f upvalues=2
.upvalname a
    RETURN R0 1
.end
.end
)");
    // Two upvalues may have two names or none. A single name would leave the second without an
    // entry.
    cases.push_back({"one upvalue name for two upvalues", nested, ERR_BADUPVALUES});
    // 8-byte sizes: only the low half counts, so a huge low half is too long.
    std::string big8 = Smallest("big", 8);
    // The counterpart of the patched high half that loads: here the high half is 0 and the low
    // half has all bits set, so the size exceeds the input.
    cases.push_back({"8-byte size, huge low half", Patch(big8, AT_SOURCE, Big64(0xFFFFFFFFull)), ERR_UNEXPECTEDEOF});
    return cases;
}

TEST_F(ChunkLoadTest, HeaderAndFormatErrors) {
    for (const ErrorCase& c : HeaderAndFormatErrors()) {
        // The error must not depend on how the input is split, so each case also runs byte by
        // byte.
        for (size_t block : {size_t(0), size_t(1)}) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
            EXPECT_EQ(LoadBytes(L, c.bytes, block), c.expected);
            EXPECT_EQ(GetStackTop(L), 0);
        }
    }
}

TEST_F(ChunkLoadTest, UnknownConstantTypes) {
    // The constant's payload is a unique bit pattern; its type byte precedes it.
    std::string bytes = AssembleOrFail(R"(
.byteorder big
.function main
.const Kbits:0x0123456789ABCDEF
    RETURN R0 1
.end
)");
    size_t at = bytes.find(Big64(0x0123456789ABCDEFull));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes[at - 1], char(VMT_NUMBER));
    // The unpatched chunk has to load, so that the errors below can come only from the type byte.
    ASSERT_EQ(LoadBytes(L, bytes), 0);
    SetStackTop(L, 0);
    for (int type : {1, 2, 5, 6, 9, 255}) {
        SCOPED_TRACE(type);
        // Patch works on a copy, so each type is tried on the original bytes.
        EXPECT_EQ(LoadBytes(L, Patch(bytes, at - 1, std::string(1, char(type)))), ERR_BADCONSTANT);
    }
}

TEST_F(ChunkLoadTest, NestingIsBounded) {
    // Records of a chain of functions, each holding the next: the chunk with
    // depth d is header + opening^d + leaf + closing^d.
    std::string leafChunk = AssembleOrFail(".function main\n RETURN R0 1\n.end\n");
    std::string oneDeep = AssembleOrFail(".function main\n RETURN R0 1\n.function f\n RETURN R0 1\n.end\n.end\n");
    std::string header = leafChunk.substr(0, VCB_HEADER_SIZE);
    std::string leaf = leafChunk.substr(VCB_HEADER_SIZE);
    // A function's record ends with its code, after the nested functions: 4 bytes for the count
    // and 4 for the single instruction.
    std::string closing = oneDeep.substr(oneDeep.size() - 8);
    // What is left between the header and the nested leaf is the part of the outer record that
    // comes before its nested function.
    std::string opening = oneDeep.substr(VCB_HEADER_SIZE, oneDeep.size() - VCB_HEADER_SIZE - leaf.size() - 8);
    auto chain = [&](int depth) {
        std::string s = header;
        for (int i = 0; i < depth; i++) s += opening;
        s += leaf;
        for (int i = 0; i < depth; i++) s += closing;
        return s;
    };
    // Checks the cutting against real assembler output before deeper chains are built from the
    // same parts.
    ASSERT_EQ(chain(1), oneDeep);
    EXPECT_EQ(LoadBytes(L, chain(VM_MAX_PROTO_DEPTH)), 0);
    SetStackTop(L, 0);
    EXPECT_EQ(LoadBytes(L, chain(VM_MAX_PROTO_DEPTH + 1)), ERR_BADBYTECODE);
    // A depth this great must be refused by the limit and not by running out of native stack.
    EXPECT_EQ(LoadBytes(L, chain(100000)), ERR_BADBYTECODE);
}

TEST_F(ChunkLoadTest, ReaderIsNotAskedAgainAfterTheEnd) {
    // The source text takes bytes 25 to 30, so 30 bytes end just before its final zero. With one
    // byte per call, the loader meets the end in the middle of a field.
    ChunkReader reader{std::string_view(SMALLEST_BIG).substr(0, 30), 1};
    EXPECT_EQ(LoadChunk(L, ChunkReader::Read, &reader, nullptr), ERR_UNEXPECTEDEOF);
    // Once the reader has reported the end, the loader has to remember it; asking twice would make
    // this 2.
    EXPECT_EQ(reader.callsAfterEnd, 1);
}

TEST_F(ChunkLoadTest, FailedLoadLeavesOnlyGarbage) {
    // Clears garbage left from opening the VM, so that the exact comparison at the end counts only
    // what the failed load leaves behind.
    FullCollect(L);
    size_t before = L->g->bytesInUse;
    std::string rich = AssembleOrFail(RICH_SOURCE);
    // Cut inside the nested function's code: the main record and its
    // constants are built by then.
    ASSERT_EQ(LoadBytes(L, std::string_view(rich).substr(0, rich.size() - 40)), ERR_UNEXPECTEDEOF);
    FullCollect(L);
    EXPECT_EQ(L->g->bytesInUse, before);
}

TEST(ChunkLoadMemoryTest, EveryAllocationOfALoadFailsCleanly) {
    std::string rich = AssembleOrFail(RICH_SOURCE);
    for (size_t block : {size_t(0), size_t(3)}) {
        int failures = 0;
        // Lets n allocations succeed and fails the next one, with n growing until the load gets
        // through. This way each allocation of the load is the failing one once.
        for (int n = 0;; n++) {
            SCOPED_TRACE("block " + std::to_string(block) + ", allocation " + std::to_string(n));
            // Every round gets a new VM, opened before failures are switched on, so only the load
            // is affected.
            vcState* L = OpenVM();
            ASSERT_NE(L, nullptr);
            vcFailAllocationsAfter(L, n);
            vcErrorCode code = LoadBytes(L, rich, block);
            // Must be switched off again before the collection and the closing below, which should
            // run under normal conditions.
            vcFailAllocationsAfter(L, -1);
            ASSERT_TRUE(code == 0 || code == ERR_MEM) << code;
            EXPECT_EQ(GetStackTop(L), code == 0 ? 1 : 0);
            // Walks over whatever the broken load left behind, so a half-built object with unset
            // fields would show up here.
            FullCollect(L);
            CloseVM(L);
            if (code == 0) break;
            failures++;
        }
        // Guards against a loop that ends at once: if failures were never triggered, the first
        // load would succeed and nothing would have been tested.
        EXPECT_GT(failures, 5);
    }
}

TEST_F(ChunkLoadTest, LoadedFunctionLivesOnUntilPopped) {
    std::string rich = AssembleOrFail(RICH_SOURCE);
    ASSERT_EQ(LoadBytes(L, rich), 0);
    // The stack slot is now the only thing that holds the function. The collector must reach its
    // constants, its nested prototype and that prototype's names from there, or the reads below
    // would touch freed strings.
    FullCollect(L);
    vcProto* p = TopProto(L);
    EXPECT_EQ(std::string(StringData(ToString(&p->constants[2]))), "print");
    EXPECT_EQ(p->protos[0]->upvalueNames[0]->length, 1u);
}

}  // namespace
