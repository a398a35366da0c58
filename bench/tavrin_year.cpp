// The year room in Tavrin's own running program (its start-up, then the
// host over the data file the build writes, on SDL's offscreen driver with
// the virtual clock), against the plain work each stands for, in one run:
//  - the data script sc_ob_year_process_drawing with 8 shown courses over a
//    school year, 300 calendar events and 1,600 planned dates, against the
//    same lanes, counts and weights in plain C++ over vectors (goal <= 3x,
//    and under 1 ms);
//  - the picture rebuild (504 cells with heat, hatching, grid lines, course
//    bars, letters and day numbers into the view's surface, then its idle
//    draw) against the same primitives, taken from the same picture beforehand,
//    sent straight to the drawing batch into the same surface, then the same
//    idle draw (goal <= 1.5x);
//  - an idle frame of the year room (nothing changed) against a frame of a
//    room without instances plus one surface draw and the two labels sent
//    straight to the batch (goal <= 1.2x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/start/day.h"
#include "app/views/views_shared.h"
#include "app/views/year_model.h"
#include "bench/ratio_reporter.h"
#include "bench/support/draw_replay.h"
#include "bench/support/tavrin_account.h"
#include "bench/support/tavrin_run.h"
#include "runtime/draw/font/text.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/primitives.h"

namespace {

namespace yr = tavrin::views::year;
using namespace assets::object;

// The two sides split the same dates differently: a course holds kDates / kCourses = 200 of them,
// while BM_DataPlain counts all 1,600 from one vector. The division has to stay exact, or the
// sides no longer count the same dates.
constexpr int kCourses = 8, kEvents = 300, kDates = 1600;

CInstance* g_self = nullptr;
// Taken from the controller by MakeRecords and read by CourseOf, EventOf and DateOf. BM_DataPlain
// uses it without making records, so it relies on BM_DataScript having run before it.
double g_start = 0;  // the shown year's start

double Num(const VXRValue& value) { return value.AsReal(); }

void Goto(CInstance* self, CInstance* other, double room) {
    // Staying put when the room is already shown keeps the instances MakeRecords created there.
    // room_goto itself just requests the change; the frames stepped afterwards carry it out.
    if (Num(KVL_BUILTIN(room).Get()) == room) return;
    KVL_CALL(room_goto, room);
    benchtavrin::StepFrames(5);
}

// Course n runs from September for about nine months; event n a day or
// three; planned date n spread over the school year.
yr::CourseSpan CourseOf(int n) { return {g_start + 240 + n * 3, g_start + 240 + 280 + n}; }
// Starts lie seven days apart, folded into 360 days: event 52 starts on 364 % 360 = 4 and ends on
// 5, as 52 % 3 = 1. Since 7 and 360 share no factor, the 300 events start on 300 different days.
yr::EventSpan EventOf(int n) { return {g_start + (n * 7) % 360, g_start + (n * 7) % 360 + n % 3}; }
// 13 and 300 share no factor, so the dates spread evenly over a window of 300 days: 1,500 of them
// make five full turns, and the last 100 give 100 of the days a sixth date.
double DateOf(int n) { return g_start + 240 + (n * 13) % 300; }
// Climbs from 0.7 at j = 0 to 1.3 at j = 10 and falls back to 0.7 at j = 11, so neighbouring days
// differ while every run gets the same weights.
double SkewOf(int j) { return 0.7 + (j % 11) * 0.06; }

VXRValue YearController(CInstance* self, CInstance* other) { return KVL_CALL(instance_find, double(ob_year), 0); }

// The records: courses on the side panel, one shown calendar.
void MakeRecords(CInstance* self, CInstance* other) {
    // The room comes first, because the start date is read from the controller found in it, and
    // the spans and dates below are all offsets from that date.
    Goto(self, other, double(assets::room::rm_year));
    g_start = Num(KVL_FIELD(YearController(self, other), view_start_date).Get());
    const VXRValue holder = KVL_CALL(instance_find, double(ob_persistent_events), 0);
    KVL_FIELD(holder, earliest_course_date) = g_start;
    const VXRValue calendar = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_calendar));
    KVL_FIELD(calendar, show) = true;
    VXRValue table = kvl::Array{};
    // Counting down makes the first write, at index 299, give the array its full length, so the
    // later writes do not have to extend it. The dates and weights below are filled the same way.
    for (int n = kEvents; n-- > 0;) {
        const yr::EventSpan e = EventOf(n);
        table(n) = kvl::Array{e.start, e.end, 0.0, 1439.0, "e", "", calendar, false, true};
    }
    KVL_FIELD(holder, calendar_event) = table;
    VXRValue list = kvl::Array{};
    for (int c = 0; c < kCourses; ++c) {
        const VXRValue course = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_course));
        // Course 0 covers days 240 to 520 of the table and course 7 days 261 to 527, so all eight
        // overlap from 261 to 520 and need separate lanes there.
        const yr::CourseSpan s = CourseOf(c);
        KVL_FIELD(course, course_start) = s.start;
        KVL_FIELD(course, course_end) = s.end;
        KVL_FIELD(course, show) = true;
        VXRValue dates = kvl::Array{};
        // Course c takes the numbers c * 200 to c * 200 + 199: course 0 has dates 0 to 199, course
        // 7 has 1,400 to 1,599. Together they are the dates BM_DataPlain counts, each once.
        for (int k = kDates / kCourses; k-- > 0;) dates(k) = DateOf(c * (kDates / kCourses) + k);
        KVL_FIELD(course, course_ai_dates) = dates;
        VXRValue skew = kvl::Array{};
        for (int j = 700; j-- > 0;) skew(j) = SkewOf(j);
        KVL_FIELD(course, time_free_array_skew) = skew;
        list(c) = kvl::Array{"course", "", course, 0.0};
    }
    KVL_FIELD(KVL_CALL(instance_find, double(ob_calendar_course_selector), 0), list) = list;
}

