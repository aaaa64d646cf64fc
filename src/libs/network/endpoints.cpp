/*
 * Turns host and port pairs into TCP listeners and UDP sockets, moves single datagrams, and
 * reports addresses as text. The functions that open sockets share one path: ResolveAddresses
 * yields a list, its candidates are tried in order with a socket from MakeSocket, the first that
 * binds or connects stays in the caller's record, and the list is released before the result is
 * returned. Status codes become ERR_SOCKET plus an error string through SocketError and
 * NetworkError. A UDP object with neither a mode nor a fixed family gets its socket in
 * SendUdpDatagram, so a receive before that has nothing to read.
 */
#include "libs/network/endpoints.h"

#include <netinet/in.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/streams/adapter_call.h"
#include "libs/network/network_state.h"
#include "platform/sockets.h"

namespace {

vcErrorCode SocketError(int status) {
    // A datagram that came back as refused reads as the library always said.
    return NetworkError(status == ECONNREFUSED ? "connection refused" : GetSocketErrorText(status));
}

bool IsAnyHost(const char* host) { return std::strcmp(host, "*") == 0; }

int ListenOn(vcSocket* s, const struct addrinfo* a, int32_t backlog) {
    int on = 1;
    // Has to be set before the bind: it lets a restarted server take its port while old
    // connections still linger in TIME_WAIT.
    setsockopt(s->descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (int err = BindSocket(s, a->ai_addr, a->ai_addrlen)) return err;
    return ListenSocket(s, backlog);
}

}  // namespace

vcErrorCode NetworkError(const char* text) {
    SetErrorString(text ? text : "unknown error");
    return ERR_SOCKET;
}

int MakeSocket(vcSocket* s, int family, int type) {
    if (int err = CreateSocket(s, family, type, 0)) return err;
    if (family == AF_INET6) {
        int on = 1;
        // Also has to come before any bind. With it, an IPv6 socket leaves the same port free for
        // a separate IPv4 socket.
        setsockopt(s->descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    SetSocketNonBlocking(s);
    return 0;
}

vcErrorCode ResolveAddresses(const char* host, int32_t port, int family, int socktype, int passive, int numeric,
                             struct addrinfo** out) {
    *out = nullptr;
    char service[16];
    // The resolver takes the port as a decimal service string; 16 bytes hold any int32_t with its
    // sign.
    std::snprintf(service, sizeof service, "%d", port);
    struct addrinfo hints = {};
    hints.ai_family = family;
    hints.ai_socktype = socktype;
    hints.ai_flags = (passive ? AI_PASSIVE : 0) | (numeric ? AI_NUMERICHOST : 0);
    // On failure the list pointer is null and the error string is already set, so callers return
    // the code as it is and have nothing to release.
    if (int rc = GetNetworkState()->resolver.resolve(host, service, &hints, out)) {
        *out = nullptr;
        return NetworkError(GetAddrInfoErrorText(rc));
    }
    return 0;
}

void ReleaseAddresses(struct addrinfo* list) {
    if (list) GetNetworkState()->resolver.release(list);
}

void AddressText(const struct sockaddr* address, char* text, size_t size, int32_t* port) {
    char service[16] = "0";
    // The exact structure size follows from the family, so callers may pass a pointer into a
    // larger sockaddr_storage without its length.
    socklen_t length = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (getnameinfo(address, length, text, socklen_t(size), service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        // An address that can't be converted gives an empty text rather than an error; a size of 0
        // means there is no byte to write.
        if (size) text[0] = '\0';
    }
    *port = int32_t(std::strtol(service, nullptr, 10));
}

vcErrorCode OpenServerSocket(vcServer* server, const char* host, int32_t port, int32_t backlog, int32_t protocol) {
    int family = FamilyOfProtocol(protocol);
    // Only an explicit IPv6 protocol listens on "::"; an unspecified family falls to the IPv4
    // wildcard here.
    if (IsAnyHost(host)) host = family == AF_INET6 ? "::" : "0.0.0.0";
    struct addrinfo* list;
    if (vcErrorCode err = ResolveAddresses(host, port, family, SOCK_STREAM, 1, 0, &list)) return err;
    // Stands as the result when the list holds no entry, so an empty list can't pass for success.
    int status = EADDRNOTAVAIL;
    for (struct addrinfo* a = list; a; a = a->ai_next) {
        // Failing to create a socket ends the search, while a failed bind or listen below moves on
        // to the next address. The status of the last attempt is the one reported.
        if ((status = MakeSocket(&server->socket, a->ai_family, SOCK_STREAM)) != 0) break;
        if ((status = ListenOn(&server->socket, a, backlog)) == 0) {
            server->family = a->ai_family;
            break;
        }
        // The record must be free of the failed socket before the next round puts another one into
        // it.
        DestroySocket(&server->socket);
    }
    ReleaseAddresses(list);
    return status ? SocketError(status) : 0;
}

vcErrorCode OpenUdpSocket(vcUdpObject* u, const char* host, int32_t port, int32_t mode, int32_t protocol) {
    int family = FamilyOfProtocol(protocol);
    if (mode == UDPMODE_NONE) {
        if (family == AF_UNSPEC) return 0;  // made by the first send
        if (int err = MakeSocket(&u->socket, family, SOCK_DGRAM)) return SocketError(err);
        u->family = family;
        return 0;
    }
    bool any = IsAnyHost(host);
    if (mode == UDPMODE_CLIENT && any) return ERR_WRONGUSAGE;
    struct addrinfo* list;
    // A null host together with the passive flag makes the lookup return the wildcard address. A
    // server on a named host is looked up without the flag.
    if (vcErrorCode err = ResolveAddresses(any ? nullptr : host, port, family, SOCK_DGRAM, any, 0, &list)) return err;
    int status = EADDRNOTAVAIL;
    for (struct addrinfo* a = list; a; a = a->ai_next) {
        if ((status = MakeSocket(&u->socket, a->ai_family, SOCK_DGRAM)) != 0) break;
        status = mode == UDPMODE_SERVER ? BindSocket(&u->socket, a->ai_addr, a->ai_addrlen)
                                        : ConnectSocket(&u->socket, a->ai_addr, a->ai_addrlen, nullptr);
        if (status == 0) {
            u->family = a->ai_family;
            break;
        }
        DestroySocket(&u->socket);
    }
    ReleaseAddresses(list);
    return status ? SocketError(status) : 0;
}

vcErrorCode SendUdpDatagram(vcUdpObject* u, const void* data, size_t length, const char* host, int32_t port,
                            size_t* sent) {
    *sent = 0;
    // A zero timeout: the send is tried without waiting for the socket to become ready.
    vcTimeout none = {0, 0, 0};
    if (u->mode == UDPMODE_CLIENT) {
        int rc = SendSocket(&u->socket, data, length, sent, &none);
        return rc ? SocketError(rc) : 0;
    }
    struct addrinfo* list;
    // An existing socket can only reach addresses of its own family, so the lookup is held to it.
    // Without a socket, the family of the destination decides what is created, and later sends
    // stay with that family.
    int family = u->socket.descriptor >= 0 ? u->family : AF_UNSPEC;
    if (vcErrorCode err = ResolveAddresses(host, port, family, SOCK_DGRAM, 0, 1, &list)) return err;
    int rc = 0;
    if (u->socket.descriptor < 0 && (rc = MakeSocket(&u->socket, list->ai_family, SOCK_DGRAM)) == 0)
        u->family = list->ai_family;
    // Only the first address is used; the host is numeric, so there are no alternatives to try.
    if (rc == 0) rc = SendToSocket(&u->socket, data, length, sent, list->ai_addr, list->ai_addrlen, &none);
    ReleaseAddresses(list);
    return rc ? SocketError(rc) : 0;
}

vcErrorCode ReceiveUdpDatagram(vcUdpObject* u, size_t max, size_t* got, char* sender, size_t senderSize,
                               int32_t* port) {
    *got = 0;
    *port = 0;
    if (senderSize) sender[0] = '\0';
    // No socket exists until the first send, which reads the same as no datagram waiting.
    if (u->socket.descriptor < 0) return 0;
    vcTimeout none = {0, 0, 0};
    struct sockaddr_storage from = {};
    socklen_t length = sizeof from;
    // At most max bytes land in u->datagram, so the caller keeps max within that buffer.
    int rc = ReceiveFromSocket(&u->socket, u->datagram, max, got, reinterpret_cast<sockaddr*>(&from), &length, &none);
    // With the zero timeout, -1 means nothing was waiting. That is a normal result, and the
    // outputs keep their empty values.
    if (rc == -1) return 0;
    if (rc) return SocketError(rc);
    AddressText(reinterpret_cast<sockaddr*>(&from), sender, senderSize, port);
    return 0;
}

vcErrorCode SocketEndText(const vcSocket* s, int peer, char* text, size_t size, int32_t* port) {
    struct sockaddr_storage address = {};
    socklen_t length = sizeof address;
    auto* a = reinterpret_cast<sockaddr*>(&address);
    int rc = peer ? getpeername(s->descriptor, a, &length) : getsockname(s->descriptor, a, &length);
    // Read errno right here, before another call can change it.
    if (rc != 0) return SocketError(errno);
    AddressText(a, text, size, port);
    return 0;
}

vcErrorCode AdapterEndText(const vcConnectionHandle* h, int peer, char* text, size_t size, int32_t* port) {
    auto info = reinterpret_cast<vcGetConnectionInfoFn>(h->adapter->networkEntries[NETENTRY_GETCONNECTIONINFO]);
    char portText[32] = "";
    int32_t rc = info ? CallAdapter(h->adapter, info, h->adapterHandle, peer ? NETINFO_PEERADDRESS : NETINFO_LOCALADDRESS,
                                    text, int32_t(size))
                      : ERR_UNSUPPORTEDFEAT;
    // The port is asked for only after the address succeeded; otherwise portText stays empty and
    // the port comes out as 0.
    if (rc == 0 && info)
        rc = CallAdapter(h->adapter, info, h->adapterHandle, peer ? NETINFO_PEERPORT : NETINFO_LOCALPORT, portText,
                         int32_t(sizeof portText));
    // The adapter's texts are outside input: always terminated here.
    if (size) text[size - 1] = '\0';
    portText[sizeof portText - 1] = '\0';
    *port = int32_t(std::strtol(portText, nullptr, 10));
    return rc;
}

vcErrorCode ResolveHostEntries(const char* host, std::vector<vcResolvedEntry>* out) {
    struct addrinfo* list;
    // Naming one socket type keeps the resolver from listing an address once per type. Port 0 is a
    // placeholder, and the port read back below is dropped.
    if (vcErrorCode err = ResolveAddresses(host, 0, AF_UNSPEC, SOCK_STREAM, 0, 0, &list)) return err;
    for (struct addrinfo* a = list; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        int32_t port;
        AddressText(a->ai_addr, text, sizeof text, &port);
        // Entries are appended, so whatever the caller's vector already holds stays in front.
        out->push_back({ProtocolOfFamily(a->ai_family), text});
    }
    ReleaseAddresses(list);
    return 0;
}
