/*
 * Keeps client connections, servers and UDP objects in three lists of the network state and hides
 * from callers whether a connection runs over an adapter plugin or a built-in socket. A client
 * connection is made in two steps: OpenConnectionHandle sets up the transport, then
 * AddClientConnection wraps it in a record and links it; accepted clients join by the second step
 * as well. Closing by id unlinks a record before freeing it and moves the event dispatcher's
 * cursor off it, since the dispatcher may be in the middle of the same list. Received and sent
 * bytes go through ReceiveOnHandle and SendOnHandle, which turn adapter results into the codes
 * used for sockets.
 */
#include "libs/network/connections.h"

#include <cstdio>
#include <cstring>

#include "core/host/time.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/streams/adapter_call.h"
#include "core/streams/adapters.h"
#include "core/streams/loader_lists.h"
#include "core/vm/interp.h"
#include "display/events/dispatcher.h"
#include "libs/network/endpoints.h"
#include "libs/network/network_state.h"
#include "platform/sockets.h"

namespace {

// Adapters the walk passes over: disabled ones, those the list does not
// allow, and those a list activated unless this list names them.
bool AdapterSkipped(const vcPluginInfo* info, const char* list) {
    if (info->disabled || !info->moduleName) return true;
    if (!IsLoaderAllowed(list, info->moduleName, 1)) return true;
    return info->activatedByList && !IsLoaderListed(list, info->moduleName);
}

// Offers the host to the adapters in walk order and keeps the first one that returns a handle. A
// null handle means that this adapter does not take the connection, so its reason is not reported
// and the walk goes on.
bool OpenWithAdapter(vcConnectionHandle* h, const char* host, int32_t port, const char* list, int ssl) {
    // The zero tag ends the list, which is passed to the adapter without a length.
    vcTagItem tags[] = {{NETTAG_SSL, uintptr_t(ssl)},
                        {NETTAG_TIMEOUT, uintptr_t(GetNetworkState()->timeoutMs)},
                        {0, 0}};
    for (vcAdapterWalk walk(PLUGINCAPS_NETWORKADAPTER); vcPluginInfo* info = walk.Next();) {
        auto open = reinterpret_cast<vcOpenConnectionFn>(info->networkEntries[NETENTRY_OPENCONNECTION]);
        if (AdapterSkipped(info, list) || !open) continue;
        if (void* handle = CallAdapter(info, open, host, port, tags)) {
            h->adapter = info;
            h->adapterHandle = handle;
            return true;
        }
    }
    return false;
}

// For example, with timeoutMs 10000 and 2.5 seconds gone since start, 7500 is left. Once the time
// is used up the result is 0, never negative.
int32_t MillisecondsLeft(double start, int32_t timeoutMs) {
    double left = timeoutMs - (GetTimeSeconds() - start) * 1000.0;
    return left > 0 ? int32_t(left) : 0;
}

// On entry *family limits the lookup to one address family, or to none when it is 0. On success it
// holds the family of the address that answered.
vcErrorCode TryConnectAddresses(vcState* L, vcSocket* s, int32_t* family, const char* host, int32_t port,
                                int32_t timeoutMs) {
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    struct addrinfo hints = {};
    hints.ai_family = *family;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* list = nullptr;
    vcResolver resolver = GetNetworkState()->resolver;
    // A quit request can end the lookup too, and is then reported as a user abort and not as a
    // lookup error.
    if (int rc = resolver.resolve(host, service, &hints, &list)) {
        if (IsQuitRequested()) return ERR_USERABORT;
        return NetworkError(GetAddrInfoErrorText(rc));
    }
    // All addresses share one time-out, counted from here, so the lookup is not part of it. If the
    // first address uses 6000 of 10000 ms, the second has 4000 left.
    double start = GetTimeSeconds();
    int status = -1;
    vcErrorCode abort = 0;
    for (struct addrinfo* a = list; a; a = a->ai_next) {
        // A descriptor whose connect failed is not used again: a connect
        // still pending on it would be waited for instead of the new one.
        DestroySocket(s);
        // A socket that cannot be made, say for a family the system lacks, only rules out this
        // address; the status is kept in case it is the last one.
        if ((status = MakeSocket(s, a->ai_family, SOCK_STREAM)) != 0) continue;
        *family = a->ai_family;
        status = ConnectSocketPolled(L, s, a->ai_addr, a->ai_addrlen, MillisecondsLeft(start, timeoutMs), &abort);
        // An abort set while polling ends the whole attempt; further addresses are not tried.
        if (status == 0 || abort) break;
        DestroySocket(s);
        // Without this, the next address would be started with a wait of 0 ms.
        if (MillisecondsLeft(start, timeoutMs) == 0) break;
    }
    resolver.release(list);
    if (status == 0) return 0;
    if (abort) return abort;
    if (IsQuitRequested()) return ERR_USERABORT;
    return NetworkError(GetSocketErrorText(status));
}

vcDispatchState* Cursors() { return GetDispatchState(); }

// Takes the record out of its list; a dispatcher position on it moves on
// to its successor, so the pass goes on with the rest of the list.
void Unlink(vcObjectList* head, vcObjectHeader* record, void* vcDispatchState::*cursor) {
    // The cursor is passed as a member pointer so that the three object lists share this code. It
    // must be moved before the unlinking, while record->next still leads to the rest of the list.
    if (vcDispatchState* d = Cursors(); d && d->*cursor == record) d->*cursor = record->next;
    UnlinkObjectFromList(head, record);
}

// For records already out of their list. The handle is closed first, through the adapter if it has
// one, and the record itself goes last because the other two are reached through it.
void FreeConnectionRecord(vcState* L, vcConnection* c) {
    CloseConnectionHandle(c->handle);
    FreeObjectDataEntries(L, c->dataList);
    FreeHostMem(c);
}

// Record must derive from vcObjectHeader, as the lists hold headers. They carry no check of the
// type here, so the caller has to pass the list that belongs to Record.
template <typename Record>
vcErrorCode Find(const vcObjectList& head, vcObjectId id, vcErrorCode code, Record** out) {
    *out = static_cast<Record*>(FindObjectInList(&head, id));
    return *out ? 0 : ObjectNotFound(id, code);
}

// The id rules of every creating command: a record with the same number
// goes first; the new one joins the tail.
template <typename Record>
vcErrorCode Link(vcState* L, vcObjectList* head, uint32_t type, int32_t number, int automatic, Record* record,
                 vcErrorCode (*close)(vcState*, vcObjectId)) {
    // Opening a connection can run event passes, so a record with this number may have appeared
    // since the command closed the old one. Automatic ids skip the search, as they are not
    // numbers.
    if (!automatic && FindObjectInList(head, {number, nullptr})) close(L, {number, nullptr});
    SetObjectHeaderId(record, type, number, automatic);
    AppendObjectToList(head, record);
    return 0;
}

}  // namespace

