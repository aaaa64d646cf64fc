// The system library: error control, console and debug output, the end of
// the script, the line-hook switch and what program and applet are running.
// Handlers read their arguments and call the plain cores below or in
// console_text.h.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

struct vcSystemLibState {
    uint32_t lineHookDisabled;  // the line hook pumps no events
    uint32_t singleMusicMode;   // starting a music stops the one that plays
    uint32_t lineBasedShapes;   // compatibility switch of the shape builders
    void* systemCatalog;        // the catalog the script opened, or null
    char lastRequesterPath[1024];  // the directory last chosen in a path requester
    char lastRequesterFile[1024];  // the file last chosen in a file requester
};

vcSystemLibState* GetSystemLibState();
// Start values: everything 0 but singleMusicMode 1.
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

// A switch argument: True or a number other than 0.
bool ArgIsTrue(vcState* L, int index);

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
