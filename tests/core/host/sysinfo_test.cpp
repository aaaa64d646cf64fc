/*
 * Checks the host's answers about time zone, dates, temporary files, random bytes, button texts
 * and the program's own location. The date and zone cases fix TZ, and where needed LC_ALL, through
 * an EnvGuard, so the expected texts do not depend on the machine. The temporary file test writes
 * its folder straight into the shared system info state and resets that state at the end.
 */
#include "core/host/sysinfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/host/program_path.h"
#include "platform/env_guard.h"
#include "support/paths.h"

// In TZ a positive offset lies west of UTC: "XYZ-5:30" is east, so -(5 * 60 + 30) = -330, and
// "ABC+3:45" gives 3 * 60 + 45 = 225. No zone here names a summer time, so daylight must change
// from -1 to 0.
TEST(SysInfo, TimeZoneToMinutesWest) {
    struct Case { const char* tz; int32_t minutes; };
    const Case cases[] = {
        {"UTC0", 0},
        {"XYZ-5:30", -330},  // +0530
        {"ABC-1", -60},      // +0100
        {"ABC+5", 300},      // -0500
        {"ABC+3:45", 225},
    };
    for (const Case& c : cases) {
        EnvGuard tz("TZ", c.tz);
        int daylight = -1;
        EXPECT_EQ(GetTimeZoneOffset(&daylight), c.minutes) << c.tz;
        EXPECT_EQ(daylight, 0) << c.tz;
    }
}

TEST(SysInfo, FormatDateTimeAtAFixedTime) {
    EnvGuard tz("TZ", "ABC-2");  // local = UTC + 2 h
    EnvGuard lang("LC_ALL", "C");
    // Two hours on, 22:13:20 becomes 00:13:20 of the next day, so the local modes give Wednesday
    // the 15th while DATETIME_UTC stays on the 14th.
    const time_t when = 1700000000;  // 2023-11-14 22:13:20 UTC, a Tuesday
    struct Case { int mode; const char* first; const char* second; };
    const Case cases[] = {
        {DATETIME_TIME, "00:13:20", ""},
        {DATETIME_WEEKDAY, "Wednesday", ""},
        {DATETIME_UTC, "11-14-2023", "22:13:20"},
        {DATETIME_LOCALDATE, "11/15/23", ""},
        {1, "", ""},
        {9, "", ""},
    };
    for (const Case& c : cases) {
        char first[64] = "", second[64] = "";
        FormatDateTimeAt(c.mode, when, first, sizeof first, second, sizeof second);
        EXPECT_STREQ(first, c.first) << c.mode;
        EXPECT_STREQ(second, c.second) << c.mode;
    }
}

TEST(SysInfo, DateFormattingLeavesTheProcessLocaleAlone) {
    setlocale(LC_ALL, "C");
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    std::string before = setlocale(LC_ALL, nullptr);
    char buf[64];
    FormatDateTime(DATETIME_LOCALDATE, buf, sizeof buf, nullptr, 0);
    FormatDateTime(DATETIME_WEEKDAY, buf, sizeof buf, nullptr, 0);
    EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), before);
}

TEST(SysInfo, MakeTempFileNameMakesDistinctFiles) {
    vctest::TempDir dir;
    ResetSysInfoState();
    snprintf(GetSysInfoState()->tempDirPath, sizeof GetSysInfoState()->tempDirPath, "%s", dir.path().c_str());
    char a[1024], b[1024];
    ASSERT_EQ(MakeTempFileName(a, sizeof a), 0);
    ASSERT_EQ(MakeTempFileName(b, sizeof b), 0);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(access(a, F_OK), 0);
    EXPECT_EQ(access(b, F_OK), 0);
    // rfind from position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(a).rfind(dir.path() + "/vellacort.", 0), 0u);

    // A name that would be cut is refused rather than made elsewhere.
    char small[20];
    // "/vellacort." alone takes 11 of the 20 bytes, before the folder and the distinct ending.
    EXPECT_EQ(MakeTempFileName(small, sizeof small), -1);
    ResetSysInfoState();
    EXPECT_STREQ(GetSysInfoState()->tempDirPath, "/tmp");
}

TEST(SysInfo, ReadRandomBytes) {
    unsigned char buf[64] = {};
    // A request for no bytes counts as success.
    EXPECT_EQ(ReadRandomBytes(buf, 0), 1);
    EXPECT_EQ(ReadRandomBytes(buf, sizeof buf), 1);
}

TEST(SysInfo, ParseButtonSet) {
    struct Case { const char* text; int32_t set; bool cleared; };
    const Case cases[] = {
        {"OK", 3, true}, {"ok|cancel", 0, true}, {"Yes|No", 1, true},
        {"YES|NO|CANCEL", 2, true}, {"Maybe|Never", -1, false},
    };
    for (const Case& c : cases) {
        const char* text = c.text;
        int32_t set = -1;
        ParseButtonSet(&text, &set);
        // A known set is matched in either case and clears the text pointer; an unknown one leaves
        // the text and ends with -1.
        EXPECT_EQ(set, c.set) << c.text;
        EXPECT_EQ(text == nullptr, c.cleared) << c.text;
    }
}

TEST(SysInfo, ProgramDirComesFromProc) {
    char path[4096], dir[4096];
    ASSERT_EQ(GetProgramDir(path, sizeof path, 1), 1);
    char expected[4096];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", expected, sizeof expected - 1);
    ASSERT_GT(n, 0);
    expected[n] = '\0';
    EXPECT_STREQ(path, expected);
    ASSERT_EQ(GetProgramDirPath(dir, sizeof dir, 1), 1);
    EXPECT_EQ(std::string(path).substr(0, std::strlen(dir)), std::string(dir));
    // The folder comes without a trailing slash, so the path goes on with one right there.
    EXPECT_EQ(path[std::strlen(dir)], '/');
    char tiny[4];
    // A buffer too small gives 0 and an empty string, not a cut path.
    EXPECT_EQ(GetProgramDir(tiny, sizeof tiny, 1), 0);
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(StartDirMonitor("/tmp", nullptr), 0);
}
