#pragma once
// The planner's own table of time-zone names (as imported calendars give them
// after "X-WR-TIMEZONE:") and one fixed offset from UTC for each, in minutes
// east of UTC; the operating system's zone data is not consulted.
//
//  Z1. 597 rows, names unique, 38 distinct offsets from -720 to +840. A zone
//      that changes its clocks holds its summer offset (America/New_York
//      -240); Etc/GMT+n carries the tz database's inverted sign (Etc/GMT+5 is
//      -300); Africa/Casablanca and Africa/El_Aaiun hold 0.
//  Z2. A name matches only exactly: no trimming, no case folding. An unlisted
//      name (and the empty one) gives 0, the same as UTC.
//  Z3. The table and its hash index are constants made by the compiler, so
//      nothing is built at run time and lookups take no lock.
#include <cstdint>
#include <span>
#include <string_view>

namespace tavrin {

struct TimeZoneRow {
    std::string_view name;
    int16_t minutes;  // east of UTC
};

// The rows, grouped by offset (Z1).
std::span<const TimeZoneRow> TimeZoneRows();

// The offset in minutes of the zone named exactly `name`; 0 when none (Z2).
double TimeZoneOffset(std::string_view name);

}  // namespace tavrin
