// The Assignments tab: every assignment of every shown student's courses as
// one row with a grade field and a "Completed" check box (the builder), the
// five marking filters with their counts in the buttons' titles, and the
// drawer: student headers, course bars and rows with their due or grade
// texts, the controls of the rows in view placed and active, and the task
// tooltip of the row under the pointer.
//  T1. A new student header also starts a course bar, so two students with
//      a course file of the same name each get theirs.
//  T2. Rows, headers and bars wholly outside the panel are not drawn; every
//      row's check box still gets the row's colour as its background. The
//      rows' places are kept between redraws: a redraw sets the backgrounds
//      of the rows in view, of the hovered row and of the last hovered one,
//      and every box's only when the rows or the colours are new.
//  T3. Controls are activated before they are destroyed: a deactivated
//      instance is not reached by a destroy.
#include "app/dashboard/assignments_tab.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/dashboard/dashboard_shared.h"
#include "app/records/data_file.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"
#include "app/text/text_fields.h"
#include "runtime/game/instance.h"

namespace tavrin::dashboard {

bool FilterPasses(std::string_view key, const MarkState& row) {
    const bool unmarked = row.grade == -1;
    if (key == "all") return true;
    if (key == "not_marked") return unmarked;
    if (key == "marked") return !unmarked;
    if (key == "overdue") return !row.completed && row.overdue;
    if (key == "needs_marking") return row.completed && unmarked;
    return false;
}

std::optional<std::string> FilterTitle(std::string_view key, long count) {
    const char* label = key == "all"             ? "All ("
                        : key == "not_marked"    ? "Not marked ("
                        : key == "marked"        ? "Marked ("
                        : key == "overdue"       ? "Overdue ("
                        : key == "needs_marking" ? "Needs Marking ("
                                                 : nullptr;
    if (label == nullptr) return std::nullopt;
    return std::string(label) + std::to_string(count) + ")";
}

std::optional<double> FieldGrade(std::string_view text) {
    if (text.empty()) return -1.0;
    double grade = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), grade);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(grade)) return std::nullopt;
    return grade > 100 ? 100.0 : grade;
}

std::vector<RowPlace> PlaceRows(const std::vector<RowKeys>& rows, double e, double mid, double& height) {
    std::vector<RowPlace> places(rows.size());
    double y = 0;
    const std::string* lastStudent = nullptr;
    std::string lastCourse;
    for (size_t i = 0; i < rows.size(); ++i) {
        RowPlace& p = places[i];
        p.top = y;
        if (lastStudent == nullptr || rows[i].student != *lastStudent) {
            p.separator = lastStudent != nullptr;
            p.header = true;
            if (p.separator) y += mid;
            lastStudent = &rows[i].student;
            lastCourse.clear();  // T1
            y += e + 5;
        }
        if (rows[i].course != lastCourse) {
            lastCourse = rows[i].course;
            p.bar = true;
            y += e + 5;
        }
        p.y = y;
        y += e + 5;
    }
    height = y;
    return places;
}

std::pair<size_t, size_t> PlacesInView(const std::vector<RowPlace>& places, double height, double start, double h) {
    // A block ends where the next begins.
    const auto ends = [&](size_t i) { return start + (i + 1 < places.size() ? places[i + 1].top : height); };
    size_t lo = 0, hi = places.size();
    while (lo < hi) {  // the first block that ends below 0
        const size_t m = lo + (hi - lo) / 2;
        if (ends(m) > 0)
            hi = m;
        else
            lo = m + 1;
    }
    const size_t first = lo;
    hi = places.size();
    while (lo < hi) {  // the first block from there that starts at h or below
        const size_t m = lo + (hi - lo) / 2;
        if (start + places[m].top >= h)
            hi = m;
        else
            lo = m + 1;
    }
    return {first > 0 ? first - 1 : 0, lo < places.size() ? lo + 1 : lo};
}

}  // namespace tavrin::dashboard

