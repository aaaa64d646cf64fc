// Serial reads and writes, plain and timed, and the texts of the layer.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/host/poll_wait.h"
#include "core/host/stoppable_io.h"
#include "platform/serial.h"

namespace {

int Descriptor(const vcSerialDevice* port) { return port->systemData->descriptor; }

ssize_t ReadOnce(int fd, void* buffer, size_t length) {
    ssize_t n;
    // A signal that interrupts the read before any byte came only repeats it; other errors leave
    // the loop with -1 and errno set.
    while ((n = read(fd, buffer, length)) < 0 && errno == EINTR) {
    }
    return n;
}

// All of it, as the blocking write of a terminal would, but waiting through
// the one wait: a device that takes nothing (a pty nobody reads, a line
// held by flow control) must not hold up a termination signal. The bytes
// written, or -1 when none could be.
ssize_t WriteAll(int fd, const void* buffer, size_t length) {
    // The flags are remembered because preparing the descriptor for stoppable writes may change
    // them, and reads on the same descriptor should find them as before.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || !PrepareStoppableWrites(fd)) return -1;
    errno = 0;
    const size_t n = WriteStoppably(fd, buffer, length);
    // Restoring the flags could overwrite errno, so the error of the write is kept across it.
    const int err = errno;
    fcntl(fd, F_SETFL, flags);
    errno = err;
    // A partial write counts as success: 4 of 10 bytes gives 4. None of 10 gives -1, and a length
    // of 0 gives 0.
    return n == 0 && length > 0 ? -1 : static_cast<ssize_t>(n);
}

// SERIAL_OK when the device is ready for `events` within the time-out;
// SERIAL_SELECT also when a termination signal ended the wait.
int WaitReady(int fd, short events, int64_t timeoutUs) {
    int rc = PollDescriptor(fd, events, timeoutUs, nullptr);
    if (rc == 0) return SERIAL_TIMEOUT;
    return rc == 1 ? SERIAL_OK : SERIAL_SELECT;
}

// The count is written only on success, so callers set it beforehand.
int Waiting(int fd, size_t* count) {
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) return -1;
    *count = waiting > 0 ? static_cast<size_t>(waiting) : 0;
    return 0;
}

// The position is the result code, so the order must follow the SERIAL_ values: code 9 finds
// "timeout error".
const char* const RESULT_TEXTS[] = {"no error",   "unknown error", "open error",    "close error",
                                    "flush error", "get/set settings error", "read error", "write error",
                                    "select error", "timeout error", "ioctl error", "port closed error"};

// These tables run in the same index order as the settings: baud index 3 is "9600", as in the
// speed table of the setters.
const char* const BAUD_TEXTS[] = {"300", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "460800"};
const char* const DATA_TEXTS[] = {"5", "6", "7", "8"};
const char* const PARITY_TEXTS[] = {"none", "odd", "even"};
const char* const STOP_TEXTS[] = {"1", "2"};
const char* const FLOW_TEXTS[] = {"off", "hardware", "xon/xoff"};

// The array length is deduced from the argument, so the bound follows each table by itself. An
// index beyond it gives an empty text.
template <size_t N>
const char* IndexText(const char* const (&texts)[N], uint32_t index) {
    return index < N ? texts[index] : "";
}

}  // namespace

int GetSerialBytesAvailable(vcSerialDevice* port, size_t* count) {
    *count = 0;
    if (!port->open) return SERIAL_CLOSED;
    // A wait of one microsecond whose result is not used; the number comes from the ioctl that
    // follows.
    PollDescriptor(Descriptor(port), POLLIN, 1, nullptr);
    if (Waiting(Descriptor(port), count) != 0) return SERIAL_IOCTL;
    return SERIAL_OK;
}

// A closed port is reported before the count is touched, so callers must check the code before
// using the count. ReadSerialDevice zeroes it first.
int ReadSerialTimed(vcSerialDevice* port, void* buffer, size_t length, size_t* count, uint32_t timeoutMs) {
    if (!port->open) return SERIAL_CLOSED;
    *count = 0;
    // The time-out is widened before multiplying: 5000000 ms are 5000000000 microseconds, more
    // than 32 bits hold.
    if (int rc = WaitReady(Descriptor(port), POLLIN, int64_t{timeoutMs} * 1000)) return rc;
    ssize_t n = ReadOnce(Descriptor(port), buffer, length);
    if (n < 0) return SERIAL_READ;
    *count = static_cast<size_t>(n);
    return SERIAL_OK;
}

