/*
 * Makes the network commands available to scripts and ties the network code into the rest of the
 * runtime. Opening the network library registers the command table and constants, then hands the
 * event dispatcher its two phase functions, installs the attribute reader for client connections
 * and registers the three object lists kept in the network state. From then on control arrives
 * through those tables and pointers, not by direct calls. The arexx library is a command table
 * alone, and its commands all answer with the same error.
 */
#include "libs/network/network_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/vm/api.h"
#include "display/events/library_events.h"
#include "display/graphics/attributes.h"
#include "libs/network/network_commands.h"
#include "libs/network/network_events.h"
#include "libs/network/network_state.h"

namespace {

// Returns the error code directly and ignores its arguments, so the number or type passed makes no
// difference.
int Unsupported(vcState*) { return ERR_UNSUPPORTEDFEAT; }

// The values are plain literals that have to agree with the enums the handlers compare against:
// 99, 115 and 117 with NETTYPE_*, and 0 to 3 for the IP names with NETPROTO_*. A script passing
// IPV6 to ToIP hands over 2, which FamilyOfProtocol turns into AF_INET6. Several names share a
// value, such as RECEIVEALL, UDPSERVER and IPAUTO with 0, so a number has meaning only for the
// argument it is passed to. The null name ends the table.
const vcConstantEntry kNetworkConstants[] = {
    {"RECEIVEALL", nullptr, 0},          {"RECEIVEBYTES", nullptr, 1},      {"RECEIVELINE", nullptr, 2},
    {"FTPASCII", nullptr, 97},           {"FTPBINARY", nullptr, 105},       {"DOWNLOADFILE_STATUS", nullptr, 0},
    {"UPLOADFILE_STATUS", nullptr, 0},   {"UPLOADFILE_RESPONSE", nullptr, 1}, {"UDPSERVER", nullptr, 0},
    {"UDPNONE", nullptr, 2},             {"NETWORKCONNECTION", nullptr, 99}, {"NETWORKSERVER", nullptr, 115},
    {"NETWORKUDP", nullptr, 117},        {"RECEIVEDATA_PACKET", nullptr, 0}, {"IPAUTO", nullptr, 0},
    {"IPV4", nullptr, 1},                {"IPV6", nullptr, 2},              {"IPUNKNOWN", nullptr, 3},
    {"UDPCLIENT", nullptr, 1},           {nullptr, nullptr, 0},
};

}  // namespace

