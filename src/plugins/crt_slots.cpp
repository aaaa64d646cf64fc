/*
 * Adapts C library calls whose types, macros or path encoding a plugin cannot use directly.
 * Broken-down times pass through ToPluginTime and FromPluginTime, file status through
 * FillPluginStat, and the paths of CrtStat, CrtRename and CrtRemove through a SystemName that
 * lives for the length of the call. The time and path adapters reject null arguments before
 * calling libc, but the FILE* adapters pass the stream straight on.
 */
#include "plugins/crt_slots.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "core/host/host_path.h"
#include "core/runtime/memory.h"

namespace {

// One record per slot and thread: plugin threads may ask the time too.
thread_local vcPluginTime tLocalRecord;
thread_local vcPluginTime tUtcRecord;

// Values keep libc's conventions: months count from 0 and years from 1900, so March 2024 arrives
// as month 2, year 124. The zone is copied as a pointer, and its text remains libc's.
void ToPluginTime(const struct tm& t, vcPluginTime* out) {
    out->size = sizeof(vcPluginTime);
    out->seconds = t.tm_sec;
    out->minutes = t.tm_min;
    out->hours = t.tm_hour;
    out->dayOfMonth = t.tm_mday;
    out->month = t.tm_mon;
    out->year = t.tm_year;
    out->weekday = t.tm_wday;
    out->dayOfYear = t.tm_yday;
    out->daylight = t.tm_isdst;
    out->utcOffset = int32_t(t.tm_gmtoff);
    out->zone = t.tm_zone;
}

struct tm FromPluginTime(const vcPluginTime& in) {
    struct tm t {};
    t.tm_sec = in.seconds;
    t.tm_min = in.minutes;
    t.tm_hour = in.hours;
    t.tm_mday = in.dayOfMonth;
    t.tm_mon = in.month;
    t.tm_year = in.year;
    t.tm_wday = in.weekday;
    t.tm_yday = in.dayOfYear;
    t.tm_isdst = in.daylight;
    t.tm_gmtoff = in.utcOffset;
    t.tm_zone = in.zone;
    return t;
}

// The system form of a name for the calls below; the name itself when it
// needs no conversion. Null when memory is short.
struct SystemName {
    explicit SystemName(const char* name) : converted(ConvertPathToSystem(name, 0)), text(converted ? converted : name) {}
    ~SystemName() { FreeHostMem(converted); }
    // A copy would free the same converted buffer twice.
    SystemName(const SystemName&) = delete;
    SystemName& operator=(const SystemName&) = delete;
    // Has to stay declared before text: members are initialised in this order, and text reads
    // converted.
    char* converted;
    const char* text;
};

}  // namespace

FILE* CrtOpenFile(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    return OpenStdioFile(name, mode, 0);
}

vcPluginTime* CrtLocalTime(const time_t* when) {
    struct tm t {};
    if (!when || !localtime_r(when, &t)) return nullptr;
    ToPluginTime(t, &tLocalRecord);
    return &tLocalRecord;
}

vcPluginTime* CrtGmTime(const time_t* when) {
    struct tm t {};
    if (!when || !gmtime_r(when, &t)) return nullptr;
    ToPluginTime(t, &tUtcRecord);
    return &tUtcRecord;
}

char* CrtAscTime(const vcPluginTime* time) {
    if (!time) return nullptr;
    thread_local char text[64];
    struct tm t = FromPluginTime(*time);
    return asctime_r(&t, text);
}

// mktime normalises the fields, and the result is written back into the plugin's record: month 0,
// day 32 becomes month 1, day 1. The return value -1 stands for null as well as for a time libc
// cannot represent.
time_t CrtMkTime(vcPluginTime* time) {
    if (!time) return time_t(-1);
    struct tm t = FromPluginTime(*time);
    time_t result = mktime(&t);
    // ToPluginTime stores the host's record size, so the value the plugin had set is saved and put
    // back.
    const uint32_t size = time->size;
    ToPluginTime(t, time);
    time->size = size;
    return result;
}

size_t CrtStrfTime(char* buffer, size_t size, const char* format, const vcPluginTime* time) {
    if (!time || !buffer || !format) return 0;
    struct tm t = FromPluginTime(*time);
    return strftime(buffer, size, format, &t);
}

void CrtDiffTime(time_t t1, time_t t0, double* difference) {
    if (difference) *difference = difftime(t1, t0);
}

void CrtClearErr(FILE* stream) { clearerr(stream); }
int CrtFileNo(FILE* stream) { return fileno(stream); }

void FillPluginStat(const struct stat& st, vcPluginStat* out) {
    struct Bit {
        mode_t mode;
        uint32_t flag;
    };
    static const Bit kBits[] = {
        {S_IRUSR, PLUGINSTAT_READ_USR}, {S_IWUSR, PLUGINSTAT_WRITE_USR}, {S_IXUSR, PLUGINSTAT_EXECUTE_USR},
        {S_IRGRP, PLUGINSTAT_READ_GRP}, {S_IWGRP, PLUGINSTAT_WRITE_GRP}, {S_IXGRP, PLUGINSTAT_EXECUTE_GRP},
        {S_IROTH, PLUGINSTAT_READ_OTH}, {S_IWOTH, PLUGINSTAT_WRITE_OTH}, {S_IXOTH, PLUGINSTAT_EXECUTE_OTH},
    };
    uint32_t flags = S_ISDIR(st.st_mode) ? uint32_t(PLUGINSTAT_DIRECTORY) : 0u;
    for (const Bit& b : kBits)
        if (st.st_mode & b.mode) flags |= b.flag;
    // The size is split into two 32-bit halves: 5368709120 bytes give sizeHigh 1 and sizeLow
    // 1073741824.
    const int64_t size = st.st_size;
    out->flags = flags;
    out->sizeHigh = int32_t(size >> 32);
    out->sizeLow = uint32_t(uint64_t(size));
    out->accessTime = uint32_t(st.st_atime);
    out->modifyTime = uint32_t(st.st_mtime);
    out->changeTime = uint32_t(st.st_ctime);
}

int CrtFStat(int fd, vcPluginStat* out) {
    if (!out) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    FillPluginStat(st, out);
    return 0;
}

int CrtStat(const char* path, vcPluginStat* out) {
    if (!out || !path) return -1;
    SystemName name(path);
    struct stat st {};
    if (stat(name.text, &st) != 0) return -1;
    FillPluginStat(st, out);
    return 0;
}

int CrtRename(const char* oldName, const char* newName) {
    if (!oldName || !newName) return -1;
    SystemName from(oldName), to(newName);
    return rename(from.text, to.text);
}

int CrtRemove(const char* name) {
    if (!name) return -1;
    SystemName system(name);
    return remove(system.text);
}

int CrtGetErrno() { return errno; }
// Returns the address so that the plugin can go on reading and writing errno through it. errno
// exists per thread, so the pointer refers to the calling thread's value.
int* CrtSetErrno(int value) {
    errno = value;
    return &errno;
}
FILE* CrtStdin() { return stdin; }
FILE* CrtStdout() { return stdout; }
FILE* CrtStderr() { return stderr; }
int* CrtErrnoAddress() { return &errno; }
