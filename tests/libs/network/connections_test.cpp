// Connections and servers over loopback: events while the script checks
// for them, the receive modes, closing from script code while a receive
// holds the connection, time-outs, a line past its limit and a peer that
// sends its line a byte at a time, large sends, the IPv4 fallback of
// IPAUTO, and the errors scripts see.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "core/host/time.h"
#include "display/events/system_clock.h"
#include "libs/network/network_fixture.h"
#include "libs/network/transfer.h"
#include "support/thread_wait.h"

namespace nettest {
namespace {

using vctest::ConnectLoopback;
using vctest::ReadBytes;
using vctest::SendAll;
using vctest::TcpListener;

struct Fd {
    int fd;
    explicit Fd(int descriptor) : fd(descriptor) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

TEST_F(NetworkTest, ServerRaisesConnectOnceAndEachUnreadLineRaisesData) {
    Ok("createserver", {Nil{}, 0, "127.0.0.1"});
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    void* server = GetUserData(L, 1);
    Ok("getlocalport", {Pointer{server}, NETWORKSERVER});
    int port = int(Num(1));
    ASSERT_GT(port, 0);
    Install({{"onconnect", Recorder()}, {"onreceivedata", Recorder()}});

    Fd client{ConnectLoopback(port)};
    ASSERT_GE(client.fd, 0);
    ASSERT_EQ(NextEvent(), "OnConnect");
    EXPECT_EQ(seen.back()["serverid"], "ptr");
    EXPECT_EQ(seen.back()["clientid"], "ptr");
    std::vector<vcObjectHeader*> connections = Objects(GetNetworkState()->connectionList.head);
    ASSERT_EQ(connections.size(), 1u);
    Pointer c{connections[0]};

    SendAll(client.fd, "ab\r\ncd\n");
    ASSERT_EQ(NextEvent(), "OnReceiveData");
    EXPECT_EQ(seen.back()["id"], "ptr");
    Ok("receivedata", {c, RECEIVELINE});
    EXPECT_EQ(Results(), (std::vector<std::string>{"ab", "2", "1"}));
    // The rest is still unread: the event comes again.
    ASSERT_EQ(NextEvent(), "OnReceiveData");
    Ok("receivedata", {c, RECEIVELINE});
    EXPECT_EQ(Results(), (std::vector<std::string>{"cd", "2", "1"}));
    EXPECT_EQ(Drain(), std::vector<std::string>{});
}

TEST_F(NetworkTest, PeerClosingWithoutDataRaisesDisconnectOnceOnly) {
    Ok("createserver", {1, 0, "127.0.0.1"});
    Ok("getlocalport", {1, NETWORKSERVER});
    int port = int(Num(1));
    Install({{"onconnect", Recorder()}, {"onreceivedata", Recorder()}, {"ondisconnect", Recorder()}});
    Fd client{ConnectLoopback(port)};
    ASSERT_EQ(NextEvent(), "OnConnect");
    close(client.fd);
    client.fd = -1;
    ASSERT_EQ(NextEvent(), "OnDisconnect");
    EXPECT_EQ(Drain(), std::vector<std::string>{});
}

TEST_F(NetworkTest, ClosingTheNextPolledConnectionKeepsThePassGoing) {
    TcpListener peer;
    std::deque<Fd> ends;
    for (int id = 1; id <= 3; ++id) {
        Ok("openconnection", {id, "127.0.0.1", peer.port()});
        ends.emplace_back(peer.Accept());
        SendAll(ends.back().fd, "x");
        ASSERT_TRUE(vctest::WaitDelivered(ends.back().fd));
    }
    // The first handler closes connection 2, where the pass would go next.
    int calls = 0;
    Install({{"onreceivedata", Native([&](vcState* S) {
                  seen.push_back(eventtest::ReadTable(S, 1));
                  if (++calls == 1) {
                      EXPECT_EQ(CallInside("closeconnection", {2}).first, 0);
                  }
                  return 0;
              })}});
    ASSERT_EQ(NextEvent(), "OnReceiveData");
    EXPECT_EQ(seen.back()["id"], "1");
    ASSERT_EQ(NextEvent(), "OnReceiveData");
    EXPECT_EQ(seen.back()["id"], "3");
}

TEST_F(NetworkTest, ReceiveModesDeliverCountsLinesAndTheRest) {
    TcpListener peer;
    Ok("openconnection", {1, "127.0.0.1", peer.port()});
    Fd end{peer.Accept()};
    SendAll(end.fd, "hello a\rb\r\nlast\nrest of it");
    struct Case {
        std::vector<Arg> args;
        std::vector<std::string> results;
    };
    const Case cases[] = {
        {{1, RECEIVEBYTES, 5}, {"hello", "5", "1"}},
        {{1, RECEIVELINE}, {" ab", "3", "1"}},  // carriage returns dropped, mid-line too
        {{1, RECEIVELINE}, {"last", "4", "1"}},
        {{1, RECEIVEALL, 0}, {"rest of it", "10", "0"}},  // no wait: what is there
    };
    for (const Case& c : cases) {
        Ok("receivedata", c.args);
        EXPECT_EQ(Results(), c.results);
    }
    SendAll(end.fd, "tail");
    close(end.fd);
    end.fd = -1;
    Ok("receivedata", {1, RECEIVEALL});
    EXPECT_EQ(Results(), (std::vector<std::string>{"tail", "4", "1"}));  // the peer closed after data
}

TEST_F(NetworkTest, ACountThePeerFallsShortOfGivesWhatCame) {
    const std::string sent[] = {"abc", std::string(300, 'x') + "end"};
    for (const std::string& text : sent) {
        TcpListener peer;
        Ok("openconnection", {1, "127.0.0.1", peer.port()});
        Fd end{peer.Accept()};
        SendAll(end.fd, text);
        close(end.fd);
        end.fd = -1;
        Ok("receivedata", {1, RECEIVEBYTES, 100000});
        EXPECT_EQ(Results(), (std::vector<std::string>{text, std::to_string(text.size()), "1"}));
        Ok("closeconnection", {1});
    }
}

TEST_F(NetworkTest, ReceiveCallbackGetsPacketsAndItsResultRules) {
    TcpListener peer;
    Ok("openconnection", {1, "127.0.0.1", peer.port()});
    Fd end{peer.Accept()};
    SendAll(end.fd, "abcdef");
    std::string data;
    std::vector<MsgTable> packets;
    Kept collect = Native([&](vcState* S) {
        packets.push_back(eventtest::ReadTable(S, 1));
        data += packets.back()["data"];
        PushNumber(S, 0);
        return 1;
    });
    Ok("receivedata", {1, RECEIVEBYTES, 6, collect, "mine"});
    EXPECT_EQ(Results(), (std::vector<std::string>{"", "6", "1"}));
    EXPECT_EQ(data, "abcdef");
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets[0]["action"], "0");
    EXPECT_EQ(packets[0]["userdata"], "mine");
    EXPECT_EQ(packets.back()["total"], "6");

