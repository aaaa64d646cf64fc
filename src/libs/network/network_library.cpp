#include "libs/network/network_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "libs/network/network_commands.h"
#include "libs/network/network_state.h"

namespace {

int Unsupported(vcState*) { return ERR_UNSUPPORTEDFEAT; }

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

const vcCommandEntry kNetworkCommands[] = {
    {"OpenConnection", CmdOpenConnection},
    {"CloseConnection", CmdCloseConnection},
    {"CreateServer", CmdCreateServer},
    {"CloseServer", CmdCloseServer},
    {"SendData", CmdSendData},
    {"ReceiveData", CmdReceiveData},
    {"GetConnectionIP", CmdGetConnectionIP},
    {"GetConnectionPort", CmdGetConnectionPort},
    {"GetConnectionProtocol", CmdGetConnectionProtocol},
    {"GetLocalIP", CmdGetLocalIP},
    {"GetLocalPort", CmdGetLocalPort},
    {"GetLocalProtocol", CmdGetLocalProtocol},
    {"CreateUDPObject", CmdCreateUDPObject},
    {"CloseUDPObject", CmdCloseUDPObject},
    {"SendUDPData", CmdSendUDPData},
    {"ReceiveUDPData", CmdReceiveUDPData},
    {"ResolveHostName", CmdResolveHostName},
    {"ToIP", CmdToIP},
    {"ToHostName", CmdToHostName},
    {"GetHostName", CmdGetHostName},
    {"GetMACAddress", CmdGetMACAddress},
    {"IsOnline", CmdIsOnline},
    {"SetNetworkTimeout", CmdSetNetworkTimeout},
    {"SetNetworkProtocol", CmdSetNetworkProtocol},
    {"DownloadFile", CmdDownloadFile},
    {"UploadFile", CmdUploadFile},
    {nullptr, nullptr},
};

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kNetworkCommandDocs[] = {
    {"OpenConnection", "id, host, port[, options]", "automatic id when id is Nil", "1410", "protocol, ssl, adapter"},
    {"CloseConnection", "id", "", "1409", nullptr},
    {"CreateServer", "id[, port = 0[, host = \"*\"[, backlog = 32[, protocol]]]]", "automatic id when id is Nil", "1410", nullptr},
    {"CloseServer", "id", "", "1412", nullptr},
    {"SendData", "id, data string", "bytes sent", "1409", nullptr},
    {"ReceiveData", "id, mode, count or wait flag[, function[, userdata]]", "data, count, flag", "1055, 1409", nullptr},
    {"GetConnectionIP", "id, type = #NETWORKCONNECTION", "peer address text / port / protocol", "1409", nullptr},
    {"GetConnectionPort", "id, type = #NETWORKCONNECTION", "peer address text / port / protocol", "1409", nullptr},
    {"GetConnectionProtocol", "id, type = #NETWORKCONNECTION", "peer address text / port / protocol", "1409", nullptr},
    {"GetLocalIP", "id, type = #NETWORKCONNECTION", "local address text / port / protocol", "1409", nullptr},
    {"GetLocalPort", "id, type = #NETWORKCONNECTION", "local address text / port / protocol", "1409", nullptr},
    {"GetLocalProtocol", "id, type = #NETWORKCONNECTION", "local address text / port / protocol", "1409", nullptr},
    {"CreateUDPObject", "id[, port = 0[, host = \"*\"[, mode = #UDPSERVER[, protocol]]]]", "automatic id when id is Nil", "1410", nullptr},
    {"CloseUDPObject", "id", "", "1429", nullptr},
    {"SendUDPData", "id, data[, host, port]", "bytes sent", "1410, 1429", nullptr},
    {"ReceiveUDPData", "id[, maximum length = 8192]", "data, sender address, sender port", "1429", nullptr},
    {"ResolveHostName", "host name", "table of {protocol, address} from 0", "1410", nullptr},
    {"ToIP", "host name[, protocol]", "address text", "1410", nullptr},
    {"ToHostName", "dotted address or name", "host name", "", nullptr},
    {"GetHostName", "", "this machine's host name", "1415", nullptr},
    {"GetMACAddress", "", "the first interface's address as text, or \"Unknown\"", "", nullptr},
    {"IsOnline", "", "1 or 0", "", nullptr},
    {"SetNetworkTimeout", "milliseconds >= 0", "", "", nullptr},
    {"SetNetworkProtocol", "protocol", "", "", nullptr},
    {"DownloadFile", "URL[, options[, function[, userdata]]]", "the body and its byte count (with file: \"\" and the count)", "1410, 1416, 1425", "transfermode, file, encoded, protocol, ssl, adapter, proxy, silentfail, customheaders, fail404, redirect, post, posttype, useragent"},
    {"UploadFile", "URL, options[, function[, userdata]]", "HTTP: the reply body and its byte count; FTP: none", "1410, 1416, 1573", "transfermode, file, encoded, protocol, ssl, adapter, proxy, silentfail, customheaders, data, formdata"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const vcCommandEntry kArexxCommands[] = {
    {"SendRexxCommand", Unsupported},
    {"RunRexxScript", Unsupported},
    {"CreateRexxPort", Unsupported},
    {nullptr, nullptr},
};

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kArexxCommandDocs[] = {
    {"SendRexxCommand", "any", "", "1288", nullptr},
    {"RunRexxScript", "any", "", "1288", nullptr},
    {"CreateRexxPort", "any", "", "1288", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

vcErrorCode OpenNetworkLibrary(vcState* L) {
    RegisterLibrary(L, "network", kNetworkCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kNetworkCommands, "network", kNetworkCommandDocs)) return err;
    RegisterConstants(L, kNetworkConstants, 0);
    vcNetworkState* n = GetNetworkState();
    if (vcErrorCode err = RegisterObjectList(&n->connectionList)) return err;
    if (vcErrorCode err = RegisterObjectList(&n->serverList)) return err;
    return RegisterObjectList(&n->udpList);
}

vcErrorCode OpenArexxLibrary(vcState* L) {
    RegisterLibrary(L, "arexx", kArexxCommands, 0);
    return AddLibraryEntry(kArexxCommands, "arexx", kArexxCommandDocs);
}
