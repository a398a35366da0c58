// ob_month_calendar_event, a calendar event's bar in the month grid (one
// instance for all the weeks it covers), and ob_month_calendar_event_day_window,
// its copy in the open day pop-up: the defaults, the link between a bar and
// its copy, the hover test of every frame, the copy made for the pop-up's
// day, a click opening the event's details, and the painting of the
// segments (a bar's into the grid's surface after a change, a copy's onto
// the screen in every frame).
#include <cmath>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/month_event_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

VXRValue Month(CInstance* self, CInstance* other) { return One(self, other, double(ob_month)); }
VXRValue Details(CInstance* self, CInstance* other) { return One(self, other, double(ob_calendar_event_details)); }

double MouseX(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_x).Get()); }
double MouseY(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_y).Get()); }

VXRValue SegmentValue(const BarSegment& s) {
    return kvl::Array{s.x, s.y, s.w, s.before, s.after, double(s.slot), double(s.first), double(s.last)};
}

// The grey marks of a grip: two upright lines at x1 and x2.
void GripLines(CInstance* self, [[maybe_unused]] CInstance* other, double x1, double x2, double top, double bottom) {
    KVL_CALL(draw_line, x1, top, x1, bottom);
    KVL_CALL(draw_line, x2, top, x2, bottom);
}

// The fill is the highlight shade: the event's details are open, or it is
// dragged, or hovered while nothing is dragged and no details are open; a
// copy also when its click opened the details.
bool Highlighted(CInstance* self, CInstance* other) {
    const VXRValue me = KVL_BUILTIN(id).Get();
    const VXRValue details = Details(self, other);
    const VXRValue active = Live(self, other, details) ? VXRValue(TAVRIN_FIELD_OR(details, active_event, kNoone))
                                                       : VXRValue(kNoone);
    const double dragging = VIEWS_NUM(Month(self, other), dragging, -1);
    if (Num(active) == Num(me)) return true;
    if (!AnyDetailsOpen(self, other) &&
        (dragging == Num(me) || (Flag(TAVRIN_SELF_OR(mouse_hover, false)) && dragging == -1)))
        return true;
    return IsBarCopy(self, other) && Live(self, other, active) &&
           Num(TAVRIN_FIELD_OR(details, opened_from, kNoone)) == Num(me);
}

// One segment's shapes, text and grips in the current target.
struct SegmentPaint {
    double fill = 0, E = 0, indent = 10;
    bool titled = true, readonly = false;
    VXRValue textColour, title, time;
};

void PaintSegment(CInstance* self, [[maybe_unused]] CInstance* other, const SegmentPaint& p, const BarSegment& s,
                  double yOffset) {
    const double E = p.E, X = s.x, Y = s.y + yOffset, W = s.w, H = E / 2;
    KVL_CALL(draw_set_colour, p.fill);
    if (s.before && s.after) {
        KVL_CALL(draw_triangle, X - 1, Y + H - 1, X + H - 1, Y - 1, X + H - 1, Y + E, false);
        KVL_CALL(draw_triangle, X + W, Y + H, X + W - H, Y, X + W - H, Y + E, false);
        KVL_CALL(draw_rectangle, X + H, Y, X + W - H, Y + E, false);
    } else if (s.before) {
        KVL_CALL(draw_triangle, X, Y + H, X + H, Y, X + H, Y + E, false);
        KVL_CALL(draw_rectangle, X + H, Y, X + W - p.indent, Y + E, false);
    } else if (s.after) {
        KVL_CALL(draw_triangle, X + W, Y + H, X + W - H, Y, X + W - H, Y + E, false);
        KVL_CALL(draw_rectangle, X, Y, X + W - H, Y + E, false);
    } else {
        KVL_CALL(draw_rectangle, X, Y, X + W - p.indent, Y + E, false);
    }
    if (p.titled) {
        KVL_CALL(draw_set_colour, p.textColour);
        const std::string time = Text(p.time);
        if (time.empty()) {
            KVL_CALL(draw_text, X + 11, Y, KVL_CALL_SCRIPT(sc_text_clip, p.title, W - 22));
        } else {
            KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
            KVL_CALL(draw_text, X + 11, Y, p.time);
            const double w = Num(KVL_CALL(string_width, (time + " ").c_str()));
            KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
            KVL_CALL(draw_text, X + 11 + w, Y, KVL_CALL_SCRIPT(sc_text_clip, p.title, W - 22 - w));
        }
    }
    if (p.readonly) return;
    KVL_CALL(draw_set_colour, 8421504.0);
    if (!s.before) GripLines(self, other, X + 4, X + 6, Y + 2, Y + E - 2);
    if (!s.after) GripLines(self, other, X + W - p.indent - 4, X + W - p.indent - 6, Y + 2, Y + E - 2);
    KVL_CALL(draw_line, X + W / 2 - 10, Y + E - 1, X + W / 2 + 10, Y + E - 1);
    KVL_CALL(draw_line, X + W / 2 - 10, Y + E - 3, X + W / 2 + 10, Y + E - 3);
}

}  // namespace