    struct Case {
        Arg result;
        vcErrorCode code;
    };
    const Case cases[] = {{1, ERR_USERABORT}, {"not a number", ERR_NUMCALLBACK}};
    for (const Case& c : cases) {
        SendAll(end.fd, "z");
        Kept answer = Native([&](vcState*) {
            PushArg(c.result);
            return 1;
        });
        EXPECT_EQ(Call("receivedata", {1, RECEIVEBYTES, 1, answer}), c.code);
    }
}

TEST_F(NetworkTest, ClosingTheConnectionFromACallbackWhileReceiving) {
    TcpListener peer;
    Ok("openconnection", {5, "127.0.0.1", peer.port()});
    Fd end{peer.Accept()};
    SendAll(end.fd, "abc");
    // The first packet's callback runs a pending handler (CheckEvent) that
    // closes the connection the receive holds.
    Install({{"onreceivedata", Native([&](vcState*) {
                  EXPECT_EQ(CallInside("closeconnection", {5}).first, 0);
                  return 0;
              })}});
    int packets = 0;
    Kept closer = Native([&](vcState*) {
        if (++packets == 1) {
            SendAll(end.fd, "more");
            EXPECT_TRUE(vctest::WaitDelivered(end.fd));
            EXPECT_EQ(CallInside("checkevent", {}).first, 0);
        }
        PushNumber(L, 0);
        return 1;
    });
    Ok("receivedata", {5, RECEIVEALL, 1, closer});
    EXPECT_EQ(packets, 1);
    EXPECT_EQ(Results(), (std::vector<std::string>{"", "3", "0"}));
    // The receive ended with its own results; the number is free now.
    struct Case {
        const char* command;
        std::vector<Arg> args;
    };
    const Case cases[] = {{"senddata", {5, "x"}}, {"receivedata", {5, RECEIVELINE}}, {"closeconnection", {5}},
                          {"getconnectionip", {5}}};
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.command, c.args), ERR_FINDCLIENT) << c.command;
        EXPECT_EQ(Message(ERR_FINDCLIENT), "Could not find connection 5!");
    }
    EXPECT_EQ(GetNetworkState()->connectionList.head, nullptr);
}

