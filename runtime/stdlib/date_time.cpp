// Calendar work of the date built-ins over the C library (date_time.h D1-D3).
#include "runtime/stdlib/date_time.h"

#include <locale.h>
#include <unistd.h>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/stdlib/date_zone.h"

uint8_t g_bLocalTime = 1;

namespace {

constexpr int64_t kDaysIn400Years = 146097;  // the Gregorian cycle
// Fields are folded into the next larger unit beyond this magnitude, so the
// 32-bit fields of tm never overflow on the way to the library.
constexpr int64_t kFieldLimit = int64_t(1) << 30;

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Moves whole multiples of `unit` from `small` into `large` (as `per` large
// units each) when `small` is too big for a tm field.
void Fold(int64_t& small, int64_t& large, int64_t unit, int64_t per) {
    if (small > -kFieldLimit && small < kFieldLimit) return;
    const int64_t k = FloorDiv(small, unit);
    small -= k * unit;
    large += k * per;
}

bool SameMoment(const tm& a, const tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// mktime/timegm with daylight saving left to the library. Their -1 is both a
// failure and 31 December 1969 23:59:59 UTC: on success the fields are
// normalised to the breakdown of -1, on failure they are not.
bool Rebuild(tm* fields, int64_t* t) {
    fields->tm_isdst = -1;
    const time_t r = g_bLocalTime ? mktime(fields) : timegm(fields);
    if (r == time_t(-1)) {
        tm minusOne;
        if (!DateBreakDownUnix(-1, &minusOne) || !SameMoment(*fields, minusOne)) return false;
    }
    *t = int64_t(r);
    return true;
}

int SecondOfDay(double value) {
    tm f;
    if (!DateBreakDown(value, &f)) return -1;
    return f.tm_hour * 3600 + f.tm_min * 60 + f.tm_sec;
}

int Order(double a, double b) { return a == b ? 0 : (a > b ? 1 : -1); }

void CivilFromTM(const tm& f, DateCivil* out) {
    *out =
        DateCivil{int64_t(f.tm_year) + 1900, f.tm_mon, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, f.tm_wday, f.tm_yday};
}

// Fields of Unix time t by the zone switch: arithmetic on the cached offset
// (date_zone.h), the library where the cache does not reach.
bool FieldsOfUnix(int64_t t, DateCivil* out) {
    int64_t offset = 0;
    if (g_bLocalTime ? DateZoneOffset(t, &offset) : DateUtcByArithmetic(t)) {
        DateCivilOf(t + offset, out);
        return true;
    }
    tm f;
    if (!DateBreakDownUnix(t, &f)) return false;
    CivilFromTM(f, out);
    return true;
}

locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

}  // namespace

constinit thread_local DateThreadFields t_dateFields{
    0, DATE_ANSWER_NONE, DATE_ANSWER_NOT_STARTED, {}, nullptr, nullptr, nullptr, 0};

namespace {
constexpr DateCivil CivilOfNear(int64_t t) {
    DateCivil c{};
    DateCivilOfNear(t, &c);
    return c;
}
}  // namespace

// Value 0 is 30 December 1899 00:00:00 UTC (D1).
constinit thread_local DateUtcFields t_dateUtcFields{0, CivilOfNear(-int64_t(DATE_UNIX_EPOCH_DAYS) * 86400)};

namespace {

// Starts the thread's zone cache afresh and marks where TZ sits now
// (date_zone.h Z2); gives the answer of local breakdowns from now on.
[[gnu::cold, gnu::noinline]] uint32_t ZoneRestart() {
    DateThreadFields& m = t_dateFields;
    DateZoneReset();
    m.environment = environ;
    m.slot = nullptr;
    m.entry = nullptr;
    if (environ != nullptr) {
        char** p = environ;
        while (*p != nullptr && std::strncmp(*p, "TZ=", 3) != 0) ++p;
        m.slot = p;
        m.entry = *p;
    }
    // Answers of earlier starts never match again (until the count wraps).
    do ++m.zoneGeneration;
    while (m.zoneGeneration == DATE_ANSWER_NONE || m.zoneGeneration == DATE_ANSWER_NOT_STARTED);
    m.localAnswer = m.zoneGeneration;
    return m.localAnswer;
}

}  // namespace

const DateCivil* DateFieldsAnew(double value) {
    if (const DateCivil* f = DateFieldsAnewUtc(value)) return f;
    if (!g_bLocalTime) {
        // Beyond the arithmetic: the library's fields, kept unless it fails.
        int64_t t;
        DateCivil fields;
        if (!DateToUnix(value, &t) || !FieldsOfUnix(t, &fields)) return nullptr;
        DateUtcFields& utc = t_dateUtcFields;
        utc.fields = fields;
        utc.bits = std::bit_cast<uint64_t>(value);
        return &utc.fields;
    }
    DateThreadFields& last = t_dateFields;
    const uint32_t answer =
        last.localAnswer != DATE_ANSWER_NOT_STARTED && DateZoneUnmoved(last) ? last.localAnswer : ZoneRestart();
    int64_t t;
    const bool ok = DateToUnix(value, &t) && FieldsOfUnix(t, &last.fields);
    last.bits = std::bit_cast<uint64_t>(value);
    last.answer = ok ? answer : DATE_ANSWER_NONE;
    return ok ? &last.fields : nullptr;
}

double DateFieldFailed(EDateField field) {
    switch (field) {
    case EDateField::DayOfYear:
    case EDateField::HourOfYear:
    case EDateField::MinuteOfYear:
    case EDateField::SecondOfYear:
    case EDateField::DaysInMonth:
    case EDateField::LeapYear:
        return 0.0;
    case EDateField::DaysInYear:
        return 365.0;
    default:
        return -1.0;
    }
}

bool DateBreakDownUnix(int64_t t, tm* out) {
    const time_t tt = time_t(t);
    return (g_bLocalTime ? localtime_r(&tt, out) : gmtime_r(&tt, out)) != nullptr;
}

bool DateBreakDown(double value, tm* out) {
    int64_t t;
    return DateToUnix(value, &t) && DateBreakDownUnix(t, out);
}

bool DateFromFields(int64_t year1900, int64_t month0, int64_t day, int64_t hour, int64_t minute, int64_t second,
                    double* out) {
    // Folding is exact: fields are linear in seconds, months in years, and
    // the calendar repeats every 400 years.
    Fold(second, minute, 60, 1);
    Fold(minute, hour, 60, 1);
    Fold(hour, day, 24, 1);
    Fold(day, year1900, kDaysIn400Years, 400);
    Fold(month0, year1900, 12, 1);
    if (year1900 < INT_MIN || year1900 > INT_MAX) return false;
    tm f{};
    f.tm_year = int(year1900);
    f.tm_mon = int(month0);
    f.tm_mday = int(day);
    f.tm_hour = int(hour);
    f.tm_min = int(minute);
    f.tm_sec = int(second);
    int64_t t;
    if (!Rebuild(&f, &t)) return false;
    *out = DateFromUnix(t);
    return true;
}

bool DateCreate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, double* out) {
    if (year < 1900) year = 1900;
    return DateFromFields(int64_t(year) - 1900, int64_t(month) - 1, day, hour, minute, second, out);
}

int DateDaysInMonth(int64_t year, int month0) {
    static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month0 < 0 || month0 > 11) return 0;
    return month0 == 1 && DateIsLeapYear(year) ? 29 : kLengths[month0];
}