namespace {

using namespace tavrin::dashboard;
using namespace assets::object;
using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Num;
using tavrin::windows::Text;

bool EndsWith(const std::string& s, std::string_view end) { return s.ends_with(end); }

// Grows with every build and every filtering of the rows, so that the
// drawer places the rows again.
uint64_t g_rowsGeneration = 0;

// T3: the controls of the last build and the item copies of its rows.
void TearDown(CInstance* self, CInstance* other) {
    const VXRValue rows = TAVRIN_SELF_OR(assignments_array, kvl::Array{});
    for (int i = 0, n = Length(rows); i < n; ++i) {
        const VXRValue list = Elem(Elem(rows, i), 11);
        if (tavrin::IsNumberValue(list) && bool(KVL_CALL(ds_exists, list, ds_type_list))) KVL_CALL(ds_list_destroy, list);
    }
    KVL_SELF(assignments_array) = kvl::Array{};
    KVL_SELF(assignments_color) = kvl::Array{};
    const VXRValue controls[2] = {TAVRIN_SELF_OR(assignments_grade_id_array, kvl::Array{}),
                                  TAVRIN_SELF_OR(assignments_completed_id_array, kvl::Array{})};
    for (const VXRValue& ids : controls)
        for (int i = 0, n = Length(ids); i < n; ++i) KVL_CALL(instance_activate_object, Elem(ids, i));
    std::vector<double> fields;
    for (int i = 0, n = Length(controls[0]); i < n; ++i) fields.push_back(Elem(controls[0], i).AsReal());
    tavrin::text::DestroyFields(self, other, fields);
    for (int i = 0, n = Length(controls[1]); i < n; ++i) KVL_CALL(instance_destroy, Elem(controls[1], i));
    KVL_SELF(assignments_grade_id_array) = kvl::Array{};
    KVL_SELF(assignments_completed_id_array) = kvl::Array{};
}

// Every task flag true (a number above 0.5); no flags at all is done too.
bool AllDone(CInstance* self, CInstance* other, const tavrin::Cell& flags) {
    const std::string* text = std::get_if<std::string>(&flags);
    const VXRValue list = tavrin::ArrayOfListText(self, other, text != nullptr ? *text : std::string());
    for (int i = 0, n = Length(list); i < n; ++i) {
        const VXRValue f = Elem(list, i);
        if (!tavrin::IsNumberValue(f) || !(f.AsReal() > 0.5)) return false;
    }
    return true;
}

// The builder's state across the students' courses.
struct Build {
    VXRValue rows = kvl::Array{}, colours = kvl::Array{}, grades = kvl::Array{}, boxes = kvl::Array{};
    int n = 0;
    double today = 0, e = 0, boxW = 0;
    VXRValue panel;
};

void AddRow(CInstance* self, CInstance* other, Build& b, const Student& s, const std::string& path,
            const std::string& id, const std::string& course, const VXRValue& colour, int r, const tavrin::Row& item) {
    const auto at = [&](size_t i) { return i < item.size() ? item[i] : tavrin::Cell(); };
    const bool completed = AllDone(self, other, at(5));
    const tavrin::Cell due = at(11);
    const bool overdue = !completed && tavrin::IsNumberCell(due) && std::get<double>(due) < b.today;
    const VXRValue copy = KVL_CALL(ds_list_create);
    for (const tavrin::Cell& c : item) KVL_CALL(ds_list_add, copy, tavrin::ValueOfCell(c));
    const tavrin::Cell weight = at(4);
    const bool graded = !(tavrin::IsNumberCell(weight) && std::get<double>(weight) == 0);
    const VXRValue grade = tavrin::ValueOfCell(at(9));
    b.rows(b.n) = kvl::Array{double(b.n), double(s.index), id.c_str(),  course.c_str(), double(r),
                             tavrin::ValueOfCell(at(0)), completed, overdue, graded, grade,
                             tavrin::ValueOfCell(due), copy};
    b.colours(b.n) = colour;

    const VXRValue field = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_text_line));
    KVL_FIELD(field, draw_to_surface) = b.panel;
    KVL_FIELD(field, color_accent) = colour;
    KVL_FIELD(field, maximum_characters) = 3.0;
    KVL_FIELD(field, type) = "digits";
    KVL_FIELD(field, select_all_on_active) = true;
    KVL_FIELD(field, text_initial) = "Grade";
    KVL_FIELD(field, course_file) = path.c_str();
    KVL_FIELD(field, course_event_index) = double(r);
    KVL_FIELD(field, username_connected) = s.folder.c_str();
    KVL_FIELD(field, w) = std::floor(2.5 * b.e);
    const bool shown = tavrin::IsNumberValue(grade) && grade.AsReal() >= 0 && grade.AsReal() <= 100;
    KVL_FIELD(field, text_actual) = shown ? KVL_CALL(string, grade) : VXRValue("");
    KVL_FIELD(field, disabled) = !graded;
    b.grades(b.n) = field;

    const VXRValue box = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_checkbox));
    KVL_FIELD(box, draw_to_surface) = b.panel;
    KVL_FIELD(box, color_accent) = colour;
    KVL_FIELD(box, value) = shown;
    KVL_FIELD(box, text) = "Completed";
    KVL_FIELD(box, w) = b.boxW;
    b.boxes(b.n) = box;
    ++b.n;
}

