/*
 * Connects the script's serial port commands to the port objects and the device layer. Apart from
 * opening and closing, handlers turn the id in argument 1 into a device through GetPortArg, make a
 * device call and push what it yields. The setting commands are stamped from two templates, one
 * for setters and one for getters, and the table lists them with the handlers written out in full.
 * Handlers return either an error code or the number of values pushed.
 */
#include "libs/serial/serial_commands.h"

#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/serial/serial_ports.h"
#include "platform/serial.h"

namespace {

// Expects the id as argument 1. On failure `out` is set to null and the error must be passed on
// before the device is used.
vcErrorCode GetPortArg(vcState* L, vcSerialDevice** out) {
    vcSerialPort* port;
    vcErrorCode err = FindSerialPortById(CheckObjectId(L, 1), &port);
    *out = err ? nullptr : port->device;
    return err;
}

// Reads from the options table at argument 3. A field that is not given leaves `value` alone, so
// the default in the settings survives. A negative number wraps to a large unsigned one, -1 to
// 4294967295, and is not filtered here.
void ReadSetting(vcState* L, const char* field, uint32_t* value) {
    int32_t given;
    if (GetTableFieldInt(L, 3, field, &given, nullptr)) *value = static_cast<uint32_t>(given);
}

// A line the script asks for, else -1.
void ReadModemLine(vcState* L, const char* field, int32_t* value) {
    int32_t given;
    // -1 is reserved for "not asked for", so a negative number from the script is mapped to
    // INT32_MAX to keep the two apart.
    if (GetTableFieldInt(L, 3, field, &given, nullptr)) *value = given < 0 ? INT32_MAX : given;
}

// Time-outs in milliseconds; 0 means none.
vcErrorCode TimeoutArg(vcState* L, int index, uint32_t* out) {
    // Saturating keeps a huge number at the int32 limit, where a plain conversion could turn it
    // into something unrelated.
    int32_t ms = ToInt32Saturated(OptNumber(L, index, 0));
    if (ms < 0) return ERR_WRONGUSAGE;
    *out = static_cast<uint32_t>(ms);
    return 0;
}

// The device function is a template argument, so each instance is an ordinary handler that fits a
// table row. The setter itself judges the value; whatever it refuses is reported as
// ERR_WRONGUSAGE, not as an I/O error.
template <int (*Set)(vcSerialDevice*, uint32_t)>
int CmdSetSetting(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcSerialDevice* device;
    if (vcErrorCode err = GetPortArg(L, &device)) return err;
    return Set(device, CheckInteger(L, 2)) == SERIAL_OK ? 0 : ERR_WRONGUSAGE;
}

// The counterpart for reading. The getter has no way to report failure, so only the argument check
// and the port lookup can fail.
template <uint32_t (*Get)(const vcSerialDevice*)>
int CmdGetSetting(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcSerialDevice* device;
    if (vcErrorCode err = GetPortArg(L, &device)) return err;
    PushNumber(L, Get(device));
    return 1;
}

}  // namespace

