#pragma once
// Calendar fields by arithmetic, and the local zone's UTC offsets cached per
// interval of constant offset, so that breaking a value into local fields
// costs no C library call once its interval is known.
//
// Kept for the planner's replan budget (5 ms, bench/tavrin_scheduler.cpp):
// with one localtime_r call per getter, release build, medians of alternating
// runs, a replan of the school year took 6.68 ms (BM_Replan; 1.41-1.45 ms
// with this cache) and BM_KernelReplan 6.73 ms (1.47 ms); the six getters of
// a value took 1.14 us in local time (25 ns with this cache) and 0.14 us in
// UTC (13 ns) (bench/date_functions.cpp).
//
// Rules:
//  Z1. The offset of a moment is the C library's (localtime_r's tm_gmtoff
//      under TZ). An interval is found by asking the library at steps of one
//      day out from the moment, then to the second where the offset changes;
//      offsets in the tz database last at least four days, so no change is
//      stepped over. A rule written in TZ itself (not a zone file) can give
//      an offset for less than a day: such a zone is not cached.
//  Z2. The cache belongs to the calling thread. Its user starts it afresh
//      (DateZoneReset) whenever the TZ variable of the environment was set,
//      changed or removed, so a zone switch at run time is never answered
//      from the old zone.
//  Z3. A zone whose breakdown the arithmetic does not reproduce (leap
//      seconds), or that Z1 does not cache, is not cached: callers then use
//      the library.
#include <cstdint>

// Fields of a moment in one zone; the month and day of year count from 0,
// the weekday from Sunday.
struct DateCivil {
    int64_t year;
    int month0, day, hour, minute, second, weekday, yearDay0;
};

// Fields of `localSeconds` (Unix seconds plus the zone's offset), any value.
void DateCivilOfAny(int64_t localSeconds, DateCivil* out);

// Moments are counted from 1 March 0000 less this many Gregorian cycles of
// 400 years by the inline breakdown.
inline constexpr uint32_t DATE_CIVIL_CYCLES = 256;

// Fields of day `days` (counted from 1 January 1970, within about 70,000
// years of it, |days| < 2^41 / 86400) at second `daySeconds` (0-86399) of
// the day, inline; weekday and yearDay0 are left alone unless
// `weekAndYearDay` (DateWeekdayOf and DateYearDay0Of derive them).
template <bool weekAndYearDay = true>
constexpr void DateCivilOfDay(int64_t days, uint32_t daySeconds, DateCivil* out) {
    // Counted from 1 March 0000 less 256 Gregorian cycles of 400 years,
    // every quantity is non-negative and the days fit 32 bits; a cycle is a
    // whole number of weeks, so the weekday is unchanged. Days to century,
    // year of century and day of year (from 1 March), then month and day,
    // each step one multiplication by a fitted constant and a shift in place
    // of the divisions by 36524.25, 365.25 and 30.6.
    constexpr uint32_t kCycles = DATE_CIVIL_CYCLES;
    const uint32_t shifted = uint32_t(days + int64_t(kCycles) * 146097) + 719468;  // from 1 March 0000, biased
    const uint32_t n1 = 4 * shifted + 3;
    const uint32_t century = n1 / 146097;
    const uint64_t p2 = uint64_t(2939745) * ((n1 % 146097) | 3);
    const uint32_t yearOfCentury = uint32_t(p2 >> 32);
    const uint32_t doy = uint32_t(p2) / 2939745 / 4;  // from 1 March
    const uint32_t n3 = 2141 * doy + 197913;          // month (3..14) above bit 16
    // 0 or 1, used in products so that no branch depends on the date (a
    // sixth of random dates fall in January or February).
    const uint32_t janOrFeb = doy >= 306 ? 1 : 0;
    out->year = int64_t(100 * century + yearOfCentury) - int64_t(kCycles) * 400 + janOrFeb;
    out->month0 = int((n3 >> 16) - 1 - 12 * janOrFeb);
    out->day = int((n3 & 0xFFFF) / 2141 + 1);
    out->hour = int(daySeconds / 3600);
    out->minute = int(daySeconds / 60 % 60);
    out->second = int(daySeconds % 60);
    if constexpr (!weekAndYearDay) return;
    // 1 March 0000 was a Wednesday.
    out->weekday = int((shifted + 3) % 7);
    // March-based day of year back to January: January and February follow
    // the 306 days of March-December of the year before; March-December
    // follow 59 days, 60 in a leap year (a year of century that is a
    // multiple of 4, or the first of a century that is).
    const uint32_t leap = (yearOfCentury != 0 ? yearOfCentury : century) % 4 == 0 ? 1 : 0;
    out->yearDay0 = int(doy + 59 + leap - janOrFeb * (365 + leap));
}

// The weekday (from Sunday) and the day of year (from 0) of the date in
// `f`, any year.
inline int DateWeekdayOf(const DateCivil& f) {
    // Days from 1 March 0000 (a Wednesday) over 400-year eras.
    const int64_t y = f.year - (f.month0 < 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = f.month0 < 2 ? f.month0 + 10 : f.month0 - 2;  // from March
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + (153 * mp + 2) / 5 + f.day - 1;
    const int64_t w = (era * 146097 + doe + 3) % 7;
    return int(w < 0 ? w + 7 : w);
}
inline int DateYearDay0Of(const DateCivil& f) {
    constexpr int16_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = f.year % 4 == 0 && (f.year % 400 == 0 || f.year % 100 != 0);
    return kDaysBefore[f.month0] + f.day - 1 + (f.month0 > 1 && leap ? 1 : 0);
}

// Fields of `localSeconds` within about 70,000 years of 1970
// (|localSeconds| < 2^41), inline (weekday and yearDay0 as DateCivilOfDay).
template <bool weekAndYearDay = true>
constexpr void DateCivilOfNear(int64_t localSeconds, DateCivil* out) {
    constexpr uint64_t kBias = uint64_t(DATE_CIVIL_CYCLES) * 146097 * 86400;
    const uint64_t u = uint64_t(localSeconds) + kBias;
    const uint32_t biasedDays = uint32_t(u / 86400);
    const uint32_t daySeconds = uint32_t(u - uint64_t(biasedDays) * 86400);
    DateCivilOfDay<weekAndYearDay>(int64_t(biasedDays) - int64_t(DATE_CIVIL_CYCLES) * 146097, daySeconds, out);
}

// Fields of any value: inline within the range of DateCivilOfNear.
inline void DateCivilOf(int64_t localSeconds, DateCivil* out) {
    constexpr int64_t kInlineLimit = int64_t(1) << 41;
    if (localSeconds <= -kInlineLimit || localSeconds >= kInlineLimit) {
        DateCivilOfAny(localSeconds, out);
        return;
    }
    DateCivilOfNear(localSeconds, out);
}

// The local offset of Unix time t in seconds (Z1); false when t lies beyond
// the cached range (about +-30,000 years) or the zone is not cached (Z3).
bool DateZoneOffset(int64_t t, int64_t* offset);

// Forgets the calling thread's intervals and has the library read TZ again
// (tzset) (Z2).
void DateZoneReset();
