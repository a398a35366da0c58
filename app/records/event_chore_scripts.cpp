// The calendar events file ("calendar.events": the account's own events of
// its two built-in calendars, and the read-only teacher's copy
// "teacher_calendar.events" in a student's folder) and the chores file
// ("chores.info": the chores record's table and share flag).
#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/account_files.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"
#include "app/records/sync_stamp.h"

namespace {

using tavrin::Cell;
using tavrin::FileList;
using tavrin::FileValueOf;

constexpr const char* kEventsFile = "calendar.events";
constexpr const char* kTeacherEventsFile = "teacher_calendar.events";
constexpr const char* kChoresFile = "chores.info";

// data_file.h F6 for the readers.
bool EventsFileDecodes(std::string_view text) { return !tavrin::ReadEvents(text).damaged; }
bool ChoresFileDecodes(std::string_view text) { return !tavrin::ReadChores(text).damaged; }

// The columns of a chore row kept as list texts in the file.
bool IsListColumn(int c) { return c == 2 || c == 9 || c == 10 || c == 11; }

bool SameInstance(const VXRValue& a, const VXRValue& b) {
    return tavrin::IsIndexValue(a) && tavrin::IsIndexValue(b) && a.AsReal() == b.AsReal();
}

bool Truthy(const VXRValue& v) { return tavrin::IsNumberValue(v) && v.AsReal() > 0.5; }

// The loader (noone when there is none).
VXRValue Loader(CInstance* self, CInstance* other) {
    return KVL_CALL(instance_find, double(assets::object::ob_persistent_events), 0);
}

// The calendar of an event row as json_encode writes it: an instance
// reference as its marker text, anything else as a file element.
tavrin::FileValue CalendarElement(CInstance* self, CInstance* other, const VXRValue& calendar) {
    if (calendar.Kind() != VALUE_REF) return FileValueOf(calendar);
    // json_stringify writes the marker as a JSON string, which it needs no
    // escape in.
    const std::string quoted = tavrin::TextOf(KVL_CALL(json_stringify, calendar));
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return FileValueOf(calendar);
    return quoted.substr(1, quoted.size() - 2);
}

// A title or description as the reader stores it: the text conversion of
// the element (a missing one is "undefined"), its escaping undone.
VXRValue EventText(CInstance* self, CInstance* other, const Cell& cell) {
    const std::string text = tavrin::TextOf(KVL_CALL(string, tavrin::ValueOfCell(cell)));
    return tavrin::SafeForServerReverse(text).c_str();
}

// Appends the rows of one events file to the loader's table from row n on.
// A damaged file is kept aside first and gives what it still holds.
void ReadEventsFile(CInstance* self, CInstance* other, const std::string& name, bool own, int& n) {
    const std::optional<std::string> text = tavrin::LoadAccountFileText(self, other, name, EventsFileDecodes);
    if (!text) return;
    const tavrin::EventsRead read = tavrin::ReadEvents(*text);
    const VXRValue types = TAVRIN_SELF_OR(calendar_types, VXRValue());
    std::vector<std::string> groups;
    for (int t = 0, count = types.Kind() == VALUE_ARRAY ? types.ArrayLength() : 0; t < count; ++t)
        groups.push_back(tavrin::TextOf(types[t][0]));
    for (const std::string& report : tavrin::EventsReports(read, own, groups))
        tavrin::ReportCorrupt(self, other, report);
    if (read.failed) return;
    if (own) {
        if (read.shareNeutral) KVL_FIELD(KVL_GLOBAL(neutral_id).Get(), share) = *read.shareNeutral;
        if (read.shareImpactful) KVL_FIELD(KVL_GLOBAL(impactful_id).Get(), share) = *read.shareImpactful;
    }
    for (int t = 0; t < int(groups.size()); ++t) {
        const std::optional<tavrin::TableRead>* found = groups[t] == "impactful_events" ? &read.impactful
                                                        : groups[t] == "neutral_events" ? &read.neutral
                                                                                        : nullptr;
        if (found == nullptr || !*found) continue;
        const VXRValue calendar = types[t][1];
        for (const tavrin::Row& row : (*found)->rows) {
            VXRValue r = kvl::Array{};
            for (int c = 0; c < 4; ++c) r(c) = tavrin::ValueOfCell(row[size_t(c)]);
            r(4) = EventText(self, other, row[4]);
            r(5) = EventText(self, other, row[5]);
            r(6) = calendar;
            r(7) = tavrin::ValueOfCell(row[7]);
            r(8) = own;
            KVL_SELF(calendar_event)[n++] = r;
        }
    }
}

}  // namespace

