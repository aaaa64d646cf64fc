/*
 * Converts dates between the fixed string form, vcDateFields, struct tm and seconds since 1970.
 * ReadDateFields picks numbers from fixed positions without judging them; IsValidDateTime does the
 * range check, which the conversions to struct tm rely on. From there mktime or timegm gives
 * seconds, and BreakDownTimestamp with FormatBrokenDownTime leads back to text. Day numbers and
 * weekdays use plain integer arithmetic and so do not depend on the time zone.
 */
#include "libs/system/dates.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host/host_stat.h"
#include "core/host/time.h"
#include "display/events/system_clock.h"

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int Lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Digits from s[pos] up to the first non-digit or the end; long runs stop
// growing so the value never overflows.
int64_t ReadNumber(const char* s, size_t length, size_t pos) {
    int64_t n = 0;
    for (size_t i = pos; i < length && s[i] >= '0' && s[i] <= '9'; ++i)
        if (n < 1000000000000000LL) n = n * 10 + (s[i] - '0');
    return n;
}

// Rounds down where C++ division rounds toward zero: -1 / 12 is 0 with a remainder and differing
// signs, so 1 is taken off and the result is -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeapYear(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// m must be 1..12, since it indexes the table.
int64_t DaysInMonth(int64_t y, int64_t m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// The fields are narrowed to int, so they should be range-checked first. tm_isdst stays 0 here;
// LocalFieldsToTimestamp sets it before calling mktime.
struct tm FieldsToTm(const vcDateFields& d) {
    struct tm t {};
    t.tm_year = static_cast<int>(d.year - 1900);
    t.tm_mon = static_cast<int>(d.mon - 1);
    t.tm_mday = static_cast<int>(d.mday);
    t.tm_hour = static_cast<int>(d.hour);
    t.tm_min = static_cast<int>(d.min);
    t.tm_sec = static_cast<int>(d.sec);
    return t;
}

// Past this no calendar year fits an int (about 31 million years).
constexpr double kTimestampLimit = 1e15;

}  // namespace

int MonthFromAbbreviation(const char* s) {
    for (int m = 0; m < 12; ++m) {
        const char* name = kMonths[m];
        if (Lower(s[0]) == Lower(name[0]) && Lower(s[1]) == Lower(name[1]) && Lower(s[2]) == Lower(name[2]))
            return m + 1;
    }
    return 0;
}

bool ReadDateFields(const char* s, size_t length, size_t wanted, vcDateFields* out) {
    // The exact length is what keeps every fixed position below inside the text. In '05-Mar-2024
    // 07:08:09' the day is at 0, month at 3, year at 7, hour at 12, minute at 15 and second at 18.
    if (length != wanted) return false;
    int month = MonthFromAbbreviation(s + 3);
    if (!month) return false;
    out->mday = ReadNumber(s, length, 0);
    out->mon = month;
    out->year = ReadNumber(s, length, 7);
    bool withTime = wanted == DATE_STRING_LENGTH;
    out->hour = withTime ? ReadNumber(s, length, 12) : 0;
    out->min = withTime ? ReadNumber(s, length, 15) : 0;
    out->sec = withTime ? ReadNumber(s, length, 18) : 0;
    return true;
}

bool IsValidDateTime(const vcDateFields& d) {
    // The month is checked before DaysInMonth uses it as an index.
    if (d.year < 1 || d.year > 2999 || d.mon < 1 || d.mon > 12) return false;
    if (d.mday < 1 || d.mday > DaysInMonth(d.year, d.mon)) return false;
    return d.hour >= 0 && d.hour <= 23 && d.min >= 0 && d.min <= 59 && d.sec >= 0 && d.sec <= 59;
}

vcErrorCode ParseValidDate(const char* s, size_t length, bool from1970, vcDateFields* out) {
    if (!ReadDateFields(s, length, DATE_STRING_LENGTH, out)) return ERR_INVALIDDATE;
    if (from1970 && out->year < 1970) return ERR_INVALIDDATE;
    return IsValidDateTime(*out) ? 0 : ERR_INVALIDDATE;
}

int64_t DayNumber(int64_t y, int64_t m, int64_t d) {
    // Counts years from March, so that a leap day is the last day of its year. March 2024 gives a
    // = 12, yy = 2024, mm = 0; January 2024 gives a = 10, yy = 2023, mm = 10. The term (306 * mm +
    // 5) / 10 is the number of days before month mm: 31 for April (mm = 1), 306 for January.
    int64_t a = m + 9;
    int64_t yy = y - 1 + FloorDiv(a, 12);
    int64_t mm = a - FloorDiv(a, 12) * 12;
    return 365 * yy + FloorDiv(yy, 4) - FloorDiv(yy, 100) + FloorDiv(yy, 400) + FloorDiv(306 * mm + 5, 10) + d - 1;
}

