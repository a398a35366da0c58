// ob_month, the controller of the month room: the 42 days it shows from the
// Sunday on or before the 1st of the view date's month, its working tables,
// the Today, back and forward buttons and the wheel that page it, the
// selected-day frame and the deferred refresh; and its drawing: the grid in
// a surface of its own, redrawn only when asked, with the overflow labels
// and the selection frame drawn over it in every frame.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/calendar/event_table.h"
#include "app/code.h"
#include "app/start/day.h"
#include "app/views/month_geometry.h"
#include "app/views/month_item_shared.h"
#include "app/views/view_controls.h"
#include "app/views/views_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

// The layout's unit of length: buttons are 2 of it high and the header strip 2.5, so the sizes set
// in Create follow this global.
double E([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) { return VIEWS_GLOBAL_NUM(event_height_max); }
double Real(const VXRValue& v) { return Num(v, 0); }
#define SELF_NUM(name) Real(KVL_SELF(name).Get())

// Takes a stored day value apart with the runtime's date functions; DayOfDate puts the parts
// together again.
YearMonthDay FieldsOf(CInstance* self, CInstance* other, double date) {
    return {int(Real(KVL_CALL(date_get_year, date))), int(Real(KVL_CALL(date_get_month, date))),
            int(Real(KVL_CALL(date_get_day, date)))};
}

// The view date lives on ob_persistent, not on this controller; when it can't be read there, today
// stands in. It is read anew at every call, so a caller that runs after SetViewDate gets the new
// date.
double ViewDate(CInstance* self, CInstance* other) {
    const VXRValue persistent = One(self, other, double(ob_persistent));
    return VIEWS_NUM(persistent, view_date, VIEWS_GLOBAL_NUM(today));
}

// Writes to the first ob_persistent found and leaves the loop; without one, nothing is stored. The
// grid doesn't move by this alone: DeriveStart has to follow.
void SetViewDate(CInstance* self, CInstance* other, double date) {
    KVL_WITH(double(ob_persistent)) {
        KVL_SELF(view_date) = date;
        break;
    }
}

// The stored day value of the Sunday on or before the 1st of the view
// date's month.
void DeriveStart(CInstance* self, CInstance* other) {
    // Weekdays count from 0 for Sunday, so the weekday of the 1st is also its column in the top
    // row. With the 1st on a Wednesday the weekday is 3, the grid starts three days earlier and
    // the 1st falls in cell 3; with the 1st on a Sunday the grid starts on the 1st itself.
    const YearMonthDay d = FieldsOf(self, other, ViewDate(self, other));
    const double first = tavrin::DayOfDate(d.year, d.month, 1);
    const double weekday = Real(KVL_CALL(date_get_weekday, first));
    KVL_SELF(view_start_date) = first - weekday;
}

// The button starts at the grid's top right corner; its size and look are left to the caller.
VXRValue MakeButton(CInstance* self, CInstance* other) {
    return KVL_CALL(instance_create_layer, Real(KVL_BUILTIN(x).Get()) + SELF_NUM(w), KVL_BUILTIN(y), "la_10",
                    double(ob_button));
}

VXRValue ArrowButton(CInstance* self, CInstance* other, double sprite) {
    const double e = E(self, other);
    const VXRValue b = MakeButton(self, other);
    // Inside the loop KVL_SELF means the button, so these are the button's fields, and `sprite` on
    // the right is the parameter.
    KVL_WITH(b) {
        KVL_SELF(w) = 2 * e;
        KVL_SELF(h) = 2 * e;
        KVL_SELF(image) = true;
        KVL_SELF(sprite) = sprite;
        KVL_SELF(color) = KVL_GLOBAL(accent).Get();
    }
    return b;
}

// Takes a button's reported click.
bool TakePress(CInstance* self, CInstance* other, const VXRValue& button) {
    // The flag is cleared as it is read, so one click is acted on once. A button that is gone, or
    // that has no such field yet, counts as not pressed.
    if (!Live(self, other, button) || !Flag(TAVRIN_FIELD_OR(button, pressed, false))) return false;
    KVL_FIELD(button, pressed) = false;
    return true;
}

// The new 42 days: the day pop-up closed, the grid redrawn, the event bars
// rebuilt and the month's work and chores made again from the same plan
// (the rebuild of user event 0 ends with that run of the scheduler). One
// run: a second one on the same plan makes the same items again and puts
// the paging frame of a busy month past a 60 Hz frame.
void Refresh(CInstance* self, CInstance* other) {
    // The view's start must already be derived, since the rebuild below reads it to decide which
    // rows are in range. The open cell is reset to -1 before the pop-up's own event runs.
    KVL_SELF(show_more) = -1.0;
    KVL_WITH(double(ob_month_day_window)) KVL_CALL(event_user, 0);
    KVL_SELF(update) = true;
    KVL_CALL(event_user, 0);
}

// Back or forward by `months` months, the day of the month kept (clamped).
void Page(CInstance* self, CInstance* other, int months) {
    // The clamped day is what gets stored. From 31 January one month forward gives the last day of
    // February, and going back from 28 February gives 28 January, not the 31st.
    const YearMonthDay to = StepMonths(FieldsOf(self, other, ViewDate(self, other)), months);
    SetViewDate(self, other, tavrin::DayOfDate(to.year, to.month, to.day));
    DeriveStart(self, other);
    Refresh(self, other);
}

// The wheel counts only over the cells: y is the top of the grid and the header strip lies above
// it. An open dialog, a shown panel under the pointer or any open details pop-up blocks paging.
void Wheel(CInstance* self, CInstance* other, int months) {
    if (DialogOpen(self, other)) return;
    if (OverShownPanel(self, other)) return;
    const double mx = Real(KVL_BUILTIN(mouse_x).Get()), my = Real(KVL_BUILTIN(mouse_y).Get());
    const double x = Real(KVL_BUILTIN(x).Get()), y = Real(KVL_BUILTIN(y).Get());
    if (!(mx >= x && mx <= x + SELF_NUM(w) && my >= y && my <= y + SELF_NUM(h))) return;
    if (AnyDetailsOpen(self, other)) return;
    Page(self, other, months);
    // Paging ends the selection frame one step later, through alarm 9.
    KVL_BUILTIN_AT(alarm, 9) = 1.0;
    KVL_CALL_SCRIPT(sc_save_view);
}

// Measures in the font that is set at the moment, so a caller sets its font first.
double Width(CInstance* self, CInstance* other, const std::string& text) {
    return Real(KVL_CALL(string_width, text.c_str()));
}

// The grid into the surface, in surface coordinates.
void DrawGrid(CInstance* self, CInstance* other) {
    const double w = SELF_NUM(w), h = SELF_NUM(h), header = SELF_NUM(header_h), e = E(self, other);
    const double cw = w / 7, rh = h / 6, start = SELF_NUM(view_start_date);
    // From here to surface_reset_target everything lands in the surface, whose top left corner is
    // the room point (x, y - header_h). Hence `header` is added to each height in the grid. An
    // early return in between would leave the target set for later drawing.
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, KVL_GLOBAL(primary));

    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    // Five times the highlight's alpha, held to 0 to 1: 0.1 gives 0.5, and 0.2 or more gives full
    // strength.
    KVL_CALL(draw_set_alpha, std::clamp(5 * VIEWS_GLOBAL_NUM(alpha_highlight), 0.0, 1.0));
    // Indexed by column, with 0 for Sunday. The hatch lines are counted from the top of the grid,
    // so the header is added to them.
    const VXRValue off = KVL_GLOBAL(weekday_off_default).Get();
    for (int c = 0; c < 7; ++c) {
        if (!Flag(Elem(off, c))) continue;
        for (const Line& l : HatchLines(c * cw, cw, h))
            KVL_CALL(draw_line, l.x0, header + l.y0, l.x1, header + l.y1);
    }

    // The hatching's alpha would otherwise carry over to the grid lines and all text below.
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    // Inner lines only: six part the seven columns and five part the six rows. The outer edge gets
    // none.
    for (int k = 1; k <= 6; ++k) KVL_CALL(draw_line, w * k / 7, header, w * k / 7, header + h);
    for (int k = 1; k <= 5; ++k) KVL_CALL(draw_line, 0, header + h * k / 6, w, header + h * k / 6);

    // Today's distance from the first cell. At 17 the marker goes to column 17 mod 7 = 3 and row
    // 17 / 7 = 2, both from 0. Outside 0 to 41 no marker is drawn.
    const double d = VIEWS_GLOBAL_NUM(today) - start;
    const bool todayShown = d >= 0 && d < 42;
    if (todayShown) {
        const double c = std::fmod(std::floor(d), 7), t = header + std::floor(std::floor(d) / 7) * rh;
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        KVL_CALL(draw_triangle, c * cw, t, c * cw + 2 * e, t, c * cw, t + 2 * e, false);
    }

    const YearMonthDay shown = FieldsOf(self, other, ViewDate(self, other));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_valign, fa_top);
    const VXRValue inverse = KVL_GLOBAL(primary_inverse).Get();
    // The number of today stands on the accent triangle, so its colour is worked out from the
    // accent.
    const VXRValue onMarker = KVL_CALL_SCRIPT(sc_text_color, KVL_GLOBAL(accent));
    // Today is tested first, so it keeps the marker's text colour even when it belongs to a
    // neighbouring month; the other days outside the view date's month are grey.
    for (int i = 0; i < 42; ++i) {
        const double day = start + i;
        if (todayShown && i == int(std::floor(d)))
            KVL_CALL(draw_set_colour, onMarker);
        else if (int(Real(KVL_CALL(date_get_month, day))) == shown.month)
            KVL_CALL(draw_set_colour, inverse);
        else
            KVL_CALL(draw_set_colour, double(0x808080));
        KVL_CALL(draw_text, (i % 7) * cw + 3, header + (i / 7) * rh,
                 std::to_string(int(Real(KVL_CALL(date_get_day, day)))).c_str());
    }

    const VXRValue forward = KVL_SELF(forward_id).Get();
    const VXRValue picker = One(self, other, double(ob_view_picker));
    const double x = Real(KVL_BUILTIN(x).Get()), y = Real(KVL_BUILTIN(y).Get());
    // The title starts 5 pixels right of the forward button and is centred on its height. The
    // button's place is in room coordinates, so x is taken off, and for the height y is taken off
    // and the header added.
    const double tx = std::floor(VIEWS_NUM(forward, x, 0) - x + VIEWS_NUM(forward, w, 0) + 5);
    const double ty = std::floor(VIEWS_NUM(forward, y, 0) - y + header + VIEWS_NUM(forward, h, 0) / 2);
    // The title may reach as far as the view picker, or the edge of the room when there is no
    // picker.
    const double right = Live(self, other, picker) ? VIEWS_NUM(picker, x, 0) : Real(KVL_BUILTIN(room_width).Get());
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    KVL_CALL(draw_set_valign, fa_middle);
    // Months count from 1, the name arrays from 0.
    const std::string name = Text(Elem(KVL_GLOBAL(month).Get(), shown.month - 1));
    const std::string name3 = Text(Elem(KVL_GLOBAL(month_3).Get(), shown.month - 1));
    const std::string year = std::to_string(shown.year);
    // Tried from longest to shortest in the bold button font set above. The limit is brought into
    // surface coordinates: with `right` at 700, x at 10 and tx at 200, 490 pixels are left. An
    // empty result draws no title.
    const std::string title = FirstThatFits({name + " " + year, name3 + " " + year, name3}, right - x - tx,
                                            [&](const std::string& t) { return Width(self, other, t); });
    if (!title.empty()) KVL_CALL(draw_text, tx, ty, title.c_str());

    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_colour, inverse);
    // One name, the one at index 3, is measured for all seven, so the header never mixes full and
    // short names. It is measured in font_main, the font the names are drawn in.
    const VXRValue names = Width(self, other, Text(Elem(KVL_GLOBAL(weekday).Get(), 3))) <= cw
                               ? KVL_GLOBAL(weekday).Get()
                               : KVL_GLOBAL(weekday_3).Get();
    // Aligned to the top and one unit above the grid, so the names sit at the foot of the header
    // strip.
    for (int c = 0; c < 7; ++c) KVL_CALL(draw_text, cw * (c + 0.5), std::floor(header - e), Elem(names, c));
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(surface_reset_target);
}

