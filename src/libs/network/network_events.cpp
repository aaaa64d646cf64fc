/*
 * Turns socket activity into script events, at most one handler per dispatcher call. Each phase
 * walks an object list, polls or accepts on every record, and at the first hit saves the position
 * after it, fills the message and calls the handler through Raise. When the dispatcher calls again
 * with resume set, resumeState tells which of the phase's two walks to continue and the saved
 * cursor tells where. The waiting and closed flags keep one condition from being raised
 * repeatedly.
 */
#include "libs/network/network_events.h"

#include <cerrno>

#include "display/events/dispatcher.h"
#include "display/events/event_message.h"
#include "display/events/handler_registry.h"
#include "libs/network/network_state.h"
#include "libs/network/transfer.h"
#include "platform/sockets.h"
#include "surface/event_types.h"

namespace {

// Zero-time peeks: never wait.
constexpr vcTimeout kNoWait = {0, 0, 0};

// PeekSocket takes a pointer to a changeable time-out, so each call hands it a fresh copy. The
// polls read 0 as data being there.
int Peek(vcSocket* s, int datagram) {
    vcTimeout none = kNoWait;
    return PeekSocket(s, &none, datagram);
}

// Null when the script has set no handler; the phase then skips that walk and leaves its sockets
// untouched.
const vcHandlerSlot* Slot(int which) {
    const vcHandlerSlot* slot = &GetHandlerRegistry()->globalHandlers[which];
    return IsHandlerSet(*slot) ? slot : nullptr;
}

vcErrorCode Raise(vcState* L, vcDispatchState* d, vcEventMessage* msg, uint32_t state, const vcHandlerSlot* slot,
                  uint32_t kind, const char* action, bool* ran) {
    // State and message are complete, and ran is set, before the handler runs, so ran is true even
    // if the handler fails.
    d->resumeState = state;
    SetMessageHandler(msg, kind, action, nullptr, slot->function, slot->userData);
    *ran = true;
    return CallEventHandler(L, msg, 0, 1);
}

// The first record a step looks at: the dispatcher's position when the call
// continues inside that step, else the head of its list.
vcObjectHeader* Start(bool continuing, void* cursor, vcObjectHeader* head) {
    // A null cursor while continuing means the last record was already handled. It must end the
    // walk; falling back to the head would start the list over.
    return continuing ? static_cast<vcObjectHeader*>(cursor) : head;
}

}  // namespace

int PollUdpObjectData(vcUdpObject* u) {
    if (u->dataWaiting || u->socket.descriptor < 0) return 0;
    if (Peek(&u->socket, 1) != 0) return 0;
    u->dataWaiting = 1;
    return 1;
}

int PollConnectionData(vcConnection* c) {
    vcConnectionHandle* h = c->handle;
    if (h->adapter || c->closed) return 0;
    // The rest of a line that went past its limit goes as it comes; what
    // follows its end is the next line.
    if (h->skippingLine && DiscardSkippedLine(h)) return 0;
    // Tested only after the skipping above, so the rest of an overlong line is discarded even
    // while the flag is set.
    if (c->dataWaiting) return 0;
    // Buffered bytes count without asking the socket: with first 10 and end 40, 30 bytes are
    // waiting and no peek is made.
    if (h->buffer.first >= h->buffer.end && Peek(&h->socket, 0) != 0) return 0;
    c->dataWaiting = 1;
    return 1;
}

int PollConnectionClosed(vcConnection* c) {
    vcConnectionHandle* h = c->handle;
    // Unread buffered bytes hold the close back, so the script can still fetch them first.
    if (h->adapter || c->closed || h->buffer.first < h->buffer.end) return 0;
    int rc = Peek(&h->socket, 0);
    // Only these two results count as closed; a quiet socket or another error leaves the
    // connection open.
    if (rc != -2 && rc != ECONNRESET) return 0;
    c->closed = 1;
    return 1;
}

vcErrorCode DispatchNetworkArrivals(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool resume, int32_t*,
                                   bool* ran) {
    vcNetworkState* n = GetNetworkState();
    // A call continuing among the servers must not walk the UDP objects again.
    bool inAccept = resume && d->resumeState == RESUME_CONNECT;
    const vcHandlerSlot* slot = Slot(GLOBAL_ONRECEIVEUDPDATA);
    if (slot && !inAccept) {
        for (vcObjectHeader* o = Start(resume, d->udpCursor, n->udpList.head); o; o = o->next) {
            if (!PollUdpObjectData(static_cast<vcUdpObject*>(o))) continue;
            // Saved before the handler runs, because the handler may close this very object. With
            // three objects ready, the first call serves one and the next starts at the second.
            d->udpCursor = o->next;
            msg->udpObject = o;
            return Raise(L, d, msg, RESUME_UDP, slot, MSGKIND_RECEIVEUDP, "OnReceiveUDPData", ran);
        }
    }
    if ((slot = Slot(GLOBAL_ONCONNECT))) {
        for (vcObjectHeader* o = Start(inAccept, d->serverCursor, n->serverList.head); o; o = o->next) {
            vcConnection* client;
            if (!AcceptClientConnection(L, static_cast<vcServer*>(o), &client)) continue;
            // Moving on after one accept gives every server its turn before a busy one gets a
            // second client.
            d->serverCursor = o->next;
            msg->server = o;
            msg->connection = client;
            return Raise(L, d, msg, RESUME_CONNECT, slot, MSGKIND_CONNECT, "OnConnect", ran);
        }
    }
    return 0;
}

vcErrorCode DispatchConnectionEvents(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool resume, int32_t*,
                                     bool* ran) {
    vcNetworkState* n = GetNetworkState();
    // Both walks below share connectionCursor, so only resumeState tells which of them the
    // position belongs to.
    bool inClose = resume && d->resumeState == RESUME_DISCONNECT;
    const vcHandlerSlot* slot = Slot(GLOBAL_ONRECEIVEDATA);
    if (slot && !inClose) {
        for (vcObjectHeader* o = Start(resume, d->connectionCursor, n->connectionList.head); o; o = o->next) {
            if (!PollConnectionData(static_cast<vcConnection*>(o))) continue;
            d->connectionCursor = o->next;
            msg->connection = o;
            return Raise(L, d, msg, RESUME_RECEIVE, slot, MSGKIND_RECEIVEDATA, "OnReceiveData", ran);
        }
    }
    if ((slot = Slot(GLOBAL_ONDISCONNECT))) {
        for (vcObjectHeader* o = Start(inClose, d->connectionCursor, n->connectionList.head); o; o = o->next) {
            if (!PollConnectionClosed(static_cast<vcConnection*>(o))) continue;
            d->connectionCursor = o->next;
            msg->connection = o;
            return Raise(L, d, msg, RESUME_DISCONNECT, slot, MSGKIND_DISCONNECT, "OnDisconnect", ran);
        }
    }
    return 0;
}
