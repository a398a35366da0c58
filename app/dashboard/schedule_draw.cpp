// The Schedule tab's drawer: every student with items on the shown day gets
// a band over the student's shown hours (name, hatched time without school,
// hour axis, separator), each item a block placed by its times (arrows for
// events that run past the band, a tinted done share for course items),
// then the one-pixel gaps between blocks, the block under the pointer for
// the tooltip and, on today, the current-time marks.
#include <cmath>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/dashboard/dashboard_shared.h"
#include "app/dashboard/schedule_layout.h"

namespace {

using namespace tavrin::dashboard;
using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Num;
using tavrin::windows::Text;

double ListNum(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& list, int i) {
    return Num(KVL_CALL(ds_list_find_value, list, i));
}

// The items of today_array as the placement reads them.
std::vector<ScheduleItem> Items(CInstance* self, CInstance* other, const VXRValue& rows) {
    std::vector<ScheduleItem> items;
    for (int r = 0, n = Length(rows); r < n; ++r) {
        const VXRValue row = Elem(rows, r), list = Elem(row, 5);
        ScheduleItem it;
        it.student = int(Num(Elem(row, 0)));
        it.kind = int(Num(Elem(row, 4)));
        if (it.kind == 0) {
            it.hasTimes = Num(KVL_CALL(ds_list_size, list)) >= 14;
            if (it.hasTimes) {
                it.start = ListNum(self, other, list, 12);
                it.end = ListNum(self, other, list, 13);
            }
        } else {
            it.startDate = ListNum(self, other, list, 0);
            it.endDate = ListNum(self, other, list, 1);
            it.startTime = ListNum(self, other, list, 2);
            it.endTime = ListNum(self, other, list, 3);
        }
        items.push_back(it);
    }
    return items;
}

struct Band {
    VXRValue breaks, flags;
    double schoolStart = 0, schoolEnd = 0;
    double rs = 0, re = 0, top = 0, bottom = 0;
    int student = 0;
    bool last = false;
};

struct Mark {
    double x, top, bottom;
};

// The band of one student: name, hatching, cover below, mark, separator,
// hour axis.
void DrawBand(CInstance* self, CInstance* other, const Band& b, double day, std::vector<Mark>& marks) {
    const double w = LAYOUT_SELF(w), h = LAYOUT_SELF(h), e = E(self), half = HalfE(self), mid = Mid(self);
    const VXRValue panel = KVL_CALL(instance_find, double(assets::object::ob_calendar_course_selector), 0);
    const VXRValue record = Live(self, other, panel) ? Elem(Elem(TAVRIN_FIELD_OR(panel, list, kvl::Array{}), b.student), 2)
                                                     : VXRValue();
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    if (Live(self, other, record))
        KVL_CALL(draw_text, std::floor(w / 2), std::floor(b.top - e - 5), TAVRIN_FIELD_OR(record, name, ""));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_halign, fa_left);

    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    KVL_CALL(draw_set_alpha, Clamp(LAYOUT_GLOBAL(alpha_highlight) * 5, 0, 1));
    std::vector<std::pair<double, double>> segments;  // left x, width
    const int weekday = int(Num(KVL_CALL(date_get_weekday, day)));
    if (Flag(Elem(b.flags, weekday))) {
        segments.emplace_back(0, w);
    } else {
        const double dw = w / ((b.re - b.rs) / 1440), o = std::ceil(b.rs / 1440 * dw) + 2;
        std::vector<double> breaks;
        for (int i = 0, n = Length(b.breaks); i < n; ++i) breaks.push_back(Num(Elem(b.breaks, i)));
        for (const auto& [a, z] : SchoolGaps(b.schoolStart, b.schoolEnd, breaks, b.re))
            segments.emplace_back(dw * a / 1440 - o, dw * (z - a) / 1440);
    }
    for (const auto& [x, sw] : segments)
        for (const Line& l : HatchLines(x, sw, b.top, b.bottom, w)) KVL_CALL(draw_line, l.x1, l.y1, l.x2, l.y2);
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, 0, b.bottom, w, h, false);

    const VXRValue now = KVL_CALL(date_current_datetime);
    const double minute = Num(KVL_CALL(date_get_hour, now)) * 60 + Num(KVL_CALL(date_get_minute, now)) +
                          Num(KVL_CALL(date_get_second, now)) / 60;
    marks.push_back(Mark{std::floor(w * (minute - b.rs) / (b.re - b.rs)), b.top, b.bottom - 5});

    if (!b.last) {
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        const double y = std::floor(b.bottom + mid / 2) + e + half;
        KVL_CALL(draw_line_width, 2 * mid, y, w - 2 * mid, y, 3);
    }

    KVL_CALL(draw_set_colour, KVL_CALL(merge_color, KVL_GLOBAL(primary_inverse), KVL_GLOBAL(primary), 0.5));
    const double label = KVL_CALL(string_width, " 12AM ").AsReal();
    for (const AxisTick& t : AxisTicks(b.rs, b.re, w, label)) {
        KVL_CALL(draw_line, t.x, b.bottom, t.x, b.bottom + half);
        KVL_CALL(draw_set_halign, t.align < 0 ? fa_left : (t.align > 0 ? fa_right : fa_center));
        KVL_CALL(draw_text, t.x, b.bottom + half, KVL_CALL_SCRIPT(sc_time_to_text, t.minute));
        KVL_CALL(draw_set_halign, fa_left);
    }
}

