// The iCal reader over any bytes: it never fails, every event's minutes lie
// in a day, its days are whole, and the texts it hands over are read again
// the same when written back escaped. An imported feed (the same bytes) is
// refused or read within its caps, its events in order and never backwards.
#include <cmath>
#include <string>
#include <string_view>

#include "app/dashboard/ical_reader.h"
#include "app/records/time_zones.h"
#include "app/sync/ical_import.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\' || c == ',' || c == ';')
            out += std::string("\\") + c;
        else if (c != '\r')
            out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto events = tavrin::dashboard::ReadIcal(text, tavrin::TimeZoneOffset);
    for (const auto& e : events) {
        for (double m : {e.startMinute, e.endMinute}) KV_FUZZ_CHECK(m >= 0 && m <= 1439 && m == std::floor(m));
        for (double d : {e.startDay, e.endDay}) KV_FUZZ_CHECK(std::isfinite(d) && d == std::floor(d));
        if (e.summary.find('\r') != std::string::npos || e.summary.find('\n') != std::string::npos) continue;
        const std::string again = "BEGIN:VEVENT\nSUMMARY:" + Escaped(e.summary) + "\nEND:VEVENT\n";
        const auto back = tavrin::dashboard::ReadIcal(again, tavrin::TimeZoneOffset);
        KV_FUZZ_CHECK(back.size() == 1 && back[0].summary == e.summary);
    }
    if (const auto feed = tavrin::sync::ReadFeed(text, tavrin::TimeZoneOffset)) {
        KV_FUZZ_CHECK(feed->events.size() <= tavrin::sync::kMaxFeedEvents);
        for (const auto& e : feed->events) {
            KV_FUZZ_CHECK(e.startDay > 0 && e.endDay >= e.startDay);
            KV_FUZZ_CHECK(e.endDay > e.startDay || e.endMinute >= e.startMinute);
        }
        KV_FUZZ_CHECK(feed->events.empty() ? feed->name.empty() : feed->name == feed->events[0].calendar);
    }
    return 0;
}
