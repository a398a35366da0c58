// The Schedule tab's drawer: every student with items on the shown day gets
// a band over the student's shown hours (name, hatched time without school,
// hour axis, separator), each item a block placed by its times (arrows for
// events that run past the band, a tinted done share for course items),
// then the one-pixel gaps between blocks, the block under the pointer for
// the tooltip and, on today, the current-time marks.
//
// The panel redraws every frame while the pointer rests on it, so what the
// rows and the placement give is kept between redraws: the items as read,
// each block's rectangle, clipped title and its place, each band's hatching
// and axis. It is made again when the rows are read again or anything the
// placement uses changes (the shown day, the scroll offset, the size, the
// line heights, the fonts). A redraw then draws only what reaches the
// panel's surface, in the same order as ever, so the picture is the same.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/dashboard/dashboard_shared.h"
#include "app/dashboard/schedule_layout.h"
#include "app/text/font_measure.h"
#include "app/text/script_text.h"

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

// One row of today_array as the placement and the drawing read it.
struct RowFacts {
    ScheduleItem item;
    double colour = 0;
    std::string title;
    double startDate = 0, endDate = 0;  // kinds 1 and 2: the list's dates
    double done = 0;                    // kind 0: the share of tasks done
};

RowFacts FactsOf(CInstance* self, CInstance* other, const VXRValue& row) {
    RowFacts f;
    const VXRValue list = Elem(row, 5);
    ScheduleItem& it = f.item;
    it.student = int(Num(Elem(row, 0)));
    it.kind = int(Num(Elem(row, 4)));
    f.colour = Elem(row, 3).AsReal();
    if (it.kind == 0) {
        it.hasTimes = Num(KVL_CALL(ds_list_size, list)) >= 14;
        if (it.hasTimes) {
            it.start = ListNum(self, other, list, 12);
            it.end = ListNum(self, other, list, 13);
        }
        f.title = Text(KVL_CALL(string, KVL_CALL(ds_list_find_value, list, 0)));
        const VXRValue flags = Elem(row, 7);
        int done = 0;
        for (int i = 0, n = Length(flags); i < n; ++i) done += Flag(Elem(flags, i)) ? 1 : 0;
        f.done = Length(flags) > 0 ? double(done) / Length(flags) : 0;
    } else {
        it.startDate = ListNum(self, other, list, 0);
        it.endDate = ListNum(self, other, list, 1);
        it.startTime = ListNum(self, other, list, 2);
        it.endTime = ListNum(self, other, list, 3);
        f.startDate = it.startDate;
        f.endDate = it.endDate;
        f.title = Text(KVL_CALL(string, KVL_CALL(ds_list_find_value, list, 4)));
    }
    return f;
}

// A block as drawn: its rectangle, arrows, the title clipped to it and where
// the title stands, the width of the tinted done share (course items).
struct DrawnBlock {
    Block k;
    bool left = false, right = false;
    std::string shown;
    double textX = 0;
    double tintWidth = 0;
};

// A student's band as drawn; its blocks are blocks[first, end).
struct DrawnBand {
    int student = 0;
    double rs = 0, re = 0, top = 0, bottom = 0;
    bool last = false;
    std::vector<Line> hatch;
    std::vector<AxisTick> ticks;
    size_t first = 0, end = 0;
    double reachTop = 0, reachBottom = 0;  // every pixel the band's own drawing may touch
};

// What the rows give, read once per reading of the rows.
struct DataKey {
    double panel = -1;
    uint64_t generation = 0;
    const void* rows = nullptr;
    const void* settings = nullptr;
    int count = -1;
    bool operator==(const DataKey&) const = default;
};

// What the placement and the clipping read besides the rows.
struct LayoutKey {
    double y0 = 0, w = 0, day = 0, e = 0, half = 0, mid = 0, fontMain = 0;
    double schoolStart = 0, schoolEnd = 0;
    std::vector<double> breaks, flags;  // the account's defaults
    bool operator==(const LayoutKey&) const = default;
};

struct Picture {
    DataKey data;
    bool dataRead = false;
    std::vector<RowFacts> facts;
    std::vector<std::vector<double>> settings;  // student, school start, school end, then the breaks
    std::vector<std::vector<double>> weekdayFlags;
    bool layoutMade = false;
    LayoutKey layout;
    std::vector<DrawnBlock> blocks;
    std::vector<DrawnBand> bands;
    double endY = 0;
};

// Kept for the process: the memory it holds comes from the runtime's
// allocator, gone before static objects are destroyed.
Picture& Kept() {
    static Picture* picture = new Picture();
    return *picture;
}

std::vector<double> Numbers(const VXRValue& list) {
    std::vector<double> out;
    for (int i = 0, n = Length(list); i < n; ++i) out.push_back(Num(Elem(list, i)));
    return out;
}

