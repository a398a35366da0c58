// ob_day_calendar_event, a calendar event's block in the day/week strip:
// its defaults, the hover test of every frame, a click opening its details,
// dragging its start, end or body (times in the one-day strip, days in the
// week strip) written back at every applied step, and its painting into the
// strip's surface.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/day_event_drag.h"
#include "app/views/views_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

VXRValue Strip(CInstance* self, CInstance* other) { return One(self, other, double(ob_days_top)); }
VXRValue Details(CInstance* self, CInstance* other) { return One(self, other, double(ob_calendar_event_details)); }

// The block's laid-out parts; empty while it is not laid out.
std::vector<BlockPart> Parts(CInstance* self, [[maybe_unused]] CInstance* other) {
    std::vector<BlockPart> out;
    const VXRValue parts = TAVRIN_SELF_OR(draw_array, kNoone);
    for (int j = 0, n = Length(parts); j < n; ++j) {
        const VXRValue p = Elem(parts, j);
        const double x = Num(Elem(p, 0), -1);
        // An x of -1, or one that is missing, ends the list even if entries follow it: x values of
        // 40, -1, 300 give one part.
        if (x == -1) break;
        out.push_back({x, Num(Elem(p, 1)), Num(Elem(p, 2)), Flag(Elem(p, 3)), Flag(Elem(p, 4))});
    }
    return out;
}

// Gathers the strip's place, size and vertical offset for the hit tests. The draw event adds the
// same draw_y_offset to a part's y.
StripFrame Frame(CInstance* self, CInstance* other, const VXRValue& strip) {
    return {VIEWS_NUM(strip, x, 0), VIEWS_NUM(strip, y, 0), VIEWS_NUM(strip, w, 0), VIEWS_NUM(strip, h, 0),
            VIEWS_NUM(strip, draw_y_offset, 0)};
}

// The hit tests take their height from here, and painting reads the same calendar field, so a
// change to one must reach the other.
double BarHeight(CInstance* self, CInstance* other) {
    return VIEWS_NUM(TAVRIN_SELF_OR(calendar, kNoone), event_height, 0);
}

// The details pop-up shows an event.
bool DetailsOpen(CInstance* self, CInstance* other) {
    const VXRValue details = Details(self, other);
    // A living pop-up is not enough: its active_event must also be a living instance, so a pop-up
    // left pointing at a destroyed block counts as closed.
    return Live(self, other, details) && Live(self, other, TAVRIN_FIELD_OR(details, active_event, kNoone));
}

double Pointer(CInstance* self, [[maybe_unused]] CInstance* other, bool yAxis) {
    return Num(yAxis ? KVL_BUILTIN(mouse_y).Get() : KVL_BUILTIN(mouse_x).Get());
}

// Collects what turns a pointer x into a minute or a day. The widths fall back to 1 rather than 0
// because they serve as divisors, as dayW does in user event 13.
DragAxis Axis(CInstance* self, CInstance* other, const VXRValue& strip) {
    DragAxis a;
    const VXRValue view = One(self, other, double(ob_days));
    a.days = ControllerDays(self, other);
    a.stripX = VIEWS_NUM(strip, x, 0);
    a.minuteW = VIEWS_NUM(strip, minute_w, 1);
    a.dayW = VIEWS_NUM(strip, day_w, 1);
    a.snap = VIEWS_NUM(strip, dragging_snap, 15);
    a.shortest = VIEWS_NUM(strip, dragging_min, 15);
    a.viewStart = VIEWS_NUM(view, view_start_date, 0);
    a.school = Text(KVL_GLOBAL(day_display_type).Get()) == "school";
    a.schoolStart = VIEWS_GLOBAL_NUM(school_start_time_default);
    return a;
}

// Drops the drag markers on the view and the strip, where -1 means no drag, and all three grip
// flags. The block is marked for repainting because it may have been lit only for being dragged.
void EndDrag(CInstance* self, CInstance* other, const VXRValue& strip) {
    const VXRValue view = One(self, other, double(ob_days));
    if (Live(self, other, view)) KVL_FIELD(view, dragging) = -1.0;
    if (Live(self, other, strip)) KVL_FIELD(strip, dragging) = -1.0;
    KVL_SELF(update) = true;
    KVL_SELF(change_start) = false;
    KVL_SELF(change_middle) = false;
    KVL_SELF(change_end) = false;
}

