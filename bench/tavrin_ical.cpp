// iCal in Tavrin against libical, in one run:
//  - a feed of 10,000 events (all-day, UTC and floating times, escaped and
//    folded texts) imported: checked, capped and read into events with
//    their local days and minutes (tavrin::sync::ReadFeed), against libical
//    parsing the same text and reading each event's start and end (UTC
//    times to local time), summary and description (goal <= 1.5x);
//  - a school year's public calendar (8 shared courses x 200 planned rows,
//    300 shared events) taken from the running program's records and
//    written as one feed (SharedEvents, FeedText), against libical building
//    and writing the same events from plain vectors (goal: under 5 ms).
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/sync/ical_export.h"
#include "app/sync/ical_import.h"
#include "app/sync/sync_shared.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_school_year.h"
#include "runtime/game/game_scripts.h"

namespace {

// Both import benchmarks compare the number of events they read with this count, so a reader that
// drops events is reported as an error instead of as a fast run.
constexpr int kFeedEvents = 10000;

// Pads to two digits, as the date and time fields need: 7 gives "07" and 12 gives "12". Callers
// pass values from 1 to 29.
std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The text is built on the first call and kept for the process, so both import benchmarks read the
// same bytes and fetch them before their timed loops.
const std::string& TenThousandFeed() {
    static const std::string feed = [] {
        std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//feeds//EN\r\nX-WR-CALNAME:Bench\r\n";
        for (int i = 0; i < kFeedEvents; ++i) {
            // Days stay within 1 to 28, so the date exists in every month. For i = 30 the month is
            // 1 + 6 and the day 1 + 2, giving 20250703.
            const std::string day = "2025" + Two(1 + i % 12) + Two(1 + i % 28);
            out += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "@bench\r\nDTSTAMP:20250101T000000Z\r\n";
            // The remainder by 3 picks the kind of event: 0 is all-day, 1 a UTC time with a Z, 2 a
            // floating time without one.
            if (i % 3 == 0) {
                // An all-day DTEND is exclusive, so it names the next day, at most the 29th. As i
                // is a multiple of 3 here, i % 12 is 0, 3, 6 or 9, and February, with no 29th in
                // 2025, never comes up.
                out += "DTSTART;VALUE=DATE:" + day + "\r\nDTEND;VALUE=DATE:2025" + Two(1 + i % 12) + Two(2 + i % 28) +
                       "\r\n";
            } else {
                const std::string z = i % 3 == 1 ? "Z" : "";
                // Each timed event lasts 45 minutes within one day, from 08:15 to 09:00 up to
                // 17:15 to 18:00.
                out += "DTSTART:" + day + "T" + Two(8 + i % 10) + "1500" + z + "\r\nDTEND:" + day + "T" +
                       Two(9 + i % 10) + "0000" + z + "\r\n";
            }
            out += "SUMMARY:Lesson " + std::to_string(i) + "\\, chapter " + std::to_string(i % 40) + "\\; read\r\n";
            // The line break followed by one space is a fold: a reader has to remove both to join
            // "summ" and "ary". The backslash before the comma and the one before the n are
            // escapes in the feed's text, to be undone after unfolding.
            out +=
                "DESCRIPTION:Read the chapter and answer the questions at its end\\, then write a short summ\r\n"
                " ary of what you read\\nBring the book.\r\n";
            out += "END:VEVENT\r\n";
        }
        return out + "END:VCALENDAR\r\n";
    }();
    return feed;
}

void BM_FeedImport(benchmark::State& state) {
    const std::string& feed = TenThousandFeed();
    // The feed names no zone of its own (no zone line, no TZID), so every
    // lookup of the planner's zone table would give 0.
    const tavrin::dashboard::ZoneMinutes noZone = [](const std::string&) { return 0.0; };
    for (auto _ : state) {
        const auto read = tavrin::sync::ReadFeed(feed, noZone);
        benchmark::DoNotOptimize(read->events.data());
        // The check runs inside the timed loop on both import sides, so it weighs on both alike.
        if (read->events.size() != size_t(kFeedEvents)) state.SkipWithError("events lost");
    }
}

struct PlainEvent {
    int startDay, endDay, startMinute, endMinute;
    std::string summary, description;
};

// A libical time as a local day (days since 1970) and minute.
void LocalOf(icaltimetype t, int& day, int& minute) {
    // A date has no zone, so its midnight divides into whole days with no shift: January 1, 2025
    // gives 20089.
    if (t.is_date) {
        day = int(icaltime_as_timet(t) / 86400);
        minute = 0;
        return;
    }
    // This conversion takes the fields as they stand, without a zone. That is what a floating time
    // needs below; a UTC time is converted again with its zone.
    std::time_t when = icaltime_as_timet(t);
    std::tm local{};
    if (icaltime_is_utc(t)) {
        when = icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone());
        localtime_r(&when, &local);
        // The offset is added before dividing, so the day changes at local midnight. At one hour
        // ahead, 23:30 UTC counts as the next day, with minute 30.
        day = int((when + local.tm_gmtoff) / 86400);
        minute = local.tm_hour * 60 + local.tm_min;
        return;
    }
    // A floating time already is local time, so its own hour and minute are used.
    day = int(when / 86400);
    minute = t.hour * 60 + t.minute;
}

