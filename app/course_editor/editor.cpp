// ob_course_editor's life: creation (the working list taken from the course
// record, the scratch copy in ob_persistent or the chores record), removing
// an item, fitting the widths, the redraw alarm, the destroy event, and the
// two ways out of the editor: the stash (user event 4) into the scratch copy
// and the commit (user event 0) into the records and files.
//
//  C1. The stash and the commit build an assignment row from its widgets:
//      the due date clamped into the editor's own course dates (the side
//      panel writes new dates into the editor, not the record), the tasks
//      with a text kept with their progress entries (a task without an
//      entry counts as not done and is written false, so both lists keep
//      the same length); the commit also sets the completion date.
//  C2. A teacher's commit of a student's course file writes only that file,
//      and only when it is <student folder>/<plain name>.course for a
//      student of the account; a refused name is reported and nothing is
//      written.
#include <algorithm>
#include <string>
#include <vector>

#include "app/course_editor/editor_rows.h"
#include "app/course_editor/editor_shared.h"
#include "app/records/account_io.h"
#include "app/start/safe_path.h"

namespace tavrin::course_editor {

namespace {

// Slot k of an item's slot array.
VXRValue SlotIn(const VXRValue& slots, int k) {
    if (k >= Length(slots)) return kNoone;
    // A slot holds an instance id, an array of them, or nothing: a small
    // number (a slot not filled yet) would name an object, all of whose
    // instances the placement would move and put to rest.
    const VXRValue v = Elem(slots, k);
    if (v.Kind() == VALUE_ARRAY) return v;
    return tavrin::IsIndexValue(v) && v.AsReal() >= kFirstInstanceId ? v : VXRValue(kNoone);
}

}  // namespace

VXRValue SlotOf(CInstance* self, [[maybe_unused]] CInstance* other, int i, int k) {
    return SlotIn(Elem(TAVRIN_SELF_OR(list_of_objects, kvl::Array{}), i), k);
}

void SlotsOf(CInstance* self, [[maybe_unused]] CInstance* other, int i, VXRValue* out, int n) {
    const VXRValue slots = Elem(TAVRIN_SELF_OR(list_of_objects, kvl::Array{}), i);
    for (int k = 0; k < n; ++k) out[k] = SlotIn(slots, k);
}

std::vector<double> WidgetsOf(CInstance* self, CInstance* other, int i, bool rowsFirst) {
    std::vector<double> out;
    const bool assignment = AssignmentMode(self);
    const int n = assignment ? kAssignmentSlots : kChoreSlots;
    static constexpr int kDestroyOrder[] = {0, 1, 5, 2, 3, 4};
    for (int s = 0; s < n; ++s) {
        const int k = assignment && rowsFirst ? kDestroyOrder[s] : s;
        const VXRValue slot = SlotOf(self, other, i, k);
        if (slot.Kind() == VALUE_ARRAY) {
            for (int j = 0, m = Length(slot); j < m; ++j)
                if (Live(self, other, Elem(slot, j))) out.push_back(Num(Elem(slot, j)));
            continue;
        }
        if (!Live(self, other, slot)) continue;
        if (assignment && k == 5) {
            const VXRValue rows = TAVRIN_FIELD_OR(slot, ds_list_ids, kvl::Array{});
            for (int j = 0, m = Length(rows); j < m; ++j)
                if (Live(self, other, Elem(rows, j))) out.push_back(Num(Elem(rows, j)));
        }
        out.push_back(Num(slot));
    }
    return out;
}

VXRValue EditedCourse(CInstance* self, CInstance* other) {
    const VXRValue persistent = KVL_CALL(instance_find, double(assets::object::ob_persistent), 0);
    if (!Live(self, other, persistent)) return kNoone;
    const VXRValue course = TAVRIN_FIELD_OR(persistent, course_id, kNoone);
    return Live(self, other, course) ? course : VXRValue(kNoone);
}

double ItemTop(CInstance* self, [[maybe_unused]] CInstance* other, int i) {
    const VXRValue dropdown = TAVRIN_SELF_OR(dropdown, kvl::Array{});
    const double itemH = Num(TAVRIN_SELF_OR(item_height, 0.0));
    double t = Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
    for (int k = 0; k < i; ++k) t += itemH + Num(Elem(dropdown, k));
    return t;
}

}  // namespace tavrin::course_editor