// One course file's rows; false when it has no "settings" (the student's
// later courses are then not read).
bool AddCourse(CInstance* self, CInstance* other, Build& b, const Student& s, const std::string& path,
               const std::string& slash) {
    const tavrin::FileReader file(tavrin::ReadFirstLine(self, other, path));
    if (!file.IsObject()) return true;
    const std::optional<tavrin::FileObjectView> settings = file.Object("settings");
    if (!settings) return false;
    const std::optional<tavrin::FileListView> main = settings->List("main");
    const std::string course =
        tavrin::SafeForServerReverse(main ? main->Text(0).value_or(std::string()) : std::string());
    const VXRValue colour = KnownColour(self, other, path).value_or(TAVRIN_FIELD_OR(s.record, color, 0.0));
    std::string id = path;
    if (id.starts_with(s.folder + slash)) id = id.substr(s.folder.size() + slash.size());
    if (id.ends_with(".course")) id.resize(id.size() - 7);
    for (const tavrin::StoredItem& item : tavrin::StoredCourseItems(file))
        AddRow(self, other, b, s, path, id, course, colour, int(item.r), item.cells);
    return true;
}

}  // namespace

// The Assignments tab's data, on its panel: assignments_array (one row per
// assignment of every shown student's courses), assignments_color and the
// rows' grade fields and check boxes.
KVL_SCRIPT(sc_dashboard_assignments_data) {
    KVL_ENTER_SCRIPT();
    ++g_rowsGeneration;
    TearDown(self, other);
    Build b;
    b.today = Num(KVL_GLOBAL(today).Get());
    b.e = E(self);
    b.boxW = Num(KVL_CALL(string_width, "Completed")) + b.e + 5 + 5;
    b.panel = KVL_BUILTIN(id).Get();
    const std::string slash = Text(KVL_GLOBAL(slash).Get());
    for (const Student& s : ShownStudents(self, other)) {
        const VXRValue files = KVL_CALL_SCRIPT(sc_load_ccs_files, s.folder.c_str());
        for (int i = 0, n = Length(files); i < n; ++i) {
            const std::string path = Text(Elem(files, i));
            if (EndsWith(path, ".course") && !AddCourse(self, other, b, s, path, slash)) break;
        }
    }
    KVL_SELF(assignments_array) = b.rows;
    KVL_SELF(assignments_color) = b.colours;
    KVL_SELF(assignments_grade_id_array) = b.grades;
    KVL_SELF(assignments_completed_id_array) = b.boxes;
    return result;
}

