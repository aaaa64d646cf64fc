// The dos library in a running player: an applet stores a function as text,
// reads it back and runs it, reads lines and checks a file.
#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/player_run.h"

using vctest::CallLine;
using vctest::PlayerResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;
using vctest::WriteScriptApplet;

namespace {

// Prints the single result of a call to the command with one constant
// argument (R0, R1 and R2 are used).
std::string PrintResult(const std::string& command, const std::string& constant) {
    return "    GETGLOBAL R0 K\"consoleprint\"\n"
           "    GETGLOBAL R1 K\"" + command + "\"\n"
           "    LOADK R2 K" + constant + "\n"
           "    CALL R1 2 2\n"
           "    CALL R0 2 1\n";
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

TEST(DosFiles, StoredFunctionRunsAndLinesAndChecksumsReachTheScript) {
    TempDir dir;
    const std::string stored = Quoted(dir.file("f.txt"));
    const std::string lines = Quoted(dir.file("l.txt"));
    std::string body = ".function main vararg source=\"main.vcs\"\n.line 1\n";
    // The function goes out as text and comes back.
    body += "    GETGLOBAL R0 K\"openfile\"\n    LOADK R1 K1\n    LOADK R2 K" + stored +
            "\n    LOADK R3 K1006\n    CALL R0 4 1\n"
            "    GETGLOBAL R0 K\"writefunction\"\n    LOADK R1 K1\n    CLOSURE R2 times\n    LOADK R3 K1\n"
            "    CALL R0 4 1\n";
    body += CallLine("closefile", {"1"});
    body += CallLine("openfile", {"1", stored});
    body += "    GETGLOBAL R0 K\"readfunction\"\n    LOADK R1 K1\n    CALL R0 2 2\n"
            "    LOADK R1 K7\n    CALL R0 2 2\n"
            "    GETGLOBAL R1 K\"consoleprint\"\n    MOVE R2 R0\n    CALL R1 2 1\n";
    // Lines with CR LF ends, and the checksums of the same file.
    body += CallLine("stringtofile", {"\"one\\r\\ntwo\"", lines});
    body += CallLine("openfile", {"2", lines});
    body += PrintResult("readline", "2") + PrintResult("readline", "2");
    body += PrintResult("md5", lines) + PrintResult("crc32", lines);
    body += "    RETURN R0 1\n"
            ".function times params=1\n    MUL R1 R0 K6\n    RETURN R1 2\n.end\n"
            ".end\n";
    WriteScriptApplet(dir.file("a.vca"), body);
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The sums of "one\r\ntwo" as md5sum and python's zlib.crc32 give them.
    EXPECT_EQ(r.out, "42\none\ntwo\n9d12a9835c4f0ba19f28510b3512b73b\n2533340046\n");
}

TEST(DosFiles, AFailingCommandReportsItsMessage) {
    TempDir dir;
    std::string body = ".function main vararg source=\"main.vcs\"\n.line 3\n" +
                       CallLine("openfile", {"1", Quoted(dir.file("missing.txt"))}) + "    RETURN R0 1\n.end\n";
    WriteScriptApplet(dir.file("a.vca"), body);
    PlayerResult r = RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "main.vcs:3: Cannot read file missing.txt !\n");
}

}  // namespace
