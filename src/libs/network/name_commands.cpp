// UDP objects, name lookups, this machine's names and the network
// settings.
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "libs/network/endpoints.h"
#include "libs/network/network_commands.h"
#include "libs/network/network_state.h"
#include "platform/sockets.h"

namespace {

// The socket layer is started before argument 1 is read, so when both would fail, the start
// failure is the one reported.
vcErrorCode FindUdpArg(vcState* L, vcUdpObject** out) {
    if (vcErrorCode err = StartSocketLayer()) return err;
    return FindUdpObject(CheckObjectId(L, 1), out);
}

// The first address of the family the resolver gives for the host.
vcErrorCode FirstAddressOf(const char* host, int family, char* text, size_t size) {
    struct addrinfo* list;
    // Asking with AF_UNSPEC brings back every family, and the walk below picks the wanted one. A
    // host that has only IPv4 addresses, asked for IPv6, runs to the end of the list and fails
    // like an unknown name.
    if (vcErrorCode err = ResolveAddresses(host, 0, AF_UNSPEC, SOCK_STREAM, 0, 0, &list)) return err;
    struct addrinfo* a = list;
    while (a && a->ai_family != family) a = a->ai_next;
    int32_t port;
    if (a) AddressText(a->ai_addr, text, size, &port);
    // The text has to be written before this call, because a points into the list being released.
    ReleaseAddresses(list);
    return a ? 0 : NetworkError("cannot resolve hostname");
}

}  // namespace

int CmdCreateUDPObject(vcState* L) {
    CheckArgCount(L, 1, 5, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    vcErrorCode err = 0;
    // PortArg returns the number itself and reports trouble only through err, so err has to be
    // tested before port is used.
    int32_t port = PortArg(L, 2, 0, 0, &err);
    if (err) return err;
    const char* host = ArgGiven(L, 3) ? CheckLString(L, 3, nullptr) : "*";
    int32_t mode = ArgGiven(L, 4) ? ToInt32Saturated(CheckNumber(L, 4)) : UDPMODE_SERVER;
    if (mode != UDPMODE_SERVER && mode != UDPMODE_CLIENT && mode != UDPMODE_NONE) return ERR_WRONGUSAGE;
    int32_t protocol = ProtocolArg(L, 5);
    if ((err = StartSocketLayer())) return err;
    // By now the arguments have been checked and the socket layer runs, so a call refused for
    // those reasons leaves an existing object with this id alone. The result is ignored: creation
    // goes on whether or not there was something to close.
    if (!id.absent) CloseUdpObjectById(L, {id.value, nullptr});
    vcUdpObject* udp = NewUdpRecord();
    if (!udp) return ERR_MEM;
    udp->mode = mode;
    if ((err = OpenUdpSocket(udp, host, port, mode, protocol))) {
        // The record is not in the object list yet, so this function still has to free it.
        FreeUdpRecord(L, udp);
        return err;
    }
    if ((err = AddUdpObject(L, id.value, id.absent, udp))) return err;
    return PushNewObjectId(L, udp);
}

// Unlike sending and receiving, closing goes straight to the id and does not start the socket
// layer.
int CmdCloseUDPObject(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return CloseUdpObjectById(L, CheckObjectId(L, 1));
}

int CmdSendUDPData(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    vcUdpObject* udp;
    if (vcErrorCode err = FindUdpArg(L, &udp)) return err;
    size_t length;
    const char* data = CheckLString(L, 2, &length);
    if (length == 0) return ERR_WRONGUSAGE;
    const char* host = nullptr;
    int32_t port = 0;
    // A client-mode object sends with a null host and port 0, and arguments 3 and 4 are not read.
    // The other modes need a host here, and their port range starts at 1, while CmdCreateUDPObject
    // also takes 0.
    if (udp->mode != UDPMODE_CLIENT) {
        host = CheckLString(L, 3, nullptr);
        vcErrorCode err = 0;
        port = PortArg(L, 4, 1, -1, &err);
        if (err) return err;
    }
    size_t sent;
    if (vcErrorCode err = SendUdpDatagram(udp, data, length, host, port, &sent)) return err;
    PushNumber(L, double(sent));
    return 1;
}

int CmdReceiveUDPData(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcUdpObject* udp;
    if (vcErrorCode err = FindUdpArg(L, &udp)) return err;
    double max = ArgGiven(L, 2) ? CheckNumber(L, 2) : double(NET_BUFFERSIZE);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // cast below then only sees numbers it can hold: 1.9 passes and becomes 1, while 0.5 is
    // refused.
    if (!(max >= 1 && max <= double(NET_BUFFERSIZE))) return ERR_WRONGUSAGE;
    size_t got;
    char sender[NI_MAXHOST];
    int32_t port;
    // Cleared before the read, so a failing receive clears it as well. Left set, it would make
    // PollUdpObjectData return 0 for this object and no further arrival would be reported.
    udp->dataWaiting = 0;
    if (vcErrorCode err = ReceiveUdpDatagram(udp, size_t(max), &got, sender, sizeof sender, &port)) return err;
    // Pushed with its length because a datagram may contain zero bytes.
    PushLString(L, reinterpret_cast<const char*>(udp->datagram), got);
    PushString(L, sender);
    PushNumber(L, port);
    return 3;
}

int CmdResolveHostName(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* host = CheckLString(L, 1, nullptr);
    if (vcErrorCode err = StartSocketLayer()) return err;
    std::vector<vcResolvedEntry> entries;
    if (vcErrorCode err = ResolveHostEntries(host, &entries)) return err;
    NewTable(L);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Keys count from 0, so two addresses end up under 0 and 1.
        PushNumber(L, double(i));
        NewTable(L);
        SetTableFieldInt(L, "protocol", entries[i].protocol);
        SetTableFieldString(L, "address", entries[i].address.c_str());
        // The key and the inner table lie above the outer table, which puts the outer one at -3.
        SetTable(L, -3);
    }
    return 1;
}

