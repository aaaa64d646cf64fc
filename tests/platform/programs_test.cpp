/*
 * Starts real programs and checks what reached them. A Programs object puts links to an
 * argument-echoing program first on PATH and names a log file for it, so a start is proved by the
 * record it leaves, not by the return value alone. Where a start hands back a pid, the test waits
 * with WaitChild before it reads the log; where it does not, WaitRecords polls the log. Watched
 * programs also report through the system event queue, which CountRunFinished drains for one
 * request.
 */
#include "platform/programs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/memory.h"
#include "core/runtime/system_events.h"
#include "core/text/encoding.h"
#include "platform/env_guard.h"
#include "platform/program_args.h"
#include "platform/run_request.h"
#include "platform/sockets.h"
#include "platform/waiting.h"
#include "support/paths.h"

namespace {

// One start as read back from the log. The first of the args is the name the program was started
// under, so a direct start with three arguments gives four entries.
struct Record {
    pid_t pid = 0;
    std::vector<std::string> args;
    std::vector<int> fds;
};

// The argv-echo program under its own name, and under the names of the
// desktop opener and of a program ending in ".EXE", first on PATH; every
// start appends a record to the log.
struct Programs {
    // The members build on each other in the order they are declared: bin and log need dir, path
    // needs bin, and the guards need the finished texts.
    vctest::TempDir dir;
    std::string echo = vctest::TestProgramPath("vc_argv_echo");
    std::string bin = dir.file("bin");
    std::string log = dir.file("starts.log");
    // The old PATH is read before pathGuard replaces it. It stays behind bin, so the shell and its
    // commands can still be found.
    std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    EnvGuard pathGuard{"PATH", path.c_str()};
    EnvGuard logGuard{"VC_ARGV_ECHO_LOG", log.c_str()};
    Programs() {
        mkdir(bin.c_str(), 0700);
        for (const char* name : {"xdg-open", "tool.EXE", "a.exe"})
            EXPECT_EQ(symlink(echo.c_str(), (bin + "/" + name).c_str()), 0);
        FreeSystemEvents();
    }

