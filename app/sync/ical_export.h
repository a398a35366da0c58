#pragma once
// The account's public calendar feed: an iCalendar text (RFC 5545) of the
// shared calendars' events and the shared courses' planned work.
//
//  I1. Lines end in CRLF. A content line longer than 75 octets is folded:
//      CRLF and one blank before the next part, every physical line at
//      most 75 octets, never inside a UTF-8 character.
//  I2. TEXT values escape "\" "," ";" and line ends ("\n"; a CR is dropped).
//  I3. An event from 00:00 to 23:59 (minute 1439) of its days is an all-day
//      event: DTSTART;VALUE=DATE of its first day and DTEND;VALUE=DATE of
//      the day after its last (the end is exclusive). Any other is a
//      floating local date-time from its first day's start to its last
//      day's end; an end before the start is the start.
//  I4. Dates are the planner's whole days since 1899-12-30. Events whose
//      start is below 0 (-1 is a removed event) or whose end is not above 0
//      are left out; an end before the start is the start. So are events
//      with a minute outside 0 to 1439 (or none: NaN) and those with a date
//      to write outside the years 1 to 9999.
//  I5. Each event has the DTSTAMP the caller gives (UTC, "YYYYMMDDTHHMMSSZ")
//      and a UID that stays with it while the events before or after it
//      come and go: a hash of its identity (what the caller says identifies
//      it, or else its own fields), the number of events of the same
//      identity before it in the feed, and the feed's id.
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::sync {

struct FeedEvent {
    double startDate = 0, endDate = 0;  // whole days (I4)
    double startTime = 0, endTime = 0;  // minutes after midnight
    std::string title, description;
    // What identifies the event in the account (I5): its calendar or
    // course and what stays of it as it is replanned; empty: EventFields.
    std::string identity;
};

// I2.
std::string IcalText(std::string_view text);
// I1: one content line, folded, with its CRLF.
std::string FoldedLine(std::string_view line);
// The civil date of a planner day as "YYYYMMDD"; "" for a day outside the
// years 1 to 9999 (or none: NaN).
std::string IcalDate(double day);
// The event's dates, minutes, title and description as one text, for its
// identity (bytes, not for reading).
std::string EventFields(const FeedEvent& e);

std::string FeedText(std::string_view id, std::string_view name, const std::vector<FeedEvent>& events,
                     std::string_view stamp);

}  // namespace tavrin::sync