namespace {

using namespace tavrin::course_editor;
using namespace assets::object;

#define COURSE_SETTINGS(X)        \
    X(course_name)                \
    X(course_description)         \
    X(course_start)               \
    X(course_end)                 \
    X(course_weekdays)            \
    X(course_start_time)          \
    X(course_end_time)            \
    X(days_to_get_back_on_track)  \
    X(course_assignments_per_day) \
    X(schedule_type)

VXRValue Persistent(CInstance* self, CInstance* other) {
    const VXRValue p = KVL_CALL(instance_find, double(ob_persistent), 0);
    return Live(self, other, p) ? p : VXRValue(kNoone);
}

// A copy of an array one level deep (rows' arrays copied too).
VXRValue CopyOf(const VXRValue& v) {
    if (v.Kind() != VALUE_ARRAY) return v;
    VXRValue out = kvl::Array{};
    for (int i = 0, n = Length(v); i < n; ++i) out(i) = CopyOf(Elem(v, i));
    return out;
}

// E3 over a whole table; one report for the table.
void TakeRows(CInstance* self, CInstance* other, const VXRValue& rows, bool assignment, const VXRValue& dropdowns,
              double expand, bool fromScratch) {
    bool bad = false;
    for (int i = 0, n = Length(rows); i < n; ++i) {
        KVL_SELF(list)[i] = SoundRow(self, other, Elem(rows, i), i, assignment, &bad);
        if (!assignment)
            KVL_SELF(dropdown)[i] = i == 0 ? Num(TAVRIN_SELF_OR(dropdown_height, 0.0)) : 0.0;
        else if (fromScratch)
            KVL_SELF(dropdown)[i] = tavrin::IsIndexValue(Elem(dropdowns, i)) ? Num(Elem(dropdowns, i)) : 0.0;
        else
            KVL_SELF(dropdown)[i] = double(i) == expand;
    }
    if (bad)
        tavrin::ReportCorrupt(self, other,
                              assignment ? "course editor: a course row field of the wrong kind"
                                         : "course editor: a chore row field of the wrong kind");
}

// Algorithm 2: the students as assignees, by user name (byte order).
void CollectStudents(CInstance* self, CInstance* other) {
    struct Student {
        std::string name;
        double id;
    };
    std::vector<Student> students;
    KVL_WITH(double(ob_student)) {
        students.push_back({tavrin::TextOf(TAVRIN_SELF_OR(username, "")), KVL_BUILTIN(id).AsReal()});
    }
    std::stable_sort(students.begin(), students.end(),
                     [](const Student& a, const Student& b) { return a.name < b.name; });
    KVL_SELF(list_of_students) = kvl::Array{};
    for (size_t i = 0; i < students.size(); ++i) KVL_SELF(list_of_students)[int(i)] = students[i].id;
}

VXRValue MakeButton(CInstance* self, CInstance* other, const char* text) {
    const VXRValue b = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_button));
    const double ehm = Ehm(self, other), hm = Hm(self, other);
    KVL_WITH(b) {
        KVL_SELF(text) = text;
        KVL_SELF(h) = hm;
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
        KVL_SELF(w) = KVL_CALL(string_width, text).AsReal() + ehm;
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_SELF(outline) = KVL_GLOBAL(accent).Get();
        KVL_SELF(color) = KVL_GLOBAL(primary).Get();
        KVL_SELF(color_background) = KVL_GLOBAL(accent).Get();
    }
    return b;
}

