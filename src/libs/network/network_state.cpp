#include "libs/network/network_state.h"

#include <sys/socket.h>

#include <cstring>

#include "platform/sockets.h"

namespace {

// A host on the public internet that answers on port 80; tests point the
// probe at a listener of their own.
constexpr const char* DEFAULT_ONLINE_HOST = "example.com";
constexpr int32_t DEFAULT_ONLINE_PORT = 80;
// Anonymous FTP logins give an e-mail address by convention; this one is in
// a domain reserved never to exist.
constexpr const char* DEFAULT_ANONYMOUS_PASSWORD = "guest@vellacort.invalid";

int SystemResolve(const char* host, const char* service, const struct addrinfo* hints, struct addrinfo** out) {
    return getaddrinfo(host, service, hints, out);
}

void SystemRelease(struct addrinfo* list) {
    if (list) freeaddrinfo(list);
}

void SetDefaults(vcNetworkState& s) {
    s.defaultProtocol = NETPROTO_IPV4;
    s.timeoutMs = 10000;
    s.resolver = {SystemResolve, SystemRelease};
    std::strcpy(s.onlineHost, DEFAULT_ONLINE_HOST);
    s.onlinePort = DEFAULT_ONLINE_PORT;
    std::strcpy(s.anonymousPassword, DEFAULT_ANONYMOUS_PASSWORD);
}

vcNetworkState& State() {
    static vcNetworkState state = [] {
        vcNetworkState s{};
        SetDefaults(s);
        return s;
    }();
    return state;
}

}  // namespace

vcNetworkState* GetNetworkState() { return &State(); }

void ResetNetworkSettings() { SetDefaults(State()); }

vcErrorCode StartSocketLayer() {
    vcNetworkState& s = State();
    if (s.socketLayerStarted) return 0;
    if (!InitSocketLayer()) return ERR_OPENSOCKET;
    s.socketLayerStarted = 1;
    return 0;
}

int FamilyOfProtocol(int32_t protocol) {
    if (protocol == NETPROTO_IPV4) return AF_INET;
    if (protocol == NETPROTO_IPV6) return AF_INET6;
    return AF_UNSPEC;
}

int32_t ProtocolOfFamily(int family) {
    if (family == AF_INET) return NETPROTO_IPV4;
    if (family == AF_INET6) return NETPROTO_IPV6;
    if (family == 0) return 0;
    return NETPROTO_IPUNKNOWN;
}
