// The event fixture with the network and arexx libraries open: commands by
// name, native handlers that record their messages, loopback peers, and a
// resolver that answers for made-up names.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "display/events/event_fixture.h"
#include "libs/network/connections.h"
#include "libs/network/network_library.h"
#include "libs/network/network_state.h"
#include "support/tcp_peer.h"

namespace nettest {

using eventtest::MsgTable;
using vctest::Arg;
using vctest::Kept;
using vctest::Nil;
using vctest::Pointer;

// Script constants.
enum {
    RECEIVEALL = 0, RECEIVEBYTES = 1, RECEIVELINE = 2,
    NETWORKCONNECTION = 99, NETWORKSERVER = 115, NETWORKUDP = 117,
    IPAUTO = 0, IPV4 = 1, IPV6 = 2,
    UDPSERVER = 0, UDPCLIENT = 1, UDPNONE = 2,
};

// Names the fake resolver knows: each gives its numeric addresses in order.
inline std::map<std::string, std::vector<std::string>>& FakeNames() {
    static std::map<std::string, std::vector<std::string>> names;
    return names;
}

// Appends copies of a system list's nodes (our own allocations, so one
// release frees any list the fake hands out) and frees the system's.
inline addrinfo** AppendCopies(addrinfo** tail, addrinfo* list) {
    for (addrinfo* a = list; a; a = a->ai_next) {
        auto* node = new addrinfo(*a);
        node->ai_addr = reinterpret_cast<sockaddr*>(new sockaddr_storage{});
        std::memcpy(node->ai_addr, a->ai_addr, a->ai_addrlen);
        node->ai_canonname = nullptr;
        node->ai_next = nullptr;
        *tail = node;
        tail = &node->ai_next;
    }
    if (list) freeaddrinfo(list);
    return tail;
}

// Known names become their numeric addresses (the family filter applies);
// anything else is asked of the system.
inline int FakeResolve(const char* host, const char* service, const addrinfo* hints, addrinfo** out) {
    *out = nullptr;
    auto it = host ? FakeNames().find(host) : FakeNames().end();
    // Made-up names never reach the system's resolver (no network here).
    size_t length = host ? std::strlen(host) : 0;
    if (it == FakeNames().end() && length > 5 && std::strcmp(host + length - 5, ".test") == 0) return EAI_NONAME;
    if (it == FakeNames().end()) {
        addrinfo* list = nullptr;
        int rc = getaddrinfo(host, service, hints, &list);
        if (rc == 0) AppendCopies(out, list);
        return rc;
    }
    addrinfo** tail = out;
    for (const std::string& address : it->second) {
        addrinfo numeric = *hints;
        numeric.ai_flags |= AI_NUMERICHOST;
        addrinfo* one = nullptr;
        if (getaddrinfo(address.c_str(), service, &numeric, &one) == 0) tail = AppendCopies(tail, one);
    }
    return *out ? 0 : EAI_NONAME;
}

inline void FakeRelease(addrinfo* list) {
    while (list) {
        addrinfo* next = list->ai_next;
        delete reinterpret_cast<sockaddr_storage*>(list->ai_addr);
        delete list;
        list = next;
    }
}

class NetworkTest : public eventtest::EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenNetworkLibrary(L), 0);
        SetStackTop(L, 0);
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenArexxLibrary(L), 0);
        SetStackTop(L, 0);
        ResetNetworkSettings();
        GetNetworkState()->resolver = {FakeResolve, FakeRelease};
    }
    void TearDown() override {
        FreeAllNetworkObjects(L);
        ResetNetworkSettings();
        FakeNames().clear();
        EventTest::TearDown();
    }

    // Runs CheckEvent until a handler ran (at most 3 s); the action it ran.
    std::string NextEvent() {
        size_t before = seen.size();
        for (int i = 0; i < 3000 && seen.size() == before; ++i) {
            Ok("checkevent");
            if (seen.size() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return seen.size() > before ? seen.back()["action"] : "";
    }
    // Runs CheckEvent n times without pausing; the actions that ran. What
    // the peers sent must have arrived (WaitDelivered) for a pass to see it.
    std::vector<std::string> Drain(int n = 50) {
        size_t before = seen.size();
        for (int i = 0; i < n; ++i) Ok("checkevent");
        std::vector<std::string> actions;
        for (size_t i = before; i < seen.size(); ++i) actions.push_back(seen[i]["action"]);
        return actions;
    }
    // The objects of a list, in order.
    static std::vector<vcObjectHeader*> Objects(vcObjectHeader* head) {
        std::vector<vcObjectHeader*> out;
        for (; head; head = head->next) out.push_back(head);
        return out;
    }
    // A command called from inside a native handler or callback, leaving
    // the caller's stack as it was: its error and results as text.
    std::pair<vcErrorCode, std::vector<std::string>> CallInside(const char* command, const std::vector<Arg>& args) {
        int top = GetStackTop(L);
        PushString(L, command);
        GetTable(L, VM_GLOBALSINDEX);
        for (const Arg& a : args) PushArg(a);
        vcErrorCode err = ProtectedCall(L, int(args.size()), -1, 0);
        std::vector<std::string> results;
        for (int i = top + 1; !err && i <= GetStackTop(L); ++i) results.push_back(eventtest::ValueText(L, i));
        SetStackTop(L, top);
        return {err, results};
    }
    // Results of a finished call as text.
    std::vector<std::string> Results() {
        std::vector<std::string> out;
        for (int i = 1; i <= GetStackTop(L); ++i) out.push_back(eventtest::ValueText(L, i));
        return out;
    }
};

}  // namespace nettest
