// The course editor's step: the owner's half of the widget protocol (each
// reported edit copied into `list` and its flag cleared), the buttons, the
// publish question, the field-area heights, the scroll rules and the
// activation window (the widgets of exactly the expanded items in view
// active and placed).
#include <algorithm>
#include <string>
#include <vector>

#include "app/course_editor/editor_rows.h"
#include "app/course_editor/editor_shared.h"
#include "app/pickers/time_picker.h"

namespace {

using namespace tavrin::course_editor;
using namespace assets::object;

// A widget that is gone or asleep, or that lacks the flag, counts as not raised, so an empty slot
// can be passed. `pressed` picks a button's flag instead of an edit's `change`. The flag is only
// read here: the caller has to clear it, or the same edit is handled again in the next step.
bool Raised(CInstance* self, CInstance* other, const VXRValue& w, bool pressed = false) {
    if (!Live(self, other, w)) return false;
    return Truth(pressed ? TAVRIN_FIELD_OR(w, pressed, false) : TAVRIN_FIELD_OR(w, change, false));
}

// `gap` is the room left between a widget's lower end and the editor's bottom edge. Only a
// negative gap moves the content, and it moves it up: from an offset of -40, a gap of -15 gives
// -55, while a gap of 30 leaves -40.
void Scroll(CInstance* self, [[maybe_unused]] CInstance* other, double gap) {
    KVL_SELF(draw_y_offset) = Num(TAVRIN_SELF_OR(draw_y_offset, 0.0)) + std::min(gap, 0.0);
}

// The three buttons: the side panel's in the course editor room, the
// editor's own otherwise.
void Buttons(CInstance* self, CInstance* other, const VXRValue& holder, bool assignment) {
    const VXRValue expand = TAVRIN_FIELD_OR(holder, expand_all_button_id, kNoone),
                   collapse = TAVRIN_FIELD_OR(holder, collapse_all_button_id, kNoone),
                   insert = TAVRIN_FIELD_OR(holder, add_item_button_id, kNoone);
    // Both buttons run the same user event, and `pressed` is cleared only afterwards, so while the
    // event runs the button still shows which of the two it was.
    for (const VXRValue& b : {expand, collapse})
        if (Raised(self, other, b, true)) {
            KVL_CALL(event_user, 11);
            KVL_FIELD(b, pressed) = false;
        }
    if (Raised(self, other, insert, true)) {
        // The event puts the new row into `list` first, and the end date is predicted after it so
        // that the new item counts. The text is fetched once, in the editor's scope, before the
        // block switches to the window.
        KVL_CALL(event_user, 1);
        KVL_FIELD(insert, pressed) = false;
        if (assignment) {
            const VXRValue text = KVL_CALL_SCRIPT(sc_get_manual_end_date_text_for_ce);
            KVL_WITH(double(ob_window)) KVL_SELF(end_date_text) = text;
        }
    }
}

void PublishQuestion(CInstance* self, CInstance* other, const VXRValue& panel) {
    const VXRValue publish = TAVRIN_FIELD_OR(panel, publish_button_id, kNoone);
    // While a question window exists no second one is made, even if the button still reads
    // pressed.
    if (!Raised(self, other, publish, true) || KVL_CALL(instance_exists, double(ob_window_question))) return;
    const VXRValue question = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(ob_window_question));
    const std::string t = tavrin::TextOf(KVL_CALL(string_lower, KVL_GLOBAL(terminology_course).Get()));
    const VXRValue persistent = KVL_CALL(instance_find, double(ob_persistent), 0);
    // A missing persistent instance or library flag counts as not yet published and gives the
    // longer, first-time wording. With the term "Course" the titles are "Publish course" and
    // "Update published course".
    const bool published = Live(self, other, persistent) && Truth(TAVRIN_FIELD_OR(persistent, is_in_library, false));
    const std::string title = published ? "Update published " + t : "Publish " + t;
    const std::string text = published ? "Are you sure you want to update this published " + t + " for others to use?"
                                       : "Are you sure you want to publish this " + t + " for others to use? All " + t +
                                             " content will be saved and made public including the first part of your "
                                             "email address. You may update or delete the published " +
                                             t + " at any time.";
    KVL_FIELD(question, title) = title.c_str();
    KVL_FIELD(question, text) = text.c_str();
    const VXRValue yes = TAVRIN_FIELD_OR(question, button_0, kNoone), no = TAVRIN_FIELD_OR(question, button_1, kNoone);
    if (Live(self, other, yes)) KVL_FIELD(yes, text) = "Yes";
    if (Live(self, other, no)) KVL_FIELD(no, text) = "No";
}

