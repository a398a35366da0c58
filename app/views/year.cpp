// ob_year, the controller of the year room: the shown year from the shared
// view date, its controls (Today, back, forward, the heat-map mode pair and
// "Show courses"), paging by year with the wheel, a click on a month's title
// or a day opening the month room there, and the picture of the twelve
// month squares (year_model.h), kept in a surface and rebuilt on change.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/start/day.h"
#include "app/views/view_controls.h"
#include "app/views/views_shared.h"
#include "app/views/year_model.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;
namespace yr = tavrin::views::year;

// The row height, the unit of the layout: a title band is two of these high, and Create puts the
// squares' y at two of them.
double E([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return VIEWS_GLOBAL_NUM(event_height_max);
}
double Gap([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) { return VIEWS_GLOBAL_NUM(gap); }

VXRValue Persistent(CInstance* self, CInstance* other) { return One(self, other, double(ob_persistent)); }
double ViewDate(CInstance* self, CInstance* other) {
    // Today is the default where the persistent object gives no view_date.
    return VIEWS_NUM(Persistent(self, other), view_date, VIEWS_GLOBAL_NUM(today));
}
void SetViewDate(CInstance* self, CInstance* other, const VXRValue& date) {
    // The with loop makes the persistent object self, and the break ends it after the first
    // instance, so a single view_date is written.
    KVL_WITH(double(ob_persistent)) {
        KVL_SELF(view_date) = date;
        break;
    }
}
int ShownYear(CInstance* self, CInstance* other) {
    return int(Num(KVL_CALL(date_get_year, ViewDate(self, other))));
}
// Depends on the view date alone, so it has to follow a SetViewDate that may change the year. For
// 2024, whose 1 January is a Monday, the start becomes Sunday 31 December 2023.
void DeriveStart(CInstance* self, CInstance* other) { KVL_SELF(view_start_date) = yr::YearStart(ShownYear(self, other)); }

// Room coordinates, read anew at each call, for the click and the selection frame. DrawSquare
// works out the same layout in surface coordinates, so a change of spacing has to be made in both
// or clicks miss the drawn cells.
yr::Geometry GeometryOf(CInstance* self, CInstance* other) {
    yr::Geometry g;
    g.x = Num(KVL_BUILTIN(x).Get());
    g.y = Num(KVL_BUILTIN(y).Get());
    g.squareW = Num(KVL_SELF(square_w).Get());
    g.squareH = Num(KVL_SELF(square_h).Get());
    g.gap = Gap(self, other);
    g.rowH = E(self, other);
    return g;
}

// A text's width in the button font; the main font set again.
double TextWidth(CInstance* self, CInstance* other, const char* text) {
    // string_width measures in the font currently set, so the button font has to be in place
    // first.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    const double w = Num(KVL_CALL(string_width, text));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    return w;
}

// Back or forward one year (buttons and wheel).
void Page(CInstance* self, CInstance* other, int sign) {
    // The date is stored first because DeriveStart reads it back. The new start is then in place
    // before the two scripts run, so neither sees the old year's.
    SetViewDate(self, other, KVL_CALL(date_inc_year, ViewDate(self, other), sign));
    // Alarm 9 hides the selection frame; a count of one lets it fire at the next step, so the
    // frame does not linger after paging.
    KVL_BUILTIN_AT(alarm, 9) = 1.0;
    DeriveStart(self, other);
    KVL_SELF(update) = true;
    KVL_CALL_SCRIPT(sc_ai_change, false, false);
    KVL_CALL_SCRIPT(sc_save_view);
}

// sign is -1 for the year before and 1 for the year after. An open dialog, or a shown panel under
// the mouse, keeps the wheel from paging.
void Wheel(CInstance* self, CInstance* other, int sign) {
    if (DialogOpen(self, other)) return;
    if (OverShownPanel(self, other)) return;
    const double mx = Num(KVL_BUILTIN(mouse_x).Get()), my = Num(KVL_BUILTIN(mouse_y).Get());
    const double x = Num(KVL_BUILTIN(x).Get()), y = Num(KVL_BUILTIN(y).Get());
    // The area is that of the squares with their title bands, edges included; the header_h strip
    // of the surface above y does not count.
    if (!(mx >= x && mx <= x + Num(KVL_SELF(w).Get()) && my >= y && my <= y + Num(KVL_SELF(h).Get()))) return;
    Page(self, other, sign);
}

// ---- the picture ----

double Month(CInstance* self, CInstance* other, double day) { return Num(KVL_CALL(date_get_month, day)); }

void Rect(CInstance* self, CInstance* other, double x0, double y0, double x1, double y1, bool outline) {
    KVL_CALL(draw_rectangle, x0, y0, x1, y1, outline);
}

// One month square into the surface (square origin xm, ym).
void DrawSquare(CInstance* self, CInstance* other, int m, int year, double busiest, const VXRValue& fill,
                const VXRValue& counts, const VXRValue& weights) {
    // Draw places the surface header_h above the room's y. Adding header to ym here cancels that
    // out, so the painted cells fall on those of GeometryOf.
    const double e = E(self, other), gap = Gap(self, other), header = Num(KVL_SELF(header_h).Get());
    const double sw = Num(KVL_SELF(square_w).Get()), sh = Num(KVL_SELF(square_h).Get());
    const double cw = sw / 7, rh = sh / 6, courseH = Num(KVL_SELF(course_h).Get(), 6);
    // Four squares to a row: m = 5 (June) gives column 1 and row 1, so xm = sw + gap and ym =
    // header + (sh + gap + 2 * e) + 2 * e, just below June's title band.
    const double xm = (m % 4) * (sw + gap), ym = header + (m / 4) * (sh + gap + 2 * e) + 2 * e;
    const double g = yr::GridStart(year, m + 1), start = Num(KVL_SELF(view_start_date).Get());
    // Cell 7 is in the month whatever weekday the month starts on: the 1st lies in cells 0 to 6,
    // which makes cell 7 a day from the 2nd to the 8th.
    const double own = Month(self, other, g + 7);
    bool in[yr::kCells];
    for (int k = 0; k < yr::kCells; ++k) in[k] = Month(self, other, g + k) == own;
    const bool events = Text(KVL_GLOBAL(year_display_type).Get()) == "events";
    const VXRValue primary = KVL_GLOBAL(primary).Get(), accent = KVL_GLOBAL(accent).Get();
    // Full heat stops halfway to the accent, which leaves the plain accent to the hatching and
    // today's wedge.
    const VXRValue base = KVL_CALL(merge_color, primary, accent, 0.5);
    auto left = [&](int k) { return xm + (k % 7) * cw; };
    auto top = [&](int k) { return ym + (k / 7) * rh; };
    // Heat cells.
    for (int k = 0; k < yr::kCells; ++k) {
        // The skip also keeps the table index in range. December's grid can run past the table,
        // but its last day cannot: in 2000, a leap year starting on a Saturday, 31 December has
        // index 6 + 365 = 371, the last of 372.
        if (!in[k]) continue;
        const int i = int(g + k - start);
        const double amount = yr::HeatAmount(events, Num(Elem(counts, i)), busiest, Num(Elem(weights, i)));
        KVL_CALL(draw_set_colour, KVL_CALL(merge_color, primary, base, amount));
        // Both edges are rounded up in the same way, so a cell's right edge meets its neighbour's
        // left edge without a strip of background between them.
        Rect(self, other, std::ceil(left(k)), std::ceil(top(k)), std::ceil(left(k) + cw), std::ceil(top(k) + rh),
             false);
    }
    // Weekdays without school.
    auto bottomOf = [&](int column) {
        // With its fifth cell outside the month, the column ends after four rows. In a 28-day
        // February that starts on a Sunday this holds for all seven columns.
        if (column + 28 < yr::kCells && !in[column + 28]) return ym + sh - sh / 3;
        // Here just the sixth cell is outside, so the column ends one row early.
        if (column + 35 < yr::kCells && !in[column + 35]) return ym + sh - rh;
        return ym + sh;
    };
    KVL_CALL(draw_set_alpha, std::clamp(5 * VIEWS_GLOBAL_NUM(alpha_highlight), 0.0, 1.0));
    KVL_CALL(draw_set_colour, accent);
    const VXRValue off = KVL_GLOBAL(weekday_off_default).Get();
    for (int k = 0; k < 7; ++k) {
        if (!Flag(Elem(off, k))) continue;
        // A column whose first cell belongs to the month before starts one row lower.
        const double t1 = ym + (in[k] ? 0 : rh);
        for (const yr::Stroke& s : yr::HatchColumn(xm + k * cw, cw, t1, bottomOf(k)))
            KVL_CALL(draw_line, s.x0, s.y0, s.x1, s.y1);
    }
    // The alpha stays set until changed; without this the lines, letters and bars below would be
    // as faint as the hatching.
    KVL_CALL(draw_set_alpha, 1.0);
    // Grid lines.
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    // Line k parts columns k - 1 and k. Its top follows the right-hand column, because the first
    // days fill the right end of the first row; its bottom follows the left-hand one, because the
    // last days fill the left end of the last row.
    for (int k = 1; k <= 6; ++k)
        KVL_CALL(draw_line, xm + k * sw / 7, ym + (in[k] ? 0 : rh), xm + k * sw / 7, bottomOf(k - 1));
    const double nextFirst = tavrin::DayOfDate(m == 11 ? year + 1 : year, m == 11 ? 1 : m + 2, 1);
    // The number of the month's days in the fifth row, which is how far the line under that row
    // reaches. April 2024 has g on 31 March and g + 28 on 28 April; 1 May is 3 days later, so the
    // line spans three cells.
    const double n = std::clamp(nextFirst - (g + 28), 0.0, 7.0);
    for (int r = 1; r <= 5; ++r)
        KVL_CALL(draw_line, xm, ym + r * sh / 6, r == 5 ? xm + std::ceil(n) * cw : xm + sw, ym + r * sh / 6);
    // Weekday letters and the month's name.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
    const VXRValue letters = KVL_GLOBAL(weekday_letter).Get();
    for (int k = 0; k < 7; ++k) KVL_CALL(draw_text, xm + k * sw / 7 + cw / 2, ym - e / 2, Elem(letters, k));
    // own counts months from 1, the array of names from 0.
    KVL_CALL(draw_text, xm + sw / 2, std::floor(ym - 1.5 * e), Elem(KVL_GLOBAL(month).Get(), int(own) - 1));
    // Today's wedge.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const double today = VIEWS_GLOBAL_NUM(today);
    // Today can also appear as a grey day in a neighbouring square; the month test keeps the wedge
    // to its own.
    if (today - g >= 0 && today - g < yr::kCells && Month(self, other, today) == own) {
        KVL_CALL(draw_set_colour, accent);
        // The limits of a seventh of the square keep the wedge inside its cell when the row height
        // is large.
        const double s = std::min({2 * e, sw / 7, sh / 7});
        const int t = int(today - g);
        const double X = xm + (t % 7) * cw, Y = ym + (t / 7) * rh;
        KVL_CALL(draw_triangle, X, Y, X + s, Y, X, Y + s, false);
    }
    // Course bars and day numbers.
    const bool bars = Flag(KVL_GLOBAL(show_year_courses).Get()) && fill.Kind() == VALUE_ARRAY;
    const int cap = int(Num(KVL_SELF(max_courses_per_day).Get()));
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    // Two-digit day numbers wider than a cell (large font sizes) are drawn
    // smaller, so neighbouring days stay apart.
    const double numberW = Num(KVL_CALL(string_width, "28"));
    // Cells 30 wide and a number 56 wide give (30 - 2) / 56 = 0.5. The inner max stops the scale
    // from turning negative in cells under two pixels wide.
    const double numberScale = numberW > cw - 2 && numberW > 0 ? std::max(0.0, cw - 2) / numberW : 1.0;
    for (int k = 0; k < yr::kCells; ++k) {
        if (in[k]) {
            if (bars) {
                const VXRValue lanes = Elem(fill, int(g + k - start));
                const double L = left(k), B = ym + (k / 7 + 1) * rh;
                for (int c = 0, lanesN = std::min(cap, Length(lanes)); c < lanesN; ++c) {
                    const VXRValue course = Elem(lanes, c);
                    // A free lane holds -1 and is passed over. c still counts it, so a bar keeps
                    // its height through the week instead of dropping into the gap.
                    if (!Live(self, other, course)) continue;
                    KVL_CALL(draw_set_colour, TAVRIN_FIELD_OR(course, color, 0.0));
                    // Bars stack upward from the cell's bottom: with courseH 6, lane 0 covers B -
                    // 5 to B - 1 and lane 1 covers B - 11 to B - 7.
                    Rect(self, other, std::ceil(L + 1), std::ceil(B + 1 - courseH * (c + 1)), std::ceil(L + cw - 1),
                         std::ceil(B - 1 - courseH * c), false);
                }
                // Without this the day number would take the last bar's colour.
                KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
            }
        } else {
            KVL_CALL(draw_set_colour, 0xC0C0C0);
        }
        const VXRValue day = KVL_CALL(string, KVL_CALL(date_get_day, g + k));
        if (numberScale < 1)
            KVL_CALL(draw_text_transformed, left(k) + cw / 2, top(k) + rh / 2, day, numberScale, numberScale, 0);
        else
            KVL_CALL(draw_text, left(k) + cw / 2, top(k) + rh / 2, day);
        if (!in[k]) KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    }
}

// Needs an existing surface, so KeepPicture has to run before it in the same Draw.
void Rebuild(CInstance* self, CInstance* other) {
    const double sh = Num(KVL_SELF(square_h).Get()), courseH = Num(KVL_SELF(course_h).Get(), 6);
    KVL_SELF(max_courses_per_day) = std::floor(sh / courseH);
    const int year = ShownYear(self, other);
    const double start = Num(KVL_SELF(view_start_date).Get());
    const VXRValue fill = TAVRIN_SELF_OR(calendar_fill, 0.0);
    const VXRValue counts = TAVRIN_SELF_OR(calendar_fill_1, 0.0), weights = TAVRIN_SELF_OR(calendar_fill_2, 0.0);
    // One maximum serves all twelve squares, so equal counts look equal in every month. Days of
    // the neighbouring years at the table's ends are left out.
    double busiest = 0;
    for (int m = 0; m < 12; ++m) {
        const double g = yr::GridStart(year, m + 1), own = Month(self, other, g + 7);
        for (int k = 0; k < yr::kCells; ++k)
            if (Month(self, other, g + k) == own) busiest = std::max(busiest, Num(Elem(counts, int(g + k - start))));
    }
    // Drawing goes to the surface until surface_reset_target; a return in between would send the
    // rest of the frame there as well.
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, KVL_GLOBAL(primary));
    KVL_CALL(draw_set_valign, fa_middle);
    for (int m = 0; m < 12; ++m) DrawSquare(self, other, m, year, busiest, fill, counts, weights);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(surface_reset_target);
    KVL_SELF(update) = false;
}

// Surfaces are volatile and can be lost while the room runs, so their existence is tested at each
// Draw. A new or resized surface has no valid picture, and setting update here makes Rebuild fill
// it before it is shown.
void KeepPicture(CInstance* self, CInstance* other) {
    const double w = Num(KVL_SELF(w).Get()), h = Num(KVL_SELF(header_h).Get()) + Num(KVL_SELF(h).Get());
    const VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    // The index test comes first because Create stores -1, which stands for no surface yet.
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) {
        KVL_SELF(surface) = KVL_CALL(surface_create, std::max(1.0, w), std::max(1.0, h));
        KVL_SELF(update) = true;
    } else if (Num(KVL_CALL(surface_get_width, surface)) != std::floor(w) ||
               Num(KVL_CALL(surface_get_height, surface)) != std::floor(h)) {
        // Surfaces have whole-pixel sizes, hence the floor in the comparison above: against a
        // fractional header_h plus h the sizes would differ at each Draw and force a rebuild every
        // time.
        KVL_CALL(surface_resize, surface, std::max(1.0, w), std::max(1.0, h));
        KVL_SELF(update) = true;
    }
}

