// ob_days_top, the all-day strip of the day/week room: the calendar-event
// blocks rebuilt from the event table, a click or a drag on its empty space
// adding an event, and its painting: its height from its rows, days off and
// the hours outside school hatched, today's corner, the zoom caption, the
// current-time marker and the selected day's frame.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "app/calendar/event_table.h"
#include "app/code.h"
#include "app/menus/icon_bar.h"
#include "app/views/views_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

VXRValue Controller(CInstance* self, CInstance* other) { return One(self, other, double(ob_days)); }
double ViewStart(CInstance* self, CInstance* other) { return VIEWS_NUM(Controller(self, other), view_start_date, 0); }

// The block's field `k` of a table row.
VXRValue Cell(const VXRValue& row, int k) { return Elem(row, k); }

// Whether the view may show a row: its dates first, then its calendar
// (whose shown flag is read once a rebuild).
bool ShowsRow(CInstance* self, CInstance* other, const VXRValue& row, double first, int days, double earliest,
              double latest, bool wholeDay, std::unordered_map<double, bool>& shownCalendars) {
    // A start of -1, which is also what a missing cell reads as, marks a row without a date and
    // drops it before any range test.
    const double start = Num(Cell(row, 0), -1), end = Num(Cell(row, 1), -1);
    if (start == -1) return false;
    // The view's end is exclusive and an event's last day inclusive: with first 100 and 7 days, an
    // event of 98 to 100 is shown and one that starts on 107 is not.
    const bool shown = start < first + days && end >= first;
    // A row inside the planning range gets a block even when none of its days is in view; a latest
    // of -1 means there is no range. Code that walks the blocks must therefore expect some with
    // nothing to draw.
    const bool planned = latest != -1 && start < latest && end >= earliest;
    if (!shown && !planned) return false;
    if (!wholeDay && Num(Cell(row, 2)) >= VIEWS_GLOBAL_NUM(school_end_time_default) &&
        Num(Cell(row, 3)) <= VIEWS_GLOBAL_NUM(school_start_time_default))
        return false;
    const VXRValue calendar = Cell(row, 6);
    // A calendar that is not live counts as hidden, and that answer is kept in the map too. The
    // map lives for one rebuild, so a changed show flag takes effect at the next one.
    const double key = Num(calendar, kNoone);
    auto found = shownCalendars.find(key);
    if (found == shownCalendars.end())
        found = shownCalendars.emplace(key, Live(self, other, calendar) && Flag(TAVRIN_FIELD_OR(calendar, show, false)))
                    .first;
    return found->second;
}

// Every block writes its row in a pass of its own before any is destroyed, and only then is the
// table read again; reversing these steps would lose what the blocks held. Without a live holder
// the old blocks still go and no new ones come, but the replanning call is made all the same.
void Rebuild(CInstance* self, CInstance* other) {
    KVL_WITH(kEventBlock) tavrin::calendar::WriteRowOfItem(self, other);
    KVL_WITH(kEventBlock) KVL_CALL(instance_destroy);
    const VXRValue holder = tavrin::calendar::EventsHolder(self, other);
    const bool live = Live(self, other, holder);
    if (live) {
        const VXRValue table = TAVRIN_FIELD_OR(holder, calendar_event, kNoone);
        const double first = ViewStart(self, other);
        const int days = ControllerDays(self, other);
        const double earliest = VIEWS_NUM(holder, earliest_course_date, -1);
        const double latest = VIEWS_NUM(holder, latest_course_date, -1);
        // These two answers are the same for every row, so they are read once, while self is still
        // the strip.
        const bool wholeDay = WholeDay(self, other);
        const bool ownStudent = StudentOnOwn(self, other);
        std::unordered_map<double, bool> shownCalendars;
        for (int i = 0, n = Length(table); i < n; ++i) {
            const VXRValue row = Elem(table, i);
            if (!ShowsRow(self, other, row, first, days, earliest, latest, wholeDay, shownCalendars)) continue;
            const VXRValue block = KVL_CALL(instance_create_layer, 0, 0, "la_10", kEventBlock);
            // Inside the with, self is the new block, so the row's values and its table index i go
            // to that block and not to the strip.
            KVL_WITH(block) FillEventItem(self, other, row, i, ownStudent);
        }
    }
    ReplanAfterRebuild(self, other, holder);
}

