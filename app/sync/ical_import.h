#pragma once
// An imported calendar's feed, as downloaded from outside: the caps and
// checks it passes before the planner's iCal reader (app/dashboard/
// ical_reader.h) turns it into events.
//
//  F1. A feed is read only when it is one whole calendar: at most
//      kMaxFeedBytes, with a BEGIN:VCALENDAR line and an END:VCALENDAR line
//      after it (letter case aside). Anything else (an error page, a cut
//      download) is no feed, and the calendar's file stays as it was.
//  F2. A physical line longer than kMaxFeedLine is left out with the lines
//      that continue it.
//  F3. An event without a start date, or whose end lies before its start,
//      is left out; at most kMaxFeedEvents events are kept, in file order.
//  F4. The feed's name is the X-WR-CALNAME of its first event ("" without
//      one).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dashboard/ical_reader.h"

namespace tavrin::sync {

inline constexpr size_t kMaxFeedBytes = size_t(16) << 20;
inline constexpr size_t kMaxFeedLine = size_t(64) << 10;
inline constexpr size_t kMaxFeedEvents = 200000;

struct Feed {
    std::string name;
    std::vector<dashboard::IcalEvent> events;
};

// F1-F4, the zone names looked up with `zoneMinutes`; nullopt for no feed.
std::optional<Feed> ReadFeed(std::string_view text, const dashboard::ZoneMinutes& zoneMinutes);

}  // namespace tavrin::sync
