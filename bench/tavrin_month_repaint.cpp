// The month room's full repaint in Tavrin's own running program (its
// start-up, then the host over the data file the build writes, on SDL's
// offscreen driver with llvmpipe), against the same shapes and texts, taken
// from the same grid beforehand, sent straight to the drawing batch into the
// same surface, then the same idle draw (goal <= 1.5x). The grid: hatching of
// the days off, the cell lines, today's marker, 42 day numbers, the month's
// title and the weekday names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/day_geometry.h"
#include "app/views/month_geometry.h"
#include "app/views/views_shared.h"
#include "bench/ratio_reporter.h"
#include "bench/support/draw_replay.h"
#include "bench/support/tavrin_account.h"
#include "bench/support/tavrin_run.h"

namespace {

namespace tv = tavrin::views;
using benchtavrin::FontIndex;
using benchtavrin::Prim;
using benchtavrin::Settle;
using namespace assets::object;

// Passed as both self and other by the two benchmarks, which don't test it for null: main sets it
// first and exits with 1 if start-up gives none.
CInstance* g_self = nullptr;

double Num(const VXRValue& value) { return value.AsReal(); }

VXRValue Month(CInstance* self, CInstance* other) { return KVL_CALL(instance_find, double(ob_month), 0); }

// The month controller's grid as drawing calls, in its own order and with
// its colours.
std::vector<Prim> GridOf(CInstance* self, CInstance* other, const VXRValue& month) {
    // Order matters in this list: a colour, alpha, font or alignment entry holds for the shapes
    // and labels after it until the next of its kind.
    std::vector<Prim> out;
    auto colour = [&](const VXRValue& c) { out.push_back({Prim::Colour, {}, uint32_t(Num(c))}); };
    auto line = [&](double x0, double y0, double x1, double y1) {
        out.push_back({Prim::Line, {float(x0), float(y0), float(x1), float(y1)}});
    };
    auto label = [&](double x, double y, std::string t) {
        out.push_back({Prim::Label, {float(x), float(y)}, 0, -1, std::move(t)});
    };
    auto font = [&](const VXRValue& f) { out.push_back({Prim::Font, {}, 0, FontIndex(self, other, f)}); };
    auto align = [&](Prim::Kind k, int a) { out.push_back({k, {float(a)}}); };
    const double w = Num(KVL_FIELD(month, w).Get()), h = Num(KVL_FIELD(month, h).Get());
    const double header = Num(KVL_FIELD(month, header_h).Get()), e = Num(KVL_GLOBAL(event_height_max).Get());
    // h covers the six rows only, without the header: w = 700 and h = 600 give cells of 100 by
    // 100. start is the day of the top left cell.
    const double cw = w / 7, rh = h / 6, start = Num(KVL_FIELD(month, view_start_date).Get());
    colour(KVL_GLOBAL(accent).Get());
    // Five times the highlight alpha, held to 1 at most: 0.1 gives 0.5, 0.3 gives 1.
    out.push_back({Prim::Alpha, {float(std::clamp(5 * Num(KVL_GLOBAL(alpha_highlight).Get()), 0.0, 1.0))}});
    const VXRValue off = KVL_GLOBAL(weekday_off_default).Get();
    for (int c = 0; c < 7; ++c)
        if (tv::Flag(tv::Elem(off, c)))
            for (const tv::Line& l : tv::HatchLines(c * cw, cw, h)) line(l.x0, header + l.y0, l.x1, header + l.y1);
    // Opaque again, or the cell lines, marker and texts would take on the hatching's alpha.
    out.push_back({Prim::Alpha, {1.0f}});
    align(Prim::HAlign, fa_left);
    const VXRValue inverse = KVL_GLOBAL(primary_inverse).Get();
    colour(inverse);
    // Inner lines only, six down and five across, with none on the grid's outer edge.
    for (int k = 1; k <= 6; ++k) line(w * k / 7, header, w * k / 7, header + h);
    for (int k = 1; k <= 5; ++k) line(0, header + h * k / 6, w, header + h * k / 6);
    // Days from the first cell to today. It may carry a part of a day, hence the floors below:
    // 41.5 is still in the last cell, 42 is outside the grid.
    const double d = Num(KVL_GLOBAL(today).Get()) - start;
    const bool todayShown = d >= 0 && d < 42;
    if (todayShown) {
        // Column and row of today's cell: d = 16.4 floors to 16, which is column 2, row 2.
        const double c = std::fmod(std::floor(d), 7), t = header + std::floor(std::floor(d) / 7) * rh;
        colour(KVL_GLOBAL(accent).Get());
        // A right triangle in the cell's top left corner, with both legs 2 * e long.
        out.push_back(
            {Prim::Wedge, {float(c * cw), float(t), float(c * cw + 2 * e), float(t), float(c * cw), float(t + 2 * e)}});
    }
    const VXRValue viewDate = KVL_FIELD(KVL_CALL(instance_find, double(ob_persistent), 0), view_date).Get();
    // Comparing months without the year is enough below, since 42 days in a row can't hold the
    // same month of two years.
    const int shownMonth = int(Num(KVL_CALL(date_get_month, viewDate)));
    const int shownYear = int(Num(KVL_CALL(date_get_year, viewDate)));
    font(KVL_GLOBAL(font_main).Get());
    align(Prim::VAlign, fa_top);
    const VXRValue onMarker = KVL_CALL_SCRIPT(sc_text_color, KVL_GLOBAL(accent));
    for (int i = 0; i < 42; ++i) {
        const double day = start + i;
        // Today is tested first, so its number gets the colour meant for the marker whichever
        // month it falls in.
        if (todayShown && i == int(std::floor(d)))
            colour(onMarker);
        else if (int(Num(KVL_CALL(date_get_month, day))) == shownMonth)
            colour(inverse);
        else
            out.push_back({Prim::Colour, {}, 0x808080});
        label((i % 7) * cw + 3, header + (i / 7) * rh, std::to_string(int(Num(KVL_CALL(date_get_day, day)))));
    }
    const VXRValue forward = KVL_FIELD(month, forward_id).Get();
    const VXRValue picker = KVL_CALL(instance_find, double(ob_view_picker), 0);
    const double x = Num(KVL_FIELD(month, x).Get()), y = Num(KVL_FIELD(month, y).Get());
    // Room positions become surface positions by taking off the controller's x: a button at 120,
    // 30 wide, with x = 20 gives 120 - 20 + 30 + 5 = 135. For ty the header is added back, as the
    // surface starts that far above y.
    const double tx = std::floor(VIEWS_NUM(forward, x, 0) - x + VIEWS_NUM(forward, w, 0) + 5);
    const double ty = std::floor(VIEWS_NUM(forward, y, 0) - y + header + VIEWS_NUM(forward, h, 0) / 2);
    // A negative id means there is no picker, and the title may then run to the room's right edge.
    const double right = Num(picker) >= 0 ? VIEWS_NUM(picker, x, 0) : Num(KVL_BUILTIN(room_width).Get());
    colour(KVL_GLOBAL(accent).Get());
    font(KVL_GLOBAL(font_button_bold).Get());
    align(Prim::VAlign, fa_middle);
    // Months count from 1 and the name arrays from 0, so March (3) reads element 2.
    const std::string name = tv::Text(tv::Elem(KVL_GLOBAL(month).Get(), shownMonth - 1));
    const std::string name3 = tv::Text(tv::Elem(KVL_GLOBAL(month_3).Get(), shownMonth - 1));
    const std::string year = std::to_string(shownYear);
    // Candidates go from longest to shortest. The limit turns right into surface terms: right =
    // 500, x = 20 and tx = 135 leave 345.
    const std::string title =
        tv::FirstThatFits({name + " " + year, name3 + " " + year, name3}, right - x - tx,
                          [&](const std::string& t) { return Num(KVL_CALL(string_width, t.c_str())); });
    if (!title.empty()) label(tx, ty, title);
    font(KVL_GLOBAL(font_main).Get());
    align(Prim::VAlign, fa_top);
    align(Prim::HAlign, fa_center);
    colour(inverse);
    // The name at index 3 decides for all seven, so full and short names never mix in one row.
    const VXRValue names = Num(KVL_CALL(string_width, tv::Elem(KVL_GLOBAL(weekday).Get(), 3))) <= cw
                               ? KVL_GLOBAL(weekday).Get()
                               : KVL_GLOBAL(weekday_3).Get();
    // Centre alignment needs the column's middle: with cw = 100, column 2 is written at 250.
    for (int c = 0; c < 7; ++c) label(cw * (c + 0.5), std::floor(header - e), tv::Text(tv::Elem(names, c)));
    align(Prim::HAlign, fa_left);
    return out;
}

// The controller's draw begin and draw events: the grid repainted when
// `repaint`, then the surface and the labels over it.
void DrawMonth(CInstance* self, CInstance* other, const VXRValue& month, bool repaint) {
    // Set before the events are performed, so that they see the value for this draw.
    KVL_FIELD(month, update) = repaint;
    KVL_WITH(month) {
        if (repaint) KVL_CALL(event_perform, ev_draw, 72);
        KVL_CALL(event_perform, ev_draw, 0);
        // One pass is enough; both events have been performed for the controller.
        break;
    }
}

void BM_FullRepaint(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue month = Month(self, other);
    benchtavrin::RepaintRuns(state, [&](bool repaint) { DrawMonth(self, other, month, repaint); });
    // A flag still set after the last draw means the events did not take it down, so the timing is
    // reported as an error.
    if (tv::Flag(KVL_FIELD(month, update).Get())) state.SkipWithError("grid not repainted");
    // Counts every entry of the list, colour, font and alignment changes included, not just shapes
    // and texts.
    state.counters["calls"] = double(GridOf(self, other, month).size());
}

void BM_GridDirect(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue month = Month(self, other);
    // The list is built once, as an argument, before DirectRuns begins, so reading the grid is not
    // part of the runs.
    benchtavrin::DirectRuns(state, self, other, KVL_FIELD(month, surface).Get(), KVL_GLOBAL(primary).Get(),
                            GridOf(self, other, month), [&](bool repaint) { DrawMonth(self, other, month, repaint); });
}

BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_GridDirect)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    // Today's month: its marker drawn.
    g_self = benchtavrin::StartInCalendarRoom(double(assets::room::rm_month), -1);
    if (g_self == nullptr) return 1;
    KvRatioReporter reporter("The month room's repaint against its drawing calls straight to the batch:");
    // The library adds "/iterations:300" to the names because of the fixed count at registration;
    // change the count there and these strings must follow.
    reporter.AddPair("full repaint / the same shapes and texts straight to the batch (goal <= 1.5)",
                     "BM_FullRepaint/iterations:300", "BM_GridDirect/iterations:300", 1.5);
    // The status is kept so that Finish can still run before main returns it.
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
