// What the event dispatcher asks of the network objects: the polls that
// raise OnReceiveUDPData, OnConnect, OnReceiveData and OnDisconnect, and the
// two dispatcher phases that walk the lists with them.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "libs/network/connections.h"

struct vcDispatchState;
struct vcEventMessage;

// 1 once per arrival: the flag is set here and cleared by the receive.
int PollUdpObjectData(vcUdpObject* udp);
// Built-in sockets only, both flags clear: unread bytes in the buffer or
// on the socket set the data-waiting flag. 1 when set now.
int PollConnectionData(vcConnection* connection);
// Built-in sockets only: the peer has closed (or reset) the connection and
// no byte is left; sets the closed flag once. 1 when set now.
int PollConnectionClosed(vcConnection* connection);

// Dispatcher phases (one handler per call at most; *ran when one ran):
// UDP data, then one accept per server; received data, then closes.
vcErrorCode DispatchNetworkArrivals(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool resume, int32_t*,
                                   bool* ran);
vcErrorCode DispatchConnectionEvents(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool resume, int32_t*,
                                     bool* ran);