// The labels of the cells with hidden items, bold under the pointer.
void DrawOverflow(CInstance* self, CInstance* other) {
    const double x = Real(KVL_BUILTIN(x).Get()), y = Real(KVL_BUILTIN(y).Get()), e = E(self, other);
    const double cw = SELF_NUM(w) / 7, rh = SELF_NUM(h) / 6;
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    // One form serves all cells. It is chosen by the width of a two-digit sample in the normal
    // font, with one unit kept free on each side of the cell.
    const int form = OverflowForm(cw - 2 * e, Width(self, other, "+00 more"), Width(self, other, "+00"));
    // Read as one bit per slot, a fill reaches this limit once a slot past the shown ones is
    // taken. With 5 items shown the limit is 32: a fill of 31 gets no label, 32 or more does.
    const double limit = std::pow(2.0, SELF_NUM(items_max_shown));
    const VXRValue fill = KVL_SELF(calendar_fill).Get(), counts = KVL_SELF(calendar_overflow_count).Get();
    const double mx = Real(KVL_BUILTIN(mouse_x).Get()), my = Real(KVL_BUILTIN(mouse_y).Get());
    for (int i = 0; i < 42; ++i) {
        if (!(Real(Elem(fill, i)) >= limit)) continue;
        const double cx = x + (i % 7) * cw + cw / 2, top = y + (i / 7) * rh;
        // The hit test is in room coordinates, as this drawing goes straight to the room and not
        // into the surface.
        const bool hover = OnOverflowLabel({x, y, SELF_NUM(w), SELF_NUM(h)}, i, e, mx, my);
        KVL_CALL(draw_set_font, hover ? KVL_GLOBAL(font_main_bold) : KVL_GLOBAL(font_main));
        KVL_CALL(draw_set_halign, fa_center);
        KVL_CALL(draw_set_valign, fa_top);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(blue));
        KVL_CALL(draw_text, std::floor(cx), std::floor(top),
                 OverflowLabel(form, int(Real(Elem(counts, i)))).c_str());
        // Font and alignment go back after each label, so nothing drawn later inherits the bold
        // font or the centring.
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_CALL(draw_set_halign, fa_left);
    }
}