TEST_F(NetworkTest, TimeoutZeroWaitsForALatePeerAndATimeoutEndsTheReceive) {
    TcpListener peer;
    Ok("openconnection", {1, "127.0.0.1", peer.port()});
    Fd end{peer.Accept()};
    Ok("setnetworktimeout", {0});
    // The peer sends once the receive waits.
    const pid_t receiver = vctest::ThisThreadId();
    std::thread late([&] {
        vctest::WaitUntilPolling(receiver);
        SendAll(end.fd, "late");
    });
    Ok("receivedata", {1, RECEIVEBYTES, 4});
    late.join();
    EXPECT_EQ(Results(), (std::vector<std::string>{"late", "4", "1"}));

    Ok("setnetworktimeout", {200});
    Ok("receivedata", {1, RECEIVELINE});
    EXPECT_EQ(Results(), (std::vector<std::string>{"", "0", "1"}));
}

// The light userdata in field `name` of the message table at index 1.
void* MessageObject(vcState* S, const char* name) {
    PushString(S, name);
    GetTable(S, 1);
    void* p = GetUserData(S, -1);
    SetStackTop(S, -2);
    return p;
}

// A peer sends a line without end far past the limit, then two short
// lines. The script, served by events, gets 1134 and then both lines: the
// rest of the long one is read and dropped as it comes, so the peer's
// sends never stall for good.
TEST_F(NetworkTest, ALineOverItsLimitIsDroppedAsItComesAndTheNextLinesRaiseEvents) {
    for (size_t size : {size_t(17) << 20, size_t(20) << 20}) {
        Ok("createserver", {1, 0, "127.0.0.1"});
        Ok("getlocalport", {1, NETWORKSERVER});
        const int port = int(Num(1));
        std::vector<std::string> got;  // each line, or the error code
        Install({{"onconnect", Recorder()}, {"onreceivedata", Native([&](vcState* S) {
                      seen.push_back(eventtest::ReadTable(S, 1));
                      void* id = MessageObject(S, "id");
                      auto [err, results] = CallInside("receivedata", {Pointer{id}, RECEIVELINE});
                      got.push_back(err ? std::to_string(err) : results.at(0));
                      return 0;
                  })}});
        Fd client{ConnectLoopback(port)};
        ASSERT_GE(client.fd, 0);
        // A send that makes no progress for this long gives up: the test
        // then fails instead of hanging.
        timeval stall = {30, 0};
        setsockopt(client.fd, SOL_SOCKET, SO_SNDTIMEO, &stall, sizeof stall);
        std::atomic<bool> sentAll{false};
        std::thread peer([&, size] {
            const std::string parts[] = {std::string(size, 'x'), "\nhello\n", "again\n"};
            for (const std::string& part : parts)
                for (size_t done = 0; done < part.size();) {
                    ssize_t n = send(client.fd, part.data() + done, part.size() - done, MSG_NOSIGNAL);
                    if (n <= 0) return;
                    done += size_t(n);
                }
            sentAll = true;
        });
        while (got.size() < 3 && !NextEvent().empty()) {
        }
        peer.join();
        EXPECT_TRUE(sentAll) << size;
        EXPECT_EQ(got, (std::vector<std::string>{"1134", "hello", "again"})) << size;
        for (vcObjectHeader* o : Objects(GetNetworkState()->connectionList.head))
            Ok("closeconnection", {Pointer{o}});
    }
}