// The grey marks of a grip: two upright lines at x1 and x2.
void GripLines(CInstance* self, [[maybe_unused]] CInstance* other, double x1, double x2, double top, double bottom) {
    KVL_CALL(draw_line, x1, top, x1, bottom);
    KVL_CALL(draw_line, x2, top, x2, bottom);
}

}  // namespace

KVL_EVENT(ob_day_calendar_event, Create, 0) {
    KVL_ENTER_EVENT();
    StartEventItem(self, other, 0.0);
    // Where a body drag last stood: a date in the week strip, a time in the one-day strip. User
    // event 13 sets the one that fits and user event 14 carries it along.
    KVL_SELF(change_from_date) = 0.0;
    KVL_SELF(change_from_time) = 0.0;
}

KVL_EVENT(ob_day_calendar_event, Destroy, 0) { KVL_ENTER_EVENT(); }

KVL_EVENT(ob_day_calendar_event, Step, 0) {
    KVL_ENTER_EVENT();
    const std::vector<BlockPart> parts = Parts(self, other);
    // Without laid-out parts there is nothing to hit, and mouse_hover keeps its last value.
    if (parts.empty()) return;
    const bool was = Flag(TAVRIN_SELF_OR(mouse_hover, false));
    const bool now = HoversBlock(parts, Frame(self, other, Strip(self, other)), BarHeight(self, other),
                                 Num(TAVRIN_SELF_OR(indent, 0.0)), Pointer(self, other, false), Pointer(self, other, true));
    KVL_SELF(mouse_hover) = now;
    // Only entering or leaving the block asks for a repaint; a pointer resting on it does not.
    if (now != was) KVL_SELF(update) = true;
}

// User event 11: a click on a part opens the event's details, once a part
// under the pointer (the last one names the part).
KVL_EVENT(ob_day_calendar_event, Other, 21) {
    KVL_ENTER_EVENT();
    if (DetailsOpen(self, other)) return;
    const std::vector<BlockPart> parts = Parts(self, other);
    if (parts.empty()) return;
    const StripFrame s = Frame(self, other, Strip(self, other));
    const double mx = Pointer(self, other, false), my = Pointer(self, other, true);
    // Parts can reach past the strip's edges, so the pointer must be inside the strip before any
    // part is tested.
    if (!s.Bounds().Holds(mx, my)) return;
    const double height = BarHeight(self, other);
    const VXRValue details = Details(self, other);
    if (!Live(self, other, details)) return;
    const VXRValue me = KVL_BUILTIN(id).Get();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!s.Part(parts[i], height).Holds(mx, my)) continue;
        // Both fields are set before the pop-up's user event 2 runs, so it finds them filled. On
        // the pop-up draw_array holds the index of the clicked part, not a list of parts as it
        // does on this block.
        KVL_FIELD(details, active_event) = me;
        KVL_FIELD(details, draw_array) = double(i);
        KVL_WITH(details) KVL_CALL(event_user, 2);
    }
}

// User event 13: the drag start picks the start grip, the end grip or the
// body from where the press began.
KVL_EVENT(ob_day_calendar_event, Other, 23) {
    KVL_ENTER_EVENT();
    if (DetailsOpen(self, other)) return;
    const std::vector<BlockPart> parts = Parts(self, other);
    if (parts.empty() || Flag(TAVRIN_SELF_OR(readonly, false))) return;
    const VXRValue strip = Strip(self, other);
    const StripFrame s = Frame(self, other, strip);
    // Two positions count here: the pointer must be over the strip now, while the grip is chosen
    // from where the press began, since the pointer has moved by the time a drag is recognised.
    if (!s.Bounds().Holds(Pointer(self, other, false), Pointer(self, other, true))) return;
    const VXRValue gestures = One(self, other, double(ob_gestures));
    const double px = VIEWS_NUM(gestures, start_pos_x, 0), py = VIEWS_NUM(gestures, start_pos_y, 0);
    const Grab g = GrabAt(parts, s, BarHeight(self, other), px, py);
    // Written even when nothing was grabbed, so flags from an earlier drag cannot survive into
    // this one.
    KVL_SELF(change_start) = g.start;
    KVL_SELF(change_end) = g.end;
    KVL_SELF(change_middle) = g.middle;
    if (!g.Any()) return;
    if (g.middle) {
        const DragAxis a = Axis(self, other, strip);
        // The anchor is the grabbed spot, not the event's start. In the week strip, with viewStart
        // 100, stripX 50 and dayW 200, a press at x 480 gives floor(430 / 200) = 2, so date 102.
        if (a.days == 1)
            KVL_SELF(change_from_time) = BodyAnchor(px, a);
        else
            KVL_SELF(change_from_date) = a.viewStart + std::floor((px - a.stripX) / a.dayW);
    }
    // Lights this block while it is dragged and stops hovered blocks from lighting.
    if (Live(self, other, strip)) KVL_FIELD(strip, dragging) = KVL_BUILTIN(id).Get();
}