// C1 for item i into a new row (the due date left unclamped where
// `clampDue` is false).
VXRValue BuildAssignmentRow(CInstance* self, CInstance* other, int i, bool commit, bool clampDue = true) {
    const VXRValue row = Elem(KVL_SELF(list).Get(), i);
    const VXRValue name = SlotOf(self, other, i, 0), description = SlotOf(self, other, i, 1),
                   minutes = SlotOf(self, other, i, 2), weight = SlotOf(self, other, i, 3),
                   due = SlotOf(self, other, i, 4), tasks = SlotOf(self, other, i, 5);
    VXRValue out = kvl::Array{};
    for (int k = 0; k < kAssignmentFields; ++k) out(k) = Elem(row, k);
    if (Live(self, other, name)) out(0) = TAVRIN_FIELD_OR(name, text_actual, "");
    if (Live(self, other, description)) out(1) = TAVRIN_FIELD_OR(description, text, "");
    if (Live(self, other, minutes)) out(2) = TAVRIN_FIELD_OR(minutes, number, 0.0);
    if (Live(self, other, due)) {
        const bool none = Truth(TAVRIN_FIELD_OR(due, allow_no_date_value, false));
        const double date = none ? -1.0 : Num(TAVRIN_FIELD_OR(due, date, -1.0), -1);
        out(3) = clampDue ? ClampDue(date, Num(TAVRIN_SELF_OR(course_start, 0.0)), Num(TAVRIN_SELF_OR(course_end, 0.0)))
                          : date;
    }
    if (Live(self, other, weight)) out(4) = TAVRIN_FIELD_OR(weight, number, 0.0);
    if (!Live(self, other, tasks)) return out;
    KVL_WITH(tasks) KVL_CALL(event_user, 2);
    const StoredTasks stored = StoreTasks(tavrin::TextOf(TAVRIN_FIELD_OR(tasks, ds_list_string, "")),
                                          tavrin::TextOf(TAVRIN_FIELD_OR(tasks, ds_progress_string, "")));
    out(5) = stored.progress.c_str();
    out(10) = stored.tasks.c_str();
    if (commit) {
        const VXRValue panel = KVL_CALL(instance_find, double(ob_view_picker), 0);
        const VXRValue allow = Live(self, other, panel) ? TAVRIN_FIELD_OR(panel, course_change_past_id, kNoone) : VXRValue(kNoone);
        // The box is read scrolled out of the settings column (deactivated) too.
        const bool allowChanges = tavrin::windows::Present(allow) && Truth(TAVRIN_FIELD_OR(allow, value, false));
        out(6) = CompletionDate(Num(Elem(row, 6), -1), Num(Elem(row, 11), 0), stored.allDone, allowChanges);
    }
    return out;
}

// An item's widgets going to sleep leave, in stashed_rows[i], the fields
// they hold (the due date unclamped) with the name widget's id: asleep, they
// cannot change, so the stash reads that copy instead of waking them. The
// copy counts only while the name widget is still that instance and asleep,
// and is forgotten when they wake; moved or rebuilt items are read from
// their widgets.
constexpr int kWidgetFields[] = {0, 1, 2, 3, 4, 5, 10};

// Item i's row from the copy its asleep widgets left, due date clamped into
// the editor's dates; unset when there is no such copy.
VXRValue AsleepRow(CInstance* self, CInstance* other, int i) {
    const VXRValue name = SlotOf(self, other, i, 0);
    if (Num(name) == kNoone || Live(self, other, name)) return {};
    const VXRValue kept = Elem(TAVRIN_SELF_OR(stashed_rows, kvl::Array{}), i);
    if (kept.Kind() != VALUE_ARRAY || Num(Elem(kept, 0)) != Num(name)) return {};
    const VXRValue row = Elem(KVL_SELF(list).Get(), i);
    VXRValue out = kvl::Array{};
    for (int k = 0; k < kAssignmentFields; ++k) out(k) = Elem(row, k);
    int at = 1;
    for (const int k : kWidgetFields) out(k) = Elem(kept, at++);
    out(3) = ClampDue(Num(Elem(kept, 4), -1), Num(TAVRIN_SELF_OR(course_start, 0.0)),
                      Num(TAVRIN_SELF_OR(course_end, 0.0)));
    return out;
}

