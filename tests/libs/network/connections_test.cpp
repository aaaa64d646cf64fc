// Connections and servers over loopback: events while the script checks
// for them, the receive modes, closing from script code while a receive
// holds the connection, time-outs, the IPv4 fallback of IPAUTO, and the
// errors scripts see.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>

#include "libs/network/network_fixture.h"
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
