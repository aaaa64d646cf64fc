// Small platform services the libraries call through fixed functions, and
// the hooks for features this platform lacks (message ports, a debug
// device).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;

// Free memory in bytes (MemFree of /proc/meminfo); 0 when unknown.
uint64_t GetFreeMemory();
// Kilobytes on the "MemFree:" line of a meminfo file, or 0.
uint64_t ReadMemFreeKilobytes(const char* path);

enum : int32_t {
    SYSDIR_HOME = 6,
    SYSDIR_USER = 7,
    SYSDIR_TEMP = 13,
};
// 1 for a known code (HOME, USER, "/tmp"), else 0; the buffer is emptied
// first and an unset variable leaves it empty.
int OSGetSystemDirectory(int32_t code, char* buffer, size_t size);
// HOME/.vellacort-zel/preferences, created as needed. The result of the
// last directory creation (ERR_CREATEDIR also when it exists); callers use
// the path whatever it says.
vcErrorCode GetPrefsDir(char* buffer, size_t size);
// The console bell (character 7 on standard output).
void BeepConsole();

void EnableConsoleHook();
int AttachDisplayHookB(vcDisplay* display);
vcErrorCode CreatePortStub(const char* name);
// The port name goes into the message: ERR_FINDPORT.
vcErrorCode FindPortStub(const char* name, void* message);
int SendPortMessageStub(void* message, void* length);
