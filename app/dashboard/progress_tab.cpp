// The Progress tab: per course of every shown student, its span in days,
// its time-weighted done share and the days up to which its work is done
// (the builder); the timeline of each student with its overall band and its
// course bars packed into lanes (the drawer); a course's dates on hover.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/dashboard/tab_figures.h"
#include "app/dashboard/tabs_shared.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"

namespace {

using namespace tavrin::dashboard;
using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Num;
using tavrin::windows::Text;

// Whether every flag of a task-flag list text is true (no flags: done): the
// text read into a list of its own, tested and let go, item by item.
bool AllTicked(CInstance* self, CInstance* other, const tavrin::Cell& flags) {
    const VXRValue list = tavrin::ArrayOfListText(self, other, tavrin::TextOrEmpty(flags));
    bool all = true;
    for (int i = 0, n = Length(list); i < n && all; ++i) all = Flag(Elem(list, i));
    return all;
}

struct Rect {
    double left, top, right, bottom;
    int row;  // -1 for an overall band
};

// rectangle_in_rectangle's answer as a truth: any overlap, shared edges
// included.
bool Touches(const Rect& a, const Rect& b) {
    return std::min(a.left, a.right) <= std::max(b.left, b.right) &&
           std::max(a.left, a.right) >= std::min(b.left, b.right) &&
           std::min(a.top, a.bottom) <= std::max(b.top, b.bottom) &&
           std::max(a.top, a.bottom) >= std::min(b.top, b.bottom);
}

// A text drawn in a second colour over a fill: a surface w x h cleared to
// fill, the text at (tx, ty) in the fill's text colour, drawn at (x, y)
// when wider than one pixel. The surface is kept for freeing.
void FillWithText(CInstance* self, CInstance* other, double w, double h, const VXRValue& fill, const std::string& text,
                  double tx, double ty, double x, double y, std::vector<VXRValue>& surfaces) {
    const VXRValue surface = KVL_CALL(surface_create, w, h);
    surfaces.push_back(surface);
    KVL_CALL(surface_set_target, surface);
    KVL_CALL(draw_clear, fill);
    KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, fill));
    KVL_CALL(draw_text, tx, ty, text.c_str());
    KVL_CALL(surface_reset_target);
    if (w > 1) KVL_CALL(draw_surface, surface, x, y);
}

std::string DateText(CInstance* self, [[maybe_unused]] CInstance* other, double day) {
    return Text(KVL_CALL(string, KVL_CALL_SCRIPT(sc_date_to_text, day)));
}

// The rows of the drawer, read once per redraw.
struct Bar {
    std::string name;
    int student = 0;
    double share = 0, complete = 0, partly = 0, start = 0, end = 0;
    VXRValue colour;
    VXRValue record;
    std::string user;
};

}  // namespace

// The Progress tab's rows, on its panel: progress_array ([name, student
// index, done share, complete-until day, partly-complete-until day]),
// progress_start, progress_end and progress_color, position for position.
KVL_SCRIPT(sc_dashboard_progress_data) {
    KVL_ENTER_SCRIPT();
    VXRValue rows = kvl::Array{}, starts = kvl::Array{}, ends = kvl::Array{}, colours = kvl::Array{};
    int n = 0;
    ForEachCourse(self, other, [&](const CourseFile& c) {
        // A course without a first day has no place on a timeline.
        if (!c.read.main || !c.read.main->start) return;
        const double start = *c.read.main->start;
        // Only the time, the tasks and the planned day are read: values of
        // other kinds elsewhere in a row (a grade typed as text) keep it.
        std::vector<ProgressItem> items;
        for (const tavrin::StoredItem& item : tavrin::StoredCourseItems(tavrin::FileReader(c.text))) {
            const auto cell = [&](size_t i) { return i < item.cells.size() ? item.cells[i] : tavrin::Cell(); };
            ProgressItem it;
            it.minutes = tavrin::IsNumberCell(cell(2)) ? std::get<double>(cell(2)) : 0;
            it.done = AllTicked(self, other, cell(5));
            if (tavrin::IsNumberCell(cell(11))) it.planned = std::get<double>(cell(11));
            items.push_back(it);
        }
        const CourseProgress p = ProgressOf(start, items);
        starts(n) = start;
        colours(n) = c.colour;
        ends(n) = p.end;
        rows(n) = kvl::Array{c.name.c_str(), double(c.student.index), p.share, p.completeUntil, p.partly};
        ++n;
    });
    KVL_SELF(progress_array) = rows;
    KVL_SELF(progress_start) = starts;
    KVL_SELF(progress_end) = ends;
    KVL_SELF(progress_color) = colours;
    return result;
}

