// The vcasm program itself: files in and out, exit status, error lines.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "support/paths.h"
#include "vcasm/vcasm.h"

namespace {

// Outcome of one run. The status is the exit code, or -1 when the process did not exit normally,
// for instance when a signal ended it.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Single quotes keep spaces and shell characters in a path literal. The text must not contain a
// single quote itself, since that would end the quoting.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs the tool through the shell with both output streams sent to files in dir. args goes into
// the command unquoted, so callers quote the paths in it. Each run overwrites the two files, but
// the result holds their contents as strings and stays valid after the next run.
CommandRun RunVcasm(const vctest::TempDir& dir, const std::string& args) {
    std::string out = dir.file("stdout"), err = dir.file("stderr");
    std::string command = Quote(vctest::ToolPath("vcasm")) + " " + args + " </dev/null >" + Quote(out) + " 2>" + Quote(err);
    int raw = std::system(command.c_str());
    CommandRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, vctest::ReadFile(out), vctest::ReadFile(err)};
    return run;
}

// The byte order is fixed so that the chunk does not depend on the host.
const char* const PROGRAM =
    ".byteorder big\n"
    ".function main source=\"=cmd\"\n"
    "    LOADK R0 K\"hi\"\n"
    "loop:\n"
    "    GOSUB @loop\n"
    "    RETURN R0 1\n"
    ".end\n";

TEST(VcasmCommand, AssemblesAndDisassemblesFiles) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("p.vcs"), PROGRAM);
    CommandRun a = RunVcasm(dir, Quote(dir.file("p.vcs")) + " -o " + Quote(dir.file("p.vcb")));
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.err, "");
    std::string bytes = vctest::ReadFile(dir.file("p.vcb"));
    // The library serves as the reference: the command must write exactly the bytes that
    // AssembleVcb returns for the same text.
    EXPECT_EQ(bytes, AssembleVcb(PROGRAM).bytes);

    CommandRun d = RunVcasm(dir, "-d " + Quote(dir.file("p.vcb")));
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out, DisassembleVcb(bytes).text);
    EXPECT_EQ(AssembleVcb(d.out).bytes, bytes);

    // With -o the disassembly goes to the file instead, and must match what the run without it
    // printed.
    CommandRun toFile = RunVcasm(dir, "-d " + Quote(dir.file("p.vcb")) + " -o " + Quote(dir.file("back.vcs")));
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(vctest::ReadFile(dir.file("back.vcs")), d.out);
}

TEST(VcasmCommand, ErrorsGoToStandardErrorWithStatusOne) {
    struct Case {
        const char* source;
        // Expected text from the line number on; the check puts the input path in front, because
        // the temporary directory is not known beforehand.
        const char* error;
    } cases[] = {
        {".function main\n  JUMP @x\n.end\n", ":2: unknown mnemonic 'JUMP'\n"},
        {".function main\n  MOVE R0 R1x\n.end\n", ":2: bad operand 'R1x'\n"},
        {".function main\n  JMP @x\n.end\n", ":2: undefined label 'x'\n"},
        {".function main\nx:\nx:\n.end\n", ":3: duplicate label 'x'\n"},
        {".function main\n  LOADK R0 K\"abc\n.end\n", ":2: unterminated string\n"},
        {".function main\n  RETURN R0 1\n", ":1: missing .end for function 'main'\n"},
        // What the player would refuse as "Bad bytecode!".
        {".function main\n  MOVE R2 R251\n  RETURN R0 1\n.end\n",
         ":2: R251 does not exist: a function has the registers R0 ... R249\n"},
        {".function main\n  LOADK R1 K\"x\"\n  CONCAT R2 R1 K\"y\"\n  RETURN R0 1\n.end\n",
         ":3: CONCAT joins the registers from B to C, so C must be a register after B (it takes no constant): "
         "load the pieces into registers in a row first, with LOADK for a constant\n"},
    };
    for (const Case& c : cases) {
        vctest::TempDir dir;
        std::string in = dir.file("bad.vcs"), out = dir.file("bad.vcb");
        vctest::WriteFile(in, c.source);
        CommandRun r = RunVcasm(dir, Quote(in) + " -o " + Quote(out));
        EXPECT_EQ(r.status, 1) << c.source;
        EXPECT_EQ(r.err, in + c.error);
        EXPECT_EQ(r.out, "");
        // A leftover output file could be mistaken for a good chunk, so a failed run must not even
        // create one.
        EXPECT_FALSE(std::ifstream(out).good()) << "no output after an error";
    }
}

TEST(VcasmCommand, BadInputsAndUsageFail) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("junk.vcb"), "not a chunk");
    CommandRun junk = RunVcasm(dir, "-d " + Quote(dir.file("junk.vcb")));
    EXPECT_EQ(junk.status, 1);
    // The 11 bytes are shorter than the header, and that is reported in place of a bad signature.
    EXPECT_EQ(junk.err, dir.file("junk.vcb") + ": offset 0: unexpected end of chunk\n");

    CommandRun missing = RunVcasm(dir, Quote(dir.file("none.vcs")) + " -o " + Quote(dir.file("x.vcb")));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;

    // No arguments, an unknown option, and a source without -o.
    for (const char* args : {"", "-x", "only.vcs"}) {
        CommandRun usage = RunVcasm(dir, args);
        EXPECT_EQ(usage.status, 1) << args;
        EXPECT_NE(usage.err.find("usage: vcasm"), std::string::npos) << args;
    }
}

}  // namespace
