#include "support/pty.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/serial.h"

namespace vctest {

Pty::Pty() {
    char path[256];
    EXPECT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    name = path;
}

Pty::~Pty() {
    if (master >= 0) close(master);
    close(slave);
}

termios Pty::Settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
}

std::string Pty::ReadMaster(size_t n) const {
    std::string got;
    pollfd p{master, POLLIN, 0};
    // The one-second limit starts again after each chunk.
    while (got.size() < n && poll(&p, 1, 1000) == 1) {
        char buffer[256];
        // Never asks for more than is still wanted, so extra bytes wait for the next call.
        ssize_t r = read(master, buffer, sizeof buffer < n - got.size() ? sizeof buffer : n - got.size());
        if (r <= 0) break;
        got.append(buffer, static_cast<size_t>(r));
    }
    return got;
}

void Pty::HangUp() {
    close(master);
    // Keeps the destructor from closing the same number again.
    master = -1;
}

int FakeModem::lines = 0;
int FakeModem::fail = 0;

namespace {

// Matches the layer's plain function pointer, which carries no object; hence the static fields.
int FakeModemControl(int, unsigned long request, int* lines) {
    if (FakeModem::fail) return -1;
    if (request == TIOCMGET) *lines = FakeModem::lines;
    else FakeModem::lines = *lines;
    return 0;
}

}  // namespace

FakeModem::FakeModem(int startLines) {
    lines = startLines;
    fail = 0;
    GetSerialState()->modemControl = FakeModemControl;
}

FakeModem::~FakeModem() { ResetSerialState(); }

}  // namespace vctest
