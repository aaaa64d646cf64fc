// Date strings: reading, checking, making and comparing them, the clock
// commands on the fake clock, and conversions under three time zones
// checked against Debian's python3 datetime.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <sstream>

#include "core/host/host_stat.h"
#include "libs/system/dates.h"
#include "libs/system/system_fixture.h"
#include "plugins/base_table.h"
#include "support/python.h"

namespace systest {
namespace {

// Sets an environment variable while it lives (TZ, LC_ALL).
class ScopedEnv {
public:
    // The old value is copied into old_ because the setenv below may invalidate the pointer getenv
    // returned. had_ tells a variable that was unset from one set to an empty string. The name is
    // kept as a bare pointer, so it must outlive the object, as the literals passed here do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value, 1);
        // The C library takes up a changed TZ for local time only when the zone is read again, so
        // both ends of the scope call tzset.
        tzset();
    }
    // Puts back the saved value, or removes the variable if there was none. Nested scopes on one
    // variable unwind in reverse order, each restoring what it found.
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
        tzset();
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class Dates : public SystemTest {
public:
    Kept DateTable(std::vector<std::pair<const char*, double>> fields) { return Options(fields); }
    // Turns a failure into text such as "error 5", so a comparison with an expected date fails
    // readably instead of reading a result the command did not leave.
    std::string Text(const char* command, const std::vector<Arg>& args) {
        vcErrorCode err = Call(command, args);
        if (err) return "error " + std::to_string(err);
        return Str(1);
    }
};

TEST_F(Dates, ParseDateGivesTheNumbersAndTheDay) {
    struct Case {
        const char* date;
        const char* fields;  // mday mon year hour min sec wday yday
    };
    // wday counts from Sunday as 0 and yday from 0. 1 March 2100 is day 31 + 28 = 59, as 2100 is
    // no leap year, while 31 December 2024 is day 365 of a leap year. Day 99 of January gives yday
    // 98, and since 98 is 14 whole weeks it falls on a Saturday (6) like 1 January 2000.
    const Case cases[] = {
        {"01-Mar-2100 00:00:00", "1 3 2100 0 0 0 1 59"},
        {"01-Jan-2024 00:00:00", "1 1 2024 0 0 0 1 0"},
        {"31-Dec-2024 23:59:58", "31 12 2024 23 59 58 2 365"},
        {"29-feb-2000 12:30:45", "29 2 2000 12 30 45 2 59"},
        // Read as they stand, without range checks.
        {"99-Jan-2000 77:88:99", "99 1 2000 77 88 99 6 98"},
    };
    for (const Case& c : cases) {
        Ok("parsedate", {c.date});
        std::string got;
        // The keys must stay in the order of the numbers in Case::fields, since the values are
        // joined with single spaces and compared as one string.
        for (const char* key : {"mday", "mon", "year", "hour", "min", "sec", "wday", "yday"})
            got += (got.empty() ? "" : " ") + FieldText(1, key);
        EXPECT_EQ(got, c.fields) << c.date;
    }
    // Ranges are not checked, but the form is: missing seconds and an unknown month name are both
    // refused.
    EXPECT_EQ(Call("parsedate", {"01-Mar-2100 00:00"}), ERR_INVALIDDATE);
    EXPECT_EQ(Call("parsedate", {"01-Mrz-2100 00:00:00"}), ERR_INVALIDDATE);
}

TEST_F(Dates, MakeValidateAndCompare) {
    // A missing field is wrong usage, while a value out of range is an invalid date. makedate
    // writes year 999 with three digits, a form validatedate refuses because it wants four.
    // comparedates answers 0 for equal, 1 when the first date is later and 2 when the second is.
    // With a third argument of 1 it takes dates without a time, and each mode refuses the other's
    // form.
    RunCases({
        {"makedate", {DateTable({{"mday", 29}, {"mon", 2}, {"year", 2024}, {"hour", 12}, {"min", 0}, {"sec", 0}})},
         {"29-Feb-2024 12:00:00"}},
        {"makedate", {DateTable({{"mday", 29}, {"mon", 2}, {"year", 2023}, {"hour", 12}, {"min", 0}, {"sec", 0}})},
         {Err{ERR_INVALIDDATE}}},
        {"makedate", {DateTable({{"mday", 1}, {"mon", 1}, {"year", 2023}, {"hour", 24}, {"min", 0}, {"sec", 0}})},
         {Err{ERR_INVALIDDATE}}},
        {"makedate", {DateTable({{"mday", 1}, {"mon", 1}, {"year", 999}, {"hour", 1}, {"min", 2}, {"sec", 3}})},
         {"01-Jan-999 01:02:03"}},
        {"makedate", {DateTable({{"mday", 1}, {"mon", 1}, {"year", 2023}, {"hour", 1}, {"min", 2}})},
         {Err{ERR_WRONGUSAGE}}},
        {"validatedate", {"01-jan-2000 00:00:00"}, {1}},
        {"validatedate", {"1-Jan-2000 00:00:00"}, {0}},
        {"validatedate", {"31-Apr-2000 10:00:00"}, {0}},
        {"validatedate", {"29-Feb-1900 10:00:00"}, {0}},
        {"validatedate", {"29-Feb-2000 10:00:00"}, {1}},
        {"validatedate", {"01-Jan-0999 00:00:00"}, {1}},
        {"validatedate", {"01-Jan-999 00:00:00"}, {0}},
        {"validatedate", {"01-Jan-2000 00:60:00"}, {0}},
        {"comparedates", {"02-Jan-2020 00:00:00", "01-Jan-2020 23:59:59"}, {1}},
        {"comparedates", {"01-Jan-2020 23:59:59", "02-Jan-2020 00:00:00"}, {2}},
        {"comparedates", {"01-Jan-2020 23:59:59", "01-jan-2020 23:59:59"}, {0}},
        {"comparedates", {"01-Feb-2020", "02-Jan-2020", 1}, {1}},
        {"comparedates", {"02-Jan-2020", "02-Jan-2020", 1}, {0}},
        {"comparedates", {"02-Jan-2020 10:00:00", "02-Jan-2020 11:00:00", 1}, {Err{ERR_INVALIDDATE}}},
        {"comparedates", {"02-Jan-2020", "02-Jan-2020"}, {Err{ERR_INVALIDDATE}}},
        {"comparedates", {"02-Xyz-2020 00:00:00", "02-Jan-2020 00:00:00"}, {Err{ERR_INVALIDDATE}}},
    });
}

TEST_F(Dates, ConversionsRefuseYearsBefore1970AndBadTimestamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The year limit belongs to the conversions: 01-Jan-0999 passes validatedate but not
    // utctodate. 1e300 is finite yet far beyond any date, so a check for NaN and infinity alone
    // would not cover it. Timestamp 0 with the flag 1 is the lowest value accepted here, and its
    // text is in UTC, so this test needs no fixed zone.
    RunCases({
        {"datetotimestamp", {"01-Jan-1969 00:00:00"}, {Err{ERR_INVALIDDATE}}},
        {"datetoutc", {"31-Dec-1969 23:59:59"}, {Err{ERR_INVALIDDATE}}},
        {"utctodate", {"01-Jan-0999 00:00:00"}, {Err{ERR_INVALIDDATE}}},
        {"datetotimestamp", {"31-Apr-2000 10:00:00"}, {Err{ERR_INVALIDDATE}}},
        {"timestamptodate", {nan, 1}, {Err{ERR_INTERNAL}}},
        {"timestamptodate", {inf, 1}, {Err{ERR_INTERNAL}}},
        {"timestamptodate", {-inf}, {Err{ERR_INTERNAL}}},
        {"timestamptodate", {1e300, 1}, {Err{ERR_INTERNAL}}},
        {"timestamptodate", {0, 1}, {"01-Jan-1970 00:00:00"}},
        {"getdate", {5}, {Err{ERR_WRONGUSAGE}}},
    });
}

TEST_F(Dates, ClockCommandsReadTheClock) {
    // The expected hours hold only in UTC, and the short date and the weekday name are those of
    // the C locale.
    ScopedEnv tz("TZ", "UTC");
    ScopedEnv locale("LC_ALL", "C");
    // 1000000 seconds after 1970 began: Monday 12 January 1970, 13:46:40.
    RunCases({
        {"getdate", {1}, {"12-Jan-1970 13:46:40"}},
        {"getdate", {2}, {"12-Jan-1970 13:46:40"}},
        {"getdate", {}, {"01/12/70"}},
        {"gettime", {}, {"13:46"}},
        {"gettime", {1}, {"13:46:40"}},
        {"getweekday", {}, {"Monday"}},
        {"getdatenum", {0}, {1970}},
        {"getdatenum", {1}, {1}},
        {"getdatenum", {2}, {12}},
        {"getdatenum", {3}, {134640}},
        {"getdatenum", {7}, {0}},
        {"gettimestamp", {}, {0}},
        {"gettimezone", {}, {0, 0}},
    });
    // The step is in milliseconds: 1500 moves the relative timestamp from 0 to 1.5. Without an
    // argument gettimestamp counts from the fixture's starting moment, with 1 it counts from 1970,
    // hence 1000000 + 1.5.
    FakeClock::Advance(1500);
    ExpectResults(Call("gettimestamp"), {1.5}, "relative");
    ExpectResults(Call("gettimestamp", {1}), {1000001.5}, "absolute");
    // Without the flag the timestamp is relative, so 1.5 means 1000001.5 seconds after 1970; the
    // half second is dropped and the text ends in :41.
    ExpectResults(Call("timestamptodate", {1.5}), {"12-Jan-1970 13:46:41"}, "relative date");

    char text[DATE_TEXT_SIZE];
    // The compiler cannot check this cast, so the signature written here must match the function
    // in the slot. The caller supplies the buffer.
    reinterpret_cast<void (*)(char*)>(GetAPIBase()->sysBase[SYSSLOT_GETCURRENTDATETEXT])(text);
    EXPECT_STREQ(text, "12-Jan-1970 13:46:41");
}

TEST_F(Dates, ParseDateStringChecksItsForm) {
    struct Case {
        const char* text;
        int ok;
        vcTimeFields fields;
    };
    // The fields run from seconds up to the year, and the month counts from 0, so January is 0 and
    // December 11, unlike parsedate's mon. Day 32 and hour 24 are refused here, where parsedate
    // would take them as they stand.
    const Case cases[] = {
        {"12-Jan-1970 13:46:40", 1, {40, 46, 13, 12, 0, 1970}},
        {"31-dec-2999 23:59:59", 1, {59, 59, 23, 31, 11, 2999}},
        {"12/Jan/1970 13:46:40", 0, {}},
        {"32-Jan-1970 13:46:40", 0, {}},
        {"12-Jan-1970 24:00:00", 0, {}},
        {"12-Jan-1970 13:46", 0, {}},
    };
    for (const Case& c : cases) {
        vcTimeFields got{};
        EXPECT_EQ(ParseDateString(c.text, &got), c.ok) << c.text;
        // After a refusal only the return value is checked; the contents of got are left open.
        if (!c.ok) continue;
        EXPECT_EQ(got.seconds, c.fields.seconds);
        EXPECT_EQ(got.minutes, c.fields.minutes);
        EXPECT_EQ(got.hours, c.fields.hours);
        EXPECT_EQ(got.day, c.fields.day);
        EXPECT_EQ(got.month, c.fields.month);
        EXPECT_EQ(got.year, c.fields.year);
    }
}

// Expected conversions from python3: for each date its timestamp as local
// time, that moment in UTC, and the date taken as UTC shown in local time;
// then the zone at the clock's time (minutes west, daylight saving).
const char* kPythonConversions = R"(
import sys, time
from datetime import datetime, timezone
FORMAT = '%d-%b-%Y %H:%M:%S'
now = float(sys.argv[1])
for text in sys.argv[2:]:
    local = datetime.strptime(text, FORMAT)
    ts = int(local.timestamp())
    print(ts)
    print(datetime.fromtimestamp(ts, timezone.utc).strftime(FORMAT))
    print(local.replace(tzinfo=timezone.utc).astimezone().strftime(FORMAT))
zone = datetime.fromtimestamp(now).astimezone()
print(int(-zone.utcoffset().total_seconds() // 60))
print(1 if time.localtime(now).tm_isdst > 0 else 0)
)";

TEST_F(Dates, ConversionsMatchPythonInThreeZones) {
    // Midnight on 01-Jan-1970 in Kolkata is timestamp -19800, or 31-Dec-1969 18:30:00 in UTC. The
    // year limit thus applies to the date given, not to the result. The year 2999 needs timestamps
    // wider than 32 bits.
    const std::vector<std::string> dates = {"01-Jan-2024 12:00:00", "15-Jul-2024 08:30:00", "29-Feb-2000 23:59:59",
                                            "01-Jan-1970 00:00:00", "31-Dec-2999 23:59:59"};
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
        // Set before Python runs, so that the script and the commands work in the same zone.
        ScopedEnv tz("TZ", zone);
        // The first time lies in January 1970 and the second in July 2024, so New York is seen
        // once in standard time and once in daylight saving time.
        for (uint32_t now : {1000000u, 1720000000u}) {
            FakeClock::now = {now, 0};
            std::vector<std::string> args = {std::to_string(now)};
            // The script takes the clock's time as its first argument and the dates after it.
            args.insert(args.end(), dates.begin(), dates.end());
            std::istringstream lines(vctest::RunPython(kPythonConversions, args));
            for (const std::string& date : dates) {
                // The script prints three lines for each date, in this order. Reading must keep
                // step with it, or every later comparison is off.
                std::string ts, utc, fromUtc;
                std::getline(lines, ts);
                std::getline(lines, utc);
                std::getline(lines, fromUtc);
                Ok("datetotimestamp", {date});
                EXPECT_EQ(Num(1), std::stod(ts)) << zone << " " << date;
                EXPECT_EQ(Text("datetoutc", {date}), utc) << zone << " " << date;
                EXPECT_EQ(Text("utctodate", {date}), fromUtc) << zone << " " << date;
                EXPECT_EQ(Text("timestamptodate", {std::stod(ts), 1}), utc) << zone << " " << date;
            }
            std::string west, dst;
            // What remains after the dates is two lines for the zone, which depend on the clock
            // and not on the dates.
            std::getline(lines, west);
            std::getline(lines, dst);
            ExpectResults(Call("gettimezone"), {std::stoi(west), std::stoi(dst)}, zone);
        }
    }
    // Fixed values that hold without Python: New York is five hours behind UTC in January, so noon
    // becomes 17:00.
    ScopedEnv ny("TZ", "America/New_York");
    EXPECT_EQ(Text("datetoutc", {"01-Jan-2024 12:00:00"}), "01-Jan-2024 17:00:00");
    ScopedEnv india("TZ", "Asia/Kolkata");
    // Minutes count west of UTC, so 5:30 hours east gives -(5 * 60 + 30) = -330.
    ExpectResults(Call("gettimezone"), {-330, 0}, "Kolkata");
}

}  // namespace
}  // namespace systest
