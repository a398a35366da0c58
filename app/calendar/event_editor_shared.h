#pragma once
// What the details editor's event files share (include after app/code.h):
// its room, the bounds of its view, its six widgets, the widths it measures
// in the label font, and the right to change the edited event's calendar.
#include <array>
#include <string>

#include "app/calendar/event_editor_rules.h"
#include "app/calendar/event_table.h"
#include "app/records/record_io.h"
#include "app/windows/window_shared.h"

namespace tavrin::calendar::editor {

using tavrin::windows::Elem;
using tavrin::windows::kNoone;
using tavrin::windows::Num;

inline bool Flag(const VXRValue& v) { return Num(v) > 0.5; }
inline bool Live(CInstance* self, CInstance* other, const VXRValue& v) { return tavrin::IsLiveInstance(self, other, v); }

inline bool DayWeek(CInstance* self) {
    return KVL_BUILTIN(room).AsReal() == double(assets::room::rm_day_week);
}

// The editor's event item, when it exists.
inline bool EventLive(CInstance* self, CInstance* other) {
    return Live(self, other, TAVRIN_SELF_OR(active_event, kNoone));
}

// The view that bounds the panel: left and right of the container; in the
// day/week room from the top of its upper part to the bottom of its lower
// part, in the month room the container's own top and bottom. `known` is
// false while the container is not there.
struct Bounds {
    double left = 0, right = 0, top = 0, bottom = 0;
    bool known = false;
};
inline Bounds ViewBounds(CInstance* self, CInstance* other) {
    using namespace assets::object;
    Bounds b;
    const VXRValue view = TAVRIN_SELF_OR(object, kNoone);
    if (!Live(self, other, view)) return b;
    b.known = true;
    b.left = Num(KVL_FIELD(view, x).Get());
    b.right = b.left + Num(TAVRIN_FIELD_OR(view, w, 0.0));
    b.top = Num(KVL_FIELD(view, y).Get());
    b.bottom = b.top + Num(TAVRIN_FIELD_OR(view, h, 0.0));
    if (DayWeek(self)) {
        const VXRValue upper = KVL_CALL(instance_find, double(ob_days_top), 0);
        const VXRValue lower = KVL_CALL(instance_find, double(ob_days_bottom), 0);
        if (Live(self, other, upper)) b.top = Num(KVL_FIELD(upper, y).Get());
        if (Live(self, other, lower))
            b.bottom = Num(KVL_FIELD(lower, y).Get()) + Num(TAVRIN_FIELD_OR(lower, h, 0.0));
    }
    return b;
}

// The six widget ids in the order the close destroys them: title,
// description, start time, end time, "All day", "No School".
inline std::array<VXRValue, 6> Widgets(CInstance* self) {
    return {TAVRIN_SELF_OR(title_id, kNoone),      TAVRIN_SELF_OR(description_id, kNoone),
            TAVRIN_SELF_OR(start_time_id, kNoone), TAVRIN_SELF_OR(end_time_id, kNoone),
            TAVRIN_SELF_OR(all_day_id, kNoone),    TAVRIN_SELF_OR(calendar_type_id, kNoone)};
}

// The width of `text` in the label font (font_main), the drawing font put
// back after.
inline double LabelWidth(CInstance* self, CInstance* other, const char* text) {
    const VXRValue font = KVL_CALL(draw_get_font);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main).Get());
    const double w = Num(KVL_CALL(string_width, text));
    KVL_CALL(draw_set_font, font);
    return w;
}

// The command box: "Delete event" measured in the label's font, whichever
// label is shown.
inline bool InCommandBox(CInstance* self, CInstance* other, double px, double py) {
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double w = Num(TAVRIN_SELF_OR(w, 0.0)), h = Num(TAVRIN_SELF_OR(h, 0.0));
    return Inside(px, py, x + w - LabelWidth(self, other, "Delete event") - 10,
                  y + h - Num(KVL_GLOBAL(event_height_max).Get()), x + w, y + h);
}
inline bool InCloseBox(CInstance* self, double px, double py) {
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = Num(TAVRIN_SELF_OR(w, 0.0));
    const double mid = Num(KVL_GLOBAL(height_mid).Get());
    return Inside(px, py, x + w - mid, y, x + w, y + mid);
}

// Whether the open account may not change events of the item's calendar
// (R4): the command box then does not react and shows no highlight.
inline bool UserLacksRight(CInstance* self, CInstance* other, const VXRValue& item) {
    const VXRValue calendar = TAVRIN_FIELD_OR(item, calendar, kNoone);
    std::string uniqueId;
    bool google = false;
    if (Live(self, other, calendar)) {
        uniqueId = tavrin::windows::Text(TAVRIN_FIELD_OR(calendar, unique_id, ""));
        google = Flag(TAVRIN_FIELD_OR(calendar, google, false));
    }
    const VXRValue permissions = KVL_GLOBAL(permissions).Get();
    Account a;
    a.student = Flag(Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 2));
    a.viewedByTeacher = Flag(KVL_GLOBAL(loaded_student_from_teacher).Get());
    a.noSchoolFlag = Flag(Elem(permissions, 5));
    a.notesFlag = Flag(Elem(permissions, 6));
    return LacksRight(a, uniqueId, google);
}

}  // namespace tavrin::calendar::editor