// Makes the records without looking for existing ones, so a second call would add another eight
// courses and a calendar to the room. ShownYear checks first and reuses what this leaves behind.
void BM_DataScript(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    MakeRecords(self, other);
    for (auto _ : state) KVL_CALL_SCRIPT(sc_ob_year_process_drawing);
    const VXRValue year = YearController(self, other);
    // The script returns nothing that is looked at here; its result is read back from the
    // controller, where a missing lane array means the timed calls did no work.
    if (KVL_FIELD(year, calendar_fill).Get().Kind() != VALUE_ARRAY) state.SkipWithError("no lane table");
}

// Inputs are built before the timed loop, while the tables and the per-day weight lists are built
// anew in each iteration.
void BM_DataPlain(benchmark::State& state) {
    std::vector<yr::CourseSpan> courses;
    for (int c = 0; c < kCourses; ++c) courses.push_back(CourseOf(c));
    std::vector<yr::EventSpan> events;
    for (int n = 0; n < kEvents; ++n) events.push_back(EventOf(n));
    std::vector<double> dates;
    for (int n = 0; n < kDates; ++n) dates.push_back(DateOf(n));
    std::vector<double> skew;
    for (int j = 0; j < 700; ++j) skew.push_back(SkewOf(j));
    double sum = 0;
    for (auto _ : state) {
        // The facts are worked out once per iteration and handed to the lane placement; the
        // weights and counts below do not need them.
        const yr::DayFacts facts = yr::FactsFrom(g_start, yr::kTableDays + 6);
        const auto lanes = yr::PlaceLanes(courses, g_start, facts);
        std::vector<std::vector<double>> weights(yr::kTableDays);
        // A course adds one weight to each day it runs, its last day included. The latest course
        // ends on day 527, so the 700 weights in skew cover every index used.
        for (const yr::CourseSpan& c : courses)
            for (double j = c.start - g_start; j <= c.end - g_start && j < yr::kTableDays; j += 1)
                weights[size_t(j)].push_back(skew[size_t(j)]);
        const std::vector<double> normal = yr::NormaliseWeights(weights);
        std::vector<double> counts(yr::kTableDays, 0.0);
        yr::CountEvents(counts, events, g_start);
        yr::CountDates(counts, dates, g_start);
        // One number from each of the three results keeps the compiler from dropping any of the
        // work. Day 300 lies inside all eight courses and inside the window of planned dates, so a
        // sum of zero means the counting failed.
        sum = counts[300] + normal[300] + double(lanes[300].size());
        benchmark::DoNotOptimize(sum);
    }
    if (sum == 0) state.SkipWithError("nothing counted");
}

// Waits for the drawing sent so far to the current target: a pixel read back.
using benchtavrin::Settle;

