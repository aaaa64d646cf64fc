// Serial ports over POSIX termios: a device record whose settings are small
// indices, modem-control ioctls for DTR and RTS, and reads and writes with
// optional time-outs. Every operation returns a SERIAL_* result code; the
// serial library turns non-zero codes into script errors.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum : int {
    SERIAL_OK = 0,
    SERIAL_UNKNOWN = 1,  // also: a setting out of range
    SERIAL_OPEN = 2,
    SERIAL_CLOSE = 3,
    SERIAL_FLUSH = 4,
    SERIAL_SETTINGS = 5,
    SERIAL_READ = 6,
    SERIAL_WRITE = 7,
    SERIAL_SELECT = 8,
    SERIAL_TIMEOUT = 9,
    SERIAL_IOCTL = 10,
    SERIAL_CLOSED = 11,
};

// The open descriptor and the terminal settings found at opening, which
// freeing puts back.
struct vcSerialSystemData {
    int descriptor;
    struct termios saved;
};

struct vcSerialDevice {
    char* deviceName;  // whole, however long; "/dev/ttyS0" at first
    vcSerialSystemData* systemData;
    uint32_t baudIndex;         // 0..8: 300 2400 4800 9600 19200 38400 57600 115200 460800
    uint32_t dataBitsIndex;     // 0..3: 5..8 bits
    uint32_t stopBitsIndex;     // 0: 1, 1: 2
    uint32_t flowControlIndex;  // 0 off, 1 RTS/CTS, 2 xon/xoff
    uint32_t parityIndex;       // 0 none, 1 odd, 2 even
    uint32_t open;
    uint32_t dtr;
    uint32_t rts;
};

// Defaults: 9600 8N1, no flow control, closed. Null when memory is short.
vcSerialDevice* AllocSerialPort();
// Takes a copy of the whole name. 0, or ERR_MEM with the old name kept.
int SetSerialDeviceName(vcSerialDevice* port, const char* name);
// Opens the device raw (no echo, no signals, reads return what is there)
// and applies baud, data bits, parity, stop bits and flow control. A
// setting the device refuses gives its code, with the device closed again.
int OpenSerialDevice(vcSerialDevice* port);
int CloseSerialDevice(vcSerialDevice* port);
// Restores the saved settings and closes an open device; frees the record.
void FreeSerialPort(vcSerialDevice* port);
int FlushSerialDevice(vcSerialDevice* port);

// Applied to the open device at once; the index is stored on success.
int SetSerialBaud(vcSerialDevice* port, uint32_t index);
int SetSerialDataBits(vcSerialDevice* port, uint32_t index);
int SetSerialStopBits(vcSerialDevice* port, uint32_t index);
int SetSerialParity(vcSerialDevice* port, uint32_t index);
int SetSerialFlowControl(vcSerialDevice* port, uint32_t index);
// Modem lines: 1 raises, 0 drops; other values give SERIAL_UNKNOWN.
int SetSerialDTR(vcSerialDevice* port, uint32_t state);
int SetSerialRTS(vcSerialDevice* port, uint32_t state);

// The stored words; the device is not asked.
uint32_t GetSerialBaudIndex(const vcSerialDevice* port);
uint32_t GetSerialDataBitsIndex(const vcSerialDevice* port);
uint32_t GetSerialStopBitsIndex(const vcSerialDevice* port);
uint32_t GetSerialParityIndex(const vcSerialDevice* port);
uint32_t GetSerialFlowControlIndex(const vcSerialDevice* port);
uint32_t GetSerialDTR(const vcSerialDevice* port);
uint32_t GetSerialRTS(const vcSerialDevice* port);

// Bytes waiting to be read.
int GetSerialBytesAvailable(vcSerialDevice* port, size_t* count);
// Wait up to timeoutMs for the device to be readable / writable
// (SERIAL_TIMEOUT when nothing happens), then one read / write.
int ReadSerialTimed(vcSerialDevice* port, void* buffer, size_t length, size_t* count, uint32_t timeoutMs);
int WriteSerialTimed(vcSerialDevice* port, const void* buffer, size_t length, size_t* count, uint32_t timeoutMs);
// One read / write without waiting.
int ReadSerialDevice(vcSerialDevice* port, void* buffer, size_t length, size_t* count);
int WriteSerialDevice(vcSerialDevice* port, const void* buffer, size_t length, size_t* count);
// Waits until `length` bytes are waiting or timeoutMs (0: no limit) has
// passed, then one read of the length.
int ReadSerialExact(vcSerialDevice* port, void* buffer, size_t length, size_t* count, uint32_t timeoutMs);
// Reads and discards whatever is waiting.
void DrainSerialDevice(vcSerialDevice* port);

// "device: %s, baud: %s, ..." of the record (null for a null record); the
// text lives until the next call.
const char* DescribeSerialPort(const vcSerialDevice* port);
// The text of a result code ("no error" ... "port closed error").
const char* GetSerialResultText(int code);

// The device calls that tests replace: pseudo-terminals refuse the
// modem-control ioctls (TIOCMGET, TIOCMSET) and take only some settings.
using vcModemControlFn = int (*)(int fd, unsigned long request, int* lines);
using vcSetTermiosFn = int (*)(int fd, int actions, const struct termios* settings);
struct vcSerialState {
    vcModemControlFn modemControl;  // ioctl
    vcSetTermiosFn setTermios;      // tcsetattr
    std::string description;        // DescribeSerialPort's text
};
vcSerialState* GetSerialState();
void ResetSerialState();
