// The player from the command line to the exit status, run as a program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"

using vctest::PlayerResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;
using vctest::WriteFile;
using vctest::WriteScriptApplet;

namespace {

// Writes small applets into temporary folders, runs the player on them and compares exit status,
// standard output and standard error. Most scripts are bytecode bodies wrapped by this helper;
// those that need a nested function spell out the whole main function. Tests with several cases
// walk a table and give each case a fresh folder, so no file carries over. Which run helper and
// options a test picks decides where an error report appears: -DEBUGDEVICE sends it to standard
// error, no display leaves the console, and a private X server brings up the dialog.
std::string Main(const std::string& body) { return vctest::MainScript(body); }

// One script and the status its run must give; the name only labels a failure.
struct StatusCase {
    const char* name;
    std::string script;
    int status;
};

TEST(PlayerRun, ExitStatusFollowsTheScript) {
    // A script that just returns ends with 0 even though R0 holds 1, so the status does not come
    // from a register. It comes from end, with 5 as its argument or 0 without one, or is 1 after
    // an error.
    const StatusCase cases[] = {
        {"returns", Main(".line 1\n    LOADK R0 K1\n"), 0},
        {"end5", Main(".line 1\n    GETGLOBAL R0 K\"end\"\n    LOADK R1 K5\n    CALL R0 2 1\n"), 5},
        {"end", Main(".line 1\n    GETGLOBAL R0 K\"end\"\n    CALL R0 1 1\n"), 0},
        {"error", Main(".line 1\n    GETGLOBAL R0 K\"error\"\n    LOADK R1 K\"x\"\n    CALL R0 2 1\n"), 1},
    };
    for (const StatusCase& c : cases) {
        TempDir dir;
        // No display: an error report goes to the console, not a dialog
        // (and the applet opens no window).
        vctest::WriteWindowlessApplet(dir.file("a.vca"), c.script);
        PlayerResult r = vctest::RunPlayerBinaryWithInput({"-QUIET", dir.file("a.vca")}, dir.path(), "");
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
    }
}

// In the expected text %s stands for the applet's path, which is known only once the folder
// exists.
struct ErrorCase {
    const char* name;
    std::string bytes;  // applet file contents; empty: no file at all
    std::string expected;
};

TEST(PlayerRun, BadAppletFilesAreReportedOnStandardError) {
    // The files fail at different stages: three bytes are too few to read, while four are enough
    // to reach the check of the format, where the last byte is wrong.
    const ErrorCase cases[] = {
        {"missing", "", "Error: File %s does not exist!\n"},
        {"short", "VCA", "Error: Could not read all characters from file!\nCheck if it is read protected!\n"},
        {"magic", std::string("VCA\1", 4), "Error: %s is no Vellacort applet!\n"},
    };
    for (const ErrorCase& c : cases) {
        TempDir dir;
        if (!c.bytes.empty()) WriteFile(dir.file("x.vca"), c.bytes);
        PlayerResult r = RunPlayerBinary({"-DEBUGDEVICE", "con", "-QUIET", dir.file("x.vca")}, dir.path());
        EXPECT_EQ(r.status, 1) << c.name;
        std::string expected = c.expected;
        // Replaces the two characters of the first %s with the path; the message for the short
        // file has none and stays as it is.
        if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, dir.file("x.vca"));
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, expected) << c.name;
    }
}

// The percent sign must come out as typed rather than be taken as a format. The table's address
// changes from run to run, so only the text up to 0x is compared, and then the line break at the
// end.
TEST(PlayerRun, ConsolePrintJoinsTextFormsLiterally) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), Main(".line 1\n"
                                              "    GETGLOBAL R0 K\"consoleprint\"\n"
                                              "    LOADK R1 K1\n"
                                              "    LOADK R2 K\"a%b\"\n"
                                              "    NEWTABLE R3 0 0\n"
                                              "    CALL R0 4 1\n"));
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("1 a%b Table: 0x", 0), 0u) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
}

TEST(PlayerRun, ErrorReportsItsMessageWithThePosition) {
    TempDir dir;
    vctest::WriteWindowlessApplet(dir.file("a.vca"), Main(".line 7\n"
                                              "    GETGLOBAL R0 K\"error\"\n"
                                              "    LOADK R1 K\"disk full\"\n"
                                              "    CALL R0 2 1\n"));
    PlayerResult r = RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "main.vcs:7: disk full\n");
    // Without DEBUGDEVICE and without a display only the console is left.
    r = vctest::RunPlayerBinaryWithInput({"-QUIET", dir.file("a.vca")}, dir.path(), "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "main.vcs:7: disk full\n");
}