// The rows the current filter shows, into the panel's
// assignments_array_filtered, and every filter button titled with its count
// over all rows.
KVL_SCRIPT(sc_dashboard_assignments_button_titles) {
    KVL_ENTER_SCRIPT();
    KVL_WITH(double(ob_dashboard)) {
        const VXRValue panel = LAYOUT_HANDLE(surface_scrollable_id);
        const VXRValue rows = Live(self, other, panel) ? TAVRIN_FIELD_OR(panel, assignments_array, kvl::Array{})
                                                       : VXRValue(kvl::Array{});
        const std::string filter = Text(TAVRIN_SELF_OR(filter, ""));
        long counts[std::size(kFilterKeys)] = {};
        VXRValue shown = kvl::Array{};
        int m = 0;
        for (int i = 0, n = Length(rows); i < n; ++i) {
            const VXRValue row = Elem(rows, i), grade = Elem(row, 9);
            // A stored grade that is no number is no "-1": the row counts as marked.
            const MarkState state{Flag(Elem(row, 6)), Flag(Elem(row, 7)),
                                  tavrin::IsNumberValue(grade) ? grade.AsReal() : 0.0};
            for (size_t k = 0; k < std::size(kFilterKeys); ++k) counts[k] += FilterPasses(kFilterKeys[k], state);
            if (FilterPasses(filter, state)) shown(m++) = row;
        }
        ++g_rowsGeneration;
        if (Live(self, other, panel)) KVL_FIELD(panel, assignments_array_filtered) = shown;
        const VXRValue buttons = TAVRIN_SELF_OR(filter_buttons_array, kvl::Array{});
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
        for (int i = 0, n = Length(buttons); i < n; ++i) {
            const VXRValue b = Elem(buttons, i);
            if (!Live(self, other, b)) continue;
            const std::string key = Text(TAVRIN_FIELD_OR(b, version, ""));
            for (size_t k = 0; k < std::size(kFilterKeys); ++k) {
                if (key != kFilterKeys[k]) continue;
                const std::string title = *FilterTitle(key, counts[k]);
                KVL_FIELD(b, text) = title.c_str();
                KVL_FIELD(b, w) = Num(KVL_CALL(string_width, title.c_str())) + 2 * E(self);
                KVL_FIELD(b, h) = Mid(self);
            }
        }
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    }
    return result;
}