    // Reads the whole log again on each call. A record counts only once its "end" line is there,
    // so one still being written is left out. The rest of a line is kept as it is: "arg b c" gives
    // "b c", and "arg " gives an empty argument.
    std::vector<Record> Records() const {
        std::vector<Record> records;
        std::istringstream in(vctest::ReadFile(log));
        std::string line;
        Record current;
        while (std::getline(in, line)) {
            if (line.rfind("pid ", 0) == 0) current = Record{static_cast<pid_t>(std::stoi(line.substr(4))), {}, {}};
            else if (line.rfind("arg ", 0) == 0) current.args.push_back(line.substr(4));
            else if (line.rfind("fd ", 0) == 0) current.fds.push_back(std::stoi(line.substr(3)));
            else if (line == "end") records.push_back(current);
        }
        return records;
    }
    // Programs started without waiting write their record a little later.
    std::vector<Record> WaitRecords(size_t count) const {
        // After five seconds it returns what is there, which may be fewer records than asked for,
        // so callers check the size themselves.
        auto start = Clock::now();
        std::vector<Record> records;
        while ((records = Records()).size() < count && MsSince(start) < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return records;
    }
};

// Blocks until the child has ended and collects it. A record the child wrote is then complete in
// the log, and no polling is needed.
void WaitChild(pid_t pid) {
    int status;
    waitpid(pid, &status, 0);
}

// Runs the reaping of the event passes until the process (an ended child
// stays as a zombie until reaped) is gone.
bool ReapedWithin(pid_t pid, int ms) {
    auto start = Clock::now();
    while (ProcessExists(pid) && MsSince(start) < ms) {
        ReapExternalPrograms();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !ProcessExists(pid);
}

// Run-finished events of the request: waits up to ms for the first, then
// 100 ms more for any duplicate.
int CountRunFinished(vcRunRequest* request, int ms) {
    int found = 0;
    auto start = Clock::now(), first = start;
    while (found ? MsSince(first) < 100 : MsSince(start) < ms) {
        uint32_t kind, value, count;
        vcObjectId id;
        // found++ is reached only for a matching event, so each match is counted, but the time is
        // taken for the first alone, when the old count was 0. Other events drained on the way are
        // dropped.
        while (GetSystemEvent(&kind, &id, &value, &count))
            if (kind == SYSEVENT_RUNFINISHED && id.number == 0 && id.pointer == request && !found++)
                first = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return found;
}

// The program text must outlive the request.
vcRunRequest Request(const std::string& program, const char* arguments) {
    vcRunRequest r{};
    r.program = const_cast<char*>(program.c_str());
    r.arguments = const_cast<char*>(arguments);
    r.userValue = -1;
    return r;
}

}  // namespace

TEST(Programs, ArgumentTextsSplitIntoVectors) {
    struct Case {
        const char* text;
        std::vector<std::string> args;  // after the program
        const char* redirect;
        vcErrorCode error;
    };
    // A quote opens a quoted part only where a part begins: x"y" stays one argument with its
    // quotes, while "a"b splits in two. A part that begins with > names the output target even
    // inside quotes, the last target wins, and a > with nothing behind it names none.
    const Case cases[] = {
        {"a \"b c\" \"\" >out.txt", {"a", "b c", ""}, "out.txt", 0},
        {"  one   two  ", {"one", "two"}, nullptr, 0},
        {"x\"y\"", {"x\"y\""}, nullptr, 0},
        {"\"a\"b", {"a", "b"}, nullptr, 0},
        {"> \"my file\" z", {"z"}, "my file", 0},
        {"\">quoted\" >first >second", {}, "second", 0},
        {"a >", {"a"}, nullptr, 0},
        {"", {}, nullptr, 0},
        {"a \"b", {}, nullptr, ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) {
        vcProgramArgs args;
        ASSERT_EQ(BuildProgramArgs("prog", c.text, &args), c.error) << c.text;
        if (c.error) continue;
        // The count takes in the program at entry 0 but not the null pointer that ends the vector,
        // so three arguments give a count of 4 and a null at entry 4.
        ASSERT_EQ(args.count, c.args.size() + 1) << c.text;
        EXPECT_STREQ(args.entries[0], "prog");
        for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(args.entries[i + 1], c.args[i]) << c.text;
        EXPECT_EQ(args.entries[args.count], nullptr);
        if (c.redirect) EXPECT_STREQ(args.redirect, c.redirect) << c.text;
        else EXPECT_EQ(args.redirect, nullptr) << c.text;
        FreeProgramArgs(&args);
    }
    // A target is kept whole, however long.
    std::string target(600, 't');
    vcProgramArgs args;
    ASSERT_EQ(BuildProgramArgs("prog", (">" + target).c_str(), &args), 0);
    EXPECT_EQ(args.redirect, target);
    FreeProgramArgs(&args);
}

TEST(Programs, DirectStartPassesTheVectorAndRedirectsOutput) {
    Programs p;
    std::string out = p.dir.file("out.txt");
    pid_t pid = 0;
    std::string text = "a \"b c\" \"\" >" + out;
    // The 1 asks for a direct start without a shell, so splitting the text and opening the target
    // file are not left to one.
    ASSERT_EQ(RunProgram(p.echo.c_str(), text.c_str(), 1, nullptr, &pid), 0);
    ASSERT_GT(pid, 0);
    WaitChild(pid);
    std::vector<Record> records = p.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pid, pid);
    EXPECT_EQ(records[0].args, (std::vector<std::string>{p.echo, "a", "b c", ""}));
    // The line marked out and the line marked err both land in the target file, in this order.
    EXPECT_EQ(vctest::ReadFile(out), "out 4\nerr 4\n");
}

TEST(Programs, ArgumentLimitAndBadQuotesStartNothing) {
    Programs p;
    std::string many;
    // With the program itself, 127 arguments fill a vector of 128, the most that is accepted. The
    // space behind each one keeps the "arg128" added below apart, which makes 129 and is refused.
    for (int i = 1; i <= 127; ++i) many += "arg" + std::to_string(i) + " ";
    pid_t pid = 0;
    ASSERT_EQ(RunProgram(p.echo.c_str(), many.c_str(), 1, nullptr, &pid), 0);
    WaitChild(pid);
    ASSERT_EQ(p.Records().size(), 1u);
    EXPECT_EQ(p.Records()[0].args.size(), 128u);
    EXPECT_EQ(p.Records()[0].args[127], "arg127");

    EXPECT_EQ(RunProgram(p.echo.c_str(), (many + "arg128").c_str(), 1, nullptr, &pid), ERR_WRONGUSAGE);
    EXPECT_EQ(RunProgram(p.echo.c_str(), "a \"b", 1, nullptr, &pid), ERR_WRONGUSAGE);
    // The shell's business; the start returns when the shell has ended.
    EXPECT_EQ(RunProgram(p.echo.c_str(), "a \"b", 0, nullptr, &pid), 0);
    // Still the one record of the first start: none of the three later calls may add to it.
    EXPECT_EQ(p.Records().size(), 1u);
}

TEST(Programs, DocumentsGoToTheDesktopOpener) {
    Programs p;
    std::string appDir = p.dir.file("app.d");
    mkdir(appDir.c_str(), 0700);
    ASSERT_EQ(symlink(p.echo.c_str(), (appDir + "/run").c_str()), 0);
    struct Case {
        std::string program;
        const char* arguments;
        std::vector<std::string> argv;
    };
    // A dot in the file part makes a name a document, but tool.EXE is run itself and keeps its
    // argument. The last path is written with backslashes and must arrive with slashes.
    const Case cases[] = {
        {"picture.png", nullptr, {"xdg-open", "picture.png"}},
        {"picture.png", "x y", {"xdg-open", "picture.png"}},  // a document takes no arguments
        {"my picture.png", nullptr, {"xdg-open", "my picture.png"}},
        {"a.exe", nullptr, {"xdg-open", "a.exe"}},  // five characters: a document
        {"tool.EXE", "q", {"tool.EXE", "q"}},
        {appDir + "/run", nullptr, {appDir + "/run"}},  // the "." is not in the file part
        {p.dir.path() + "\\app.d\\run", "b", {appDir + "/run", "b"}},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        pid_t pid = 0;
        ASSERT_EQ(RunProgram(c.program.c_str(), c.arguments, 1, nullptr, &pid), 0) << c.program;
        WaitChild(pid);
        std::vector<Record> records = p.Records();
        // Each case adds exactly one record, and the child was waited for, so the last record
        // belongs to this case.
        ASSERT_EQ(records.size(), ++expected) << c.program;
        EXPECT_EQ(records.back().args, c.argv) << c.program;
    }
}

TEST(Programs, ProgramsThatCannotStartAreReported) {
    Programs p;
    pid_t pid = 0;
    EXPECT_EQ(RunProgram("vc-no-such-program", "a", 1, nullptr, &pid), ERR_EXECUTE);
    EXPECT_EQ(RunProgram(p.dir.file("missing/run").c_str(), nullptr, 1, nullptr, &pid), ERR_EXECUTE);
    std::string missing = "vc-no-such-program";
    vcRunRequest request = Request(missing, nullptr);
    EXPECT_EQ(StartExternalProgramThread(&request), ERR_EXECUTE);
    EXPECT_EQ(request.thread, nullptr);
    // A start that failed has told its caller through the return value, so no run-finished event
    // may follow.
    EXPECT_EQ(CountRunFinished(&request, 50), 0);
}

TEST(Programs, ShellStartsWaitForTheCommand) {
    Programs p;
    std::string out = p.dir.file("shell.txt");
    std::string text = "hello > " + out;
    // With 0 the text goes through the shell, which handles the redirection. The call returns
    // after the command has ended, so the file can be read at once.
    ASSERT_EQ(RunProgram("echo", text.c_str(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(vctest::ReadFile(out), "hello\n");

    // A document from the shell's side still reaches the opener as one
    // argument, and the start waits for it.
    EnvGuard slow("VC_ARGV_ECHO_SLEEP_MS", "200");
    auto start = Clock::now();
    // Unquoted, the semicolon would make this two shell commands. The name must stay one argument,
    // and "ignored" is dropped as with a direct start.
    ASSERT_EQ(RunProgram("report; rm -rf nothing.pdf", "ignored", 0, nullptr, nullptr), 0);
    EXPECT_GE(MsSince(start), 200);
    std::vector<Record> records = p.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args, (std::vector<std::string>{"xdg-open", "report; rm -rf nothing.pdf"}));
}

TEST(Programs, UrlsReachTheOpenerWhole) {
    Programs p;
    // The space, the quotes and $(true) would all be changed by a shell that saw them bare.
    const char* url = "https://example.org/a b?x=\"1\"&y=$(true)";
    EXPECT_EQ(OpenURLWithDesktop(url), 0);
    std::vector<Record> records = p.WaitRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args, (std::vector<std::string>{"xdg-open", url}));
}

TEST(Programs, Latin1ArgumentsReachProgramsInUtf8) {
    Programs p;
    SetUtf8Mode(0);
    pid_t pid = 0;
    // The result is kept and checked only after the encoding state is reset, so a failed assertion
    // cannot leave later tests in Latin-1 mode.
    vcErrorCode err = RunProgram(p.echo.c_str(), "caf\xe9", 1, nullptr, &pid);
    OpenURLWithDesktop("http://example.org/\xe9");
    ResetEncodingState();
    ASSERT_EQ(err, 0);
    // Only the direct start gave a pid to wait for; the opener's record has to be polled for.
    WaitChild(pid);
    std::vector<Record> records = p.WaitRecords(2);
    ASSERT_EQ(records.size(), 2u);
    // Both run at once; either may write its record first.
    if (records[0].args[0] == "xdg-open") std::swap(records[0], records[1]);
    EXPECT_EQ(records[0].args, (std::vector<std::string>{p.echo, "caf\xc3\xa9"}));
    EXPECT_EQ(records[1].args, (std::vector<std::string>{"xdg-open", "http://example.org/\xc3\xa9"}));
}

TEST(Programs, AWatchedProgramPostsOneRunFinished) {
    Programs p;
    // An end with a status other than 0 must be reported like any other.
    EnvGuard status("VC_ARGV_ECHO_EXIT", "3");
    vcRunRequest request = Request(p.echo, "x");
    ASSERT_EQ(StartExternalProgramThread(&request), 0);
    ASSERT_NE(request.thread, nullptr);
    EXPECT_NE(request.mutex, nullptr);
    EXPECT_EQ(CountRunFinished(&request, 5000), 1);
    StopExternalProgramThread(&request);
    EXPECT_EQ(request.thread, nullptr);
    EXPECT_EQ(request.mutex, nullptr);
    EXPECT_EQ(request.signal, nullptr);
}

namespace {

// Starts a watched program that sleeps until killed (an hour, longer than
// any test run); its pid, or 0.
pid_t StartSleeper(const Programs& p, vcRunRequest* request) {
    EnvGuard slow("VC_ARGV_ECHO_SLEEP_MS", "3600000");
    if (StartExternalProgramThread(request) != 0) return 0;
    // The record is written before the sleep, so once it is here the pid belongs to a program that
    // is running and will stay so.
    std::vector<Record> records = p.WaitRecords(1);
    return records.size() == 1 ? records[0].pid : 0;
}

}  // namespace

TEST(Programs, AKilledWatchedProgramStillPostsOneRunFinished) {
    Programs p;
    vcRunRequest request = Request(p.echo, nullptr);
    pid_t pid = StartSleeper(p, &request);
    ASSERT_NE(pid, 0);
    // No event may come while the program runs, so the one counted below is due to its end.
    EXPECT_EQ(CountRunFinished(&request, 50), 0);
    kill(pid, SIGKILL);
    EXPECT_EQ(CountRunFinished(&request, 5000), 1);
    StopExternalProgramThread(&request);
}

TEST(Programs, StoppingTheWatcherNeitherWaitsForNorEndsTheProgram) {
    Programs p;
    vcRunRequest request = Request(p.echo, nullptr);
    pid_t pid = StartSleeper(p, &request);
    ASSERT_NE(pid, 0);
    // A stop that waited for the program would not return.
    StopExternalProgramThread(&request);
    // Signal 0 sends nothing and only asks whether the process exists.
    EXPECT_EQ(kill(pid, 0), 0);

    // Once it ends, the event passes collect it: no zombie stays.
    kill(pid, SIGKILL);
    EXPECT_TRUE(ReapedWithin(pid, 3000));
    // With the watcher stopped, the end of the program posts nothing for this request.
    EXPECT_EQ(CountRunFinished(&request, 20), 0);
}

TEST(Programs, UnwatchedProgramsAreReaped) {
    Programs p;
    // This start hands back no pid, so the log has to supply it.
    ASSERT_EQ(RunProgramNoWait(p.echo.c_str(), "z", 1), 0);
    std::vector<Record> records = p.WaitRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(ReapedWithin(records[0].pid, 3000));
}

TEST(Programs, StartedProgramsInheritNoDescriptorsOfThePlayer) {
    Programs p;
    EnvGuard fds("VC_ARGV_ECHO_FDS", "1");
    vcSocket s = {-1};
    // The socket is open before the program starts, so a descriptor passed on by mistake would
    // show up in the record.
    ASSERT_EQ(CreateSocket(&s, AF_INET, SOCK_STREAM, 0), 0);
    pid_t pid = 0;
    std::string text = ">" + p.dir.file("o.txt");
    ASSERT_EQ(RunProgram(p.echo.c_str(), text.c_str(), 1, nullptr, &pid), 0);
    WaitChild(pid);
    std::vector<Record> records = p.Records();
    ASSERT_EQ(records.size(), 1u);
    // With an empty list the loop below would pass without having checked anything.
    ASSERT_FALSE(records[0].fds.empty());
    for (int fd : records[0].fds) EXPECT_NE(fd, s.descriptor);
    DestroySocket(&s);
}

TEST(Programs, ShortMemoryStartsNothing) {
    Programs p;
    // Each allocation of a start in turn: the program copy, the arguments,
    // then the opener's vector; every one gives ERR_MEM and no program.
    struct Case {
        const char* program;
        const char* arguments;
        int latin1;
        int64_t failAt;
    };
    const Case cases[] = {
        {"prog-never-started", "a b", 0, 1},
        {"prog-never-started", "a b", 0, 2},
        {"prog-never-started", "a b", 0, 3},
        {"prog-never-started", "caf\xe9", 1, 1},  // the UTF-8 copies
        {"prog-never-started", "caf\xe9", 1, 2},
        {"never.pdf", nullptr, 0, 1},
        {"never.pdf", nullptr, 0, 2},
    };
    for (const Case& c : cases) {
        SetUtf8Mode(!c.latin1);
        FailHostAllocationAt(c.failAt);
        pid_t pid = 0;
        vcErrorCode err = RunProgram(c.program, c.arguments, 1, nullptr, &pid);
        // Failing allocations and the text mode are both switched back before the checks, so
        // neither reaches into the next case or test.
        FailHostAllocationAt(0);
        ResetEncodingState();
        EXPECT_EQ(err, ERR_MEM) << c.program << " " << c.failAt;
        EXPECT_EQ(pid, 0) << c.program << " " << c.failAt;  // nothing was started
    }
    EXPECT_TRUE(p.Records().empty());
}