// The block of row r.
void DrawBlock(CInstance* self, CInstance* other, const VXRValue& row, const Block& k, double day,
               std::vector<VXRValue>& surfaces) {
    const double e = E(self), m = HalfE(self);
    const VXRValue colour = Elem(row, 3), list = Elem(row, 5);
    const int kind = int(Num(Elem(row, 4)));
    bool left = false, right = false;
    VXRValue text;
    if (kind == 0) {
        text = KVL_CALL(ds_list_find_value, list, 0);
    } else {
        left = !(ListNum(self, other, list, 0) == day && k.start >= k.rs);
        right = !(ListNum(self, other, list, 1) == day && k.end <= k.re);
        text = KVL_CALL(ds_list_find_value, list, 4);
    }
    const double L = k.left, T = k.top, R = k.right, B = k.bottom;
    KVL_CALL(draw_set_colour, colour);
    if (left) KVL_CALL(draw_triangle, L, T + m, L + m, T, L + m, B, false);
    if (right) KVL_CALL(draw_triangle, R, T + m, R - m, T, R - m, B, false);
    KVL_CALL(draw_rectangle, left ? L + m : L, T, right ? R - m : R, B, false);

    KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, colour));
    const VXRValue shown = KVL_CALL_SCRIPT(sc_text_clip, KVL_CALL(string, text), R - L - 22);
    const double x = left || right ? Clamp(L + 11, 3, R - KVL_CALL(string_width, shown).AsReal() - 11) : L + 11;
    KVL_CALL(draw_text, x, T, shown);
    if (kind != 0) return;
    const VXRValue flags = Elem(row, 7);
    int done = 0;
    for (int i = 0, n = Length(flags); i < n; ++i) done += Flag(Elem(flags, i)) ? 1 : 0;
    const double fraction = Length(flags) > 0 ? double(done) / Length(flags) : 0;
    const double sw = std::floor((R - L) * fraction + 1);
    const VXRValue surface = KVL_CALL(surface_create, sw, e + 1);
    surfaces.push_back(surface);
    KVL_CALL(surface_set_target, surface);
    KVL_CALL(draw_clear, KVL_CALL(merge_color, KVL_GLOBAL(primary), colour, KVL_GLOBAL(alpha_highlight)));
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_text, 11, 0, shown);
    KVL_CALL(surface_reset_target);
    if (sw > 1) KVL_CALL(draw_surface, surface, L, T);
}

}  // namespace