std::vector<double> Truths(const VXRValue& list) {
    std::vector<double> out;
    for (int i = 0, n = Length(list); i < n; ++i) out.push_back(Flag(Elem(list, i)) ? 1 : 0);
    return out;
}

void ReadRows(CInstance* self, CInstance* other, Picture& p, const VXRValue& rows, const VXRValue& settings) {
    p.facts.clear();
    for (int r = 0, n = Length(rows); r < n; ++r) p.facts.push_back(FactsOf(self, other, Elem(rows, r)));
    p.settings.clear();
    p.weekdayFlags.clear();
    for (int i = 0, n = Length(settings); i < n; ++i) {
        const VXRValue s = Elem(settings, i);
        std::vector<double> entry{Num(Elem(s, 0)), Num(Elem(s, 3)), Num(Elem(s, 4))};
        for (double b : Numbers(Elem(s, 1))) entry.push_back(b);
        p.settings.push_back(std::move(entry));
        p.weekdayFlags.push_back(Truths(Elem(s, 2)));
    }
}

// Placement, clipping and the bands' hatching and axes.
void Lay(CInstance* self, CInstance* other, Picture& p, const LayoutKey& key) {
    const double w = key.w, day = key.day;
    std::vector<ScheduleItem> items;
    items.reserve(p.facts.size());
    for (const RowFacts& f : p.facts) items.push_back(f.item);
    std::vector<SchoolHours> hours;
    for (const std::vector<double>& s : p.settings) hours.push_back(SchoolHours{int(s[0]), s[1], s[2]});
    double y = key.y0;
    const std::vector<Block> placed = PlaceBlocks(items, hours, day, ScheduleUnits{key.e, key.half, key.mid, w},
                                                  SchoolHours{-1, key.schoolStart, key.schoolEnd}, &y);
    VXRValue area = kvl::Array{};
    for (size_t r = 0; r < placed.size(); ++r) {
        const Block& k = placed[r];
        area(int(r)) = kvl::Array{k.left, k.top, k.right, k.bottom, k.start, k.end, k.rs, k.re, double(k.row)};
    }
    KVL_SELF(area_drawn) = area;

    // Titles are measured in the blocks' font, as string_width measures.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    tavrin::text::FontMeasure measure;
    p.blocks.clear();
    p.bands.clear();
    for (size_t r = 0; r < placed.size(); ++r) {
        const Block& k = placed[r];
        const RowFacts& f = p.facts[r];
        DrawnBlock d;
        d.k = k;
        if (f.item.kind != 0) {
            d.left = !(f.startDate == day && k.start >= k.rs);
            d.right = !(f.endDate == day && k.end <= k.re);
        }
        const std::u32string title = tavrin::text::FromUtf8(f.title);
        const size_t keep = tavrin::text::ClipLength(title, k.right - k.left - 22, measure);
        d.shown = keep == title.size() ? f.title : tavrin::text::ToUtf8(std::u32string_view(title).substr(0, keep));
        d.textX = k.left + 11;
        if (d.left || d.right)
            d.textX = Clamp(k.left + 11, 3,
                            k.right - KVL_CALL(string_width, tavrin::text::TextValue(d.shown)).AsReal() - 11);
        if (f.item.kind == 0) d.tintWidth = std::floor((k.right - k.left) * f.done + 1);
        p.blocks.push_back(std::move(d));
    }

    const double label = KVL_CALL(string_width, " 12AM ").AsReal();
    const int weekday = placed.empty() ? 0 : int(Num(KVL_CALL(date_get_weekday, day)));
    const double e = key.e, half = key.half, mid = key.mid;
    const double reach = 3 * e + 20;  // a text's height, and more, past its line
    // A student without a school day of its own keeps the one before.
    std::vector<double> breaks = key.breaks, flags = key.flags;
    double schoolStart = key.schoolStart, schoolEnd = key.schoolEnd;
    for (size_t r = 0; r < placed.size();) {
        DrawnBand b;
        b.student = p.facts[r].item.student;
        for (size_t i = 0; i < p.settings.size(); ++i) {
            if (int(p.settings[i][0]) != b.student) continue;
            schoolStart = p.settings[i][1];
            schoolEnd = p.settings[i][2];
            breaks.assign(p.settings[i].begin() + 3, p.settings[i].end());
            flags = p.weekdayFlags[i];
            break;
        }
        b.rs = placed[r].rs;
        b.re = placed[r].re;
        b.top = placed[r].top;
        b.bottom = placed[r].bottom;
        b.first = r;
        size_t q = r;
        for (; q < placed.size() && p.facts[q].item.student == b.student; ++q) b.bottom = std::max(b.bottom, placed[q].bottom);
        b.end = q;
        b.last = q == placed.size();
        std::vector<std::pair<double, double>> segments;  // left x, width
        if (weekday >= 0 && size_t(weekday) < flags.size() && flags[size_t(weekday)] > 0.5) {
            segments.emplace_back(0, w);
        } else {
            const double dw = w / ((b.re - b.rs) / 1440), o = std::ceil(b.rs / 1440 * dw) + 2;
            for (const auto& [a, z] : SchoolGaps(schoolStart, schoolEnd, breaks, b.re))
                segments.emplace_back(dw * a / 1440 - o, dw * (z - a) / 1440);
        }
        for (const auto& [x, sw] : segments)
            for (const Line& l : HatchLines(x, sw, b.top, b.bottom, w)) b.hatch.push_back(l);
        b.ticks = AxisTicks(b.rs, b.re, w, label);
        b.reachTop = b.top - e - 5 - reach;
        b.reachBottom = std::floor(b.bottom + mid / 2) + e + half + 3 + reach;
        for (const Line& l : b.hatch) {
            b.reachTop = std::min({b.reachTop, l.y1 - 1, l.y2 - 1});
            b.reachBottom = std::max({b.reachBottom, l.y1 + 1, l.y2 + 1});
        }
        p.bands.push_back(std::move(b));
        r = q;
    }
    p.endY = y;
    for (const Block& k : placed) p.endY = std::max(p.endY, k.bottom);
}