void AssignmentResults(CInstance* self, CInstance* other, int i, double y, double h) {
    // `slot` goes by widget slot, `list` by row field, and the two numberings differ: slot 3 is
    // stored in field 4 and slot 4 in field 3. A collapsed item's widgets are asleep, so for it
    // the branches below are passed over.
    VXRValue slot[kAssignmentSlots];
    SlotsOf(self, other, i, slot, kAssignmentSlots);
    auto W = [&](int k) -> const VXRValue& { return slot[k]; };
    if (Raised(self, other, W(0))) {
        KVL_FIELD(W(0), change) = false;
        KVL_SELF(list)[i][0] = TAVRIN_FIELD_OR(W(0), text_actual, "");
        KVL_SELF(update) = true;
    }
    if (const VXRValue d = W(1); Raised(self, other, d)) {
        // The scroll follows the text, not the widget's own height. The lines are counted in the
        // widget's scope, since `text`, `w` and `line` are its variables. With the editor's bottom
        // at 700, the widget at 650 and a text height of 60, the gap is 700 - 650 - 60 - 5 = -15.
        double lines = 1;
        KVL_WITH(d) {
            KVL_CALL_SCRIPT(sc_text_multiline, TAVRIN_SELF_OR(text, ""), TAVRIN_SELF_OR(w, 0.0), true);
            lines = Length(TAVRIN_SELF_OR(line, kvl::Array{}));
        }
        const double textH = KVL_CALL(string_height, "M").AsReal() * lines;
        Scroll(self, other, y + h - KVL_FIELD(d, y).AsReal() - textH - 5);
        KVL_FIELD(d, change) = false;
        KVL_SELF(list)[i][1] = TAVRIN_FIELD_OR(d, text, "");
    }
    // An edit of the tasks only scrolls here; the row's task strings are not written.
    if (const VXRValue t = W(5); Raised(self, other, t)) {
        Scroll(self, other, y + h - KVL_FIELD(t, y).AsReal() - Num(TAVRIN_FIELD_OR(t, h, 0.0)) - 5);
        KVL_FIELD(t, change) = false;
    }
    if (Raised(self, other, W(2))) {
        KVL_FIELD(W(2), change) = false;
        KVL_SELF(list)[i][2] = TAVRIN_FIELD_OR(W(2), number, 0.0);
    }
    if (Raised(self, other, W(3))) {
        KVL_FIELD(W(3), change) = false;
        KVL_SELF(list)[i][4] = TAVRIN_FIELD_OR(W(3), number, 0.0);
    }
    const VXRValue due = W(4);
    if (!Live(self, other, due)) return;
    if (Truth(TAVRIN_FIELD_OR(due, dropdown_changed_to_down, false))) {
        KVL_FIELD(due, dropdown_changed_to_down) = false;
        const double dh = Num(TAVRIN_FIELD_OR(due, h, 0.0));
        // Room is made for the opened calendar, counting an extra sixth of its height below the
        // header. Editor bottom 700, picker at 400, h 242, h_min 30, h_gap 5 and header_h 50 give
        // 300 - 242 - 30 - 5 - 32 - 5 = -14.
        Scroll(self, other,
               y + h - KVL_FIELD(due, y).AsReal() - dh - Num(TAVRIN_FIELD_OR(due, h_min, 0.0)) -
                   Num(TAVRIN_FIELD_OR(due, h_gap, 0.0)) - (dh - Num(TAVRIN_FIELD_OR(due, header_h, 0.0))) / 6 - 5);
        // The limits depend on the other rows' due dates, which may have changed since the last
        // opening, so they are worked out at each one. A row without a due date enters as -1.
        std::vector<double> dues;
        const VXRValue list = KVL_SELF(list).Get();
        for (int j = 0, n = Length(list); j < n; ++j) dues.push_back(Num(Elem(Elem(list, j), 3), -1));
        const DueLimits l = DueDateLimits(dues, i, Num(TAVRIN_SELF_OR(course_start, 0.0)), Num(TAVRIN_SELF_OR(course_end, 0.0)));
        KVL_FIELD(due, date_min) = l.min;
        KVL_FIELD(due, date_max) = l.max;
        // With limits 100 and 130, a view date of 90 becomes 100 and one of 140 becomes 130; a
        // missing one starts at the lower limit.
        KVL_FIELD(due, view_date) = std::min(l.max, std::max(l.min, Num(TAVRIN_FIELD_OR(due, view_date, l.min))));
    }
    if (Truth(TAVRIN_FIELD_OR(due, dropdown_changed_to_up, false))) {
        KVL_FIELD(due, dropdown_changed_to_up) = false;
        KVL_SELF(update) = true;
    }
    if (Raised(self, other, due)) {
        KVL_FIELD(due, change) = false;
        KVL_SELF(list)[i][3] = Truth(TAVRIN_FIELD_OR(due, allow_no_date_value, false)) ? VXRValue(-1.0)
                                                                                         : TAVRIN_FIELD_OR(due, date, -1.0);
        KVL_SELF(update) = true;
    }
}

