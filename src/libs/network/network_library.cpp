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

const vcCommandEntry kArexxCommands[] = {
    {"SendRexxCommand", Unsupported},
    {"RunRexxScript", Unsupported},
    {"CreateRexxPort", Unsupported},
    {nullptr, nullptr},
};

vcErrorCode OpenNetworkLibrary(vcState* L) {
    RegisterLibrary(L, "network", kNetworkCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kNetworkCommands, "network")) return err;
    RegisterConstants(L, kNetworkConstants, 0);
    vcNetworkState* n = GetNetworkState();
    if (vcErrorCode err = RegisterObjectList(&n->connectionList)) return err;
    if (vcErrorCode err = RegisterObjectList(&n->serverList)) return err;
    return RegisterObjectList(&n->udpList);
}

vcErrorCode OpenArexxLibrary(vcState* L) {
    RegisterLibrary(L, "arexx", kArexxCommands, 0);
    return AddLibraryEntry(kArexxCommands, "arexx");
}