// Each row pairs a command name with its handler, followed by texts on arguments, results, error
// codes and option fields. The row of null pointers ends the table, so new commands go above it. A
// new setting needs only a row here, provided its device functions have the signatures the
// templates expect.
const vcCommandRow kSerialCommands[] = {
    {"OpenSerialPort", CmdOpenSerialPort, "id, device[, options]", "automatic id when id is Nil", "1620, 1621", "baudrate, databits, parity, stopbits, flowcontrol, dtr, rts"},
    {"CloseSerialPort", CmdCloseSerialPort, "id", "", "1619", nullptr},
    {"ReadSerialData", CmdReadSerialData, "id, count >= 1, timeout in ms = 0", "data, bytes read, timed-out flag", "1619, 1622", nullptr},
    {"WriteSerialData", CmdWriteSerialData, "id, data (non-empty), timeout in ms = 0", "bytes written, timed-out flag", "1619", nullptr},
    {"FlushSerialPort", CmdFlushSerialPort, "id", "", "1619", nullptr},
    {"ClearSerialQueue", CmdClearSerialQueue, "id", "", "1619", nullptr},
    {"PollSerialQueue", CmdPollSerialQueue, "id", "bytes waiting", "1619", nullptr},
    {"SetBaudRate", CmdSetSetting<SetSerialBaud>, "id, value", "", "1619", nullptr},
    {"SetDataBits", CmdSetSetting<SetSerialDataBits>, "id, value", "", "1619", nullptr},
    {"SetParity", CmdSetSetting<SetSerialParity>, "id, value", "", "1619", nullptr},
    {"SetStopBits", CmdSetSetting<SetSerialStopBits>, "id, value", "", "1619", nullptr},
    {"SetFlowControl", CmdSetSetting<SetSerialFlowControl>, "id, value", "", "1619", nullptr},
    {"SetDTR", CmdSetSetting<SetSerialDTR>, "id, value", "", "1619", nullptr},
    {"SetRTS", CmdSetSetting<SetSerialRTS>, "id, value", "", "1619", nullptr},
    {"GetBaudRate", CmdGetSetting<GetSerialBaudIndex>, "id", "the setting's current index or line state", "1619", nullptr},
    {"GetDataBits", CmdGetSetting<GetSerialDataBitsIndex>, "id", "the setting's current index or line state", "1619", nullptr},
    {"GetParity", CmdGetSetting<GetSerialParityIndex>, "id", "the setting's current index or line state", "1619", nullptr},
    {"GetStopBits", CmdGetSetting<GetSerialStopBitsIndex>, "id", "the setting's current index or line state", "1619", nullptr},
    {"GetFlowControl", CmdGetSetting<GetSerialFlowControlIndex>, "id", "the setting's current index or line state", "1619", nullptr},
    {"GetDTR", CmdGetSetting<GetSerialDTR>, "id", "the setting's current index or line state", "1619", nullptr},
    {"GetRTS", CmdGetSetting<GetSerialRTS>, "id", "the setting's current index or line state", "1619", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

int CmdOpenSerialPort(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    const char* path = CheckLString(L, 2, nullptr);
    vcSerialSettings settings;
    // An explicit nil counts as no options, and `settings` then keeps its defaults.
    if (GetStackTop(L) >= 3 && GetValueType(L, 3) != VMT_NIL) {
        CheckTable(L, 3);
        ReadSetting(L, "baudrate", &settings.baud);
        ReadSetting(L, "databits", &settings.dataBits);
        ReadSetting(L, "parity", &settings.parity);
        ReadSetting(L, "stopbits", &settings.stopBits);
        ReadSetting(L, "flowcontrol", &settings.flowControl);
        ReadModemLine(L, "dtr", &settings.dtr);
        ReadModemLine(L, "rts", &settings.rts);
    }
    vcSerialPort* port = nullptr;
    // `id.absent` is passed next to the value so that an automatic id can be told from a given
    // number.
    vcErrorCode err = OpenSerialPortObject(L, id.value, id.absent, path, settings, &port);
    return err ? err : PushNewObjectId(L, port);
}

// Works on the id and not the device, because the port object as a whole goes away.
int CmdCloseSerialPort(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return CloseSerialPortById(L, CheckObjectId(L, 1));
}

// Returns the data, its length and a time-out flag. Running out of time is not an error: the
// script gets what arrived until then, possibly fewer bytes than it asked for.
int CmdReadSerialData(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcSerialDevice* device;
    if (vcErrorCode err = GetPortArg(L, &device)) return err;
    int32_t count = ToInt32Saturated(CheckNumber(L, 2));
    uint32_t timeout;
    if (vcErrorCode err = TimeoutArg(L, 3, &timeout)) return err;
    // Must come before the allocation: cast to size_t, a negative count would become an enormous
    // size.
    if (count < 1) return ERR_WRONGUSAGE;
    // Sized for the full count, however little arrives. The arguments are all checked by now, so
    // the returns above have no buffer to free; each return below must free it.
    auto* buffer = static_cast<char*>(AllocHostMem(static_cast<size_t>(count), 0));
    if (!buffer) return ERR_MEM;
    size_t got = 0;
    // A time-out of 0 selects the untimed call, so it does not mean "expire at once".
    int rc = timeout ? ReadSerialTimed(device, buffer, static_cast<size_t>(count), &got, timeout)
                     : ReadSerialDevice(device, buffer, static_cast<size_t>(count), &got);
    if (rc != SERIAL_OK && rc != SERIAL_TIMEOUT) {
        FreeHostMem(buffer);
        return ERR_SERIALIO;
    }
    // Pushed with its length, so zero bytes in the data do not end it early. The buffer may be
    // freed only after this.
    PushLString(L, buffer, got);
    FreeHostMem(buffer);
    PushNumber(L, static_cast<double>(got));
    // The flag needs a time-out to have been set: if the untimed read reports SERIAL_TIMEOUT, the
    // script still sees 0.
    PushNumber(L, timeout && rc == SERIAL_TIMEOUT ? 1 : 0);
    return 3;
}

// Mirrors the read command, but needs no buffer of its own: the bytes go out straight from the
// script's string.
int CmdWriteSerialData(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcSerialDevice* device;
    if (vcErrorCode err = GetPortArg(L, &device)) return err;
    size_t length;
    const char* data = CheckLString(L, 2, &length);
    uint32_t timeout;
    if (vcErrorCode err = TimeoutArg(L, 3, &timeout)) return err;
    if (length == 0) return ERR_WRONGUSAGE;
    size_t written = 0;
    int rc = timeout ? WriteSerialTimed(device, data, length, &written, timeout)
                     : WriteSerialDevice(device, data, length, &written);
    // A time-out passes as success, and the count tells the script where to resume: 60 of 100
    // bytes written means 40 are left.
    if (rc != SERIAL_OK && rc != SERIAL_TIMEOUT) return ERR_SERIALIO;
    PushNumber(L, static_cast<double>(written));
    // Here, unlike in the read command, SERIAL_TIMEOUT sets the flag whether or not a time-out was
    // given.
    PushNumber(L, rc == SERIAL_TIMEOUT ? 1 : 0);
    return 2;
}

int CmdFlushSerialPort(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcSerialDevice* device;
    if (vcErrorCode err = GetPortArg(L, &device)) return err;
    FlushSerialDevice(device);
    return 0;
}

// Acts on the device alone: the port object stays, and its id remains valid for further commands.
int CmdClearSerialQueue(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcSerialDevice* device;
    if (vcErrorCode err = GetPortArg(L, &device)) return err;
    DrainSerialDevice(device);
    return 0;
}

int CmdPollSerialQueue(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcSerialDevice* device;
    if (vcErrorCode err = GetPortArg(L, &device)) return err;
    size_t waiting = 0;
    // `waiting` is pushed only after SERIAL_OK, so a failed query is never mistaken for an empty
    // queue.
    if (GetSerialBytesAvailable(device, &waiting) != SERIAL_OK) return ERR_SERIALIO;
    PushNumber(L, static_cast<double>(waiting));
    return 1;
}
