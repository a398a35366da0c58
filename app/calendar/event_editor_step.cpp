// The details editor's live editing: every step, what the user changed in
// its six widgets goes into the edited item and its row of the event table,
// the start and end kept in order, "All day" switching the times, and "No
// School" moving the event between the two built-in calendars. The calendar
// file is written when the editor closes, not here.
//
//  S1. The blocks run in a fixed order (geometry, title, description, start,
//      end, "All day", "No School"), each only while its widget is there;
//      any change makes a new event an edited one.
//  S2. A time change lays a note's view out again; any other event's
//      change replans.
#include <string>

#include "app/code.h"
#include "app/calendar/event_editor_shared.h"

namespace {

using namespace tavrin::calendar::editor;
using tavrin::calendar::SameRecord;
using tavrin::windows::PickerMinutesOf;
using tavrin::windows::WritePicker;

// A widget that is there with its flag `name` set.
#define RAISED(widget, name) (Live(self, other, widget) && Flag(TAVRIN_FIELD_OR(widget, name, false)))

std::string TextOf(const VXRValue& v) { return tavrin::windows::Text(v); }

void WriteRow(CInstance* self, CInstance* other, const VXRValue& item) {
    KVL_WITH(item) KVL_CALL_SCRIPT(sc_update_event);
}

// S2.
void AfterTimeChange(CInstance* self, CInstance* other, const VXRValue& item) {
    if (SameRecord(TAVRIN_FIELD_OR(item, calendar, kNoone), KVL_GLOBAL(neutral_id).Get())) {
        if (DayWeek(self))
            KVL_CALL_SCRIPT(sc_ob_day_process_drawing);
        else if (KVL_BUILTIN(room).AsReal() == double(assets::room::rm_month))
            KVL_CALL_SCRIPT(sc_ob_month_process_drawing);
        return;
    }
    KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

// "All day" follows the times.
void ShowAllDay(CInstance* self, CInstance* other, const VXRValue& item) {
    const VXRValue box = TAVRIN_SELF_OR(all_day_id, kNoone);
    if (!Live(self, other, box)) return;
    KVL_FIELD(box, value) = Num(KVL_FIELD(item, end_time).Get()) - Num(KVL_FIELD(item, start_time).Get()) == 1439;
    KVL_FIELD(box, update) = true;
}

// A picker moved: its bound set, the other bound pulled along when passed.
void PickerMoved(CInstance* self, CInstance* other, const VXRValue& item, bool isStart) {
    const VXRValue picker = isStart ? TAVRIN_SELF_OR(start_time_id, kNoone) : TAVRIN_SELF_OR(end_time_id, kNoone);
    if (!Live(self, other, picker)) return;
    const double t = PickerMinutesOf(picker);
    if (t == Num(isStart ? KVL_FIELD(item, start_time).Get() : KVL_FIELD(item, end_time).Get())) return;
    if (isStart)
        KVL_FIELD(item, start_time) = t;
    else
        KVL_FIELD(item, end_time) = t;
    KVL_SELF(uninitiated) = false;
    if (Num(KVL_FIELD(item, start_time).Get()) > Num(KVL_FIELD(item, end_time).Get())) {
        const VXRValue pulled = isStart ? TAVRIN_SELF_OR(end_time_id, kNoone) : TAVRIN_SELF_OR(start_time_id, kNoone);
        if (isStart)
            KVL_FIELD(item, end_time) = t;
        else
            KVL_FIELD(item, start_time) = t;
        if (Live(self, other, pulled)) WritePicker(self, other, pulled, t);
    }
    ShowAllDay(self, other, item);
    WriteRow(self, other, item);
    AfterTimeChange(self, other, item);
}

void AllDayToggled(CInstance* self, CInstance* other, const VXRValue& item) {
    const VXRValue box = KVL_SELF(all_day_id).Get();
    KVL_FIELD(box, change) = false;
    if (Flag(KVL_FIELD(box, value).Get())) {
        KVL_SELF(all_day_last_time_start) = KVL_FIELD(item, start_time).Get();
        KVL_SELF(all_day_last_time_end) = KVL_FIELD(item, end_time).Get();
        KVL_FIELD(item, start_time) = 0.0;
        KVL_FIELD(item, end_time) = 1439.0;
    } else {
        const VXRValue savedStart = TAVRIN_SELF_OR(all_day_last_time_start, kNoone);
        const VXRValue savedEnd = TAVRIN_SELF_OR(all_day_last_time_end, kNoone);
        if (Num(savedStart, kNoone) != kNoone && Num(savedEnd, kNoone) != kNoone) {
            KVL_FIELD(item, start_time) = savedStart;
            KVL_FIELD(item, end_time) = savedEnd;
        } else {
            const VXRValue now = KVL_CALL(date_current_datetime);
            const bool onToday = Num(KVL_FIELD(item, start_date).Get()) == Num(KVL_GLOBAL(today).Get());
            const Times t =
                UntickedDefaults(onToday, Num(KVL_CALL(date_get_hour, now)), Num(KVL_CALL(date_get_minute, now)));
            KVL_FIELD(item, start_time) = t.start;
            KVL_FIELD(item, end_time) = t.end;
        }
    }
    for (const bool isStart : {true, false}) {
        const VXRValue picker = isStart ? TAVRIN_SELF_OR(start_time_id, kNoone) : TAVRIN_SELF_OR(end_time_id, kNoone);
        if (Live(self, other, picker))
            WritePicker(self, other, picker,
                        Num(isStart ? KVL_FIELD(item, start_time).Get() : KVL_FIELD(item, end_time).Get()));
    }
    WriteRow(self, other, item);
    AfterTimeChange(self, other, item);
    KVL_SELF(uninitiated) = false;
}

// "No School" toggled: the event goes to the other built-in calendar when
// the account may move it; otherwise the tick goes back.
void CalendarToggled(CInstance* self, CInstance* other, const VXRValue& item) {
    const VXRValue box = KVL_SELF(calendar_type_id).Get();
    const VXRValue permissions = KVL_GLOBAL(permissions).Get();
    const bool may = !Flag(Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 2)) ||
                     Flag(KVL_GLOBAL(loaded_student_from_teacher).Get()) ||
                     (Flag(Elem(permissions, 5)) && Flag(Elem(permissions, 6)));
    if (may) {
        const VXRValue impactful = KVL_GLOBAL(impactful_id).Get(), neutral = KVL_GLOBAL(neutral_id).Get();
        const VXRValue calendar = TAVRIN_FIELD_OR(item, calendar, kNoone);
        const VXRValue target = !SameRecord(calendar, impactful) ? impactful : neutral;
        if (!SameRecord(calendar, target)) {
            KVL_CALL_SCRIPT(sc_calendar_event_change_calendars, item, target);
            KVL_CALL(event_user, 1);
        }
        const VXRValue now = TAVRIN_FIELD_OR(item, calendar, kNoone);
        const VXRValue colour = Live(self, other, now) ? TAVRIN_FIELD_OR(now, color, 0.0) : VXRValue(0.0);
        for (const VXRValue& widget : Widgets(self))
            if (Live(self, other, widget)) KVL_FIELD(widget, color_accent) = colour;
        const VXRValue allDay = TAVRIN_SELF_OR(all_day_id, kNoone);
        if (Live(self, other, allDay)) KVL_FIELD(allDay, update) = true;
    } else {
        KVL_FIELD(box, value) = !Flag(KVL_FIELD(box, value).Get());
    }
    KVL_FIELD(box, change) = false;
}

// The pointer on none of the panel's widgets (a picker by its closed
// field).
bool PressOnNoWidget(CInstance* self, CInstance* other) {
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    for (const VXRValue& widget : Widgets(self)) {
        if (!tavrin::IsLiveInstance(self, other, widget)) continue;
        const double wx = Num(KVL_FIELD(widget, x)), wy = Num(KVL_FIELD(widget, y));
        const double ww = Num(TAVRIN_FIELD_OR(widget, w_min, KVL_FIELD(widget, w).Get()));
        const double wh = Num(TAVRIN_FIELD_OR(widget, h_min, KVL_FIELD(widget, h).Get()));
        if (wx <= mx && mx <= wx + ww && wy <= my && my <= wy + wh) return false;
    }
    return true;
}

void GiveTitleFocus([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& title) {
    KVL_FIELD(title, active) = true;
    KVL_FIELD(title, update) = true;
}

}  // namespace

KVL_EVENT(ob_calendar_event_details, Step, 0) {
    KVL_ENTER_EVENT();
    if (!EventLive(self, other)) return;
    const VXRValue item = KVL_SELF(active_event).Get();
    const VXRValue title = TAVRIN_SELF_OR(title_id, kNoone), description = TAVRIN_SELF_OR(description_id, kNoone);
    const VXRValue start = TAVRIN_SELF_OR(start_time_id, kNoone), end = TAVRIN_SELF_OR(end_time_id, kNoone);

    // Focus. A new event's panel opens at the pointer, so the second press
    // of a double-click that made the event lands in the panel or just above
    // it (the panel stays open for it): a press that leaves the panel open
    // and hits none of its widgets leaves the title the keyboard focus it
    // had, which the field's own press took.
    if (tavrin::IsLiveInstance(self, other, title)) {
        if (Num(TAVRIN_SELF_OR(title_had_focus, false)) > 0.5 && Num(KVL_SELF(uninitiated)) > 0.5 &&
            Num(KVL_FIELD(title, active)) < 0.5 && bool(KVL_CALL(mouse_check_button_pressed, mb_left)) &&
            PressOnNoWidget(self, other))
            GiveTitleFocus(self, other, title);
        KVL_SELF(title_had_focus) = Num(KVL_FIELD(title, active)) > 0.5;
    }

    // Geometry.
    if (RAISED(description, change_h)) {
        KVL_FIELD(description, change_h) = false;
        KVL_CALL(event_user, 3);
    }
    if (RAISED(description, change)) {
        KVL_FIELD(description, change) = false;
        KVL_SELF(uninitiated) = false;
    }
    if (RAISED(start, change_h) || RAISED(end, change_h)) {
        if (Live(self, other, start)) KVL_FIELD(start, change_h) = false;
        if (Live(self, other, end)) KVL_FIELD(end, change_h) = false;
        KVL_CALL(event_user, 3);
        KVL_CALL(event_user, 1);
    }
    const VXRValue view = TAVRIN_SELF_OR(object, kNoone);
    if (Live(self, other, view) &&
        KVL_BUILTIN(y).AsReal() + Num(TAVRIN_SELF_OR(h, 0.0)) >
            Num(KVL_FIELD(view, y).Get()) + Num(TAVRIN_FIELD_OR(view, h, 0.0))) {
        KVL_CALL(event_user, 3);
        KVL_CALL(event_user, 1);
    }

    // Title, also on the one linked instance.
    if (Live(self, other, title)) {
        const VXRValue text = TAVRIN_FIELD_OR(title, text_actual, "");
        if (TextOf(text) != TextOf(TAVRIN_FIELD_OR(item, title, ""))) {
            KVL_FIELD(item, title) = text;
            KVL_FIELD(item, update) = true;
            const VXRValue link = TAVRIN_FIELD_OR(item, link_id, kNoone);
            if (Live(self, other, link)) KVL_FIELD(link, title) = text;
            WriteRow(self, other, item);
            KVL_SELF(uninitiated) = false;
        }
    }
    if (Live(self, other, description)) {
        const VXRValue text = TAVRIN_FIELD_OR(description, text, "");
        if (TextOf(text) != TextOf(TAVRIN_FIELD_OR(item, description, ""))) {
            KVL_FIELD(item, description) = text;
            WriteRow(self, other, item);
            KVL_SELF(uninitiated) = false;
        }
    }
    // The times; a replan or new layout on the way may take the item.
    if (Live(self, other, item)) PickerMoved(self, other, item, true);
    if (Live(self, other, item)) PickerMoved(self, other, item, false);
    const VXRValue allDay = TAVRIN_SELF_OR(all_day_id, kNoone);
    if (Live(self, other, item) && RAISED(allDay, change)) AllDayToggled(self, other, item);
    const VXRValue noSchool = TAVRIN_SELF_OR(calendar_type_id, kNoone);
    if (Live(self, other, item) && RAISED(noSchool, change)) CalendarToggled(self, other, item);
}