int Weekday(int64_t y, int64_t m, int64_t d) {
    // 1 January 1970 was a Thursday.
    int64_t days = DayNumber(y, m, d) - DayNumber(1970, 1, 1) + 4;
    // A remainder by floor division stays in 0..6 before 1970 too: for 27 December 1969 days is
    // -1, and -1 + 7 = 6, a Saturday.
    return static_cast<int>(days - FloorDiv(days, 7) * 7);
}

void FormatDateFields(char* buf, size_t size, const vcDateFields& d) {
    std::snprintf(buf, size, "%.2d-%s-%d %.2d:%.2d:%.2d", static_cast<int>(d.mday), kMonths[(d.mon - 1) % 12],
                  static_cast<int>(d.year), static_cast<int>(d.hour), static_cast<int>(d.min),
                  static_cast<int>(d.sec));
}

void FormatBrokenDownTime(char* buf, size_t size, const struct tm& t) {
    vcDateFields d = {t.tm_mday, t.tm_mon + 1, int64_t(t.tm_year) + 1900, t.tm_hour, t.tm_min, t.tm_sec};
    FormatDateFields(buf, size, d);
}

vcErrorCode LocalFieldsToTimestamp(const vcDateFields& d, int dst, time_t* out) {
    struct tm t = FieldsToTm(d);
    t.tm_isdst = dst;
    time_t value = mktime(&t);
    // mktime returns -1 on failure, but also for the last second before 1970 in UTC. Depending on
    // the zone, that moment falls in local year 1969 or 1970, so only in those years is -1
    // accepted as a time.
    if (value == static_cast<time_t>(-1) && !(d.year == 1969 || d.year == 1970)) return ERR_INVALIDDATE;
    *out = value;
    return 0;
}

time_t UtcFieldsToTimestamp(const vcDateFields& d) {
    struct tm t = FieldsToTm(d);
    return timegm(&t);
}

vcErrorCode BreakDownTimestamp(double seconds, bool local, struct tm* out) {
    // Tested before the cast, because converting a NaN or a double outside the range of time_t is
    // undefined.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= kTimestampLimit) return ERR_INTERNAL;
    time_t value = static_cast<time_t>(seconds);
    // Both functions return null when the year does not fit an int.
    if (!(local ? localtime_r(&value, out) : gmtime_r(&value, out))) return ERR_INTERNAL;
    return 0;
}

int32_t TimeZoneMinutesWest(time_t when, int* dst) {
    struct tm t {};
    localtime_r(&when, &t);
    if (dst) *dst = t.tm_isdst > 0 ? 1 : 0;
    char z[16] = "";
    strftime(z, sizeof z, "%z", &t);
    // Without a sign and four digits' worth of text the offset counts as 0; *dst has been set by
    // then.
    if ((z[0] != '+' && z[0] != '-') || std::strlen(z) < 5) return 0;
    int hhmm = std::atoi(z + 1);
    // The text is hhmm, not minutes: "+0530" reads as 530, giving 5 * 60 + 30 = 330 east, returned
    // as -330.
    int32_t east = (hhmm / 100) * 60 + hhmm % 100;
    return z[0] == '+' ? -east : east;
}

void GetCurrentDateText(char* buffer) {
    vcTimeVal now{};
    SystemClock().now(&now);
    time_t value = static_cast<time_t>(now.seconds);
    struct tm t {};
    localtime_r(&value, &t);
    FormatBrokenDownTime(buffer, DATE_TEXT_SIZE, t);
}

int ParseDateString(const char* text, vcTimeFields* fields) {
    size_t length = std::strlen(text);
    if (length != DATE_STRING_LENGTH) return 0;
    // Relies on the length check above, as it indexes up to position 17.
    if (text[2] != '-' || text[6] != '-' || text[14] != ':' || text[17] != ':') return 0;
    vcDateFields d;
    if (!ReadDateFields(text, length, DATE_STRING_LENGTH, &d)) return 0;
    // ReadNumber never gives a negative number, so upper bounds are enough for the time. The day
    // is not matched against its month: 31-Feb passes.
    if (d.mday < 1 || d.mday > 31 || d.hour > 23 || d.min > 59 || d.sec > 59) return 0;
    fields->seconds = static_cast<uint32_t>(d.sec);
    fields->minutes = static_cast<uint32_t>(d.min);
    fields->hours = static_cast<uint32_t>(d.hour);
    fields->day = static_cast<uint32_t>(d.mday);
    fields->month = static_cast<uint32_t>(d.mon - 1);
    fields->year = static_cast<uint32_t>(d.year);
    return 1;
}