// (panel, start y) The Schedule tab's content; the y below it.
KVL_SCRIPT(sc_draw_dashboard_today) {
    KVL_ENTER_SCRIPT();
    const double y0 = Num(KVL_ARG(1));
    double y = y0;
    KVL_SELF(tooltip_array) = -1.0;
    const VXRValue rows = TAVRIN_SELF_OR(today_array, kvl::Array{});
    const VXRValue settings = TAVRIN_SELF_OR(settings_array, kvl::Array{});
    const VXRValue dashboard = KVL_CALL(instance_find, double(assets::object::ob_dashboard), 0);
    const double day = Live(self, other, dashboard) ? Num(TAVRIN_FIELD_OR(dashboard, date_showing, 0.0)) : 0;
    const double w = LAYOUT_SELF(w), e = E(self);

    // Placement.
    const std::vector<ScheduleItem> items = Items(self, other, rows);
    std::vector<SchoolHours> hours;
    for (int i = 0, n = Length(settings); i < n; ++i) {
        const VXRValue s = Elem(settings, i);
        hours.push_back(SchoolHours{int(Num(Elem(s, 0))), Num(Elem(s, 3)), Num(Elem(s, 4))});
    }
    const SchoolHours defaults{-1, LAYOUT_GLOBAL(school_start_time_default), LAYOUT_GLOBAL(school_end_time_default)};
    const std::vector<Block> blocks =
        PlaceBlocks(items, hours, day, ScheduleUnits{e, HalfE(self), Mid(self), w}, defaults, &y);
    VXRValue area = kvl::Array{};
    for (size_t r = 0; r < blocks.size(); ++r) {
        const Block& k = blocks[r];
        area(int(r)) = kvl::Array{k.left, k.top, k.right, k.bottom, k.start, k.end, k.rs, k.re, double(k.row)};
    }
    KVL_SELF(area_drawn) = area;

    // Drawing.
    Band band;
    band.breaks = KVL_GLOBAL(breaks).Get();
    band.flags = KVL_GLOBAL(weekday_off_default).Get();
    band.schoolStart = defaults.start;
    band.schoolEnd = defaults.end;
    std::vector<Mark> marks;
    std::vector<VXRValue> surfaces;
    for (size_t r = 0; r < blocks.size(); ++r) {
        if (r == 0 || items[r].student != items[r - 1].student) {
            band.student = items[r].student;
            for (int i = 0, n = Length(settings); i < n; ++i) {
                const VXRValue s = Elem(settings, i);
                if (int(Num(Elem(s, 0))) != band.student) continue;
                band.breaks = Elem(s, 1);
                band.flags = Elem(s, 2);
                band.schoolStart = Num(Elem(s, 3));
                band.schoolEnd = Num(Elem(s, 4));
                break;
            }
            band.rs = blocks[r].rs;
            band.re = blocks[r].re;
            band.top = blocks[r].top;
            band.bottom = blocks[r].bottom;
            size_t q = r;
            for (; q < blocks.size() && items[q].student == band.student; ++q)
                band.bottom = std::max(band.bottom, blocks[q].bottom);
            band.last = q == blocks.size();
            DrawBand(self, other, band, day, marks);
        }
        DrawBlock(self, other, Elem(rows, int(r)), blocks[r], day, surfaces);
    }

    // Gaps, the hovered block, the marks.
    const double px = KVL_BUILTIN(x).AsReal(), py = KVL_BUILTIN(y).AsReal();
    const double mx = Num(KVL_BUILTIN(mouse_x).Get()), my = Num(KVL_BUILTIN(mouse_y).Get());
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    for (const Block& k : blocks) {
        if (k.right < w) KVL_CALL(draw_line, k.right, k.top - 1, k.right, k.bottom);
        if (mx >= px + k.left && mx <= px + k.right && my >= py + k.top && my <= py + k.bottom)
            KVL_SELF(tooltip_array) = Elem(rows, k.row);
    }
    if (day == Num(KVL_GLOBAL(today).Get())) {
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        for (const Mark& m : marks) {
            KVL_CALL(draw_line_width, m.x, m.top - 5, m.x, m.bottom + 6, 2);
            KVL_CALL(draw_triangle, m.x - e / 2, m.bottom + 5 + e, m.x + e / 2, m.bottom + 5 + e, m.x, m.bottom + 5,
                     false);
        }
    }
    for (const VXRValue& s : surfaces) KVL_CALL(surface_free, s);
    for (const Block& k : blocks) y = std::max(y, k.bottom);
    if (y == y0) KVL_CALL_SCRIPT(sc_draw_dashboard_nothing);
    KVL_RETURN(y + e + 5);
}
