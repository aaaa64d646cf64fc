// UDP objects with a python3 sender, name lookups through the resolver,
// IsOnline against a local listener, and connections through the kit's
// network-adapter plugin.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/runtime/plugin_list.h"
#include "core/streams/adapters.h"
#include "libs/network/network_fixture.h"
#include "plugins/plugin_loader.h"
#include "support/kit_plugins.h"
#include "support/python.h"

namespace nettest {
namespace {

using vctest::ReadBytes;
using vctest::SendAll;
using vctest::TcpListener;

// Runs the network commands against peers on the loopback address and checks what scripts get
// back, along with the events raised and the state of the network library. Servers and UDP objects
// mostly ask for port 0 and read the chosen port back, so that tests do not depend on a fixed port
// being free. Events are recorded by handlers installed first and are then pulled out with
// NextEvent, or with Drain where none may come. The adapter tests add a loaded plugin, which has
// to outlive every connection made through it.
TEST_F(NetworkTest, UdpDatagramsRaiseEventsAndCarryTheirSender) {
    Ok("createudpobject", {1, 0, "127.0.0.1"});
    // Receiving with nothing there is no error: it gives empty data, an empty address and port 0.
    Ok("receiveudpdata", {1});
    EXPECT_EQ(Results(), (std::vector<std::string>{"", "", "0"}));
    Ok("getlocalport", {1, NETWORKUDP});
    std::string port = std::to_string(int(Num(1)));
    Install({{"onreceiveudpdata", Recorder()}});

    // The sender prints its own port without a newline, so the output can be compared as it is
    // with the port the receive reports.
    std::string senderPort = vctest::RunPython(
        "import socket, sys\n"
        "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
        "s.bind(('127.0.0.1', 0))\n"
        "s.sendto(b'x', ('127.0.0.1', int(sys.argv[1])))\n"
        "print(s.getsockname()[1], end='')\n",
        {port});
    ASSERT_EQ(NextEvent(), "OnReceiveUDPData");
    EXPECT_EQ(seen.back()["id"], "1");
    // Raised once until the script receives.
    EXPECT_EQ(Drain(5), std::vector<std::string>{});
    // Taking the datagram lets the next one raise an event again, which the wait after "hello"
    // relies on.
    Ok("receiveudpdata", {1});
    EXPECT_EQ(Results(), (std::vector<std::string>{"x", "127.0.0.1", senderPort}));

    // A client object talks to the server object; each end knows the other.
    Ok("createudpobject", {2, std::stoi(port), "127.0.0.1", UDPCLIENT});
    Ok("sendudpdata", {2, "hello"});
    EXPECT_EQ(Num(1), 5);
    Ok("getlocalport", {2, NETWORKUDP});
    std::string clientPort = std::to_string(int(Num(1)));
    ASSERT_EQ(NextEvent(), "OnReceiveUDPData");
    Ok("receiveudpdata", {1, 3});  // longer datagrams are cut
    EXPECT_EQ(Results(), (std::vector<std::string>{"hel", "127.0.0.1", clientPort}));
    Ok("getconnectionport", {2, NETWORKUDP});
    // The client's connection port is the server object's port, not its own.
    EXPECT_EQ(std::to_string(int(Num(1))), port);
    Ok("getlocalprotocol", {2, NETWORKUDP});
    EXPECT_EQ(Num(1), IPV4);

    // A UDPNONE object sends to numeric hosts, its socket made on first use.
    Ok("createudpobject", {3, 0, "*", UDPNONE, IPAUTO});
    Ok("sendudpdata", {3, "hey", "127.0.0.1", std::stoi(port)});
    ASSERT_EQ(NextEvent(), "OnReceiveUDPData");
    Ok("receiveudpdata", {1});
    // The "lo" cut off the earlier datagram is gone, or it would come here in place of "hey".
    EXPECT_EQ(Str(1), "hey");
}

TEST_F(NetworkTest, NamesResolveThroughTheResolver) {
    // The IPv6 address stands first, so asking for IPv4 has to pass over an entry instead of
    // taking the first.
    FakeNames()["dual.test"] = {"::1", "127.0.0.1"};
    struct Case {
        const char* command;
        std::vector<Arg> args;
        std::string result;
    };
    const Case cases[] = {
        {"toip", {"localhost"}, "127.0.0.1"},
        {"toip", {"dual.test", IPV6}, "::1"},
        {"toip", {"dual.test", IPV4}, "127.0.0.1"},
        {"tohostname", {"127.0.0.1"}, "localhost"},
    };
    for (const Case& c : cases) {
        Ok(c.command, c.args);
        EXPECT_EQ(Str(1), c.result) << c.command;
    }
    Ok("resolvehostname", {"dual.test"});
    EXPECT_EQ(eventtest::Item(L, 1, 0), "table");
    // This pushes the entry on the stack, and ReadTable then reads it from the top; the entries
    // count from 0 and keep the resolver's order.
    GetTableIndexRaw(L, 1, 0);
    EXPECT_EQ(eventtest::ReadTable(L, GetStackTop(L)), (MsgTable{{"protocol", "2"}, {"address", "::1"}}));
    GetTableIndexRaw(L, 1, 1);
    EXPECT_EQ(eventtest::ReadTable(L, GetStackTop(L)), (MsgTable{{"protocol", "1"}, {"address", "127.0.0.1"}}));

    Ok("resolvehostname", {"localhost"});
    bool ipv4 = false;
    for (int i = 0; eventtest::Item(L, 1, i) == "table"; ++i) {
        GetTableIndexRaw(L, 1, i);
        MsgTable entry = eventtest::ReadTable(L, GetStackTop(L));
        // Drops the pushed entry but keeps the result table at index 1, where the next round looks
        // again.
        SetStackTop(L, 1);
        ipv4 = ipv4 || entry == MsgTable{{"protocol", "1"}, {"address", "127.0.0.1"}};
    }
    EXPECT_TRUE(ipv4);
    EXPECT_EQ(Call("toip", {"no.such.test", IPV6}), ERR_SOCKET);

    Ok("gethostname");
    EXPECT_FALSE(Str(1).empty());
    Ok("getmacaddress");
    // An address in text form has 17 characters: six pairs of hex digits and five separators.
    EXPECT_TRUE(Str(1) == "Unknown" || Str(1).size() == 17) << Str(1);
}

TEST_F(NetworkTest, IsOnlineProbesTheConfiguredHost) {
    vcNetworkState* n = GetNetworkState();
    {
        // The listener lives only in this block, long enough for the probe to find it.
        TcpListener probe;
        std::strcpy(n->onlineHost, "127.0.0.1");
        n->onlinePort = probe.port();
        Ok("isonline");
        EXPECT_EQ(Num(1), 1);
    }
    n->onlinePort = vctest::UnusedLoopbackPort();
    // A host that cannot be reached is an answer of 0, not an error of the command.
    Ok("isonline");
    EXPECT_EQ(Num(1), 0);
}

TEST_F(NetworkTest, ServersBindTheHostAndFamilyAsked) {
    struct Case {
        std::vector<Arg> args;
        std::string address;
        int protocol;
    };
    // Without a family "*" binds IPv4, with IPV6 it becomes "::", and IPAUTO takes the family from
    // the numeric address.
    const Case cases[] = {
        {{1, 0}, "0.0.0.0", IPV4},  // "*": every interface
        {{1, 0, "*", 32, IPV6}, "::", IPV6},
        {{1, 0, "127.0.0.1", 4, IPAUTO}, "127.0.0.1", IPV4},
    };
    for (const Case& c : cases) {
        Ok("createserver", c.args);  // the same id: the old server goes first
        Ok("getlocalip", {1, NETWORKSERVER});
        EXPECT_EQ(Str(1), c.address);
        Ok("getlocalprotocol", {1, NETWORKSERVER});
        EXPECT_EQ(Num(1), c.protocol);
    }
    // Three servers were created under id 1, and one in the list shows that each replaced the one
    // before.
    EXPECT_EQ(Objects(GetNetworkState()->serverList.head).size(), 1u);
    Ok("closeserver", {1});
    EXPECT_EQ(GetNetworkState()->serverList.head, nullptr);
}

// Loads the kitnet plugin for each test and takes it down in the opposite order.
class AdapterTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        uint32_t caps;
        ASSERT_EQ(OpenPluginBinary(vctest::KitPluginPath("kitnet").c_str(), &caps, &handle), 0);
        // A connection names its adapter by text, so the plugin has to be in the list of loaded
        // plugins before a test opens one.
        ASSERT_EQ(AddLoadedPlugin(handle->info), 0);
    }
    void TearDown() override {
        // Connections left open still use the adapter's code, so they are freed while the plugin
        // is loaded.
        FreeAllNetworkObjects(L);
        // TearDown also runs after a failed SetUp, when there may be no handle.
        if (handle) {
            // Activation put the adapter in the network adapter list too.
            UnregisterAdapter(handle->info, PLUGINCAPS_NETWORKADAPTER);
            RemoveLoadedPlugin(handle->info);
            // Unloading comes last, since both calls before it still read handle->info.
            UnloadPlugin(handle);
        }
        NetworkTest::TearDown();
    }
    vctest::KitLog log;
    vcPluginHandle* handle = nullptr;
};

