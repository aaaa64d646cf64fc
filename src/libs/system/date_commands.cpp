// Date and time commands: thin handlers over dates.h; the clock is the
// system clock seam.
#include <clocale>
#include <cmath>
#include <cstring>
#include <ctime>
#include <locale.h>

#include "core/host/time.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/switch_arg.h"
#include "display/events/system_clock.h"
#include "libs/system/dates.h"
#include "libs/system/system_commands.h"
#include "libs/system/system_library.h"

namespace {

// What CmdGetDateNum can be asked for.
enum : int32_t { DATEYEAR = 0, DATEMONTH = 1, DATEDAY = 2, DATETIME = 3 };
// What CmdGetDate can be asked for: the environment's own date format, the fixed date string in
// local time, or the same string in UTC.
enum : int32_t { DATELOCALNATIVE = 0, DATELOCAL = 1, DATEUTC = 2 };

// The whole seconds of the system clock seam; any fraction is dropped.
time_t NowSeconds() {
    vcTimeVal now{};
    SystemClock().now(&now);
    return static_cast<time_t>(now.seconds);
}

// Each call reads the clock again, so a caller that combines several fields must take them from
// one returned copy, or they could straddle a change of second.
struct tm LocalNow() {
    time_t now = NowSeconds();
    struct tm t {};
    localtime_r(&now, &t);
    return t;
}

// strftime with the whole locale taken from the environment for this one
// call (the program's own locale stays as it is).
void FormatWithEnvironmentLocale(char* buf, size_t size, const char* format, const struct tm& t) {
    // The empty name makes newlocale read the environment. It fails when the environment names a
    // locale that is not installed, and the "C" locale then stands in.
    locale_t env = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!env) env = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // When strftime_l returns 0 the buffer contents are undefined, so the text is emptied
    // explicitly.
    if (!env || strftime_l(buf, size, format, &t, env) == 0) buf[0] = '\0';
    if (env) freelocale(env);
}

int PushDate(vcState* L, const struct tm& t) {
    char text[64];
    FormatBrokenDownTime(text, sizeof text, t);
    PushString(L, text);
    return 1;
}

// Expects the table on top of the stack: with key and value pushed above it, it sits at -3.
// CmdParseDate relies on the table being on top again afterwards.
void SetNumberField(vcState* L, const char* key, double value) {
    PushString(L, key);
    PushNumber(L, value);
    SetTableRaw(L, -3);
}

// A present (non-Nil) number field of the table at index 1.
bool ReadDateField(vcState* L, const char* key, int64_t* out) {
    PushString(L, key);
    GetTable(L, 1);
    bool present = GetValueType(L, -1) != VMT_NIL;
    // Saturating keeps a huge number out of range instead of letting it wrap into a valid one: a
    // year of 1e12 becomes 2147483647, which IsValidDateTime refuses. An absent field leaves *out
    // untouched.
    if (present) *out = ToInt32Saturated(CheckNumberField(L, -1, key));
    // Drops the fetched value so that the stack is as it was before the key was pushed.
    SetStackTop(L, -2);
    return present;
}

const char* DateArg(vcState* L, int index, size_t* length) { return CheckLString(L, index, length); }

}  // namespace

int CmdGetDate(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    int32_t kind = OptInteger(L, 1, DATELOCALNATIVE);
    if (kind == DATELOCAL) {
        char text[DATE_TEXT_SIZE];
        GetCurrentDateText(text);
        PushString(L, text);
        return 1;
    }
    if (kind == DATEUTC) {
        time_t now = NowSeconds();
        struct tm t {};
        gmtime_r(&now, &t);
        return PushDate(L, t);
    }
    // Any other kind is an error here, unlike in CmdGetDateNum, which answers 0.
    if (kind != DATELOCALNATIVE) return ERR_WRONGUSAGE;
    char text[256];
    FormatWithEnvironmentLocale(text, sizeof text, "%x", LocalNow());
    PushString(L, text);
    return 1;
}