// Started from a desktop (no terminal) the user sees the error in a dialog,
// not only on a console nobody reads; standard error has the same line.
TEST(PlayerRun, ErrorShowsInADialogWhenADisplayIsThere) {
    // The private server keeps the dialog off the display the tests were started on, so no user
    // has to close it.
    vctest::PrivateXServer server(24, true);
    ASSERT_TRUE(server.ok());
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), Main(".line 7\n"
                                              "    GETGLOBAL R0 K\"error\"\n"
                                              "    LOADK R1 K\"disk full\"\n"
                                              "    CALL R0 2 1\n"));
    const char* shared = std::getenv("DISPLAY");
    // Copied into a string because the setenv below may overwrite the memory getenv pointed to.
    const std::string saved = shared ? shared : "";
    setenv("DISPLAY", server.name().c_str(), 1);
    // The player takes over DISPLAY when it is started, so this line has to stand between the two
    // setenv calls. The xdotool calls come after the restore and reach the private server through
    // server.Run.
    vctest::PlayerProcess player({"-QUIET", dir.file("a.vca")}, dir.path());
    setenv("DISPLAY", saved.c_str(), 1);

    bool answered = false;
    // Up to 200 tries with 50 ms between them, about ten seconds plus the time the commands take.
    // The plain search finds out whether the dialog is up yet; only then is it activated and sent
    // Escape. If the window goes or the key fails, the next try starts over.
    for (int i = 0; i < 200 && !answered; ++i) {
        answered = server.Run("xdotool search --onlyvisible --name '^VellacortPlayer$' >/dev/null") == 0 &&
                   server.Run("xdotool search --onlyvisible --name '^VellacortPlayer$' windowactivate --sync "
                              "key Escape") == 0;
        if (!answered) usleep(50000);
    }
    EXPECT_TRUE(answered);
    // Escape only closes the dialog: the script has still failed, so the status stays 1.
    PlayerResult r = player.Finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // (Leak reports of GTK's libraries may follow.)
    EXPECT_EQ(r.err.rfind("main.vcs:7: disk full\n", 0), 0u) << r.err;
}

TEST(PlayerRun, ErrorTextsReachTheScriptVerbatim) {
    struct TextCase {
        int code;
        const char* text;
    };
    // Each code is paired with the text a script must get for it, compared character by character
    // in the output.
    const TextCase cases[] = {
        {1112, "ASCII code specification is out of range!"},
        {1192, "Invalid hexadecimal specification!"},
        {1252, "Syntax error in text format specification!"},
        {1285, "Invalid date format specification!"},
        {1335, "Font specification must not be a file!"},
        {1495, "Absolute path specifications are not allowed here!"},
    };
    std::string body = ".line 1\n";
    std::string expected;
    // Script and expected output grow in the same loop, so their order always agrees and one
    // player run covers the table. In each piece geterrorname leaves its text in R1, which is just
    // where consoleprint in R0 looks for its argument.
    for (const TextCase& c : cases) {
        body += "    GETGLOBAL R0 K\"consoleprint\"\n"
                "    GETGLOBAL R1 K\"geterrorname\"\n"
                "    LOADK R2 K" + std::to_string(c.code) + "\n"
                "    CALL R1 2 2\n"
                "    CALL R0 2 1\n";
        expected += std::string(c.text) + "\n";
    }
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), Main(body));
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, expected);
}

TEST(PlayerRun, RaiseOnErrorHandlerGetsCodeMessageFunctionAndLine) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"),
                      ".function main vararg source=\"main.vcs\"\n"
                      ".line 2\n"
                      "    GETGLOBAL R0 K\"raiseonerror\"\n"
                      "    CLOSURE R1 handler\n"
                      "    CALL R0 2 1\n"
                      ".line 3\n"
                      "    GETGLOBAL R0 K\"error\"\n"
                      "    LOADK R1 K\"boom\"\n"
                      "    CALL R0 2 1\n"
                      ".line 4\n"
                      "    GETGLOBAL R0 K\"consoleprint\"\n"
                      "    LOADK R1 K\"after\"\n"
                      "    CALL R0 2 1\n"
                      "    RETURN R0 1\n"
                      ".function handler params=4\n"
                      ".line 10\n"
                      "    GETGLOBAL R4 K\"consoleprint\"\n"
                      "    MOVE R5 R0\n"
                      "    MOVE R6 R1\n"
                      "    MOVE R7 R2\n"
                      "    MOVE R8 R3\n"
                      "    CALL R4 5 1\n"
                      "    RETURN R0 1\n"
                      ".end\n"
                      ".end\n");
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The line "after" shows that the script goes on behind the failed call once the handler
    // returns, and so the status is 0.
    EXPECT_EQ(r.out, "1239 boom Error 3\nafter\n");
}

