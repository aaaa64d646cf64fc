// Command handlers of the serial library over the ports of serial_ports.h
// and the back end's device calls. The setting commands come as templates
// in serial_commands.cpp's table.
#pragma once

#include "core/runtime/libraries.h"

struct vcState;

int CmdOpenSerialPort(vcState* L);
int CmdCloseSerialPort(vcState* L);
int CmdReadSerialData(vcState* L);
int CmdWriteSerialData(vcState* L);
int CmdFlushSerialPort(vcState* L);
int CmdClearSerialQueue(vcState* L);
int CmdPollSerialQueue(vcState* L);

// The whole command table, a row per command with its reference line, ended
// by a null row.
extern const vcCommandRow kSerialCommands[];