// The frame around the shown date's cell, three pixels thick.
void DrawSelection(CInstance* self, CInstance* other, int year) {
    const double date = ViewDate(self, other);
    const int m = int(Month(self, other, date)) - 1;
    const yr::Geometry geo = GeometryOf(self, other);
    const double g = yr::GridStart(year, m + 1);
    // The day of the month counted from 0, plus the cells before the 1st. For 15 January 2024 that
    // is 14 + 1 = 15: row 2, column 1, a Monday.
    const double k = Num(KVL_CALL(date_get_day, date)) - 1 + tavrin::DayOfDate(year, m + 1, 1) - g;
    if (!(k >= 0 && k < yr::kCells)) return;
    const double cw = geo.squareW / 7, rh = geo.squareH / 6;
    const double l = geo.Left(m) + (int(k) % 7) * cw, t = geo.GridTop(m) + (int(k) / 7) * rh;
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    for (int o = -1; o <= 1; ++o)
        Rect(self, other, std::ceil(l) - o, std::ceil(t) - o, std::ceil(l + cw) + o, std::ceil(t + rh) + o, true);
}

}  // namespace

KVL_EVENT(ob_year, Create, 0) {
    KVL_ENTER_EVENT();
    const double e = E(self, other), gap = Gap(self, other);
    KVL_SELF(header_h) = e;
    KVL_SELF(w) = 950.0;
    KVL_SELF(h) = 750.0;
    // Four squares and the three gaps between them fill the width: 4 * (950 / 4 - 0.75 * gap) + 3
    // * gap = 950.
    KVL_SELF(square_w) = 950.0 / 4 - gap * 0.75;
    // Three squares, two gaps and three title bands of 2 * e add up to the height of 750.
    KVL_SELF(square_h) = 750.0 / 3 - gap * 2 / 3 - 2 * e;
    KVL_BUILTIN(x) = 10.0;
    KVL_BUILTIN(y) = e + e;
    KVL_SELF(surface) = -1.0;
    KVL_SELF(update) = true;
    // Has to come before sc_ai_change below, so that the start date exists when that script runs.
    DeriveStart(self, other);
    KVL_SELF(calendar_fill) = 0.0;
    KVL_SELF(show_day_selection) = true;
    KVL_SELF(course_h) = 6.0;
    KVL_SELF(max_courses_per_day) = std::floor(Num(KVL_SELF(square_h).Get()) / 6);
    // Taken before the with loop, inside which id would be the selector's own.
    const VXRValue me = KVL_BUILTIN(id).Get();
    KVL_WITH(double(ob_calendar_course_selector)) KVL_SELF(object) = me;

    KVL_SELF(today_id) = HeaderTextButton(self, other, "Today", "la_9");
    KVL_SELF(back_id) = HeaderPictureButton(self, other, double(assets::sprite::sp_arrow_back), "la_9");
    KVL_SELF(forward_id) = HeaderPictureButton(self, other, double(assets::sprite::sp_arrow_forward), "la_9");
    KVL_SELF(toggle_event_count_id) = HeaderTextButton(self, other, "Events", "la_9");
    KVL_SELF(toggle_skew_id) = HeaderTextButton(self, other, "Skew", "la_9");
    const double boxH = 2 * e - 10, labelW = TextWidth(self, other, "Show courses");
    const VXRValue box = KVL_CALL(instance_create_layer, Num(KVL_BUILTIN(x).Get()) + Num(KVL_SELF(w).Get()),
                                  KVL_BUILTIN(y), "la_9", double(ob_checkbox));
    KVL_WITH(box) {
        KVL_SELF(text) = "Show courses";
        KVL_SELF(h) = boxH;
        KVL_SELF(w) = labelW + boxH + 5;
        KVL_SELF(color) = KVL_GLOBAL(accent).Get();
        KVL_SELF(color_accent) = KVL_GLOBAL(accent).Get();
        KVL_SELF(font) = KVL_GLOBAL(font_button).Get();
        // The box starts from the stored choice; Step copies its value back when change is set.
        KVL_SELF(value) = KVL_GLOBAL(show_year_courses).Get();
    }
    KVL_SELF(show_courses_id) = box;

    const bool events = Text(KVL_GLOBAL(year_display_type).Get()) == "events";
    // Marks the stored mode's button as pressed, so Step treats it like a click and its RadioLook
    // calls show the mode.
    KVL_FIELD(events ? KVL_SELF(toggle_event_count_id).Get() : KVL_SELF(toggle_skew_id).Get(), pressed) = true;
    KVL_CALL_SCRIPT(sc_ai_change, true, true);
    KVL_CALL_SCRIPT(sc_rm_calendar_year_arrange_objects);
    KVL_WITH(double(ob_persistent_events)) {
        if (Flag(TAVRIN_SELF_OR(uninitiated, false))) KVL_SELF(uninitiated) = false;
    }
}