// User event 14: one move of the drag, written to the event table and laid
// out (the notes calendar's events take no school time: no replan).
KVL_EVENT(ob_day_calendar_event, Other, 24) {
    KVL_ENTER_EVENT();
    const DragMode mode = ModeOf({Flag(TAVRIN_SELF_OR(change_start, false)), Flag(TAVRIN_SELF_OR(change_middle, false)),
                                  Flag(TAVRIN_SELF_OR(change_end, false))});
    // Without a grip flag from user event 13 the move is not for this block.
    if (mode == DragMode::kNone) return;
    const VXRValue strip = Strip(self, other);
    const DragAxis a = Axis(self, other, strip);
    // The move is worked out on a copy, and the instance's fields change only if it is applied.
    EventSpan e{Num(TAVRIN_SELF_OR(start_date, -1.0)), Num(TAVRIN_SELF_OR(end_date, -1.0)),
                Num(TAVRIN_SELF_OR(start_time, 0.0)), Num(TAVRIN_SELF_OR(end_time, 0.0))};
    double from = Num(a.days == 1 ? TAVRIN_SELF_OR(change_from_time, 0.0) : TAVRIN_SELF_OR(change_from_date, 0.0));
    // A refused move leaves the fields, the event table and the plan untouched, so small pointer
    // travel causes no replanning.
    if (!ApplyMove(e, mode, Pointer(self, other, false), from, a)) return;
    KVL_SELF(start_date) = e.startDate;
    KVL_SELF(end_date) = e.endDate;
    KVL_SELF(start_time) = e.startTime;
    KVL_SELF(end_time) = e.endTime;
    // The anchor goes back to the field it was read from, so the next move is measured from the
    // updated value.
    if (a.days == 1)
        KVL_SELF(change_from_time) = from;
    else
        KVL_SELF(change_from_date) = from;
    // Takes no arguments, so the four date and time fields must be set before this call.
    KVL_CALL_SCRIPT(sc_update_event);
    if (Num(TAVRIN_SELF_OR(calendar, kNoone)) == Num(KVL_GLOBAL(neutral_id).Get()))
        KVL_CALL_SCRIPT(sc_ob_day_process_drawing);
    else
        KVL_CALL_SCRIPT(sc_ai_change, true, true);
    // Each event block checks this flag in its draw event, so the neighbours are repainted too,
    // not just the moved one.
    if (Live(self, other, strip)) KVL_FIELD(strip, update) = true;
}

// User event 15: the release saves the calendars and always ends the drag,
// so a later drag elsewhere cannot move this event.
KVL_EVENT(ob_day_calendar_event, Other, 25) {
    KVL_ENTER_EVENT();
    // A block that was not being dragged leaves here, so its release saves nothing.
    if (!Flag(TAVRIN_SELF_OR(change_start, false)) && !Flag(TAVRIN_SELF_OR(change_middle, false)) &&
        !Flag(TAVRIN_SELF_OR(change_end, false)))
        return;
    // The moves wrote only the event table; saving waits for the release, once per drag.
    KVL_CALL_SCRIPT(sc_save_calendars);
    EndDrag(self, other, Strip(self, other));
}