// The shown day under the pointer (not bounded below).
double DayUnderPointer(CInstance* self, CInstance* other) {
    const int days = ControllerDays(self, other);
    // With a width of 950 and 7 days a column is about 135.7 wide, so a pointer 300 pixels in
    // gives floor(2.21) = 2, the third day. The cap at days - 1 keeps a pointer on or past the
    // right edge in the last column.
    const double column = Num(KVL_SELF(w).Get()) / days;
    const double mx = Num(KVL_BUILTIN(mouse_x).Get()), x = Num(KVL_BUILTIN(x).Get());
    return std::floor(ViewStart(self, other) + std::min(std::floor((mx - x) / column), double(days - 1)));
}

// The item the details view holds. Click adds nothing while it is live, and the drag events
// stretch its dates.
VXRValue ActiveEvent(CInstance* self, CInstance* other) {
    return DetailsItem(self, other, double(ob_calendar_event_details));
}

// The pointer on a drawn part of a block.
bool OnBlock(CInstance* self, CInstance* other) {
    // The strip's position and scroll offset are read before the with, because inside it self is a
    // block with its own x and y.
    const double sx = Num(KVL_BUILTIN(x).Get()), sy = Num(KVL_BUILTIN(y).Get());
    const double offset = Num(KVL_SELF(draw_y_offset).Get());
    const double mx = Num(KVL_BUILTIN(mouse_x).Get()), my = Num(KVL_BUILTIN(mouse_y).Get());
    bool hit = false;
    KVL_WITH(kEventBlock) {
        const VXRValue parts = TAVRIN_SELF_OR(draw_array, kNoone);
        const double indent = Num(TAVRIN_SELF_OR(indent, 0.0));
        const double height = VIEWS_NUM(TAVRIN_SELF_OR(calendar, kNoone), event_height, 0);
        for (int j = 0; j < Length(parts) && !hit; ++j) {
            const VXRValue p = Elem(parts, j);
            // A part whose first value is -1 ends the list; whatever follows it in the array is
            // not drawn space and must not be tested.
            if (Num(Elem(p, 0), -1) == -1) break;
            const double left = sx + Num(Elem(p, 0));
            // The indent is taken off the part's width unless its flag at index 4 is set. All four
            // edges count as hits.
            const double right = left + Num(Elem(p, 2)) - (Flag(Elem(p, 4)) ? 0 : indent);
            const double top = sy + offset + Num(Elem(p, 1));
            hit = left <= mx && mx <= right && top <= my && my <= top + height;
        }
        if (hit) break;
    }
    return hit;
}