// The adapters are tried first and the built-in socket last. *out is set only on success; on
// failure nothing is left for the caller to free.
vcErrorCode OpenConnectionHandle(vcState* L, const char* host, int32_t port, int32_t protocol, const char* adapterList,
                                 int ssl, vcConnectionHandle** out) {
    *out = nullptr;
    auto* h = static_cast<vcConnectionHandle*>(AllocHostMem(sizeof(vcConnectionHandle), 1));
    if (!h) return ERR_MEM;
    // 0 is a valid descriptor, so a zero-filled record would name a real one. -1 marks the socket
    // as not open.
    h->socket.descriptor = -1;
    // Must come before the walk, which passes over adapters according to their state after
    // activation.
    ActivateLoaders(adapterList, PLUGINCAPS_NETWORKADAPTER);
    if (OpenWithAdapter(h, host, port, adapterList, ssl)) {
        *out = h;
        return 0;
    }
    // The built-in socket speaks no SSL: a script that asked for it gets no
    // plain connection in its place.
    if (!IsLoaderAllowed(adapterList, "inbuilt", 0) || ssl) {
        FreeHostMem(h);
        return NetworkError("connection refused");
    }
    h->family = FamilyOfProtocol(protocol);
    h->timeout = {0, 0, GetTimeSeconds()};
    if (vcErrorCode err = TryConnectAddresses(L, &h->socket, &h->family, host, port, GetNetworkState()->timeoutMs)) {
        DestroySocket(&h->socket);
        FreeHostMem(h);
        return err;
    }
    *out = h;
    return 0;
}

// The handle is freed even if the adapter has no close entry. A handle belongs to one side only,
// so the socket is not touched when an adapter is set.
void CloseConnectionHandle(vcConnectionHandle* h) {
    if (!h) return;
    if (h->adapter) {
        auto close = reinterpret_cast<vcCloseConnectionFn>(h->adapter->networkEntries[NETENTRY_CLOSECONNECTION]);
        if (close) CallAdapter(h->adapter, close, h->adapterHandle);
    } else {
        DestroySocket(&h->socket);
    }
    FreeHostMem(h);
}

