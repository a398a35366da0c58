// The preferences file: one account's personal settings (appearance, school
// day, breaks, workload curves, grade table, student permissions), written
// enciphered and escaped when the preferences window is confirmed and read
// when the account is opened (record_files.h P1-P3).
#include <algorithm>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_files.h"
#include "app/records/record_io.h"
#include "app/records/sync_stamp.h"

namespace {

using tavrin::FileList;
using tavrin::FileValueOf;

constexpr const char* kPreferencesFile = "preferences.info";

VXRValue ElementOf(const VXRValue& array, int i) { return i < array.ArrayLength() ? array[i] : VXRValue(); }

// Every element of an array, as file elements.
FileList ElementsOf(const VXRValue& array) {
    FileList list;
    for (int i = 0; i < array.ArrayLength(); ++i) list.push_back(FileValueOf(array[i]));
    return list;
}

// x and y of each point of a curve in turn; points that are no pair are
// passed over.
FileList CurveElements(const VXRValue& curve) {
    FileList list;
    for (int i = 0; i < curve.ArrayLength(); ++i) {
        const VXRValue point = curve[i];
        if (point.ArrayLength() < 2) continue;
        list.push_back(FileValueOf(point[0]));
        list.push_back(FileValueOf(point[1]));
    }
    return list;
}

VXRValue NumberArray(const std::vector<double>& numbers) {
    VXRValue array = kvl::Array{};
    for (size_t i = 0; i < numbers.size(); ++i) array(int(i)) = numbers[i];
    return array;
}

// A curve's points as [x, y] arrays, or 0 (no curve) when it has none.
VXRValue CurveValue(const tavrin::CurvePoints& points) {
    if (points.empty()) return VXRValue(0.0);
    VXRValue array = kvl::Array{};
    for (size_t k = 0; k < points.size(); ++k) array(int(k)) = kvl::Array{points[k].first, points[k].second};
    return array;
}

double LowerBound(const VXRValue& row) {
    const VXRValue lower = ElementOf(row, 0);
    return tavrin::IsNumberValue(lower) ? lower.AsReal() : 0.0;
}

}  // namespace

// Writes preferences.info from the settings and queues it. The grade table is
// put in descending order of lower bound first, in the global itself.
KVL_SCRIPT(sc_save_preferences) {
    KVL_ENTER_SCRIPT();
    tavrin::FileWriter file;
    file.Stamp(tavrin::SyncStampNow());
    file.Add("ui",
             {FileValueOf(KVL_GLOBAL(accent)), FileValueOf(KVL_GLOBAL(font_size)), FileValueOf(KVL_GLOBAL(gamify)),
              FileValueOf(KVL_GLOBAL(dark_mode)), FileValueOf(KVL_GLOBAL(terminology_course))});
    {
        FileList time;
        const VXRValue weekdays = KVL_GLOBAL(weekday_off_default);
        for (int d = 0; d < 7; ++d) time.push_back(FileValueOf(ElementOf(weekdays, d)));
        time.push_back(FileValueOf(KVL_GLOBAL(school_start_time_default)));
        time.push_back(FileValueOf(KVL_GLOBAL(school_end_time_default)));
        time.push_back(FileValueOf(KVL_GLOBAL(min_time_slot)));
        file.Add("time", std::move(time));
    }
    file.Add("breaks", ElementsOf(KVL_GLOBAL(breaks)));
    if (KVL_GLOBAL(skew_year).Kind() == VALUE_ARRAY) file.Add("skew_year", CurveElements(KVL_GLOBAL(skew_year)));
    if (KVL_GLOBAL(skew_course).Kind() == VALUE_ARRAY) file.Add("skew_course", CurveElements(KVL_GLOBAL(skew_course)));
    if (KVL_GLOBAL(skew_week).Kind() == VALUE_ARRAY) file.Add("skew_week", CurveElements(KVL_GLOBAL(skew_week)));
    {
        // Descending lower bounds, whole numbers compared (the comparison
        // truncates); equal bounds keep their order.
        const VXRValue table = KVL_GLOBAL(grade_ranges);
        std::vector<VXRValue> rows;
        for (int i = 0; i < table.ArrayLength(); ++i) rows.push_back(table[i]);
        std::stable_sort(rows.begin(), rows.end(), [](const VXRValue& a, const VXRValue& b) {
            return int64_t(LowerBound(b) - LowerBound(a)) < 0;
        });
        FileList grades;
        for (size_t i = 0; i < rows.size(); ++i) {
            KVL_GLOBAL(grade_ranges)[int(i)] = rows[i];
            if (rows[i].ArrayLength() < 3) continue;
            for (int c = 0; c < 3; ++c) grades.push_back(FileValueOf(rows[i][c]));
        }
        file.Add("grade_ranges", std::move(grades));
    }
    file.Add("permissions", ElementsOf(KVL_GLOBAL(permissions)));

    const std::optional<std::string> path = tavrin::AccountFile(self, other, kPreferencesFile);
    if (!path) return result;
    tavrin::WriteWholeFile(self, other, *path, tavrin::PreferencesFileText(file.Text()));
    tavrin::QueueUpload(self, other, kPreferencesFile);
    return result;
}