// (panel, start y) The Progress tab's content; the y below it.
KVL_SCRIPT(sc_draw_dashboard_progress) {
    KVL_ENTER_SCRIPT();
    const double y0 = Num(KVL_ARG(1));
    double y = y0;
    const double W = LAYOUT_SELF(w), H = E(self), M = Mid(self), shownH = LAYOUT_SELF(h);
    // Only what reaches the visible area is drawn; the layout and
    // area_drawn take in everything.
    const auto seen = [&](double top, double bottom) { return bottom >= 0 && top <= shownH; };
    const VXRValue rows = TAVRIN_SELF_OR(progress_array, kvl::Array{});
    const VXRValue starts = TAVRIN_SELF_OR(progress_start, kvl::Array{});
    const VXRValue ends = TAVRIN_SELF_OR(progress_end, kvl::Array{});
    const VXRValue colours = TAVRIN_SELF_OR(progress_color, kvl::Array{});
    const VXRValue selector = KVL_CALL(instance_find, double(assets::object::ob_calendar_course_selector), 0);
    const VXRValue list =
        Live(self, other, selector) ? TAVRIN_FIELD_OR(selector, list, kvl::Array{}) : VXRValue(kvl::Array{});
    std::vector<Bar> bars;
    for (int i = 0, n = Length(rows); i < n; ++i) {
        const VXRValue row = Elem(rows, i);
        Bar b;
        b.name = Text(KVL_CALL(string, Elem(row, 0)));
        b.student = int(Num(Elem(row, 1)));
        b.share = Num(Elem(row, 2));
        b.complete = Num(Elem(row, 3));
        b.partly = Num(Elem(row, 4));
        b.start = Num(Elem(starts, i));
        b.end = Num(Elem(ends, i));
        b.colour = Elem(colours, i);
        b.record = Elem(Elem(list, b.student), 2);
        if (Live(self, other, b.record)) b.user = Text(TAVRIN_FIELD_OR(b.record, username, ""));
        bars.push_back(b);
    }

    const VXRValue primary = KVL_GLOBAL(primary).Get(), inverse = KVL_GLOBAL(primary_inverse).Get();
    const VXRValue accent = KVL_GLOBAL(accent).Get();
    const VXRValue band = KVL_CALL(merge_color, primary, accent, KVL_GLOBAL(alpha_highlight));
    KVL_CALL(draw_set_halign, fa_left);
    std::string user;
    double S = std::numeric_limits<double>::infinity(), Ed = 0, bandTop = 0;
    int lanes = 0;
    std::vector<Rect> area;
    // Earlier groups' rectangles all lie above the group's lanes: the lane
    // search starts at the group's own band.
    size_t groupStart = 0;
    std::vector<VXRValue> surfaces;
    const auto X = [&](double d) { return 5 + (d - S) / (Ed - S) * (W - 10); };
    const auto width = [&](const std::string& s) { return Num(KVL_CALL(string_width, s.c_str())); };
    for (size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        if (i == 0 || b.user != user) {
            // The group header.
            y += (H + 5) * lanes;
            lanes = 0;
            user = b.user;
            S = std::numeric_limits<double>::infinity();
            Ed = 0;
            for (size_t j = i; j < bars.size() && bars[j].user == user; ++j) {
                S = std::min(S, bars[j].start);
                Ed = std::max(Ed, bars[j].end);
            }
            if (i != 0) y += H;
            const bool headerSeen = seen(y, y + 2 * H + 5 + M);
            const VXRValue colour = Live(self, other, b.record) ? TAVRIN_FIELD_OR(b.record, color, 0.0) : VXRValue(0.0);
            if (headerSeen) {
                KVL_CALL(draw_set_colour, inverse);
                KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
                KVL_CALL(draw_set_halign, fa_center);
                if (Live(self, other, b.record))
                    KVL_CALL(draw_text, std::floor(W / 2), y, TAVRIN_FIELD_OR(b.record, name, ""));
                KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
                const auto dated = [&](double d) {
                    return DateText(self, other, d) + ", " + Text(KVL_CALL(string, KVL_CALL(date_get_year, d)));
                };
                KVL_CALL(draw_set_halign, fa_left);
                KVL_CALL(draw_text, 5, y, dated(S).c_str());
                KVL_CALL(draw_set_halign, fa_right);
                KVL_CALL(draw_text, W - 5, y, dated(Ed).c_str());
            }
            KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
            KVL_CALL(draw_set_halign, fa_center);
            y += H + 5;
            bandTop = y;
            groupStart = area.size();
            area.push_back(Rect{5, y, W - 5, y + M, -1});
            double sum = 0;
            int count = 0;
            for (const Bar& o : bars)
                if (o.student == b.student) {
                    sum += o.share;
                    ++count;
                }
            const double share = count > 0 ? sum / count : 0;
            if (headerSeen) {
                KVL_CALL(draw_set_colour, band);
                KVL_CALL(draw_rectangle, 5, y, W - 5, y + M, false);
                const std::string overall = "Overall " + std::to_string(WholePercent(share)) + "%";
                KVL_CALL(draw_set_colour, inverse);
                KVL_CALL(draw_set_valign, fa_middle);
                KVL_CALL(draw_text, std::floor(5 + (W - 5) / 2), std::floor(y + M / 2), overall.c_str());
                FillWithText(self, other, (W - 10) * share + 1, M + 1, colour, overall, std::floor((W - 5) / 2),
                             std::floor(M / 2), 5, y, surfaces);
                KVL_CALL(draw_set_valign, fa_top);
            }
            y += M + 5;
        }

        // The course bar.
        const double x1 = std::floor(X(b.start));
        const double bw = std::floor((W - 10) * (b.end - b.start) / (Ed - S));
        double t = y;
        for (bool moved = true; moved;) {
            moved = false;
            for (size_t k = groupStart; k < area.size(); ++k)
                if (Touches(area[k], Rect{x1, t, x1 + bw, t + H, int(i)})) {
                    t += H + 5;
                    moved = true;
                    break;
                }
        }
        lanes = std::max(lanes, int(std::lround((t - y) / (H + 5))) + 1);
        area.push_back(Rect{x1, t, x1 + bw, t + H, int(i)});
        if (seen(t, t + H)) {
            KVL_CALL(draw_set_colour, band);
            KVL_CALL(draw_rectangle, x1, t, x1 + bw, t + H, false);
            const double span = b.end - b.start;
            const double r4 = std::max(0.0, (b.partly - b.start) / span);
            if (r4 > 0) {
                KVL_CALL(draw_set_colour, KVL_CALL(merge_color, primary, b.colour, 0.25));
                KVL_CALL(draw_rectangle, x1, t, x1 + bw * r4, t + H, false);
            }
            const std::string label = BarLabel(b.name, WholePercent(b.share), bw - 10, width);
            KVL_CALL(draw_set_colour, inverse);
            KVL_CALL(draw_text, std::floor(x1 + bw / 2), t, label.c_str());
            const double f = std::max(bw * (b.complete - b.start) / span, 0.0) + 1;
            FillWithText(self, other, f, H + 1, b.colour, label, std::floor(bw / 2), 0, x1, t, surfaces);
        }

        if (i + 1 == bars.size() || bars[i + 1].user != user) {
            // The group end: the present moment, then the separator.
            const double bottom = bandTop + lanes * (H + 5);
            KVL_CALL(draw_set_colour, accent);
            if (seen(bandTop + M + 4, bottom + 2 * H + 5)) {
                const double xt = std::floor(X(Num(KVL_CALL(date_current_datetime))));
                KVL_CALL(draw_line_width, xt, bandTop + M + 4, xt, bottom + H + 6, 2);
                KVL_CALL(draw_triangle, xt, bottom + H + 5, xt - H / 2, bottom + 2 * H + 5, xt + H / 2,
                         bottom + 2 * H + 5, false);
            }
            if (i + 1 == bars.size()) {
                y += (H + 5) * lanes;
                y += H + 5;
            } else {
                y += M - 5;
                const double ys = std::floor(bottom + 2 * H + 5 + M / 2);
                if (seen(ys - 2, ys + 2)) KVL_CALL(draw_line_width, 2 * M, ys, W - 2 * M, ys, 3);
            }
        }
    }
    KVL_CALL(draw_set_halign, fa_left);
    for (const VXRValue& s : surfaces) KVL_CALL(surface_free, s);
    VXRValue drawn = kvl::Array{};
    for (size_t k = 0; k < area.size(); ++k) {
        const Rect& r = area[k];
        drawn(int(k)) = r.row < 0 ? kvl::Array{r.left, r.top, r.right, r.bottom}
                                  : kvl::Array{r.left, r.top, r.right, r.bottom, double(r.row)};
    }
    KVL_SELF(area_drawn) = drawn;
    if (y == y0) KVL_CALL_SCRIPT(sc_draw_dashboard_nothing);
    KVL_RETURN(y);
}