// C2: the student's course file when it is a plain one.
bool StudentCourseFile(CInstance* self, CInstance* other, const std::string& path) {
    const std::string slash = tavrin::TextOf(KVL_GLOBAL(slash).Get());
    const size_t cut = slash.empty() ? std::string::npos : path.find(slash);
    if (cut == std::string::npos) return false;
    const std::string folder = path.substr(0, cut), file = path.substr(cut + slash.size());
    if (!tavrin::IsSafePathPart(folder) || !tavrin::IsSafePathPart(file) || file.find("..") != std::string::npos)
        return false;
    if (file.size() <= 7 || file.compare(file.size() - 7, 7, ".course") != 0) return false;
    bool known = false;
    KVL_WITH(double(ob_student)) {
        if (tavrin::TextOf(TAVRIN_SELF_OR(username, "")) == folder) known = true;
    }
    return known;
}

void MarkForReplanning(CInstance* self, CInstance* other) {
    KVL_WITH(double(ob_persistent_events)) KVL_SELF(uninitiated) = true;
}

}  // namespace

void tavrin::course_editor::KeepAsleepRow(CInstance* self, CInstance* other, int i) {
    const VXRValue name = SlotOf(self, other, i, 0);
    if (!AssignmentMode(self) || !Live(self, other, name)) return;
    const VXRValue row = BuildAssignmentRow(self, other, i, false, false);
    VXRValue kept = kvl::Array{};
    kept(0) = Num(name);
    int at = 1;
    for (const int k : kWidgetFields) kept(at++) = Elem(row, k);
    if (TAVRIN_SELF_OR(stashed_rows, 0.0).Kind() != VALUE_ARRAY) KVL_SELF(stashed_rows) = kvl::Array{};
    KVL_SELF(stashed_rows)[i] = kept;
}

// The widgets a rebuild makes come from the rows, but a task list's tasks
// and ticks reach its row only through the stash and the commit: before its
// widgets go, every item's row takes its task list's texts as they stand (an
// asleep item's from the copy it left), so that no rebuild (a removal, a
// drag, new course dates) throws away the tasks edited since the editor
// opened. The callers that move rows move the widgets' entries with them.
void tavrin::course_editor::HoldTasksInRows(CInstance* self, CInstance* other) {
    if (!AssignmentMode(self)) return;
    for (int i = 0, n = Length(KVL_SELF(list).Get()); i < n; ++i) {
        const VXRValue tasks = SlotOf(self, other, i, 5), row = Elem(KVL_SELF(list).Get(), i);
        if (Live(self, other, tasks)) {
            KVL_WITH(tasks) KVL_CALL(event_user, 2);
            KVL_SELF(list)[i][10] = TAVRIN_FIELD_OR(tasks, ds_list_string, Elem(row, 10));
            KVL_SELF(list)[i][5] = TAVRIN_FIELD_OR(tasks, ds_progress_string, Elem(row, 5));
            continue;
        }
        const VXRValue kept = AsleepRow(self, other, i);
        if (kept.Kind() != VALUE_ARRAY) continue;
        KVL_SELF(list)[i][10] = Elem(kept, 10);
        KVL_SELF(list)[i][5] = Elem(kept, 5);
    }
}

void tavrin::course_editor::ForgetAsleepRow(CInstance* self, CInstance* other, int i) {
    const VXRValue kept = Elem(TAVRIN_SELF_OR(stashed_rows, 0.0), i);
    // Only item i's own copy: an item moved while asleep leaves its copy
    // under another index, where another name widget's id never matches it,
    // and an exchange rebuilds the widgets anyway.
    if (kept.Kind() == VALUE_ARRAY && Num(Elem(kept, 0)) == Num(SlotOf(self, other, i, 0)))
        KVL_SELF(stashed_rows)[i] = 0.0;
}