// Drawn over the surface in every frame, so the frame can move or vanish without a redraw of the
// grid.
void DrawSelection(CInstance* self, CInstance* other) {
    if (!Flag(KVL_SELF(show_day_selection).Get())) return;
    const double d = std::floor(ViewDate(self, other) - SELF_NUM(view_start_date));
    // The view date can lie outside the 42 days, for instance when it was changed without a new
    // start; then there is no frame.
    if (!(d >= 0 && d < 42)) return;
    const double x = Real(KVL_BUILTIN(x).Get()), y = Real(KVL_BUILTIN(y).Get());
    const double cw = SELF_NUM(w) / 7, rh = SELF_NUM(h) / 6;
    const int c = int(d) % 7, r = int(d) / 7;
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    // Three outlines, one pixel inside the cell's edge, on it and one outside, make a frame three
    // pixels thick.
    for (int k = -1; k <= 1; ++k)
        KVL_CALL(draw_rectangle, x + c * cw - k, y + r * rh - k, x + (c + 1) * cw + k, y + (r + 1) * rh + k, true);
}

// Builds a new array at each call, so the two fields filled from it in Create don't share one.
VXRValue Zeros(int n) {
    VXRValue a = kvl::Array{};
    for (int i = 0; i < n; ++i) a(i) = 0.0;
    return a;
}