bool Reaches(double top, double bottom, double h) { return bottom >= 0 && top <= h; }

// The band of one student: name, hatching, cover below, separator, hour
// axis. Only the cover is drawn when the rest misses the surface.
void DrawBand(CInstance* self, CInstance* other, const DrawnBand& b, bool seen) {
    const double w = LAYOUT_SELF(w), h = LAYOUT_SELF(h), e = E(self), half = HalfE(self), mid = Mid(self);
    if (!seen) {
        KVL_CALL(draw_set_alpha, 1);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
        if (b.bottom <= h) KVL_CALL(draw_rectangle, 0, b.bottom, w, h, false);
        return;
    }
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
    for (const Line& l : b.hatch) KVL_CALL(draw_line, l.x1, l.y1, l.x2, l.y2);
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, 0, b.bottom, w, h, false);

    if (!b.last) {
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        const double y = std::floor(b.bottom + mid / 2) + e + half;
        KVL_CALL(draw_line_width, 2 * mid, y, w - 2 * mid, y, 3);
    }

    KVL_CALL(draw_set_colour, KVL_CALL(merge_color, KVL_GLOBAL(primary_inverse), KVL_GLOBAL(primary), 0.5));
    for (const AxisTick& t : b.ticks) {
        KVL_CALL(draw_line, t.x, b.bottom, t.x, b.bottom + half);
        KVL_CALL(draw_set_halign, t.align < 0 ? fa_left : (t.align > 0 ? fa_right : fa_center));
        KVL_CALL(draw_text, t.x, b.bottom + half, KVL_CALL_SCRIPT(sc_time_to_text, t.minute));
        KVL_CALL(draw_set_halign, fa_left);
    }
}

// The block as drawn, its done share tinted through a surface of the
// share's width.
void DrawBlock(CInstance* self, CInstance* other, const DrawnBlock& d, double colour, bool course) {
    const double e = E(self), m = HalfE(self);
    const double L = d.k.left, T = d.k.top, R = d.k.right, B = d.k.bottom;
    KVL_CALL(draw_set_colour, colour);
    if (d.left) KVL_CALL(draw_triangle, L, T + m, L + m, T, L + m, B, false);
    if (d.right) KVL_CALL(draw_triangle, R, T + m, R - m, T, R - m, B, false);
    KVL_CALL(draw_rectangle, d.left ? L + m : L, T, d.right ? R - m : R, B, false);

    KVL_CALL(draw_set_colour, tavrin::text::TextColorFor(colour, Flag(KVL_GLOBAL(dark_mode).Get()),
                                                         Num(KVL_GLOBAL(primary).Get()),
                                                         Num(KVL_GLOBAL(primary_inverse).Get())));
    const VXRValue shown = tavrin::text::TextValue(d.shown);
    KVL_CALL(draw_text, d.textX, T, shown);
    if (!course || d.tintWidth <= 1) return;
    const VXRValue surface = KVL_CALL(surface_create, d.tintWidth, e + 1);
    KVL_CALL(surface_set_target, surface);
    KVL_CALL(draw_clear, KVL_CALL(merge_color, KVL_GLOBAL(primary), colour, KVL_GLOBAL(alpha_highlight)));
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_text, 11, 0, shown);
    KVL_CALL(surface_reset_target);
    KVL_CALL(draw_surface, surface, L, T);
    KVL_CALL(surface_free, surface);
}

}  // namespace