namespace {

// What one drawer call reads of the panel and the globals.
struct Frame {
    double px = 0, py = 0, w = 0, h = 0, e = 0, mid = 0, mx = 0, my = 0, today = 0;
    VXRValue primary, accent, alpha, months, months3;
    // Whether the band from y over height reaches into the panel (T2).
    bool Seen(double y, double height) const { return y < h && y + height > 0; }
};

// The right-hand text of a row: its due date, its grade text or "Done".
void RightText(CInstance* self, CInstance* other, const Frame& f, const VXRValue& row, const VXRValue& field,
               const VXRValue& box, double y) {
    const bool disabled = Flag(KVL_FIELD(field, disabled).Get());
    const double anchor = Num(disabled ? KVL_FIELD(box, x).Get() : KVL_FIELD(field, x).Get());
    const VXRValue name = KVL_CALL(string, Elem(row, 5));
    const double room = anchor - f.px - (f.e + 5) - Num(KVL_CALL(string_width, name)) - Num(KVL_CALL(string_width, " "));
    const std::string mark = Text(KVL_FIELD(field, text_actual).Get());
    std::string text;
    const VXRValue due = Elem(row, 10);
    if (!mark.empty()) {
        text = disabled ? "Done" : Text(KVL_CALL(string, KVL_CALL_SCRIPT(sc_grade_letter, KVL_CALL(real, mark.c_str()))));
    } else if (tavrin::IsNumberValue(due)) {
        const std::string prefix = due.AsReal() < f.today ? "was due " : "due on ";
        const int m = int(Num(KVL_CALL(date_get_month, due))) - 1;
        const std::string day = " " + Text(KVL_CALL(string, KVL_CALL(date_get_day, due)));
        const std::string full = Text(KVL_CALL(string, Elem(f.months, m))) + day;
        const std::string shortName = Text(KVL_CALL(string, Elem(f.months3, m))) + day;
        const auto fits = [&](const std::string& t) { return Num(KVL_CALL(string_width, t.c_str())) <= room; };
        text = prefix + full;
        if (!fits(text)) text = prefix + shortName;
        if (!fits(text)) text = shortName;
    }
    KVL_CALL(draw_set_halign, fa_right);
    KVL_CALL(draw_text, anchor - f.px - 5, y, KVL_CALL_SCRIPT(sc_text_clip, text.c_str(), room));
    KVL_CALL(draw_set_halign, fa_left);
}

// The tooltip of the hovered row k: its course, colour and tasks.
VXRValue Tooltip(CInstance* self, CInstance* other, const VXRValue& row, const VXRValue& colour) {
    const VXRValue list = Elem(row, 11);
    const auto listText = [&](int i) {
        const VXRValue v = KVL_CALL(ds_list_find_value, list, i);
        return tavrin::IsTextValue(v) ? Text(v) : std::string();
    };
    const VXRValue names = tavrin::ArrayOfListText(self, other, listText(10));
    const VXRValue flags = tavrin::ArrayOfListText(self, other, listText(5));
    const auto done = [&](int j) {
        const VXRValue f = Elem(flags, j);
        return tavrin::IsNumberValue(f) && f.AsReal() == 1;
    };
    VXRValue tasks = kvl::Array{}, ticks = kvl::Array{};
    if (Length(names) == 0) {
        tasks(0) = "Completed";
        ticks(0) = done(0);
    }
    for (int j = 0, n = Length(names); j < n; ++j) {
        tasks(j) = tavrin::SafeForServerReverse(Text(KVL_CALL(string, Elem(names, j)))).c_str();
        ticks(j) = done(j);
    }
    return kvl::Array{-1.0, -1.0, Elem(row, 3), colour, 0.0, list, tasks, ticks};
}

// The arrays one drawer call reads.
struct Lists {
    VXRValue grades, boxes, colours, rows, filtered, students;
};

const void* ArrayIdentity(const VXRValue& v) {
    return v.Kind() == VALUE_ARRAY ? static_cast<const void*>(v.pRefArray) : nullptr;
}

// What the rows' places were made from.
struct DrawnKey {
    double panel = -1;
    uint64_t generation = 0;
    const void *filtered = nullptr, *students = nullptr, *grades = nullptr, *boxes = nullptr, *colours = nullptr;
    int count = -1;
    double e = 0, mid = 0;
    bool operator==(const DrawnKey&) const = default;
};

// What the drawer keeps of its last redraw: the rows' places, which rows'
// controls it made active, which box took the hovered fill and the colours
// the boxes' fills were mixed from.
struct Drawn {
    bool made = false;
    DrawnKey key;
    std::vector<RowPlace> places;
    std::vector<int> rows;  // each place's row index
    double height = 0;
    bool fillsKnown = false;
    double primary = 0, alpha = 0;
    uint64_t activations = 0;  // g_InstanceActivationChanges after the controls' pass
    size_t shownFrom = 0, shownTo = 0;
    long hovered = -1;
};
Drawn g_drawn;

// The places of the shown rows, each student's username read once.
void PlaceShownRows(CInstance* self, CInstance* other, Drawn& d, const Lists& l, double e, double mid) {
    std::vector<RowKeys> keys(size_t(Length(l.filtered)));
    d.rows.assign(keys.size(), 0);
    std::vector<std::optional<std::string>> users;
    for (size_t i = 0; i < keys.size(); ++i) {
        const VXRValue row = Elem(l.filtered, int(i));
        d.rows[i] = int(Num(Elem(row, 0)));
        const int s = int(Num(Elem(row, 1)));
        if (s >= 0 && size_t(s) >= users.size()) users.resize(size_t(s) + 1);
        std::optional<std::string> unlisted;
        std::optional<std::string>& user = s >= 0 ? users[size_t(s)] : unlisted;
        if (!user) user = Text(KVL_CALL(string, KVL_FIELD(Elem(Elem(l.students, s), 2), username)));
        keys[i] = {*user, Text(KVL_CALL(string, Elem(row, 2)))};
    }
    d.places = PlaceRows(keys, e, mid, d.height);
}

// Place i of the list that starts at `start`: its separator, header and bar
// and the row, drawn where they reach the panel (T2); the row's controls
// placed when it is in view, its box's background set, the tooltip taken
// when it is under the pointer. Whether its controls are in view.
bool DrawPlace(CInstance* self, CInstance* other, const Frame& f, const Lists& l, const Drawn& d, size_t i,
               double start) {
    const RowPlace& p = d.places[i];
    const int k = d.rows[i];
    const VXRValue row = Elem(l.filtered, int(i));
    double y = start + p.top;
    if (p.separator) {
        if (f.Seen(y, f.mid)) {
            KVL_CALL(draw_set_colour, f.accent);
            const double ly = std::floor(y + f.mid / 2);
            KVL_CALL(draw_line_width, 2 * f.mid, ly, f.w - 2 * f.mid, ly, 3);
        }
        y += f.mid;
    }
    if (p.header) {
        if (f.Seen(y, f.e + 5)) {
            const VXRValue record = Elem(Elem(l.students, int(Num(Elem(row, 1)))), 2);
            KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
            KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
            KVL_CALL(draw_set_halign, fa_center);
            KVL_CALL(draw_text, std::floor(f.w / 2), y, KVL_FIELD(record, name));
            KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
            KVL_CALL(draw_set_halign, fa_left);
        }
        y += f.e + 5;
    }
    const VXRValue colour = Elem(l.colours, k);
    if (p.bar && f.Seen(y, f.e)) {
        KVL_CALL(draw_set_colour, colour);
        KVL_CALL(draw_rectangle, 0, y, f.w, y + f.e, false);
        KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, colour));
        KVL_CALL(draw_text, 5, y, Elem(row, 3));
    }
    y = start + p.y;
    const VXRValue field = Elem(l.grades, k), box = Elem(l.boxes, k);
    const bool inView = y > -f.e && y < f.h;
    if (inView) {
        const double gx = f.px + f.w - Num(KVL_FIELD(field, w).Get()) - 5 - Num(KVL_FIELD(box, w).Get());
        const double gy = f.py + std::floor(y + 2.5) - 2;
        KVL_FIELD(field, x) = gx;
        KVL_FIELD(field, y) = gy;
        KVL_FIELD(box, x) = gx + Num(KVL_FIELD(field, w).Get()) + 5;
        KVL_FIELD(box, y) = gy;
        KVL_FIELD(box, update) = true;
    }
    const VXRValue base = KVL_CALL(merge_color, f.primary, colour, f.alpha);
    const bool hovered = f.mx >= f.px && f.mx <= f.px + f.w && f.my >= f.py + y && f.my <= f.py + y + f.e;
    const VXRValue fill = hovered ? KVL_CALL_SCRIPT(sc_color_selected_darker, base) : base;
    if (hovered) {
        KVL_SELF(tooltip_array) = Tooltip(self, other, Elem(l.rows, k), colour);
        if (f.mx >= Num(KVL_FIELD(field, x).Get())) KVL_SELF(tooltip_array) = -1.0;
    }
    KVL_FIELD(box, background) = fill;
    if (f.Seen(y, f.e)) {
        KVL_CALL(draw_set_colour, fill);
        KVL_CALL(draw_rectangle, 0, y, f.w, y + f.e, false);
        KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, fill));
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_CALL(draw_text, f.e + 5, y, Elem(row, 5));
        RightText(self, other, f, row, field, box, y);
    }
    return inView;
}

