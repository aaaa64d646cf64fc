/*
 * Opens, configures and closes serial ports, keeping each setting as a small index in the device
 * record. Opening saves the terminal's settings, switches it to raw mode and then sends the stored
 * indices through the same setters that scripts' later changes use. Each setter reads the current
 * settings, alters its own bits and stores the new index only after the device accepted them.
 * Changing the terminal settings and the modem lines goes through a shared table of function
 * pointers, which can be swapped and reset. A port has to be allocated first and opened before a
 * setter works, while a new device name counts from the next opening.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "core/errors/error_codes.h"
#include "core/host/poll_wait.h"
#include "core/runtime/memory.h"

namespace {

// ioctl takes variable arguments, so it cannot be stored in the table's three-argument function
// pointer directly; this wrapper gives it the fixed form.
int ModemIoctl(int fd, unsigned long request, int* lines) { return ioctl(fd, request, lines); }

vcSerialState serialState = {ModemIoctl, tcsetattr, {}};

constexpr const char* DEFAULT_DEVICE = "/dev/ttyS0";

// The position is the baud index, so the order must match the index list in the header and the
// texts used to describe a port. Index 3 is B9600. The count 9 in SetSerialBaud has to follow the
// length.
const speed_t BAUD_SPEEDS[] = {B300, B2400, B4800, B9600, B19200, B38400, B57600, B115200, B460800};
const tcflag_t DATA_SIZES[] = {CS5, CS6, CS7, CS8};

char* CopyName(const char* name) { return CopyHostText(name, std::strlen(name)); }

int Descriptor(const vcSerialDevice* port) { return port->systemData->descriptor; }

// A setter: closed 11, settings unreadable 5, index out of range 1, then
// the change applied now; the index is stored once the device took it.
template <typename Change>
int ApplySetting(vcSerialDevice* port, uint32_t index, uint32_t count, uint32_t* field, Change change) {
    if (!port->open) return SERIAL_CLOSED;
    struct termios settings;
    // The settings are read afresh each time, so a change keeps the bits that the other setters
    // put there.
    if (tcgetattr(Descriptor(port), &settings) != 0) return SERIAL_SETTINGS;
    // This check guards the table lookups inside the change functions, so it must stay ahead of
    // the call.
    if (index >= count) return SERIAL_UNKNOWN;
    change(settings, index);
    if (serialState.setTermios(Descriptor(port), TCSANOW, &settings) != 0) return SERIAL_SETTINGS;
    *field = index;
    return SERIAL_OK;
}

int SetModemLine(vcSerialDevice* port, int line, uint32_t state, uint32_t* field) {
    if (!port->open) return SERIAL_CLOSED;
    int lines = 0;
    // The ioctl sets all modem lines at once, so the present ones are read first and a change of
    // DTR leaves RTS alone, and the other way round.
    if (serialState.modemControl(Descriptor(port), TIOCMGET, &lines) != 0) return SERIAL_IOCTL;
    if (state > 1) return SERIAL_UNKNOWN;
    lines = state ? lines | line : lines & ~line;
    if (serialState.modemControl(Descriptor(port), TIOCMSET, &lines) != 0) return SERIAL_IOCTL;
    *field = state;
    return SERIAL_OK;
}

// Bytes written before a close still go out: waits until the output queue
// is empty, at most a second (a line held by flow control is not waited
// for), and not once a termination signal came.
void LetOutputLeave(int fd) {
    for (int ms = 0; ms < 1000; ++ms) {
        int queued = 0;
        // A device that cannot report its queue ends the wait at once, as an empty queue does.
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        if (!SleepStoppably(1)) return;
    }
}

// Only input is discarded: flushing the output would drop what was written
// and not yet sent (on a pty, what the other end has not yet taken).
void RestoreAndClose(vcSerialDevice* port) {
    // The order matters: the old settings may have another speed, so they come back only after the
    // output had its time to leave, and the descriptor must still be open for that.
    int fd = Descriptor(port);
    LetOutputLeave(fd);
    tcflush(fd, TCIFLUSH);
    serialState.setTermios(fd, TCSANOW, &port->systemData->saved);
    close(fd);
    port->systemData->descriptor = -1;
    port->open = 0;
}

}  // namespace

vcSerialState* GetSerialState() { return &serialState; }

void ResetSerialState() { serialState = {ModemIoctl, tcsetattr, {}}; }

vcSerialDevice* AllocSerialPort() {
    vcSerialDevice* port = static_cast<vcSerialDevice*>(AllocHostMem(sizeof(vcSerialDevice), 1));
    if (!port) return nullptr;
    port->systemData = static_cast<vcSerialSystemData*>(AllocHostMem(sizeof(vcSerialSystemData), 1));
    port->deviceName = CopyName(DEFAULT_DEVICE);
    // Either allocation may have failed, so whatever was made is released together with the
    // record.
    if (!port->systemData || !port->deviceName) {
        FreeHostMem(port->systemData);
        FreeHostMem(port->deviceName);
        FreeHostMem(port);
        return nullptr;
    }
    // Zero is a valid descriptor, so a closed port is marked with -1.
    port->systemData->descriptor = -1;
    // Index 3 means 9600 baud here and 8 data bits below. The other indices stay at zero: one stop
    // bit, no parity, no flow control.
    port->baudIndex = 3;
    port->dataBitsIndex = 3;
    return port;
}

int SetSerialDeviceName(vcSerialDevice* port, const char* name) {
    // The copy is made before the old name goes, so a failure keeps the old name and passing the
    // port's own name works.
    char* copy = CopyName(name);
    if (!copy) return ERR_MEM;
    FreeHostMem(port->deviceName);
    port->deviceName = copy;
    return 0;
}

int OpenSerialDevice(vcSerialDevice* port) {
    // O_NONBLOCK keeps the opening from waiting for a carrier, O_NOCTTY keeps the line from
    // becoming the controlling terminal, and O_CLOEXEC keeps it out of started programs.
    int fd = open(port->deviceName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return SERIAL_OPEN;
    // Reads are governed by VMIN and VTIME below, not by O_NONBLOCK.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
    struct termios work;
    // The flush drops bytes from before this opening. The settings are read twice: one copy is
    // changed below, the other is kept for restoring.
    if (tcflush(fd, TCIOFLUSH) != 0 || tcgetattr(fd, &work) != 0 || tcgetattr(fd, &port->systemData->saved) != 0) {
        close(fd);
        return SERIAL_SETTINGS;
    }
    work.c_iflag = IGNPAR;
    work.c_oflag = 0;
    // CLOCAL ignores the modem status lines and CREAD turns the receiver on. The remaining control
    // bits stay as found until the setters below run.
    work.c_cflag |= CLOCAL | CREAD;
    work.c_lflag = 0;
    // With VMIN and VTIME both 0 a read returns at once, even with no bytes; the timed reads do
    // their waiting before the read.
    for (int cc : {VQUIT, VERASE, VKILL, VEOF, VMIN, VTIME, VSTART, VSTOP, VLNEXT}) work.c_cc[cc] = 0;
    if (serialState.setTermios(fd, TCSANOW, &work) != 0) {
        close(fd);
        return SERIAL_SETTINGS;
    }
    port->systemData->descriptor = fd;
    // Open before the settings: the setters refuse a closed port.
    port->open = 1;
    // Each setter stores the index it was given, so the record is unchanged by this chain. The
    // first failure skips the rest, and its code is returned after the saved settings are back.
    int rc = SetSerialBaud(port, port->baudIndex);
    if (!rc) rc = SetSerialDataBits(port, port->dataBitsIndex);
    if (!rc) rc = SetSerialParity(port, port->parityIndex);
    if (!rc) rc = SetSerialStopBits(port, port->stopBitsIndex);
    if (!rc) rc = SetSerialFlowControl(port, port->flowControlIndex);
    if (rc) RestoreAndClose(port);
    return rc;
}

int CloseSerialDevice(vcSerialDevice* port) {
    if (!port->open) return SERIAL_CLOSED;
    if (close(Descriptor(port)) != 0) return SERIAL_CLOSE;
    port->systemData->descriptor = -1;
    port->open = 0;
    return SERIAL_OK;
}

void FreeSerialPort(vcSerialDevice* port) {
    if (!port) return;
    if (port->open) RestoreAndClose(port);
    FreeHostMem(port->systemData);
    FreeHostMem(port->deviceName);
    FreeHostMem(port);
}

int FlushSerialDevice(vcSerialDevice* port) {
    if (!port->open) return SERIAL_CLOSED;
    // Both directions are discarded here, including output not yet sent, unlike the flush done
    // when a port is freed.
    return tcflush(Descriptor(port), TCIOFLUSH) == 0 ? SERIAL_OK : SERIAL_FLUSH;
}

int SetSerialBaud(vcSerialDevice* port, uint32_t index) {
    return ApplySetting(port, index, 9, &port->baudIndex, [](struct termios& t, uint32_t i) {
        cfsetispeed(&t, BAUD_SPEEDS[i]);
        cfsetospeed(&t, BAUD_SPEEDS[i]);
    });
}

int SetSerialDataBits(vcSerialDevice* port, uint32_t index) {
    // The data size is a field of several bits, so it is cleared before the new size goes in.
    return ApplySetting(port, index, 4, &port->dataBitsIndex,
                        [](struct termios& t, uint32_t i) { t.c_cflag = (t.c_cflag & ~CSIZE) | DATA_SIZES[i]; });
}

int SetSerialStopBits(vcSerialDevice* port, uint32_t index) {
    return ApplySetting(port, index, 2, &port->stopBitsIndex, [](struct termios& t, uint32_t i) {
        t.c_cflag = i ? t.c_cflag | CSTOPB : t.c_cflag & ~CSTOPB;
    });
}

int SetSerialParity(vcSerialDevice* port, uint32_t index) {
    return ApplySetting(port, index, 3, &port->parityIndex, [](struct termios& t, uint32_t i) {
        // PARODD may stay set here, since it has no effect without PARENB. Even parity is PARENB
        // with PARODD cleared.
        if (i == 0) t.c_cflag &= ~PARENB;
        if (i == 1) t.c_cflag |= PARENB | PARODD;
        if (i == 2) t.c_cflag = (t.c_cflag | PARENB) & ~PARODD;
    });
}

int SetSerialFlowControl(vcSerialDevice* port, uint32_t index) {
    return ApplySetting(port, index, 3, &port->flowControlIndex, [](struct termios& t, uint32_t i) {
        // The two kinds exclude each other: index 1 sets CRTSCTS and clears these flags, index 2
        // does the reverse, and 0 clears both.
        const tcflag_t software = IXON | IXOFF | IXANY;
        if (i == 2) t.c_iflag |= software;
        else t.c_iflag &= ~software;
        if (i == 1) t.c_cflag |= CRTSCTS;
        else t.c_cflag &= ~CRTSCTS;
    });
}

int SetSerialDTR(vcSerialDevice* port, uint32_t state) { return SetModemLine(port, TIOCM_DTR, state, &port->dtr); }

int SetSerialRTS(vcSerialDevice* port, uint32_t state) { return SetModemLine(port, TIOCM_RTS, state, &port->rts); }

uint32_t GetSerialBaudIndex(const vcSerialDevice* port) { return port->baudIndex; }
uint32_t GetSerialDataBitsIndex(const vcSerialDevice* port) { return port->dataBitsIndex; }
uint32_t GetSerialStopBitsIndex(const vcSerialDevice* port) { return port->stopBitsIndex; }
uint32_t GetSerialParityIndex(const vcSerialDevice* port) { return port->parityIndex; }
uint32_t GetSerialFlowControlIndex(const vcSerialDevice* port) { return port->flowControlIndex; }
// This is the last value stored by SetSerialDTR; opening the port does not update it.
uint32_t GetSerialDTR(const vcSerialDevice* port) { return port->dtr; }
uint32_t GetSerialRTS(const vcSerialDevice* port) { return port->rts; }