void ChoreResults(CInstance* self, CInstance* other, int i) {
    VXRValue slot[kChoreSlots];
    SlotsOf(self, other, i, slot, kChoreSlots);
    auto W = [&](int k) -> const VXRValue& { return slot[k]; };
    if (Raised(self, other, W(0))) {
        KVL_FIELD(W(0), change) = false;
        KVL_SELF(list)[i][0] = TAVRIN_FIELD_OR(W(0), text_actual, "");
        KVL_SELF(update) = true;
    }
    if (Raised(self, other, W(1))) {
        KVL_FIELD(W(1), change) = false;
        KVL_SELF(list)[i][1] = TAVRIN_FIELD_OR(W(1), number, 0.0);
    }
    const VXRValue boxes = W(2), students = TAVRIN_SELF_OR(list_of_students, kvl::Array{});
    for (int j = 0, m = Length(boxes); j < m; ++j) {
        if (!Raised(self, other, Elem(boxes, j))) continue;
        KVL_FIELD(Elem(boxes, j), change) = false;
        // One changed box rebuilds the whole list, so no unticked name lingers. Box k belongs to
        // student k, the order in which MakeChoreSlots makes them. With boxes on, off, on,
        // students 0 and 2 land at indexes 0 and 1, as `c` counts only the names taken. A student
        // who is no longer live drops out.
        VXRValue names = kvl::Array{};
        for (int k = 0, c = 0; k < m; ++k) {
            const VXRValue box = Elem(boxes, k), student = Elem(students, k);
            if (Live(self, other, box) && Truth(TAVRIN_FIELD_OR(box, value, false)) && Live(self, other, student))
                names(c++) = TAVRIN_FIELD_OR(student, username, "");
        }
        KVL_SELF(list)[i][2] = names;
    }
    if (Raised(self, other, W(3))) {
        KVL_FIELD(W(3), change) = false;
        KVL_SELF(list)[i][3] = TAVRIN_FIELD_OR(W(3), value, false);
    }
    if (Raised(self, other, W(4))) {
        KVL_FIELD(W(4), change) = false;
        KVL_SELF(list)[i][4] = TAVRIN_FIELD_OR(W(4), date, 0.0);
        KVL_SELF(update) = true;
    }
    if (Raised(self, other, W(5))) {
        KVL_FIELD(W(5), change) = false;
        KVL_SELF(list)[i][5] = Truth(TAVRIN_FIELD_OR(W(5), allow_no_date_value, false)) ? VXRValue(-1.0)
                                                                                          : TAVRIN_FIELD_OR(W(5), date, -1.0);
        KVL_SELF(update) = true;
    }
    // Each entry joins a button's slot, the row field it sets and the word stored there. User
    // event 6 compares these same words, so a changed spelling must be changed there and in
    // DefaultRow too. The time picker is read on reaching slot 10, after the three time buttons,
    // when `slot` already reflects a picker just made or destroyed.
    static constexpr struct {
        int slot, field;
        const char* value;
    } kOptions[] = {{6, 6, "before"}, {7, 6, "after"}, {8, 6, "custom"}, {10, 8, "daily"}, {11, 8, "monthly"}};
    for (const auto& o : kOptions) {
        if (o.slot == 10) {
            // Read while the dial is open, and once more in the step after
            // it closed: the click that completes hour, minute and AM/PM
            // closes it at once, and that last choice must not be lost.
            const VXRValue picker = W(9);
            const bool open = Live(self, other, picker) && Num(TAVRIN_FIELD_OR(picker, mode, 0.0)) > 0;
            const bool closed = !open && Live(self, other, picker) && Truth(TAVRIN_FIELD_OR(picker, change_h, false));
            if (open || closed)
                KVL_SELF(list)[i][7] = tavrin::pickers::TimeOf(picker);
            if (closed) KVL_FIELD(picker, change_h) = false;
        }
        if (!Raised(self, other, W(o.slot), true)) continue;
        KVL_FIELD(W(o.slot), pressed) = false;
        // The row is written before user event 6 runs, because the event takes the choice from the
        // row and the chore from `selected`. `selected` stays at this chore, so the next added
        // item goes in after it.
        KVL_SELF(list)[i][o.field] = o.value;
        KVL_SELF(selected) = double(i);
        KVL_CALL(event_user, 6);
        SlotsOf(self, other, i, slot, kChoreSlots);  // the custom time and days widgets may be new
    }
    const VXRValue days = W(12);
    if (!Live(self, other, days)) return;
    // Slot 12 holds one of two kinds of widget. Weekday boxes are copied in each step without
    // waiting for a flag; element 0 of a box is its tick.
    if (Num(TAVRIN_FIELD_OR(days, object_index, -1.0)) == double(ob_checkboxes)) {
        const VXRValue b = TAVRIN_FIELD_OR(days, boxes, kvl::Array{});
        for (int j = 0, m = Length(b); j < m; ++j) KVL_SELF(list)[i][9][j] = Elem(Elem(b, j), 0);
    } else if (Raised(self, other, days)) {
        KVL_FIELD(days, change) = false;
        VXRValue copy = kvl::Array{};
        const VXRValue d = TAVRIN_FIELD_OR(days, days, kvl::Array{});
        for (int j = 0, m = Length(d); j < m; ++j) copy(j) = Elem(d, j);
        KVL_SELF(list)[i][10] = copy;
    }
}

