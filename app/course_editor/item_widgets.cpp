// The course editor's item widgets: one set per item, on "la_10", drawing
// into the editor's surface, kept by slot in list_of_objects. User event 1
// adds a default item after `selected`, user event 3 makes every item's
// widgets anew, user event 6 keeps a chore's schedule options in step with
// its row.
//
//  W1. Assignment slots: 0 name, 1 description, 2 minutes, 3 mark weight,
//      4 due date, 5 tasks. Chore slots: 0 name, 1 minutes, 2 one checkbox
//      per student, 3 rotation, 4 first date, 5 last date, 6-8 time of day,
//      9 custom time (or none), 10-11 repetition, 12 weekdays or days of
//      the month (or none).
//  W2. A rebuild destroys the widgets lying in the editor's area (x at most
//      its right edge), deactivated ones too, and keeps the side panel's,
//      the editor's own buttons and the window's.
#include <algorithm>
#include <string>
#include <vector>

#include "app/course_editor/editor_rows.h"
#include "app/course_editor/editor_shared.h"
#include "app/pickers/time_picker.h"
#include "app/views/view_controls.h"

namespace tavrin::course_editor {

VXRValue DefaultRow([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, int n, bool assignment) {
    // The number comes from the position, not from the names in use: index 0 gives "Assignment 1",
    // and an item inserted at index 1 is "Assignment 2" even if a later row already has that name.
    const std::string number = std::to_string(n + 1);
    if (assignment)
        return kvl::Array{("Assignment " + number).c_str(),
                          "",
                          KVL_GLOBAL(default_time_weight).Get(),
                          -1.0,
                          KVL_GLOBAL(default_mark_weight).Get(),
                          KVL_GLOBAL(one_false_entry_ds_list_string).Get(),
                          -1.0,
                          0.0,
                          "",
                          -1.0,
                          KVL_GLOBAL(one_blank_entry_ds_list_string).Get(),
                          0.0,
                          0.0,
                          0.0};
    // There must be exactly seven weekday flags, or FieldSound rejects the row.
    VXRValue weekdays = kvl::Array{};
    for (int d = 0; d < 7; ++d) weekdays(d) = true;
    return kvl::Array{("Chore " + number).c_str(), 5.0, kvl::Array{}, false,  KVL_GLOBAL(today).Get(), -1.0, "before",
                      540.0, "daily", weekdays, kvl::Array{}, kvl::Array{}};
}

namespace {

enum class Kind { Text, Number, Array };

// Indexed by row field, not by widget slot. A field added or moved in DefaultRow has to be added
// or moved here as well, or sound rows are taken for damaged ones.
constexpr Kind kAssignmentKinds[kAssignmentFields] = {Kind::Text,   Kind::Text,   Kind::Number, Kind::Number, Kind::Number,
                                                      Kind::Text,   Kind::Number, Kind::Number, Kind::Text,   Kind::Number,
                                                      Kind::Text,   Kind::Number, Kind::Number, Kind::Number};
constexpr Kind kChoreKinds[kChoreFields] = {Kind::Text,   Kind::Number, Kind::Array, Kind::Number,
                                            Kind::Number, Kind::Number, Kind::Text,  Kind::Number,
                                            Kind::Text,   Kind::Array,  Kind::Array, Kind::Array};

// Only the type is looked at, not the range: a number of minutes below the counter's minimum still
// passes.
bool OfKind(const VXRValue& v, Kind k) {
    switch (k) {
        case Kind::Text: return tavrin::IsTextValue(v);
        case Kind::Number: return tavrin::IsNumberValue(v);
        case Kind::Array: return v.Kind() == VALUE_ARRAY;
    }
    return false;
}

// A copy of an array whose elements are all plain values of `k`, else none.
bool ElementsOf(const VXRValue& a, Kind k) {
    // Only a verdict is given and nothing is copied. An empty array passes, so a chore without
    // assigned students or days of the month is sound.
    for (int i = 0, n = Length(a); i < n; ++i)
        if (!OfKind(Elem(a, i), k)) return false;
    return true;
}

// Nested arrays are copied at each depth, so a repaired row shares no inner array with the row it
// came from, and a later edit of one cannot show up in the other.
VXRValue Copy(const VXRValue& v) {
    if (v.Kind() != VALUE_ARRAY) return v;
    VXRValue out = kvl::Array{};
    for (int i = 0, n = Length(v); i < n; ++i) out(i) = Copy(Elem(v, i));
    return out;
}

}  // namespace

namespace {

// Field k of a row of the mode's kind holds a value of its kind.
bool FieldSound(const VXRValue& v, int k, bool assignment) {
    // `k` indexes the table unchecked, so it must be below the mode's field count; both callers
    // loop within it. For chores the arrays are looked into as well: usernames must be text, the
    // weekday flags exactly seven numbers, the days of the month numbers in any count, and field
    // 11 an array of arrays whose contents are not examined.
    const Kind* kinds = assignment ? kAssignmentKinds : kChoreKinds;
    if (!OfKind(v, kinds[k])) return false;
    if (assignment) return true;
    if (k == 2) return ElementsOf(v, Kind::Text);
    if (k == 9) return Length(v) == 7 && ElementsOf(v, Kind::Number);
    if (k == 10) return ElementsOf(v, Kind::Number);
    if (k == 11) return ElementsOf(v, Kind::Array);
    return true;
}

}  // namespace

bool IsSoundRow(const VXRValue& row, bool assignment) {
    const int fields = assignment ? kAssignmentFields : kChoreFields;
    // The length must match exactly. A longer row is unsound too, and SoundRow then cuts it to the
    // mode's fields.
    if (row.Kind() != VALUE_ARRAY || Length(row) != fields) return false;
    for (int k = 0; k < fields; ++k)
        if (!FieldSound(Elem(row, k), k, assignment)) return false;
    return true;
}

// Keeps each field that is sound and replaces the others one by one, so one damaged field does not
// cost the user the rest of the item. `bad` is only ever set, not cleared, so one flag can serve a
// whole list; the caller starts it at false. A row that is merely too short or too long does not
// set it. `n` is the item's index and matters only for the default name.
VXRValue SoundRow(CInstance* self, CInstance* other, const VXRValue& row, int n, bool assignment, bool* bad) {
    const int fields = assignment ? kAssignmentFields : kChoreFields;
    const Kind* kinds = assignment ? kAssignmentKinds : kChoreKinds;
    // The new item's row, made only when a field needs it.
    VXRValue fallback;
    auto Fallback = [&]() -> const VXRValue& {
        if (fallback.Kind() != VALUE_ARRAY) fallback = DefaultRow(self, other, n, assignment);
        return fallback;
    };
    if (row.Kind() != VALUE_ARRAY) {
        *bad = true;
        return Fallback();
    }
    VXRValue out = kvl::Array{};
    for (int k = 0; k < fields; ++k) {
        if (k >= Length(row)) {
            // A short row: the scheduler's numbers are 0, anything else the
            // new item's value.
            out(k) = kinds[k] == Kind::Number ? VXRValue(0.0) : Copy(Elem(Fallback(), k));
            continue;
        }
        const VXRValue v = Elem(row, k);
        const bool sound = FieldSound(v, k, assignment);
        if (!sound) *bad = true;
        out(k) = sound ? Copy(v) : Copy(Elem(Fallback(), k));
    }
    return out;
}

}  // namespace tavrin::course_editor

namespace {

using namespace tavrin::course_editor;
using namespace assets::object;

// The default position 0, 0 is provisional, as an item's widgets get their place when the item is
// activated. An x of 0 normally lies within the area DestroyInArea clears, so old widgets of a
// kind have to be destroyed before new ones are made.
VXRValue NewWidget(CInstance* self, CInstance* other, double object, double x = 0, double y = 0) {
    return KVL_CALL(instance_create_layer, x, y, "la_10", object);
}

// Slot k of item i: made as W1 says, `fresh` for user event 1's widths.
VXRValue MakeAssignmentSlot(CInstance* self, CInstance* other, int i, int k, bool fresh) {
    // The values are read from `list`, so the row must already be there at index i, with its
    // fields sound, before a widget is made for it.
    const VXRValue row = Elem(KVL_SELF(list).Get(), i);
    const VXRValue me = KVL_BUILTIN(id).Get(), accent = KVL_GLOBAL(accent).Get();
    const double itemW = Num(TAVRIN_SELF_OR(item_width, 300.0)), ehm = Ehm(self, other);
    VXRValue w;
    switch (k) {
        case 0:
            w = NewWidget(self, other, double(ob_text_line));
            if (fresh) KVL_FIELD(w, w) = itemW - 20;
            KVL_FIELD(w, text_actual) = Elem(row, 0);
            KVL_FIELD(w, text_initial) = "Add name";
            break;
        case 1:
            w = NewWidget(self, other, double(ob_text_multiline));
            if (fresh) KVL_FIELD(w, w) = itemW - 40;
            KVL_FIELD(w, text) = Elem(row, 1);
            KVL_FIELD(w, text_initial) = "Add description";
            break;
        case 2:
        case 3:
            w = NewWidget(self, other, double(ob_counter));
            KVL_FIELD(w, w) = 5 * ehm;
            // Slot 2 shows field 2, the minutes, from 5 to 600 in steps of 5. Slot 3 shows field
            // 4, the mark weight, from 0 to 100.
            KVL_FIELD(w, number) = Elem(row, k == 2 ? 2 : 4);
            KVL_FIELD(w, number_min) = k == 2 ? 5.0 : 0.0;
            KVL_FIELD(w, number_max) = k == 2 ? 600.0 : 100.0;
            if (k == 2) KVL_FIELD(w, increment) = 5.0;
            break;
        case 4:
            w = NewWidget(self, other, double(ob_date_picker));
            // A stored -1 becomes the picker's "no date" flag and its `date` is left alone; the
            // step turns the flag back into -1.
            if (Num(Elem(row, 3), -1) == -1)
                KVL_FIELD(w, allow_no_date_value) = true;
            else
                KVL_FIELD(w, date) = Elem(row, 3);
            KVL_FIELD(w, allow_no_date) = true;
            KVL_FIELD(w, allow_no_date_text) = "No due date";
            break;
        default: {
            w = NewWidget(self, other, double(ob_ce_list_of_tasks));
            if (fresh) KVL_FIELD(w, w) = itemW - 20;
            // On a rebuild, a row whose task string is the blank list is given the one-entry
            // strings, so that there is a line to type in. Tasks and progress are replaced
            // together to keep them matched. A fresh item needs no such test, since DefaultRow
            // already stores the one-entry strings.
            const bool empty = tavrin::TextOf(Elem(row, 10)) == tavrin::TextOf(KVL_GLOBAL(blank_ds_list_string).Get());
            if (fresh || !empty) {
                KVL_FIELD(w, ds_list_string) = Elem(row, 10);
                KVL_FIELD(w, ds_progress_string) = Elem(row, 5);
            } else {
                KVL_FIELD(w, ds_list_string) = KVL_GLOBAL(one_blank_entry_ds_list_string).Get();
                KVL_FIELD(w, ds_progress_string) = KVL_GLOBAL(one_false_entry_ds_list_string).Get();
            }
            KVL_FIELD(w, color) = accent;
            KVL_FIELD(w, draw_to_surface) = me;
            // The widget's own user event 1 runs once the strings, colour and surface are set, so
            // that it finds them. The early return skips the shared ending, because this widget
            // takes its accent in `color` and not in `color_accent`.
            KVL_WITH(w) KVL_CALL(event_user, 1);
            return w;
        }
    }
    if (k == 3) KVL_FIELD(w, zero_is_not_graded) = true;
    KVL_FIELD(w, color_accent) = accent;
    KVL_FIELD(w, draw_to_surface) = me;
    return w;
}

// The width is measured in whatever font is set at the moment, so the caller has to set the right
// one first.
double LabelWidth(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& text) {
    return KVL_CALL(string_width, text).AsReal();
}

VXRValue OptionButton(CInstance* self, CInstance* other, const char* label) {
    // The button starts exactly on the editor's right edge. DestroyInArea counts that edge as
    // inside, which is how a rebuild also finds option buttons that have not been placed since
    // they were made.
    const VXRValue b = NewWidget(self, other, double(ob_button), KVL_BUILTIN(x).AsReal() + Num(TAVRIN_SELF_OR(w, 0.0)),
                                 KVL_BUILTIN(y).AsReal());
    KVL_FIELD(b, text) = label;
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    // The label is measured in the button font, and the main font is put back afterwards for later
    // measuring and drawing. A label 60 wide with an Ehm of 12 gives a button 84 wide.
    KVL_FIELD(b, w) = LabelWidth(self, other, label) + 2 * Ehm(self, other);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_FIELD(b, h) = Hm(self, other);
    KVL_FIELD(b, color) = KVL_GLOBAL(accent).Get();
    KVL_FIELD(b, font) = KVL_GLOBAL(font_button).Get();
    KVL_FIELD(b, draw_to_surface) = KVL_BUILTIN(id).Get();
    return b;
}

// Chore slots 0 to 8, 9 none, 10 and 11, 12 none.
VXRValue MakeChoreSlots(CInstance* self, CInstance* other, int i) {
    // Slots 9 and 12 are left as kNoone, and the option buttons do not yet show the choice. User
    // event 6 supplies both, so each caller runs it afterwards with `selected` set to this chore.
    const VXRValue row = Elem(KVL_SELF(list).Get(), i);
    const VXRValue me = KVL_BUILTIN(id).Get(), accent = KVL_GLOBAL(accent).Get();
    const double ehm = Ehm(self, other);
    VXRValue slots = kvl::Array{};
    auto finish = [&](const VXRValue& w) {
        KVL_FIELD(w, color_accent) = accent;
        KVL_FIELD(w, draw_to_surface) = me;
    };
    VXRValue name = NewWidget(self, other, double(ob_text_line));
    KVL_FIELD(name, w) = Num(TAVRIN_SELF_OR(item_width, 300.0)) - 20;
    KVL_FIELD(name, text_actual) = Elem(row, 0);
    KVL_FIELD(name, text_initial) = "Add name";
    finish(name);
    slots(0) = name;
    VXRValue minutes = NewWidget(self, other, double(ob_counter));
    KVL_FIELD(minutes, w) = 5 * ehm;
    KVL_FIELD(minutes, number) = Elem(row, 1);
    KVL_FIELD(minutes, number_min) = 1.0;
    KVL_FIELD(minutes, number_max) = 600.0;
    KVL_FIELD(minutes, increment) = 1.0;
    finish(minutes);
    slots(1) = minutes;
    VXRValue boxes = kvl::Array{};
    const VXRValue students = TAVRIN_SELF_OR(list_of_students, kvl::Array{}), assigned = Elem(row, 2);
    // One box is made for each entry of list_of_students, even for a student who is not live, who
    // gets an empty label. Leaving one out would shift the later boxes against the students, and
    // ChoreResults pairs them by index.
    for (int j = 0, n = Length(students); j < n; ++j) {
        const VXRValue student = Elem(students, j);
        VXRValue box = NewWidget(self, other, double(ob_checkbox));
        const VXRValue label = Live(self, other, student) ? TAVRIN_FIELD_OR(student, name, "") : VXRValue("");
        KVL_FIELD(box, text) = label;
        KVL_FIELD(box, color_accent) = Live(self, other, student) ? TAVRIN_FIELD_OR(student, color, 0.0) : VXRValue(0.0);
        const std::string user = Live(self, other, student) ? tavrin::TextOf(TAVRIN_FIELD_OR(student, username, "")) : "";
        // Assignment is matched by username, the value ChoreResults stores, while the label shows
        // the name.
        for (int a = 0, m = Length(assigned); a < m; ++a)
            if (tavrin::TextOf(Elem(assigned, a)) == user) {
                KVL_FIELD(box, value) = true;
                break;
            }
        KVL_FIELD(box, w) = ehm + 5 + LabelWidth(self, other, label);
        // The shared `finish` is not used here, as it would replace the student's own colour with
        // the accent.
        KVL_FIELD(box, draw_to_surface) = me;
        boxes(j) = box;
    }
    slots(2) = boxes;
    VXRValue rotate = NewWidget(self, other, double(ob_checkbox));
    KVL_FIELD(rotate, text) = "Rotate between students";
    KVL_FIELD(rotate, w) = ehm + 5 + LabelWidth(self, other, "Rotate between students");
    KVL_FIELD(rotate, value) = Elem(row, 3);
    finish(rotate);
    KVL_FIELD(rotate, disabled) = true;
    slots(3) = rotate;
    VXRValue first = NewWidget(self, other, double(ob_date_picker));
    KVL_FIELD(first, date) = Elem(row, 4);
    finish(first);
    slots(4) = first;
    VXRValue last = NewWidget(self, other, double(ob_date_picker));
    // As with a due date, -1 stands for no last day and is passed on as the picker's flag.
    if (Num(Elem(row, 5), -1) == -1)
        KVL_FIELD(last, allow_no_date_value) = true;
    else
        KVL_FIELD(last, date) = Elem(row, 5);
    KVL_FIELD(last, allow_no_date) = true;
    KVL_FIELD(last, allow_no_date_text) = "Never end";
    finish(last);
    slots(5) = last;
    slots(6) = OptionButton(self, other, "Before School");
    slots(7) = OptionButton(self, other, "After School");
    slots(8) = OptionButton(self, other, "Custom");
    slots(9) = kNoone;
    slots(10) = OptionButton(self, other, "Daily");
    slots(11) = OptionButton(self, other, "Monthly");
    slots(12) = kNoone;
    return slots;
}

// Every instance of `object` in the editor's area (W2), deactivated ones
// included, but the kept buttons.
void DestroyInArea(CInstance* self, CInstance* other, double object, const std::vector<double>& keep) {
    // The edge is taken before the block below, where `x` and `w` would be those of the visited
    // instance.
    const double right = KVL_BUILTIN(x).AsReal() + Num(TAVRIN_SELF_OR(w, 0.0));
    // A `with` block visits only active instances, so sleeping widgets must be woken first or they
    // would survive the rebuild. This wakes every instance of the object, including those right of
    // the edge, which then stay awake.
    KVL_CALL(instance_activate_object, object);
    std::vector<double> doomed;
    KVL_WITH(object) {
        const double id = KVL_BUILTIN(id).AsReal();
        if (KVL_BUILTIN(x).AsReal() <= right && std::find(keep.begin(), keep.end(), id) == keep.end()) doomed.push_back(id);
    }
    // The ids are collected first and destroyed afterwards, so nothing is destroyed while the
    // block is still going through the instances. The check covers an id that is already gone by
    // the time its turn comes.
    for (const double id : doomed)
        if (Live(self, other, id)) KVL_CALL(instance_destroy, id);
}

void ArmRedraw(CInstance* self, [[maybe_unused]] CInstance* other) {
    KVL_CALL(event_user, 5);
    KVL_BUILTIN_AT(alarm, 0) = 1;
}

}  // namespace

// User event 1: a default item after `selected`, its name focused.
KVL_EVENT(ob_course_editor, Other, 11) {
    KVL_ENTER_EVENT();
    const bool assignment = AssignmentMode(self);
    // With nothing selected, `selected` is -1 and the item goes in at index 0. `selected` then
    // moves to the new item, so pressing the button again adds the next one below it.
    const int n = int(Num(TAVRIN_SELF_OR(selected, -1.0), -1)) + 1;
    KVL_SELF(selected) = double(n);
    // `dropdown`, `list` and `list_of_objects` run in parallel, item i being index i in each, so
    // all three get an entry at n. The height inserted here makes the new item start expanded when
    // dropdown_height is not 0.
    KVL_CALL(array_insert, KVL_SELF(dropdown), n, TAVRIN_SELF_OR(dropdown_height, 0.0));
    KVL_SELF(active_index) = double(n);
    KVL_CALL(array_insert, KVL_SELF(list), n, DefaultRow(self, other, n, assignment));
    VXRValue slots;
    if (assignment) {
        // A placeholder entry is inserted first, because the loop writes to [n][k]; without it
        // those writes would replace the widgets of the item that stood at n before.
        slots = kvl::Array{};
        for (int k = 0; k < kAssignmentSlots; ++k) slots(k) = 0.0;
        KVL_CALL(array_insert, KVL_SELF(list_of_objects), n, slots);
        for (int k = 0; k < kAssignmentSlots; ++k) KVL_SELF(list_of_objects)[n][k] = MakeAssignmentSlot(self, other, n, k, true);
    } else {
        KVL_CALL(array_insert, KVL_SELF(list_of_objects), n, MakeChoreSlots(self, other, n));
        KVL_CALL(event_user, 6);
    }
    const VXRValue name = SlotOf(self, other, n, 0);
    KVL_SELF(active_instance) = name;
    if (Live(self, other, name)) {
        KVL_FIELD(name, cursor_position_1) = 0.0;
        // The two cursor positions span the whole default name: for "Chore 1" they are 0 and 7.
        KVL_FIELD(name, cursor_position_2) = KVL_CALL(string_length, TAVRIN_FIELD_OR(name, text_actual, ""));
        KVL_FIELD(name, active) = true;
        KVL_FIELD(name, update) = true;
        const double itemH = Num(TAVRIN_SELF_OR(item_height, 0.0)), y = KVL_BUILTIN(y).AsReal();
        // The name is placed at once, 10 below the item's header, because the scroll is worked out
        // from it in this same event.
        const double nameY = y + ItemTop(self, other, n) + itemH + 10;
        KVL_FIELD(name, y) = nameY;
        // `a` is the top of the item's header and `b` the bottom of its field area. With y 100, h
        // 600, itemH 40, an item top of 560 and a height of 200, nameY is 710, a is 660 and b is
        // 900; the editor ends at 700, so the offset drops by 200. If the header lies above the
        // editor, that is corrected instead.
        const double a = nameY - 10 - itemH, b = nameY - 10 + Num(Elem(KVL_SELF(dropdown).Get(), n));
        const double h = Num(TAVRIN_SELF_OR(h, 0.0));
        double offset = Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
        if (a < y)
            offset -= std::min(a - y, 0.0);
        else if (b > y + h)
            offset += std::min(y + h - b, 0.0);
        KVL_SELF(draw_y_offset) = offset;
    }
    KVL_SELF(update) = true;
}

// User event 3: every item's widgets made anew.
KVL_EVENT(ob_course_editor, Other, 13) {
    KVL_ENTER_EVENT();
    // This has to come before `list_of_objects` is emptied and the widgets are destroyed, since
    // afterwards the tasks typed into them can no longer be reached.
    HoldTasksInRows(self, other);
    KVL_SELF(list_of_objects) = kvl::Array{};
    const int n = Length(KVL_SELF(list).Get());
    {
        // E3 for rows other screens put into the list.
        bool bad = false;
        const bool assignment = AssignmentMode(self);
        // Rows are repaired before any widget is made, because the makers read fields by number
        // and rely on their kinds. Sound rows are not touched.
        for (int i = 0; i < n; ++i) {
            const VXRValue row = Elem(KVL_SELF(list).Get(), i);
            if (IsSoundRow(row, assignment)) continue;
            KVL_SELF(list)[i] = SoundRow(self, other, row, i, assignment, &bad);
        }
        if (bad) tavrin::ReportCorrupt(self, other, "course editor: an item row of the wrong shape");
        // Rows without a height entry get 0 and so start collapsed; heights already there are
        // kept.
        for (int i = Length(KVL_SELF(dropdown).Get()); i < n; ++i) KVL_SELF(dropdown)[i] = 0.0;
    }
    if (!AssignmentMode(self)) {
        // Option buttons share their object with the editor's own buttons and the window's, so
        // only the ids kept here tell them apart. A missing button enters as kNoone, which matches
        // no instance.
        std::vector<double> keep = {Num(TAVRIN_SELF_OR(expand_all_button_id, kNoone)),
                                    Num(TAVRIN_SELF_OR(collapse_all_button_id, kNoone)),
                                    Num(TAVRIN_SELF_OR(add_item_button_id, kNoone))};
        KVL_WITH(double(ob_window)) {
            keep.push_back(Num(TAVRIN_SELF_OR(button_0, kNoone)));
            keep.push_back(Num(TAVRIN_SELF_OR(button_1, kNoone)));
        }
        for (const double object : {double(ob_text_line), double(ob_counter), double(ob_checkbox), double(ob_date_picker)})
            DestroyInArea(self, other, object, {});
        DestroyInArea(self, other, double(ob_button), keep);
        for (const double object : {double(ob_time_picker), double(ob_checkboxes), double(ob_month_day_picker)})
            DestroyInArea(self, other, object, {});
        // User event 6 works on `selected`, so the loop borrows it for each item and the old value
        // is put back afterwards. Otherwise the next added item would land at the end of the list.
        const VXRValue selected = TAVRIN_SELF_OR(selected, -1.0);
        for (int i = 0; i < n; ++i) {
            KVL_SELF(list_of_objects)[i] = MakeChoreSlots(self, other, i);
            KVL_SELF(selected) = double(i);
            KVL_CALL(event_user, 6);
        }
        KVL_SELF(selected) = selected;
        return ArmRedraw(self, other);
    }
    // Each entry names a widget object and the range of slots it fills; slots 2 and 3 are both
    // counters.
    static constexpr struct {
        int object;
        int first, last;
    } kSteps[] = {{ob_text_line, 0, 0}, {ob_text_multiline, 1, 1}, {ob_counter, 2, 3}, {ob_date_picker, 4, 4},
                  {ob_ce_list_of_tasks, 5, 5}};
    // Each item gets its full set of empty slots first, because the slots are then filled by kind
    // across all the items and not item by item.
    for (int i = 0; i < n; ++i) {
        VXRValue slots = kvl::Array{};
        for (int k = 0; k < kAssignmentSlots; ++k) slots(k) = kNoone;
        KVL_SELF(list_of_objects)[i] = slots;
    }
    for (const auto& step : kSteps) {
        // Each kind is cleared before its new widgets are made, and just once: clearing it again
        // inside the loops would destroy the ones made for earlier items.
        DestroyInArea(self, other, double(step.object), {});
        for (int i = 0; i < n; ++i)
            for (int k = step.first; k <= step.last; ++k)
                KVL_SELF(list_of_objects)[i][k] = MakeAssignmentSlot(self, other, i, k, false);
    }
    ArmRedraw(self, other);
}

// User event 6: the schedule options of chore `selected`.
KVL_EVENT(ob_course_editor, Other, 16) {
    KVL_ENTER_EVENT();
    const int i = int(Num(TAVRIN_SELF_OR(selected, -1.0), -1));
    if (i < 0 || i >= Length(KVL_SELF(list).Get()) || AssignmentMode(self)) return;
    const VXRValue row = Elem(KVL_SELF(list).Get(), i);
    const VXRValue me = KVL_BUILTIN(id).Get(), accent = KVL_GLOBAL(accent).Get();
    const std::string time = tavrin::TextOf(Elem(row, 6)), repeat = tavrin::TextOf(Elem(row, 8));
    auto slot = [&](int k) { return SlotOf(self, other, i, k); };
    // An unknown word leaves the buttons and the picker as they are, and the repetition below is
    // still handled.
    if (time == "before" || time == "after" || time == "custom") {
        tavrin::views::RadioLook(self, other, slot(6), time == "before");
        tavrin::views::RadioLook(self, other, slot(7), time == "after");
        tavrin::views::RadioLook(self, other, slot(8), time == "custom");
        KVL_SELF(update) = true;
        const VXRValue picker = slot(9);
        // The picker exists only for "custom". One that is already there is kept, so running this
        // event for another button does not disturb it. Destroying it leaves field 7 alone, so a
        // later return to "custom" loads the last time again.
        if (time != "custom" && Live(self, other, picker)) {
            KVL_CALL(instance_destroy, picker);
            KVL_SELF(list_of_objects)[i][9] = kNoone;
        } else if (time == "custom" && !Live(self, other, picker)) {
            const VXRValue made = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_time_picker));
            tavrin::pickers::LoadTime(made, Num(Elem(row, 7)));
            KVL_FIELD(made, color_accent) = accent;
            KVL_FIELD(made, draw_to_surface) = me;
            KVL_SELF(list_of_objects)[i][9] = made;
        }
    }
    if (repeat != "daily" && repeat != "monthly") return;
    tavrin::views::RadioLook(self, other, slot(10), repeat == "daily");
    tavrin::views::RadioLook(self, other, slot(11), repeat == "monthly");
    KVL_SELF(update) = true;
    const VXRValue old = slot(12);
    const double want = repeat == "daily" ? double(ob_checkboxes) : double(ob_month_day_picker);
    const bool some = Num(old, kNoone) != kNoone;
    // A widget of the right kind stays, so this event can be run again without losing what was set
    // in it. Changing the repetition swaps the widget but leaves fields 9 and 10 in the row, so
    // switching back shows the earlier choice.
    if (some && Live(self, other, old) && Num(TAVRIN_FIELD_OR(old, object_index, -1.0)) == want) return;
    if (some && Live(self, other, old)) KVL_CALL(instance_destroy, old);
    const VXRValue made = KVL_CALL(instance_create_layer, 0, 0, "la_10", want);
    if (repeat == "daily") {
        const double bh = Num(TAVRIN_FIELD_OR(made, h, 0.0)), gap = Num(TAVRIN_FIELD_OR(made, w_gap, 0.0));
        // Seven boxes have six gaps between them: with bh 20 and gap 5 the width is 7 * 25 - 5 =
        // 170.
        KVL_FIELD(made, w) = 7 * (bh + gap) - gap;
        const VXRValue flags = Elem(row, 9), letters = KVL_GLOBAL(weekday_letter).Get();
        VXRValue boxes = kvl::Array{};
        // Each box is tick, letter and colour in this order; ChoreResults reads the tick back from
        // element 0.
        for (int d = 0; d < 7; ++d) boxes(d) = kvl::Array{Elem(flags, d), Elem(letters, d), accent};
        KVL_FIELD(made, boxes) = boxes;
    } else {
        KVL_FIELD(made, days) = Elem(row, 10);
    }
    KVL_FIELD(made, draw_to_surface) = me;
    KVL_SELF(list_of_objects)[i][12] = made;
}
