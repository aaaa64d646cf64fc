// File information in the form adapter plugins fill, the path information
// of GetPathInfo, and their conversion into vcFileInfo.
#pragma once

#include <cstdint>

#include "core/streams/file_info.h"

// Six date words: seconds, minutes, hours, day of month, month 0-11, year.
struct vcAdapterDate {
    uint32_t fields[6];
};

// Plugin interface record; the core hands adapters a zeroed one.
struct vcAdapterFileInfo {
    uint32_t type;         // 1 directory, anything else file
    uint32_t reserved1;
    uint32_t sizeHigh;
    uint32_t sizeLow;
    uint32_t protection;   // FILEATTR_*
    vcAdapterDate modifyDate;
    vcAdapterDate accessDate;
    vcAdapterDate thirdDate;  // read only by GetPathInfo
    const char* name;      // entry name (NextDirEntry) or the path (Stat, FStat)
    const char* comment;   // or null
    uint32_t passThrough[2];
    uint32_t reserved2;
};

struct vcPathInfo {
    uint32_t type;         // 1 directory, 0 file
    int64_t size;
    uint32_t protection;
    vcAdapterDate modifyDate;
    vcAdapterDate accessDate;
    vcAdapterDate thirdDate;
    char fullPath[1024];
    char comment[80];      // up to 79 characters
};

// Protection flags of virtual files: read, write, delete, execute for the user.
constexpr uint32_t VIRTUALFILE_PROTECTION = 15;

// Adapter record -> vcFileInfo: dates read as local time (a date that gives
// no valid time leaves its value 0), comment cut to 255 characters, change
// time unset, name pointer and pass-through words copied.
void ConvertAdapterFileInfo(const vcAdapterFileInfo* record, vcFileInfo* info);
// A virtual file or adapter directory: flags 15, empty comment, all three
// times the local time 2002-11-04 10:30:00.
void InitVirtualFileInfo(vcFileInfo* info, int isDirectory, int64_t size);