void BM_LibicalImport(benchmark::State& state) {
    const std::string& feed = TenThousandFeed();
    for (auto _ : state) {
        icalcomponent* calendar = icalparser_parse_string(feed.c_str());
        std::vector<PlainEvent> events;
        for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e != nullptr;
             e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
            PlainEvent p{};
            LocalOf(icalcomponent_get_dtstart(e), p.startDay, p.startMinute);
            LocalOf(icalcomponent_get_dtend(e), p.endDay, p.endMinute);
            // libical returns null for a property the event lacks, and a std::string can't be
            // built from null. The text belongs to the component, so it is copied before the
            // calendar is freed.
            const char* summary = icalcomponent_get_summary(e);
            const char* description = icalcomponent_get_description(e);
            p.summary = summary != nullptr ? summary : "";
            p.description = description != nullptr ? description : "";
            events.push_back(std::move(p));
        }
        // Frees the whole tree, events included; its cost is part of the timed import.
        icalcomponent_free(calendar);
        benchmark::DoNotOptimize(events.data());
        if (events.size() != size_t(kFeedEvents)) state.SkipWithError("events lost");
    }
}

// ---- The school year's public calendar -------------------------------------------

using benchtavrin::Builtin;
using benchtavrin::Instance;
using benchtavrin::Set;

// The year in the running program, every course and the neutral calendar
// shared, the events in that calendar and the courses planned once.
bool SharedYear() {
    // -1 means not tried, 0 failed and 1 ready. It becomes 0 before the work starts, so an early
    // return is remembered and the second export benchmark doesn't try to start the program again.
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    const tavrin::PlannerData w = benchtavrin::SchoolYear();
    if (!benchtavrin::ProgramYear(w)) return false;
    const VXRValue neutral = Builtin("variable_global_get", {VXRValue("neutral_id")});
    Set(neutral, "share", VXRValue(true));
    const VXRValue loader = Instance("ob_persistent_events");
    const VXRValue rows = Builtin("variable_instance_get", {loader, VXRValue("calendar_event")});
    // Slot 6 of each row is overwritten with the neutral calendar, the one just marked as shared,
    // whatever calendar the row had before.
    for (int i = 0, n = rows.ArrayLength(); i < n; ++i)
        Builtin("array_set", {VXRValue(rows[i]), VXRValue(6.0), neutral});
    const VXRValue course = Builtin("asset_get_index", {VXRValue("ob_course")});
    for (int k = 0, n = int(Builtin("instance_number", {course}).AsReal()); k < n; ++k)
        Set(Builtin("instance_find", {course, VXRValue(double(k))}), "share", VXRValue(true));
    // The courses are planned after the share flags and the rows are set. The found index is moved
    // up by VX_SCRIPT_INDEX_BASE for the call.
    const int replan = gamedata::Script_Find("sc_ai_change");
    CInstance* global = AsCInstance(g_pGlobal);
    VXRValue args[2] = {VXRValue(true), VXRValue(true)}, result;
    gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + replan, global, global, 2, &result, args);
    ready = 1;
    return true;
}

