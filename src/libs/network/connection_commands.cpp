// Connections and servers: open, close, send, receive, and the addresses of
// both ends.
#include <netdb.h>

#include <cstdlib>
#include <memory>

#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/gc.h"
#include "core/vm/string.h"
#include "core/vm/value.h"
#include "libs/network/endpoints.h"
#include "libs/network/network_commands.h"
#include "libs/network/network_state.h"
#include "libs/network/transfer.h"

namespace {

// Keeps a connection pinned while the command runs script code or event
// passes; a connection closed meanwhile is freed when the command ends.
struct Hold {
    // Kept for the destructor alone: freeing a connection that was closed meanwhile needs the
    // state.
    vcState* L;
    vcConnection* c;
    Hold(vcState* state, vcConnection* connection) : L(state), c(connection) { HoldConnection(c); }
    ~Hold() { ReleaseConnection(L, c); }
    // A copy would release the same pin a second time, so copying is ruled out.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// The text block that ReceiveBuffered hands back is released with std::free, not with the host
// allocator's FreeHostMem.
struct FreeText {
    void operator()(char* p) const { std::free(p); }
};

// The received string while it is being filled.
constexpr int64_t STRING_BODY_LIMIT = int64_t(64) << 20;
// Owns the unfinished string until FinishStringBody takes it. CmdReceiveData then sets s to null;
// on an error return s is still set and the destructor frees the body.
struct StringBody {
    vcState* L;
    vcString* s = nullptr;
    ~StringBody() { FreeStringBody(L, s); }
};

vcErrorCode FindConnectionArg(vcState* L, vcConnection** out) {
    if (vcErrorCode err = StartSocketLayer()) return err;
    return FindClientConnection(CheckObjectId(L, 1), out);
}

enum EndQuery { END_ADDRESS, END_PORT, END_PROTOCOL };

// The address, port or protocol of one end of a connection, server or UDP
// object, by the type argument.
int EndInfo(vcState* L, int peer, EndQuery query) {
    // The arguments are an id and an optional type, with a client connection as the default. Each
    // branch below looks the id up in the list of its type and notes the socket and family, from
    // which the query is answered at the end.
    CheckArgCount(L, 1, 2, 0, 0);
    if (vcErrorCode err = StartSocketLayer()) return err;
    vcObjectId id = CheckObjectId(L, 1);
    int32_t type = OptInteger(L, 2, NETTYPE_CONNECTION);
    const vcSocket* socket = nullptr;
    const vcConnectionHandle* adapted = nullptr;
    int family = 0;
    // Stays in force when no branch matches, so an unknown type is wrong usage, and so is asking
    // for the peer of a server, which has none.
    vcErrorCode err = ERR_WRONGUSAGE;
    if (type == NETTYPE_CONNECTION) {
        vcConnection* c;
        if (!(err = FindClientConnection(id, &c))) {
            // An adapter connection has no socket of its own (its descriptor is -1), so its
            // address and port come from the adapter and its protocol is told as 0.
            if (c->handle->adapter) adapted = c->handle;
            socket = &c->handle->socket;
            family = c->handle->family;
        }
    } else if (type == NETTYPE_SERVER && !peer) {
        vcServer* s;
        if (!(err = FindServer(id, &s))) socket = &s->socket, family = s->family;
    } else if (type == NETTYPE_UDP) {
        vcUdpObject* u;
        if (!(err = FindUdpObject(id, &u))) {
            // Only a UDP object in client mode has a peer to tell; the local end can be asked for
            // in the other modes as well.
            if (peer && u->mode != UDPMODE_CLIENT) return ERR_WRONGUSAGE;
            socket = &u->socket;
            family = u->family;
        }
    }
    if (err) return err;
    if (query == END_PROTOCOL) {
        PushNumber(L, adapted ? 0 : ProtocolOfFamily(family));
        return 1;
    }
    char text[NI_MAXHOST];
    int32_t port;
    err = adapted ? AdapterEndText(adapted, peer, text, sizeof text, &port)
                  : SocketEndText(socket, peer, text, sizeof text, &port);
    if (err) return err;
    if (query == END_ADDRESS) PushString(L, text);
    else PushNumber(L, port);
    return 1;
}

}  // namespace

// Nil counts as not given, so a script can skip an optional argument and still pass a later one.
bool ArgGiven(vcState* L, int index) { return GetStackTop(L) >= index && GetValueType(L, index) != VMT_NIL; }

// The fallback passes the same range check as a given port. CmdOpenConnection uses minimum 1 and
// fallback 0, so a missing port is an error there, while CmdCreateServer uses minimum 0 and gets
// port 0. The negated comparison also turns down NaN, and fractions are cut: 80.9 gives 80. On
// success *err is left as it was.
int32_t PortArg(vcState* L, int index, int32_t minimum, int32_t fallback, vcErrorCode* err) {
    double port = ArgGiven(L, index) ? CheckNumber(L, index) : fallback;
    if (!(port >= minimum && port <= 65535)) {
        *err = ERR_WRONGUSAGE;
        return 0;
    }
    return int32_t(port);
}

int32_t ProtocolArg(vcState* L, int index) {
    return ArgGiven(L, index) ? ToInt32Saturated(CheckNumber(L, index)) : GetNetworkState()->defaultProtocol;
}

int CmdOpenConnection(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    const char* host = CheckLString(L, 2, nullptr);
    vcErrorCode err = 0;
    int32_t port = PortArg(L, 3, 1, 0, &err);
    if (err) return err;
    int32_t protocol = GetNetworkState()->defaultProtocol;
    int32_t ssl = 0;
    char adapter[256] = "";
    if (ArgGiven(L, 4)) {
        CheckTable(L, 4);
        GetTableFieldInt(L, 4, "protocol", &protocol, nullptr);
        GetTableFieldInt(L, 4, "ssl", &ssl, nullptr);
        GetTableFieldString(L, 4, "adapter", adapter, sizeof adapter, nullptr);
    }
    if ((err = StartSocketLayer())) return err;
    // The old connection goes before the new one is opened, so if the open fails the number is
    // left without a connection. Finding nothing to close is the normal case, which is why the
    // result is dropped.
    if (!id.absent) CloseClientById(L, {id.value, nullptr});
    vcConnectionHandle* handle;
    if ((err = OpenConnectionHandle(L, host, port, protocol, adapter[0] ? adapter : nullptr, ssl, &handle)))
        return err;
    vcConnection* c;
    if ((err = AddClientConnection(L, id.value, id.absent, handle, &c))) return err;
    return PushNewObjectId(L, c);
}

int CmdCloseConnection(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return CloseClientById(L, CheckObjectId(L, 1));
}

int CmdCreateServer(vcState* L) {
    CheckArgCount(L, 1, 5, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    vcErrorCode err = 0;
    int32_t port = PortArg(L, 2, 0, 0, &err);
    if (err) return err;
    const char* host = ArgGiven(L, 3) ? CheckLString(L, 3, nullptr) : "*";
    int32_t backlog = ArgGiven(L, 4) ? ToInt32Saturated(CheckNumber(L, 4)) : 32;
    int32_t protocol = ProtocolArg(L, 5);
    if ((err = StartSocketLayer())) return err;
    // Closing the old server first releases its port, so a script can create the server again
    // under the same number and port.
    if (!id.absent) CloseServerById(L, {id.value, nullptr});
    vcServer* server = NewServerRecord();
    if (!server) return ERR_MEM;
    // Until AddServer takes the record it belongs to this command, so a failed open has to free it
    // here.
    if ((err = OpenServerSocket(server, host, port, backlog, protocol))) {
        FreeServerRecord(L, server);
        return err;
    }
    if ((err = AddServer(L, id.value, id.absent, server))) return err;
    return PushNewObjectId(L, server);
}

int CmdCloseServer(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return CloseServerById(L, CheckObjectId(L, 1));
}

int CmdSendData(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcConnection* c;
    if (vcErrorCode err = FindConnectionArg(L, &c)) return err;
    size_t length;
    const char* data = CheckLString(L, 2, &length);
    size_t sent;
    vcErrorCode callbackError;
    {
        // The pin lasts to the end of this block. After that c may be freed, if a script closed it
        // during the send, so only the local count is used below.
        Hold hold(L, c);
        // Failures are told by the count alone.
        SendBuffered(L, c->handle, data, length, &sent, &callbackError);
    }
    PushNumber(L, double(sent));
    return 1;
}

int CmdReceiveData(vcState* L) {
    CheckArgCount(L, 2, 5, 0, 0);
    vcConnection* c;
    if (vcErrorCode err = FindConnectionArg(L, &c)) return err;
    int32_t mode = ToInt32Saturated(CheckNumber(L, 2));
    int64_t count = 0;
    int wait = 1;
    // Stack index of the callback; its user data follows it. Bytes and all modes have an argument
    // of their own at 3, so the callback is at 4, while line mode has none and takes it at 3.
    int function = 4;
    if (mode == RECEIVEMODE_BYTES) {
        double n = CheckNumber(L, 3);
        // The range is checked before the cast because converting NaN or a double too large for
        // int64_t is undefined. The upper bound is below 2^53, so whole counts up to it are exact
        // in a double.
        if (!(n >= 1 && n <= 9.0e15)) return ERR_WRONGUSAGE;
        count = int64_t(n);
    } else if (mode == RECEIVEMODE_ALL) {
        wait = ArgGiven(L, 3) ? CheckNumber(L, 3) != 0 : 1;
    } else if (mode == RECEIVEMODE_LINE) {
        function = 3;
    } else {
        return ERR_WRONGUSAGE;
    }
    vcReceiveTarget target;
    if (ArgGiven(L, function)) {
        CheckFunction(L, function);
        target.callback = function;
        if (ArgGiven(L, function + 1)) target.userData = function + 1;
    }
    // A count known in advance is received straight into the result's
    // string (within reason: the peer may send less than a script asks for).
    StringBody body{L};
    // With a callback, or a count above 64 << 20 = 67108864 bytes, no string is reserved and the
    // fixed target stays unset; the result is then built from the block or left empty.
    if (mode == RECEIVEMODE_BYTES && !target.callback && count <= STRING_BODY_LIMIT) {
        body.s = NewStringBody(L, size_t(count));
        target.fixed = StringBodyBytes(body.s);
        target.fixedSize = size_t(count);
    }
    std::unique_ptr<char, FreeText> text;
    vcReceiveResult got;
    vcErrorCode err;
    {
        Hold hold(L, c);
        char* block = nullptr;
        err = ReceiveBuffered(L, c->handle, mode, count, wait, target, &block, &got);
        // Taken over before err is looked at, so the block is freed on the error return as well.
        text.reset(block);
        // A line past its limit leaves the connection usable: the next
        // arrival raises the event again.
        if (!err || err == ERR_RECVTIMEOUT || err == ERR_RECVCLOSED || err == ERR_INTERNAL1) c->dataWaiting = 0;
    }
    // A time-out or a closed connection is no error to the script: it gets the bytes that came
    // before it, together with their count.
    if (err && err != ERR_RECVTIMEOUT && err != ERR_RECVCLOSED) return err;
    if (body.s) {
        // The nil reserves the stack slot before the body is finished, and clearing body.s passes
        // ownership on, so the destructor does not free a string that is now in use. The string is
        // cut to what arrived: with a count of 1000 and a close after 300 bytes, the script gets
        // 300 bytes and the count 300.
        CheckGC(L);
        PushNil(L);
        vcString* s = body.s;
        body.s = nullptr;
        SetString(IndexToSlot(L, -1), FinishStringBody(L, s, size_t(got.delivered)));
    } else {
        // A callback has already been given the data, so the string result is empty then, while
        // the count below still tells how much was delivered.
        PushLString(L, text ? text.get() : "", target.callback || !text ? 0 : size_t(got.delivered));
    }
    PushNumber(L, double(got.delivered));
    // Bytes and line modes set this flag to 1 on each return. All mode sets it only when the peer
    // has closed and this call delivered something: 500 bytes and then a close give 1, a close
    // with no bytes gives 0.
    PushNumber(L, mode != RECEIVEMODE_ALL || (got.closed && got.delivered > 0) ? 1 : 0);
    return 3;
}

int CmdGetConnectionIP(vcState* L) { return EndInfo(L, 1, END_ADDRESS); }
int CmdGetConnectionPort(vcState* L) { return EndInfo(L, 1, END_PORT); }
int CmdGetConnectionProtocol(vcState* L) { return EndInfo(L, 1, END_PROTOCOL); }
int CmdGetLocalIP(vcState* L) { return EndInfo(L, 0, END_ADDRESS); }
int CmdGetLocalPort(vcState* L) { return EndInfo(L, 0, END_PORT); }
int CmdGetLocalProtocol(vcState* L) { return EndInfo(L, 0, END_PROTOCOL); }