// The guards run before anything changes: a live target calendar, no item already in the details,
// a usable mouse and a pointer off every block. Once the event is added, mouse_still_down arms the
// drag in Other 24.
void Click(CInstance* self, CInstance* other) {
    const VXRValue target = NewEventCalendar(self, other);
    if (!Live(self, other, target)) return;
    const bool notes = Num(target) == Num(KVL_GLOBAL(neutral_id).Get());
    if (Live(self, other, ActiveEvent(self, other))) return;
    if (!Flag(KVL_CALL_SCRIPT(sc_mouse))) return;
    const double day = DayUnderPointer(self, other);
    if (OnBlock(self, other)) return;
    // The script runs with the calendar as self, so the day has to be worked out beforehand from
    // the strip's own position and width.
    KVL_WITH(target) KVL_CALL_SCRIPT(sc_ob_calendar_add_new, day);
    KVL_SELF(mouse_still_down) = true;
    if (notes)
        KVL_CALL_SCRIPT(sc_ob_day_process_drawing);
    else
        KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

// The content height: the lowest bottom of a shown part, plus 2.
double ContentHeight(CInstance* self, CInstance* other) {
    // Part positions are taken without the scroll offset, so scrolling does not change the result.
    // A lowest part at 44 with an event height of 20 gives 66; with no shown part the result is 2,
    // which the caller raises to h_min.
    double m = 0;
    KVL_WITH(kEventBlock) {
        const VXRValue parts = TAVRIN_SELF_OR(draw_array, kNoone);
        if (Num(Elem(Elem(parts, 0), 0), -1) == -1) continue;
        const double height = VIEWS_NUM(TAVRIN_SELF_OR(calendar, kNoone), event_height, 0);
        for (int j = 0; j < Length(parts); ++j) {
            const VXRValue p = Elem(parts, j);
            if (Num(Elem(p, 0), -1) == -1) break;
            m = std::max(m, Num(Elem(p, 1)) + height);
        }
    }
    return m + 2;
}

// Paints the strip's background onto its own surface, so coordinates start at 0 and leave out the
// strip's x and y. The blocks are flagged to update as well, since the clear wipes the whole
// surface.
void Repaint(CInstance* self, CInstance* other) {
    KVL_WITH(kEventBlock) KVL_SELF(update) = true;
    const double w = Num(KVL_SELF(w).Get()), h = Num(KVL_SELF(h).Get());
    const int days = ShownDays(Num(KVL_SELF(days).Get()));
    const double dayW = Num(KVL_SELF(day_w).Get());
    const double first = ViewStart(self, other);
    const VXRValue off = KVL_GLOBAL(weekday_off_default).Get();
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, KVL_GLOBAL(primary));
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    KVL_CALL(draw_set_alpha, std::clamp(VIEWS_GLOBAL_NUM(alpha_highlight) * 5, 0.0, 1.0));
    for (int i = 0; i < days; ++i)
        if (Flag(Elem(off, int(Num(KVL_CALL(date_get_weekday, first + i))))))
            Hatch(self, other, w / days * i, w / days, h);
    // Only the one-day view hatches hours. A day off is left out because the loop above has
    // already hatched its full width, and a second translucent pass would make it darker.
    if (ControllerDays(self, other) == 1 && !Flag(Elem(off, int(Num(KVL_CALL(date_get_weekday, first)))))) {
        const double S = VIEWS_GLOBAL_NUM(school_start_time_default), E = VIEWS_GLOBAL_NUM(school_end_time_default);
        std::vector<double> breaks;
        const VXRValue list = KVL_GLOBAL(breaks).Get();
        for (int i = 0; i < Length(list); ++i) breaks.push_back(Num(Elem(list, i)));
        const std::vector<double> spans = NonSchoolIntervals(S, E, breaks);
        // Outside the whole-day view the school hours are stretched over the full width. With w
        // 950, S 360 and E 1080, ww is 1900 and shift is 475 + 2 = 477, so minute 720 lands at 950
        // - 477 = 473.
        double ww = w, shift = 0;
        if (!WholeDay(self, other)) {
            ww = w / ((E - S) / 1440);
            shift = std::ceil(S / 1440 * ww) + 2;
        }
        // The list holds start and end minutes in pairs, hence the step of 2. A span without width
        // is skipped, and parts beyond the surface are clipped.
        for (size_t k = 0; k + 1 < spans.size(); k += 2) {
            const double a = spans[k] / 1440 * ww - shift, b = spans[k + 1] / 1440 * ww - shift;
            if (b > a) Hatch(self, other, a, b - a, h);
        }
    }
    // Alpha is global draw state; without this reset the day lines and today's corner would come
    // out as faint as the hatching.
    KVL_CALL(draw_set_alpha, 1);
    for (int i = 1; i < days; ++i) KVL_CALL(draw_line, dayW * i, 0, dayW * i, h);
    // The difference is today's column. Outside 0 to days - 1 today is not in view and gets no
    // corner.
    const double d = VIEWS_GLOBAL_NUM(today) - first;
    if (d >= 0 && d < ControllerDays(self, other)) {
        const double e2 = 2 * VIEWS_GLOBAL_NUM(event_height_max);
        KVL_CALL(draw_triangle, dayW * d, 0, dayW * d + e2, 0, dayW * d, e2, false);
    }
    // Until the target is reset, all later drawing would land on this surface instead of the
    // screen.
    KVL_CALL(surface_reset_target);
}

}  // namespace

KVL_EVENT(ob_days_top, Create, 0) {
    KVL_ENTER_EVENT();
    const VXRValue persistent = One(self, other, double(ob_persistent));
    const int days = ShownDays(VIEWS_NUM(persistent, days, 7));
    const double min = VIEWS_GLOBAL_NUM(event_height_min), max = VIEWS_GLOBAL_NUM(event_height_max);
    KVL_SELF(days) = double(days);
    // A 1 by 1 surface only gives the field a valid handle; the real size is seen to by
    // KeepSurface in Draw 72.
    KVL_SELF(surface) = KVL_CALL(surface_create, 1, 1);
    KVL_SELF(w) = 950.0;
    KVL_SELF(h) = 10.0;
    KVL_SELF(h_min) = 40.0;
    // The most the strip may grow before it scrolls: with min 10 and max 20 this is 24 * 7 + 20 =
    // 188.
    KVL_SELF(h_max) = (min * 2 + 4) * 7 + max;
    KVL_SELF(day_w) = 950.0 / days;
    KVL_SELF(minute_w) = 950.0 / (ControllerDays(self, other) * 24.0 * 60.0);
    KVL_SELF(dragging_snap) = 15.0;
    KVL_SELF(dragging_min) = 15.0;
    KVL_SELF(update) = true;
    KVL_SELF(surface_total_h) = 10.0;
    KVL_SELF(draw_y_offset) = -1.0;
    const VXRValue bar = MakeScrollbar(self, other);
    // The id is taken here because inside the with below, id would be that of the details
    // instance.
    const VXRValue strip = KVL_BUILTIN(id).Get();
    KVL_SELF(scrollbar_id) = bar;
    // The selected day's frame shows from creation until this alarm runs out and Alarm 9 clears
    // the flag.
    KVL_BUILTIN_AT(alarm, 9) = KVL_GLOBAL(show_day_selection_time).Get();
    KVL_SELF(show_day_selection) = true;
    KVL_SELF(mouse_still_down) = false;
    KVL_SELF(original_date) = 0.0;
    KVL_SELF(dragging) = -1.0;
    KVL_WITH(double(ob_calendar_event_details)) KVL_SELF(object) = strip;
    // User event 0 is Other 10, so the blocks are built as the strip is created.
    KVL_CALL(event_user, 0);
}

