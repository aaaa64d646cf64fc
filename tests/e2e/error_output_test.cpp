// Where a terminal user sees the player's errors: every error report goes
// to standard error, one line, while standard output keeps the start-up
// lines and what the script prints; without an X server the display's
// progress line says "failed" before the report instead of "done".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"

namespace {

const std::string kBanner =
    "VellacortPlayer 8.0 [Linux] [64-bit] - multimedia applets and games\n"
    "Runs what you create, wherever you are.\n"
    " \n\n";

TEST(ErrorOutput, StartUpErrorsGoToStandardError) {
    EnvGuard noDisplay("DISPLAY", nullptr);
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("text.vca"), "Hello, this is no applet.\n");
    vcapplet::BuildResult whole = vcapplet::BuildApplet(vctest::ScriptApplet(vctest::HelloScript()));
    vctest::WriteFile(dir.file("cut.vca"), whole.bytes.substr(0, whole.bytes.size() / 2));
    struct Case {
        const char* what;
        const char* applet;
        std::string err;
    };
    const Case cases[] = {
        {"a missing file", "missing.vca", "Error: File missing.vca does not exist!\n"},
        {"not an applet", "text.vca", "Error: text.vca is no Vellacort applet!\n"},
        {"a truncated applet", "cut.vca",
         "Error: Could not read all characters from file!\nCheck if it is read protected!\n"},
    };
    for (const Case& c : cases) {
        vctest::PlayerResult r = vctest::RunPlayerBinary({c.applet}, dir.path());
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // Standard output has the start-up lines only.
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << c.what << ": " << r.out;
        EXPECT_EQ(r.out.substr(0, kBanner.size()), kBanner) << c.what;
    }
}

TEST(ErrorOutput, WhatTheScriptPrintsStaysOnStandardOutput) {
    EnvGuard noDisplay("DISPLAY", nullptr);
    vctest::TempDir dir;
    vctest::WriteWindowlessApplet(dir.file("a.vca"), vctest::MainScript(".line 1\n" +
                                                                        vctest::CallLine("consoleprint", {"\"hello\""}) +
                                                                        ".line 2\n" +
                                                                        vctest::CallLine("error", {"\"broken\""}) +
                                                                        "    RETURN R0 1\n"));
    vctest::PlayerResult r = vctest::RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "hello\n");
    EXPECT_EQ(r.err, "main.vcs:2: broken\n");
}

TEST(ErrorOutput, WithoutAnXServerTheDisplayIsNotCalledPrepared) {
    EnvGuard noDisplay("DISPLAY", nullptr);
    vctest::TempDir dir;
    vctest::WriteScriptApplet(dir.file("window.vca"), vctest::HelloScript());
    vctest::PlayerResult r = vctest::RunPlayerBinary({dir.file("window.vca")}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "Loading applet window.vca...done\nPreparing display...failed\n");
    EXPECT_EQ(r.err, "Error: Error opening connection to X server!\n");
}

// An applet made with the tools from a source file: its errors name that
// file and the line in it.
TEST(ErrorOutput, AnAppletBuiltWithTheToolsNamesItsSourceLine) {
    EnvGuard noDisplay("DISPLAY", nullptr);
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("game.vcs"),
                      ".function main vararg source=\"game.vcs\"\n"
                      ".line\n"
                      "    GETGLOBAL R0 K\"displaybrush\"\n"
                      "    LOADK     R1 K7\n"
                      "    LOADK     R2 K0\n"
                      "    LOADK     R3 K0\n"
                      "    CALL      R0 4 1\n"
                      "    RETURN    R0 1\n"
                      ".end\n");
    // A hidden display: no window, no X server needed.
    vctest::WriteFile(dir.file("game.desc"), "decl display id=1 title=Game flags=0x800\n");
    const std::string build = "cd '" + dir.path() + "' && '" + vctest::ToolPath("vcasm") + "' game.vcs -o game.vcb && '" +
                              vctest::ToolPath("vcapplet") + "' -o game.vca --script game.vcb --describe game.desc";
    ASSERT_EQ(std::system(build.c_str()), 0);
    vctest::PlayerResult r = vctest::RunPlayerBinary({"-QUIET", dir.file("game.vca")}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "game.vcs:2: Could not find brush 7!\n");
}

}  // namespace
