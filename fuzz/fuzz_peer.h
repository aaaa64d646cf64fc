// A connection handle whose peer has sent the fuzz bytes and hung up, so
// the network engines read them as they would from a server; and the VM
// the engines run their event passes on.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "core/runtime/memory.h"
#include "core/vm/state.h"
#include "libs/network/connections.h"
#include "libs/network/transfer_io.h"

namespace fuzzpeer {

inline vcState* VM() {
    static vcState* L = OpenVM();
    return L;
}

// Closes the handle when it goes. Null when no socket pair could be made.
class Peer {
public:
    Peer(const uint8_t* data, size_t size) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        // What the buffer does not take is cut off.
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        for (size_t sent = 0; sent < size;) {
            const ssize_t n = send(ends[1], data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        close(ends[1]);
        handle_.h = static_cast<vcConnectionHandle*>(AllocHostMem(sizeof(vcConnectionHandle), 1));
        if (!handle_.h) {
            close(ends[0]);
            return;
        }
        handle_.h->socket.descriptor = ends[0];
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    vcConnectionHandle* get() const { return handle_.h; }

private:
    vcHandleOwner handle_;
};

}  // namespace fuzzpeer
