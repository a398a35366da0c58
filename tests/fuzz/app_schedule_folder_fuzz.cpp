// One student folder's files as the Schedule tab reads them (its
// preferences, a course file, an events file and an iCal file, split at NUL
// bytes), through the readers and the tab's geometry: nothing fails, the
// day's course rows are every stored row of that day, every shown
// range lies in the day, and the drawing stays bounded.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "app/dashboard/course_day.h"
#include "app/dashboard/ical_reader.h"
#include "app/dashboard/schedule_layout.h"
#include "app/records/account_files.h"
#include "app/records/record_files.h"
#include "app/records/time_zones.h"
#include "tests/fuzz/fuzz_support.h"

namespace dash = tavrin::dashboard;

namespace {

// Cuts at the first three NUL bytes, so the fourth part keeps any later ones, and pads with empty
// views so that part[0] to part[3] can be indexed for any input. "a", NUL, "b" gives "a", "b", ""
// and "". The views point into the fuzzer's buffer and hold no copy.
std::vector<std::string_view> Parts(std::string_view text) {
    std::vector<std::string_view> parts;
    while (parts.size() < 3) {
        const size_t at = text.find('\0');
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    parts.push_back(text);
    parts.resize(4);
    return parts;
}

// A cell of another kind counts as 0 instead of throwing, so rows with mixed kinds can go through
// the comparisons below.
double Number(const tavrin::Cell& c) {
    const double* d = std::get_if<double>(&c);
    return d != nullptr ? *d : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string_view> part = Parts(std::string_view(reinterpret_cast<const char*>(data), size));
    const double day = 45296;
    const tavrin::PreferencesRead p = tavrin::ReadPreferences(part[0]);
    // Without stored times the hours fall back to 480 and 900, on the same 0 to 1440 scale as the
    // blocks below.
    dash::SchoolHours hours{0, p.time[7].value_or(480), p.time[8].value_or(900)};
    std::vector<double> breaks = p.breaks.value_or(std::vector<double>{});
    std::vector<dash::ScheduleItem> items;
    // The dashboard's reader of one day's rows keeps every stored row of
    // that day, in 14 columns, whatever the kinds of its values.
    const tavrin::CourseRead course = tavrin::ReadCourse(part[1], true);
    const dash::CourseDay shown = dash::ReadCourseDay(part[1], day);
    KV_FUZZ_CHECK(shown.isObject == course.isObject && shown.hasSettings == course.hasSettings);
    if (shown.hasSettings) {
        const tavrin::FileReader file(part[1]);
        // The expected rows are built here a second way, from the stored items, and must equal
        // what ReadCourseDay gives in both content and order.
        std::vector<tavrin::Row> same;
        for (tavrin::StoredItem& item : tavrin::StoredCourseItems(file)) {
            tavrin::Row& row = item.cells;
            // The size test comes first because column 11, the row's day, is read right after it.
            if (row.size() < 12 || !tavrin::IsNumberCell(row[11]) || Number(row[11]) != day) continue;
            row.resize(14);
            // Columns 12 and 13 hold start and end. A text there becomes an empty cell, so the row
            // stays in the list but counts as having no times.
            for (size_t c = 12; c < 14; ++c)
                if (!tavrin::IsNumberCell(row[c])) row[c] = std::monostate{};
            same.push_back(std::move(row));
        }
        KV_FUZZ_CHECK(shown.hasContent == file.Object("content").has_value() && shown.rows == same);
    }
    for (const tavrin::Row& row : shown.rows) {
        KV_FUZZ_CHECK(row.size() == 14 && Number(row[11]) == day);
        dash::ScheduleItem it;
        it.hasTimes = tavrin::IsNumberCell(row[12]) && tavrin::IsNumberCell(row[13]);
        it.start = Number(row[12]);
        it.end = Number(row[13]);
        items.push_back(it);
    }
    const tavrin::EventsRead events = tavrin::ReadEvents(part[2]);
    for (const auto* table : {&events.impactful, &events.neutral}) {
        if (!*table) continue;
        for (const tavrin::Row& row : (*table)->rows) {
            // Columns 0 and 1 are the first and last day, both inclusive. Number turns a text into
            // 0, so a row with a text as first day can still match, while one with a text as last
            // day is dropped.
            if (row.size() < 4 || !(Number(row[0]) <= day && Number(row[1]) >= day)) continue;
            items.push_back(dash::ScheduleItem{0, 1, false, 0, 0, Number(row[0]), Number(row[1]), Number(row[2]),
                                               Number(row[3])});
        }
    }
    for (const dash::IcalEvent& e : dash::ReadIcal(part[3], tavrin::TimeZoneOffset))
        if (e.startDay <= day && e.endDay >= day)
            items.push_back(dash::ScheduleItem{0, 2, false, 0, 0, e.startDay, e.endDay, e.startMinute, e.endMinute});
    // The cap bounds the work of the nested loops below. Course rows were added first, so events
    // and iCal items are the first to be cut.
    if (items.size() > 64) items.resize(64);
    double y = 0;
    const double w = 700;
    const std::vector<dash::Block> blocks =
        dash::PlaceBlocks(items, {hours}, day, dash::ScheduleUnits{20, 10, 30, w}, hours, &y);
    KV_FUZZ_CHECK(blocks.size() == items.size());
    for (const dash::Block& b : blocks) {
        // A range at least 1 long also keeps the division by b.re - b.rs below from being a
        // division by zero.
        KV_FUZZ_CHECK(b.rs >= 0 && b.rs <= 1440 && b.re > b.rs && b.re - b.rs >= 1);
        KV_FUZZ_CHECK(b.right >= b.left);
        // dw is the width a whole day would have at this block's zoom, and o shifts it to the
        // block's start. For 480 to 1200, dw = 700 / 0.5 = 1400 and o = 467 + 2 = 469, so a gap
        // from 720 starts at 700 - 469 = 231.
        const double dw = w / ((b.re - b.rs) / 1440), o = std::ceil(b.rs / 1440 * dw) + 2;
        size_t lines = 0;
        for (const auto& [a, z] : dash::SchoolGaps(hours.start, hours.end, breaks, b.re)) {
            lines += dash::HatchLines(dw * a / 1440 - o, dw * (z - a) / 1440, b.top, b.bottom, w).size();
        }
        // The limit grows with the pairs in breaks: four numbers allow 200 * (4 / 2 + 2) = 800
        // lines, and an odd last number adds nothing.
        KV_FUZZ_CHECK(lines <= 200 * (breaks.size() / 2 + 2));
        KV_FUZZ_CHECK(dash::AxisTicks(b.rs, b.re, w, 40).size() <= 26);
    }
    return 0;
}
