// The course editor's Tab order: Tab moves the keyboard focus to the next
// text field of the expanded items (name, description, every task row),
// Shift+Tab to the previous one. The key takes the focus and picks the
// target; alarm 1, a step later, gives it the focus, places its item and
// scrolls it into view. Without items Tab does nothing. The stops are the
// first item's text fields and task list, which, asleep while that item is
// collapsed, are the mode's; a target asleep out of view is woken to be read.
#include <algorithm>
#include <vector>

#include "app/course_editor/editor_shared.h"

namespace {

using namespace tavrin::course_editor;
using namespace assets::object;

constexpr double kShift = 16;

double ObjectOf(CInstance* self, CInstance* other, const VXRValue& w) {
    return Live(self, other, w) ? Num(TAVRIN_FIELD_OR(w, object_index, -1.0), -1) : -1;
}
bool IsField(double object) { return object == double(ob_text_line) || object == double(ob_text_multiline); }
VXRValue RowsOf(CInstance* self, CInstance* other, const VXRValue& w) {
    return Live(self, other, w) ? TAVRIN_FIELD_OR(w, ds_list_ids, kvl::Array{}) : VXRValue(kvl::Array{});
}
bool Active(CInstance* self, CInstance* other, const VXRValue& w) {
    return Live(self, other, w) && Truth(TAVRIN_FIELD_OR(w, active, false));
}

struct Position {
    int item = -1, stop = -1, row = -1;
};

}  // namespace

KVL_EVENT(ob_course_editor, KeyPress, 9) {
    KVL_ENTER_EVENT();
    const bool back = bool(KVL_CALL(keyboard_check, kShift));
    KVL_SELF(shift_action) = back;
    const int n = Length(KVL_SELF(list).Get());
    if (n == 0) return;
    std::vector<int> stops;
    const VXRValue first = Elem(TAVRIN_SELF_OR(list_of_objects, kvl::Array{}), 0);
    for (int k = 0, m = Length(first); k < m; ++k) {
        const VXRValue w = Elem(first, k);
        if (w.Kind() == VALUE_ARRAY) continue;
        const double o = ObjectOf(self, other, w);
        if (IsField(o) || o == double(ob_ce_list_of_tasks)) stops.push_back(k);
    }
    // A collapsed first item's widgets are asleep and tell no kind: its
    // stops are those every item of the mode has.
    if (stops.empty() && Num(SlotOf(self, other, 0, 0)) != kNoone && !Live(self, other, SlotOf(self, other, 0, 0)))
        stops = AssignmentMode(self) ? std::vector<int>{0, 1, 5} : std::vector<int>{0};
    if (stops.empty()) return;
    const VXRValue dropdown = KVL_SELF(dropdown).Get();
    auto open = [&](int i) { return Num(Elem(dropdown, i)) != 0; };
    const int ns = int(stops.size());
    Position at;
    for (int a = 0; a < n && at.item < 0; ++a) {
        const int i = back ? n - 1 - a : a;
        if (!open(i)) continue;
        for (int b = 0; b < ns && at.item < 0; ++b) {
            const int j = back ? ns - 1 - b : b;
            const VXRValue w = SlotOf(self, other, i, stops[size_t(j)]);
            if (IsField(ObjectOf(self, other, w))) {
                if (Active(self, other, w)) at = {i, j, -1};
                continue;
            }
            const VXRValue rows = RowsOf(self, other, w);
            for (int c = 0, m = Length(rows); c < m; ++c) {
                const int r = back ? m - 1 - c : c;
                if (Active(self, other, Elem(rows, r))) {
                    at = {i, j, r};
                    break;
                }
            }
        }
    }
    if (at.item < 0) return;
    const VXRValue here = SlotOf(self, other, at.item, stops[size_t(at.stop)]);
    const VXRValue hereRows = RowsOf(self, other, here);
    const VXRValue focused = at.row >= 0 ? Elem(hereRows, at.row) : here;
    VXRValue target = kNoone;
    int targetItem = at.item, targetStop = -1;
    if (at.row >= 0 && !back && at.row < Length(hereRows) - 1) {
        target = Elem(hereRows, at.row + 1);
    } else if (at.row > 0 && back) {
        target = Elem(hereRows, at.row - 1);
    } else if (!back && at.stop < ns - 1) {
        targetStop = at.stop + 1;
    } else if (back && at.stop > 0) {
        targetStop = at.stop - 1;
    } else {
        targetItem = -1;
        for (int i = back ? at.item - 1 : at.item + 1; i >= 0 && i < n; i += back ? -1 : 1)
            if (open(i)) {
                targetItem = i;
                break;
            }
        if (targetItem < 0) return;
        targetStop = back ? ns - 1 : 0;
    }
    if (targetStop >= 0) {
        const VXRValue w = SlotOf(self, other, targetItem, stops[size_t(targetStop)]);
        // An open item out of view is asleep: its widget is woken to be
        // read (the focus step places its whole item).
        if (Num(w) != kNoone && !Live(self, other, w)) KVL_CALL(instance_activate_object, w);
        if (ObjectOf(self, other, w) == double(ob_ce_list_of_tasks)) {
            const VXRValue rows = RowsOf(self, other, w);
            target = Elem(rows, back ? Length(rows) - 1 : 0);
        } else {
            target = w;
        }
    }
    if (!tavrin::IsIndexValue(target) || Num(target) < 0) return;
    KVL_FIELD(focused, active) = false;
    KVL_FIELD(focused, cursor_position_1) = 0.0;
    KVL_FIELD(focused, cursor_position_2) = 0.0;
    KVL_FIELD(focused, update) = true;
    KVL_SELF(active_instance) = target;
    KVL_SELF(active_index) = double(targetItem);
    KVL_CALL(instance_activate_object, target);
    KVL_BUILTIN_AT(alarm, 1) = 1;
}

// The focus step.
KVL_EVENT(ob_course_editor, Alarm, 1) {
    KVL_ENTER_EVENT();
    const VXRValue target = TAVRIN_SELF_OR(active_instance, kNoone);
    if (!Live(self, other, target)) return;
    KVL_FIELD(target, active) = true;
    const int item = int(Num(TAVRIN_SELF_OR(active_index, 0.0)));
    const double itemH = Num(TAVRIN_SELF_OR(item_height, 0.0)), y = KVL_BUILTIN(y).AsReal(), h = Num(TAVRIN_SELF_OR(h, 0.0));
    ActivateItem(self, other, item, y + ItemTop(self, other, item) + itemH);
    const double ty = KVL_FIELD(target, y).AsReal(), th = Num(TAVRIN_FIELD_OR(target, h, 0.0));
    double offset = Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
    if (Truth(TAVRIN_SELF_OR(shift_action, false)))
        offset -= std::min(ty - y - 5, 0.0);
    else
        offset += std::min(y + h - ty - th - 5, 0.0);
    KVL_SELF(draw_y_offset) = offset;
}
