// Listening servers, UDP sockets, name lookups and the addresses of
// connected objects. Every lookup goes through the network state's
// resolver; failures are ERR_SOCKET with the failing layer's text.
#pragma once

#include <netdb.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/error_codes.h"
#include "libs/network/connections.h"

// ERR_SOCKET with the text (null: "unknown error") as its %s.
vcErrorCode NetworkError(const char* text);
// A non-blocking socket of the family and type (IPv6 ones take no IPv4
// peers) into the record. 0 or errno.
int MakeSocket(vcSocket* socket, int family, int type);

// Looks the host up for the socket type in the family (AF_UNSPEC: any);
// passive: for binding (a null host means any address); numeric: no name
// lookup. The list is released with ReleaseAddresses.
vcErrorCode ResolveAddresses(const char* host, int32_t port, int family, int socktype, int passive, int numeric,
                             struct addrinfo** out);
void ReleaseAddresses(struct addrinfo* list);

// The numeric text and port of an address.
void AddressText(const struct sockaddr* address, char* text, size_t size, int32_t* port);

// Binds and listens on the host ("*": every interface) with the protocol's
// family, as CreateServer describes. 0 or ERR_SOCKET.
vcErrorCode OpenServerSocket(vcServer* server, const char* host, int32_t port, int32_t backlog, int32_t protocol);
// Makes the UDP object's socket for the mode: bound (server), connected
// (client) or, when the protocol names a family, only created (none).
// ERR_WRONGUSAGE for a client of "*", ERR_SOCKET.
vcErrorCode OpenUdpSocket(vcUdpObject* udp, const char* host, int32_t port, int32_t mode, int32_t protocol);
// One datagram: to the connected peer (client mode) or to the numeric host
// and port. The bytes sent, or ERR_SOCKET.
vcErrorCode SendUdpDatagram(vcUdpObject* udp, const void* data, size_t length, const char* host, int32_t port,
                            size_t* sent);
// One waiting datagram of at most max bytes into udp->datagram: its length
// and sender, or 0 and an empty sender when none waits. 0 or ERR_SOCKET.
vcErrorCode ReceiveUdpDatagram(vcUdpObject* udp, size_t max, size_t* got, char* sender, size_t senderSize,
                               int32_t* port);

// Address and port of the local or the peer end of a socket. 0 or
// ERR_SOCKET.
vcErrorCode SocketEndText(const vcSocket* socket, int peer, char* text, size_t size, int32_t* port);
// The same through a network adapter's GetConnectionInfo.
vcErrorCode AdapterEndText(const vcConnectionHandle* handle, int peer, char* text, size_t size, int32_t* port);

struct vcResolvedEntry {
    int32_t protocol;  // NETPROTO_* of the family
    std::string address;
};
// Every stream address of the host in the resolver's order.
vcErrorCode ResolveHostEntries(const char* host, std::vector<vcResolvedEntry>* out);
