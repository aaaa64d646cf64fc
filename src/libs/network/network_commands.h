// Command handlers of the "network" library (connections, servers, UDP
// objects, names and settings) and of the "arexx" library, whose commands
// this platform does not have.
#pragma once

#include "core/errors/error_codes.h"
#include "core/runtime/libraries.h"

struct vcState;

// Type arguments of the address queries.
enum : int32_t {
    NETTYPE_CONNECTION = 99,
    NETTYPE_SERVER = 115,
    NETTYPE_UDP = 117,
};

int CmdOpenConnection(vcState* L);
int CmdCloseConnection(vcState* L);
int CmdCreateServer(vcState* L);
int CmdCloseServer(vcState* L);
int CmdSendData(vcState* L);
int CmdReceiveData(vcState* L);
int CmdGetConnectionIP(vcState* L);
int CmdGetConnectionPort(vcState* L);
int CmdGetConnectionProtocol(vcState* L);
int CmdGetLocalIP(vcState* L);
int CmdGetLocalPort(vcState* L);
int CmdGetLocalProtocol(vcState* L);

int CmdCreateUDPObject(vcState* L);
int CmdCloseUDPObject(vcState* L);
int CmdSendUDPData(vcState* L);
int CmdReceiveUDPData(vcState* L);
int CmdResolveHostName(vcState* L);
int CmdToIP(vcState* L);
int CmdToHostName(vcState* L);
int CmdGetHostName(vcState* L);
int CmdGetMACAddress(vcState* L);
int CmdIsOnline(vcState* L);
int CmdSetNetworkTimeout(vcState* L);
int CmdSetNetworkProtocol(vcState* L);
int CmdDownloadFile(vcState* L);
int CmdUploadFile(vcState* L);

// An argument that is there and not nil.
bool ArgGiven(vcState* L, int index);
// Shared argument readers: a port number in [minimum, 65535] (the default
// when absent), else ERR_WRONGUSAGE in *err.
int32_t PortArg(vcState* L, int index, int32_t minimum, int32_t fallback, vcErrorCode* err);
// The protocol argument, or the network default when absent.
int32_t ProtocolArg(vcState* L, int index);

extern const vcCommandRow kNetworkCommands[];
extern const vcCommandRow kArexxCommands[];