vcErrorCode AddClientConnection(vcState* L, int32_t number, int automatic, vcConnectionHandle* handle,
                                vcConnection** out) {
    if (out) *out = nullptr;
    auto* c = static_cast<vcConnection*>(AllocHostMem(sizeof(vcConnection), 1));
    if (!c) {
        // The handle was taken over on entry, so it is closed here; callers must not close it
        // again after an error.
        CloseConnectionHandle(handle);
        return ERR_MEM;
    }
    c->handle = handle;
    // The result can be dropped because Link returns 0 on every path.
    Link(L, &GetNetworkState()->connectionList, OBJTYPE_CLIENT, number, automatic, c, CloseClientById);
    if (out) *out = c;
    return 0;
}

vcErrorCode FindClientConnection(vcObjectId id, vcConnection** out) {
    return Find(GetNetworkState()->connectionList, id, ERR_FINDCLIENT, out);
}

vcErrorCode FindServer(vcObjectId id, vcServer** out) {
    return Find(GetNetworkState()->serverList, id, ERR_FINDSERVER, out);
}

vcErrorCode FindUdpObject(vcObjectId id, vcUdpObject** out) {
    return Find(GetNetworkState()->udpList, id, ERR_FINDUDPOBJECT, out);
}

vcErrorCode CloseClientById(vcState* L, vcObjectId id) {
    vcConnection* c;
    if (vcErrorCode err = FindClientConnection(id, &c)) return err;
    // Unlinking comes before the pin is looked at, so the id is gone for scripts at once, even
    // while a command still uses the record.
    Unlink(&GetNetworkState()->connectionList, c, &vcDispatchState::connectionCursor);
    if (DeferWhilePinned(&c->pin)) {
        // Tells the running transfer to stop. The record and its handle stay valid until
        // ReleaseConnection drops the last pin and frees them.
        c->handle->abandoned = 1;
        return 0;
    }
    FreeConnectionRecord(L, c);
    return 0;
}

// Servers and UDP objects carry no pin, so they are freed at once, and pointers from FindServer or
// FindUdpObject do not outlive a close.
vcErrorCode CloseServerById(vcState* L, vcObjectId id) {
    vcServer* s;
    if (vcErrorCode err = FindServer(id, &s)) return err;
    Unlink(&GetNetworkState()->serverList, s, &vcDispatchState::serverCursor);
    FreeServerRecord(L, s);
    return 0;
}

vcErrorCode CloseUdpObjectById(vcState* L, vcObjectId id) {
    vcUdpObject* u;
    if (vcErrorCode err = FindUdpObject(id, &u)) return err;
    Unlink(&GetNetworkState()->udpList, u, &vcDispatchState::udpCursor);
    FreeUdpRecord(L, u);
    return 0;
}

void HoldConnection(vcConnection* c) { PinObject(&c->pin); }

// The connection may be gone after this call, so the caller must not use c any more.
void ReleaseConnection(vcState* L, vcConnection* c) {
    if (UnpinObject(&c->pin)) FreeConnectionRecord(L, c);
}

vcErrorCode AddServer(vcState* L, int32_t number, int automatic, vcServer* server) {
    return Link(L, &GetNetworkState()->serverList, OBJTYPE_SERVER, number, automatic, server, CloseServerById);
}

vcErrorCode AddUdpObject(vcState* L, int32_t number, int automatic, vcUdpObject* udp) {
    return Link(L, &GetNetworkState()->udpList, OBJTYPE_UDPOBJECT, number, automatic, udp, CloseUdpObjectById);
}

vcServer* NewServerRecord() {
    auto* s = static_cast<vcServer*>(AllocHostMem(sizeof(vcServer), 1));
    // As for connections, -1 keeps a later DestroySocket from taking descriptor 0 for this
    // record's socket.
    if (s) s->socket.descriptor = -1;
    return s;
}

vcUdpObject* NewUdpRecord() {
    auto* u = static_cast<vcUdpObject*>(AllocHostMem(sizeof(vcUdpObject), 1));
    if (u) u->socket.descriptor = -1;
    return u;
}

void FreeServerRecord(vcState* L, vcServer* s) {
    DestroySocket(&s->socket);
    FreeObjectDataEntries(L, s->dataList);
    FreeHostMem(s);
}

void FreeUdpRecord(vcState* L, vcUdpObject* u) {
    DestroySocket(&u->socket);
    FreeObjectDataEntries(L, u->dataList);
    FreeHostMem(u);
}

