// The public calendar feed over any events: a byte of how many, then per
// event its four numbers (a byte each: a kind picking a plain day or minute,
// an odd value, or eight bytes as they come) and its title and description
// (each up to a 0 byte), and a byte whose bit 0 gives it an identity. The feed's physical lines end in CRLF and hold at
// most 75 octets; every UID is its own; and libical, reading the feed,
// finds it whole: one event for each that has days of the years 1 to 9999
// and minutes of the day, on the civil days its own date arithmetic gives.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/sync/ical_export.h"
#include "tests/fuzz/fuzz_support.h"

#ifdef KV_HAVE_LIBICAL
#include <libical/ical.h>
#endif

namespace {

using tavrin::sync::FeedEvent;

double Number(kvfuzz::Input& in, bool day) {
    const uint8_t kind = in.Byte();
    switch (kind % 8) {
    case 0:
        return day ? 45000 + in.Byte() : in.Byte() * 6;
    case 1:
        return day ? 2958400 + in.Byte() : 1380 + in.Byte() % 64;
    case 2:
        return std::nan("");
    case 3:
        return (kind & 8 ? -1 : 1) * 1e300;
    case 4:
        return (kind & 8 ? -1 : 1) * HUGE_VAL;
    case 5:
        return day ? -1 : -0.5;
    case 6: {
        double v = 0;
        const uint32_t low = in.U32(), high = in.U32();
        const uint64_t bits = (uint64_t(high) << 32) | low;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    default:
        return double(int8_t(in.Byte())) * (day ? 30000 : 16) + in.Byte() / 256.0;
    }
}

// As the feed decides (ical_export.h I3, I4): whether the event is written.
bool Written(const FeedEvent& e, bool& allDay) {
    const auto minute = [](double m) { return m >= 0 && m < 1440; };
    const auto date = [](double d) { return d >= -693593 && d < 2958466; };
    if (!(e.startDate >= 0) || !(e.endDate > 0) || !minute(e.startTime) || !minute(e.endTime)) return false;
    allDay = e.startTime <= 0 && e.endTime >= 1439;
    const double first = std::floor(e.startDate), last = std::max(first, std::floor(e.endDate));
    return date(first) && date(allDay ? last + 1 : last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::Input in(data, size);
    const int count = in.Byte() % 12;
    std::vector<FeedEvent> events;
    for (int i = 0; i < count && !in.Empty(); ++i) {
        FeedEvent e;
        e.startDate = Number(in, true);
        e.endDate = Number(in, true);
        e.startTime = Number(in, false);
        e.endTime = Number(in, false);
        e.title = in.Until('\0');
        e.description = in.Until('\0');
        if (in.Byte() & 1) e.identity = "event\nneutral\n" + e.title;
        events.push_back(std::move(e));
    }
    const std::string feed = tavrin::sync::FeedText("QWxpY2U", "Alice", events, "20250101T120000Z");

    size_t at = 0;
    std::set<std::string> uids;
    while (at < feed.size()) {
        const size_t end = feed.find("\r\n", at);
        KV_FUZZ_CHECK(end != std::string::npos && end - at <= 75);
        if (feed.compare(at, 4, "UID:") == 0) KV_FUZZ_CHECK(uids.insert(feed.substr(at, end - at)).second);
        at = end + 2;
    }
    std::vector<const FeedEvent*> written;
    std::vector<bool> allDay;
    for (const FeedEvent& e : events) {
        bool whole = false;
        if (!Written(e, whole)) continue;
        written.push_back(&e);
        allDay.push_back(whole);
    }
    KV_FUZZ_CHECK(uids.size() == written.size());

#ifdef KV_HAVE_LIBICAL
    icalcomponent* calendar = icalparser_parse_string(feed.c_str());
    KV_FUZZ_CHECK(calendar != nullptr);
    size_t k = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT), ++k) {
        KV_FUZZ_CHECK(k < written.size());
        const FeedEvent& e = *written[k];
        // Its one complaint may be a title or description that is empty or
        // only blanks and control characters, which libical drops (a text
        // the feed leaves as it is); nothing else.
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p != nullptr;
             p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
            const std::string error = icalproperty_get_xlicerror(p);
            KV_FUZZ_CHECK(error.rfind("No value for SUMMARY", 0) == 0 ||
                          error.rfind("No value for DESCRIPTION", 0) == 0);
        }
        const icaltimetype start = icalcomponent_get_dtstart(c), end = icalcomponent_get_dtend(c);
        KV_FUZZ_CHECK(!icaltime_is_null_time(start) && !icaltime_is_null_time(end));
        KV_FUZZ_CHECK(bool(start.is_date) == allDay[k] && bool(end.is_date) == allDay[k]);
        // The first day, counted from the planner's day 0 by libical.
        icaltimetype first = icaltime_from_string("18991230");
        icaltime_adjust(&first, int(std::floor(e.startDate)), 0, 0, 0);
        KV_FUZZ_CHECK(start.year == first.year && start.month == first.month && start.day == first.day);
        if (!allDay[k]) KV_FUZZ_CHECK(start.hour * 60 + start.minute == int(std::floor(e.startTime)));
        KV_FUZZ_CHECK(icaltime_compare(end, start) >= 0);
    }
    KV_FUZZ_CHECK(k == written.size());
    icalcomponent_free(calendar);
#endif
    return 0;
}
