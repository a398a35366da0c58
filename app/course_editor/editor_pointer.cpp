// The course editor's pointer routines, raised by the pointer dispatcher:
// click (expand, collapse, delete; also Expand All and Collapse All),
// quick second click (toggle on the header), drag start, move and end. A
// drag only reorders: the dragged item's row trades places, field by field,
// with the row at the drop position, and every item's widgets are made anew
// from the rows (keeping the tasks edited since the editor opened, as every
// rebuild does).
#include <algorithm>
#include <string>

#include "app/course_editor/editor_shared.h"

namespace {

using namespace tavrin::course_editor;
using namespace assets::object;

// The editor's measures, read once per event. The scroll offset and the panel heights are left out
// because handlers change them while a Box is in use.
struct Box {
    double x, y, h, itemW, itemH;
};

Box BoxOf(CInstance* self, [[maybe_unused]] CInstance* other) {
    return {KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(), Num(TAVRIN_SELF_OR(h, 0.0)),
            Num(TAVRIN_SELF_OR(item_width, 0.0)), Num(TAVRIN_SELF_OR(item_height, 0.0))};
}
double Drop(CInstance* self, [[maybe_unused]] CInstance* other, int i) { return Num(Elem(KVL_SELF(dropdown).Get(), i)); }
// `hi` wins when the bounds cross: Clamp(v, 50, 0) is 0, which keeps content shorter than the box
// at the top.
double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

bool Pressed(CInstance* self, CInstance* other, const VXRValue& b) {
    return Live(self, other, b) && Truth(TAVRIN_FIELD_OR(b, pressed, false));
}

// Scrolls an item's panel reaching below the box into view.
void IntoView(CInstance* self, CInstance* other, const Box& b, double r, int i) {
    const double bottom = r + b.itemH + Drop(self, other, i);
    if (bottom <= b.y + b.h) return;
    const double offset = Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
    // surface_total_h dates from the last draw and lacks the newly opened panel, so its height is
    // taken off the lower bound as well: h 400, total 500 and a panel of 200 allow down to -300.
    KVL_SELF(draw_y_offset) =
        Clamp(offset - (bottom - (b.y + b.h)), b.h - Num(TAVRIN_SELF_OR(surface_total_h, 0.0)) - Drop(self, other, i), 0);
}

// Opens item i with its header top at `r`. With `all` set, neither the name field is made active
// nor the view scrolled, since no single item is meant.
void Expand(CInstance* self, CInstance* other, const Box& b, double r, int i, bool all) {
    // Comes before the measuring, which reads the item's widgets and falls back to default heights
    // for those not live.
    ActivateItem(self, other, i, r + b.itemH);
    const VXRValue name = SlotOf(self, other, i, 0);
    if (!all && Live(self, other, name)) KVL_FIELD(name, active) = true;
    const double ehm = Ehm(self, other);
    // A chore's panel has five lines: with ehm 30 that is 5 * 40 = 200.
    double h = 5 * (ehm + 10);
    if (AssignmentMode(self)) {
        const VXRValue d = SlotOf(self, other, i, 1), t = SlotOf(self, other, i, 5), due = SlotOf(self, other, i, 4);
        auto field = [&](const VXRValue& w, double fallback) {
            return Live(self, other, w) ? Num(TAVRIN_FIELD_OR(w, h, fallback), fallback) : fallback;
        };
        // The base height plus what slots 1 and 5 have grown beyond their defaults. Base 400, slot
        // 1 at 50 against 30 and slot 5 at 160 against 100 give 400 + 20 + 60 = 480. A widget that
        // is not live adds nothing.
        h = Num(TAVRIN_SELF_OR(dropdown_height, 0.0)) + field(d, ehm) +
            field(t, Num(TAVRIN_SELF_OR(default_ob_ce_list_of_tasks_height, 0.0))) - ehm -
            Num(TAVRIN_SELF_OR(default_ob_ce_list_of_tasks_height, 0.0));
        // With a mode above 0 the slot 4 widget takes extra room, so its gap, its own height and
        // one more line are added.
        if (Live(self, other, due) && Num(TAVRIN_FIELD_OR(due, mode, 0.0)) > 0)
            h += Num(TAVRIN_FIELD_OR(due, h_gap, 0.0)) + Num(TAVRIN_FIELD_OR(due, h, 0.0)) + ehm;
    }
    if (h != Drop(self, other, i)) {
        KVL_SELF(dropdown)[i] = h;
        KVL_SELF(update) = true;
    }
    // Must follow the write to dropdown, which IntoView reads back.
    if (!all) IntoView(self, other, b, r, i);
}

void Collapse(CInstance* self, CInstance* other, const Box& b, int i) {
    // Runs before the height is zeroed, because the new lower bound needs it: h 400, total 700 and
    // a panel of 200 leave 500 of content, so an offset of -250 becomes -100.
    KVL_SELF(draw_y_offset) = Clamp(Num(TAVRIN_SELF_OR(draw_y_offset, 0.0)),
                                    b.h - Num(TAVRIN_SELF_OR(surface_total_h, 0.0)) + Drop(self, other, i), 0);
    KVL_SELF(dropdown)[i] = 0.0;
    DeactivateItem(self, other, i);
}

// The widgets of items a and b, and the copies their asleep widgets left,
// trade places with their rows, so that the rebuild finds each row's task
// list at the row's new index (the rebuild makes all widgets anew).
void ExchangeWidgets(CInstance* self, [[maybe_unused]] CInstance* other, int a, int b) {
    const VXRValue objects = TAVRIN_SELF_OR(list_of_objects, 0.0), kept = TAVRIN_SELF_OR(stashed_rows, 0.0);
    // An entry that is not an array is written back as 0, so an item without widgets hands plain
    // "nothing" to the other index.
    auto orNone = [](const VXRValue& v) { return v.Kind() == VALUE_ARRAY ? v : VXRValue(0.0); };
    if (objects.Kind() == VALUE_ARRAY) {
        // Both entries are read before either is written; otherwise the second write would copy
        // the first.
        const VXRValue atA = orNone(Elem(objects, a)), atB = orNone(Elem(objects, b));
        KVL_SELF(list_of_objects)[a] = atB;
        KVL_SELF(list_of_objects)[b] = atA;
    }
    if (kept.Kind() == VALUE_ARRAY) {
        const VXRValue atA = orNone(Elem(kept, a)), atB = orNone(Elem(kept, b));
        KVL_SELF(stashed_rows)[a] = atB;
        KVL_SELF(stashed_rows)[b] = atA;
    }
}

bool InBox(CInstance* self, const Box& b) {
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    return mx >= b.x && mx <= b.x + b.itemW && my >= b.y && my <= b.y + b.h;
}

}  // namespace

