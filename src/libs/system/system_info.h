// System directories, by the ids of GetSystemInfo and of the plugin base
// table.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int32_t {
    SYSDIR_PROGRAM = 0,
    SYSDIR_PREFERENCES = 12,
};

// The platform's answer first (home, user name, temporary files), then the
// preferences directory (12) and the program (0). 1 when the buffer was
// filled, else 0.
int GetSystemDirectory(int32_t id, char* buffer, size_t size);
// The same for plugins (vcSysBase slot 53).
int32_t GetSystemDirectorySlot(int32_t id, char* buffer, int32_t size);