// A clock that moves 10 ms on at every reading, and a peer that sends one
// byte of its line each (fake) second while a receive waits for it.
struct DribbleClock {
    std::mutex lock;
    uint64_t micros = uint64_t(1000000) * 1000000;
    bool armed = false;
    int peer = -1;       // where the bytes go
    uint64_t nextByte = 0;
    int bytesLeft = 0;
    std::function<void()> atHalfSecond;  // once, half a second after arming
    uint64_t armedAt = 0;

    static DribbleClock& Get() {
        static DribbleClock clock;
        return clock;
    }
    static int Now(vcTimeVal* out) {
        DribbleClock& c = Get();
        std::function<void()> once;
        {
            std::lock_guard<std::mutex> hold(c.lock);
            c.micros += 10000;
            if (c.armed && c.atHalfSecond && c.micros >= c.armedAt + 500000) once.swap(c.atHalfSecond);
            if (c.armed && c.bytesLeft > 0 && c.micros >= c.nextByte) {
                vctest::SendAll(c.peer, "x");
                vctest::WaitDelivered(c.peer);
                --c.bytesLeft;
                c.nextByte += 1000000;
            }
            out->seconds = uint32_t(c.micros / 1000000);
            out->microseconds = uint32_t(c.micros % 1000000);
        }
        if (once) once();
        return 0;
    }
    // From now on: a byte half a second past each whole second, at most
    // `bytes` of them.
    void Arm(int to, int bytes, std::function<void()> then) {
        std::lock_guard<std::mutex> hold(lock);
        armed = true;
        peer = to;
        armedAt = micros;
        nextByte = micros + 500000;
        bytesLeft = bytes;
        atHalfSecond = std::move(then);
    }
    void Disarm() {
        std::lock_guard<std::mutex> hold(lock);
        armed = false;
        atHalfSecond = nullptr;
    }
};

struct InstalledClock {
    InstalledClock() {
        vcSystemClock clock{};
        clock.now = DribbleClock::Now;
        SetSystemClock(&clock);
    }
    ~InstalledClock() {
        DribbleClock::Get().Disarm();
        SetSystemClock(nullptr);
    }
};

// A client sends "abc" and then a byte a second: the server's line
// receive gives up when the network time-out has passed since the call,
// so a second client that connects meanwhile has its OnConnect and its
// line served within that time.
TEST_F(NetworkTest, ASlowPeersLineHoldsOtherClientsNoLongerThanTheTimeout) {
    Ok("createserver", {1, 0, "127.0.0.1"});
    Ok("getlocalport", {1, NETWORKSERVER});
    const int port = int(Num(1));
    InstalledClock installed;
    DribbleClock& clock = DribbleClock::Get();
    Fd slow{ConnectLoopback(port)};
    Fd second{-1};
    struct Served {
        std::string action;
        void* id;
        double at;  // fake seconds
        std::string line;
    };
    std::vector<Served> served;
    void* slowId = nullptr;
    Install({{"onconnect", Native([&](vcState* S) {
                  seen.push_back(eventtest::ReadTable(S, 1));
                  void* id = MessageObject(S, "clientid");
                  if (!slowId) slowId = id;
                  served.push_back({"OnConnect", id, SystemClockSeconds(), ""});
                  return 0;
              })},
             {"onreceivedata", Native([&](vcState* S) {
                  seen.push_back(eventtest::ReadTable(S, 1));
                  void* id = MessageObject(S, "id");
                  const double at = SystemClockSeconds();
                  if (id == slowId)
                      clock.Arm(slow.fd, 30, [&] {
                          second.fd = ConnectLoopback(port);
                          SendAll(second.fd, "hi\n");
                          vctest::WaitDelivered(second.fd);
                      });
                  auto [err, results] = CallInside("receivedata", {Pointer{id}, RECEIVELINE});
                  if (id == slowId) clock.Disarm();
                  served.push_back({"OnReceiveData", id, at, err ? std::to_string(err) : results.at(0)});
                  return 0;
              })}});
    ASSERT_EQ(NextEvent(), "OnConnect");
    SendAll(slow.fd, "abc");
    ASSERT_TRUE(vctest::WaitDelivered(slow.fd));
    const double start = SystemClockSeconds();
    ASSERT_EQ(NextEvent(), "OnReceiveData");
    const double slowEnded = SystemClockSeconds();
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served[1].line.substr(0, 3), "abc");
    // The default time-out is 10 s; a few readings of the clock go by
    // before and after the receive.
    EXPECT_LE(slowEnded - start, 10.5);
    while (served.size() < 4 && !NextEvent().empty()) {
    }
    ASSERT_EQ(served.size(), 4u);
    EXPECT_EQ(served[2].action, "OnConnect");
    EXPECT_NE(served[2].id, slowId);
    EXPECT_EQ(served[3].action, "OnReceiveData");
    EXPECT_EQ(served[3].id, served[2].id);
    EXPECT_EQ(served[3].line, "hi");
    // The second client connected half a second in.
    for (size_t i = 2; i < served.size(); ++i) EXPECT_LE(served[i].at - start, 0.5 + 10.5) << served[i].action;
    if (second.fd >= 0) close(second.fd);
}

