// File information that every back end fills (host layer, adapters, virtual
// files), and the protection flags FILEATTR_* of the scripts.
#pragma once

#include <cstdint>

enum : uint32_t {
    FILEATTR_READ_USR = 0x1,
    FILEATTR_WRITE_USR = 0x2,
    FILEATTR_DELETE_USR = 0x4,  // no system bit on this platform
    FILEATTR_EXECUTE_USR = 0x8,
    FILEATTR_READ_GRP = 0x200,
    FILEATTR_WRITE_GRP = 0x400,
    FILEATTR_EXECUTE_GRP = 0x800,
    FILEATTR_READ_OTH = 0x1000,
    FILEATTR_WRITE_OTH = 0x2000,
    FILEATTR_EXECUTE_OTH = 0x4000,
    FILEATTR_NORMAL = 0x10000,  // stands for 0644 when setting
};

struct vcFileInfo {
    uint32_t isDirectory;   // 1 directory, 0 file
    int64_t size;
    uint32_t protection;    // FILEATTR_*
    char comment[256];      // up to 255 characters
    int64_t accessTime;     // seconds since 1970
    int64_t modifyTime;
    int64_t changeTime;
    uint32_t passThrough[2];
    const char* path;       // the entry's name or the examined path
};
