#pragma once
// The planner's one reader of iCal text (.ics files of imported calendars):
// the events of a calendar with their start and end as local day numbers
// and minutes, their summary and description, and the calendar name in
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
//      0:00. A date-time ending in "Z" is UTC, one with a TZID the wall
//      time of that zone (the system's zone data, else the planner's table
//      of fixed offsets); both are turned into the program's local time.
//      Without either it is floating: taken as local time. Seconds are
//      dropped. A value that is no date leaves the bound unset.
//  I5. Without DTEND the end is DTSTART + DURATION, else the next day for a
//      date start, else the start itself. An end at 0:00 of a later day
//      than the start ends at 23:59 of the day before (the exclusive end of
//      an all-day event is its last day).
//  I6. Day numbers count days from 30 December 1899 (the planner's date
//      values at midnight); minutes run from 0 to 1439. An unset bound is
//      day 0, minute 0.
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

// I1-I6.
std::vector<IcalEvent> ReadIcal(std::string_view text);

// The day number of a civil date (I6).
double DayNumberOf(int year, int month, int day);

// The offset east of UTC, in seconds, of the zone `tzid` at the UTC moment
// (seconds since 1970); nullopt for a zone neither the system's zone data
// nor the planner's table knows. A name that is not a plain relative zone
// path is never looked up on disk.
std::optional<long long> ZoneOffsetAt(std::string_view tzid, long long utcSeconds);

}  // namespace tavrin::dashboard