void BM_YearExport(benchmark::State& state) {
    if (!SharedYear()) {
        state.SkipWithError("the program did not start");
        return;
    }
    CInstance* self = AsCInstance(g_pGlobal);
    size_t events = 0;
    for (auto _ : state) {
        // Collecting the events from the program's records is timed here along with writing them;
        // only the program's preparation stays outside the loop.
        const std::vector<tavrin::sync::FeedEvent> shared = tavrin::sync::SharedEvents(self, self);
        const std::string feed = tavrin::sync::FeedText("YW5u", "ann", shared, "20250101T120000Z");
        benchmark::DoNotOptimize(feed.data());
        events = shared.size();
    }
    state.counters["events"] = double(events);
}

// The same events, as the program's records hold them, built and written by
// libical.
void BM_LibicalExport(benchmark::State& state) {
    if (!SharedYear()) {
        state.SkipWithError("the program did not start");
        return;
    }
    CInstance* self = AsCInstance(g_pGlobal);
    // The events are collected once, before the loop, so libical is timed on building and writing
    // alone.
    const std::vector<tavrin::sync::FeedEvent> shared = tavrin::sync::SharedEvents(self, self);
    const auto timeOf = [](double day, double minute, bool date) {
        // Moves the day number to days since 1970, then to seconds: day 45658 becomes 20089, or
        // 1735689600. A date drops its minutes, and the null zone below makes the time floating.
        const std::time_t when = std::time_t(day - 25569) * 86400 + (date ? 0 : std::time_t(minute) * 60);
        return icaltime_from_timet_with_zone(when, date ? 1 : 0, nullptr);
    };
    for (auto _ : state) {
        icalcomponent* calendar = icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
                                                      icalproperty_new_prodid("-//Tavrin//Planner//EN"), nullptr);
        int n = 0;
        for (const tavrin::sync::FeedEvent& e : shared) {
            // An event is all-day when it runs from minute 0 to 1439 (23:59) or beyond; it is then
            // written with dates instead of times.
            const bool allDay = e.startTime <= 0 && e.endTime >= 1439;
            icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
            icalcomponent_add_property(event, icalproperty_new_uid((std::to_string(n++) + "-YW5u@tavrin").c_str()));
            // 1735732800 is 2025-01-01 12:00:00 UTC, the same stamp that BM_YearExport passes as
            // text.
            icalcomponent_add_property(event, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
                                                  1735732800, 0, icaltimezone_get_utc_timezone())));
            icalcomponent_set_dtstart(event, timeOf(e.startDate, e.startTime, allDay));
            // The exclusive end again: an all-day event that ends on day 45658 is written with
            // 45659.
            icalcomponent_set_dtend(event, timeOf(allDay ? e.endDate + 1 : e.endDate, e.endTime, allDay));
            icalcomponent_set_summary(event, e.title.c_str());
            if (!e.description.empty()) icalcomponent_set_description(event, e.description.c_str());
            // The calendar takes ownership of the event, so freeing the calendar releases it too.
            icalcomponent_add_component(calendar, event);
        }
        // The _r form returns a buffer that the caller owns, so it is released by free, apart from
        // the calendar.
        char* text = icalcomponent_as_ical_string_r(calendar);
        benchmark::DoNotOptimize(text);
        free(text);
        icalcomponent_free(calendar);
    }
}

// A fixed iteration count becomes part of the benchmark's name, as in
// "BM_FeedImport/iterations:20". The pairs in main use these full names, so a count changed here
// must be changed there too.
BENCHMARK(BM_FeedImport)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LibicalImport)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_YearExport)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LibicalExport)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    g_fInhibitDefaultOutput = true;
    KvRatioReporter reporter("iCal: ours / libical");
    reporter.AddPair("10,000-event feed imported / libical parse and read (goal <= 1.5)", "BM_FeedImport/iterations:20",
                     "BM_LibicalImport/iterations:20", 1.5);
    // No limit is passed for this pair, unlike the 1.5 above; the 5 ms goal stands only in its
    // label.
    reporter.AddPair("school year exported (goal: under 5 ms) / libical building and writing the same events",
                     "BM_YearExport/iterations:50", "BM_LibicalExport/iterations:50");
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    // The program is ended only after the runs, since the export benchmarks work on its live
    // records.
    benchtavrin::Finish();
    return status;
}
