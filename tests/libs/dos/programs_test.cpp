// Environment variables, temporary files and programs started by Execute
// and Run (without a RunFinished handler).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "dos_fixture.h"
#include "libs/dos/programs.h"
#include "support/paths.h"

namespace dostest {
namespace {

namespace fs = std::filesystem;
using vctest::ReadFile;
using vctest::WriteFile;

// Fixture for commands that start programs. A started script reports through a log file in the
// test's directory, so a test can see which arguments reached it and how they were split.
class Programs : public DosTest {
protected:
    // A /bin/sh script that appends its arguments, one per line, to a log.
    std::string Script(const std::string& name) {
        std::string path = File(name);
        // "$@" keeps an argument with a space whole and gives it one line, so one "two words" logs
        // two lines, not three.
        WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> \"" + File("log") + "\"; done\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    // The log once it holds `lines` lines (a started program runs on its own).
    std::string WaitForLog(int lines) {
        // At most 500 waits of 10 ms, about five seconds. After that the log is returned as it
        // stands, so the caller's comparison fails and shows it instead of the test hanging.
        for (int i = 0; i < 500; ++i) {
            std::string log = fs::exists(File("log")) ? ReadFile(File("log")) : "";
            if (std::count(log.begin(), log.end(), '\n') >= lines) return log;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fs::exists(File("log")) ? ReadFile(File("log")) : "";
    }
};

TEST(CommandLines, SplitIntoProgramAndArguments) {
    struct Case {
        const char* line;
        const char* program;
        const char* arguments;  // null: none
        vcErrorCode code;
    };
    const Case cases[] = {
        {"ls -l /tmp", "ls", "-l /tmp", 0},
        {"ls", "ls", nullptr, 0},
        {"ls   ", "ls", nullptr, 0},
        {"\"/my dir/prog\"   a  \"b c\"", "/my dir/prog", "a  \"b c\"", 0},
        {"\"/my dir/prog\"", "/my dir/prog", nullptr, 0},
        {"\"\"", "", nullptr, ERR_WRONGUSAGE},
        {"\"unclosed", "", nullptr, ERR_WRONGUSAGE},
        {"", "", nullptr, ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) {
        char program[256];
        // Cleared per case, so a pointer left from an earlier line cannot pass for this one's
        // arguments.
        const char* arguments = nullptr;
        ASSERT_EQ(SplitCommandLine(c.line, program, sizeof program, &arguments), c.code) << c.line;
        if (c.code) continue;
        EXPECT_STREQ(program, c.program) << c.line;
        EXPECT_STREQ(arguments ? arguments : "<none>", c.arguments ? c.arguments : "<none>") << c.line;
    }
}

TEST_F(Programs, EnvironmentVariables) {
    unsetenv("VC_DOS_TEST");
    Ok("getenv", {"VC_DOS_TEST"});
    EXPECT_EQ(Str(1), "");
    // The second result tells an unset variable (0) from one set to an empty string (1 below); the
    // text is empty in both cases.
    EXPECT_EQ(Num(2), 0);
    Ok("setenv", {"VC_DOS_TEST", ""});
    Ok("getenv", {"VC_DOS_TEST"});
    EXPECT_EQ(Str(1), "");
    EXPECT_EQ(Num(2), 1);
    Ok("setenv", {"VC_DOS_TEST", "value"});
    Ok("getenv", {"VC_DOS_TEST"});
    EXPECT_EQ(Str(1), "value");
    // Programs started afterwards see it.
    Ok("execute", {"echo \"$VC_DOS_TEST\" > " + File("env.txt")});
    // Execute has waited for the shell, so the file can be read at once; echo adds the LF.
    EXPECT_EQ(ReadFile(File("env.txt")), "value\n");
    Ok("unsetenv", {"VC_DOS_TEST"});
    EXPECT_EQ(std::getenv("VC_DOS_TEST"), nullptr);
    EXPECT_EQ(Call("setenv", {"A=B", "x"}), ERR_SETENV);
}

TEST_F(Programs, TemporaryFilesDifferAndGoWithTheLibrary) {
    Ok("gettempfilename");
    std::string first = Str(1);
    Ok("gettempfilename");
    std::string second = Str(1);
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    // Both files exist as soon as their names are given out, and freeing the library's objects
    // deletes them.
    FreeAllDosObjects(L);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(Programs, ExecuteWaitsAndRunReturnsAtOnce) {
    std::string script = Script("my tool");
    Ok("execute", {"\"" + script + "\" one \"two words\""});
    EXPECT_EQ(ReadFile(File("log")), "one\ntwo words\n");  // the shell reads the arguments
    // The script appends. Left in place, the two lines of the first run would satisfy
    // WaitForLog(2) before Run's program wrote anything.
    fs::remove(File("log"));
    // Run starts the program directly: each word is one argument.
    Ok("run", {"\"" + script + "\" three four"});
    EXPECT_EQ(WaitForLog(2), "three\nfour\n");
    EXPECT_EQ(Call("execute", {"\"\""}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("run", {""}), ERR_WRONGUSAGE);
    // Run does not wait for its program, yet a program that cannot be started is reported by the
    // call itself.
    EXPECT_EQ(Call("run", {File("missing-program")}), ERR_EXECUTE);
}

}  // namespace
}  // namespace dostest