// getcommandline is called for two results, the table of options in R0 and their number in R1.
// Entries count from 0, and the script reads entries 0 and 1, so a run of it has to supply two
// options.
const std::string kCommandLine = Main(
    ".line 1\n"
    "    GETGLOBAL R0 K\"getcommandline\"\n"
    "    CALL R0 1 3\n"
    "    GETTABLE R2 R0 K0\n"
    "    GETTABLE R3 R0 K1\n"
    "    GETGLOBAL R4 K\"consoleprint\"\n"
    "    MOVE R5 R1\n"
    "    GETTABLE R6 R2 K\"arg\"\n"
    "    GETTABLE R7 R2 K\"param\"\n"
    "    GETTABLE R8 R3 K\"arg\"\n"
    "    GETTABLE R9 R3 K\"param\"\n"
    "    CALL R4 6 1\n");

TEST(PlayerRun, UnknownOptionsReachGetCommandLine) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), kCommandLine);
    // The file shares the applet's base name and folder, and no option names it. Its first line is
    // a comment and must not show up as an option.
    WriteFile(dir.file("a.ini"), "# settings\nOTHER = yes\n");
    PlayerResult r = RunPlayerBinary({"-QUIET", "-MYOPT", "3", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The count is 2 because QUIET, which the player knows, is not passed on. MYOPT takes the 3
    // behind it as its value, and the command line comes before the configuration file.
    EXPECT_EQ(r.out, "2 MYOPT 3 OTHER yes\n");
}

TEST(PlayerRun, QuietPrintsOnlyTheScriptsOutput) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), vctest::HelloScript());
    PlayerResult quiet = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(quiet.out, "hello\n");
    EXPECT_EQ(quiet.err, "");
    PlayerResult loud = RunPlayerBinary({dir.file("a.vca")}, dir.path());
    // Without -QUIET a banner comes first, so the script's own line is searched for anywhere in
    // the output.
    EXPECT_EQ(loud.out.rfind("VellacortPlayer 8.0 [Linux] [64-bit]", 0), 0u) << loud.out;
    EXPECT_NE(loud.out.find("hello\n"), std::string::npos);
}

// Tried in both directions: "no" in the file brings the banner back despite -QUIET, and 2 under a
// section heading silences a run that has no -QUIET. The second WriteFile replaces the first, so
// the settings never mix.
TEST(PlayerRun, ConfigurationFileOverridesTheCommandLine) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), vctest::HelloScript());
    WriteFile(dir.file("a.ini"), "QUIET = no\n");
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.out.rfind("VellacortPlayer", 0), 0u) << r.out;
    WriteFile(dir.file("a.ini"), "[player]\nQUIET = 2\n");
    r = RunPlayerBinary({dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.out, "hello\n");
}

TEST(PlayerRun, ConfigurationErrorsEndTheRun) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), vctest::HelloScript());
    // Unlike the names accepted in the other tests, this one starts with a digit. The script would
    // print hello, but the bad line is reported and the status is 1.
    WriteFile(dir.file("a.ini"), "9LIVES = 1\n");
    // No display: the report goes to the console, naming the file and line.
    PlayerResult r = vctest::RunPlayerBinaryWithInput({"-QUIET", dir.file("a.vca")}, dir.path(), "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Syntax error in configuration file!\n" + dir.file("a.ini") + ", line 1\n");
}

TEST(PlayerRun, TemporaryFilesAreRemovedAfterAnError) {
    // Two folders: the applet lies in the first, so whatever is found in the second was put there
    // by the player.
    TempDir dir, temp;
    WriteScriptApplet(dir.file("a.vcz"),
                      Main(".line 1\n    GETGLOBAL R0 K\"error\"\n    LOADK R1 K\"late\"\n    CALL R0 2 1\n"),
                      "main.vcs", true);
    PlayerResult r = RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", "-TEMPDIR", temp.path(), dir.file("a.vcz")},
                                     dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "main.vcs:1: late\n");
    // The unpacked applet went to the temporary directory and is gone again.
    EXPECT_EQ(std::system(("test -z \"$(ls -A " + temp.path() + ")\"").c_str()), 0);
}

