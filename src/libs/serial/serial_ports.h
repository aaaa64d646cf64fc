// Serial ports as script objects: each holds a device record of the serial
// back end (platform/serial.h), which does the device work and keeps the
// port's device name and settings.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcSerialDevice;
struct vcState;

// One port, object type SERIAL (60); its device is open while it is listed.
struct vcSerialPort : vcObjectHeader {
    vcSerialDevice* device;  // owned
};

struct vcSerialLibState {
    vcObjectList portList;  // vcSerialPort records in opening order
};
vcSerialLibState* GetSerialLibState();

// What a port opens with: setting indexes (SERIAL settings of the back end)
// and the modem lines, -1 for a line the script did not ask for.
struct vcSerialSettings {
    uint32_t baud = 3;
    uint32_t dataBits = 3;
    uint32_t parity = 0;
    uint32_t stopBits = 0;
    uint32_t flowControl = 0;
    int32_t dtr = -1;
    int32_t rts = -1;
};

// Closes a port with the same number id, then opens the device with every
// setting and links the new port at the tail: the number id, or with
// automatic set the record's own address. ERR_INITSERIAL when the device
// record cannot be made, ERR_OPENSERIAL (the path as %s) when the device
// refuses to open or to take a setting, ERR_MEM.
vcErrorCode OpenSerialPortObject(vcState* L, int32_t number, int automatic, const char* path,
                                 const vcSerialSettings& settings, vcSerialPort** out);
// 0, or ERR_FINDSERIAL (the number as %d) for a number id, ERR_FINDARRAY for
// an automatic id.
vcErrorCode FindSerialPortById(vcObjectId id, vcSerialPort** out);
// Unlinks the port, closes its device and frees it. 0 or the finder's errors.
vcErrorCode CloseSerialPortById(vcState* L, vcObjectId id);
// Shutdown: every port. Always 0.
int FreeAllSerialPorts(vcState* L);