KVL_EVENT(ob_year, Step, 0) {
    KVL_ENTER_EVENT();
    if (DialogOpen(self, other) || InToolbarMenu(self, other)) return;
    const VXRValue today = KVL_SELF(today_id).Get();
    if (Pressed(self, other, today)) {
        // Each branch clears its flag, or the same press would be handled again at the next step.
        KVL_FIELD(today, pressed) = false;
        // The frame stays for show_day_selection_time steps, until Alarm 9 takes it away.
        KVL_BUILTIN_AT(alarm, 9) = KVL_GLOBAL(show_day_selection_time).Get();
        KVL_SELF(show_day_selection) = true;
        SetViewDate(self, other, KVL_GLOBAL(today).Get());
        const double before = Num(KVL_SELF(view_start_date).Get());
        DeriveStart(self, other);
        // Different years have different starts, so an equal start means the same year. The
        // picture is then still valid, since the frame is not part of it, and the rebuild is
        // spared.
        if (Num(KVL_SELF(view_start_date).Get()) != before) {
            KVL_SELF(update) = true;
            KVL_CALL_SCRIPT(sc_ai_change, false, false);
        }
        KVL_CALL_SCRIPT(sc_save_view);
    }
    const VXRValue back = KVL_SELF(back_id).Get();
    if (Pressed(self, other, back)) {
        KVL_FIELD(back, pressed) = false;
        Page(self, other, -1);
    }
    const VXRValue forward = KVL_SELF(forward_id).Get();
    if (Pressed(self, other, forward)) {
        KVL_FIELD(forward, pressed) = false;
        Page(self, other, 1);
    }
    const VXRValue skew = KVL_SELF(toggle_skew_id).Get(), events = KVL_SELF(toggle_event_count_id).Get();
    if (Pressed(self, other, skew)) {
        KVL_FIELD(skew, pressed) = false;
        // DrawSquare tests for "events" alone; this value, like anything else, makes it paint the
        // weights.
        KVL_GLOBAL(year_display_type) = "skew";
        RadioLook(self, other, skew, true);
        RadioLook(self, other, events, false);
        KVL_SELF(update) = true;
    }
    if (Pressed(self, other, events)) {
        KVL_FIELD(events, pressed) = false;
        KVL_GLOBAL(year_display_type) = "events";
        RadioLook(self, other, events, true);
        RadioLook(self, other, skew, false);
        KVL_SELF(update) = true;
    }
    const VXRValue box = KVL_SELF(show_courses_id).Get();
    if (Live(self, other, box) && Flag(TAVRIN_FIELD_OR(box, change, false))) {
        KVL_FIELD(box, change) = false;
        // Kept in a global, the choice outlasts the checkbox, and DrawSquare reads it from there.
        KVL_GLOBAL(show_year_courses) = KVL_FIELD(box, value).Get();
        KVL_SELF(update) = true;
    }
}

