// The dashboard's walk over the students' own files (read only, never
// written), the table of their known colours, and the Schedule tab's data:
// each shown student's school day and the items of the shown day.
//  D1. Every path joins the student's folder and names from the student's
//      files through the safe-path rule: a user name or an id that is not
//      one plain name is passed over like a missing file.
//  D2. preferences.info: a "time" position that is missing or no number
//      keeps the open account's value; "breaks" is taken only when all of
//      it is numbers. A file that does not decode keeps all four values; no
//      file means no breaks.
//  D3. A known colour missing from "colors" is no entry: the default
//      colour shows.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/dashboard/course_day.h"
#include "app/dashboard/dashboard_shared.h"
#include "app/dashboard/ical_reader.h"
#include "app/records/account_files.h"
#include "app/records/data_file.h"
#include "app/records/record_files.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"
#include "app/start/safe_path.h"
#include "runtime/buffer/buffer.h"

namespace tavrin::dashboard {

using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Text;

std::vector<Student> ShownStudents(CInstance* self, CInstance* other) {
    std::vector<Student> out;
    const VXRValue panel = KVL_CALL(instance_find, double(assets::object::ob_calendar_course_selector), 0);
    if (!Live(self, other, panel)) return out;
    const VXRValue rows = TAVRIN_FIELD_OR(panel, list, kvl::Array{});
    for (int i = 0, n = Length(rows); i < n; ++i) {
        const VXRValue record = Elem(Elem(rows, i), 2);
        // The teacher's own record stands among the rows but is no student.
        if (!Live(self, other, record) || !Flag(TAVRIN_FIELD_OR(record, show, false)) ||
            Flag(TAVRIN_FIELD_OR(record, teacher, false)))
            continue;
        const std::string folder = Text(TAVRIN_FIELD_OR(record, username, ""));
        if (!IsSafePathPart(folder) || !Flag(KVL_CALL_SCRIPT(sc_directory_exists, folder.c_str()))) continue;
        out.push_back(Student{i, record, folder});
    }
    return out;
}

namespace {
uint64_t g_todayGeneration = 0;
}  // namespace

uint64_t TodayDataGeneration() { return g_todayGeneration; }

std::optional<VXRValue> KnownColour(CInstance* self, CInstance* other, const std::string& key) {
    const VXRValue dashboard = KVL_CALL(instance_find, double(assets::object::ob_dashboard), 0);
    if (!Live(self, other, dashboard)) return std::nullopt;
    const VXRValue table = TAVRIN_FIELD_OR(dashboard, known_colors, kvl::Array{});
    for (int i = 0, n = Length(table); i < n; ++i) {
        const VXRValue row = Elem(table, i);
        if (Text(Elem(row, 0)) == key) return Elem(row, 1);
    }
    return std::nullopt;
}

}  // namespace tavrin::dashboard