KVL_EVENT(ob_month_calendar_event, Create, 0) {
    KVL_ENTER_EVENT();
    StartEventItem(self, other, 10.0);
    // (The row's recover column has a value from the start, so writing back
    // a bar that no row filled never reads an unset variable.)
    KVL_SELF(recover) = false;
    KVL_SELF(change_from) = 0.0;
    KVL_SELF(link_reverse_id) = kNoone;
    KVL_SELF(day_window_y_offset) = 0.0;
}

// A bar takes its copy with it; a copy leaves its bar without one.
KVL_EVENT(ob_month_calendar_event, Destroy, 0) {
    KVL_ENTER_EVENT();
    const VXRValue link = TAVRIN_SELF_OR(link_id, kNoone);
    if (!Live(self, other, link)) return;
    if (IsBarCopy(self, other)) {
        KVL_FIELD(link, link_id) = kNoone;
    } else if (Num(KVL_FIELD(link, object_index).Get(), -1) == kMonthBarCopy) {
        KVL_CALL(instance_destroy, link);
    }
}

// Hover: a bar never shows it through the open day pop-up; a copy follows
// the pop-up's vertical moves.
KVL_EVENT(ob_month_calendar_event, Step, 0) {
    KVL_ENTER_EVENT();
    const std::vector<BarSegment> segments = BarSegments(self, other);
    if (segments.empty()) return;
    const bool copy = IsBarCopy(self, other);
    if (copy) {
        const VXRValue popup = One(self, other, double(ob_month_day_window));
        KVL_SELF(day_window_y_offset) = VIEWS_NUM(popup, y, 0) - VIEWS_NUM(popup, y_start, 0);
    }
    const bool was = Flag(TAVRIN_SELF_OR(mouse_hover, false));
    // (The pointer read once: each read converts it into the room.)
    const double mx = MouseX(self, other), my = MouseY(self, other);
    const bool now = (copy || !DayPopupHolds(self, other, mx, my)) &&
                     HoversBar(segments, BarFrameOf(self, other, KVL_BUILTIN(id).Get()), mx, my);
    KVL_SELF(mouse_hover) = now;
    if (now != was) KVL_SELF(update) = true;
}

// End step of a copy: hovering either of the two highlights both.
KVL_EVENT(ob_month_calendar_event_day_window, Step, 2) {
    KVL_ENTER_EVENT();
    const VXRValue bar = TAVRIN_SELF_OR(link_id, kNoone);
    if (!Live(self, other, bar)) return;
    if (Flag(TAVRIN_SELF_OR(mouse_hover, false)))
        KVL_FIELD(bar, mouse_hover) = true;
    else if (Flag(TAVRIN_FIELD_OR(bar, mouse_hover, false)))
        KVL_SELF(mouse_hover) = true;
}

// User event 0 (bars only, all copies gone): the copy of the segment that
// covers the open pop-up's day, one day wide at that day's place.
KVL_EVENT(ob_month_calendar_event, Other, 10) {
    KVL_ENTER_EVENT();
    if (IsBarCopy(self, other)) return;
    const std::vector<BarSegment> segments = BarSegments(self, other);
    if (segments.empty()) return;
    KVL_SELF(link_id) = kNoone;
    const double shown = VIEWS_NUM(Month(self, other), show_more, -1);
    if (shown == -1) return;
    const BarSegment* match = nullptr;
    for (const BarSegment& s : segments) {
        if (s.first <= shown && s.last >= shown) {
            match = &s;
            break;
        }
    }
    if (!match) return;
    const BarSegment c = PopupCopy(*match, int(shown), GridOf(self, other), VIEWS_GLOBAL_NUM(event_height_min),
                                   VIEWS_GLOBAL_NUM(event_height_max));
    const VXRValue bar = KVL_BUILTIN(id).Get();
    const VXRValue copy = KVL_CALL(instance_create_layer, 0, 0, "la_10", kMonthBarCopy);
    const VXRValue fields[] = {KVL_SELF(calendar).Get(),   KVL_SELF(calendar_event_index).Get(),
                               KVL_SELF(start_date).Get(), KVL_SELF(end_date).Get(),
                               KVL_SELF(start_time).Get(), KVL_SELF(end_time).Get(),
                               KVL_SELF(title).Get(),      KVL_SELF(description).Get(),
                               KVL_SELF(readonly).Get(),   KVL_SELF(recover).Get()};
    KVL_WITH(copy) {
        KVL_BUILTIN(depth) = Num(KVL_BUILTIN(depth).Get()) - 2;
        KVL_SELF(draw_array) = kvl::Array{SegmentValue(c)};
        KVL_SELF(calendar) = fields[0];
        KVL_SELF(calendar_event_index) = fields[1];
        KVL_SELF(start_date) = fields[2];
        KVL_SELF(end_date) = fields[3];
        KVL_SELF(start_time) = fields[4];
        KVL_SELF(end_time) = fields[5];
        KVL_SELF(title) = fields[6];
        KVL_SELF(description) = fields[7];
        KVL_SELF(readonly) = fields[8];
        KVL_SELF(recover) = fields[9];
        KVL_SELF(link_id) = bar;
        KVL_SELF(link_reverse_id) = KVL_BUILTIN(id).Get();
    }
    KVL_SELF(link_id) = copy;
}