// (panel, start y) The Schedule tab's content; the y below it.
KVL_SCRIPT(sc_draw_dashboard_today) {
    KVL_ENTER_SCRIPT();
    const double y0 = Num(KVL_ARG(1));
    KVL_SELF(tooltip_array) = -1.0;
    const VXRValue rows = TAVRIN_SELF_OR(today_array, kvl::Array{});
    const VXRValue settings = TAVRIN_SELF_OR(settings_array, kvl::Array{});
    const VXRValue dashboard = KVL_CALL(instance_find, double(assets::object::ob_dashboard), 0);
    const double day = Live(self, other, dashboard) ? Num(TAVRIN_FIELD_OR(dashboard, date_showing, 0.0)) : 0;
    const double w = LAYOUT_SELF(w), h = LAYOUT_SELF(h), e = E(self);

    Picture& p = Kept();
    const DataKey data{KVL_BUILTIN(id).AsReal(), TodayDataGeneration(),
                       rows.Kind() == VALUE_ARRAY ? static_cast<const void*>(rows.pRefArray) : nullptr,
                       settings.Kind() == VALUE_ARRAY ? static_cast<const void*>(settings.pRefArray) : nullptr,
                       Length(rows)};
    if (!p.dataRead || !(p.data == data)) {
        ReadRows(self, other, p, rows, settings);
        p.data = data;
        p.dataRead = true;
        p.layoutMade = false;
    }
    LayoutKey layout{y0,
                     w,
                     day,
                     e,
                     HalfE(self),
                     Mid(self),
                     Num(KVL_GLOBAL(font_main).Get()),
                     LAYOUT_GLOBAL(school_start_time_default),
                     LAYOUT_GLOBAL(school_end_time_default),
                     Numbers(KVL_GLOBAL(breaks).Get()),
                     Truths(KVL_GLOBAL(weekday_off_default).Get())};
    if (!p.layoutMade || !(p.layout == layout)) {
        Lay(self, other, p, layout);
        p.layout = std::move(layout);
        p.layoutMade = true;
    }

    // Drawing: what reaches the surface.
    if (!p.blocks.empty()) {
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_CALL(draw_set_halign, fa_left);
    }
    const double reach = 3 * e + 20;
    std::vector<bool> seen(p.bands.size());
    for (size_t i = 0; i < p.bands.size(); ++i) {
        const DrawnBand& b = p.bands[i];
        seen[i] = Reaches(b.reachTop, b.reachBottom, h);
        DrawBand(self, other, b, seen[i]);
        if (!seen[i]) continue;
        for (size_t r = b.first; r < b.end; ++r) {
            const DrawnBlock& d = p.blocks[r];
            if (!Reaches(d.k.top - reach, d.k.bottom + reach, h)) continue;
            DrawBlock(self, other, d, p.facts[r].colour, p.facts[r].item.kind == 0);
        }
    }

    // Gaps, the hovered block, the marks.
    const double px = KVL_BUILTIN(x).AsReal(), py = KVL_BUILTIN(y).AsReal();
    const double mx = Num(KVL_BUILTIN(mouse_x).Get()), my = Num(KVL_BUILTIN(mouse_y).Get());
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    int hovered = -1;
    for (const DrawnBlock& d : p.blocks) {
        const Block& k = d.k;
        if (k.right < w && Reaches(k.top - 1, k.bottom, h)) KVL_CALL(draw_line, k.right, k.top - 1, k.right, k.bottom);
        if (mx >= px + k.left && mx <= px + k.right && my >= py + k.top && my <= py + k.bottom) hovered = k.row;
    }
    if (hovered >= 0) KVL_SELF(tooltip_array) = Elem(rows, hovered);
    if (day == Num(KVL_GLOBAL(today).Get())) {
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        const VXRValue now = KVL_CALL(date_current_datetime);
        const double minute = Num(KVL_CALL(date_get_hour, now)) * 60 + Num(KVL_CALL(date_get_minute, now)) +
                              Num(KVL_CALL(date_get_second, now)) / 60;
        for (size_t i = 0; i < p.bands.size(); ++i) {
            if (!seen[i]) continue;
            const DrawnBand& b = p.bands[i];
            const double x = std::floor(w * (minute - b.rs) / (b.re - b.rs)), bottom = b.bottom - 5;
            KVL_CALL(draw_line_width, x, b.top - 5, x, bottom + 6, 2);
            KVL_CALL(draw_triangle, x - e / 2, bottom + 5 + e, x + e / 2, bottom + 5 + e, x, bottom + 5, false);
        }
    }
    if (p.endY == y0) KVL_CALL_SCRIPT(sc_draw_dashboard_nothing);
    KVL_RETURN(p.endY + e + 5);
}