KVL_EVENT(ob_days_top, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
}

KVL_EVENT(ob_days_top, Alarm, 9) {
    KVL_ENTER_EVENT();
    KVL_SELF(show_day_selection) = false;
}

KVL_EVENT(ob_days_top, Other, 10) {
    KVL_ENTER_EVENT();
    Rebuild(self, other);
}

KVL_EVENT(ob_days_top, Other, 21) {
    KVL_ENTER_EVENT();
    Click(self, other);
}

// Starts a drag. With several days shown, user event 11 (Other 21) first tries to add an event;
// then the active event's start date becomes the fixed end of the drag, or -1 when there is none.
KVL_EVENT(ob_days_top, Other, 23) {
    KVL_ENTER_EVENT();
    if (ControllerDays(self, other) != 1) KVL_CALL(event_user, 11);
    const VXRValue active = ActiveEvent(self, other);
    KVL_SELF(original_date) =
        Live(self, other, active) ? VXRValue(KVL_FIELD(active, start_date).Get()) : VXRValue(-1.0);
}

// Stretches the active event between the anchor and the day under the pointer. It does nothing
// unless Click armed the drag and an anchor was found.
KVL_EVENT(ob_days_top, Other, 24) {
    KVL_ENTER_EVENT();
    if (!Flag(KVL_SELF(mouse_still_down).Get()) || Num(KVL_SELF(original_date).Get()) == -1) return;
    const VXRValue active = ActiveEvent(self, other);
    if (!Live(self, other, active)) return;
    const double day = DayUnderPointer(self, other), anchor = Num(KVL_SELF(original_date).Get());
    // Minimum and maximum let the drag cross the anchor: from anchor 105, a pointer on 103 gives
    // 103 to 105, and one on 108 gives 105 to 108.
    KVL_FIELD(active, start_date) = std::min(day, anchor);
    KVL_FIELD(active, end_date) = std::max(day, anchor);
    if (VIEWS_NUM(active, calendar, kNoone) == Num(KVL_GLOBAL(neutral_id).Get()))
        KVL_CALL_SCRIPT(sc_ob_day_process_drawing);
    else
        KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

// This is the global left release, so the drag ends even when the button comes up outside the
// strip.
KVL_EVENT(ob_days_top, Mouse, 56) {
    KVL_ENTER_EVENT();
    KVL_SELF(mouse_still_down) = false;
}

// Draw Begin settles the layout before anything is painted, in a fixed order: height, scroll
// range, scrollbar, surface, then the repaint. Each step uses the result of the one before.
KVL_EVENT(ob_days_top, Draw, 72) {
    KVL_ENTER_EVENT();
    const double content = ContentHeight(self, other);
    const double height = std::min(std::max(content, Num(KVL_SELF(h_min).Get())), Num(KVL_SELF(h_max).Get()));
    // The room is rearranged only when the height really changes, not in every frame.
    if (height != Num(KVL_SELF(h).Get())) {
        KVL_SELF(h) = height;
        KVL_CALL_SCRIPT(sc_rm_calendar_days_arrange_objects);
    }
    const double h = Num(KVL_SELF(h).Get()), w = Num(KVL_SELF(w).Get());
    const double total = std::max(content, h);
    KVL_SELF(surface_total_h) = total;
    const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    // With content of 300 and a height of 188 the offset may run from -112 to 0. When everything
    // fits, both limits are 0, which also corrects the -1 set at creation.
    KVL_SELF(draw_y_offset) = std::clamp(Num(KVL_SELF(draw_y_offset).Get()), std::min(h - total, 0.0), 0.0);
    if (Live(self, other, bar)) {
        // The bar needs its new height before its own user event 0 runs.
        KVL_FIELD(bar, h) = h;
        KVL_WITH(bar) KVL_CALL(event_user, 0);
    }
    // A resized surface means a new width or height, so the width of a minute is worked out again
    // before the drawing script runs.
    if (KeepSurface(self, other) == SurfaceKept::kResized) {
        KVL_SELF(minute_w) = MinuteWidth(self, other, w, ControllerDays(self, other));
        KVL_CALL_SCRIPT(sc_ob_day_process_drawing);
    }
    if (Flag(KVL_SELF(update).Get())) Repaint(self, other);
}

KVL_EVENT(ob_days_top, Draw, 0) {
    KVL_ENTER_EVENT();
    const double x = Num(KVL_BUILTIN(x).Get()), y = Num(KVL_BUILTIN(y).Get());
    const double w = Num(KVL_SELF(w).Get()), h = Num(KVL_SELF(h).Get());
    KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    KVL_CALL(draw_line, x, y + h, x + w, y + h);
    const VXRValue controller = Controller(self, other);
    if (ControllerDays(self, other) == 1) {
        const VXRValue toggle = VIEWS_NUM(controller, toggle_school_id, kNoone);
        if (Live(self, other, toggle)) {
            // The font must be set before string_width, which measures in the current font; the
            // main font and top alignment are put back afterwards for later drawing.
            KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
            KVL_CALL(draw_set_halign, fa_left);
            KVL_CALL(draw_set_valign, fa_middle);
            KVL_CALL(draw_text, VIEWS_NUM(toggle, x, 0) - Num(KVL_CALL(string_width, "Zoom:")) - 5,
                     VIEWS_NUM(toggle, y, 0) + VIEWS_NUM(toggle, h, 0) / 2, "Zoom:");
            KVL_CALL(draw_set_valign, fa_top);
            KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        }
        if (VIEWS_GLOBAL_NUM(today) == ViewStart(self, other)) {
            const VXRValue now = KVL_CALL(date_current_datetime);
            // The time of day as a fraction: 12:00 gives 0.5.
            const double f = Num(KVL_CALL(date_get_hour, now)) / 24 + Num(KVL_CALL(date_get_minute, now)) / 1440 +
                             Num(KVL_CALL(date_get_second, now)) / 86400;
            const double s = VIEWS_GLOBAL_NUM(event_height_max);
            double xx;
            if (WholeDay(self, other)) {
                xx = std::floor(x + w * f);
            } else {
                // The same stretch as the hatching uses: with S 360 and E 1080, noon gives (0.5 -
                // 0.25) * 1440 / 720 = 0.5, the middle of the strip.
                const double S = VIEWS_GLOBAL_NUM(school_start_time_default);
                const double E = VIEWS_GLOBAL_NUM(school_end_time_default);
                xx = std::floor(x + w * (f - S / 1440) * 1440 / (E - S));
            }
            // A time outside the shown hours falls beyond the edges and gets no marker.
            if (x < xx && xx < x + w) {
                KVL_CALL(draw_line_width, xx, y, xx, y + h, 2);
                KVL_CALL(draw_triangle, xx - s / 2, y - s + 3, xx + s / 2, y - s + 3, xx, y + 1, false);
            }
        }
    }
    // The flag is cleared only here, after Draw Begin has used it, so a request made in between
    // frames is not lost.
    KVL_SELF(update) = false;
}

// Draw End comes after the normal draw events, so the frame lies on top of the blocks. It runs
// down to the content's bottom, beyond the strip itself.
KVL_EVENT(ob_days_top, Draw, 73) {
    KVL_ENTER_EVENT();
    const int days = ShownDays(Num(KVL_SELF(days).Get()));
    if (!Flag(KVL_SELF(show_day_selection).Get()) || days <= 1) return;
    const VXRValue persistent = One(self, other, double(ob_persistent));
    const double d = std::floor(VIEWS_NUM(persistent, view_date, 0) - ViewStart(self, other));
    if (d < 0 || d >= days) return;
    const double x = Num(KVL_BUILTIN(x).Get()), y = Num(KVL_BUILTIN(y).Get()), dayW = Num(KVL_SELF(day_w).Get());
    const double bottom = tavrin::menus::ContentBottom(self, other);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    // Three outlines, each one pixel larger on every side than the last, make a border 3 pixels
    // thick.
    for (int k = -1; k <= 1; ++k)
        KVL_CALL(draw_rectangle, x + dayW * d - k, y - k, x + dayW * (d + 1) + k, bottom + k, true);
}
