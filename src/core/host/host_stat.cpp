/*
 * Converts both ways between the system's time and permission values and the runtime's records,
 * keeping no state of its own. The two time functions take an array and an index, touch only that
 * element and work in local time. StatToFileInfo gets its flags from ModeToProtection, which
 * shares one table with ProtectionToMode, so the two directions cannot drift apart.
 */
#include "core/host/host_stat.h"

namespace {

const struct { mode_t bit; uint32_t flag; } kPermissionMap[] = {
    {0400, FILEATTR_READ_USR}, {0200, FILEATTR_WRITE_USR}, {0100, FILEATTR_EXECUTE_USR},
    {040, FILEATTR_READ_GRP},  {020, FILEATTR_WRITE_GRP},  {010, FILEATTR_EXECUTE_GRP},
    {04, FILEATTR_READ_OTH},   {02, FILEATTR_WRITE_OTH},   {01, FILEATTR_EXECUTE_OTH},
};

}  // namespace

// mktime normalises fields that are out of range: day 30 of month 1 in 2014 becomes 2 March. On
// failure values[index] keeps its old content.
int FieldsToTimeValue(const vcTimeFields* fields, time_t* values, int index) {
    struct tm tm = {};
    tm.tm_sec = static_cast<int>(fields->seconds);
    tm.tm_min = static_cast<int>(fields->minutes);
    tm.tm_hour = static_cast<int>(fields->hours);
    tm.tm_mday = static_cast<int>(fields->day);
    tm.tm_mon = static_cast<int>(fields->month);
    tm.tm_year = static_cast<int>(fields->year) - 1900;
    tm.tm_isdst = -1;
    time_t value = mktime(&tm);
    if (value == static_cast<time_t>(-1)) return 0;
    values[index] = value;
    return 1;
}

void TimeValueToFields(const time_t* values, vcTimeFields* fields, int index) {
    struct tm tm = {};
    localtime_r(&values[index], &tm);
    fields->seconds = static_cast<uint32_t>(tm.tm_sec);
    fields->minutes = static_cast<uint32_t>(tm.tm_min);
    fields->hours = static_cast<uint32_t>(tm.tm_hour);
    fields->day = static_cast<uint32_t>(tm.tm_mday);
    fields->month = static_cast<uint32_t>(tm.tm_mon);
    fields->year = static_cast<uint32_t>(tm.tm_year + 1900);
}

// Bits without a table row, such as the file type, are dropped: 0100644 gives read and write for
// the owner and read for group and others.
uint32_t ModeToProtection(mode_t mode) {
    uint32_t flags = 0;
    for (const auto& m : kPermissionMap)
        if (mode & m.bit) flags |= m.flag;
    return flags;
}

mode_t ProtectionToMode(uint32_t flags) {
    // FILEATTR_NORMAL wins over any permission flags given with it.
    if (flags & FILEATTR_NORMAL) return 0644;
    mode_t mode = 0;
    for (const auto& m : kPermissionMap)
        if (flags & m.flag) mode |= m.bit;
    return mode;
}

void StatToFileInfo(const struct stat* st, vcFileInfo* info) {
    info->isDirectory = S_ISDIR(st->st_mode) ? 1 : 0;
    info->size = static_cast<int64_t>(st->st_size);
    info->protection = ModeToProtection(st->st_mode);
    info->comment[0] = '\0';
    info->accessTime = st->st_atime;
    info->modifyTime = st->st_mtime;
    info->changeTime = st->st_ctime;
}
