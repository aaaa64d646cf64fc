#include "libs/serial/serial_ports.h"

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "platform/serial.h"

namespace {

vcSerialLibState& LibState() {
    static vcSerialLibState state = {};
    return state;
}

void FreePortRecord(vcState* L, vcSerialPort* port) {
    FreeSerialPort(port->device);
    FreeObjectDataEntries(L, port->dataList);
    FreeHostMem(port);
}

// The device open with every setting. The modem lines come last: the back
// end's open leaves them alone, and a line reported by GetDTR or GetRTS must
// be one the device took.
int OpenDevice(vcSerialDevice* device, const vcSerialSettings& settings) {
    device->baudIndex = settings.baud;
    device->dataBitsIndex = settings.dataBits;
    device->parityIndex = settings.parity;
    device->stopBitsIndex = settings.stopBits;
    device->flowControlIndex = settings.flowControl;
    int rc = OpenSerialDevice(device);
    if (!rc && settings.dtr >= 0) rc = SetSerialDTR(device, static_cast<uint32_t>(settings.dtr));
    if (!rc && settings.rts >= 0) rc = SetSerialRTS(device, static_cast<uint32_t>(settings.rts));
    return rc;
}

}  // namespace

vcSerialLibState* GetSerialLibState() { return &LibState(); }

vcErrorCode OpenSerialPortObject(vcState* L, int32_t number, int automatic, const char* path,
                                 const vcSerialSettings& settings, vcSerialPort** out) {
    // First, so that the old port lets go of a device the new one reopens.
    if (!automatic) CloseSerialPortById(L, {number, nullptr});
    auto* port = static_cast<vcSerialPort*>(AllocHostMem(sizeof(vcSerialPort), 1));
    if (!port) return ERR_MEM;
    port->device = AllocSerialPort();
    if (!port->device) {
        FreeHostMem(port);
        return ERR_INITSERIAL;
    }
    vcErrorCode err = SetSerialDeviceName(port->device, path);
    if (!err && OpenDevice(port->device, settings) != SERIAL_OK) {
        SetErrorString(path);
        err = ERR_OPENSERIAL;
    }
    if (err) {
        // Puts back the device's own settings and closes it.
        FreePortRecord(L, port);
        return err;
    }
    SetObjectHeaderId(port, OBJTYPE_SERIAL, number, automatic);
    AppendObjectToList(&LibState().portList, port);
    *out = port;
    return 0;
}

vcErrorCode FindSerialPortById(vcObjectId id, vcSerialPort** out) {
    *out = static_cast<vcSerialPort*>(FindObjectInList(&LibState().portList, id));
    return *out ? 0 : ObjectNotFound(id, ERR_FINDSERIAL);
}

vcErrorCode CloseSerialPortById(vcState* L, vcObjectId id) {
    vcSerialPort* port;
    if (vcErrorCode err = FindSerialPortById(id, &port)) return err;
    UnlinkObjectFromList(&LibState().portList, port);
    FreePortRecord(L, port);
    return 0;
}

int FreeAllSerialPorts(vcState* L) {
    while (vcObjectHeader* h = TakeFirstObject(&LibState().portList)) FreePortRecord(L, static_cast<vcSerialPort*>(h));
    return 0;
}