void KeepHeight(CInstance* self, CInstance* other, int i) {
    // Call this only for an expanded item: a height of 0 means collapsed, and writing the needed
    // height over it would open the item.
    const double need = NeededHeight(self, other, i);
    if (need != Num(Elem(KVL_SELF(dropdown).Get(), i))) {
        KVL_SELF(dropdown)[i] = need;
        KVL_SELF(update) = true;
    }
}

// The activation window.
void WindowPass(CInstance* self, CInstance* other) {
    KVL_SELF(first_step) = false;
    const double itemH = Num(TAVRIN_SELF_OR(item_height, 0.0)), h = Num(TAVRIN_SELF_OR(h, 0.0)), y = KVL_BUILTIN(y).AsReal();
    // `t` is the top of item i relative to the editor's top, negative once it has scrolled above.
    double t = Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
    // Placing and putting to sleep leave `dropdown` as it is.
    const VXRValue dropdown = KVL_SELF(dropdown).Get();
    for (int i = 0, n = Length(KVL_SELF(list).Get()); i < n; ++i) {
        const double d = Num(Elem(dropdown, i));
        if (d == 0)
            DeactivateItem(self, other, i);
        else if (t >= -(itemH + d) && t <= h)
            ActivateItem(self, other, i, y + t + itemH);
        else
            DeactivateItem(self, other, i);
        // Sleeping items advance `t` as well, or those below them would be placed too high.
        t += itemH + d;
    }
}

}  // namespace

KVL_EVENT(ob_course_editor, Step, 0) {
    KVL_ENTER_EVENT();
    if (AssignmentMode(self)) {
        const VXRValue panel = KVL_CALL(instance_find, double(ob_view_picker), 0);
        if (Live(self, other, panel)) {
            // An alarm that is not running reads -1. While the panel's alarm 0 counts down the
            // whole step is skipped, so edits are not copied and no widget is placed.
            double leaving = -1;
            KVL_WITH(panel) leaving = KVL_BUILTIN_AT(alarm, 0).AsReal();
            if (leaving > -1) return;
            Buttons(self, other, panel, true);
            PublishQuestion(self, other, panel);
        }
        const double y = KVL_BUILTIN(y).AsReal(), h = Num(TAVRIN_SELF_OR(h, 0.0));
        for (int i = 0; i < Length(KVL_SELF(list).Get()); ++i) AssignmentResults(self, other, i, y, h);
        for (int i = 0; i < Length(KVL_SELF(list).Get()); ++i)
            if (Num(Elem(KVL_SELF(dropdown).Get(), i)) != 0) KeepHeight(self, other, i);
    } else {
        Buttons(self, other, KVL_BUILTIN(id).Get(), false);
        for (int i = 0; i < Length(KVL_SELF(list).Get()); ++i) {
            // Collapsed chores are skipped because their widgets are asleep and KeepHeight would
            // open them.
            if (Num(Elem(KVL_SELF(dropdown).Get(), i)) == 0) continue;
            ChoreResults(self, other, i);
            KeepHeight(self, other, i);
        }
    }
    // This comes last so that placing uses the offset and heights set above in the same step.
    if (Truth(KVL_SELF(update).Get()) || Truth(KVL_SELF(dragging).Get()) || Truth(KVL_SELF(first_step).Get()))
        WindowPass(self, other);
    KVL_SELF(update) = true;
}
