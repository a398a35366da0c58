#pragma once
// The English texts of dates, clock times and durations that the views,
// pop-ups and the dashboard show.
//
//  D1. Numbers inside the texts are written as the runtime's `string` writes
//      a real: a whole number without decimals, any other with two ("30.50").
//  D2. A clock time is minutes since midnight (0..1440 in practice), always
//      in the 12-hour form with "AM"/"PM" right after the digits: 0 is
//      "12AM", 545 "9:05AM", 720 "12PM", 1440 (the end of the day) "12PM".
//  D3. A duration is minutes, in words: "1 hour and 1 minute",
//      "2 hours and 30.50 minutes"; 0 and every negative duration give "".
//  D4. A date is the runtime's date-time value; its month and day are read
//      by the runtime's date functions, so in local time unless they were
//      switched to UTC: "March 5", no year, weekday or leading zero.
#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace tavrin {

// The month names, January first: the values the global `month` is given.
inline constexpr std::array<std::string_view, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                                 "May",       "June",     "July",     "August",
                                                                 "September", "October",  "November", "December"};

// D4. A value the date functions cannot break down gives "" (no month).
std::string DateToText(double date);
// The same with the name of month m (1 to 12) from `monthName`, as the
// script reads the global `month`.
std::string DateToText(double date, const std::function<std::string(int month)>& monthName);
// D2.
std::string TimeToText(double minutes);
// D3.
std::string DurationToText(double minutes);

}  // namespace tavrin
