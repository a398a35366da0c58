#pragma once
// Date-time values and the calendar work behind the date built-ins.
//
// Rules (other files refer to these by number):
//  D1. A date-time value is a double counting days since 30 December 1899
//      00:00 UTC; its fraction is the UTC time of day. From a Unix time t it
//      is (t + 0.5) / 86400 + 25569 (the half second keeps it inside its
//      second); back it is (value - 25569) * 86400 rounded down (the same as
//      truncation from 1970 on, and right before it, where truncation would
//      give the next second). So the value is an instant and its whole part
//      counts UTC days.
//  D2. Only breaking a value into fields and building one from fields use a
//      time zone: local time (the C library's, from TZ) while g_bLocalTime is
//      1, UTC otherwise. DateField breaks down by arithmetic on the zone's
//      offsets cached per interval (date_zone.h); a change of TZ in the
//      environment takes effect at its next call, tzset() or not. A
//      rebuild lets the library decide daylight saving and normalises fields
//      out of range (month 13 is January of the next year, day 0 the last
//      day of the month before, 24 more hours in local time keep the clock
//      time across a daylight-saving change).
//  D3. A value that cannot be broken down (NaN, infinite, or beyond the
//      years the library represents) and fields that cannot be rebuilt make
//      the operations report failure; the built-ins then give their fixed
//      answers (-1, 0, 365, "invalid time").
// Main thread only: the zone switch is process-wide (the offset cache and
// the last answer of DateField are per thread).
#include <unistd.h>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "runtime/stdlib/date_zone.h"

// 1: local time, 0: UTC (date_set_timezone). Starts at 1.
extern uint8_t g_bLocalTime;

// Day number of 1 January 1970 (D1).
inline constexpr double DATE_UNIX_EPOCH_DAYS = 25569.0;

// D1 from a Unix time in whole seconds.
inline double DateFromUnix(int64_t t) { return (double(t) + 0.5) / 86400.0 + DATE_UNIX_EPOCH_DAYS; }
// D1 back to a Unix time; false for NaN and values beyond 64-bit seconds.
inline bool DateToUnix(double value, int64_t* t) {
    // Rounded down, not toward zero: a value made from a negative t holds
    // t + 0.5, which truncation would carry into the next second.
    // 2^63 is the first double beyond the 64-bit range; NaN fails both.
    // Doubles of 2^52 and beyond are whole, so rounding down stays inside.
    const double seconds = (value - DATE_UNIX_EPOCH_DAYS) * 86400.0;
    if (!(seconds >= -9223372036854775808.0 && seconds < 9223372036854775808.0)) return false;
    const int64_t toward0 = int64_t(seconds);
    *t = double(toward0) > seconds ? toward0 - 1 : toward0;
    return true;
}

// Whether UTC fields of Unix time t come from the arithmetic (date_zone.h);
// moments further out are left to the library (its years end there).
inline bool DateUtcByArithmetic(int64_t t) {
    constexpr int64_t kLimit = int64_t(1) << 40;
    return t > -kLimit && t < kLimit;
}

// Fields of a value by the zone switch (D2); false per D3.
bool DateBreakDown(double value, tm* out);
// Fields of a Unix time by the zone switch; false when the year does not fit.
bool DateBreakDownUnix(int64_t t, tm* out);
// Builds a value from fields by the zone switch (D2). Fields are 64-bit so
// that any 32-bit amount can be added first: year counts from 1900, month
// from 0. False when the moment cannot be represented.
bool DateFromFields(int64_t year1900, int64_t month0, int64_t day, int64_t hour, int64_t minute, int64_t second,
                    double* out);

