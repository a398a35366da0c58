// The details editor's pointer commands: a click on the close box closes
// it; a click on the command box deletes the event or, for a read-only
// event of an iCal calendar, makes an editable copy of it in one of the two
// built-in calendars; the header band left of the close box drags the panel
// within its view.
//
//  C1. The command box is "Delete event" wide in the label font, whichever
//      label is shown, and does nothing where the account lacks the right
//      to change the event's calendar.
//  C2. A new event never edited is deleted by the close itself, so the
//      command deletes it exactly once either way.
#include "app/code.h"
#include "app/calendar/event_editor_shared.h"

namespace {

using namespace tavrin::calendar::editor;

// The copy of a read-only event in the no-school calendar ("No School"
// ticked) or the notes calendar, made the editor's event, its widgets
// editable.
void Import(CInstance* self, CInstance* other, const VXRValue& item) {
    for (const VXRValue& widget : Widgets(self))
        if (Live(self, other, widget)) KVL_FIELD(widget, readonly) = false;
    const VXRValue box = TAVRIN_SELF_OR(calendar_type_id, kNoone);
    const bool noSchool = Live(self, other, box) && Flag(KVL_FIELD(box, value).Get());
    const VXRValue target = noSchool ? KVL_GLOBAL(impactful_id).Get() : KVL_GLOBAL(neutral_id).Get();
    const VXRValue startDate = KVL_FIELD(item, start_date).Get(), endDate = KVL_FIELD(item, end_date).Get();
    const VXRValue start = KVL_FIELD(item, start_time).Get(), end = KVL_FIELD(item, end_time).Get();
    const VXRValue title = KVL_FIELD(item, title).Get(), description = KVL_FIELD(item, description).Get();
    KVL_WITH(target) KVL_CALL_SCRIPT(sc_ob_calendar_add_new, startDate, endDate, start, end, title, description);
    const VXRValue copy = TAVRIN_SELF_OR(active_event, kNoone);
    if (!Live(self, other, copy) || tavrin::calendar::SameRecord(copy, item)) return;
    KVL_FIELD(copy, readonly) = false;
    const VXRValue calendar = TAVRIN_FIELD_OR(copy, calendar, kNoone);
    const VXRValue colour = Live(self, other, calendar) ? TAVRIN_FIELD_OR(calendar, color, 0.0) : VXRValue(0.0);
    for (const VXRValue& widget : Widgets(self))
        if (Live(self, other, widget)) KVL_FIELD(widget, color_accent) = colour;
    for (const VXRValue& widget : {TAVRIN_SELF_OR(all_day_id, kNoone), TAVRIN_SELF_OR(calendar_type_id, kNoone)})
        if (Live(self, other, widget)) KVL_FIELD(widget, update) = true;
    KVL_CALL_SCRIPT(sc_ai_change, false, false);
    KVL_CALL(event_user, 1);
}

}  // namespace

// A click: the close box, then the command box.
KVL_EVENT(ob_calendar_event_details, Other, 21) {
    KVL_ENTER_EVENT();
    if (!EventLive(self, other)) return;
    const VXRValue item = KVL_SELF(active_event).Get();
    const bool open = Flag(TAVRIN_SELF_OR(open, false));
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    if (open && InCloseBox(self, mx, my)) {
        KVL_FIELD(item, update) = true;
        KVL_CALL(event_user, 0);
        KVL_SELF(active_event) = kNoone;
        return;
    }
    if (!open || !InCommandBox(self, other, mx, my) || UserLacksRight(self, other, item)) return;
    if (!Flag(TAVRIN_FIELD_OR(item, readonly, false))) {
        // C2.
        if (!Flag(TAVRIN_SELF_OR(uninitiated, false))) KVL_CALL(event_user, 4);
        KVL_CALL(event_user, 0);
        return;
    }
    Import(self, other, item);
}

// Drag start: only on the header band left of the close box.
KVL_EVENT(ob_calendar_event_details, Other, 23) {
    KVL_ENTER_EVENT();
    if (!EventLive(self, other)) return;
    double sx = -1, sy = -1;
    KVL_WITH(double(assets::object::ob_gestures)) {
        sx = Num(TAVRIN_SELF_OR(start_pos_x, -1.0));
        sy = Num(TAVRIN_SELF_OR(start_pos_y, -1.0));
        break;
    }
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = Num(TAVRIN_SELF_OR(w, 0.0));
    const double mid = Num(KVL_GLOBAL(height_mid).Get());
    if (!Inside(sx, sy, x, y, x + w - mid, y + mid)) return;
    KVL_SELF(dragging) = true;
    KVL_SELF(x_offset) = sx - x;
    KVL_SELF(y_offset) = sy - y;
}

// Drag move: the panel follows the pointer within its view, the widgets and
// the connector with it.
KVL_EVENT(ob_calendar_event_details, Other, 24) {
    KVL_ENTER_EVENT();
    if (!Flag(TAVRIN_SELF_OR(dragging, false))) return;
    const Bounds b = ViewBounds(self, other);
    const double x = KVL_BUILTIN(mouse_x).AsReal() - Num(TAVRIN_SELF_OR(x_offset, 0.0));
    const double y = KVL_BUILTIN(mouse_y).AsReal() - Num(TAVRIN_SELF_OR(y_offset, 0.0));
    KVL_BUILTIN(x) = b.known ? Clamp(x, b.left, b.right - Num(TAVRIN_SELF_OR(w, 0.0))) : x;
    KVL_BUILTIN(y) = b.known ? Clamp(y, b.top, b.bottom - Num(TAVRIN_SELF_OR(h, 0.0))) : y;
    KVL_CALL(event_user, 3);
    KVL_CALL(event_user, 1);
}

KVL_EVENT(ob_calendar_event_details, Other, 25) {
    KVL_ENTER_EVENT();
    KVL_SELF(dragging) = false;
}