// The place whose row band holds the pointer, or -1.
long HoveredPlace(const Frame& f, const Drawn& d, double start) {
    if (!(f.mx >= f.px && f.mx <= f.px + f.w) || d.places.empty()) return -1;
    size_t lo = 0, hi = d.places.size();
    while (lo < hi) {  // the first place whose band ends at the pointer or below
        const size_t m = lo + (hi - lo) / 2;
        if (f.py + start + d.places[m].y + f.e >= f.my)
            hi = m;
        else
            lo = m + 1;
    }
    for (size_t i = lo > 0 ? lo - 1 : 0; i < d.places.size() && i <= lo + 1; ++i) {
        const double y = start + d.places[i].y;
        if (f.my >= f.py + y && f.my <= f.py + y + f.e) return long(i);
    }
    return -1;
}

void SetActive(CInstance* self, CInstance* other, const VXRValue& field, const VXRValue& box, bool active) {
    if (active) {
        KVL_CALL(instance_activate_object, field);
        KVL_CALL(instance_activate_object, box);
    } else {
        KVL_CALL(instance_deactivate_object, field);
        KVL_CALL(instance_deactivate_object, box);
    }
}

// Only the controls of the places [from, to) active: every control looked
// at when `all`, else those of the last redraw's and these places.
void ShowControls(CInstance* self, CInstance* other, const Lists& l, const Drawn& d, size_t from, size_t to, bool all) {
    const auto apply = [&](int k, bool visible) {
        const VXRValue field = Elem(l.grades, k);
        if (bool(KVL_CALL(instance_exists, field)) != visible) SetActive(self, other, field, Elem(l.boxes, k), visible);
    };
    if (all) {
        std::vector<char> visible(size_t(Length(l.grades)), 0);
        for (size_t i = from; i < to; ++i) visible[size_t(d.rows[i])] = 1;
        for (size_t k = 0; k < visible.size(); ++k) apply(int(k), visible[k] != 0);
        return;
    }
    for (size_t i = d.shownFrom; i < d.shownTo; ++i)
        if (i < from || i >= to) apply(d.rows[i], false);
    for (size_t i = from; i < to; ++i) apply(d.rows[i], true);
}

}  // namespace

