// Name resolution, error texts and the hardware address query.
#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sockets.h"

namespace {

// h_errno first, then errno, then -3 when the lookup left neither.
int ResolverResult(struct hostent* entry) {
    // A found entry gives 0 whatever the error variables hold, so they count only after a failed
    // lookup.
    if (entry) return 0;
    if (h_errno) return h_errno;
    if (errno) return errno;
    return -3;
}

struct AddrInfoText {
    int code;
    const char* text;
};

const AddrInfoText ADDRINFO_TEXTS[] = {
    {EAI_BADFLAGS, "invalid value for ai_flags"},
    {EAI_NONAME, "host or service not provided, or not known"},
    {EAI_AGAIN, "temporary failure in name resolution"},
    {EAI_FAIL, "non-recoverable failure in name resolution"},
    {EAI_FAMILY, "ai_family not supported"},
    {EAI_SOCKTYPE, "ai_socktype not supported"},
    {EAI_SERVICE, "service not supported for socket type"},
    {EAI_MEMORY, "memory allocation failure"},
    {EAI_OVERFLOW, "argument buffer overflow"},
};

}  // namespace

int ResolveHostByName(const char* name, struct hostent** entry) {
    // Both variables are cleared because a failing lookup need not set both; a value left by an
    // earlier call would otherwise be returned as this lookup's error.
    h_errno = 0;
    errno = 0;
    *entry = gethostbyname(name);
    return ResolverResult(*entry);
}

int ResolveHostByAddr(const void* address, socklen_t length, struct hostent** entry) {
    h_errno = 0;
    errno = 0;
    *entry = gethostbyaddr(address, length, AF_INET);
    return ResolverResult(*entry);
}

const char* GetAddrInfoErrorText(int code) {
    if (code == 0) return nullptr;
    // The reason for EAI_SYSTEM lies in errno, so the text must be fetched before another call
    // overwrites it.
    if (code == EAI_SYSTEM) return strerror(errno);
    for (const AddrInfoText& row : ADDRINFO_TEXTS)
        if (row.code == code) return row.text;
    return gai_strerror(code);
}

// Values below 1 are the socket layer's own statuses and positive ones are errno values: -1 gives
// "timeout", 0 gives null.
const char* GetSocketErrorText(int code) { return code < 1 ? GetIoErrorText(code) : strerror(code); }

const char* GetSocketErrorTextAlias(void*, int code) { return GetSocketErrorText(code); }

// The -3 of a lookup that left no error code reads "unknown error" here.
const char* GetResolverErrorText(int code) { return code < 1 ? GetIoErrorText(code) : hstrerror(code); }

int GetMacAddress(char* buffer) {
    // Never bound or connected: the socket only serves as a handle for the interface ioctls.
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return -1;
    char data[1024];
    struct ifconf config;
    config.ifc_len = sizeof(data);
    config.ifc_buf = data;
    if (ioctl(probe, SIOCGIFCONF, &config) == 0) {
        // The kernel has replaced ifc_len with the bytes it filled in, so the division gives the
        // number of records.
        int entries = config.ifc_len / static_cast<int>(sizeof(struct ifreq));
        for (int i = 0; i < entries; ++i) {
            struct ifreq request;
            // The following ioctls overwrite part of the record, so they work on a copy and leave
            // the list as it was.
            std::memcpy(&request, config.ifc_req + i, sizeof(request));
            // The flags replace the address in the request but not the interface name, which the
            // next ioctl needs.
            if (ioctl(probe, SIOCGIFFLAGS, &request) != 0 || (request.ifr_flags & IFF_LOOPBACK)) continue;
            if (ioctl(probe, SIOCGIFHWADDR, &request) != 0) continue;
            const unsigned char* mac = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
            // Six pairs of digits, five colons and the terminator make the 18 bytes.
            std::snprintf(buffer, 18, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                          mac[5]);
            break;
        }
    }
    return close(probe);
}