// Makes no records and asks for no repaint: it times the room as the benchmarks before it left it.
// The five frames before the loop keep the entry into the room out of the measurement.
void Frames(benchmark::State& state, const char* room) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    Goto(self, other, Num(KVL_CALL(asset_get_index, room)));
    benchtavrin::StepFrames(5);
    for (auto _ : state) {
        benchtavrin::StepFrames(1);
        Settle();
    }
}

// ---- the picture --------------------------------------------------------

using benchtavrin::FontIndex;
using benchtavrin::Prim;
using benchtavrin::Replay;

// The year controller's picture as a list of drawing calls, square by square
// in the controller's own order and with its colours, from its tables.
std::vector<Prim> PictureOf(CInstance* self, CInstance* other, const VXRValue& year) {
    namespace tv = tavrin::views;
    // Colour, alpha and font entries hold for the entries after them until the next change, so the
    // order of the list is part of the picture. It is built outside the timed loops of both
    // callers.
    std::vector<Prim> out;
    auto colour = [&](const VXRValue& c) { out.push_back({Prim::Colour, {}, uint32_t(Num(c))}); };
    auto alpha = [&](double a) { out.push_back({Prim::Alpha, {float(a)}}); };
    auto font = [&](const VXRValue& f) { out.push_back({Prim::Font, {}, 0, FontIndex(self, other, f)}); };
    auto rect = [&](double x0, double y0, double x1, double y1) {
        out.push_back({Prim::Rect, {float(x0), float(y0), float(x1), float(y1)}});
    };
    auto line = [&](double x0, double y0, double x1, double y1) {
        out.push_back({Prim::Line, {float(x0), float(y0), float(x1), float(y1)}});
    };
    auto label = [&](double x, double y, std::string t) {
        out.push_back({Prim::Label, {float(x), float(y)}, 0, -1, std::move(t)});
    };
    auto month = [&](double day) { return Num(KVL_CALL(date_get_month, day)); };
    const double e = Num(KVL_GLOBAL(event_height_max).Get()), gap = Num(KVL_GLOBAL(gap).Get());
    const double header = Num(KVL_FIELD(year, header_h).Get()), sw = Num(KVL_FIELD(year, square_w).Get());
    const double sh = Num(KVL_FIELD(year, square_h).Get()), courseH = Num(KVL_FIELD(year, course_h).Get());
    // A month is a grid of seven columns and six rows. The tables are indexed by days since the
    // view's start date, which is why the lookups below use g + k - start.
    const double cw = sw / 7, rh = sh / 6, start = Num(KVL_FIELD(year, view_start_date).Get());
    const int shown =
        int(Num(KVL_CALL(date_get_year, KVL_FIELD(KVL_CALL(instance_find, double(ob_persistent), 0), view_date))));
    const VXRValue fill = KVL_FIELD(year, calendar_fill).Get(), counts = KVL_FIELD(year, calendar_fill_1).Get();
    const VXRValue weights = KVL_FIELD(year, calendar_fill_2).Get();
    const bool events = tv::Text(KVL_GLOBAL(year_display_type).Get()) == "events";
    const VXRValue primary = KVL_GLOBAL(primary).Get(), accent = KVL_GLOBAL(accent).Get();
    const VXRValue inverse = KVL_GLOBAL(primary_inverse).Get();
    // Heat runs from the primary colour towards this halfway mix, so an amount of 1 gives half
    // accent and not the full accent colour.
    const VXRValue base = KVL_CALL(merge_color, primary, accent, 0.5);
    const VXRValue off = KVL_GLOBAL(weekday_off_default).Get(), letters = KVL_GLOBAL(weekday_letter).Get();
    const double today = Num(KVL_GLOBAL(today).Get());
    const bool bars = tv::Flag(KVL_GLOBAL(show_year_courses).Get()) && fill.Kind() == VALUE_ARRAY;
    const int cap = int(std::floor(sh / courseH));
    // A pass of its own over all twelve months, because the heat of a January cell already depends
    // on the busiest day of the whole year. Cells that belong to a neighbouring month are left
    // out.
    double busiest = 0;
    for (int m = 0; m < 12; ++m) {
        const double g = yr::GridStart(shown, m + 1), own = month(g + 7);
        for (int k = 0; k < yr::kCells; ++k)
            if (month(g + k) == own) busiest = std::max(busiest, Num(tv::Elem(counts, int(g + k - start))));
    }
    for (int m = 0; m < 12; ++m) {
        // Four months across and three down: m = 5 stands in column 1, row 1. The 2 * e above the
        // grid holds two text lines, the month's name at ym - 1.5 * e and the weekday letters at
        // ym - e / 2.
        const double xm = (m % 4) * (sw + gap), ym = header + (m / 4) * (sh + gap + 2 * e) + 2 * e;
        const double g = yr::GridStart(shown, m + 1), own = month(g + 7);
        bool in[yr::kCells];
        for (int k = 0; k < yr::kCells; ++k) in[k] = month(g + k) == own;
        auto left = [&](int k) { return xm + (k % 7) * cw; };
        auto top = [&](int k) { return ym + (k / 7) * rh; };
        for (int k = 0; k < yr::kCells; ++k) {
            if (!in[k]) continue;
            const int i = int(g + k - start);
            const double amount = yr::HeatAmount(events, Num(tv::Elem(counts, i)), busiest, Num(tv::Elem(weights, i)));
            colour(KVL_CALL(merge_color, primary, base, amount));
            // Both edges are rounded up, so neighbouring cells meet on the same pixel: with xm = 0
            // and cw = 14.3 the first cell spans 0 to 15 and the second 15 to 29.
            rect(std::ceil(left(k)), std::ceil(top(k)), std::ceil(left(k) + cw), std::ceil(top(k) + rh));
        }
        // Where a column's last day of the month ends. With 31 days starting in column 0, day
        // index 30 is the last: columns 0 to 2 stop one row above the bottom, columns 3 to 6 two
        // rows (sh / 3). The fifth row is tested first, as the sixth is then outside too.
        auto bottomOf = [&](int column) {
            if (column + 28 < yr::kCells && !in[column + 28]) return ym + sh - sh / 3;
            if (column + 35 < yr::kCells && !in[column + 35]) return ym + sh - rh;
            return ym + sh;
        };
        // A highlight alpha of 0.1 gives 0.5 here, and anything from 0.2 up gives 1. It applies to
        // the hatching alone; the reset to 1.0 below keeps the grid lines, bars and labels opaque.
        alpha(std::clamp(5 * Num(KVL_GLOBAL(alpha_highlight).Get()), 0.0, 1.0));
        colour(accent);
        for (int k = 0; k < 7; ++k)
            if (tv::Flag(tv::Elem(off, k)))
                for (const yr::Stroke& s : yr::HatchColumn(xm + k * cw, cw, ym + (in[k] ? 0 : rh), bottomOf(k)))
                    line(s.x0, s.y0, s.x1, s.y1);
        alpha(1.0);
        colour(inverse);
        // Line k is the left edge of column k and the right edge of column k - 1. Days of the
        // first row fill its right end, so the top follows column k; those of the last row fill
        // its left end, so the bottom follows column k - 1.
        for (int k = 1; k <= 6; ++k) line(xm + k * sw / 7, ym + (in[k] ? 0 : rh), xm + k * sw / 7, bottomOf(k - 1));
        // n is how many cells of the fifth row belong to the month, and the line under that row is
        // cut to them. A 31-day month that starts in column 0 gives 31 - 28 = 3 columns. December
        // takes January of the next year as its next month.
        const double nextFirst = tavrin::DayOfDate(m == 11 ? shown + 1 : shown, m == 11 ? 1 : m + 2, 1);
        const double n = std::clamp(nextFirst - (g + 28), 0.0, 7.0);
        for (int r = 1; r <= 5; ++r)
            line(xm, ym + r * sh / 6, r == 5 ? xm + std::ceil(n) * cw : xm + sw, ym + r * sh / 6);
        font(KVL_GLOBAL(font_main_bold).Get());
        for (int k = 0; k < 7; ++k) label(xm + k * sw / 7 + cw / 2, ym - e / 2, tv::Text(tv::Elem(letters, k)));
        label(xm + sw / 2, std::floor(ym - 1.5 * e), tv::Text(tv::Elem(KVL_GLOBAL(month).Get(), int(own) - 1)));
        font(KVL_GLOBAL(font_main).Get());
        // The month test keeps today's mark out of a neighbouring month's grid, where the same day
        // can appear as a padding cell; the range test keeps the table index t inside this grid.
        if (today - g >= 0 && today - g < yr::kCells && month(today) == own) {
            colour(accent);
            const double s = std::min({2 * e, sw / 7, sh / 7});
            const int t = int(today - g);
            const double X = xm + (t % 7) * cw, Y = ym + (t / 7) * rh;
            out.push_back({Prim::Wedge, {float(X), float(Y), float(X + s), float(Y), float(X), float(Y + s)}});
        }
        colour(inverse);
        for (int k = 0; k < yr::kCells; ++k) {
            if (in[k]) {
                if (bars) {
                    const VXRValue lanes = tv::Elem(fill, int(g + k - start));
                    // Lanes stack upwards from the cell's bottom edge B with a gap between them:
                    // for courseH = 5, lane 0 spans B - 4 to B - 1 and lane 1 spans B - 9 to B -
                    // 6.
                    const double L = left(k), B = ym + (k / 7 + 1) * rh;
                    for (int c = 0, lanesN = std::min(cap, tv::Length(lanes)); c < lanesN; ++c) {
                        const VXRValue course = tv::Elem(lanes, c);
                        // A course that no longer exists leaves its lane empty; c still advances,
                        // so the bars above it keep their height.
                        if (!tv::Live(self, other, course)) continue;
                        colour(KVL_FIELD(course, color).Get());
                        rect(std::ceil(L + 1), std::ceil(B + 1 - courseH * (c + 1)), std::ceil(L + cw - 1),
                             std::ceil(B - 1 - courseH * c));
                    }
                    // The bars changed the colour, so it is set back before the day number, which
                    // is drawn over them.
                    colour(inverse);
                }
            } else {
                out.push_back({Prim::Colour, {}, 0xC0C0C0});
            }
            label(left(k) + cw / 2, top(k) + rh / 2, tv::Text(KVL_CALL(string, KVL_CALL(date_get_day, g + k))));
            if (!in[k]) colour(inverse);
        }
    }
    return out;
}