int AcceptClientConnection(vcState* L, vcServer* server, vcConnection** out) {
    *out = nullptr;
    vcSocket accepted{-1};
    struct sockaddr_storage peer;
    socklen_t length = sizeof peer;
    // No one waiting and a real accept error both end here, so the caller cannot tell them apart.
    if (AcceptSocket(&server->socket, &accepted, reinterpret_cast<sockaddr*>(&peer), &length, &server->timeout))
        return 0;
    auto* h = static_cast<vcConnectionHandle*>(AllocHostMem(sizeof(vcConnectionHandle), 1));
    if (!h) {
        // No handle owns the accepted socket yet, so it has to be closed by hand.
        DestroySocket(&accepted);
        return 0;
    }
    h->socket = accepted;
    h->family = server->family;
    // On Linux an accepted socket does not inherit the non-blocking mode of the listening one, so
    // it is set again.
    SetSocketNonBlocking(&h->socket);
    // If the record cannot be allocated, AddClientConnection has closed the handle and with it the
    // socket.
    return AddClientConnection(L, 0, 1, h, out) == 0 ? 1 : 0;
}

vcErrorCode GetConnectionAdapterName(vcObjectId id, char* buffer, size_t size) {
    vcConnection* c;
    if (vcErrorCode err = FindClientConnection(id, &c)) return err;
    const vcPluginInfo* info = c->handle->adapter;
    // A plugin without a name is told by its module name, and by an empty string if that is
    // missing too.
    const char* name = !info ? "inbuilt" : info->name ? info->name : info->moduleName ? info->moduleName : "";
    if (size) std::snprintf(buffer, size, "%s", name);
    return 0;
}

void FreeAllNetworkObjects(vcState* L) {
    vcNetworkState* n = GetNetworkState();
    // The records below are taken straight from the lists without Unlink, so the cursors are
    // cleared first; otherwise they could point to freed memory.
    if (vcDispatchState* d = Cursors()) d->serverCursor = d->connectionCursor = d->udpCursor = nullptr;
    while (vcObjectHeader* h = TakeFirstObject(&n->connectionList)) FreeConnectionRecord(L, static_cast<vcConnection*>(h));
    while (vcObjectHeader* h = TakeFirstObject(&n->serverList)) FreeServerRecord(L, static_cast<vcServer*>(h));
    while (vcObjectHeader* h = TakeFirstObject(&n->udpList)) FreeUdpRecord(L, static_cast<vcUdpObject*>(h));
}

int ReceiveOnHandle(vcConnectionHandle* h, void* buffer, size_t size, size_t* got) {
    *got = 0;
    if (!h->adapter) return ReceiveSocket(&h->socket, buffer, size, got, &h->timeout);
    auto receive = reinterpret_cast<vcAdapterReceiveDataFn>(h->adapter->networkEntries[NETENTRY_RECEIVEDATA]);
    int32_t n = 0;
    // The adapter counts in int32_t, so a larger buffer is offered only up to INT32_MAX and the
    // rest is left for another call.
    int32_t limit = size > INT32_MAX ? INT32_MAX : int32_t(size);
    int32_t rc = receive ? CallAdapter(h->adapter, receive, h->adapterHandle, buffer, limit, &n) : ERR_RECVCLOSED;
    // An adapter's count is outside input: never past the buffer.
    *got = n > 0 ? (n > limit ? size_t(limit) : size_t(n)) : 0;
    // Success with no bytes is treated like a time-out: the caller tries again later and does not
    // take it for the end of the stream. A missing receive entry counts as closed instead.
    if (rc == ERR_RECVTIMEOUT || (rc == 0 && *got == 0)) return -1;
    if (rc == ERR_RECVCLOSED) return -2;
    return rc;
}

int SendOnHandle(vcConnectionHandle* h, const void* data, size_t length, size_t* sent) {
    *sent = 0;
    if (!h->adapter) return SendSocket(&h->socket, data, length, sent, &h->timeout);
    auto send = reinterpret_cast<vcAdapterSendDataFn>(h->adapter->networkEntries[NETENTRY_SENDDATA]);
    int32_t n = 0;
    int32_t limit = length > INT32_MAX ? INT32_MAX : int32_t(length);
    int32_t rc = send ? CallAdapter(h->adapter, send, h->adapterHandle, data, limit, &n) : ERR_SENDDATA;
    *sent = n > 0 ? (n > limit ? size_t(limit) : size_t(n)) : 0;
    // Sending has no -2 case: a closed connection comes back as the adapter's own code. A short
    // count is normal, for example 3000 of 8000 bytes, and the caller sends the rest.
    if (rc == ERR_SENDTIMEOUT || (rc == 0 && *sent == 0)) return -1;
    return rc;
}