// Click.
KVL_EVENT(ob_course_editor, Other, 21) {
    KVL_ENTER_EVENT();
    // In the course room the Expand All and Collapse All buttons are recorded on the view picker,
    // elsewhere on the editor itself.
    const VXRValue holder = AssignmentMode(self) ? KVL_CALL(instance_find, double(ob_view_picker), 0) : KVL_BUILTIN(id).Get();
    const VXRValue e = Live(self, other, holder) ? TAVRIN_FIELD_OR(holder, expand_all_button_id, kNoone) : VXRValue(kNoone);
    const VXRValue c = Live(self, other, holder) ? TAVRIN_FIELD_OR(holder, collapse_all_button_id, kNoone) : VXRValue(kNoone);
    const bool expandAll = Pressed(self, other, e), all = expandAll || Pressed(self, other, c);
    const Box b = BoxOf(self, other);
    // The two buttons work wherever the pointer is; any other click must be inside the box.
    if (!all && !InBox(self, b)) return;
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal(), ehm = Ehm(self, other);
    double r = b.y + Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
    for (int i = 0; i < Length(KVL_SELF(list).Get()); ++i) {
        if (all || (my >= r && my <= r + b.itemH + Drop(self, other, i))) {
            KVL_SELF(selected) = double(i);
            // The button counts only in the header's right-hand square. Its counterpart on the
            // rest of the header is the quick second click.
            if (all || (mx >= b.x + b.itemW - b.itemH && my <= r + b.itemH)) {
                // For the All buttons the pressed button decides; for a single item its present
                // state does, so a click toggles it.
                if (all ? expandAll : Drop(self, other, i) == 0)
                    Expand(self, other, b, r, i, all);
                else
                    Collapse(self, other, b, i);
            } else if (Drop(self, other, i) > 0) {
                const double dw = KVL_CALL(string_width, "Delete item").AsReal(), bottom = r + b.itemH + Drop(self, other, i);
                if (mx >= b.x + b.itemW - dw - 10 && mx <= b.x + b.itemW && my >= bottom - ehm && my <= bottom &&
                    tavrin::widgets::MouseOverSelf(self)) {
                    // `selected` already points to this item when the event runs.
                    KVL_CALL(event_user, 2);
                    // The list may now be shorter: removing the last of three items (i = 2)
                    // selects 1, and removing the only one gives -1, no selection.
                    KVL_SELF(selected) = std::min(double(i), double(Length(KVL_SELF(list).Get()) - 1));
                    KVL_SELF(draw_y_offset) = Clamp(Num(TAVRIN_SELF_OR(draw_y_offset, 0.0)),
                                                    b.h - Num(TAVRIN_SELF_OR(surface_total_h, 0.0)), 0);
                    // Leaves at once, as `i` and `r` no longer match the changed list.
                    return;
                }
            }
            if (expandAll)
                KVL_BUILTIN_AT(alarm, 0) = 1;
            else
                KVL_SELF(update) = true;
        }
        // Reads the height after the click was handled, so `r` follows the new layout: a panel
        // just opened at 200 moves the next row's top from 140 to 340, away from the pointer.
        r += b.itemH + Drop(self, other, i);
    }
}