// Set by Page and by the Today button. No update is needed, because Draw puts the frame over the
// finished picture.
KVL_EVENT(ob_year, Alarm, 9) {
    KVL_ENTER_EVENT();
    KVL_SELF(show_day_selection) = false;
}

// Mouse event 60 is the wheel turned up: one year back.
KVL_EVENT(ob_year, Mouse, 60) {
    KVL_ENTER_EVENT();
    Wheel(self, other, -1);
}

// Mouse event 61 is the wheel turned down: one year forward.
KVL_EVENT(ob_year, Mouse, 61) {
    KVL_ENTER_EVENT();
    Wheel(self, other, 1);
}

// A click on a month's title opens that month; on a day, the month room at
// that day (recorded in the view file).
KVL_EVENT(ob_year, Other, 21) {
    KVL_ENTER_EVENT();
    const yr::Hit hit =
        yr::HitTest(GeometryOf(self, other), Num(KVL_BUILTIN(mouse_x).Get()), Num(KVL_BUILTIN(mouse_y).Get()));
    if (hit.month < 0) return;
    // Read before SetViewDate: afterwards ShownYear would follow the clicked date, which can lie
    // in another year.
    const int year = ShownYear(self, other);
    KVL_CALL_SCRIPT(sc_save_ccs);
    if (hit.title) {
        SetViewDate(self, other, tavrin::DayOfDate(year, hit.month + 1, 1));
        KVL_CALL(room_goto, double(assets::room::rm_month));
        return;
    }
    // Grey cells count too: cell 0 of January 2024 is 31 December 2023 and leads to December.
    SetViewDate(self, other, yr::GridStart(year, hit.month + 1) + hit.cell);
    KVL_WITH(double(ob_persistent)) {
        KVL_SELF(view_room) = double(assets::room::rm_month);
        // room_goto does not end the event, so sc_save_view below still runs, with the date and
        // view_room both set.
        KVL_CALL(room_goto, KVL_SELF(view_room));
        break;
    }
    KVL_CALL_SCRIPT(sc_save_view);
}

