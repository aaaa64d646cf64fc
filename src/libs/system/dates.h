// Date strings: the fixed 20-character form 'dd-Mon-yyyy hh:mm:ss' with
// English month abbreviations, read, checked, compared and converted
// between local time, UTC and seconds since 1970.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "core/errors/error_codes.h"

struct vcTimeFields;

constexpr size_t DATE_STRING_LENGTH = 20;
constexpr size_t DATE_ONLY_LENGTH = 11;
constexpr size_t DATE_TEXT_SIZE = 256;

// The numbers of a date string as read (month 1-12).
struct vcDateFields {
    int64_t mday, mon, year, hour, min, sec;
};

// 1..12 for the abbreviation at s (three characters, any case), else 0.
int MonthFromAbbreviation(const char* s);
// Reads the numbers at their positions (digits until a non-digit) and the
// month of a text of `length` bytes that must be `wanted` long (20, or 11
// for the date alone). False for another length or an unknown month; the
// numbers are not range-checked.
bool ReadDateFields(const char* s, size_t length, size_t wanted, vcDateFields* out);
// Year 1..2999, the month's days (leap years of the Gregorian calendar),
// hour 0..23, minute and second 0..59.
bool IsValidDateTime(const vcDateFields& d);
// Read, then checked: 0 or ERR_INVALIDDATE. With from1970 the year must be
// 1970 or later (conversions through the system's time functions).
vcErrorCode ParseValidDate(const char* s, size_t length, bool from1970, vcDateFields* out);

// Days on the proleptic Gregorian calendar from a fixed origin; only
// differences mean something.
int64_t DayNumber(int64_t y, int64_t m, int64_t d);
// 0 Sunday .. 6 Saturday.
int Weekday(int64_t y, int64_t m, int64_t d);

// "%.2d-%s-%d %.2d:%.2d:%.2d" into buf (at least 64 bytes).
void FormatDateFields(char* buf, size_t size, const vcDateFields& d);
void FormatBrokenDownTime(char* buf, size_t size, const struct tm& t);

// Local time of the fields to seconds since 1970; dst -1 lets the system
// decide. 0 or ERR_INVALIDDATE when the system cannot convert.
vcErrorCode LocalFieldsToTimestamp(const vcDateFields& d, int dst, time_t* out);
// The fields as UTC to seconds since 1970.
time_t UtcFieldsToTimestamp(const vcDateFields& d);
// A timestamp broken down as UTC (or local time); ERR_INTERNAL for a
// NaN, an infinity or a value no calendar year can hold.
vcErrorCode BreakDownTimestamp(double seconds, bool local, struct tm* out);

// Minutes west of UTC of local time at `when` (negative east of
// Greenwich), from the system's "%z" text; *dst := 1 while daylight-saving
// time is in effect.
int32_t TimeZoneMinutesWest(time_t when, int* dst);

// The current local date string into a caller buffer of 256 bytes.
void GetCurrentDateText(char* buffer);
// Reads 'dd-Mon-yyyy hh:mm:ss' with its separators checked, day 1..31,
// hour up to 23, minute and second up to 59 (the year unchecked) into
// {seconds, minutes, hours, day, month 0-11, year}: 1, or 0 for any
// mismatch.
int ParseDateString(const char* text, vcTimeFields* fields);
