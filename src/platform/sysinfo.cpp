/*
 * Wraps small system services: time zone and date texts, temporary file names, random bytes and
 * button sets. The date functions end in FormatDateTimeAt, which goes through a private locale
 * object for the texts that depend on language. The one piece of shared state is the temporary
 * directory, which callers reach through GetSysInfoState and MakeTempFileName reads on each call.
 */
#include "platform/sysinfo.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"
#include "platform/host_path.h"
#include "platform/memory.h"

namespace {

vcSysInfoState MakeInitialState() {
    vcSysInfoState state{};
    CopyStringBounded(state.tempDirPath, sizeof state.tempDirPath, "/tmp");
    return state;
}

vcSysInfoState sysInfoState = MakeInitialState();

// Formats with the LC_TIME of the environment in a private locale object, so
// the process locale (and other threads) never see a switch.
void FormatEnvTime(const char* format, const struct tm* tm, char* buffer, size_t size) {
    locale_t envLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    // The environment may name a locale that is not installed; "C" then stands in, and an empty
    // text is the last resort.
    if (!envLocale) envLocale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    if (!envLocale) {
        buffer[0] = '\0';
        return;
    }
    const char* fmt = format ? format : nl_langinfo_l(D_FMT, envLocale);
    // On a result of 0 strftime leaves the buffer's contents undefined, so it is made an empty
    // string. This needs room for at least one byte, which the callers check.
    if (strftime_l(buffer, size, fmt, tm, envLocale) == 0) buffer[0] = '\0';
    freelocale(envLocale);
}

}  // namespace

vcSysInfoState* GetSysInfoState() { return &sysInfoState; }

void ResetSysInfoState() { sysInfoState = MakeInitialState(); }

int32_t GetTimeZoneOffset(int* daylight) {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[16];
    if (daylight) *daylight = local.tm_isdst > 0 ? 1 : 0;
    // A sign and four digits make 5 characters; anything else counts as no offset.
    if (strftime(text, sizeof text, "%z", &local) != 5) return 0;
    int hours = (text[1] - '0') * 10 + (text[2] - '0');
    int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    // "+0530" gives 5 * 60 + 30 = 330, returned as -330 because the result counts minutes west.
    int32_t offset = hours * 60 + minutes;
    return text[0] == '+' ? -offset : offset;
}

void FormatDateTime(int mode, char* buffer, size_t size, char* second, size_t secondSize) {
    FormatDateTimeAt(mode, time(nullptr), buffer, size, second, secondSize);
}

void FormatDateTimeAt(int mode, time_t when, char* buffer, size_t size, char* second, size_t secondSize) {
    struct tm tm;
    switch (mode) {
    case DATETIME_LOCALDATE:
        // FormatEnvTime may write a terminator even when it fails, so size 0 must stop here;
        // snprintf in the other modes accepts it.
        if (size == 0) return;
        localtime_r(&when, &tm);
        FormatEnvTime(nullptr, &tm, buffer, size);
        break;
    case DATETIME_TIME:
        localtime_r(&when, &tm);
        snprintf(buffer, size, "%.2d:%.2d:%.2d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    case DATETIME_WEEKDAY:
        if (size == 0) return;
        localtime_r(&when, &tm);
        FormatEnvTime("%A", &tm, buffer, size);
        break;
    case DATETIME_UTC:
        gmtime_r(&when, &tm);
        // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
        snprintf(buffer, size, "%.2d-%.2d-%d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
        if (second) snprintf(second, secondSize, "%.2d:%.2d:%.2d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    default:
        break;
    }
}

int MakeTempFileName(char* buffer, size_t size) {
    static const char kTemplate[] = "vellacort.XXXXXX";
    if (!CopyStringBounded(buffer, size, sysInfoState.tempDirPath)) return -1;
    if (!JoinPath(buffer, kTemplate, size)) return -1;
    // The template has 16 characters: in "/tmp/vellacort.XXXXXX", 21 long, the comparison starts
    // at offset 5.
    size_t len = std::strlen(buffer);
    // A cut template would make mkstemp fail or name the wrong file.
    if (len < sizeof kTemplate - 1 || std::strcmp(buffer + len - (sizeof kTemplate - 1), kTemplate) != 0) return -1;
    // The directory is in the program's encoding; the file is made under
    // its system name, whose last six characters (ASCII) are copied back.
    char* system = ConvertPathToSystem(buffer, 0);
    // Without a converted name mkostemp edits the buffer itself, and nothing has to be copied
    // back.
    char* made = system ? system : buffer;
    int fd = mkostemp(made, O_CLOEXEC);
    if (fd >= 0) {
        // Only the descriptor is closed; the empty file stays and keeps the name taken.
        close(fd);
        if (system) std::memcpy(buffer + len - 6, system + std::strlen(system) - 6, 6);
    }
    FreeHostMem(system);
    return fd >= 0 ? 0 : -1;
}

int ReadRandomBytes(void* buffer, size_t length) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < length) {
        ssize_t n = read(fd, static_cast<char*>(buffer) + done, length - done);
        // An error or end of file stops the loop, and the short count then gives 0 with the buffer
        // perhaps partly filled.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return done == length ? 1 : 0;
}

void ParseButtonSet(const char** text, int32_t* set) {
    static const struct { const char* text; int32_t set; } kSets[] = {
        {"OK", 3}, {"OK|Cancel", 0}, {"Yes|No", 1}, {"Yes|No|Cancel", 2},
    };
    if (!*text) return;
    for (const auto& s : kSets) {
        // The whole text must match, so "Yes|No" does not catch "Yes|No|Cancel" and the order of
        // the rows does not matter.
        if (strcasecmp(*text, s.text) == 0) {
            *set = s.set;
            *text = nullptr;
            return;
        }
    }
}

int StartDirMonitor(const char* /*path*/, void* /*userData*/) { return 0; }

void StopDirMonitor(void* /*monitor*/) {}
