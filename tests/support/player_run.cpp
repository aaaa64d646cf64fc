/*
 * Builds small script applets and runs the player on them in a child process. One-shot runs send
 * output to files in the work folder and read them once the child has ended; PlayerProcess uses
 * pipes for input and output so a test can react while the player runs. Both start the child
 * through ExecPlayer and collect it through WaitForPlayer, which enforces a time limit. The
 * assembly helpers only produce text, which ScriptApplet assembles and packs.
 */
#include "support/player_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "support/paths.h"
#include "vcasm/vcasm.h"

namespace vctest {

namespace {

using Clock = std::chrono::steady_clock;

// Replaces the child with the player; never returns.
[[noreturn]] void ExecPlayer(const std::vector<std::string>& args, const std::string& workDir, int fileLimit,
                             const std::string& program = {}) {
    // The player gets none of the test's descriptors.
    close_range(3, ~0u, 0);
    if (fileLimit > 0) {
        // Soft and hard limit are equal, so an unprivileged player cannot raise its own limit
        // again.
        struct rlimit limit = {rlim_t(fileLimit), rlim_t(fileLimit)};
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Status 126 means the work folder could not be entered, 127 that the program could not be
    // started. _exit skips the exit handlers and buffered output inherited from the test process.
    // A relative program path is looked up from workDir, as the change comes first.
    if (chdir(workDir.c_str()) != 0) _exit(126);
    std::string player = program.empty() ? PlayerPath() : program;
    std::vector<char*> argv;
    argv.push_back(player.data());
    // execv wants writable strings, so the arguments are copied. argv points into these copies,
    // which must not be resized or freed before the call.
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(player.c_str(), argv.data());
    _exit(127);
}

// Waits for the child until the deadline, then kills it.
PlayerResult WaitForPlayer(pid_t pid, Clock::duration limit) {
    PlayerResult r;
    // A failed fork gives the default result. Passing -1 on to wait4 would wait for any child of
    // the test.
    if (pid <= 0) return r;
    auto deadline = Clock::now() + limit;
    int status = 0;
    struct rusage usage {};
    for (;;) {
        // Polling without blocking leaves room to check the deadline between looks.
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return r;
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child is still collected, so no zombie stays behind. The result keeps
            // status -1 and signal 0, so the kill shows only as a test failure.
            wait4(pid, &status, 0, &usage);
            ADD_FAILURE() << "the player did not end in time";
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.maxRssKb = usage.ru_maxrss;
    return r;
}

// Runs the player with standard input from inputPath.
PlayerResult RunPlayerFrom(const std::vector<std::string>& args, const std::string& workDir, int fileLimit,
                           const std::string& program, const std::string& inputPath, bool withoutDisplay) {
    // Files take output of any length, so the player cannot block on a full pipe while the test
    // only waits.
    std::string outPath = workDir + "/.stdout", errPath = workDir + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        if (withoutDisplay) unsetenv("DISPLAY");
        int in = open(inputPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The duplicates on 0 to 2 are what the player keeps; ExecPlayer closes the descriptors
        // from 3 up.
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        ExecPlayer(args, workDir, fileLimit, program);
    }
    PlayerResult r = WaitForPlayer(pid, std::chrono::minutes(2));
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

}  // namespace

std::string MainScript(const std::string& body) {
    return ".function main vararg source=\"main.vcs\"\n" + body + "\n    RETURN R0 1\n.end\n";
}

std::string CallLine(const std::string& command, const std::vector<std::string>& constants) {
    // CALL takes the argument count plus one, then the result count plus one: two constants load
    // R1 and R2 and end in "CALL R0 3 1".
    std::string text = "    GETGLOBAL R0 K\"" + command + "\"\n";
    for (size_t i = 0; i < constants.size(); ++i)
        text += "    LOADK R" + std::to_string(i + 1) + " K" + constants[i] + "\n";
    return text + "    CALL R0 " + std::to_string(constants.size() + 1) + " 1\n";
}

std::string PrintFirstResult(const std::string& command, const std::vector<std::string>& constants) {
    // The printing function waits in R0 while the command runs from R1. Its single result lands in
    // R1, just where the second call expects its argument; one constant gives "CALL R1 2 2", then
    // "CALL R0 2 1".
    std::string text = "    GETGLOBAL R0 K\"consoleprint\"\n    GETGLOBAL R1 K\"" + command + "\"\n";
    for (size_t i = 0; i < constants.size(); ++i)
        text += "    LOADK R" + std::to_string(i + 2) + " K" + constants[i] + "\n";
    return text + "    CALL R1 " + std::to_string(constants.size() + 1) + " 2\n    CALL R0 2 1\n";
}

std::string HelloScript() {
    return MainScript(
        ".line 1\n"
        "    GETGLOBAL R0 K\"consoleprint\"\n"
        "    LOADK R1 K\"hello\"\n"
        "    CALL R0 2 1\n");
}

vcapplet::Applet ScriptApplet(const std::string& assembly, const std::string& source) {
    vcapplet::Applet applet;
    vcAsmResult chunk = AssembleVcb(assembly, source);
    // A non-fatal check, as gtest's fatal ones cannot return a value from here.
    EXPECT_TRUE(chunk.ok()) << chunk.ErrorText();
    applet.sections.push_back(vcapplet::Version(8, 0));
    applet.sections.push_back(vcapplet::IncludeSection{27, {{1, 1000, 0, source, source}}, std::nullopt});
    applet.sections.push_back(vcapplet::Script(chunk.bytes));
    return applet;
}

void WriteScriptApplet(const std::string& path, const std::string& assembly, const std::string& source,
                       bool packed) {
    vcapplet::Applet applet = ScriptApplet(assembly, source);
    applet.packed = packed;
    ASSERT_TRUE(vcapplet::WriteBytes(path, vcapplet::BuildApplet(applet).bytes));
}

void WriteWindowlessApplet(const std::string& path, const std::string& assembly) {
    vcapplet::Applet applet = ScriptApplet(assembly);
    vcapplet::Decl display;
    display.type = 10;
    display.display.title = "Vellacort";
    display.display.flags = 0x800;  // hidden
    // The declaration goes in just before the last section, relying on ScriptApplet to put the
    // script there.
    applet.sections.insert(applet.sections.end() - 1, vcapplet::DeclSection{{display}, std::nullopt});
    ASSERT_TRUE(vcapplet::WriteBytes(path, vcapplet::BuildApplet(applet).bytes));
}

PlayerResult RunPlayerBinary(const std::vector<std::string>& args, const std::string& workDir, int fileLimit,
                             const std::string& program) {
    return RunPlayerFrom(args, workDir, fileLimit, program, "/dev/null", false);
}

PlayerResult RunPlayerBinaryWithInput(const std::vector<std::string>& args, const std::string& workDir,
                                      const std::string& input, bool withoutDisplay) {
    // The input file has an end, so a player that reads past the text meets end of file instead of
    // waiting.
    const std::string inputPath = workDir + "/.stdin";
    WriteFile(inputPath, input);
    return RunPlayerFrom(args, workDir, 0, {}, inputPath, withoutDisplay);
}

PlayerProcess::PlayerProcess(const std::vector<std::string>& args, const std::string& workDir,
                             const std::string& program) {
    int in[2], out[2];
    // Close-on-exec keeps the test's pipe ends out of other programs it starts. The child's
    // duplicates on 0 and 1 do not carry the flag and survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    errPath_ = workDir + "/.stderr";
    pid_ = fork();
    if (pid_ == 0) {
        int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err, 2);
        ExecPlayer(args, workDir, 0, program);
    }
    // The test must drop the child's ends: while it held out[1] itself, reading the output would
    // never reach end of file.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
}

PlayerProcess::~PlayerProcess() {
    // Finish sets pid_ to -1, so a process the test already finished is not waited for twice.
    if (pid_ > 0) Finish();
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
}

bool PlayerProcess::WaitForOutput(const std::string& text) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // The search covers all output since the start, so text that arrived earlier, or was split
    // between two reads, is found. Waiting again for the same text returns at once.
    while (out_.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || output_ < 0) return false;
        struct pollfd p = {output_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the time left decides.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[256];
        ssize_t n = read(output_, buffer, sizeof buffer);
        // End of file means no more output can come, so the wait ends before its deadline.
        if (n <= 0) return false;
        out_.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

void PlayerProcess::Send(const std::string& text) {
    if (input_ < 0 || write(input_, text.data(), text.size()) != ssize_t(text.size())) ADD_FAILURE() << "send failed";
}

void PlayerProcess::Signal(int signal) {
    // The check matters: kill with -1 would signal every process the user may signal.
    if (pid_ > 0) kill(pid_, signal);
}

PlayerResult PlayerProcess::Finish(std::chrono::seconds limit) {
    // The input pipe stays open during the wait, so a player that runs until its input ends has to
    // be stopped by Send or Signal first, or it is killed at the limit.
    PlayerResult r = WaitForPlayer(pid_, limit);
    // The system may reuse the id once the child is collected, so it is forgotten at once.
    pid_ = -1;
    // What the player wrote before it ended is still in the pipe. It is added to what
    // WaitForOutput already read, so the result holds the output from the start.
    char buffer[256];
    ssize_t n;
    while (output_ >= 0 && (n = read(output_, buffer, sizeof buffer)) > 0) out_.append(buffer, static_cast<size_t>(n));
    r.out = out_;
    r.err = ReadFile(errPath_);
    return r;
}

}  // namespace vctest