namespace {

using namespace tavrin::dashboard;
using tavrin::Cell;
using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Text;

std::string Slash([[maybe_unused]] CInstance* self) { return Text(KVL_GLOBAL(slash).Get()); }

// The whole text of a save-area file ("" when it cannot be read), up to a
// NUL byte, read in one piece.
std::string ReadWhole(CInstance* self, [[maybe_unused]] CInstance* other, const std::string& path) {
    const VXRValue buffer = KVL_CALL(buffer_load, path.c_str());
    if (!Flag(KVL_CALL(buffer_exists, buffer))) return std::string();
    std::string text;
    if (KVL_CALL(buffer_get_size, buffer).AsReal() > 0) text = Text(KVL_CALL(buffer_read, buffer, double(eBuffer_Text)));
    KVL_CALL(buffer_delete, buffer);
    return text;
}

bool EndsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A new list of the values, trailing missing ones left out.
VXRValue ListOf(CInstance* self, [[maybe_unused]] CInstance* other, const tavrin::Row& row) {
    size_t n = row.size();
    while (n > 0 && std::holds_alternative<std::monostate>(row[n - 1])) --n;
    const VXRValue list = KVL_CALL(ds_list_create);
    for (size_t i = 0; i < n; ++i) KVL_CALL(ds_list_add, list, tavrin::ValueOfCell(row[i]));
    return list;
}

VXRValue CopyOf([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& a) {
    VXRValue out = kvl::Array{};
    for (int i = 0, n = Length(a); i < n; ++i) out(i) = Elem(a, i);
    return out;
}

std::string CellText(const Cell& c) {
    const std::string* s = std::get_if<std::string>(&c);
    return s != nullptr ? *s : std::string();
}

// The folder prefix of a path: up to and including its last separator.
std::string PrefixOf(const std::string& path, const std::string& slash) {
    const size_t at = path.rfind(slash);
    return at == std::string::npos ? std::string() : path.substr(0, at + slash.size());
}

// The rows of today_array as they are found.
struct Walk {
    double day;
    VXRValue rows = kvl::Array{};
    int n = 0;
    void Add(const VXRValue& row) { rows(n++) = row; }
};

// The first line of a save-area file as file_text_read_string gives it:
// after a UTF-8 byte order mark, up to a line break (or a NUL byte).
std::string FirstLine(CInstance* self, CInstance* other, const std::string& path) {
    const std::string text = ReadWhole(self, other, path);
    const size_t from = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const size_t end = text.find_first_of("\r\n", from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// One course file's items of the shown day; false when the file has no
// "settings" (the student's remaining files are then not read).
bool CourseItems(CInstance* self, CInstance* other, Walk& walk, const Student& s, const std::string& path) {
    const CourseDay course = ReadCourseDay(FirstLine(self, other, path), walk.day);
    if (!course.isObject) return true;
    if (!course.hasSettings) return false;
    const std::string name = tavrin::SafeForServerReverse(course.name);
    const VXRValue colour = KnownColour(self, other, path).value_or(TAVRIN_FIELD_OR(s.record, color, 0.0));
    if (!course.hasContent) return true;
    for (const tavrin::Row& row : course.rows) {
        const VXRValue names = tavrin::ArrayOfListText(self, other, CellText(row[10]));
        const VXRValue done = tavrin::ArrayOfListText(self, other, CellText(row[5]));
        VXRValue tasks = kvl::Array{}, flags = kvl::Array{};
        const auto isDone = [&](int t) {
            const VXRValue f = Elem(done, t);
            return tavrin::IsNumberValue(f) && f.AsReal() == 1;
        };
        if (Length(names) == 0) {
            tasks(0) = "Completed";
            flags(0) = isDone(0);
        }
        for (int t = 0, m = Length(names); t < m; ++t) {
            tasks(t) = tavrin::SafeForServerReverse(Text(KVL_CALL(string, Elem(names, t)))).c_str();
            flags(t) = isDone(t);
        }
        walk.Add(kvl::Array{double(s.index), path.c_str(), name.c_str(), colour, 0.0, ListOf(self, other, row), tasks,
                            flags});
    }
    return true;
}

void CalendarItems(CInstance* self, CInstance* other, Walk& walk, const Student& s, const std::string& path) {
    const tavrin::EventsRead events = tavrin::ReadEvents(FirstLine(self, other, path));
    if (!events.isObject) return;
    const std::string prefix = PrefixOf(path, Slash(self));
    const std::pair<const char*, const std::optional<tavrin::TableRead>*> groups[] = {
        {"impactful", &events.impactful}, {"neutral", &events.neutral}};
    for (const auto& [group, table] : groups) {
        if (!*table) continue;
        const std::string groupName = std::string(group) + "_events";
        const VXRValue colour = KnownColour(self, other, prefix + group).value_or(KVL_GLOBAL(accent).Get());
        for (const tavrin::Row& row : (*table)->rows) {
            if (row.size() < 4 || !tavrin::IsNumberCell(row[0]) || !tavrin::IsNumberCell(row[1])) continue;
            if (!(std::get<double>(row[0]) <= walk.day && std::get<double>(row[1]) >= walk.day)) continue;
            walk.Add(kvl::Array{double(s.index), path.c_str(), groupName.c_str(), colour, 1.0, ListOf(self, other, row)});
        }
    }
}

void IcalItems(CInstance* self, CInstance* other, Walk& walk, const Student& s, const std::string& path) {
    const std::string prefix = PrefixOf(path, Slash(self));
    std::map<std::string, VXRValue> colours;  // by calendar name
    for (const IcalEvent& e : ReadIcal(ReadWhole(self, other, path), tavrin::ScriptZoneMinutes(self, other))) {
        if (!(e.startDay <= walk.day && e.endDay >= walk.day)) continue;
        auto found = colours.find(e.calendar);
        if (found == colours.end()) {
            std::optional<VXRValue> known = KnownColour(self, other, prefix + "g_" + e.calendar);
            if (!known) known = KnownColour(self, other, prefix + e.calendar);
            found = colours.emplace(e.calendar, known.value_or(KVL_GLOBAL(accent).Get())).first;
        }
        const VXRValue colour = found->second;
        const VXRValue list = KVL_CALL(ds_list_create);
        KVL_CALL(ds_list_add, list, e.startDay, e.endDay, e.startMinute, e.endMinute, e.summary.c_str(),
                 e.description.c_str());
        walk.Add(kvl::Array{double(s.index), path.c_str(), e.calendar.c_str(), colour, 2.0, list});
    }
}

// D2: [breaks, weekday flags, school start, school end] of a student.
VXRValue SchoolDay(CInstance* self, CInstance* other, const Student& s) {
    VXRValue breaks = CopyOf(self, other, KVL_GLOBAL(breaks).Get());
    VXRValue flags = CopyOf(self, other, KVL_GLOBAL(weekday_off_default).Get());
    VXRValue start = KVL_GLOBAL(school_start_time_default).Get(), end = KVL_GLOBAL(school_end_time_default).Get();
    const std::optional<std::string> path = tavrin::CheckedPath({s.folder, "preferences.info"}, Slash(self));
    if (!path || !Flag(KVL_CALL_SCRIPT(sc_file_exists, path->c_str()))) {
        breaks = kvl::Array{};
    } else {
        const std::string text = FirstLine(self, other, *path);
        if (tavrin::FileReader(tavrin::PreferencesJson(text)).IsObject()) {
            const tavrin::PreferencesRead p = tavrin::ReadPreferences(text);
            if (p.hasTime) {
                for (int d = 0; d < 7; ++d)
                    if (p.time[size_t(d)]) flags(d) = *p.time[size_t(d)] > 0.5;
                if (p.time[7]) start = *p.time[7];
                if (p.time[8]) end = *p.time[8];
            }
            if (p.breaks) {
                breaks = kvl::Array{};
                for (size_t i = 0; i < p.breaks->size(); ++i) breaks(int(i)) = (*p.breaks)[i];
            }
        }
    }
    return kvl::Array{breaks, flags, start, end};
}

}  // namespace

// The colours of the students' own side panels, by the path of each
// calendar and course in the student's folder.
KVL_SCRIPT(sc_dashboard_known_colors) {
    KVL_ENTER_SCRIPT();
    VXRValue table = kvl::Array{};
    int n = 0;
    const std::string slash = Slash(self);
    for (const Student& s : ShownStudents(self, other)) {
        const std::optional<std::string> ccs = tavrin::CheckedPath({s.folder, "ccs.info"}, slash);
        if (!ccs || !Flag(KVL_CALL_SCRIPT(sc_file_exists, ccs->c_str()))) continue;
        const std::optional<tavrin::PanelRead> read = tavrin::ReadPanel(FirstLine(self, other, *ccs));
        if (!read) continue;
        for (size_t j = 0; j < read->order.size(); ++j) {
            const std::optional<std::string> raw = tavrin::IdentityText(self, other, tavrin::ValueOfCell(read->order[j]));
            if (!raw || j >= read->colors.size() || !read->colors[j]) continue;  // D3
            const std::optional<std::string> base = tavrin::CheckedPath({s.folder, tavrin::SafeForServerReverse(*raw)}, slash);
            if (!base) continue;  // D1
            const std::string course = *base + ".course";
            const std::string key = Flag(KVL_CALL_SCRIPT(sc_file_exists, course.c_str())) ? course : *base;
            table(n++) = kvl::Array{key.c_str(), *read->colors[j]};
        }
    }
    KVL_WITH(double(assets::object::ob_dashboard)) KVL_SELF(known_colors) = table;
    return result;
}

// The Schedule tab's data, on its panel: today_array (the shown day's items
// of every shown student), settings_array (their school days) and
// today_could_have_something.
KVL_SCRIPT(sc_dashboard_today_data) {
    KVL_ENTER_SCRIPT();
    ++g_todayGeneration;
    const VXRValue old = TAVRIN_SELF_OR(today_array, kvl::Array{});
    for (int i = 0, n = Length(old); i < n; ++i) {
        const VXRValue list = Elem(Elem(old, i), 5);
        if (tavrin::IsNumberValue(list) && Flag(KVL_CALL(ds_exists, list, 2))) KVL_CALL(ds_list_destroy, list);
    }
    KVL_SELF(today_array) = kvl::Array{};
    KVL_SELF(settings_array) = kvl::Array{};
    KVL_SELF(today_could_have_something) = false;
    const VXRValue dashboard = KVL_CALL(instance_find, double(assets::object::ob_dashboard), 0);
    Walk walk{Live(self, other, dashboard) ? TAVRIN_FIELD_OR(dashboard, date_showing, 0.0).AsReal() : 0};
    VXRValue settings = kvl::Array{};
    int count = 0;
    bool anyCourse = false;
    for (const Student& s : ShownStudents(self, other)) {
        const VXRValue day = SchoolDay(self, other, s);
        settings(count++) = kvl::Array{double(s.index), Elem(day, 0), Elem(day, 1), Elem(day, 2), Elem(day, 3)};
        const VXRValue files = KVL_CALL_SCRIPT(sc_load_ccs_files, s.folder.c_str());
        std::vector<std::string> courses, others;
        for (int i = 0, n = Length(files); i < n; ++i) {
            const std::string path = Text(Elem(files, i));
            if (EndsWith(path, ".course"))
                courses.push_back(path);
            else if (EndsWith(path, ".events") || EndsWith(path, ".ics"))
                others.push_back(path);
        }
        anyCourse = anyCourse || !courses.empty();
        bool go = true;
        for (const std::string& path : courses)
            if (go) go = CourseItems(self, other, walk, s, path);
        if (!go) continue;
        for (const std::string& path : others) {
            if (EndsWith(path, ".events"))
                CalendarItems(self, other, walk, s, path);
            else
                IcalItems(self, other, walk, s, path);
        }
    }
    KVL_SELF(today_array) = walk.rows;
    KVL_SELF(settings_array) = settings;
    KVL_SELF(today_could_have_something) = anyCourse;
    return result;
}