// (panel, start y) The Assignments tab's content; the y below it. The rows'
// places are kept while the rows, the students and the metrics stay; then a
// redraw visits only the places in view, the hovered row and the one hovered
// last, and looks at the controls of the rows in view now and last time.
KVL_SCRIPT(sc_draw_dashboard_assignments) {
    KVL_ENTER_SCRIPT();
    const double y0 = Num(KVL_ARG(1));
    KVL_SELF(tooltip_array) = -1.0;
    double y = y0 + 5;
    KVL_SELF(item) = -1.0;
    Drawn& d = g_drawn;
    const bool wasMade = d.made;
    d.made = false;  // until this redraw is through
    try {
        Lists l;
        l.grades = TAVRIN_SELF_OR(assignments_grade_id_array, kvl::Array{});
        l.boxes = TAVRIN_SELF_OR(assignments_completed_id_array, kvl::Array{});
        l.colours = TAVRIN_SELF_OR(assignments_color, kvl::Array{});
        l.rows = TAVRIN_SELF_OR(assignments_array, kvl::Array{});
        l.filtered = TAVRIN_SELF_OR(assignments_array_filtered, kvl::Array{});
        Frame f;
        f.px = KVL_BUILTIN(x).AsReal();
        f.py = KVL_BUILTIN(y).AsReal();
        f.w = LAYOUT_SELF(w);
        f.h = LAYOUT_SELF(h);
        f.e = E(self);
        f.mid = Mid(self);
        f.mx = Num(KVL_BUILTIN(mouse_x).Get());
        f.my = Num(KVL_BUILTIN(mouse_y).Get());
        f.today = Num(KVL_GLOBAL(today).Get());
        f.primary = KVL_GLOBAL(primary).Get();
        f.accent = KVL_GLOBAL(accent).Get();
        f.alpha = KVL_GLOBAL(alpha_highlight).Get();
        f.months = KVL_GLOBAL(month).Get();
        f.months3 = KVL_GLOBAL(month_3).Get();
        const VXRValue selector = KVL_CALL(instance_find, double(ob_calendar_course_selector), 0);
        l.students = TAVRIN_FIELD_OR(selector, list, kvl::Array{});
        const DrawnKey key{KVL_BUILTIN(id).AsReal(),   g_rowsGeneration,          ArrayIdentity(l.filtered),
                           ArrayIdentity(l.students),  ArrayIdentity(l.grades),   ArrayIdentity(l.boxes),
                           ArrayIdentity(l.colours),   Length(l.filtered),        f.e,
                           f.mid};
        const bool kept = wasMade && d.key == key;
        if (!kept) {
            PlaceShownRows(self, other, d, l, f.e, f.mid);
            d.key = key;
            d.shownFrom = d.shownTo = 0;
            d.hovered = -1;
        }
        const bool sameFills = kept && d.fillsKnown && tavrin::IsNumberValue(f.primary) &&
                               tavrin::IsNumberValue(f.alpha) && f.primary.AsReal() == d.primary &&
                               f.alpha.AsReal() == d.alpha;
        const double start = y0 + 5;
        // (Plain names: the lambdas below capture them.)
        const std::pair<size_t, size_t> inView = PlacesInView(d.places, d.height, start, f.h);
        const size_t from = inView.first, to = inView.second;
        const long hovered = HoveredPlace(f, d, start);
        size_t shownFrom = to, shownTo = from;
        const auto visit = [&](size_t i) {
            if (DrawPlace(self, other, f, l, d, i, start) && i >= from && i < to) {
                shownFrom = std::min(shownFrom, i);
                shownTo = std::max(shownTo, i + 1);
            }
        };
        // T2: every box's fill is set while the rows or the colours are new;
        // later only the hovered row's and the last hovered row's change.
        if (!sameFills) {
            for (size_t i = 0; i < d.places.size(); ++i) visit(i);
        } else {
            for (size_t i = from; i < to; ++i) visit(i);
            const auto offView = [&](long i) { return i >= 0 && (size_t(i) < from || size_t(i) >= to); };
            if (offView(hovered)) visit(size_t(hovered));
            if (offView(d.hovered) && d.hovered != hovered) visit(size_t(d.hovered));
        }
        if (shownTo < shownFrom) shownFrom = shownTo = 0;
        ShowControls(self, other, l, d, shownFrom, shownTo,
                     !kept || d.activations != g_InstanceActivationChanges);
        d.activations = g_InstanceActivationChanges;
        d.shownFrom = shownFrom;
        d.shownTo = shownTo;
        d.hovered = hovered;
        d.fillsKnown = tavrin::IsNumberValue(f.primary) && tavrin::IsNumberValue(f.alpha);
        d.primary = d.fillsKnown ? f.primary.AsReal() : 0;
        d.alpha = d.fillsKnown ? f.alpha.AsReal() : 0;
        d.made = true;
        y = start + d.height;
        if (y - 5 == y0) KVL_CALL_SCRIPT(sc_draw_dashboard_nothing);
    } catch (const VXKVLException& e) {
        KVL_CALL_SCRIPT(sc_error_soft, e.GetExceptionObject());
    }
    KVL_RETURN(y);
}
