// What the network benchmarks share: a VM with the event and network
// libraries as a script has them, and plain loopback sockets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "core/runtime/event_queue.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/vm/api.h"
#include "display/events/event_library.h"
#include "display/events/intervals.h"
#include "libs/network/connections.h"
#include "libs/network/network_library.h"
#include "platform/timers.h"

namespace vcbench {

// A socket listening on 127.0.0.1 at a free port, which goes to *port.
inline int ListenLoopback(int* port, int backlog) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, backlog);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    return fd;
}

// A socket connected to 127.0.0.1 at the port; -1 when the connect fails.
inline int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A VM with the event and network libraries; ok stays false when they
// cannot be opened.
struct NetworkVM {
    vcState* L = nullptr;
    bool ok = false;
    NetworkVM() {
        L = OpenVM();
        if (!L || InitEventQueue() != 0 || InstallTimerSignal() != 0) return;
        PushValue(L, VM_GLOBALSINDEX);
        if (OpenEventLibrary(L) != 0) return;
        SetStackTop(L, 0);
        PushValue(L, VM_GLOBALSINDEX);
        ok = OpenNetworkLibrary(L) == 0;
        SetStackTop(L, 0);
    }
    ~NetworkVM() {
        if (!L) return;
        FreeAllNetworkObjects(L);
        FreeAllTimers(L);
        FreeEventQueue();
        ShutdownTimers();
        CloseVM(L);
        FreeObjectRegistry();
        FreeLibraryList();
        DestroyEventQueue();
    }
    NetworkVM(const NetworkVM&) = delete;
    NetworkVM& operator=(const NetworkVM&) = delete;
};

}  // namespace vcbench