// Writes the open account's own events to calendar.events and queues it.
KVL_SCRIPT(sc_save_calendars) {
    KVL_ENTER_SCRIPT();
    const VXRValue impactful = KVL_GLOBAL(impactful_id);
    const VXRValue neutral = KVL_GLOBAL(neutral_id);
    tavrin::FileWriter file;
    file.Stamp(tavrin::SyncStampNow());
    const auto shareOf = [&](const VXRValue& calendar) {
        return tavrin::IsLiveInstance(self, other, calendar) ? FileValueOf(TAVRIN_FIELD_OR(calendar, share, VXRValue()))
                                                             : tavrin::FileValue();
    };
    file.Add("share", {shareOf(neutral), shareOf(impactful)});
    std::vector<FileList> impactfulRows, neutralRows;
    const VXRValue loader = Loader(self, other);
    if (tavrin::IsLiveInstance(self, other, loader)) {
        KVL_WITH(loader) {
            // The month view's event bars hold the newest values of their rows.
            KVL_WITH(double(assets::object::ob_month_calendar_event)) {
                if (KVL_BUILTIN(object_index).AsReal() == double(assets::object::ob_month_calendar_event_day_window))
                    continue;
                const VXRValue index = KVL_SELF(calendar_event_index);
                if (!tavrin::IsNumberValue(index) || index.AsReal() < 0) continue;
                VXRValue row = kvl::Array{};
                row(0) = KVL_SELF(start_date);
                row(1) = KVL_SELF(end_date);
                row(2) = KVL_SELF(start_time);
                row(3) = KVL_SELF(end_time);
                row(4) = KVL_SELF(title);
                row(5) = KVL_SELF(description);
                row(6) = KVL_SELF(calendar);
                row(7) = KVL_SELF(recover);
                row(8) = KVL_SELF(save);
                KVL_OTHER(calendar_event)[index.AsInt32()] = row;
            }
            const VXRValue events = TAVRIN_SELF_OR(calendar_event, VXRValue());
            for (int i = 0, n = events.Kind() == VALUE_ARRAY ? events.ArrayLength() : 0; i < n; ++i) {
                const VXRValue row = events[i];
                if (row.Kind() != VALUE_ARRAY || row.ArrayLength() < 9) continue;
                if ((tavrin::IsNumberValue(row[0]) && row[0].AsReal() == -1) || !Truthy(row[8])) continue;
                FileList list;
                for (int c = 0; c < 8; ++c) list.push_back(FileValueOf(row[c]));
                // The calendar as the JSON encoder writes an instance.
                list[6] = CalendarElement(self, other, row[6]);
                if (SameInstance(row[6], impactful))
                    impactfulRows.push_back(std::move(list));
                else if (SameInstance(row[6], neutral))
                    neutralRows.push_back(std::move(list));
            }
        }
    }
    file.AddTable("impactful_events", std::move(impactfulRows));
    file.AddTable("neutral_events", std::move(neutralRows));
    tavrin::SaveAccountFile(self, other, kEventsFile, file.Text());
    return result;
}