// A large send offers the socket all that is left at each step, and an
// event pass runs between the steps: a progress function that checks for
// events there serves another connection's line while the send goes on.
TEST_F(NetworkTest, ALargeSendOffersAllThatIsLeftAndOtherConnectionsAreServedBetween) {
    constexpr size_t kTotal = size_t(64) << 20;
    TcpListener peer;
    Ok("openconnection", {1, "127.0.0.1", peer.port()});
    Fd sink{peer.Accept()};
    Ok("openconnection", {2, "127.0.0.1", peer.port()});
    Fd other{peer.Accept()};
    SendAll(other.fd, "hi\n");
    ASSERT_TRUE(vctest::WaitDelivered(other.fd));
    std::string data(kTotal, '\0');
    for (size_t i = 0; i < kTotal; ++i) data[i] = char(i % 251);
    std::atomic<size_t> matched{0};
    std::thread drainer([&] {
        std::vector<char> block(1 << 16);
        size_t at = 0;
        bool same = true;
        for (;;) {
            ssize_t n = recv(sink.fd, block.data(), block.size(), 0);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n && same; ++i) same = block[size_t(i)] == char((at + size_t(i)) % 251);
            at += size_t(n);
            if (same) matched = at;
            if (at >= kTotal) break;
        }
    });
    std::vector<std::string> lines;
    Install({{"onreceivedata", Native([&](vcState* S) {
                  seen.push_back(eventtest::ReadTable(S, 1));
                  auto [err, results] = CallInside("receivedata", {2, RECEIVELINE});
                  lines.push_back(err ? std::to_string(err) : results.at(0));
                  return 0;
              })}});
    vcConnection* c;
    ASSERT_EQ(FindClientConnection({1, nullptr}, &c), 0);
    vcConnectionHandle* h = c->handle;
    std::vector<int64_t> counts;  // the running count at each step
    size_t servedAt = 0;
    PushArg(Native([&](vcState* S) {
        counts.push_back(h->count);
        if (lines.empty()) {
            EXPECT_EQ(CallInside("checkevent", {}).first, 0);
            servedAt = counts.size();
        }
        PushNumber(S, 0);
        return 1;
    }));
    h->callbackIndex = GetStackTop(L);
    h->count = 0;
    h->total = int64_t(kTotal);
    size_t sent = 0;
    vcErrorCode callbackError = 0;
    const int status = SendBuffered(L, h, data.data(), data.size(), &sent, &callbackError);
    h->callbackIndex = 0;
    drainer.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(callbackError, 0);
    EXPECT_EQ(sent, kTotal);
    EXPECT_EQ(matched.load(), kTotal);
    EXPECT_EQ(lines, std::vector<std::string>{"hi"});
    // Served at the first step, with the send still going on after it.
    EXPECT_EQ(servedAt, 1u);
    ASSERT_GT(counts.size(), 1u);
    EXPECT_LT(counts.front(), int64_t(kTotal));
    int64_t largest = counts.front();
    for (size_t i = 1; i < counts.size(); ++i) largest = std::max(largest, counts[i] - counts[i - 1]);
    EXPECT_GT(largest, int64_t(NET_BUFFERSIZE)) << counts.size() << " steps";
}