int CmdGetTime(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    // The argument is optional, so the stack top is tested before ArgIsTrue looks at it; absent
    // means hours and minutes only.
    bool seconds = GetStackTop(L) >= 1 && ArgIsTrue(L, 1);
    char text[16];
    struct tm t = LocalNow();
    strftime(text, sizeof text, seconds ? "%H:%M:%S" : "%H:%M", &t);
    PushString(L, text);
    return 1;
}

int CmdGetWeekday(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    char text[256];
    FormatWithEnvironmentLocale(text, sizeof text, "%A", LocalNow());
    PushString(L, text);
    return 1;
}

int CmdGetDateNum(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    int32_t kind = static_cast<int32_t>(CheckInteger(L, 1));
    struct tm t = LocalNow();
    double value = 0;
    switch (kind) {
    // struct tm counts years from 1900 and months from 0, hence the added 1900 and 1.
    case DATEYEAR: value = t.tm_year + 1900; break;
    case DATEMONTH: value = t.tm_mon + 1; break;
    case DATEDAY: value = t.tm_mday; break;
    // Packs the time as decimal hhmmss: 09:05:07 gives 90000 + 500 + 7 = 90507, without a leading
    // zero.
    case DATETIME: value = t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec; break;
    default: break;
    }
    PushNumber(L, value);
    return 1;
}

int CmdGetTimestamp(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    bool absolute = GetStackTop(L) >= 1 && ArgIsTrue(L, 1);
    double now = SystemClockSeconds();
    // By default the result counts from the start time; CmdTimestampToDate adds that start time
    // back in its own default mode, so the two must stay in step.
    PushNumber(L, absolute ? now : now - SystemClock().startTime());
    return 1;
}

int CmdGetTimeZone(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    int dst = 0;
    // TimeZoneMinutesWest also fills dst, so this call has to come before dst is pushed.
    PushNumber(L, TimeZoneMinutesWest(NowSeconds(), &dst));
    PushNumber(L, dst);
    return 2;
}

int CmdMakeDate(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    CheckTable(L, 1);
    vcDateFields d{};
    // All six fields are required; reading stops at the first one that is missing.
    if (!ReadDateField(L, "mday", &d.mday) || !ReadDateField(L, "mon", &d.mon) ||
        !ReadDateField(L, "year", &d.year) || !ReadDateField(L, "hour", &d.hour) ||
        !ReadDateField(L, "min", &d.min) || !ReadDateField(L, "sec", &d.sec))
        return ERR_WRONGUSAGE;
    // The check must precede the formatting, which uses the month as an index into the name table.
    if (!IsValidDateTime(d)) return ERR_INVALIDDATE;
    char text[64];
    FormatDateFields(text, sizeof text, d);
    PushString(L, text);
    return 1;
}

int CmdParseDate(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    size_t length = 0;
    const char* s = DateArg(L, 1, &length);
    vcDateFields d;
    if (!ReadDateFields(s, length, DATE_STRING_LENGTH, &d)) return ERR_INVALIDDATE;
    NewTable(L);
    SetNumberField(L, "mday", static_cast<double>(d.mday));
    SetNumberField(L, "mon", static_cast<double>(d.mon));
    SetNumberField(L, "year", static_cast<double>(d.year));
    SetNumberField(L, "hour", static_cast<double>(d.hour));
    SetNumberField(L, "min", static_cast<double>(d.min));
    SetNumberField(L, "sec", static_cast<double>(d.sec));
    SetNumberField(L, "wday", Weekday(d.year, d.mon, d.mday));
    // Counts from 0: 1 January gives 0, and 1 March 2023 gives 31 + 28 = 59.
    SetNumberField(L, "yday", static_cast<double>(DayNumber(d.year, d.mon, d.mday) - DayNumber(d.year, 1, 1)));
    return 1;
}

int CmdValidateDate(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    size_t length = 0;
    const char* s = DateArg(L, 1, &length);
    vcDateFields d;
    // An invalid date is a normal answer of 0 here, not a script error. Passing false also admits
    // years before 1970.
    PushNumber(L, ParseValidDate(s, length, false, &d) == 0 ? 1 : 0);
    return 1;
}