// Draw begin: the parts painted into the strip's surface when the block or
// the strip is to be repainted.
KVL_EVENT(ob_day_calendar_event, Draw, 72) {
    KVL_ENTER_EVENT();
    const std::vector<BlockPart> parts = Parts(self, other);
    if (parts.empty()) return;
    const VXRValue strip = Strip(self, other);
    if (!Flag(TAVRIN_SELF_OR(update, true)) && !Flag(VIEWS_NUM(strip, update, 0))) return;
    KVL_SELF(update) = false;
    const VXRValue surface = VIEWS_NUM(strip, surface, -1);
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) return;
    // Every path from here must reach surface_reset_target at the end, or later drawing would land
    // in the strip's surface; do not return in between.
    KVL_CALL(surface_set_target, surface);
    KVL_CALL(draw_set_halign, fa_left);
    const VXRValue calendar = TAVRIN_SELF_OR(calendar, kNoone);
    const double colour = VIEWS_NUM(calendar, color, 0);
    double base = colour;
    // Only an event that ended before today is blended 30% towards primary. With today at 100, an
    // end date of 99 is blended and 100 keeps the full colour.
    if (Num(TAVRIN_SELF_OR(end_date, -1.0)) < VIEWS_GLOBAL_NUM(today))
        base = Num(KVL_CALL(merge_color, colour, KVL_GLOBAL(primary), 0.3));
    const VXRValue me = KVL_BUILTIN(id).Get();
    const VXRValue details = Details(self, other);
    const VXRValue active = Live(self, other, details) ? VXRValue(TAVRIN_FIELD_OR(details, active_event, kNoone))
                                                       : VXRValue(kNoone);
    const double dragging = VIEWS_NUM(strip, dragging, -1);
    // The event shown in the pop-up comes first. Only when there is none does the dragged block
    // light up, and a hovered one only while nothing is dragged.
    const bool lit = Num(active) == Num(me) ||
                     (!Live(self, other, active) &&
                      (dragging == Num(me) || (Flag(TAVRIN_SELF_OR(mouse_hover, false)) && dragging == -1)));
    const double fill = lit ? Num(KVL_CALL_SCRIPT(sc_color_selected, base)) : base;
    const double E = VIEWS_NUM(calendar, event_height, 0), H = E / 2;
    const double offset = VIEWS_NUM(strip, draw_y_offset, 0), indent = Num(TAVRIN_SELF_OR(indent, 0.0));
    const bool readonly = Flag(TAVRIN_SELF_OR(readonly, false));
    const bool titled = !Flag(VIEWS_NUM(calendar, bars_only, 0));
    const VXRValue title = TAVRIN_SELF_OR(title, "");
    // Chosen from the calendar's own colour, not the fill, so the title keeps its colour when the
    // block is lit or past.
    const VXRValue textColour = titled ? VXRValue(KVL_CALL_SCRIPT(sc_text_color, colour)) : VXRValue(0.0);
    for (const BlockPart& p : parts) {
        const double X = p.x, Y = p.y + offset, W = p.w;
        KVL_CALL(draw_set_colour, fill);
        // An arrowhead replaces the square end on a side flagged before or after. With X 100, W
        // 200 and E 20, the left tip is at x 100 and the rectangle starts at 110.
        if (p.before) KVL_CALL(draw_triangle, X, Y + H, X + H, Y, X + H, Y + E, false);
        if (p.after) KVL_CALL(draw_triangle, X + W, Y + H, X + W - H, Y, X + W - H, Y + E, false);
        // The indent narrows only a square right end: with X 100, W 200 and indent 4 it stops at
        // 296, while an arrow with H 10 starts at 290.
        const double left = p.before ? X + H : X, right = p.after ? X + W - H : X + W - indent;
        KVL_CALL(draw_rectangle, left, Y, right, Y + E, false);
        if (titled) {
            KVL_CALL(draw_set_colour, textColour);
            // Leaves 11 pixels free on either side of the title.
            const VXRValue s = KVL_CALL_SCRIPT(sc_text_clip, title, W - 22);
            // Keeps the title at x 3 or more while the block runs off the left, until its right
            // end pushes it out. With X -50, a 60 wide title and no indent, W 200 gives min(79, 3)
            // = 3, and W 100 gives min(-21, 3) = -21.
            const double tx = std::min(X + W - indent - Num(KVL_CALL(string_width, s)) - 11, std::max(3.0, X + 11));
            KVL_CALL(draw_text, tx, Y, s);
        }
        // Read-only events cannot be dragged, as user event 13 refuses them, so they show no
        // grips.
        if (readonly) continue;
        KVL_CALL(draw_set_colour, 8421504.0);
        // Side grips appear only on square ends; an arrowed side gets none.
        if (!p.before) GripLines(self, other, X + 4, X + 6, Y + 2, Y + E - 2);
        if (!p.after) GripLines(self, other, X + W - indent - 4, X + W - indent - 6, Y + 2, Y + E - 2);
        KVL_CALL(draw_line, X + W / 2 - 10, Y + E - 1, X + W / 2 + 10, Y + E - 1);
        KVL_CALL(draw_line, X + W / 2 - 10, Y + E - 3, X + W / 2 + 10, Y + E - 3);
    }
    KVL_CALL(surface_reset_target);
}