// Quick second click: toggle on the header left of the expand button.
KVL_EVENT(ob_course_editor, Other, 22) {
    KVL_ENTER_EVENT();
    const Box b = BoxOf(self, other);
    if (!InBox(self, b)) return;
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    double r = b.y + Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
    for (int i = 0; i < Length(KVL_SELF(list).Get()); ++i) {
        if (my >= r && my <= r + b.itemH + Drop(self, other, i)) {
            KVL_SELF(selected) = double(i);
            if (mx <= b.x + b.itemW - b.itemH && my <= r + b.itemH) {
                if (Drop(self, other, i) == 0) {
                    // Opens at the standard height without measuring the widgets as Expand does.
                    // It is stored first because IntoView reads it.
                    KVL_SELF(dropdown)[i] = TAVRIN_SELF_OR(dropdown_height, 0.0);
                    IntoView(self, other, b, r, i);
                    ActivateItem(self, other, i, r + b.itemH);
                } else {
                    Collapse(self, other, b, i);
                }
            }
            KVL_SELF(update) = true;
            // Row ranges include both edges, so on a shared edge the upper row wins.
            return;
        }
        r += b.itemH + Drop(self, other, i);
    }
}

// Drag start: on a header row, left of the expand button.
KVL_EVENT(ob_course_editor, Other, 23) {
    KVL_ENTER_EVENT();
    const VXRValue gestures = KVL_CALL(instance_find, double(ob_gestures), 0);
    if (!Live(self, other, gestures)) return;
    // The place where the gesture began, not the present mouse position, which may already have
    // left the row.
    const double sx = Num(TAVRIN_FIELD_OR(gestures, start_pos_x, -1.0)), sy = Num(TAVRIN_FIELD_OR(gestures, start_pos_y, -1.0));
    const Box b = BoxOf(self, other);
    if (sx < b.x || sx > b.x + b.itemW - b.itemH || sy < b.y || sy > b.y + b.h) return;
    double r = b.y + Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
    for (int i = 0; i < Length(KVL_SELF(list).Get()); ++i) {
        // Tests the header only: a press on an open panel matches no row and starts no drag.
        if (sy >= r && sy <= r + b.itemH) {
            KVL_SELF(selected) = double(i);
            KVL_SELF(dragging) = true;
            // Zero or negative: a row top of 140 pressed at 150 gives -10. Adding it to the
            // pointer gives the dragged row's top again, in the move event and in Ghost.
            KVL_SELF(y_offset) = r - sy;
            return;
        }
        r += b.itemH + Drop(self, other, i);
    }
}

// Drag move: a pairwise exchange with the item at the drop position.
KVL_EVENT(ob_course_editor, Other, 24) {
    KVL_ENTER_EVENT();
    if (!Truth(TAVRIN_SELF_OR(dragging, false))) return;
    const Box b = BoxOf(self, other);
    const double t = KVL_BUILTIN(mouse_y).AsReal() + Num(TAVRIN_SELF_OR(y_offset, 0.0));
    double r = b.y + Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
    int drop = -1;
    const int n = Length(KVL_SELF(list).Get());
    for (int i = 0; i < n; ++i) {
        // Each row catches a dragged top within half a header of its own top: 120 to 160 for a top
        // at 140 and a height of 40. Over the rest of an open panel nothing matches and no
        // exchange happens.
        if (r - b.itemH / 2 <= t && t <= r + b.itemH - b.itemH / 2) {
            drop = i;
            break;
        }
        r += b.itemH + Drop(self, other, i);
    }
    if (drop < 0) return;
    KVL_CALL_SCRIPT(sc_show_debug_message, std::to_string(drop).c_str());
    const int sel = int(Num(TAVRIN_SELF_OR(selected, -1.0), -1));
    // Once the row has arrived, further moves over the same place stop here, so the rebuild below
    // does not run for each of them.
    if (drop == sel || sel < 0 || sel >= n) return;
    // Row 0 gives the field count for both rows, which relies on all rows being equally long.
    const int fields = Length(Elem(KVL_SELF(list).Get(), 0));
    for (int k = 0; k < fields; ++k) {
        const VXRValue atDrop = Elem(Elem(KVL_SELF(list).Get(), drop), k),
                       atSel = Elem(Elem(KVL_SELF(list).Get(), sel), k);
        KVL_SELF(list)[drop][k] = atSel;
        KVL_SELF(list)[sel][k] = atDrop;
    }
    // Must come before user event 3, the rebuild, which looks up each row's task list by index.
    ExchangeWidgets(self, other, drop, sel);
    KVL_CALL(event_user, 3);
    // The heights are read only after the rebuild, so those exchanged are the ones it left.
    const double dropAtDrop = Drop(self, other, drop), dropAtSel = Drop(self, other, sel);
    KVL_SELF(dropdown)[drop] = dropAtSel;
    KVL_SELF(dropdown)[sel] = dropAtDrop;
    // The selection follows the dragged row, so the next move compares against its new index. No
    // redraw is requested, since draw begin repaints throughout a drag.
    KVL_SELF(selected) = double(drop);
}

// Drag end.
KVL_EVENT(ob_course_editor, Other, 25) {
    KVL_ENTER_EVENT();
    if (!Truth(TAVRIN_SELF_OR(dragging, false))) return;
    KVL_SELF(dragging) = false;
    // The rows were already exchanged during the drag. One more redraw is needed to remove the
    // ghost and fill the row again.
    KVL_SELF(update) = true;
}
