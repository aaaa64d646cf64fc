// Every command that waits, run by the real player and ended by a
// termination signal while it waits: serial reads and writes on a pty
// nobody answers, socket waits on local servers that never answer, a
// program run with Execute that goes on, a FIFO whose writer is silent,
// and the event and time waits. Each wait would last a minute; the player
// ends at the signal, and no statement after the command runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/fed_fifo.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/pty.h"
#include "support/tcp_peer.h"
#include "support/thread_wait.h"

namespace {

using vctest::CallLine;
using vctest::MainScript;
using vctest::PlayerResult;
using vctest::TempDir;

// A listener on 127.0.0.1 whose queue of connections is full: the system
// drops further connection requests, so a connect to it waits.
class FullListener {
public:
    FullListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        // A backlog of 0 holds one connection nobody accepts.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 0) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port_ = ntohs(a.sin_port);
        queued_ = vctest::ConnectLoopback(port_);
        EXPECT_GE(queued_, 0);
    }
    ~FullListener() {
        if (queued_ >= 0) close(queued_);
        if (fd_ >= 0) close(fd_);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1, queued_ = -1, port_ = 0;
};

std::string InQuotes(const std::string& text) { return "\"" + text + "\""; }

// WriteSerialData(1, a megabyte[, timeout]): more than a pty holds.
std::string WriteMegabyte(const char* timeout) {
    std::string lines =
        "    GETGLOBAL R0 K\"writeserialdata\"\n    LOADK R1 K1\n"
        "    GETGLOBAL R2 K\"repeatstr\"\n    LOADK R3 K\"x\"\n    LOADK R4 K1048576\n    CALL R2 3 2\n";
    if (!timeout) return lines + "    CALL R0 3 1\n";
    return lines + "    LOADK R3 K" + timeout + "\n    CALL R0 4 1\n";
}

TEST(BlockingWaits, ATerminationSignalEndsEveryWait) {
    TempDir dir;
    vctest::Pty pty;
    FullListener full;
    vctest::TcpListener silent;  // accepts in the system, never answers
    vctest::FedFifo fifo = vctest::FedFifo::Endless(dir.file("fifo"), 1);
    const std::string openPort = CallLine("openserialport", {"1", InQuotes(pty.name)});
    const std::string minuteTimeouts = CallLine("setnetworktimeout", {"60000"});
    const std::string connectSilent =
        minuteTimeouts + CallLine("openconnection", {"1", "\"127.0.0.1\"", std::to_string(silent.port())});
    struct Case {
        const char* name;
        std::string before;       // set-up lines, run before "ready"
        std::string wait;         // the waiting command
        const char* started = "";  // a file the waiting program makes once it runs
    };
    const std::vector<Case> cases = {
        {"timed serial read", openPort, CallLine("readserialdata", {"1", "10", "60000"})},
        {"serial write", openPort, WriteMegabyte(nullptr)},
        {"timed serial write", openPort, WriteMegabyte("60000")},
        {"connect", minuteTimeouts,
         CallLine("openconnection", {"1", "\"127.0.0.1\"", std::to_string(full.port())})},
        {"receive bytes", connectSilent, CallLine("receivedata", {"1", "1", "10"})},
        {"receive a line", connectSilent, CallLine("receivedata", {"1", "2"})},
        {"server nobody connects to", CallLine("createserver", {"1", "0", "\"127.0.0.1\""}),
         CallLine("waitevent", {})},
        // Nothing of the program holds the player's output once it is gone.
        {"program run with Execute", "",
         CallLine("execute", {"\"exec >/dev/null; touch started; exec cat fifo\""}), "started"},
        {"read of a silent FIFO", "", CallLine("filetostring", {"\"fifo\""})},
        {"WaitEvent", "", CallLine("waitevent", {})},
        {"Wait", "", CallLine("wait", {"60", "0"})},
        {"WaitTimer", CallLine("starttimer", {"1"}), CallLine("waittimer", {"1", "60000"})},
    };
    for (const Case& c : cases) {
        vctest::WriteWindowlessApplet(
            dir.file("a.vca"),
            MainScript(".line 1\n" + c.before + CallLine("consoleprint", {"\"ready\""}) + ".line 2\n" + c.wait +
                       ".line 3\n" + CallLine("stringtofile", {"\"after\"", "\"marker\""})));
        vctest::PlayerProcess player({"-QUIET", "a.vca"}, dir.path());
        ASSERT_TRUE(player.WaitForOutput("ready\n")) << c.name << ": " << player.out();
        if (*c.started) {
            ASSERT_TRUE(vctest::WaitUntil([&] { return access(dir.file(c.started).c_str(), F_OK) == 0; }))
                << c.name;
        }
        player.Signal(SIGTERM);
        const PlayerResult r = player.Finish();
        EXPECT_EQ(r.signal, SIGTERM) << c.name << ": " << r.err;
        EXPECT_NE(access(dir.file("marker").c_str(), F_OK), 0) << c.name << ": a statement ran after the signal";
        unlink(dir.file("marker").c_str());
    }
}

}  // namespace
