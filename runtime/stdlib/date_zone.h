#pragma once
// Calendar fields by arithmetic, and the local zone's UTC offsets cached per
// interval of constant offset, so that breaking a value into local fields
// costs no C library call once its interval is known.
//
// Rules:
//  Z1. The offset of a moment is the C library's (localtime_r's tm_gmtoff
//      under TZ). An interval is found by asking the library at steps of one
//      day out from the moment, then to the second where the offset changes;
//      offsets in the tz database last at least four days, so no change is
//      stepped over.
//  Z2. The cache belongs to the calling thread. Its user starts it afresh
//      (DateZoneReset) whenever the TZ variable of the environment was set,
//      changed or removed, so a zone switch at run time is never answered
//      from the old zone.
//  Z3. A zone whose breakdown the arithmetic does not reproduce (leap
//      seconds) is not cached: callers then use the library.
#include <cstdint>

// Fields of a moment in one zone; the month and day of year count from 0,
// the weekday from Sunday.
struct DateCivil {
    int64_t year;
    int month0, day, hour, minute, second, weekday, yearDay0;
};

// Fields of `localSeconds` (Unix seconds plus the zone's offset), any value.
void DateCivilOf(int64_t localSeconds, DateCivil* out);

// The local offset of Unix time t in seconds (Z1); false when t lies beyond
// the cached range (about +-30,000 years) or the zone is not cached (Z3).
bool DateZoneOffset(int64_t t, int64_t* offset);

// Forgets the calling thread's intervals and has the library read TZ again
// (tzset) (Z2).
void DateZoneReset();
