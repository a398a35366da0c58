#pragma once
// The planner's one reader of iCal text (.ics files of imported calendars):
// the events of a calendar with their start and end as day numbers and
// minutes in the calendar's zone, their summary and description, and the calendar name in
// force where each event stands. It never fails: what it cannot read is
// passed over.
//
//  I1. Lines end at LF, a CR before it dropped; a line that begins with a
//      space or a tab continues the line before it (the one character
//      removed). Property names and parameter names are compared without
//      letter case; the value begins after the first ":" outside a quoted
//      parameter value.
//  I2. Texts (SUMMARY, DESCRIPTION, X-WR-CALNAME) are unescaped: "\n" and
//      "\N" a line break, "\\", "\,", "\;" the character; any other
//      backslash stays as it is.
//  I3. One event per VEVENT, in file order, with the properties of the
//      VEVENT itself: those of components nested in it (an alarm) are not
//      its own. An event cut by the end of the file keeps what it read.
//      X-WR-CALNAME outside events names the events that follow it.
//  I4. A date value (VALUE=DATE, or eight digits) is an all-day bound at
//      0:00. Times are shown in the calendar's own zone, the one its
//      X-WR-TIMEZONE line (outside events) names for the events after it,
//      at the fixed offset the planner's zone table gives that name (the
//      operating system's zone data is never consulted). While that offset
//      is 0 (no such line, a name the table does not list, or UTC) times
//      stand as written. Otherwise a date-time ending in "Z" (UTC) is moved
//      by the offset, one with a TZID from that zone's table offset to the
//      calendar's (a TZID the table does not list counts as UTC, a TZID
//      that is the calendar's zone stands), and a floating one stands as
//      written. Seconds are dropped. A value that is no date leaves the
//      bound unset.
//  I5. Without DTEND the end is DTSTART + DURATION, else the next day for a
//      date start, else the start itself. An end at 0:00 of a later day
//      than the start ends at 23:59 of the day before (the exclusive end of
//      an all-day event is its last day).
//  I6. Day numbers count days from 30 December 1899 (the planner's date
//      values at midnight); minutes run from 0 to 1439. An unset bound is
//      day 0, minute 0.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::dashboard {

struct IcalEvent {
    double startDay = 0, endDay = 0, startMinute = 0, endMinute = 0;
    std::string summary, description;
    std::string calendar;  // X-WR-CALNAME in force (I3)
};

// The offset in minutes east of UTC of a time-zone name: the planner's
// zone table, as sc_timezone_text_to_value gives it (0 for a name it does
// not list).
using ZoneMinutes = std::function<double(const std::string&)>;

// I1-I6.
std::vector<IcalEvent> ReadIcal(std::string_view text, const ZoneMinutes& zoneMinutes);

// The day number of a civil date (I6).
double DayNumberOf(int year, int month, int day);

}  // namespace tavrin::dashboard
