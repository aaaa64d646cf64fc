// Small system services: time zone, date and time texts, temporary file
// names, random bytes, requester button sets, directory monitoring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// Minutes west of UTC from the local time's "%z" (+0100 gives -60, -0500
// gives 300); *daylight is 1 while daylight-saving time is in effect.
int32_t GetTimeZoneOffset(int* daylight);

enum {
    DATETIME_LOCALDATE = 0,  // the environment's date format
    DATETIME_TIME = 2,       // local "hh:mm:ss"
    DATETIME_WEEKDAY = 3,    // full weekday name in the environment's language
    DATETIME_UTC = 4,        // UTC "mm-dd-yyyy" and, in the second buffer, "hh:mm:ss"
};
// From the current time; modes 1 and unknown modes write nothing. Texts are
// cut to the buffer sizes.
void FormatDateTime(int mode, char* buffer, size_t size, char* second, size_t secondSize);
// The same at a given time (tests, and callers with their own clock).
void FormatDateTimeAt(int mode, time_t when, char* buffer, size_t size, char* second, size_t secondSize);

// Creates a new, empty file "vellacort.XXXXXX" + suffix in the temporary
// directory, exclusively, mode 0600, and leaves its absolute name in the
// buffer. Returns the descriptor (read and write, close-on-exec), or -1 when
// no file could be made (also when the name would not fit). Write and read
// it through the descriptor: the directory may be shared. The file is
// remembered (created_files.h), so its name opens this file or nothing.
int CreateTempFile(char* buffer, size_t size, const char* suffix);
// The same, closed: 0, or -1.
int MakeTempFileName(char* buffer, size_t size);
// A new file in the temporary directory that has no name (O_TMPFILE, or
// removed right after it was made), so nothing is left when it closes or
// the run ends: its descriptor (read and write, close-on-exec), or -1.
int CreateUnnamedTempFile();
// 1 when exactly `length` bytes came from /dev/urandom.
int ReadRandomBytes(void* buffer, size_t length);

// "OK" gives 3, "OK|Cancel" 0, "Yes|No" 1, "Yes|No|Cancel" 2 (any case) and
// clears *text to null; other texts (custom buttons) stay, *set untouched.
void ParseButtonSet(const char** text, int32_t* set);

// Directory monitoring is not available here: 0 (callers report
// ERR_MONITORDIR).
int StartDirMonitor(const char* path, void* userData);
void StopDirMonitor(void* monitor);

// The directory of temporary files: the TEMPDIR option, default "/tmp".
struct vcSysInfoState {
    char tempDirPath[1024];
};
vcSysInfoState* GetSysInfoState();
void ResetSysInfoState();
