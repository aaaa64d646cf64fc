// Runs the real player binary on applets built in the test: assembles a
// script with vcasm's library, packs it with the applet builder, and
// captures the player's output and exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "vcapplet/vcapplet.h"

namespace vctest {

// Assembly of a main function (source "main.vcs") made of the body lines.
std::string MainScript(const std::string& body);
// Assembly of a call whose results are dropped: R0 = the command, R1.. = the
// constant arguments (vcasm constants: numbers or quoted strings).
std::string CallLine(const std::string& command, const std::vector<std::string>& constants);
// Assembly that prints the first result of the command called with the
// constant arguments (ConsolePrint).
std::string PrintFirstResult(const std::string& command, const std::vector<std::string>& constants);
// Script lines that print "ready" and then wait for events for good: the
// test acts once it reads "ready" and ends the player itself.
#define VCTEST_PRINT_READY_AND_WAIT         \
    "    GETGLOBAL R0 K\"consoleprint\"\n" \
    "    LOADK R1 K\"ready\"\n"            \
    "    CALL R0 2 1\n"                     \
    "loop:\n"                               \
    "    GETGLOBAL R0 K\"waitevent\"\n"    \
    "    CALL R0 1 1\n"                     \
    "    JMP @loop\n"                       \
    "    RETURN R0 1\n"
// A main function that prints "hello" on line 1.
std::string HelloScript();

// An applet (version 8.0) holding the assembled source, whose include map
// names `source` for lines 1 to 1000 of the chunk named `source`; fails the
// current test when the source does not assemble. Tests may add sections
// before the script section (the last one).
vcapplet::Applet ScriptApplet(const std::string& assembly, const std::string& source = "main.vcs");
// Writes ScriptApplet; with packed as a compressed ("VCZ") applet.
void WriteScriptApplet(const std::string& path, const std::string& assembly,
                       const std::string& source = "main.vcs", bool packed = false);

// As WriteScriptApplet, with display 1 declared hidden: no window opens,
// so the applet runs without an X server too.
void WriteWindowlessApplet(const std::string& path, const std::string& assembly);

struct PlayerResult {
    int status = -1;     // exit status, -1 when the player did not exit
    int signal = 0;      // the signal that ended it, 0 when it exited
    long maxRssKb = 0;   // peak resident memory of the run
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs the player (or `program`, a copy or a linked player) with the
// arguments in workDir, standard input closed (/dev/null). A file limit
// above 0 caps the descriptors the player may hold. A player still running
// after two minutes is killed (status -1).
PlayerResult RunPlayerBinary(const std::vector<std::string>& args, const std::string& workDir,
                             int fileLimit = 0, const std::string& program = {});

// As RunPlayerBinary, with `input` as standard input (a file: the player
// reads it to its end) and, with withoutDisplay, no DISPLAY in the player's
// environment, so requesters take their console form.
PlayerResult RunPlayerBinaryWithInput(const std::vector<std::string>& args, const std::string& workDir,
                                      const std::string& input, bool withoutDisplay = true);

// A player (or `program`) that runs while the test talks to it: standard
// input is a pipe the test holds open, standard output is read as it comes,
// standard error goes to the file ".stderr" of workDir.
class PlayerProcess {
public:
    PlayerProcess(const std::vector<std::string>& args, const std::string& workDir,
                  const std::string& program = {});
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;
    // Reads standard output until it holds `text` (true) or ten seconds passed.
    bool WaitForOutput(const std::string& text);
    void Signal(int signal);
    // Writes to its standard input.
    void Send(const std::string& text);
    // Waits for the end (killing it after `limit`) and gives the result.
    PlayerResult Finish(std::chrono::seconds limit = std::chrono::seconds(10));
    const std::string& out() const { return out_; }
    // The running player's process id (-1 once it finished).
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string out_;
    std::string errPath_;
};

}  // namespace vctest