int CmdToIP(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const char* host = CheckLString(L, 1, nullptr);
    int32_t protocol = ProtocolArg(L, 2);
    // IPAUTO is refused as well, since FirstAddressOf must match one exact family. This also hits
    // a call without argument 2 while the network default is neither IPv4 nor IPv6.
    if (protocol != NETPROTO_IPV4 && protocol != NETPROTO_IPV6) return ERR_WRONGUSAGE;
    if (vcErrorCode err = StartSocketLayer()) return err;
    char text[NI_MAXHOST];
    if (vcErrorCode err = FirstAddressOf(host, FamilyOfProtocol(protocol), text, sizeof text)) return err;
    PushString(L, text);
    return 1;
}

int CmdToHostName(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* host = CheckLString(L, 1, nullptr);
    if (vcErrorCode err = StartSocketLayer()) return err;
    struct in_addr address;
    struct hostent* entry = nullptr;
    // inet_pton gives 1 only for dotted IPv4 text, which is looked up in reverse. Anything else,
    // IPv6 text included, is looked up as a name.
    int rc = inet_pton(AF_INET, host, &address) == 1 ? ResolveHostByAddr(&address, sizeof address, &entry)
                                                       : ResolveHostByName(host, &entry);
    // A lookup can return 0 and still give no name; it has no error code then, so -3 selects the
    // message.
    if (rc || !entry || !entry->h_name) return NetworkError(GetResolverErrorText(rc ? rc : -3));
    PushString(L, entry->h_name);
    return 1;
}

int CmdGetHostName(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0) return ERR_HOSTNAME;
    // POSIX does not promise a terminator when the name is cut to fit, so the last byte is set
    // here.
    name[sizeof name - 1] = '\0';
    PushString(L, name);
    return 1;
}

int CmdGetMACAddress(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // Six hex pairs with five separators take 17 characters, and the terminator makes 18. The
    // preset word is the result when GetMacAddress writes nothing.
    char text[18] = "Unknown";
    GetMacAddress(text);
    PushString(L, text);
    return 1;
}

int CmdIsOnline(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    int online = 0;
    // Failures to start the layer or to connect are not script errors; they yield 0.
    if (StartSocketLayer() == 0) {
        vcNetworkState* n = GetNetworkState();
        vcConnectionHandle* handle;
        // Passes IPAUTO, so the default set by CmdSetNetworkProtocol is not what this probe asks
        // for.
        if (OpenConnectionHandle(L, n->onlineHost, n->onlinePort, NETPROTO_IPAUTO, nullptr, 0, &handle) == 0) {
            CloseConnectionHandle(handle);
            online = 1;
        }
    }
    PushNumber(L, online);
    return 1;
}

int CmdSetNetworkTimeout(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    double ms = CheckNumber(L, 1);
    // The negated test refuses NaN along with negative numbers; 0 is valid and means no limit.
    if (!(ms >= 0)) return ERR_WRONGUSAGE;
    GetNetworkState()->timeoutMs = ToInt32Saturated(ms);
    return 0;
}

int CmdSetNetworkProtocol(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    // The number is stored without a range check. FamilyOfProtocol maps values other than IPv4 and
    // IPv6 to AF_UNSPEC.
    GetNetworkState()->defaultProtocol = ToInt32Saturated(CheckNumber(L, 1));
    return 0;
}