KVL_EVENT(ob_course_editor, Create, 0) {
    KVL_ENTER_EVENT();
    const double ehm = Ehm(self, other), hm = Hm(self, other);
    const bool assignment = AssignmentMode(self);
    KVL_WITH(double(ob_window)) KVL_SELF(resizable) = true;
    KVL_SELF(list) = kvl::Array{};
    KVL_SELF(dropdown) = kvl::Array{};
    KVL_SELF(stashed_rows) = kvl::Array{};
    KVL_SELF(list_of_objects) = kvl::Array{};
    KVL_SELF(active_instance) = kNoone;
    KVL_SELF(active_index) = 0.0;
    KVL_SELF(shift_action) = false;
    KVL_SELF(w) = 300.0;
    KVL_SELF(h) = 540.0;
    KVL_SELF(item_height) = hm;
    KVL_SELF(item_width) = 300.0;
    const VXRValue bar = KVL_CALL(instance_create_layer, KVL_BUILTIN(x).AsReal() + 300, KVL_BUILTIN(y), "la_10",
                                  double(ob_scrollbar));
    KVL_SELF(scrollbar_id) = bar;
    KVL_FIELD(bar, h) = 540.0;
    KVL_FIELD(bar, parent_id) = KVL_BUILTIN(id).Get();
    KVL_SELF(selected) = -1.0;
    KVL_SELF(dragging) = false;
    KVL_SELF(draw_y_offset) = 0.0;
    KVL_SELF(y_offset) = 0.0;
    KVL_SELF(active) = false;
    KVL_SELF(surface) = -1.0;
    KVL_SELF(surface_total_h) = 0.0;
    KVL_SELF(update) = true;
    KVL_SELF(first_step) = true;
    KVL_SELF(list_of_students) = kvl::Array{};
    KVL_SELF(expand_all_button_id) = kNoone;
    KVL_SELF(collapse_all_button_id) = kNoone;
    KVL_SELF(add_item_button_id) = kNoone;
    const VXRValue persistent = Persistent(self, other);
    if (!assignment) {
        CollectStudents(self, other);
        KVL_SELF(dropdown_height) = ehm + 10;
        const VXRValue chores = KVL_CALL(instance_find, double(ob_chores), 0);
        const VXRValue rows = Live(self, other, chores) ? TAVRIN_FIELD_OR(chores, chore_content, kvl::Array{}) : VXRValue(kvl::Array{});
        TakeRows(self, other, rows, false, kvl::Array{}, -1, false);
        KVL_SELF(expand_all_button_id) = MakeButton(self, other, "Expand All");
        KVL_SELF(collapse_all_button_id) = MakeButton(self, other, "Collapse All");
        KVL_SELF(add_item_button_id) = MakeButton(self, other, "Insert chore");
    } else {
        const double tasksH = ehm / 2 + 5 + ehm + 10;
        KVL_SELF(default_ob_ce_list_of_tasks_height) = tasksH;
        KVL_SELF(dropdown_height) = ehm * 6 + 60 + tasksH;
        const VXRValue course = EditedCourse(self, other);
        const bool scratch = Live(self, other, persistent) && Truth(TAVRIN_FIELD_OR(persistent, load_course_from_temporary, false));
        const VXRValue source = scratch ? persistent : course;
#define COURSE_SETTING_DEFAULT(name) KVL_SELF(name) = 0.0;
        COURSE_SETTINGS(COURSE_SETTING_DEFAULT)
#undef COURSE_SETTING_DEFAULT
        KVL_SELF(course_name) = "";
        KVL_SELF(course_description) = "";
        KVL_SELF(schedule_type) = "automatic";
        KVL_SELF(course_weekdays) = kvl::Array{};
        if (Live(self, other, source)) {
            TakeRows(self, other, TAVRIN_FIELD_OR(source, course_content, kvl::Array{}), true,
                     scratch ? TAVRIN_FIELD_OR(persistent, dropdown, kvl::Array{}) : VXRValue(kvl::Array{}),
                     scratch ? -1.0 : Num(TAVRIN_FIELD_OR(persistent, course_event_expand, -1.0), -1), scratch);
#define COURSE_SETTING_TAKE(name) \
    if (KVL_FIELD(source, name).Kind() != VALUE_UNSET) KVL_SELF(name) = CopyOf(KVL_FIELD(source, name).Get());
            COURSE_SETTINGS(COURSE_SETTING_TAKE)
#undef COURSE_SETTING_TAKE
            if (scratch && Live(self, other, course)) KVL_FIELD(course, color) = TAVRIN_FIELD_OR(persistent, course_color, 0.0);
        }
    }
    KVL_CALL(event_user, 3);
}

