// A server in a running player: the script prints its port, the test
// connects and sends a line; OnConnect, OnReceiveData and OnDisconnect
// print from their handlers, and shutdown closes what is left open. A
// peer's line past its limit leaves the connection usable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "support/paths.h"
#include "support/player_run.h"
#include "support/tcp_peer.h"

using vctest::PlayerProcess;
using vctest::PlayerResult;
using vctest::TempDir;
using vctest::WriteScriptApplet;

namespace {

// Runs the player against a TCP peer inside the test process, first as a server the test connects
// to, then as the client of a listener served by a thread. The server script asks for port 0,
// which leaves the choice to the system, and prints the port it got so the test knows where to
// connect. Where handlers are installed, they run from the waitevent loop and the disconnect
// handler calls end, so the peer closing its socket finishes the run. The client tests start their
// thread first, since running the player blocks until it has ended.
const char* kServerScript =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"createserver\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K0\n"
    "    LOADK R3 K\"127.0.0.1\"\n"
    "    CALL R0 4 1\n"
    ".line 2\n"
    "    GETGLOBAL R0 K\"getlocalport\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K115\n"
    "    CALL R0 3 2\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    LOADK R2 K\"port\"\n"
    "    MOVE R3 R0\n"
    "    CALL R1 3 1\n"
    ".line 3\n"
    "    GETGLOBAL R0 K\"installeventhandler\"\n"
    "    NEWTABLE R1 0 0\n"
    "    CLOSURE R2 onconnect\n"
    "    SETTABLE R1 K\"onconnect\" R2\n"
    "    CLOSURE R2 ondata\n"
    "    SETTABLE R1 K\"onreceivedata\" R2\n"
    "    CLOSURE R2 onclose\n"
    "    SETTABLE R1 K\"ondisconnect\" R2\n"
    "    CALL R0 2 1\n"
    "loop:\n"
    ".line 4\n"
    "    GETGLOBAL R0 K\"waitevent\"\n"
    "    CALL R0 1 1\n"
    "    JMP @loop\n"
    "    RETURN R0 1\n"
    ".function onconnect params=1\n"
    ".line 10\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"action\"\n"
    "    CALL R1 2 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".function ondata params=1\n"
    ".line 20\n"
    "    GETGLOBAL R1 K\"receivedata\"\n"
    "    GETTABLE R2 R0 K\"id\"\n"
    "    LOADK R3 K2\n"
    "    CALL R1 3 2\n"
    "    GETGLOBAL R2 K\"consoleprint\"\n"
    "    GETTABLE R3 R0 K\"action\"\n"
    "    MOVE R4 R1\n"
    "    CALL R2 3 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".function onclose params=1\n"
    ".line 30\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"action\"\n"
    "    CALL R1 2 1\n"
    "    GETGLOBAL R1 K\"end\"\n"
    "    CALL R1 1 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".end\n";

// Each step waits for the line the step before it causes, so connection, data and close reach the
// script one after the other. The port is printed before the handlers are installed, so the client
// may connect in between, and OnConnect is still expected.
TEST(Network, HandlersOfARunningServerPrint) {
    TempDir dir;
    WriteScriptApplet(dir.file("a.vca"), kServerScript);
    PlayerProcess player({"-QUIET", "-FORCEFLUSH", dir.file("a.vca")}, dir.path());
    ASSERT_TRUE(player.WaitForOutput("\n")) << player.out();
    // The wait above makes sure the line is complete. For a line "port 40123" substr(5) starts at
    // the digits and stoi stops at the line break. This text is kept because the port differs
    // between runs and the final comparison needs it.
    std::string out = player.out();
    ASSERT_EQ(out.rfind("port ", 0), 0u) << out;
    int port = std::stoi(out.substr(5));
    int client = vctest::ConnectLoopback(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(player.WaitForOutput("OnConnect\n")) << player.out();
    vctest::SendAll(client, "hello\r\n");
    ASSERT_TRUE(player.WaitForOutput("OnReceiveData hello\n")) << player.out();
    // Closing the client raises OnDisconnect, whose handler calls end. Finish has to come after
    // it, or it would wait for a script still in its loop.
    close(client);
    PlayerResult r = player.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out + "OnConnect\nOnReceiveData hello\nOnDisconnect\n");
}

// A peer that sends a line without end: the player keeps at most 16 MiB
// of it, the script gets 1134, and the next line on the connection comes.
TEST(Network, ALineWithoutEndIsCutAtItsLimitAndTheNextOneComes) {
    TempDir dir;
    vctest::TcpListener listener;
    // Accept blocks until the player connects. The hello run further down opens no connection, so
    // it leaves the thread waiting for the real one.
    std::thread peer([&] {
        const int fd = listener.Accept();
        if (fd < 0) return;
        // 20 << 20 is 20971520 bytes, 4 MiB more than the player keeps of a line.
        vctest::SendAll(fd, std::string(20 << 20, 'x'));
        vctest::SendAll(fd, "\r\nhello\r\n");
        // Until the player closes its end.
        vctest::ReadBytes(fd, 1);
        close(fd);
    });
    // With exitonerror at 0 the script outlives the failing receivedata. The code is read by
    // getlasterror before another command is called, as consoleprint is only fetched ahead of it.
    // The second receivedata must then give hello without any of the x's before it.
    const std::string body =
        ".line 1\n" + vctest::CallLine("exitonerror", {"0"}) +
        vctest::CallLine("openconnection", {"1", "\"127.0.0.1\"", std::to_string(listener.port())}) +
        vctest::CallLine("receivedata", {"1", "2"}) +
        "    GETGLOBAL R0 K\"consoleprint\"\n    GETGLOBAL R1 K\"getlasterror\"\n    CALL R1 1 2\n    CALL R0 2 1\n" +
        vctest::PrintFirstResult("receivedata", {"1", "2"}) + vctest::CallLine("closeconnection", {"1"});
    vctest::WriteWindowlessApplet(dir.file("a.vca"), vctest::MainScript(body));
    vctest::WriteWindowlessApplet(dir.file("hello.vca"), vctest::HelloScript());
    // A run that only prints hello gives the memory the player needs anyway, so the limit below
    // measures what the long line adds.
    const PlayerResult hello = vctest::RunPlayerBinary({"-QUIET", "hello.vca"}, dir.path());
    const PlayerResult r = vctest::RunPlayerBinary({"-QUIET", "a.vca"}, dir.path());
    // The thread uses the listener, so it has to finish before the listener goes. A std::thread
    // destroyed unjoined ends the whole program, which is why no ASSERT that could return early
    // stands before this line.
    peer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1134\nhello\n");
    // The peak may grow by less than 65536 KB, that is 64 MiB: room for the 16 MiB kept and for
    // working copies of it.
    EXPECT_LT(r.maxRssKb - hello.maxRssKb, 64 * 1024) << r.maxRssKb << " against " << hello.maxRssKb;
}

// The same line past its limit, read by a handler as its data arrives:
// after 1134 the player drops the rest of the long line as it comes, so
// the peer's sends go through and the next two lines raise their events.
TEST(Network, AfterALineOverItsLimitTheNextLinesRaiseTheirEvents) {
    TempDir dir;
    vctest::TcpListener listener;
    std::thread peer([&] {
        const int fd = listener.Accept();
        if (fd < 0) return;
        vctest::SendAll(fd, std::string(20 << 20, 'x'));
        vctest::SendAll(fd, "\nhello\n");
        vctest::SendAll(fd, "again\n");
        // This peer does not wait for the player: its close raises OnDisconnect, which ends the
        // script after the lines before it have been read.
        close(fd);
    });
    // In ondata the line lands in R1 and the error code in R2. CONCAT R2 R2 R4 joins R2 to R4, so
    // the blank and the line must sit in R3 and R4. getlasterror comes straight after receivedata,
    // before another command is called.
    const std::string script =
        ".function main vararg source=\"main.vcs\"\n"
        ".line 1\n" +
        vctest::CallLine("exitonerror", {"0"}) +
        vctest::CallLine("openconnection", {"1", "\"127.0.0.1\"", std::to_string(listener.port())}) +
        "    GETGLOBAL R0 K\"installeventhandler\"\n"
        "    NEWTABLE R1 0 0\n"
        "    CLOSURE R2 ondata\n"
        "    SETTABLE R1 K\"onreceivedata\" R2\n"
        "    CLOSURE R2 onclose\n"
        "    SETTABLE R1 K\"ondisconnect\" R2\n"
        "    CALL R0 2 1\n"
        "loop:\n"
        ".line 2\n"
        "    GETGLOBAL R0 K\"waitevent\"\n"
        "    CALL R0 1 1\n"
        "    JMP @loop\n"
        "    RETURN R0 1\n"
        // Prints the error code and the line: "1134 " or "0 hello".
        ".function ondata params=1\n"
        ".line 10\n"
        "    GETGLOBAL R1 K\"receivedata\"\n"
        "    GETTABLE R2 R0 K\"id\"\n"
        "    LOADK R3 K2\n"
        "    CALL R1 3 2\n"
        "    GETGLOBAL R2 K\"getlasterror\"\n"
        "    CALL R2 1 2\n"
        "    LOADK R3 K\" \"\n"
        "    MOVE R4 R1\n"
        "    CONCAT R2 R2 R4\n"
        "    GETGLOBAL R1 K\"consoleprint\"\n"
        "    CALL R1 2 1\n"
        "    RETURN R0 1\n"
        ".end\n"
        ".function onclose params=1\n"
        ".line 20\n"
        "    GETGLOBAL R1 K\"end\"\n"
        "    CALL R1 1 1\n"
        "    RETURN R0 1\n"
        ".end\n"
        ".end\n";
    vctest::WriteWindowlessApplet(dir.file("a.vca"), script);
    vctest::WriteWindowlessApplet(dir.file("hello.vca"), vctest::HelloScript());
    const PlayerResult hello = vctest::RunPlayerBinary({"-QUIET", "hello.vca"}, dir.path());
    const PlayerResult r = vctest::RunPlayerBinary({"-QUIET", "a.vca"}, dir.path());
    peer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    // Three events, three lines: the long line gives its error once and no text after the blank,
    // and both later lines read with code 0, so the old error does not stick.
    EXPECT_EQ(r.out, "1134 \n0 hello\n0 again\n");
    EXPECT_LT(r.maxRssKb - hello.maxRssKb, 64 * 1024) << r.maxRssKb << " against " << hello.maxRssKb;
}

}  // namespace