// Compares the exact object, because a loop over an object also visits the instances of objects
// that inherit from it.
bool IsCopy([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, double id) {
    return Num(KVL_FIELD(id, object_index).Get(), -1) == double(ob_month_calendar_event_day_window);
}

// The event items of the 42 days kept in step with the table: the items'
// own changes written back, the items out of range or of hidden calendars
// gone, one item for each shown row, then a replan.
void RebuildEventItems(CInstance* self, CInstance* other) {
    const double start = SELF_NUM(view_start_date);
    const double item = double(ob_month_calendar_event);
    // This has to come first: the next loop destroys items, and the filling further down sets them
    // from the table, so a change not yet written to its row would be lost.
    KVL_WITH(item) {
        // (An item that never showed a row has nothing to write back.)
        if (!IsCopy(self, other, Real(KVL_BUILTIN(id).Get())) && KVL_SELF(start_date).Kind() != VALUE_UNSET)
            tavrin::calendar::WriteRowOfItem(self, other);
    }
    // An item stays when its days overlap the 42 shown. With a start of 1000, an event ending on
    // day 1000 or beginning on 1041 stays, while one ending on 999 or beginning on 1042 goes. A
    // missing date reads as -1 and goes too.
    KVL_WITH(item) {
        const double first = Num(TAVRIN_SELF_OR(start_date, -1.0), -1);
        const VXRValue calendar = TAVRIN_SELF_OR(calendar, kNoone);
        const bool shown = Live(self, other, calendar) && Flag(TAVRIN_FIELD_OR(calendar, show, false));
        if (first == -1 || !shown || !(first < start + 42) || Num(TAVRIN_SELF_OR(end_date, -1.0), -1) < start)
            KVL_CALL(instance_destroy);
    }
    const VXRValue holder = tavrin::calendar::EventsHolder(self, other);
    const bool live = Live(self, other, holder);
    // Without a holder there is no table to show, but the replan at the end still runs.
    if (live) {
        const VXRValue table = TAVRIN_FIELD_OR(holder, calendar_event, kNoone);
        const bool ownStudent = StudentOnOwn(self, other);
        // The items by the row they show, first in iteration order.
        std::vector<double> byRow(size_t(std::max(0, Length(table))), -4);
        const int n = int(Real(KVL_CALL(instance_number, item)));
        for (int k = 0; k < n; ++k) {
            const double id = Real(KVL_CALL(instance_find, item, k));
            // An item without a row reads as -1, and an index can lie past the end of a table that
            // has become shorter; both are passed over. When two items name the same row, the
            // first one found keeps it.
            const double index = VIEWS_NUM(id, calendar_event_index, -1);
            if (index >= 0 && index < double(byRow.size()) && byRow[size_t(index)] == -4) byRow[size_t(index)] = id;
        }
        for (int i = 0; i < Length(table); ++i) {
            const VXRValue row = Elem(table, i);
            const VXRValue calendar = Elem(row, 6);
            const double first = Num(Elem(row, 0), -1), last = Num(Elem(row, 1), -1);
            // The same conditions as for the destroyed items above. If the two differed, items
            // would be removed and made again at every rebuild, or rows would keep items they
            // should not have.
            if (!(Live(self, other, calendar) && Flag(TAVRIN_FIELD_OR(calendar, show, false))) || first == -1 ||
                !(first < start + 42) || !(last >= start))
                continue;
            double id = byRow[size_t(i)];
            // An item is created only for a row that has no live one, so repeated rebuilds don't
            // pile up items.
            if (id == -4 || !Live(self, other, id)) id = Real(KVL_CALL(instance_create_layer, 0, 0, "la_10", item));
            // Items that were kept are filled as well, so they take over changes made in the
            // table.
            KVL_WITH(id) FillEventItem(self, other, row, i, ownStudent);
        }
    }
    ReplanAfterRebuild(self, other, holder);
}

}  // namespace