TEST_F(AdapterTest, ConnectionsThroughTheAdapterPlugin) {
    TcpListener peer;
    Ok("openconnection", {1, "127.0.0.1", peer.port(), Fields({{"adapter", "kitnet"}, {"ssl", 1}})});
    int end = peer.Accept();
    ASSERT_GE(end, 0);
    Ok("getconnectionprotocol", {1});
    // An adapter connection reports protocol 0, neither IPV4 nor IPV6, even though the peer has an
    // IPv4 address.
    EXPECT_EQ(Num(1), 0);
    Ok("getconnectionport", {1});
    EXPECT_EQ(Num(1), peer.port());
    Ok("getconnectionip", {1});
    EXPECT_EQ(Str(1), "127.0.0.1");
    Ok("senddata", {1, "hi"});
    EXPECT_EQ(Num(1), 2);
    EXPECT_EQ(ReadBytes(end, 2), "hi");

    // Adapter connections raise no events; their data still arrives.
    Install({{"onreceivedata", Recorder()}, {"ondisconnect", Recorder()}});
    SendAll(end, "yo\r\n");
    // Once the data is known to have arrived, a silent Drain means that no event is raised, not
    // that the bytes are still on their way.
    ASSERT_TRUE(vctest::WaitDelivered(end));
    EXPECT_EQ(Drain(20), std::vector<std::string>{});
    Ok("receivedata", {1, RECEIVELINE});
    EXPECT_EQ(Results(), (std::vector<std::string>{"yo", "2", "1"}));
    // Ending the sending side first gives a point to wait for, so the check for a missing
    // disconnect event does not run too early.
    shutdown(end, SHUT_WR);
    ASSERT_TRUE(vctest::WaitDelivered(end));
    close(end);
    EXPECT_EQ(Drain(20), std::vector<std::string>{});
    Ok("closeconnection", {1});
    std::vector<std::string> events = log.Events("kitnet");
    ASSERT_FALSE(events.empty());
    // No time-out was passed, so the 10000 in the log is the default handed to the adapter.
    EXPECT_EQ(events.front(), "OpenConnection 127.0.0.1 " + std::to_string(peer.port()) + " ssl=1 timeout=10000");
    EXPECT_EQ(events.back(), "CloseConnection");

    // Without an adapter the built-in socket speaks no SSL.
    EXPECT_EQ(Call("openconnection", {2, "127.0.0.1", peer.port(), Fields({{"ssl", 1}})}), ERR_SOCKET);
}

}  // namespace
}  // namespace nettest