// The Progress tab's tooltip: the name and span of the course bar under the
// pointer.
KVL_SCRIPT(sc_draw_dashboard_progress_end) {
    KVL_ENTER_SCRIPT();
    const auto hit = [&](const VXRValue& e, double mx, double my, double px, double py) {
        // Course bars only: the overall bands have four elements.
        if (Length(e) != 5) return -1;
        const bool in = Flag(KVL_CALL(point_in_rectangle, mx, my, px + Num(Elem(e, 0)), py + Num(Elem(e, 1)),
                                      px + Num(Elem(e, 2)), py + Num(Elem(e, 3))));
        return in ? int(Num(Elem(e, 4))) : -1;
    };
    DrawAreaTooltip(self, other, hit, [&](int r) {
        const auto at = [&](const VXRValue& a) { return Elem(a, r); };
        const double start = Num(at(TAVRIN_SELF_OR(progress_start, kvl::Array{})));
        const double end = Num(at(TAVRIN_SELF_OR(progress_end, kvl::Array{})));
        return HoverTip{Text(KVL_CALL(string, Elem(at(TAVRIN_SELF_OR(progress_array, kvl::Array{})), 0))) + "\nFrom " +
                            DateText(self, other, start) + " to " + DateText(self, other, end),
                        at(TAVRIN_SELF_OR(progress_color, kvl::Array{}))};
    });
    return result;
}