// Reads preferences.info when there is one; every setting it holds in the
// right kind is taken, the fonts and the palette applied at once.
KVL_SCRIPT(sc_load_preferences) {
    KVL_ENTER_SCRIPT();
    const std::optional<std::string> path = tavrin::AccountFile(self, other, kPreferencesFile);
    const std::optional<std::string> text =
        path ? tavrin::LoadFileText(self, other, *path,
                                    [](std::string_view t) { return !tavrin::ReadPreferences(t).damaged; })
             : std::nullopt;
    if (!text) return result;
    const tavrin::PreferencesRead p = tavrin::ReadPreferences(*text);
    if (p.failed) {
        tavrin::ReportCorrupt(self, other, "failed settings load event");
        return result;
    }

    if (p.hasUi) {
        if (p.accent) KVL_GLOBAL(accent) = *p.accent;
        if (p.fontSize) KVL_GLOBAL(font_size) = *p.fontSize;
        KVL_CALL_SCRIPT(sc_fonts_set);
        if (p.gamify) KVL_GLOBAL(gamify) = *p.gamify;
        if (!p.uiOlderLayout) {
            if (p.darkMode) KVL_GLOBAL(dark_mode) = *p.darkMode;
            KVL_CALL_SCRIPT(sc_dark_mode);
            // The dashboard's "Add Student" button shows the accent.
            if (KVL_BUILTIN(room).AsReal() == double(assets::room::rm_dashboard) &&
                KVL_CALL(instance_exists, double(assets::object::ob_calendar_course_selector))) {
                const VXRValue accent = KVL_GLOBAL(accent);
                KVL_WITH(double(assets::object::ob_calendar_course_selector)) {
                    if (KVL_SELF(add_student_id).Kind() == VALUE_UNSET) continue;
                    const VXRValue button = KVL_SELF(add_student_id);
                    if (tavrin::IsLiveInstance(self, other, button)) KVL_FIELD(button, color) = accent;
                }
            }
        }
        if (p.terminology) KVL_GLOBAL(terminology_course) = p.terminology->c_str();
    }
    if (p.hasTime) {
        for (int d = 0; d < 7; ++d)
            if (p.time[size_t(d)]) KVL_GLOBAL(weekday_off_default)[d] = *p.time[size_t(d)];
        if (p.time[7]) KVL_GLOBAL(school_start_time_default) = *p.time[7];
        if (p.time[8]) KVL_GLOBAL(school_end_time_default) = *p.time[8];
        if (p.time[9]) KVL_GLOBAL(min_time_slot) = *p.time[9];
    }
    if (p.breaks) KVL_GLOBAL(breaks) = NumberArray(*p.breaks);
    if (p.skewYear) KVL_GLOBAL(skew_year) = CurveValue(*p.skewYear);
    if (p.skewCourse) KVL_GLOBAL(skew_course) = CurveValue(*p.skewCourse);
    if (p.skewWeek) KVL_GLOBAL(skew_week) = CurveValue(*p.skewWeek);
    if (p.gradeRanges) {
        VXRValue table = kvl::Array{};
        for (size_t k = 0; k < p.gradeRanges->size(); ++k) {
            const tavrin::GradeRange& g = (*p.gradeRanges)[k];
            table(int(k)) = kvl::Array{g.lower, g.upper, g.text.c_str()};
        }
        KVL_GLOBAL(grade_ranges) = table;
    }
    if (p.permissions) {
        // The defaults first (a copy), then every stored flag.
        const VXRValue defaults = KVL_GLOBAL(permissions_default);
        VXRValue flags = kvl::Array{};
        for (int i = 0; i < defaults.ArrayLength(); ++i) flags(i) = defaults[i];
        for (size_t i = 0; i < p.permissions->size(); ++i) flags(int(i)) = (*p.permissions)[i];
        KVL_GLOBAL(permissions) = flags;
    }
    return result;
}