// The year room shown with the records, its picture drawn once.
VXRValue ShownYear(CInstance* self, CInstance* other) {
    Goto(self, other, double(assets::room::rm_year));
    // Records are made when the room holds no course, so several benchmarks can share one set
    // instead of piling up more instances.
    if (Num(KVL_CALL(instance_number, double(ob_course))) == 0) MakeRecords(self, other);
    // Fixes the display type and course bars before the script and the repaint, so the
    // controller's picture and the list PictureOf builds come from the same settings.
    KVL_GLOBAL(year_display_type) = "events";
    KVL_GLOBAL(show_year_courses) = true;
    const VXRValue year = YearController(self, other);
    // The script runs with the controller as self; the break ends the loop after that one
    // instance.
    KVL_WITH(year) {
        KVL_CALL_SCRIPT(sc_ob_year_process_drawing);
        break;
    }
    KVL_FIELD(year, update) = true;
    benchtavrin::StepFrames(2);
    return year;
}

// The controller's draw event: the picture rebuilt when `rebuild`, then the
// surface and the labels.
void DrawYear(CInstance* self, CInstance* other, const VXRValue& year, bool rebuild) {
    // Written on both paths, so a request left over from an earlier call cannot turn an idle draw
    // into a rebuild.
    KVL_FIELD(year, update) = rebuild;
    KVL_WITH(year) {
        KVL_CALL(event_perform, ev_draw, 0);
        break;
    }
}