// A const array at namespace scope is private to its source in C++ unless declared extern first,
// as network_commands.h does. Beside the name and handler, the columns are text that the handlers
// do not read, so a change to a handler's arguments, defaults or results has to be repeated here
// by hand. The 8192 in the ReceiveUDPData row, for instance, does not follow NET_BUFFERSIZE. The
// all-null row marks the end and must stay last.
const vcCommandRow kNetworkCommands[] = {
    {"OpenConnection", CmdOpenConnection, "id, host, port[, options]", "automatic id when id is Nil", "1410", "protocol, ssl, adapter"},
    {"CloseConnection", CmdCloseConnection, "id", "", "1409", nullptr},
    {"CreateServer", CmdCreateServer, "id[, port = 0[, host = \"*\"[, backlog = 32[, protocol]]]]", "automatic id when id is Nil", "1410", nullptr},
    {"CloseServer", CmdCloseServer, "id", "", "1412", nullptr},
    {"SendData", CmdSendData, "id, data string", "bytes sent", "1409", nullptr},
    {"ReceiveData", CmdReceiveData, "id, mode, count or wait flag[, function[, userdata]]", "data, count, flag", "1055, 1409", nullptr},
    {"GetConnectionIP", CmdGetConnectionIP, "id, type = #NETWORKCONNECTION", "peer address text / port / protocol", "1409", nullptr},
    {"GetConnectionPort", CmdGetConnectionPort, "id, type = #NETWORKCONNECTION", "peer address text / port / protocol", "1409", nullptr},
    {"GetConnectionProtocol", CmdGetConnectionProtocol, "id, type = #NETWORKCONNECTION", "peer address text / port / protocol", "1409", nullptr},
    {"GetLocalIP", CmdGetLocalIP, "id, type = #NETWORKCONNECTION", "local address text / port / protocol", "1409", nullptr},
    {"GetLocalPort", CmdGetLocalPort, "id, type = #NETWORKCONNECTION", "local address text / port / protocol", "1409", nullptr},
    {"GetLocalProtocol", CmdGetLocalProtocol, "id, type = #NETWORKCONNECTION", "local address text / port / protocol", "1409", nullptr},
    {"CreateUDPObject", CmdCreateUDPObject, "id[, port = 0[, host = \"*\"[, mode = #UDPSERVER[, protocol]]]]", "automatic id when id is Nil", "1410", nullptr},
    {"CloseUDPObject", CmdCloseUDPObject, "id", "", "1429", nullptr},
    {"SendUDPData", CmdSendUDPData, "id, data[, host, port]", "bytes sent", "1410, 1429", nullptr},
    {"ReceiveUDPData", CmdReceiveUDPData, "id[, maximum length = 8192]", "data, sender address, sender port", "1429", nullptr},
    {"ResolveHostName", CmdResolveHostName, "host name", "table of {protocol, address} from 0", "1410", nullptr},
    {"ToIP", CmdToIP, "host name[, protocol]", "address text", "1410", nullptr},
    {"ToHostName", CmdToHostName, "dotted address or name", "host name", "", nullptr},
    {"GetHostName", CmdGetHostName, "", "this machine's host name", "1415", nullptr},
    {"GetMACAddress", CmdGetMACAddress, "", "the first interface's address as text, or \"Unknown\"", "", nullptr},
    {"IsOnline", CmdIsOnline, "", "1 or 0", "", nullptr},
    {"SetNetworkTimeout", CmdSetNetworkTimeout, "milliseconds >= 0", "", "", nullptr},
    {"SetNetworkProtocol", CmdSetNetworkProtocol, "protocol", "", "", nullptr},
    {"DownloadFile", CmdDownloadFile, "URL[, options[, function[, userdata]]]", "the body and its byte count (with file: \"\" and the count); a function that returns 1 stops the transfer: the count is what arrived, and a file keeps its old content", "1410, 1416, 1425", "transfermode, file, encoded, protocol, ssl, adapter, proxy, silentfail, customheaders, fail404, redirect, post, posttype, useragent"},
    {"UploadFile", CmdUploadFile, "URL, options[, function[, userdata]]", "HTTP: the reply body and its byte count; FTP: none", "1410, 1416, 1573", "transfermode, file, encoded, protocol, ssl, adapter, proxy, silentfail, customheaders, data, formdata"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The names are still registered, so a script that calls one gets ERR_UNSUPPORTEDFEAT from the
// handler.
const vcCommandRow kArexxCommands[] = {
    {"SendRexxCommand", Unsupported, "any", "", "1288", nullptr},
    {"RunRexxScript", Unsupported, "any", "", "1288", nullptr},
    {"CreateRexxPort", Unsupported, "any", "", "1288", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

namespace {

// The GetAttribute row of client connections.
int GetClientAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcConnection* c;
    // The id is checked before the attribute, so a bad id is reported even when the attribute is
    // unknown as well.
    if (vcErrorCode err = FindClientConnection(id, &c)) return err;
    if (attribute != ATTRADAPTER) return ERR_UNKNOWNATTR;
    char name[256];
    // Looks the connection up by id again; c serves only to prove that it exists.
    if (vcErrorCode err = GetConnectionAdapterName(id, name, sizeof name)) return err;
    PushString(L, name);
    return 1;
}

}  // namespace

// Stops at the first step that fails and returns its error.
vcErrorCode OpenNetworkLibrary(vcState* L) {
    if (vcErrorCode err = OpenCommandTable(L, "network", kNetworkCommands)) return err;
    RegisterConstants(L, kNetworkConstants, 0);
    vcLibraryEventHooks* hooks = GetLibraryEventHooks();
    // The dispatcher reaches the network objects only through these two pointers. Both functions
    // must keep the parameter list of the hook fields, including the int32_t pointer they leave
    // unnamed.
    hooks->networkArrivals = DispatchNetworkArrivals;
    hooks->connectionEvents = DispatchConnectionEvents;
    // Covers client connections; no reader is set here for servers or UDP objects.
    SetAttributeReader(OBJTYPE_CLIENT, GetClientAttribute);
    vcNetworkState* n = GetNetworkState();
    // Lists are registered by address. They sit in a function-local static, so the pointers stay
    // valid while the program runs, and ResetNetworkSettings does not touch them.
    if (vcErrorCode err = RegisterObjectList(&n->connectionList)) return err;
    if (vcErrorCode err = RegisterObjectList(&n->serverList)) return err;
    return RegisterObjectList(&n->udpList);
}

// Needs no hooks, constants or object lists, since none of its commands keeps state.
vcErrorCode OpenArexxLibrary(vcState* L) {
    return OpenCommandTable(L, "arexx", kArexxCommands);
}
