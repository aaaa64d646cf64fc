// File status and time fields between the system's forms and the runtime's.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>

#include "core/streams/file_info.h"

// Six fields in this order: seconds, minutes, hours, day of month (1-31),
// month (0-11), full year (e.g. 2014).
struct vcTimeFields {
    uint32_t seconds;
    uint32_t minutes;
    uint32_t hours;
    uint32_t day;
    uint32_t month;
    uint32_t year;
};

// 1 and the local time value of the fields stored at values[index]; 0 when
// mktime fails. Daylight-saving time is left for the system to decide.
int FieldsToTimeValue(const vcTimeFields* fields, time_t* values, int index);
// The local time of values[index].
void TimeValueToFields(const time_t* values, vcTimeFields* fields, int index);

// Directory flag, size, protection flags, empty comment and the access,
// modification and change times; the path pointer is left alone.
void StatToFileInfo(const struct stat* st, vcFileInfo* info);
// System permission bits <-> FILEATTR_* (FILEATTR_NORMAL gives 0644).
uint32_t ModeToProtection(mode_t mode);
mode_t ProtectionToMode(uint32_t flags);
