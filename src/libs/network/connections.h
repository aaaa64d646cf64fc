// Client connections, servers and UDP objects as script objects, and the
// transport under a client connection: a network-adapter plugin's handle or
// a built-in non-blocking socket with its receive buffer.
//
// A command that keeps a connection while script code runs (a receive
// callback, a progress function) pins it; closing it from that code unlinks
// it at once and leaves the freeing to the holder (ReleaseConnection).
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"
#include "core/runtime/object_pins.h"
#include "core/runtime/object_registry.h"
#include "platform/socket_record.h"

struct vcState;

constexpr size_t NET_BUFFERSIZE = 8192;

// Bytes received but not yet delivered: data[first, end).
struct vcReceiveBuffer {
    uint32_t first;
    uint32_t end;
    uint8_t data[NET_BUFFERSIZE];
};

struct vcConnectionHandle {
    vcPluginInfo* adapter;  // the network adapter serving it, null for a built-in socket
    void* adapterHandle;
    vcSocket socket;        // -1 for adapter connections
    vcTimeout timeout;      // of the socket's own waits: none (block 0)
    int32_t family;         // AF_INET, AF_INET6, 0 while undecided
    vcReceiveBuffer buffer;
    // Progress function of the running transfer (stack indexes, 0 none).
    int32_t callbackIndex;
    int32_t userDataIndex;
    int64_t count;
    int64_t total;
    int32_t action;
    // Bytes at the front of the buffer that arrived before the progress
    // began (a body that came with the headers): counted and reported as
    // the body takes them, since no socket read will report them.
    int64_t uncounted;
    // The script closed the connection while a command used it: the
    // command's engine stops at its next step.
    uint32_t abandoned;
    // A received line went past its limit before its end came: the rest of
    // it is dropped before the next line is taken.
    uint32_t skippingLine;
};

// CLIENT (54).
struct vcConnection : vcObjectHeader {
    vcObjectPin pin;
    vcConnectionHandle* handle;  // owned
    uint32_t dataWaiting;        // OnReceiveData raised, not yet received
    uint32_t closed;             // OnDisconnect raised
};

// SERVER (55): a listening socket.
struct vcServer : vcObjectHeader {
    vcSocket socket;
    vcTimeout timeout;  // zero: accepts never wait
    int32_t family;
};

// UDP object modes.
enum : int32_t {
    UDPMODE_SERVER = 0,
    UDPMODE_CLIENT = 1,
    UDPMODE_NONE = 2,
};

// UDPOBJECT (56).
struct vcUdpObject : vcObjectHeader {
    vcSocket socket;    // -1 until a family is known (UDPNONE)
    vcTimeout timeout;  // zero
    int32_t family;
    int32_t mode;        // UDPMODE_*
    uint32_t dataWaiting;  // OnReceiveUDPData raised, not yet received
    uint8_t datagram[NET_BUFFERSIZE];
};

// Opens a client connection: the network adapters the list allows, in
// order, then (when the list allows "inbuilt") a socket connected to the
// first address of the host that accepts within the network time-out.
// ERR_MEM, ERR_SOCKET with the failing layer's text, an event pass's error,
// ERR_USERABORT when quitting.
vcErrorCode OpenConnectionHandle(vcState* L, const char* host, int32_t port, int32_t protocol, const char* adapterList,
                                 int ssl, vcConnectionHandle** out);
// Adapter: its CloseConnection; socket: closed. Frees the handle; null is
// ignored.
void CloseConnectionHandle(vcConnectionHandle* handle);

// Appends a connection over the handle (owned from now on, also on failure);
// an automatic id is the record's address. A connection with the same number
// is closed first. 0 or ERR_MEM.
vcErrorCode AddClientConnection(vcState* L, int32_t number, int automatic, vcConnectionHandle* handle,
                                vcConnection** out);
// 0, or ERR_FINDARRAY for an automatic id, else ERR_FINDCLIENT,
// ERR_FINDSERVER, ERR_FINDUDPOBJECT with the number as %d.
vcErrorCode FindClientConnection(vcObjectId id, vcConnection** out);
vcErrorCode FindServer(vcObjectId id, vcServer** out);
vcErrorCode FindUdpObject(vcObjectId id, vcUdpObject** out);
// Unlink (moving the dispatcher past the record), close and free; a pinned
// connection is only unlinked. 0 or the finder's error.
vcErrorCode CloseClientById(vcState* L, vcObjectId id);
vcErrorCode CloseServerById(vcState* L, vcObjectId id);
vcErrorCode CloseUdpObjectById(vcState* L, vcObjectId id);

// Pins the connection for a command that runs script code while using it;
// ReleaseConnection lets go and frees it when it was closed meanwhile.
void HoldConnection(vcConnection* connection);
void ReleaseConnection(vcState* L, vcConnection* connection);

// Appends a server or UDP object (owned from now on, also on failure), with
// the same id rules as AddClientConnection. 0 or ERR_MEM.
vcErrorCode AddServer(vcState* L, int32_t number, int automatic, vcServer* server);
vcErrorCode AddUdpObject(vcState* L, int32_t number, int automatic, vcUdpObject* udp);
// Zeroed records with no socket and zero time-outs; null without memory.
vcServer* NewServerRecord();
vcUdpObject* NewUdpRecord();
void FreeServerRecord(vcState* L, vcServer* server);
void FreeUdpRecord(vcState* L, vcUdpObject* udp);

// One accept on the server without waiting: 1 and the new connection
// (automatic id, non-blocking socket of the server's family), or 0 when
// nobody waits or anything fails.
int AcceptClientConnection(vcState* L, vcServer* server, vcConnection** out);

// The name of the adapter serving the connection, or "inbuilt". 0 or the
// finder's error.
vcErrorCode GetConnectionAdapterName(vcObjectId id, char* buffer, size_t size);

// Shutdown: every connection, server and UDP object.
void FreeAllNetworkObjects(vcState* L);

// Raw transfers on the handle, one attempt without waiting: 0 with the
// bytes moved, -1 nothing can move yet, -2 closed, an errno, or an
// adapter's own error code (≥ 1000).
int ReceiveOnHandle(vcConnectionHandle* handle, void* buffer, size_t size, size_t* got);
int SendOnHandle(vcConnectionHandle* handle, const void* data, size_t length, size_t* sent);