// User event 11: a click on a shown segment opens the event's details (a
// copy's click opens its bar's); a bar leaves clicks on the open pop-up to
// the pop-up.
KVL_EVENT(ob_month_calendar_event, Other, 21) {
    KVL_ENTER_EVENT();
    if (AnyDetailsOpen(self, other)) return;
    const std::vector<BarSegment> segments = BarSegments(self, other);
    if (segments.empty()) return;
    const bool copy = IsBarCopy(self, other);
    const VXRValue me = KVL_BUILTIN(id).Get();
    const VXRValue shownEvent = copy ? VXRValue(TAVRIN_SELF_OR(link_id, kNoone)) : me;
    const VXRValue details = Details(self, other);
    if (!Live(self, other, shownEvent) || !Live(self, other, details)) return;
    const BarFrame f = BarFrameOf(self, other, me);
    const bool popupOpen = DayPopupOpen(self, other);
    const bool overPopup = OverDayPopup(self, other);
    const double mx = MouseX(self, other), my = MouseY(self, other);
    for (size_t i = 0; i < segments.size(); ++i) {
        if (!(copy ? popupOpen : SlotShown(self, other, segments[i]))) continue;
        if (!copy && overPopup) return;
        if (!f.Shown(segments[i]).Holds(mx, my)) continue;
        KVL_FIELD(details, active_event) = shownEvent;
        KVL_FIELD(details, opened_from) = me;
        KVL_FIELD(details, draw_array) = double(i);
        KVL_WITH(details) KVL_CALL(event_user, 2);
        return;  // (the segments of one bar do not overlap)
    }
}

// Draw begin: a bar paints into the grid's surface when it or the grid is
// to be repainted, a copy onto the screen in every frame.
KVL_EVENT(ob_month_calendar_event, Draw, 72) {
    KVL_ENTER_EVENT();
    // (The cheap tests first: a bar of an unchanged grid paints nothing.)
    const bool copy = IsBarCopy(self, other);
    const bool own = copy || Flag(TAVRIN_SELF_OR(update, true));
    const VXRValue month = Month(self, other);
    if (!own && !Flag(VIEWS_NUM(month, update, 0))) return;
    const std::vector<BarSegment> segments = BarSegments(self, other);
    if (segments.empty()) return;
    const VXRValue surface = VIEWS_NUM(month, surface, -1);
    // (No grid surface yet: the bar keeps its request for the next frame.)
    if (!copy && (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface)))) return;
    KVL_SELF(update) = false;
    SegmentPaint p;
    p.indent = Num(TAVRIN_SELF_OR(end_time, 0.0)) == 1439 ? 0.0 : 10.0;
    KVL_SELF(indent) = p.indent;
    if (!copy) KVL_CALL(surface_set_target, surface);
    KVL_CALL(draw_set_halign, fa_left);
    const VXRValue calendar = TAVRIN_SELF_OR(calendar, kNoone);
    const double colour = VIEWS_NUM(calendar, color, 0);
    double base = colour;
    if (Num(TAVRIN_SELF_OR(end_date, -1.0)) < VIEWS_GLOBAL_NUM(today))
        base = Num(KVL_CALL(merge_color, colour, KVL_GLOBAL(primary), 0.3));
    p.fill = Highlighted(self, other) ? Num(KVL_CALL_SCRIPT(sc_color_selected, base)) : base;
    p.E = VIEWS_NUM(calendar, event_height, 0);
    p.titled = !Flag(VIEWS_NUM(calendar, bars_only, 0));
    p.readonly = Flag(TAVRIN_SELF_OR(readonly, false));
    p.title = TAVRIN_SELF_OR(title, "");
    const double startTime = Num(TAVRIN_SELF_OR(start_time, 0.0)), endTime = Num(TAVRIN_SELF_OR(end_time, 0.0));
    p.time = startTime == 0 && endTime == 1439 ? VXRValue("") : VXRValue(KVL_CALL_SCRIPT(sc_time_to_text, startTime));
    p.textColour = p.titled ? VXRValue(KVL_CALL_SCRIPT(sc_text_color, colour)) : VXRValue(0.0);
    const double yOffset = Num(TAVRIN_SELF_OR(day_window_y_offset, 0.0));
    for (const BarSegment& s : segments)
        if (copy || SlotShown(self, other, s)) PaintSegment(self, other, p, s, yOffset);
    KVL_CALL(draw_set_alpha, 1);
    if (!copy) KVL_CALL(surface_reset_target);
}

// Draw: a copy paints again at its own depth, above the day pop-up.
KVL_EVENT(ob_month_calendar_event, Draw, 0) {
    KVL_ENTER_EVENT();
    if (IsBarCopy(self, other)) KVL_CALL(event_perform, ev_draw, 72);
}
