/*
 * Registers the serial library in a fixed order: the command table, then the setting constants,
 * then the list of open ports. A failing command table ends the call before the other two are
 * touched, and the result of the last step is passed on to the caller.
 */
#include "libs/serial/serial_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "libs/serial/serial_commands.h"
#include "libs/serial/serial_ports.h"

namespace {

// The values are indexes, not rates or bit counts, and each group starts again at 0: BAUD_9600 and
// DATA_8 are both 3, matching the defaults in vcSerialSettings.
const vcConstantEntry kSerialConstants[] = {
    {"BAUD_300", nullptr, 0},      {"BAUD_2400", nullptr, 1},     {"BAUD_4800", nullptr, 2},
    {"BAUD_9600", nullptr, 3},     {"BAUD_19200", nullptr, 4},    {"BAUD_38400", nullptr, 5},
    {"BAUD_57600", nullptr, 6},    {"BAUD_115200", nullptr, 7},   {"BAUD_460800", nullptr, 8},
    {"DATA_5", nullptr, 0},        {"DATA_6", nullptr, 1},        {"DATA_7", nullptr, 2},
    {"DATA_8", nullptr, 3},        {"PARITY_NONE", nullptr, 0},   {"PARITY_ODD", nullptr, 1},
    {"PARITY_EVEN", nullptr, 2},   {"STOP_1", nullptr, 0},        {"STOP_2", nullptr, 1},
    {"FLOW_OFF", nullptr, 0},      {"FLOW_HARDWARE", nullptr, 1}, {"FLOW_XON_XOFF", nullptr, 2},
    {"DTR_OFF", nullptr, 0},       {"DTR_ON", nullptr, 1},        {"RTS_OFF", nullptr, 0},
    {"RTS_ON", nullptr, 1},        {nullptr, nullptr, 0},
};

}  // namespace

vcErrorCode OpenSerialLibrary(vcState* L) {
    if (vcErrorCode err = OpenCommandTable(L, "serial", kSerialCommands)) return err;
    RegisterConstants(L, kSerialConstants, 0);
    return RegisterObjectList(&GetSerialLibState()->portList);
}