TEST(PlayerRun, ProgramInfoAndFileArgument) {
    TempDir dir;
    // getprograminfo is called for three results and fills R0 to R2, so getfileargument goes into
    // R3 to leave them alone. The third result is not printed; the expected line holds the first
    // two and then the file argument, both paths being the one given on the command line.
    WriteScriptApplet(dir.file("a.vca"), Main(".line 1\n"
                                              "    GETGLOBAL R0 K\"getprograminfo\"\n"
                                              "    CALL R0 1 4\n"
                                              "    GETGLOBAL R3 K\"getfileargument\"\n"
                                              "    CALL R3 1 2\n"
                                              "    GETGLOBAL R4 K\"consoleprint\"\n"
                                              "    MOVE R5 R0\n"
                                              "    MOVE R6 R1\n"
                                              "    MOVE R7 R3\n"
                                              "    CALL R4 4 1\n"));
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 " + dir.file("a.vca") + " " + dir.file("a.vca") + "\n");
}

// Calls a command with one argument (none when empty) and prints what it
// returns.
std::string PrintResultOf(const std::string& command, const std::string& argument) {
    // The argument is an assembler constant such as K1 or Knil. A K with empty quotes still passes
    // one argument; only an empty C++ string makes the call without any. The "=" printed before
    // the result sets it apart from what the command itself prints.
    std::string call = argument.empty() ? "    CALL R1 1 2\n" : "    LOADK R2 " + argument + "\n    CALL R1 2 2\n";
    return Main(".line 1\n"
                "    GETGLOBAL R1 K\"" + command + "\"\n" + call +
                "    GETGLOBAL R2 K\"consoleprint\"\n"
                "    LOADK R3 K\"=\"\n"
                "    MOVE R4 R1\n"
                "    CALL R2 3 1\n");
}

// The options go between -QUIET and the applet. The last field has a default, so cases that expect
// nothing on standard error leave it out.
struct OutputCase {
    const char* name;
    std::vector<std::string> options;
    std::string script;
    int status;
    std::string out;
    std::string err = "";
};

TEST(PlayerRun, SystemCommandsSeenFromTheScript) {
    // With -NODEBUG the failing assert and debugprint do nothing and give Nil, so the run ends
    // with 0. Without it, debugprint writes its 1 on a line of its own before the "= Nil" of the
    // result. The prompt ends no line, so "name? " and the result share one.
    const OutputCase cases[] = {
        {"assert passes", {}, PrintResultOf("assert", "K\"\""), 0, "= \n"},
        {"assert fails", {"-DEBUGDEVICE", "c"}, PrintResultOf("assert", "K0"), 1, "", "main.vcs:1: Assertion failed!\n"},
        {"nodebug", {"-NODEBUG"}, PrintResultOf("assert", "K0"), 0, "= Nil\n"},
        {"debugprint off", {"-NODEBUG"}, PrintResultOf("debugprint", "K1"), 0, "= Nil\n"},
        {"debugprint", {}, PrintResultOf("debugprint", "K1"), 0, "1\n= Nil\n"},
        {"prompt", {}, PrintResultOf("consoleprompt", "K\"name? \""), 0, "name? = \n"},
        {"unicode", {}, PrintResultOf("isunicode", ""), 0, "= 1\n"},
        {"latin1", {"-ENCODING", "iso8859_1"}, PrintResultOf("isunicode", ""), 0, "= 0\n"},
        {"error name", {}, PrintResultOf("geterrorname", "K1003"), 0, "= User abort!\n"},
        {"tostring", {}, PrintResultOf("tostring", "Knil"), 0, "= Nil\n"},
    };
    for (const OutputCase& c : cases) {
        TempDir dir;
        WriteScriptApplet(dir.file("a.vca"), c.script);
        // Copied because the case is const. For latin1 the list becomes -QUIET, -ENCODING,
        // iso8859_1 and the applet's path, which stays last so that it cannot come between an
        // option and its value.
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), "-QUIET");
        args.push_back(dir.file("a.vca"));
        PlayerResult r = RunPlayerBinary(args, dir.path());
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

TEST(PlayerRun, AppletWithoutArgumentEndsQuietly) {
    TempDir dir;
    // Without an X server the applet is asked for on the console; closed
    // standard input cancels.
    PlayerResult r = vctest::RunPlayerBinaryWithInput({"-QUIET"}, dir.path(), "");
    EXPECT_EQ(r.status, 0);
    // The question has no line break behind it, and a cancelled choice counts as a normal end with
    // status 0 and no error text.
    EXPECT_EQ(r.out, "Select Vellacort applet to run: ");
    EXPECT_EQ(r.err, "");
}

}  // namespace
