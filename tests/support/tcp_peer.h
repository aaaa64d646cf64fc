// Plain loopback peers for network tests: a listener on 127.0.0.1 (port
// chosen by the system), blocking client connections, and whole-buffer
// reads and writes over the descriptors.
#pragma once

#include <string>

namespace vctest {

class TcpListener {
public:
    TcpListener();
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    int port() const { return port_; }
    // Waits (at most 5 s) for the next client: its descriptor, or -1.
    int Accept();

private:
    int fd_ = -1;
    int port_ = 0;
};

// A blocking connection to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);
// A port on 127.0.0.1 that nothing listens on (bound once, then freed).
int UnusedLoopbackPort();
void SendAll(int fd, const std::string& data);
// Waits until the other end's system has acknowledged all that was sent
// on the connection fd (a FIN after shutdown too): it is there for the
// other end to read. False when it has not within twenty seconds.
bool WaitDelivered(int fd);
// Reads until n bytes came, the peer closed or 5 s passed.
std::string ReadBytes(int fd, size_t n);

}  // namespace vctest