// Algorithm 6.
KVL_EVENT(ob_course_editor, Destroy, 0) {
    KVL_ENTER_EVENT();
    if (KVL_CALL(surface_exists, TAVRIN_SELF_OR(surface, -1.0))) KVL_CALL(surface_free, KVL_SELF(surface));
    const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    if (Live(self, other, bar)) KVL_CALL(instance_destroy, bar);
    if (!AssignmentMode(self)) return;
    const double y = KVL_BUILTIN(y).AsReal();
    for (int i = 0, n = Length(TAVRIN_SELF_OR(list_of_objects, kvl::Array{})); i < n; ++i) {
        ActivateItem(self, other, i, y);
        for (const double id : WidgetsOf(self, other, i, true))
            if (Live(self, other, id)) KVL_CALL(instance_destroy, id);
    }
}

KVL_EVENT(ob_course_editor, Alarm, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(update) = true;
}

// User event 2: remove item `selected`, then rebuild the widgets.
KVL_EVENT(ob_course_editor, Other, 12) {
    KVL_ENTER_EVENT();
    const int selected = int(Num(TAVRIN_SELF_OR(selected, -1.0), -1));
    const VXRValue list = KVL_SELF(list).Get(), dropdown = KVL_SELF(dropdown).Get();
    VXRValue rows = kvl::Array{}, heights = kvl::Array{};
    // The widgets and the asleep copies run parallel to the rows too, so
    // that the rebuild keeps each remaining item's tasks.
    const VXRValue objects = TAVRIN_SELF_OR(list_of_objects, kvl::Array{}),
                   kept = TAVRIN_SELF_OR(stashed_rows, kvl::Array{});
    VXRValue widgets = kvl::Array{}, copies = kvl::Array{};
    for (int i = 0, n = Length(list), j = 0; i < n; ++i) {
        if (i == selected) continue;
        rows(j) = CopyOf(Elem(list, i));
        widgets(j) = Elem(objects, i).Kind() == VALUE_ARRAY ? Elem(objects, i) : VXRValue(0.0);
        copies(j) = Elem(kept, i).Kind() == VALUE_ARRAY ? Elem(kept, i) : VXRValue(0.0);
        heights(j++) = Elem(dropdown, i);
    }
    KVL_SELF(list) = rows;
    KVL_SELF(dropdown) = heights;
    KVL_SELF(list_of_objects) = widgets;
    KVL_SELF(stashed_rows) = copies;
    KVL_CALL(event_user, 3);
}

// User event 5: the item widgets' widths follow item_width.
KVL_EVENT(ob_course_editor, Other, 15) {
    KVL_ENTER_EVENT();
    const double w = Num(TAVRIN_SELF_OR(item_width, 300.0)) - 10;
    const bool assignment = AssignmentMode(self);
    for (int i = 0, n = Length(TAVRIN_SELF_OR(list_of_objects, kvl::Array{})); i < n; ++i) {
        const VXRValue name = SlotOf(self, other, i, 0);
        if (Live(self, other, name)) KVL_FIELD(name, w) = w;
        if (!assignment) continue;
        const VXRValue description = SlotOf(self, other, i, 1), tasks = SlotOf(self, other, i, 5);
        if (Live(self, other, description)) {
            KVL_FIELD(description, w) = w;
            KVL_FIELD(description, update) = true;
        }
        if (Live(self, other, tasks)) KVL_FIELD(tasks, w) = w;
    }
}

