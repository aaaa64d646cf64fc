/*
 * Drives the serial port functions against pseudo-terminals: the port opens the slave end by name,
 * while the test holds the master end to feed it, read what it wrote and look at its settings. A
 * record is allocated, named, opened, used and freed, and freeing also closes the device and puts
 * its old settings back. What a pty cannot do, such as parity or modem lines, is checked through
 * replaceable functions in the shared serial state, which ResetSerialState puts back. Calls that
 * have to wait run on the test's thread while a second thread watches them and supplies the data
 * or the hang-up.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "platform/waiting.h"
#include "support/noted_termination.h"
#include "support/paths.h"
#include "support/pty.h"
#include "support/thread_wait.h"

namespace {

using vctest::Pty;

// Owns a port record for one scope, so that a failed ASSERT, which returns early, still frees it.
struct Port {
    vcSerialDevice* port = AllocSerialPort();
    ~Port() { FreeSerialPort(port); }
};

// A port opened on a fresh pty.
struct OpenPort {
    // Declared before the port and therefore destroyed after it: the pty still exists when freeing
    // the port restores its settings.
    Pty pty;
    Port p;
    OpenPort() {
        SetSerialDeviceName(p.port, pty.name.c_str());
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(OpenSerialDevice(p.port), SERIAL_OK);
    }
};

// What the port last asked the device for. A pty takes only 8 data bits
// without parity (some kernels refuse the rest, some change it), so the
// request goes on in that form.
termios requested;
// Every request in order, for checks on the single steps of an open; `requested` holds just the
// latest.
std::vector<termios> requests;
// Notes the settings as asked for, then passes on a copy with 8 data bits and no parity. Speed,
// stop bits and flow control reach the pty unchanged and can be read back there, but data bits and
// parity have to be checked in the recorded requests.
int RecordingSetTermios(int fd, int actions, const termios* settings) {
    requested = *settings;
    requests.push_back(*settings);
    termios taken = *settings;
    taken.c_cflag = (taken.c_cflag & ~(CSIZE | PARENB | PARODD)) | CS8;
    return tcsetattr(fd, actions, &taken);
}

// Has to exist before the port is opened, or the settings made by the open are not recorded.
struct RecordTermios {
    RecordTermios() {
        GetSerialState()->setTermios = RecordingSetTermios;
        requests.clear();
    }
    ~RecordTermios() { ResetSerialState(); }
};

}  // namespace

TEST(Serial, FreshRecordDescribesItsDefaults) {
    Port p;
    ASSERT_NE(p.port, nullptr);
    EXPECT_STREQ(DescribeSerialPort(p.port),
                 "device: /dev/ttyS0, baud: 9600, data bits: 8, parity: none, stop bits: 1, flow control: off");
    // No port gives no description, not an empty one.
    EXPECT_EQ(DescribeSerialPort(nullptr), nullptr);
    EXPECT_STREQ(GetSerialResultText(SERIAL_TIMEOUT), "timeout error");
    EXPECT_STREQ(GetSerialResultText(SERIAL_CLOSED), "port closed error");
}

TEST(Serial, OpenMakesThePortRaw9600_8N1) {
    Pty pty;
    Port p;
    ASSERT_EQ(SetSerialDeviceName(p.port, pty.name.c_str()), 0);
    ASSERT_EQ(OpenSerialDevice(p.port), SERIAL_OK);
    termios t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // CLOCAL ignores the modem's carrier line and CREAD turns the receiver on; without them a
    // device with no carrier could block, or deliver nothing.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // IGNPAR is the only input flag left, so carriage returns, newlines and XON/XOFF bytes come
    // through as plain data.
    EXPECT_EQ(t.c_iflag, static_cast<tcflag_t>(IGNPAR));
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag, 0u);
    // With both at 0 a read returns at once with whatever is there. Waiting is left to the timed
    // functions.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    // Programs started by the player do not inherit the open device.
    EXPECT_TRUE(fcntl(p.port->systemData->descriptor, F_GETFD) & FD_CLOEXEC);
}

TEST(Serial, OpenAppliesTheStoredSettingsAndReportsARefusedOne) {
    Pty pty;
    // Declared before the port, so the port is freed while the recording function is still
    // installed.
    RecordTermios record;
    Port p;
    SetSerialDeviceName(p.port, pty.name.c_str());
    // The stored indices stand for 115200 baud, even parity, two stop bits, 7 data bits and
    // XON/XOFF flow control. Setting them on a closed record touches no device until the open.
    p.port->baudIndex = 7;
    p.port->parityIndex = 2;
    p.port->stopBitsIndex = 1;
    p.port->dataBitsIndex = 2;
    p.port->flowControlIndex = 2;
    ASSERT_EQ(OpenSerialDevice(p.port), SERIAL_OK);
    termios t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(t.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), static_cast<tcflag_t>(IXON | IXOFF | IXANY));
    // Raw mode, then baud, data bits, parity, stop bits and flow control.
    ASSERT_EQ(requests.size(), 6u);
    // Read from the requests, because the pty itself was given CS8 without parity. Index 0 is raw
    // mode and index 1 the baud rate, which puts the data bits at 2.
    EXPECT_EQ(requests[2].c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_EQ(requests[3].c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB));
    EXPECT_EQ(requests[4].c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
    EXPECT_EQ(CloseSerialDevice(p.port), SERIAL_OK);

    // A setting out of range is reported, and the device is not left open.
    p.port->flowControlIndex = 5;
    // Flow control is applied last, so the device is already open with four settings accepted when
    // this one is refused. The open has to undo itself: the flag goes to 0 and the descriptor to
    // -1.
    EXPECT_EQ(OpenSerialDevice(p.port), SERIAL_UNKNOWN);
    EXPECT_EQ(p.port->open, 0u);
    EXPECT_EQ(p.port->systemData->descriptor, -1);
}

TEST(Serial, OpenFailures) {
    Port p;
    SetSerialDeviceName(p.port, "/nonexistent/ttyS9");
    EXPECT_EQ(OpenSerialDevice(p.port), SERIAL_OPEN);
    // /dev/null can be opened but is no terminal, so the failure comes one step later, at the
    // settings, and has its own code.
    SetSerialDeviceName(p.port, "/dev/null");
    EXPECT_EQ(OpenSerialDevice(p.port), SERIAL_SETTINGS);
    EXPECT_EQ(p.port->open, 0u);
    EXPECT_EQ(CloseSerialDevice(p.port), SERIAL_CLOSED);
}

TEST(Serial, ALongDeviceNameIsUsedWhole) {
    Pty pty;
    vctest::TempDir dir;
    // Cut to 30 characters this name would name another (missing) file.
    std::string link = dir.file("a-serial-device-name-well-beyond-thirty-characters");
    // The link gives the pty a long name, so the open succeeds only if the whole name is used.
    ASSERT_EQ(symlink(pty.name.c_str(), link.c_str()), 0);
    Port p;
    SetSerialDeviceName(p.port, link.c_str());
    EXPECT_EQ(OpenSerialDevice(p.port), SERIAL_OK);
    EXPECT_NE(std::string(DescribeSerialPort(p.port)).find(link), std::string::npos);
}

TEST(Serial, SettersChangeTheDeviceOrNothing) {
    Pty pty;
    RecordTermios record;
    Port p;
    SetSerialDeviceName(p.port, pty.name.c_str());
    // Closed: nothing changes.
    EXPECT_EQ(SetSerialBaud(p.port, 4), SERIAL_CLOSED);
    EXPECT_EQ(SetSerialDTR(p.port, 1), SERIAL_CLOSED);
    // Index 3 is the default 9600 baud. The refused call with 4 must not be remembered for a later
    // open.
    EXPECT_EQ(GetSerialBaudIndex(p.port), 3u);
    ASSERT_EQ(OpenSerialDevice(p.port), SERIAL_OK);

    using Setter = int (*)(vcSerialDevice*, uint32_t);
    struct Case {
        Setter set;
        uint32_t index;
        int result;
        // A pointer to member lets one table check both c_cflag and c_iflag.
        tcflag_t termios::*field;
        tcflag_t mask, expected;
    };
    // The cases share one open port, and their order matters. A refused index expects the value of
    // the accepted case before it: data bits 4 is refused, so CS6 from index 1 still stands.
    const Case cases[] = {
        {SetSerialDataBits, 0, SERIAL_OK, &termios::c_cflag, CSIZE, CS5},
        {SetSerialDataBits, 1, SERIAL_OK, &termios::c_cflag, CSIZE, CS6},
        {SetSerialDataBits, 4, SERIAL_UNKNOWN, &termios::c_cflag, CSIZE, CS6},
        {SetSerialStopBits, 1, SERIAL_OK, &termios::c_cflag, CSTOPB, CSTOPB},
        {SetSerialStopBits, 0, SERIAL_OK, &termios::c_cflag, CSTOPB, 0},
        {SetSerialStopBits, 2, SERIAL_UNKNOWN, &termios::c_cflag, CSTOPB, 0},
        {SetSerialParity, 1, SERIAL_OK, &termios::c_cflag, PARENB | PARODD, PARENB | PARODD},
        {SetSerialParity, 2, SERIAL_OK, &termios::c_cflag, PARENB | PARODD, PARENB},
        {SetSerialParity, 0, SERIAL_OK, &termios::c_cflag, PARENB, 0},
        {SetSerialParity, 3, SERIAL_UNKNOWN, &termios::c_cflag, PARENB, 0},
        {SetSerialFlowControl, 2, SERIAL_OK, &termios::c_iflag, IXON | IXOFF | IXANY, IXON | IXOFF | IXANY},
        {SetSerialFlowControl, 1, SERIAL_OK, &termios::c_iflag, IXON | IXOFF | IXANY, 0},
        {SetSerialFlowControl, 0, SERIAL_OK, &termios::c_iflag, IXON | IXOFF | IXANY, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(p.port, c.index), c.result) << c.index;
        // The member access binds tighter than &, so the field is picked first and then masked.
        EXPECT_EQ(requested.*c.field & c.mask, c.expected) << c.index;
    }
    // The stored indices follow the last accepted calls: data bits stay at 1, not the refused 4.
    EXPECT_EQ(GetSerialDataBitsIndex(p.port), 1u);
    EXPECT_EQ(GetSerialStopBitsIndex(p.port), 0u);
    EXPECT_EQ(GetSerialParityIndex(p.port), 0u);
    EXPECT_EQ(GetSerialFlowControlIndex(p.port), 0u);

    // Baud 9 is out of range: the speed and the stored index stay.
    ASSERT_EQ(SetSerialBaud(p.port, 5), SERIAL_OK);
    EXPECT_EQ(SetSerialBaud(p.port, 9), SERIAL_UNKNOWN);
    // The speed can be read from the pty itself, as the recording function passes it on unchanged.
    termios t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
    EXPECT_EQ(GetSerialBaudIndex(p.port), 5u);
}

TEST(Serial, ModemLinesGoThroughTheIoctlSeam) {
    OpenPort o;
    Port& p = o.p;
    // Starts with CTS raised, a line the port does not drive. The checks below expect it to
    // survive, so a setter has to change its own bit and keep the others.
    vctest::FakeModem modem(TIOCM_CTS);

    EXPECT_EQ(SetSerialDTR(p.port, 1), SERIAL_OK);
    EXPECT_EQ(modem.lines, TIOCM_CTS | TIOCM_DTR);
    EXPECT_EQ(GetSerialDTR(p.port), 1u);
    EXPECT_EQ(SetSerialRTS(p.port, 1), SERIAL_OK);
    EXPECT_EQ(SetSerialDTR(p.port, 0), SERIAL_OK);
    EXPECT_EQ(modem.lines, TIOCM_CTS | TIOCM_RTS);
    EXPECT_EQ(GetSerialRTS(p.port), 1u);
    // Only 0 and 1 are accepted; a 2 changes neither the lines nor the stored state.
    EXPECT_EQ(SetSerialDTR(p.port, 2), SERIAL_UNKNOWN);
    EXPECT_EQ(modem.lines, TIOCM_CTS | TIOCM_RTS);
    EXPECT_EQ(GetSerialDTR(p.port), 0u);
    modem.fail = 1;
    EXPECT_EQ(SetSerialRTS(p.port, 0), SERIAL_IOCTL);
    // The device refused the change, so the stored state keeps the 1 set earlier.
    EXPECT_EQ(GetSerialRTS(p.port), 1u);
    ResetSerialState();
    // The real ioctl on a pty is refused and reported.
    EXPECT_EQ(SetSerialDTR(p.port, 1), SERIAL_IOCTL);
}

TEST(Serial, TimedReadOnASilentLineTimesOut) {
    OpenPort o;
    Port& p = o.p;
    char buffer[16];
    // Starts at 5 so that the 0 below proves the call wrote the count even though it timed out.
    size_t count = 5;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadSerialTimed(p.port, buffer, sizeof(buffer), &count, 500), SERIAL_TIMEOUT);
    // Slightly below 500 to allow for rounding in the two clocks.
    EXPECT_GE(MsSince(start), 495);
    EXPECT_EQ(count, 0u);
    // The plain read returns at once with what is there: nothing.
    EXPECT_EQ(ReadSerialDevice(p.port, buffer, sizeof(buffer), &count), SERIAL_OK);
    EXPECT_EQ(count, 0u);
}

// A termination signal noted before the call (it came just before, or
// another thread took it): no read or write waits on a device that sends
// nothing and takes nothing. A guard hangs the pty up if the call sleeps
// on, so the test ends either way.
TEST(Serial, ATerminationSignalEndsReadsAndWritesThatWouldWait) {
    // More than a pty holds while nobody reads its master end, so an ordinary write of it would
    // have to wait.
    const std::string megabyte(size_t(1) << 20, 'x');
    char buffer[10];
    struct Case {
        const char* name;
        std::function<int(vcSerialDevice*, size_t*)> call;
    };
    const Case cases[] = {
        {"timed read", [&](vcSerialDevice* d, size_t* n) { return ReadSerialTimed(d, buffer, 10, n, 60000); }},
        {"exact read", [&](vcSerialDevice* d, size_t* n) { return ReadSerialExact(d, buffer, 10, n, 0); }},
        {"write",
         [&](vcSerialDevice* d, size_t* n) { return WriteSerialDevice(d, megabyte.data(), megabyte.size(), n); }},
        {"timed write",
         [&](vcSerialDevice* d, size_t* n) {
             return WriteSerialTimed(d, megabyte.data(), megabyte.size(), n, 60000);
         }},
    };
    for (const Case& c : cases) {
        OpenPort o;
        // Atomic because the guard thread and the test thread both use them while the call is
        // running.
        std::atomic<bool> returned{false}, hungUp{false};
        std::thread guard([&] {
            if (vctest::WaitUntil([&] { return returned.load(); })) return;
            hungUp = true;
            o.pty.HangUp();
        });
        size_t count = 0;
        int rc;
        {
            // The braces confine the noted termination to this one call.
            vctest::NotedTermination noted;
            rc = c.call(o.p.port, &count);
        }
        // Set before the join: otherwise the guard would wait out its limit, hang the pty up and
        // report a call that had in fact returned.
        returned = true;
        guard.join();
        EXPECT_FALSE(hungUp) << c.name << ": the call waited on";
        EXPECT_NE(rc, SERIAL_OK) << c.name;
        EXPECT_EQ(count, 0u) << c.name;
    }
}

TEST(Serial, BytesTravelBothWays) {
    OpenPort o;
    Pty& pty = o.pty;
    Port& p = o.p;

    ASSERT_EQ(write(pty.master, "hello", 5), 5);
    size_t count = 0;
    // The line discipline hands bytes on shortly after the write.
    for (int i = 0; i < 100 && count < 5; ++i) {
        GetSerialBytesAvailable(p.port, &count);
        if (count < 5) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(count, 5u);
    char buffer[16];
    EXPECT_EQ(ReadSerialTimed(p.port, buffer, sizeof(buffer), &count, 1000), SERIAL_OK);
    EXPECT_EQ(std::string(buffer, count), "hello");

    EXPECT_EQ(WriteSerialTimed(p.port, "abc", 3, &count, 1000), SERIAL_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(WriteSerialDevice(p.port, "de", 2, &count), SERIAL_OK);
    char got[8] = {};
    ssize_t n = 0;
    for (int i = 0; i < 100 && n < 5; ++i) {
        // Reads on behind what has arrived, as the two writes may come in separate pieces. The
        // last byte of the buffer stays free to end the string.
        ssize_t r = read(pty.master, got + n, sizeof(got) - 1 - n);
        if (r > 0) n += r;
    }
    EXPECT_STREQ(got, "abcde");

    // Draining discards what waits.
    ASSERT_EQ(write(pty.master, "junk", 4), 4);
    // All four bytes must have arrived before the drain, or late ones would turn up after it and
    // the count would not be 0.
    ASSERT_TRUE(vctest::WaitUntil([&] { return GetSerialBytesAvailable(p.port, &count) == SERIAL_OK && count == 4; }));
    DrainSerialDevice(p.port);
    EXPECT_EQ(GetSerialBytesAvailable(p.port, &count), SERIAL_OK);
    EXPECT_EQ(count, 0u);
}

TEST(Serial, ExactReadWaitsForTheWholeLength) {
    OpenPort o;
    Pty& pty = o.pty;
    Port& p = o.p;
    // The rest comes once the read waits with the first part.
    const pid_t reader = vctest::ThisThreadId();
    std::thread writer([&] {
        EXPECT_EQ(write(pty.master, "12", 2), 2);
        // Holds the second part back until the read is waiting, so a read that settled for the
        // first two bytes would return "12" and fail.
        vctest::WaitUntilPolling(reader);
        EXPECT_EQ(write(pty.master, "345", 3), 3);
    });
    char buffer[8];
    size_t count = 0;
    EXPECT_EQ(ReadSerialExact(p.port, buffer, 5, &count, 60000), SERIAL_OK);
    writer.join();
    EXPECT_EQ(std::string(buffer, count), "12345");
    // All five bytes have been consumed, so this read finds nothing and ends after its 100 ms.
    EXPECT_EQ(ReadSerialExact(p.port, buffer, 5, &count, 100), SERIAL_TIMEOUT);
}

TEST(Serial, TimeOutsBeyond32BitMicroseconds) {
    // 4294968 ms is 2^32 microseconds and a bit: the wait must not wrap to
    // almost nothing, so data arriving later is still read.
    OpenPort o;
    Pty& pty = o.pty;
    Port& p = o.p;
    const pid_t reader = vctest::ThisThreadId();
    std::thread writer([&] {
        vctest::WaitUntilPolling(reader);
        // 4294968 ms are 4294968000 microseconds, 704 more than 2^32. A 32-bit product would leave
        // a wait of 704 microseconds, whereas the right one is about 71 minutes.
        EXPECT_GT(vctest::PollTimeoutMicros(reader), int64_t(3600) * 1000000);  // over an hour, not wrapped
        EXPECT_EQ(write(pty.master, "z", 1), 1);
    });
    char c = 0;
    size_t count = 0;
    EXPECT_EQ(ReadSerialTimed(p.port, &c, 1, &count, 4294968u), SERIAL_OK);
    writer.join();
    EXPECT_EQ(c, 'z');
}

TEST(Serial, FreeingRestoresTheSettingsFoundAtOpening) {
    Pty pty;
    termios before = pty.Settings();
    // The pty has to start with echo on; otherwise raw mode would change nothing here and the
    // comparison at the end would prove little.
    ASSERT_NE(before.c_lflag & ECHO, 0u);
    // Allocated by hand, because the port has to be freed in the middle of the test and the
    // settings read afterwards.
    vcSerialDevice* port = AllocSerialPort();
    SetSerialDeviceName(port, pty.name.c_str());
    ASSERT_EQ(OpenSerialDevice(port), SERIAL_OK);
    EXPECT_EQ(pty.Settings().c_lflag, 0u);
    FreeSerialPort(port);
    termios after = pty.Settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(Serial, FreeingDeliversWhatWasWritten) {
    // Freeing right after a write once dropped the bytes now and then.
    for (int i = 0; i < 200; ++i) {
        Pty pty;
        vcSerialDevice* port = AllocSerialPort();
        SetSerialDeviceName(port, pty.name.c_str());
        ASSERT_EQ(OpenSerialDevice(port), SERIAL_OK);
        size_t count = 0;
        ASSERT_EQ(WriteSerialDevice(port, "hi", 2, &count), SERIAL_OK);
        FreeSerialPort(port);
        // The port is already freed and its end closed; the bytes still have to be readable at the
        // master.
        ASSERT_EQ(pty.ReadMaster(2), "hi") << "run " << i;
    }
}

TEST(Serial, ShortMemory) {
    // Fails the first, second and third allocation in turn, so each step of building the record
    // has to clean up and return null. An argument of 0 switches the failure off again.
    for (int64_t n : {1, 2, 3}) {
        FailHostAllocationAt(n);
        EXPECT_EQ(AllocSerialPort(), nullptr) << n;
        FailHostAllocationAt(0);
    }
    Port p;
    FailHostAllocationAt(1);
    EXPECT_EQ(SetSerialDeviceName(p.port, "/dev/ttyUSB0"), ERR_MEM);
    FailHostAllocationAt(0);
    // The failed call leaves the old name in place, so the record can still be used.
    EXPECT_STREQ(p.port->deviceName, "/dev/ttyS0");
}
