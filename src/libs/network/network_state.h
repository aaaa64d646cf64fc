// The network library's process-wide state: its three object lists, the
// settings scripts change (default protocol, time-out), whether the socket
// layer was started, the host IsOnline probes, and the resolver seam that
// every name lookup of the library goes through.
#pragma once

#include <netdb.h>

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

// Protocols as scripts name them.
enum : int32_t {
    NETPROTO_IPAUTO = 0,
    NETPROTO_IPV4 = 1,
    NETPROTO_IPV6 = 2,
    NETPROTO_IPUNKNOWN = 3,
};

// Name → address list, shaped like getaddrinfo and freeaddrinfo, so tests
// can hand out addresses of their own for any name.
struct vcResolver {
    int (*resolve)(const char* host, const char* service, const struct addrinfo* hints, struct addrinfo** out);
    void (*release)(struct addrinfo* list);
};

constexpr int NET_HOSTSIZE = 256;

struct vcNetworkState {
    vcObjectList connectionList;     // vcConnection, opening order
    vcObjectList serverList;         // vcServer
    vcObjectList udpList;            // vcUdpObject
    int32_t defaultProtocol;         // NETPROTO_*, SetNetworkProtocol
    int32_t timeoutMs;               // SetNetworkTimeout; 0: receives and sends wait without limit
    uint32_t socketLayerStarted;
    vcResolver resolver;
    char onlineHost[NET_HOSTSIZE];   // what IsOnline connects to
    int32_t onlinePort;
    char anonymousPassword[NET_HOSTSIZE];  // sent by FTP logins without a user
};
vcNetworkState* GetNetworkState();
// Settings, resolver, probe and FTP password back to their defaults (the
// lists are left).
void ResetNetworkSettings();

// Starts the socket layer once. 0 or ERR_OPENSOCKET.
vcErrorCode StartSocketLayer();

// Address family of a protocol: AF_INET, AF_INET6, or AF_UNSPEC (IPAUTO and
// anything else).
int FamilyOfProtocol(int32_t protocol);
// The protocol a family reports: AF_INET IPV4, AF_INET6 IPV6, 0 for 0,
// anything else IPUNKNOWN.
int32_t ProtocolOfFamily(int family);