// User event 4, the stash: the live editor into the scratch copy.
KVL_EVENT(ob_course_editor, Other, 14) {
    KVL_ENTER_EVENT();
    const VXRValue persistent = Persistent(self, other);
    if (!Live(self, other, persistent)) return;
    KVL_FIELD(persistent, load_course_from_temporary) = true;
#define COURSE_SETTING_STASH(name) KVL_FIELD(persistent, name) = CopyOf(TAVRIN_SELF_OR(name, 0.0));
    COURSE_SETTINGS(COURSE_SETTING_STASH)
#undef COURSE_SETTING_STASH
    const VXRValue course = EditedCourse(self, other);
    if (Live(self, other, course)) KVL_FIELD(persistent, course_color) = TAVRIN_FIELD_OR(course, color, 0.0);
    KVL_FIELD(persistent, course_content) = kvl::Array{};
    KVL_FIELD(persistent, dropdown) = kvl::Array{};
    const VXRValue dropdown = KVL_SELF(dropdown).Get();
    // An asleep item gives the row its widgets held when they went to sleep;
    // one without such a row is woken to be read, and sorted again by
    // the next step. Waking every item of a long course to read it would
    // cost the end-date prediction, which stashes before it plans, more
    // than its whole planning budget.
    const double below = KVL_BUILTIN(room_width).AsReal() + 100;
    bool woke = false;
    for (int i = 0, n = Length(KVL_SELF(list).Get()); i < n; ++i) {
        VXRValue row = AsleepRow(self, other, i);
        if (row.Kind() != VALUE_ARRAY) {
            ActivateItem(self, other, i, below);
            row = BuildAssignmentRow(self, other, i, false);
            woke = true;
        }
        KVL_FIELD(persistent, course_content)[i] = row;
        KVL_FIELD(persistent, dropdown)[i] = Elem(dropdown, i);
    }
    if (woke) KVL_SELF(update) = true;
}

// User event 0, the commit: the working list into the records and files.
KVL_EVENT(ob_course_editor, Other, 10) {
    KVL_ENTER_EVENT();
    const double below = KVL_BUILTIN(room_width).AsReal() + 100;
    const int n = Length(KVL_SELF(list).Get());
    if (!AssignmentMode(self)) {
        const VXRValue chores = KVL_CALL(instance_find, double(ob_chores), 0);
        VXRValue rows = kvl::Array{};
        for (int i = 0; i < n; ++i) {
            ActivateItem(self, other, i, below);
            const VXRValue row = Elem(KVL_SELF(list).Get(), i);
            VXRValue copy = kvl::Array{};
            for (int k = 0; k < kChoreFields; ++k) copy(k) = CopyOf(Elem(row, k));
            rows(i) = copy;
        }
        if (Live(self, other, chores)) KVL_FIELD(chores, chore_content) = rows;
        KVL_CALL_SCRIPT(sc_save_chores);
        MarkForReplanning(self, other);
        return;
    }
    for (int i = 0; i < n; ++i) ActivateItem(self, other, i, below);
    const VXRValue course = EditedCourse(self, other);
    if (!Live(self, other, course)) return;
#define COURSE_SETTING_COMMIT(name) KVL_FIELD(course, name) = CopyOf(TAVRIN_SELF_OR(name, 0.0));
    COURSE_SETTINGS(COURSE_SETTING_COMMIT)
#undef COURSE_SETTING_COMMIT
    VXRValue rows = kvl::Array{};
    for (int i = 0; i < n; ++i) rows(i) = BuildAssignmentRow(self, other, i, true);
    KVL_FIELD(course, course_content) = rows;
    const VXRValue persistent = Persistent(self, other);
    const std::string file = Live(self, other, persistent) ? tavrin::TextOf(TAVRIN_FIELD_OR(persistent, course_file, "")) : "";
    if (!file.empty()) {
        KVL_FIELD(persistent, course_file) = "";
        if (StudentCourseFile(self, other, file)) {
            KVL_FIELD(persistent, course_file) = file.c_str();
            KVL_CALL_SCRIPT(sc_save_course_for_dashboard);
            KVL_FIELD(persistent, course_file) = "";
        } else {
            const std::string message = "The course was not saved: \"" + file + "\" is not a course file of a student";
            tavrin::LogLine(self, other, message);
            KVL_CALL_SCRIPT(sc_show_message, message.c_str());
        }
    } else {
        // Listed before its file is written: the account loader reads only
        // the courses the side panel's list names, and this room has no side
        // panel to write that list.
        tavrin::ListCourseInPanelFile(self, other, course);
        KVL_CALL_SCRIPT(sc_save_courses);
    }
    MarkForReplanning(self, other);
}
