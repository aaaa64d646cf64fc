/*
 * Gathers small system services: time zone and date texts, temporary files, random bytes and
 * button-set names. The temporary-file functions share the directory held in sysInfoState, which
 * starts as /tmp and which callers can change through GetSysInfoState. CreateTempFile does the
 * work for named files and MakeTempFileName builds on it, while CreateUnnamedTempFile goes its own
 * way. Nothing here locks the shared state.
 */
#include "core/host/sysinfo.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host/created_files.h"
#include "core/host/host_path.h"
#include "core/runtime/memory.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"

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
    // The environment may name a locale that is not installed; the "C" locale then stands in.
    if (!envLocale) envLocale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    if (!envLocale) {
        buffer[0] = '\0';
        return;
    }
    const char* fmt = format ? format : nl_langinfo_l(D_FMT, envLocale);
    // When the text does not fit, strftime_l returns 0 and leaves the buffer's content
    // unspecified, so it is emptied.
    if (strftime_l(buffer, size, fmt, tm, envLocale) == 0) buffer[0] = '\0';
    freelocale(envLocale);
}

}  // namespace

vcSysInfoState* GetSysInfoState() { return &sysInfoState; }

void ResetSysInfoState() { sysInfoState = MakeInitialState(); }

// Minutes to add to local time to get UTC, so zones east of Greenwich are negative: "+0530" gives
// -330 and "-0800" gives 480.
int32_t GetTimeZoneOffset(int* daylight) {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[16];
    if (daylight) *daylight = local.tm_isdst > 0 ? 1 : 0;
    // The digits are read by position, so anything but a sign and four digits' length counts as no
    // offset.
    if (strftime(text, sizeof text, "%z", &local) != 5) return 0;
    int hours = (text[1] - '0') * 10 + (text[2] - '0');
    int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    int32_t offset = hours * 60 + minutes;
    return text[0] == '+' ? -offset : offset;
}

void FormatDateTime(int mode, char* buffer, size_t size, char* second, size_t secondSize) {
    FormatDateTimeAt(mode, time(nullptr), buffer, size, second, secondSize);
}

// An unknown mode leaves both buffers untouched, and only DATETIME_UTC fills `second`.
void FormatDateTimeAt(int mode, time_t when, char* buffer, size_t size, char* second, size_t secondSize) {
    struct tm tm;
    switch (mode) {
    case DATETIME_LOCALDATE:
        // FormatEnvTime may store a terminator at buffer[0], which needs at least one byte; the
        // snprintf cases accept a size of 0.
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
        // Month first: 5 March 2014 gives "03-05-2014".
        snprintf(buffer, size, "%.2d-%.2d-%d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
        if (second) snprintf(second, secondSize, "%.2d:%.2d:%.2d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    default:
        break;
    }
}

// Returns an open descriptor that the caller must close, with the file's name in `buffer`; on -1
// the buffer is not written.
int CreateTempFile(char* buffer, size_t size, const char* suffix) {
    static const char kTemplate[] = "vellacort.XXXXXX";
    if (!suffix) suffix = "";
    // A slash in the suffix would move the file out of the temporary directory.
    if (std::strchr(suffix, '/')) return -1;
    const char* dir = sysInfoState.tempDirPath[0] ? sysInfoState.tempDirPath : "/tmp";
    // Absolute, so the name stays right when the run changes its directory.
    char path[VC_HOST_PATH_SIZE] = "";
    if (!IsAbsolutePath(dir) && !ResolveHostPath(".", path, 0)) return -1;
    // Room for two separators and the terminator, which sizeof kTemplate includes. For "/tmp"
    // without a suffix that is 0 + 1 + 4 + 1 + 17 = 23, one more than the name takes.
    size_t need = std::strlen(path) + 1 + std::strlen(dir) + 1 + sizeof kTemplate + std::strlen(suffix);
    // A cut name would make mkostemps fail or name the wrong file.
    if (need > sizeof path || need > size) return -1;
    JoinPath(path, dir, sizeof path);
    JoinPath(path, kTemplate, sizeof path);
    AppendStringBounded(path, sizeof path, suffix);
    size_t len = std::strlen(path);
    size_t suffixLength = std::strlen(suffix);
    // The directory is in the program's encoding; the file is made under
    // its system name, whose six random characters (ASCII) are copied back.
    char* system = ConvertPathToSystem(path, 0);
    char* made = system ? system : path;
    int fd = mkostemps(made, static_cast<int>(suffixLength), O_CLOEXEC);
    // A file that cannot be recorded is removed at once, and the call fails.
    if (fd >= 0 && !RememberCreatedFile(made, fd)) {
        unlink(made);
        close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        if (system) {
            size_t madeLength = std::strlen(system);
            // Counted from the end, because conversion can change the length of the directory
            // part. With the suffix ".png" the six characters start ten before the end in both
            // names.
            std::memcpy(path + len - suffixLength - 6, system + madeLength - suffixLength - 6, 6);
        }
        CopyStringBounded(buffer, size, path);
    }
    FreeHostMem(system);
    return fd;
}

// The file lasts as long as its descriptor is open, so closing it is the only clean-up. It is
// readable and writable by its owner alone.
int CreateUnnamedTempFile() {
    const char* dir = sysInfoState.tempDirPath[0] ? sysInfoState.tempDirPath : "/tmp";
    char* system = ConvertPathToSystem(dir, 0);
    const char* path = system ? system : dir;
    int fd = open(path, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without O_TMPFILE: a name that goes at once.
        char made[VC_HOST_PATH_SIZE];
        const int n = std::snprintf(made, sizeof made, "%s/vellacort.XXXXXX", path);
        if (n > 0 && size_t(n) < sizeof made) fd = mkostemp(made, O_CLOEXEC);
        // On Linux an unlinked file stays usable through the open descriptor.
        if (fd >= 0) unlink(made);
    }
    FreeHostMem(system);
    return fd;
}

// The empty file stays on disk after the close, which keeps the name taken until the caller uses
// or removes it.
int MakeTempFileName(char* buffer, size_t size) {
    int fd = CreateTempFile(buffer, size, "");
    if (fd < 0) return -1;
    close(fd);
    return 0;
}

// Returns 1 only when the whole buffer was filled; after 0 it may hold part of the bytes. Short
// reads are continued from where they stopped.
int ReadRandomBytes(void* buffer, size_t length) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < length) {
        ssize_t n = read(fd, static_cast<char*>(buffer) + done, length - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return done == length ? 1 : 0;
}

// A match stores the set number and nulls the text, which tells the caller that no custom labels
// remain. Otherwise both stay as they were.
void ParseButtonSet(const char** text, int32_t* set) {
    static const struct { const char* text; int32_t set; } kSets[] = {
        {"OK", 3}, {"OK|Cancel", 0}, {"Yes|No", 1}, {"Yes|No|Cancel", 2},
    };
    if (!*text) return;
    for (const auto& s : kSets) {
        // The whole text must match, apart from case: "yes|no" gives 1, while "Yes" alone matches
        // nothing.
        if (strcasecmp(*text, s.text) == 0) {
            *set = s.set;
            *text = nullptr;
            return;
        }
    }
}

// Starts nothing and reports 0 for whatever path it gets, so StopDirMonitor has nothing to undo.
int StartDirMonitor(const char* /*path*/, void* /*userData*/) { return 0; }

void StopDirMonitor(void* /*monitor*/) {}