// Fills the loader's (self's) event table: the own events, then the
// teacher's; and the course date range.
KVL_SCRIPT(sc_load_calendars) {
    KVL_ENTER_SCRIPT();
    VXRValue earliest(-1.0), latest(-1.0);
    KVL_WITH(double(assets::object::ob_course)) {
        const VXRValue start = KVL_SELF(course_start), end = KVL_SELF(course_end);
        if (tavrin::IsNumberValue(start) && (earliest.AsReal() == -1 || start.AsReal() < earliest.AsReal()))
            earliest = start;
        if (tavrin::IsNumberValue(end) && (latest.AsReal() == -1 || end.AsReal() > latest.AsReal())) latest = end;
    }
    KVL_SELF(earliest_course_date) = earliest;
    KVL_SELF(latest_course_date) = latest;
    if (KVL_SELF(calendar_event).Kind() != VALUE_ARRAY) KVL_SELF(calendar_event) = kvl::Array{};
    int n = 0;
    ReadEventsFile(self, other, kEventsFile, true, n);
    ReadEventsFile(self, other, kTeacherEventsFile, false, n);
    return result;
}

// Writes chores.info from the chores record and queues it.
KVL_SCRIPT(sc_save_chores) {
    KVL_ENTER_SCRIPT();
    const VXRValue chores = KVL_CALL(instance_find, double(assets::object::ob_chores), 0);
    if (!tavrin::IsLiveInstance(self, other, chores)) return result;
    tavrin::FileWriter file;
    file.Stamp(tavrin::SyncStampNow());
    std::vector<FileList> rows;
    KVL_WITH(chores) {
        file.Add("share", {FileValueOf(TAVRIN_SELF_OR(share, true))});
        const VXRValue content = TAVRIN_SELF_OR(chore_content, VXRValue());
        for (int i = 0, n = content.Kind() == VALUE_ARRAY ? content.ArrayLength() : 0; i < n; ++i) {
            const VXRValue row = content[i];
            const int columns = row.Kind() == VALUE_ARRAY ? row.ArrayLength() : 0;
            FileList list;
            for (int c = 0; c < 12; ++c) {
                const VXRValue v = c < columns ? VXRValue(row[c]) : VXRValue();
                list.push_back(IsListColumn(c) ? tavrin::FileValue(tavrin::ListTextOf(self, other, v))
                                               : FileValueOf(v));
            }
            rows.push_back(std::move(list));
        }
    }
    file.AddTable("content", std::move(rows));
    tavrin::SaveAccountFile(self, other, kChoresFile, file.Text());
    return result;
}

// Gives the chores record the open account's chores: none and shared, then
// what chores.info holds.
KVL_SCRIPT(sc_load_chores) {
    KVL_ENTER_SCRIPT();
    const VXRValue chores = KVL_CALL(instance_find, double(assets::object::ob_chores), 0);
    if (!tavrin::IsLiveInstance(self, other, chores)) return result;
    KVL_FIELD(chores, chore_content) = kvl::Array{};
    KVL_FIELD(chores, share) = true;
    const std::optional<std::string> text = tavrin::LoadAccountFileText(self, other, kChoresFile, ChoresFileDecodes);
    if (!text) return result;
    const tavrin::ChoresRead read = tavrin::ReadChores(*text);
    if (read.share) KVL_FIELD(chores, share) = *read.share;
    if (!read.content) return result;
    VXRValue content = kvl::Array{};
    int k = 0;
    for (const tavrin::Row& row : read.content->rows) {
        VXRValue r = kvl::Array{};
        for (int c = 0; c < 12; ++c) {
            const Cell& cell = row[size_t(c)];
            if (IsListColumn(c))
                r(c) = tavrin::ArrayOfListText(self, other, tavrin::TextOrEmpty(cell));
            else
                r(c) = tavrin::ValueOfCell(cell);
        }
        content(k++) = r;
    }
    KVL_FIELD(chores, chore_content) = content;
    return result;
}
