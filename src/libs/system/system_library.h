// The system library: error control, console and debug output, the end of
// the script, the line-hook switch and what program and applet are running.
// Handlers read their arguments and call the plain cores below or in
// core/vm/console_text.h.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/system_switches.h"

struct vcState;

// The record itself (GetSystemLibState) is core/runtime/system_switches.h.
// Closes the script's catalog and gives the record its start values.
void ResetSystemLibState();

vcErrorCode OpenSystemLibrary(vcState* L);
// Frees the timers, closes the script's catalog and releases the script's
// error handler; the library's part of shutdown.
void FreeSystemLibraryData(vcState* L);

// Calls the script's error handler with the code, its message, the running
// function's name and the source line, in protected mode: a result count
// (0 when the handler returned) or the error code raised inside it.
int InvokeScriptErrorHandler(vcState* L, vcErrorCode code);

// The title of a requester or notification: the applet's title for "".
const char* ScriptTitle(vcState* L, const char* title);

// The processor family GetVersion reports ("x86_64", "aarch64", ...).
const char* GetHostCpuName();

// Commands.
int CmdRaiseOnError(vcState* L);
int CmdExitOnError(vcState* L);
int CmdError(vcState* L);
int CmdAssert(vcState* L);
int CmdGetLastError(vcState* L);
int CmdGetErrorName(vcState* L);
int CmdDebugOutput(vcState* L);
int CmdConsolePrint(vcState* L);
int CmdConsolePrintNR(vcState* L);
int CmdDebugPrint(vcState* L);
int CmdDebugPrintNR(vcState* L);
int CmdConsolePrompt(vcState* L);
int CmdDebugPrompt(vcState* L);
int CmdEnd(vcState* L);
int CmdEnableLineHook(vcState* L);
int CmdDisableLineHook(vcState* L);
int CmdLegacyControl(vcState* L);
int CmdIsUnicode(vcState* L);
int CmdGetVersion(vcState* L);
int CmdGetProgramInfo(vcState* L);
int CmdGetCommandLine(vcState* L);
int CmdGetFileArgument(vcState* L);