bool DateValid(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    if (year < 1970 || month < 1 || month > 12) return false;
    if (day < 1 || day > DateDaysInMonth(year, month - 1)) return false;
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

double DateInc(double value, EDateUnit unit, int64_t amount) {
    tm f;
    if (!DateBreakDown(value, &f)) return -1.0;
    int64_t year = f.tm_year, month = f.tm_mon, day = f.tm_mday;
    int64_t hour = f.tm_hour, minute = f.tm_min, second = f.tm_sec;
    switch (unit) {
    case EDateUnit::Year:
        year += amount;
        break;
    case EDateUnit::Month:
        month += amount;
        break;
    case EDateUnit::Week:
        day += 7 * amount;
        break;
    case EDateUnit::Day:
        day += amount;
        break;
    case EDateUnit::Hour:
        hour += amount;
        break;
    case EDateUnit::Minute:
        minute += amount;
        break;
    case EDateUnit::Second:
        second += amount;
        break;
    }
    double out;
    return DateFromFields(year, month, day, hour, minute, second, &out) ? out : -1.0;
}

double DateSpan(double a, double b, EDateUnit unit) {
    const double days = std::fabs(a - b);
    switch (unit) {
    case EDateUnit::Year:
        return days * 0.0027378507871321013;
    case EDateUnit::Month:
        return days * 0.03285420944558522;
    case EDateUnit::Week:
        return days * 0.14285714285714285;
    case EDateUnit::Day:
        return days;
    case EDateUnit::Hour:
        return days * 24.0;
    case EDateUnit::Minute:
        return days * 1440.0;
    case EDateUnit::Second:
        return days * 86400.0;
    }
    return days;
}

int DateCompare(double a, double b) { return Order(a, b); }

int DateCompareDate(double a, double b) { return Order(std::trunc(a), std::trunc(b)); }

int DateCompareTime(double a, double b) { return Order(SecondOfDay(a), SecondOfDay(b)); }

double DateDateOf(double value) {
    tm f;
    double out;
    if (!DateBreakDown(value, &f) || !DateFromFields(f.tm_year, f.tm_mon, f.tm_mday, 0, 0, 0, &out)) return -1.0;
    return out;
}

double DateTimeOf(double value) {
    tm f;
    double out;
    if (!DateBreakDown(value, &f) || !DateFromFields(70, 0, 1, f.tm_hour, f.tm_min, f.tm_sec, &out)) return -1.0;
    return out;
}

void DateText(double value, EDateText kind, char* out, size_t size) {
    static const char* const kFormats[] = {"%c", "%x", "%X"};
    tm f;
    const locale_t c = CLocale();
    if (DateBreakDown(value, &f) && c != locale_t(0) && strftime_l(out, size, kFormats[int(kind)], &f, c) > 0) return;
    std::snprintf(out, size, "%s", "invalid time");
}

tm* CurrentTimeToTM() {
    thread_local tm now;
    if (!DateBreakDownUnix(int64_t(time(nullptr)), &now)) std::memset(&now, 0, sizeof now);
    return &now;
}

bool DateIsToday(double value) {
    tm f;
    if (!DateBreakDown(value, &f)) return false;
    const tm* now = CurrentTimeToTM();
    return f.tm_year == now->tm_year && f.tm_mon == now->tm_mon && f.tm_yday == now->tm_yday;
}