int WriteSerialTimed(vcSerialDevice* port, const void* buffer, size_t length, size_t* count, uint32_t timeoutMs) {
    if (!port->open) return SERIAL_CLOSED;
    *count = 0;
    // The time-out covers this wait for room and not the write after it.
    if (int rc = WaitReady(Descriptor(port), POLLOUT, int64_t{timeoutMs} * 1000)) return rc;
    ssize_t n = WriteAll(Descriptor(port), buffer, length);
    if (n < 0) return SERIAL_WRITE;
    *count = static_cast<size_t>(n);
    return SERIAL_OK;
}

int ReadSerialDevice(vcSerialDevice* port, void* buffer, size_t length, size_t* count) {
    *count = 0;
    if (!port->open) return SERIAL_CLOSED;
    // Returns at once because opening set VMIN and VTIME to 0; no bytes waiting then gives
    // SERIAL_OK with a count of 0.
    ssize_t n = ReadOnce(Descriptor(port), buffer, length);
    if (n < 0) return SERIAL_READ;
    *count = static_cast<size_t>(n);
    return SERIAL_OK;
}

int WriteSerialDevice(vcSerialDevice* port, const void* buffer, size_t length, size_t* count) {
    *count = 0;
    if (!port->open) return SERIAL_CLOSED;
    ssize_t n = WriteAll(Descriptor(port), buffer, length);
    if (n < 0) return SERIAL_WRITE;
    *count = static_cast<size_t>(n);
    return SERIAL_OK;
}

// Alternates between waiting for readability and asking how many bytes are there, until enough
// have come or the time is up. Nothing at all by then gives SERIAL_TIMEOUT; some bytes are read
// and returned with SERIAL_OK, so 4 of 10 gives a count of 4.
int ReadSerialExact(vcSerialDevice* port, void* buffer, size_t length, size_t* count, uint32_t timeoutMs) {
    if (!port->open) return SERIAL_CLOSED;
    *count = 0;
    int fd = Descriptor(port);
    int64_t limitUs = timeoutMs ? int64_t{timeoutMs} * 1000 : -1;
    int64_t start = MonotonicMicros();
    for (;;) {
        int64_t leftUs = -1;
        if (limitUs >= 0) {
            // What is left is worked out anew in each round: of 500000 microseconds, 380000 remain
            // after 120000. It is held at 0 because a negative value stands for no limit.
            leftUs = limitUs - (MonotonicMicros() - start);
            if (leftUs < 0) leftUs = 0;
        }
        if (int rc = WaitReady(fd, POLLIN, leftUs)) return rc;
        size_t waiting = 0;
        // When the number cannot be asked, the loop also ends and the read itself decides the
        // result.
        if (Waiting(fd, &waiting) != 0 || waiting >= length) break;
        if (limitUs >= 0 && MonotonicMicros() - start >= limitUs) break;
        // Some bytes are there, so the device stays readable: pause rather
        // than spin until the rest arrives.
        if (!SleepStoppably(1)) return SERIAL_SELECT;
    }
    ssize_t n = ReadOnce(fd, buffer, length);
    if (n < 0) return SERIAL_READ;
    *count = static_cast<size_t>(n);
    return SERIAL_OK;
}

// The amount is fixed at the start, so bytes that keep arriving cannot hold the loop forever.
void DrainSerialDevice(vcSerialDevice* port) {
    size_t waiting = 0;
    if (!port->open || GetSerialBytesAvailable(port, &waiting) != SERIAL_OK) return;
    char scratch[4096];
    while (waiting > 0) {
        // Taken in pieces of the buffer's size: 10000 bytes go as 4096, 4096 and 1808.
        ssize_t n = ReadOnce(Descriptor(port), scratch, waiting < sizeof(scratch) ? waiting : sizeof(scratch));
        if (n <= 0) break;
        waiting -= static_cast<size_t>(n);
    }
}

const char* DescribeSerialPort(const vcSerialDevice* port) {
    if (!port) return nullptr;
    // The text lives in the shared serial state, so a call for another port replaces it too, and
    // so does resetting that state.
    std::string& description = GetSerialState()->description;
    description = std::string("device: ") + port->deviceName + ", baud: " + IndexText(BAUD_TEXTS, port->baudIndex) +
                  ", data bits: " + IndexText(DATA_TEXTS, port->dataBitsIndex) +
                  ", parity: " + IndexText(PARITY_TEXTS, port->parityIndex) +
                  ", stop bits: " + IndexText(STOP_TEXTS, port->stopBitsIndex) +
                  ", flow control: " + IndexText(FLOW_TEXTS, port->flowControlIndex);
    return description.c_str();
}

const char* GetSerialResultText(int code) {
    // SERIAL_CLOSED is the last code and bounds the table; negative and larger codes share the
    // text of SERIAL_UNKNOWN.
    return code >= 0 && code <= SERIAL_CLOSED ? RESULT_TEXTS[code] : "unknown error";
}
