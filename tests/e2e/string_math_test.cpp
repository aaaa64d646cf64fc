// The string and math libraries in a running player: their commands are
// there for an applet, and a pattern error ends the run with its message.
#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/player_run.h"

using vctest::PlayerResult;
using vctest::PrintFirstResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;
using vctest::WriteScriptApplet;

namespace {

// Each PrintFirstResult piece adds one call to the script, so the printed lines come in the order
// of the pieces.
TEST(StringMath, CommandsReachTheScript) {
    TempDir dir;
    std::string body = ".function main vararg source=\"main.vcs\"\n.line 1\n";
    // %w matches one letter and %0 stands for the whole match, so each letter is doubled: abc
    // gives aabbcc.
    body += PrintFirstResult("patternreplacestr", {"\"abc\"", "\"%w\"", "\"%0%0\""});
    // Powers group from the right: 2^(3^2) = 2^9 = 512, where grouping from the left would give
    // 64.
    body += PrintFirstResult("eval", {"\"2^3^2\""});
    // A half goes to the even neighbour here, so 2.5 gives 2 and not 3.
    body += PrintFirstResult("round", {"2.5"});
    body += PrintFirstResult("formatstr", {"\"%5.2f|\"", "3.14159"});
    // Six bytes but five characters, as C3 A9 is one letter in UTF-8.
    body += PrintFirstResult("strlen", {"\"h\\xC3\\xA9llo\""});
    body += "    RETURN R0 1\n.end\n";
    WriteScriptApplet(dir.file("a.vca"), body);
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "aabbcc\n512\n2\n 3.14|\n5\n");
}

TEST(StringMath, APatternErrorEndsTheRunWithItsMessage) {
    TempDir dir;
    // The capture opened by "(a" is never closed; the 4 in the expected message comes from this
    // .line.
    std::string body = ".function main vararg source=\"main.vcs\"\n.line 4\n" +
                       PrintFirstResult("patternfindstrdirect", {"\"abc\"", "\"(a\""}) + "    RETURN R0 1\n.end\n";
    WriteScriptApplet(dir.file("a.vca"), body);
    PlayerResult r = RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "main.vcs:4: Unfinished capture!\n");
}

}  // namespace