// date_create_datetime: years before 1900 taken as 1900, month 1-based, the
// rest normalised by D2. False when the moment cannot be represented.
bool DateCreate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, double* out);
// date_valid_datetime: year >= 1970 and every field inside its range.
bool DateValid(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

enum class EDateUnit { Year, Month, Week, Day, Hour, Minute, Second };

// The value moved by `amount` units through its fields (D2); -1 per D3.
double DateInc(double value, EDateUnit unit, int64_t amount);
// |a - b| in the unit (365.25-day years, 12 months a year), with fraction.
double DateSpan(double a, double b, EDateUnit unit);

// What the date_get_* family and its relatives read from a value.
enum class EDateField {
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    Weekday,  // -1 per D3
    Week,     // -1 per D3
    DayOfYear,
    HourOfYear,
    MinuteOfYear,
    SecondOfYear,  // 0 per D3 and before year 0
    DaysInMonth,
    LeapYear,    // 0 per D3
    DaysInYear,  // 365 per D3
};
// The field of a value, inline below: the getters of one value are called
// in runs, and all but the first answer from the thread's last breakdown.
double DateField(double value, EDateField field);

// -1, 0 or 1: a against b (NaN gives -1); on whole UTC days of the stored
// value; on the second of the day by the zone switch (a value that cannot be
// broken down counts as second -1).
int DateCompare(double a, double b);
int DateCompareDate(double a, double b);
int DateCompareTime(double a, double b);

// The value at 00:00:00 of its day; its time of day on 1 January 1970.
// Both by the zone switch; -1 per D3.
double DateDateOf(double value);
double DateTimeOf(double value);

enum class EDateText { DateTime, Date, Time };
// POSIX text forms ("%c", "%x", "%X" in the C locale, whatever the process
// locale): "Thu Jan  1 00:00:00 1970", "01/01/70", "00:00:00". Writes
// "invalid time" per D3. `out` holds `size` bytes (at least 16).
void DateText(double value, EDateText kind, char* out, size_t size);

// Whether the value falls on today's year, month and day of year, both
// broken down by the zone switch.
bool DateIsToday(double value);

// Gregorian leap rule; month lengths with February 29 in leap years.
inline bool DateIsLeapYear(int64_t year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }
int DateDaysInMonth(int64_t year, int month0);

// The current time broken down by the zone switch, in a record of the
// calling thread that the next call overwrites.
tm* CurrentTimeToTM();

// ---- The getters' fast path ---------------------------------------------------

// The calling thread's last breakdown in local time, and where TZ sat in the
// environment when the thread's zone cache was started (date_zone.h Z2): a
// change replaces the entry's pointer, removing it moves a later entry into
// its slot, and adding it fills the end slot (or moves the whole array).
struct DateThreadFields {
    uint64_t bits;         // the value broken down last
    uint32_t answer;       // what fields answer for bits: localAnswer or DATE_ANSWER_NONE
    uint32_t localAnswer;  // the answer of a local breakdown in the zone cache as started last
    DateCivil fields;
    char** environment;       // environ when the zone cache was started
    char** slot;              // TZ's entry then, the terminating null when absent; null without an environment
    char* entry;              // *slot then
    uint32_t zoneGeneration;  // counts the zone cache's starts
};
inline constexpr uint32_t DATE_ANSWER_NONE = 0;           // nothing kept (or the value failed, D3)
inline constexpr uint32_t DATE_ANSWER_NOT_STARTED = ~0u;  // localAnswer before the zone cache's first start
extern constinit thread_local DateThreadFields t_dateFields;

// The UTC getters break down by arithmetic, not by gmtime_r per call, for
// the same budget as the zone cache (date_zone.h): with gmtime_r, release
// build, medians of alternating runs, the six getters of a value took 157 ns
// (13 ns here) and a script replan run after the kernel replans in one
// process (BM_ScriptReplan with BM_Replan, BM_KernelReplan,
// BM_ScriptReplanMonth and BM_MonthPage) 31-70 ms against 2.6 ms here, over
// the 5 ms replan budget.
//
// The calling thread's last breakdown in UTC: the fields of the value whose
// bits these are, always (a value that fails, D3, is not kept). A thread
// starts with value 0 (30 December 1899).
struct DateUtcFields {
    uint64_t bits;
    DateCivil fields;
};
extern constinit thread_local DateUtcFields t_dateUtcFields;

// Whether TZ sits where it sat when the thread's zone cache was started.
inline bool DateZoneUnmoved(const DateThreadFields& m) {
    return m.environment == environ && (m.slot == nullptr || *m.slot == m.entry);
}

// The thread's last breakdown when it answers for the value by the zone
// switch now, else null. Inline: all getters of a value but the first
// answer here.
[[gnu::always_inline]] inline const DateCivil* DateFieldsKept(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    if (g_bLocalTime == 0) {
        const DateUtcFields& utc = t_dateUtcFields;
        return __builtin_expect(bits == utc.bits, 1) ? &utc.fields : nullptr;
    }
    const DateThreadFields& last = t_dateFields;
    if (__builtin_expect(bits == last.bits && last.answer == last.localAnswer && DateZoneUnmoved(last), 1))
        return &last.fields;
    return nullptr;
}

// Breaks the value down into the thread's record of the zone switch,
// starting the zone cache afresh when TZ moved; null per D3.
[[gnu::noinline]] const DateCivil* DateFieldsAnew(double value);

// Unix time t of a value whose UTC fields come from the arithmetic
// (DateToUnix and DateUtcByArithmetic in one test); false for the rest.
[[gnu::always_inline]] inline bool DateUtcSecondsNear(double value, int64_t* t) {
    // floor(seconds) lies in (-2^40, 2^40) exactly when seconds does in
    // [1 - 2^40, 2^40); NaN fails.
    constexpr double kLimit = double(int64_t(1) << 40);
    const double seconds = (value - DATE_UNIX_EPOCH_DAYS) * 86400.0;
    if (__builtin_expect(seconds >= 0 && seconds < kLimit, 1)) {
        *t = int64_t(seconds);  // from 1970 on truncation rounds down
        return true;
    }
    if (!(seconds >= 1.0 - kLimit && seconds < kLimit)) return false;
    const int64_t toward0 = int64_t(seconds);
    *t = double(toward0) > seconds ? toward0 - 1 : toward0;
    return true;
}

// The UTC fields of a value from 1970 on that the arithmetic reaches; false
// for the rest. The day is the value's whole part less 25569 (D1: it counts
// UTC days), found without waiting for the seconds: from 25569 on,
// value - 25569 is exact, and its product by 86400 never rounds up to the
// first second of the next day (the gap to it, 86400 units in the last
// place of the difference, is more than half a unit of the product), so
// floor(seconds / 86400) is floor(value) - 25569.
[[gnu::always_inline]] inline bool DateUtcFieldsFrom1970(double value, DateCivil* out) {
    constexpr double kLimit = double(int64_t(1) << 40);
    const double seconds = (value - DATE_UNIX_EPOCH_DAYS) * 86400.0;
    if (!(seconds >= 0 && seconds < kLimit)) return false;
    const int64_t days = int64_t(value) - int64_t(DATE_UNIX_EPOCH_DAYS);
    DateCivilOfDay<false>(days, uint32_t(int64_t(seconds) - days * 86400), out);
    return true;
}

// The common UTC case of DateFieldsAnew, inline (a value the arithmetic
// reaches); null when the value needs DateFieldsAnew.
[[gnu::always_inline]] inline const DateCivil* DateFieldsAnewUtc(double value) {
    if (g_bLocalTime != 0) return nullptr;
    DateUtcFields& utc = t_dateUtcFields;
    int64_t t;
    if (DateUtcFieldsFrom1970(value, &utc.fields)) {
    } else if (DateUtcSecondsNear(value, &t)) {
        DateCivilOfNear(t, &utc.fields);
    } else {
        return nullptr;
    }
    utc.bits = std::bit_cast<uint64_t>(value);
    return &utc.fields;
}
// The common local case of DateFieldsAnew, inline: a value the zone cache
// and the arithmetic reach, with the cache started and TZ unmoved since;
// null when the value needs DateFieldsAnew.
[[gnu::always_inline]] inline const DateCivil* DateFieldsAnewLocal(double value) {
    DateThreadFields& last = t_dateFields;
    int64_t t, offset;
    if (last.localAnswer == DATE_ANSWER_NOT_STARTED || !DateZoneUnmoved(last) || !DateUtcSecondsNear(value, &t) ||
        !DateZoneOffset(t, &offset))
        return nullptr;
    // |t| < 2^40 and the offset is less than a day.
    DateCivilOfNear<false>(t + offset, &last.fields);
    last.bits = std::bit_cast<uint64_t>(value);
    last.answer = last.localAnswer;
    return &last.fields;
}

// DateField's answer per D3.
[[gnu::cold]] double DateFieldFailed(EDateField field);

// A field of broken-down fields (no D3 case); the weekday and the day of
// year are derived from the date (the getters' breakdown leaves them out).
[[gnu::always_inline]] inline double DateFieldFrom(const DateCivil& f, EDateField field) {
    const int64_t year = f.year;
    const int64_t dayOfYear = DateYearDay0Of(f) + 1;
    const bool beforeYearZero = year < 0;
    switch (field) {
    case EDateField::Year:
        return double(year);
    case EDateField::Month:
        return f.month0 + 1;
    case EDateField::Day:
        return f.day;
    case EDateField::Hour:
        return f.hour;
    case EDateField::Minute:
        return f.minute;
    case EDateField::Second:
        return f.second;
    case EDateField::Weekday:
        return DateWeekdayOf(f);
    case EDateField::Week:
        return beforeYearZero ? 0.0 : double(dayOfYear / 7);
    case EDateField::DayOfYear:
        return beforeYearZero ? 0.0 : double(dayOfYear);
    case EDateField::HourOfYear:
        return beforeYearZero ? 0.0 : double((dayOfYear - 1) * 24 + f.hour);
    case EDateField::MinuteOfYear:
        return beforeYearZero ? 0.0 : double((dayOfYear - 1) * 1440 + f.hour * 60 + f.minute);
    case EDateField::SecondOfYear:
        return beforeYearZero ? 0.0 : double((dayOfYear - 1) * 86400 + f.hour * 3600 + f.minute * 60 + f.second);
    case EDateField::DaysInMonth:
        return DateDaysInMonth(year, f.month0);
    case EDateField::LeapYear:
        return DateIsLeapYear(year) ? 1.0 : 0.0;
    case EDateField::DaysInYear:
        return DateIsLeapYear(year) ? 366.0 : 365.0;
    }
    return -1.0;
}

[[gnu::always_inline]] inline double DateField(double value, EDateField field) {
    const DateCivil* f = DateFieldsKept(value);
    if (__builtin_expect(f == nullptr, 0)) f = DateFieldsAnew(value);
    return f != nullptr ? DateFieldFrom(*f, field) : DateFieldFailed(field);
}
