// Programs linked into an applet run from the run's private directory, and
// RunFinished tells the script of each end; temporary files go at the end
// of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"

using vctest::PlayerResult;
using vctest::ReadFile;
using vctest::RunPlayerBinary;
using vctest::TempDir;

namespace {

namespace fs = std::filesystem;

// Two Runs of the linked script "tool" with user values; the handler
// prints what its message holds and ends the run after the second.
const char* const kRunScript =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    LOADK R0 K0\n"
    "    SETGLOBAL R0 K\"n\"\n"
    "    GETGLOBAL R0 K\"installeventhandler\"\n"
    "    NEWTABLE R1 0 0\n"
    "    CLOSURE R2 done\n"
    "    SETTABLE R1 K\"runfinished\" R2\n"
    "    CALL R0 2 1\n"
    ".line 2\n"
    "    GETGLOBAL R0 K\"gettempfilename\"\n"
    "    CALL R0 1 2\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    LOADK R2 K\"temp\"\n"
    "    MOVE R3 R0\n"
    "    CALL R1 3 1\n"
    ".line 3\n"
    "    GETGLOBAL R0 K\"run\"\n"
    "    LOADK R1 K\"tool one\"\n"
    "    LOADK R2 K1\n"
    "    LOADK R3 K\"first\"\n"
    "    CALL R0 4 1\n"
    "    GETGLOBAL R0 K\"run\"\n"
    "    LOADK R1 K\"tool two\"\n"
    "    LOADK R2 K1\n"
    "    LOADK R3 K\"second\"\n"
    "    CALL R0 4 1\n"
    "loop:\n"
    ".line 4\n"
    "    GETGLOBAL R0 K\"waitevent\"\n"
    "    CALL R0 1 1\n"
    "    JMP @loop\n"
    "    RETURN R0 1\n"
    ".function done params=1\n"
    ".line 10\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"action\"\n"
    "    GETTABLE R3 R0 K\"program\"\n"
    "    GETTABLE R4 R0 K\"args\"\n"
    "    GETTABLE R5 R0 K\"runuserdata\"\n"
    "    CALL R1 5 1\n"
    "    GETGLOBAL R1 K\"n\"\n"
    "    ADD R1 R1 K1\n"
    "    SETGLOBAL R1 K\"n\"\n"
    "    EQ 1 R1 K2\n"
    "    JMP @finish\n"
    "    RETURN R0 1\n"
    "finish:\n"
    "    GETGLOBAL R1 K\"end\"\n"
    "    CALL R1 1 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".end\n";

TEST(DosPrograms, LinkedScriptRunsFromThePrivateDirectoryAndRunFinishedTellsEachEnd) {
    TempDir dir;
    vcapplet::Applet applet = vctest::ScriptApplet(kRunScript);
    const std::string tool = "#!/bin/sh\necho \"$@\" >> \"" + dir.file("out.txt") + "\"\n";
    applet.sections.insert(applet.sections.begin(),
                           vcapplet::LinkedFileSection{
                               {{vcapplet::LinkedFile::STORED, "tool", tool, std::nullopt, std::nullopt}}, 0,
                               std::nullopt});
    ASSERT_TRUE(vcapplet::WriteBytes(dir.file("a.vca"), vcapplet::BuildApplet(applet).bytes));
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::istringstream lines(r.out);
    std::string temp, line;
    std::vector<std::string> runs;
    while (std::getline(lines, line)) {
        if (line.rfind("temp ", 0) == 0) temp = line.substr(5);
        else runs.push_back(line);
    }
    ASSERT_EQ(runs.size(), 2u) << r.out;
    std::sort(runs.begin(), runs.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.rfind(' ', a.rfind(' ') - 1)) < b.substr(b.rfind(' ', b.rfind(' ') - 1));
    });
    // "RunFinished <program> <args> <user value>"
    std::string program = runs[0].substr(12, runs[0].find(' ', 12) - 12);
    EXPECT_EQ(fs::path(program).filename(), "tool");
    EXPECT_EQ(runs[0], "RunFinished " + program + " one first");
    EXPECT_EQ(runs[1], "RunFinished " + program + " two second");  // the same copy
    std::string out = ReadFile(dir.file("out.txt"));
    EXPECT_TRUE(out == "one\ntwo\n" || out == "two\none\n") << out;
    // The copy, its private directory and the temporary file are gone.
    EXPECT_FALSE(temp.empty());
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(program));
    EXPECT_FALSE(fs::exists(fs::path(program).parent_path()));
}

// A program that cannot start answers the same whether or not the script
// waits to hear of its end.
TEST(DosPrograms, AProgramThatCannotStartAnswersAloneOrWatched) {
    EnvGuard noDisplay("DISPLAY", nullptr);
    for (bool watched : {false, true}) {
        TempDir dir;
        std::string body =
            ".line 1\n"
            "    GETGLOBAL R0 K\"installeventhandler\"\n"
            "    NEWTABLE R1 0 0\n"
            "    GETGLOBAL R2 K\"consoleprint\"\n";
        if (watched) body += "    SETTABLE R1 K\"runfinished\" R2\n";
        body += "    CALL R0 2 1\n"
                ".line 2\n" +
                vctest::CallLine("run", {"\"vc-no-such-program\""}) + "    RETURN R0 1\n";
        vctest::WriteWindowlessApplet(dir.file("a.vca"), vctest::MainScript(body));
        PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
        EXPECT_EQ(r.status, 1) << watched;
        EXPECT_EQ(r.err, "main.vcs:2: Failed to execute program!\n") << watched;
    }
}

}  // namespace