int CmdCompareDates(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    size_t la = 0, lb = 0;
    const char* a = DateArg(L, 1, &la);
    const char* b = DateArg(L, 2, &lb);
    bool dateOnly = GetStackTop(L) >= 3 && ArgIsTrue(L, 3);
    // Date-only mode changes the accepted length as well as the comparison: both texts must then
    // be exactly 11 characters, and a full date string is refused.
    size_t wanted = dateOnly ? DATE_ONLY_LENGTH : DATE_STRING_LENGTH;
    vcDateFields x, y;
    if (!ReadDateFields(a, la, wanted, &x) || !ReadDateFields(b, lb, wanted, &y)) return ERR_INVALIDDATE;
    // Ordered from year down to second, so the first difference decides. The result is 0 for
    // equal, 1 when the first date is later and 2 when the second is: 01-Feb-2024 against
    // 31-Jan-2024 has equal years, then month 2 > 1, giving 1.
    const int64_t xs[6] = {x.year, x.mon, x.mday, x.hour, x.min, x.sec};
    const int64_t ys[6] = {y.year, y.mon, y.mday, y.hour, y.min, y.sec};
    int result = 0;
    for (int i = 0; i < (dateOnly ? 3 : 6) && result == 0; ++i)
        if (xs[i] != ys[i]) result = xs[i] > ys[i] ? 1 : 2;
    PushNumber(L, result);
    return 1;
}

// A local date in argument 1 with the daylight-saving choice of argument 2,
// as seconds since 1970.
static vcErrorCode LocalDateArgToTimestamp(vcState* L, time_t* value) {
    size_t length = 0;
    const char* s = DateArg(L, 1, &length);
    int32_t dst = OptInteger(L, 2, -1);
    vcDateFields d;
    if (vcErrorCode err = ParseValidDate(s, length, true, &d)) return err;
    return LocalFieldsToTimestamp(d, dst, value);
}

int CmdDateToTimestamp(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    time_t value = 0;
    if (vcErrorCode err = LocalDateArgToTimestamp(L, &value)) return err;
    PushNumber(L, static_cast<double>(value));
    return 1;
}

int CmdTimestampToDate(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    double seconds = CheckNumber(L, 1);
    bool utc = GetStackTop(L) >= 2 && ArgIsTrue(L, 2);
    if (!utc) {
        // Relative to the start; local time is UTC shifted by the offset.
        seconds += SystemClock().startTime();
        // The offset is the one in force now, in minutes west: two hours east of Greenwich it is
        // -120, so 7200 seconds are added. NaN and infinities are left for BreakDownTimestamp to
        // refuse.
        if (std::isfinite(seconds)) seconds -= TimeZoneMinutesWest(NowSeconds(), nullptr) * 60.0;
    }
    struct tm t {};
    // Broken down as UTC in both modes, because local time has already been shifted; passing true
    // would apply the zone twice.
    if (vcErrorCode err = BreakDownTimestamp(seconds, false, &t)) return err;
    return PushDate(L, t);
}

int CmdDateToUTC(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    time_t value = 0;
    if (vcErrorCode err = LocalDateArgToTimestamp(L, &value)) return err;
    struct tm t {};
    // The local date is now seconds since 1970, which are independent of the zone, so breaking
    // them down as UTC completes the conversion.
    if (vcErrorCode err = BreakDownTimestamp(static_cast<double>(value), false, &t)) return err;
    return PushDate(L, t);
}

int CmdUTCToDate(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    size_t length = 0;
    const char* s = DateArg(L, 1, &length);
    vcDateFields d;
    if (vcErrorCode err = ParseValidDate(s, length, true, &d)) return err;
    struct tm t {};
    // The mirror image of CmdDateToUTC: the fields are read as UTC and the seconds broken down as
    // local time.
    if (vcErrorCode err = BreakDownTimestamp(static_cast<double>(UtcFieldsToTimestamp(d)), true, &t)) return err;
    return PushDate(L, t);
}