TEST_F(NetworkTest, IpautoFallsBackToIpv4AfterTheIpv6Refusal) {
    TcpListener peer;  // IPv4 only
    FakeNames()["dual.test"] = {"::1", "127.0.0.1"};
    Ok("setnetworkprotocol", {IPAUTO});
    Ok("openconnection", {1, "dual.test", peer.port()});
    Fd end{peer.Accept()};
    ASSERT_GE(end.fd, 0);
    Ok("getconnectionprotocol", {1});
    EXPECT_EQ(Num(1), IPV4);
    Ok("getconnectionport", {1});
    EXPECT_EQ(Num(1), peer.port());
    Ok("getconnectionip", {1, NETWORKCONNECTION});
    EXPECT_EQ(Str(1), "127.0.0.1");
    Ok("senddata", {1, "hi"});
    EXPECT_EQ(Num(1), 2);
    EXPECT_EQ(ReadBytes(end.fd, 2), "hi");
}

TEST_F(NetworkTest, ErrorsScriptsSee) {
    TcpListener peer;
    Ok("createudpobject", {9, 0, "127.0.0.1"});
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
        const char* message;  // null: not checked
    };
    const std::string refused = "The following network error occurred:\nConnection refused";
    const Case cases[] = {
        {"openconnection", {1, "127.0.0.1", vctest::UnusedLoopbackPort()}, ERR_SOCKET, refused.c_str()},
        {"openconnection", {1, "127.0.0.1", 0}, ERR_WRONGUSAGE, nullptr},
        {"openconnection", {1, "127.0.0.1", 65536}, ERR_WRONGUSAGE, nullptr},
        {"openconnection", {1, "127.0.0.1", peer.port(), Fields({{"adapter", "nosuchadapter"}})}, ERR_SOCKET,
         "The following network error occurred:\nconnection refused"},
        {"setnetworktimeout", {-1}, ERR_WRONGUSAGE, nullptr},
        {"createserver", {1, 70000}, ERR_WRONGUSAGE, nullptr},
        {"createudpobject", {2, 0, "*", UDPCLIENT}, ERR_WRONGUSAGE, nullptr},
        {"sendudpdata", {9, "x", "localhost", 9}, ERR_SOCKET, nullptr},
        {"sendudpdata", {9, "", "127.0.0.1", 9}, ERR_WRONGUSAGE, nullptr},
        {"receiveudpdata", {9, 8193}, ERR_WRONGUSAGE, nullptr},
        {"getconnectionip", {9, NETWORKUDP}, ERR_WRONGUSAGE, nullptr},
        {"getconnectionip", {9, 5}, ERR_WRONGUSAGE, nullptr},
        {"closeconnection", {7}, ERR_FINDCLIENT, "Could not find connection 7!"},
        {"closeserver", {7}, ERR_FINDSERVER, "Could not find server 7!"},
        {"closeudpobject", {7}, ERR_FINDUDPOBJECT, "Could not find UDP object 7!"},
        {"closeconnection", {Pointer{&peer}}, ERR_FINDARRAY, nullptr},
        {"toip", {"localhost", IPAUTO}, ERR_WRONGUSAGE, nullptr},
        {"sendrexxcommand", {"a", "b"}, ERR_UNSUPPORTEDFEAT, nullptr},
        {"runrexxscript", {"a"}, ERR_UNSUPPORTEDFEAT, nullptr},
        {"createrexxport", {"a"}, ERR_UNSUPPORTEDFEAT, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
        if (c.message) {
            EXPECT_EQ(Message(c.code), c.message) << c.command;
        }
    }
    Ok("openconnection", {3, "127.0.0.1", peer.port()});
    for (const std::vector<Arg>& args : {std::vector<Arg>{3, 7}, std::vector<Arg>{3, RECEIVEBYTES, 0}})
        EXPECT_EQ(Call("receivedata", args), ERR_WRONGUSAGE);
}

}  // namespace
}  // namespace nettest