void BM_PictureRebuild(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue year = ShownYear(self, other);
    benchtavrin::RepaintRuns(state, [&](bool rebuild) { DrawYear(self, other, year, rebuild); });
    // A flag still set after the runs is taken as a sign that the draw event did not act on the
    // request.
    if (tavrin::views::Flag(KVL_FIELD(year, update).Get())) state.SkipWithError("picture not rebuilt");
    // Counts the list's entries, colour, alpha and font changes included, after the timed runs are
    // over.
    state.counters["calls"] = double(PictureOf(self, other, year).size());
}

void BM_PictureDirect(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue year = ShownYear(self, other);
    // The labels middle-aligned as the controller draws them, the alignment
    // back to the defaults after.
    std::vector<Prim> picture{{Prim::VAlign, {float(fa_middle)}}};
    // ShownYear has to come before this, as PictureOf reads the tables its script call filled.
    for (Prim& p : PictureOf(self, other, year)) picture.push_back(std::move(p));
    picture.push_back({Prim::HAlign, {float(fa_left)}});
    picture.push_back({Prim::VAlign, {float(fa_top)}});
    benchtavrin::DirectRuns(state, self, other, KVL_FIELD(year, surface).Get(), KVL_GLOBAL(primary).Get(), picture,
                            [&](bool rebuild) { DrawYear(self, other, year, rebuild); });
}

