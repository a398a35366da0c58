// The course editor's field placement: an item's widgets brought to life
// and laid out below its header (sc_course_editor_activate), put to sleep
// (sc_course_editor_deactivate), and the height its field area needs.
//
//  P1. Assignment: name at field top + 10, description EHM + 10 below it,
//      then the task list, the two counters and the due date, each 10 below
//      the one before; the due date centred on item_width by its closed
//      width. The task list is laid out (its user event 0) before the
//      counters are placed, so they follow its new height.
//  P2. Chore: a left column (name, minutes, students, rotation) and a right
//      one from the box's middle (dates, time of day, custom time,
//      repetition, weekdays or days of the month).
//  P3. A chore whose repetition is neither daily nor monthly has no widget
//      in slot 12: that slot adds nothing to the height.
//  P4. Putting an item to sleep puts every one of its widgets to sleep,
//      also those already asleep; only a waking item forgets the copy of
//      its rows its widgets left as they went to sleep.
//  P5. The chore's rows of option buttons fit the box (option_rows.h O2).
#include <cmath>
#include <initializer_list>
#include <vector>

#include "app/course_editor/editor_shared.h"
#include "app/course_editor/option_rows.h"

namespace tavrin::course_editor {
namespace {

using namespace assets::object;

enum Field { kX, kY, kW, kH, kWMin, kHGap, kHeaderH, kMode };

// A widget's number (0 while it is gone or the variable is unset).
double F(CInstance* self, CInstance* other, const VXRValue& w, Field which) {
    if (!Live(self, other, w)) return 0;
    switch (which) {
        case kX: return KVL_FIELD(w, x).AsReal();
        case kY: return KVL_FIELD(w, y).AsReal();
        case kW: return Num(TAVRIN_FIELD_OR(w, w, 0.0));
        case kH: return Num(TAVRIN_FIELD_OR(w, h, 0.0));
        case kWMin: return Num(TAVRIN_FIELD_OR(w, w_min, 0.0));
        case kHGap: return Num(TAVRIN_FIELD_OR(w, h_gap, 0.0));
        case kHeaderH: return Num(TAVRIN_FIELD_OR(w, header_h, 0.0));
        case kMode: return Num(TAVRIN_FIELD_OR(w, mode, 0.0));
    }
    return 0;
}

void Place(CInstance* self, CInstance* other, const VXRValue& w, double x, double y) {
    if (!Live(self, other, w)) return;
    KVL_FIELD(w, x) = x;
    KVL_FIELD(w, y) = y;
}

// A row of option buttons fitted into `room` (option_rows.h O2), its
// labels measured in the button font as they were when made.
void FitOptionRow(CInstance* self, CInstance* other, std::initializer_list<VXRValue> buttons, double overlap,
                  double room) {
    std::vector<VXRValue> live;
    std::vector<double> labels;
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    for (const VXRValue& b : buttons) {
        if (!Live(self, other, b)) continue;
        live.push_back(b);
        labels.push_back(KVL_CALL(string_width, TAVRIN_FIELD_OR(b, text, "")).AsReal());
    }
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const std::vector<double> widths = OptionRowWidths(labels, 2 * Ehm(self, other), overlap, room);
    for (size_t i = 0; i < live.size(); ++i) {
        if (F(self, other, live[i], kW) == widths[i]) continue;
        KVL_FIELD(live[i], w) = widths[i];
        KVL_FIELD(live[i], update) = true;
    }
}

void Wake(CInstance* self, CInstance* other, const VXRValue& w) {
    if (tavrin::IsIndexValue(w) && Num(w) != kNoone && !KVL_CALL(instance_exists, w))
        KVL_CALL(instance_activate_object, w);
}

}  // namespace

void ActivateItem(CInstance* self, CInstance* other, int i, double top) {
    const bool assignment = AssignmentMode(self);
    const double ex = KVL_BUILTIN(x).AsReal(), ew = Num(TAVRIN_SELF_OR(w, 0.0)),
                 itemW = Num(TAVRIN_SELF_OR(item_width, 0.0)), ehm = Ehm(self, other), hm = Hm(self, other);
    const int slots = assignment ? kAssignmentSlots : kChoreSlots;
    VXRValue slot[kChoreSlots];
    SlotsOf(self, other, i, slot, slots);
    auto S = [&](int k) -> const VXRValue& { return slot[k]; };
    // Only a waking item can have left a copy of its rows (P4).
    if (!Live(self, other, S(0))) ForgetAsleepRow(self, other, i);
    for (int k = 0; k < slots; ++k) {
        const VXRValue& s = S(k);
        if (s.Kind() == VALUE_ARRAY)
            for (int j = 0, m = Length(s); j < m; ++j) Wake(self, other, Elem(s, j));
        else
            Wake(self, other, s);
    }
    if (assignment) {
        Place(self, other, S(0), ex + 5, top + 10);
        if (Live(self, other, S(0))) KVL_FIELD(S(0), w) = itemW - 10;
        Place(self, other, S(1), ex + 5, top + ehm + 20);
        if (Live(self, other, S(1))) KVL_FIELD(S(1), w) = itemW - 10;
        const VXRValue tasks = S(5);
        Place(self, other, tasks, ex + 5, F(self, other, S(1), kY) + F(self, other, S(1), kH) + 10);
        if (Live(self, other, tasks)) {
            KVL_FIELD(tasks, w) = itemW - 10 - ehm - 5;
            const VXRValue rows = TAVRIN_FIELD_OR(tasks, ds_list_ids, kvl::Array{});
            for (int j = 0, m = Length(rows); j < m; ++j) Wake(self, other, Elem(rows, j));
            KVL_WITH(tasks) KVL_CALL(event_user, 0);
        }
        Place(self, other, S(2), ex + 5, F(self, other, tasks, kY) + F(self, other, tasks, kH) + 10);
        Place(self, other, S(3), ex + 5, F(self, other, S(2), kY) + F(self, other, S(2), kH) + 10);
        Place(self, other, S(4), ex + itemW / 2 - F(self, other, S(4), kWMin) / 2,
              F(self, other, S(3), kY) + F(self, other, S(3), kH) + 10);
        return;
    }
    double t = top + 10;
    Place(self, other, S(0), ex + 5, t);
    if (Live(self, other, S(0))) KVL_FIELD(S(0), w) = itemW - 10;
    t += ehm + 10;
    Place(self, other, S(1), ex + 5, t);
    t += ehm + 10;
    const double studentX = ex + 5 + KVL_CALL(string_width, "Assign to:").AsReal() + 10;
    const VXRValue boxes = S(2);
    for (int j = 0, m = Length(boxes); j < m; ++j) {
        Place(self, other, Elem(boxes, j), studentX, t);
        t += ehm + 10;
    }
    Place(self, other, S(3), ex + 5, t);
    const double mid = std::floor(ex + ew / 2 + 5);
    t = top + 10 + ehm + 10;
    Place(self, other, S(4), std::floor(ex + ew / 2 + 5 + KVL_CALL(string_width, "Chore dates:").AsReal() + 5), t);
    Place(self, other, S(5), F(self, other, S(4), kX) + F(self, other, S(4), kWMin) + KVL_CALL(string_width, " - ").AsReal(), t);
    t += ehm + 10;
    if (F(self, other, S(4), kMode) == 1)
        t += F(self, other, S(4), kHGap) + F(self, other, S(4), kH);
    else if (F(self, other, S(5), kMode) == 1)
        t += std::floor(F(self, other, S(5), kHGap) + F(self, other, S(5), kH) +
                        (F(self, other, S(5), kH) - F(self, other, S(5), kHeaderH)) / 6);
    const double room = ex + ew - 5 - mid;
    FitOptionRow(self, other, {S(6), S(7), S(8)}, 1, room);
    Place(self, other, S(6), mid, t);
    Place(self, other, S(7), F(self, other, S(6), kX) + F(self, other, S(6), kW) - 1, t);
    Place(self, other, S(8), F(self, other, S(7), kX) + F(self, other, S(7), kW) - 1, t);
    t += hm + 10;
    if (Live(self, other, S(9))) {
        Place(self, other, S(9), mid + 0.5, t);
        t += ehm + 10;
        if (F(self, other, S(9), kMode) > 0) t += F(self, other, S(9), kHGap) + F(self, other, S(9), kH);
    }
    FitOptionRow(self, other, {S(10), S(11)}, 0, room);
    Place(self, other, S(10), mid, t);
    Place(self, other, S(11), F(self, other, S(10), kX) + F(self, other, S(10), kW), t);
    t += hm + 10;
    Place(self, other, S(12), mid, t);
}

void DeactivateItem(CInstance* self, CInstance* other, int i) {
    // P4: the copy is taken while the name is awake (KeepAsleepRow does
    // nothing for an asleep one); a widget woken alone goes back to sleep.
    KeepAsleepRow(self, other, i);
    for (const double id : WidgetsOf(self, other, i, false))
        if (KVL_CALL(instance_exists, id)) KVL_CALL(instance_deactivate_object, id);
}

double NeededHeight(CInstance* self, CInstance* other, int i) {
    const double ehm = Ehm(self, other), hm = Hm(self, other);
    auto S = [&](int k) { return SlotOf(self, other, i, k); };
    if (AssignmentMode(self)) {
        double h = Num(TAVRIN_SELF_OR(dropdown_height, 0.0)) + F(self, other, S(1), kH) + F(self, other, S(5), kH) - ehm -
                   Num(TAVRIN_SELF_OR(default_ob_ce_list_of_tasks_height, 0.0));
        if (F(self, other, S(4), kMode) > 0) h += F(self, other, S(4), kHGap) + F(self, other, S(4), kH) + ehm;
        return h;
    }
    double h = 3 * (ehm + 10) + 2 * (hm + 10) + 10;
    if (F(self, other, S(4), kMode) == 1)
        h += F(self, other, S(4), kHGap) + F(self, other, S(4), kH);
    else if (F(self, other, S(5), kMode) == 1)
        h += std::floor(F(self, other, S(5), kHGap) + F(self, other, S(5), kH) +
                        (F(self, other, S(5), kH) - F(self, other, S(5), kHeaderH)) / 6);
    if (!Live(self, other, S(9)))
        h -= ehm + 10;
    else if (F(self, other, S(9), kMode) > 0)
        h += F(self, other, S(9), kHGap) + F(self, other, S(9), kH);
    const VXRValue days = S(12);
    if (Live(self, other, days)) {
        if (Num(TAVRIN_FIELD_OR(days, object_index, -1.0)) == double(ob_checkboxes))
            h += ehm + 10 + ehm;
        else
            h += F(self, other, days, kH) + 10;
    }
    const VXRValue boxes = S(2);
    const double left = ((boxes.Kind() == VALUE_ARRAY ? Length(boxes) : 0) + 3) * (ehm + 10) + 10;
    return std::max(h, left);
}

}  // namespace tavrin::course_editor

KVL_SCRIPT(sc_course_editor_activate) {
    KVL_ENTER_SCRIPT();
    tavrin::course_editor::ActivateItem(self, other, KVL_ARG(0).AsInt32(), KVL_ARG(1).AsReal());
    return result;
}

KVL_SCRIPT(sc_course_editor_deactivate) {
    KVL_ENTER_SCRIPT();
    tavrin::course_editor::DeactivateItem(self, other, KVL_ARG(0).AsInt32());
    return result;
}
