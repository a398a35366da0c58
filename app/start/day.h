#pragma once
// Day numbers: the whole date values that stand for a calendar day in
// `today`, the views and the day check.
//
//  Y1. A date value counts days since 30 December 1899 00:00 UTC and carries
//      half a second into its second (the runtime's date_time.h D1). The day
//      number of a moment is the ceiling of its local date at 00:00, taken
//      on the whole second that value falls in, the half second dropped; so
//      in every zone (offsets under a day) the number is a whole value whose
//      local date is that day. The half second left in would push a zone at
//      UTC+0 to the next day.
//  Y2. The fields come from one reading: the year, month and day of a moment
//      are taken from the same value, never from separate reads of the
//      clock, so a day change between reads cannot mix two dates.
//  Y3. Fields and midnight follow the date functions' zone switch (local
//      time unless date_set_timezone chose UTC), as the date built-ins do.
//  Y4. A moment the date functions cannot break down or rebuild gives its
//      plain ceiling (NaN stays NaN); fields that cannot be rebuilt give NaN.

namespace tavrin {

// Y1 for a value the runtime made at 00:00 (or any date value: the ceiling
// of the start of its second).
double DayCeil(double midnight);
// Y1-Y4: the day number of the date that the moment falls on.
double DayOfMoment(double moment);
// The day number of year, month (1-12) and day, as the views build them.
double DayOfDate(int year, int month, int day);
// DayOfMoment of the present moment (date_current_datetime), the clock read
// once (Y2): the value of `today`.
double Today();

}  // namespace tavrin