KVL_EVENT(ob_year, Draw, 0) {
    KVL_ENTER_EVENT();
    KeepPicture(self, other);
    // Rebuild sets just the vertical alignment itself, so the centring of its letters, names and
    // numbers comes from here.
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    if (Flag(KVL_SELF(update).Get())) Rebuild(self, other);
    // Rebuild leaves left and top alignment behind; the year beside the forward button needs the
    // middle one.
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    const double x = Num(KVL_BUILTIN(x).Get()), y = Num(KVL_BUILTIN(y).Get());
    KVL_CALL(draw_surface, KVL_SELF(surface), x, y - Num(KVL_SELF(header_h).Get()));
    const int year = ShownYear(self, other);
    const VXRValue forward = KVL_SELF(forward_id).Get(), today = KVL_SELF(today_id).Get();
    const VXRValue events = KVL_SELF(toggle_event_count_id).Get();
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    KVL_CALL(draw_set_alpha, 1.0);
    KVL_CALL(draw_text, VIEWS_NUM(forward, x, 0) + VIEWS_NUM(forward, w, 0) + 5,
             VIEWS_NUM(forward, y, 0) + VIEWS_NUM(forward, h, 0) / 2, KVL_CALL(string, double(year)));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    // The text is left-aligned, so it is moved left by its own width plus 5 to end just before the
    // Events button. font_button has to be set by now, as the width is measured in it.
    KVL_CALL(draw_text, VIEWS_NUM(events, x, 0) - Num(KVL_CALL(string_width, "Heat Map:")) - 5,
             VIEWS_NUM(events, y, 0) + VIEWS_NUM(today, h, 0) / 2, "Heat Map:");
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    if (Flag(KVL_SELF(show_day_selection).Get())) DrawSelection(self, other, year);
}

KVL_EVENT(ob_year, Destroy, 0) {
    KVL_ENTER_EVENT();
    // A surface is not released along with the instance that holds its index.
    FreeSurface(self, other);
}
