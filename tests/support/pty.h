// A pseudo-terminal whose slave plays a serial device; the test talks
// through the master.
#pragma once

#include <termios.h>

#include <string>

namespace vctest {

struct Pty {
    int master = -1, slave = -1;
    std::string name;  // the slave's path
    Pty();             // fails the current test when no pty can be made
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // The slave's current settings.
    termios Settings() const;
    // Reads from the master until n bytes came or a second passed.
    std::string ReadMaster(size_t n) const;
    // Closes the master: the slave side then fails its reads and writes.
    void HangUp();
};

// Modem lines of a fake device, through the serial layer's seam for the
// modem-control ioctls (ptys refuse TIOCMGET and TIOCMSET). Installed while
// the object lives; the layer's own calls come back with it.
struct FakeModem {
    static int lines;  // TIOCM_* bits the device shows
    static int fail;   // non-zero: every call fails
    explicit FakeModem(int startLines = 0);
    ~FakeModem();
};

}  // namespace vctest