void BM_IdleYearFrame(benchmark::State& state) { Frames(state, "rm_year"); }

// A frame of a room without instances, then what the idle year frame has to
// show: one surface of the picture's size and the year and "Heat Map:" labels.
void BM_SurfaceAndLabels(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue year = ShownYear(self, other);
    // Positions, sizes and texts are all read while the year room is still shown, because they
    // come from the controller and its buttons, and the loop below runs in another room.
    const double w = Num(KVL_CALL(surface_get_width, KVL_FIELD(year, surface))),
                 h = Num(KVL_CALL(surface_get_height, KVL_FIELD(year, surface)));
    const float x = float(Num(KVL_FIELD(year, x).Get())), y = float(Num(KVL_FIELD(year, y).Get()));
    const VXRValue forward = KVL_FIELD(year, forward_id).Get(), events = KVL_FIELD(year, toggle_event_count_id).Get();
    const float yearX = float(VIEWS_NUM(forward, x, 0) + VIEWS_NUM(forward, w, 0) + 5);
    const float yearY = float(VIEWS_NUM(forward, y, 0) + VIEWS_NUM(forward, h, 0) / 2);
    const std::string shown = tavrin::views::Text(KVL_CALL(
        string, KVL_CALL(date_get_year, KVL_FIELD(KVL_CALL(instance_find, double(ob_persistent), 0), view_date))));
    const int bold = FontIndex(self, other, KVL_GLOBAL(font_button_bold).Get());
    const int plain = FontIndex(self, other, KVL_GLOBAL(font_button).Get());
    const float heatX = float(VIEWS_NUM(events, x, 0) - Num(KVL_CALL(string_width, "Heat Map:")) - 5);
    const float heatY = float(VIEWS_NUM(events, y, 0) + VIEWS_NUM(events, h, 0) / 2);
    Goto(self, other, double(assets::room::rm_account));
    // Created after the room change and left unpainted: it stands for the cost of one blit of the
    // picture's size, not for its contents.
    const VXRValue surface = KVL_CALL(surface_create, w, h);
    benchtavrin::StepFrames(5);
    for (auto _ : state) {
        benchtavrin::StepFrames(1);
        KVL_CALL(draw_surface, surface, x, y);
        GR_Text_Set_Font(bold);
        GR_Text_Draw(yearX, yearY, shown.c_str(), -1, -1);
        GR_Text_Set_Font(plain);
        GR_Text_Draw(heatX, heatY, "Heat Map:", -1, -1);
        Settle();
    }
    KVL_CALL(surface_free, surface);
}

// A fixed count makes the library call the function once per repetition, without trial runs to
// find a count, so MakeRecords is not repeated for those. Registration order matters as well: this
// one creates the records and sets the start date the next one reads.
BENCHMARK(BM_DataScript)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_DataPlain)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_PictureRebuild)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_PictureDirect)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_IdleYearFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_SurfaceAndLabels)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    // The returned instance serves as both self and other in the benchmarks' calls, so nothing can
    // run without it.
    g_self = benchtavrin::StartInCalendarRoom(double(assets::room::rm_year), 46000);
    if (g_self == nullptr) return 1;
    KvRatioReporter reporter("The year room against the plain work:");
    // The library adds "/iterations:200" to the names of benchmarks with a fixed count. A change
    // to Iterations above has to be repeated in these names, or the pairs no longer match.
    reporter.AddPair("data script, 8 courses, 300 events, 1,600 dates / plain vectors (goal <= 3)",
                     "BM_DataScript/iterations:200", "BM_DataPlain/iterations:200", 3);
    reporter.AddPair("idle year frame / empty frame + one surface + two labels (goal <= 1.2)",
                     "BM_IdleYearFrame/iterations:200", "BM_SurfaceAndLabels/iterations:200", 1.2);
    reporter.AddPair("picture rebuild and draw / the same primitives straight to the batch (goal <= 1.5)",
                     "BM_PictureRebuild/iterations:200", "BM_PictureDirect/iterations:200", 1.5);
    // The status is kept until the program has been shut down, so the exit code still reports the
    // benchmarks' outcome.
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
