/*
 * Checks that functions are written back to bytecode without loss. The programs are assembled,
 * loaded into the VM, dumped, and compared byte for byte, also by way of the disassembler. Chunks
 * in another byte order or size width must come out in the host's form. The remaining tests cover
 * how the dumper splits its output into pieces and which values it refuses.
 */
#include <string>
#include <vector>

#include "chunk_fixture.h"

namespace {

struct Program {
    const char* name;
    const char* text;
};

// The first entry must stay first, because a later test lists the exact field sizes of
// PROGRAMS[0]. The constants include 0 beside -0, infinity, two NaN bit patterns, 1e-310 and
// strings with zero bytes, which are easily merged or changed on the way through text.
const Program PROGRAMS[] = {
    {"smallest", ".function main maxstack=2 source=\"=test\"\n RETURN R0 1\n.end\n"},
    {"no source", ".function main\n RETURN R0 1\n.end\n"},
    {"constants", R"(
.function main source="@k.vcs"
    LOADK R0 K"hello\0world"
    LOADK R1 K""
    LOADK R0 K-0
    LOADK R0 K0
    LOADK R0 Kinf
    LOADK R0 Kbits:0x7FF0000000000001
    LOADK R0 Kbits:0xFFF8000000000123
    LOADK R0 K1e-310
    LOADK R0 K"\xFF\x01"
    RETURN R0 1
.const Knil
.const K"hello\0world"
.end
)"},
    {"debug information", R"(
.function main source="@dbg.vcs" maxstack=4
.line 3
    LOADNIL R0 R1
.line 4
first:
    LOADK R2 K1
    CLOSURE R3 f
    MOVE R0 R2
    MOVE R0 R1
.line 9
last:
    RETURN R0 1
.local a 0 @last
.local "b c" @first 4
.function f params=2 vararg maxstack=5 line=4
.upvalname x
.upvalname "y\0z"
    GETUPVAL R2 U1
    RETURN R2 2
.end
.end
)"},
    {"nested functions with their own sources", R"(
.function main source="=outer"
    CLOSURE R0 f0
    CLOSURE R1 f1
    RETURN R0 1
.function f0 source="=inner"
    CLOSURE R0 g
    RETURN R0 1
.function g
    RETURN R0 1
.end
.end
.function f1 line=12
    RETURN R0 1
.end
.end
)"},
    {"control flow", R"(
.function main maxstack=10
top:
    EQ 1 R0 K2
    JMP @done
    GOSUB @sub
    TFORPREP R0 @loop
loop:
    TFORLOOP R0 0 2
    JMP @loop
    FORLOOP R0 @top
    .word 0xFFFFFFFF
    CALL R0 0 0
    RETURN R0 0
sub:
    RETURN R0 1 1
done:
    RETURN R0 1
.end
)"},
};

class ChunkDumpTest : public VMTest {};

TEST_F(ChunkDumpTest, AssembleLoadDumpDisassembleAssembleIsIdentical) {
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.name);
        std::string bytes = AssembleOrFail(program.text);
        ASSERT_EQ(LoadBytes(L, bytes), 0);
        std::string dumped = DumpBytes(L, -1);
        EXPECT_EQ(dumped, bytes);
        // Going through text and back tests the disassembler too: whatever it left out would be
        // missing from the newly assembled bytes.
        vcDisasmResult d = DisassembleVcb(dumped);
        ASSERT_TRUE(d.ok()) << d.error;
        EXPECT_EQ(AssembleOrFail(d.text), bytes) << d.text;
        // And the dumped chunk loads back to the same bytes.
        ASSERT_EQ(LoadBytes(L, dumped), 0);
        EXPECT_EQ(DumpBytes(L, -1), bytes);
        // Two loaded functions are on the stack by now; each program starts with an empty one.
        SetStackTop(L, 0);
    }
}

TEST_F(ChunkDumpTest, OtherByteOrdersAndSizeWidthsAreWrittenInHostForm) {
    for (const Program& program : PROGRAMS) {
        // Without directives the assembler writes the host form, so this is what each dump must
        // equal.
        std::string host = AssembleOrFail(program.text);
        for (const char* form : {".byteorder big\n", ".byteorder little\n.sizet 8\n", ".byteorder big\n.sizet 8\n"}) {
            SCOPED_TRACE(std::string(program.name) + ", " + form);
            ASSERT_EQ(LoadBytes(L, AssembleOrFail(std::string(form) + program.text)), 0);
            EXPECT_EQ(DumpBytes(L, -1), host);
            SetStackTop(L, 0);
        }
    }
}

TEST_F(ChunkDumpTest, NestedSourceEqualToTheEnclosingOneIsOmitted) {
    // Here f repeats the source of main. The dumper leaves it out, so the result equals the chunk
    // in which f never named one.
    std::string repeated = AssembleOrFail(
        ".function main source=\"=s\"\n RETURN R0 1\n.function f source=\"=s\"\n RETURN R0 1\n.end\n.end\n");
    std::string inherited = AssembleOrFail(
        ".function main source=\"=s\"\n RETURN R0 1\n.function f\n RETURN R0 1\n.end\n.end\n");
    ASSERT_EQ(LoadBytes(L, repeated), 0);
    EXPECT_EQ(DumpBytes(L, -1), inherited);
}

TEST_F(ChunkDumpTest, WriterGetsOnePiecePerField) {
    std::string bytes = AssembleOrFail(PROGRAMS[0].text);
    ASSERT_EQ(LoadBytes(L, bytes), 0);
    std::vector<size_t> pieces;
    // The lambda captures nothing because DumpFunction takes a plain function pointer; the vector
    // comes in through data.
    auto record = [](vcState*, const void*, size_t n, void* data) {
        static_cast<std::vector<size_t>*>(data)->push_back(n);
        return 0;
    };
    ASSERT_EQ(DumpFunction(L, -1, record, &pieces), 0);
    // The groups add up to 21 + 10 + 8 + 20 + 8 = 67 bytes. The source has 6 bytes because "=test"
    // is stored with its ending zero.
    std::vector<size_t> expected = {4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8,  // header
                                    4, 6,                             // source
                                    4, 1, 1, 1, 1,                    // line defined, four bytes
                                    4, 4, 4, 4, 4,                    // five empty counts
                                    4, 4};                            // code count and block
    EXPECT_EQ(pieces, expected);
}

int NativeFunction(vcState*) { return 0; }

TEST_F(ChunkDumpTest, OnlyScriptFunctionsAreDumped) {
    std::string out;
    PushNativeClosure(L, NativeFunction, 0);
    // The refusal must come before the header is written, which is why out is still empty at the
    // end.
    EXPECT_EQ(DumpFunction(L, -1, AppendBytes, &out), ERR_NOVCFUNC);
    PushNumber(L, 1);
    EXPECT_EQ(DumpFunction(L, -1, AppendBytes, &out), ERR_NOVCFUNC);
    EXPECT_TRUE(out.empty());
}

}  // namespace