// User event 0, which Create and Refresh raise through event_user.
KVL_EVENT(ob_month, Other, 10) {
    KVL_ENTER_EVENT();
    RebuildEventItems(self, other);
}

KVL_EVENT(ob_month, Create, 0) {
    KVL_ENTER_EVENT();
    const double e = E(self, other);
    KVL_SELF(header_h) = 2.5 * e;
    KVL_SELF(w) = 950.0;
    KVL_SELF(h) = 750.0;
    KVL_BUILTIN(x) = 10.0;
    // Leaves one unit free above the header strip, whose 2.5 units end where the grid begins.
    KVL_BUILTIN(y) = e + 2.5 * e;
    // -1 stands for no surface; the first Draw 72 creates it.
    KVL_SELF(surface) = -1.0;
    KVL_SELF(overlay_atlas) = -1.0;
    KVL_SELF(update) = true;
    DeriveStart(self, other);
    // How many items fit a cell: its height of 125 less one unit for the day number, divided by
    // the least bar height plus a gap of 2. With a unit of 20 and a least height of 16 that is 105
    // / 18, rounded down to 5. DrawOverflow takes its limit from this.
    KVL_SELF(items_max_shown) = std::floor((750.0 / 6 - e) / (VIEWS_GLOBAL_NUM(event_height_min) + 2));
    KVL_SELF(event_list) = KVL_CALL(ds_grid_create, 2, 420);
    KVL_SELF(month_calendar_grid) = KVL_CALL(ds_grid_create, KVL_GLOBAL(items_max), 42);
    KVL_SELF(calendar_fill) = Zeros(42);
    KVL_SELF(calendar_overflow_count) = Zeros(42);
    KVL_SELF(show_day_selection) = true;
    KVL_SELF(mouse_still_down) = false;
    KVL_SELF(original_date) = 0.0;
    KVL_SELF(event_counter) = 0.0;
    KVL_SELF(dragging) = -1.0;
    KVL_SELF(show_more) = -1.0;
    KVL_SELF(only_redraw) = false;

    // Taken before the loops, in which KVL_BUILTIN(id) would be the id of the other instance.
    const VXRValue me = KVL_BUILTIN(id).Get();
    for (double object : {double(ob_calendar_event_details), double(ob_course_event_details)}) {
        KVL_WITH(object) {
            KVL_SELF(object) = me;
            KVL_SELF(object_window) = double(ob_month_day_window);
        }
    }
    KVL_WITH(double(ob_calendar_course_selector)) KVL_SELF(object) = me;

    const VXRValue today = MakeButton(self, other);
    KVL_WITH(today) {
        KVL_SELF(text) = "Today";
        // The width is the measured text plus one unit on each side. Measuring needs the font set,
        // so font_main is put back right after.
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
        KVL_SELF(w) = Real(KVL_CALL(string_width, "Today")) + 2 * e;
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_SELF(h) = 2 * e;
        KVL_SELF(color) = KVL_GLOBAL(accent).Get();
        KVL_SELF(font) = KVL_GLOBAL(font_button_bold).Get();
    }
    // Step polls these three ids for clicks, and DrawGrid places the title by the forward button.
    KVL_SELF(today_id) = today;
    KVL_SELF(back_id) = ArrowButton(self, other, double(assets::sprite::sp_arrow_back));
    KVL_SELF(forward_id) = ArrowButton(self, other, double(assets::sprite::sp_arrow_forward));
    KVL_CALL_SCRIPT(sc_rm_calendar_month_arrange_objects);
    KVL_CALL(event_user, 0);
    KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

// Surfaces and grids are not freed with the instance that holds them, so each is freed here. The
// checks pass over the -1 of one never made and one that is already gone.
KVL_EVENT(ob_month, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
    const VXRValue atlas = KVL_SELF(overlay_atlas).Get();
    if (tavrin::IsIndexValue(atlas) && bool(KVL_CALL(surface_exists, atlas))) KVL_CALL(surface_free, atlas);
    for (const VXRValue& grid : {VXRValue(KVL_SELF(event_list).Get()), VXRValue(KVL_SELF(month_calendar_grid).Get())})
        if (tavrin::IsIndexValue(grid) && bool(KVL_CALL(ds_exists, grid, ds_type_grid)))
            KVL_CALL(ds_grid_destroy, grid);
}

// Ends the selection frame. Paging and any left press set this alarm to 1; the Today button sets
// it to the longer show_day_selection_time.
KVL_EVENT(ob_month, Alarm, 9) {
    KVL_ENTER_EVENT();
    KVL_SELF(show_day_selection) = false;
}

// The deferred refresh: with only_redraw set the drawing alone is processed, otherwise the whole
// plan is made again.
KVL_EVENT(ob_month, Alarm, 10) {
    KVL_ENTER_EVENT();
    if (Flag(KVL_SELF(only_redraw).Get()))
        KVL_CALL_SCRIPT(sc_ob_month_process_drawing);
    else
        KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

KVL_EVENT(ob_month, Step, 0) {
    KVL_ENTER_EVENT();
    // Returns before any button is read, so a click reported meanwhile keeps its flag for a later
    // step.
    if (DialogOpen(self, other) || InToolbarMenu(self, other)) return;
    if (TakePress(self, other, KVL_SELF(today_id).Get())) {
        KVL_BUILTIN_AT(alarm, 9) = KVL_GLOBAL(show_day_selection_time).Get();
        KVL_SELF(show_day_selection) = true;
        SetViewDate(self, other, VIEWS_GLOBAL_NUM(today));
        // Two months never share a start, so an equal start means the same 42 days and the rebuild
        // can be skipped. The selection frame still moves to today, as DrawSelection reads the
        // view date in every frame.
        const double before = SELF_NUM(view_start_date);
        DeriveStart(self, other);
        if (SELF_NUM(view_start_date) != before) Refresh(self, other);
        KVL_CALL_SCRIPT(sc_save_view);
    }
    for (const int months : {-1, 1}) {
        if (!TakePress(self, other, months < 0 ? KVL_SELF(back_id).Get() : KVL_SELF(forward_id).Get())) continue;
        KVL_BUILTIN_AT(alarm, 9) = 1.0;
        Page(self, other, months);
        KVL_CALL_SCRIPT(sc_save_view);
    }
}

// Wheel up goes one month back.
KVL_EVENT(ob_month, Mouse, 60) {
    KVL_ENTER_EVENT();
    Wheel(self, other, -1);
}

// Wheel down goes one month forward.
KVL_EVENT(ob_month, Mouse, 61) {
    KVL_ENTER_EVENT();
    Wheel(self, other, 1);
}

// A left press anywhere ends the selection frame a step later. A click on Today still shows it,
// because Step then sets the flag and the alarm anew.
KVL_EVENT(ob_month, Mouse, 53) {
    KVL_ENTER_EVENT();
    KVL_BUILTIN_AT(alarm, 9) = 1.0;
}

// The left button released, wherever the pointer is.
KVL_EVENT(ob_month, Mouse, 56) {
    KVL_ENTER_EVENT();
    KVL_SELF(mouse_still_down) = false;
}

// Runs before Draw 0 of the same frame, so the surface is up to date when it is put on the screen.
KVL_EVENT(ob_month, Draw, 72) {
    KVL_ENTER_EVENT();
    const double w = SELF_NUM(w), total = SELF_NUM(header_h) + SELF_NUM(h);
    const VXRValue surface = KVL_SELF(surface).Get();
    // The runtime may drop a surface at any time, and a new one has no picture, so `update` is
    // forced along with it. The size test below rounds down because surfaces have whole pixels; a
    // width of 950.5 would otherwise never match and bring a resize in every frame.
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) {
        KVL_SELF(surface) = KVL_CALL(surface_create, w, total);
        KVL_SELF(update) = true;
    } else if (Real(KVL_CALL(surface_get_width, surface)) != std::floor(w) ||
               Real(KVL_CALL(surface_get_height, surface)) != std::floor(total)) {
        KVL_CALL(surface_resize, surface, w, total);
        KVL_SELF(update) = true;
    }
    if (!Flag(KVL_SELF(update).Get())) return;
    DrawGrid(self, other);
    // After DrawGrid, which clears the whole surface first.
    PaintAssignmentsIntoGrid(self, other);
}

KVL_EVENT(ob_month, Draw, 0) {
    KVL_ENTER_EVENT();
    const VXRValue surface = KVL_SELF(surface).Get();
    // The surface includes the header, so it is drawn header_h above y and its grid lands exactly
    // on the cells.
    if (tavrin::IsIndexValue(surface) && bool(KVL_CALL(surface_exists, surface)))
        KVL_CALL(draw_surface, surface, KVL_BUILTIN(x), Real(KVL_BUILTIN(y).Get()) - SELF_NUM(header_h));
    DrawOverflow(self, other);
    DrawSelection(self, other);
    // Cleared only here, at the end of the frame's drawing, so the request still stands throughout
    // Draw 72.
    KVL_SELF(update) = false;
}
