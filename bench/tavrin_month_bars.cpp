// The month room's event bars in Tavrin's own running program (its start-up,
// then the host over the data file the build writes, on SDL's offscreen
// driver with the virtual clock), against the plain work each stands for,
// in one run:
//  - an idle month frame with 150 bars (30 of them over several weeks)
//    against the same room's frame with the bars put aside, which shows the
//    grid's surface alone (goal <= 1.2x);
//  - the bars' paint of a repaint (their draw begin events, with the
//    grid's surface to be repainted) against the same shapes and texts
//    (measured and cut beforehand) drawn straight into the grid's surface,
//    both between frames (goal <= 1.5x).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/record_io.h"
#include "app/views/month_bar.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_account.h"
#include "bench/support/tavrin_run.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"

namespace {

namespace v = tavrin::views;
using namespace assets::object;

// MakeBars makes every (kBars / kLong)th bar a long one, so kBars must stay a multiple of kLong:
// 150 / 30 = 5 gives exactly 30 long bars. BarsShown and BM_RepaintBars also compare the room's
// bars with kBars.
constexpr int kBars = 150, kLong = 30;

CInstance* g_self = nullptr;
double g_first = 0;  // the grid's first day

double Num(const VXRValue& value) { return value.AsReal(); }

VXRValue One(CInstance* self, CInstance* other, double object) { return KVL_CALL(instance_find, object, 0); }

// The month's events: one-day and timed ones over the 42 days, every fifth
// one over 9 to 20 days; the bars made by the month's rebuild and laid out.
void MakeBars(CInstance* self, CInstance* other) {
    const VXRValue holder = One(self, other, double(ob_persistent_events));
    const VXRValue month = One(self, other, double(ob_month));
    g_first = Num(KVL_FIELD(month, view_start_date).Get());
    VXRValue table = kvl::Array{};
    const VXRValue calendar = KVL_GLOBAL(neutral_id);
    for (int i = 0; i < kBars; ++i) {
        // True for i = 0, 5, 10 ... 145.
        const bool longOne = i % (kBars / kLong) == 0;
        // The start falls 0 to 39 days after the grid's first day, and 11 shares no factor with
        // 40, so 40 bars in a row start on 40 different days. For i = 5 the start is 55 % 40 = 15
        // and the last day 15 + 9 + 5 = 29. A late long bar ends past the 42 days: i = 25 runs
        // from day 35 to day 45.
        const double day = g_first + (i * 11) % 40, last = longOne ? day + 9 + i % 12 : day;
        // Every third bar takes the whole day, 0 to 1439, the pair for which Shapes makes no time
        // text. The others last 60 minutes: i = 1 gives 517 to 577. The latest possible start is
        // 1079, so none runs past midnight.
        const double from = i % 3 == 0 ? 0 : 480 + (i * 37) % 600, to = i % 3 == 0 ? 1439 : from + 60;
        table(i) = kvl::Array{day, last, from, to, "an event of the month", "", calendar, false, true};
    }
    // This replaces the whole table, and it has to be in place before the rebuild event below,
    // which makes the bars.
    KVL_FIELD(holder, calendar_event) = table;
    CInstance* m = CInstance::Find(int(Num(month)));
    // With no month instance nothing is rebuilt; the benchmarks then find the wrong number of bars
    // and report it.
    if (m != nullptr) gamedata::Perform_Event(m, m, 7, 10);
    benchtavrin::StepFrames(5);
}

// instance_number leaves out deactivated instances, so this is also false while the bars are put
// aside.
bool BarsShown(CInstance* self, CInstance* other) {
    return Num(KVL_CALL(instance_number, double(ob_month_calendar_event))) == kBars;
}

// Only raises the flag; the painting itself is left to the draw events that follow.
void Repaint(CInstance* self, CInstance* other) {
    KVL_WITH(double(ob_month)) KVL_SELF(update) = true;
}

void BM_IdleBarsFrame(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    if (!BarsShown(self, other)) state.SkipWithError("the bars are not in the room");
    for (auto _ : state) benchtavrin::StepFrames(1);
}

void BM_GridAloneFrame(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    // Deactivated bars are neither stepped nor drawn but keep their data, so they can come back
    // without a rebuild. Two untimed frames then pass before the measurement.
    KVL_CALL(instance_deactivate_object, double(ob_month_calendar_event));
    benchtavrin::StepFrames(2);
    if (Num(KVL_CALL(instance_number, double(ob_month_calendar_event))) != 0) state.SkipWithError("bars left");
    for (auto _ : state) benchtavrin::StepFrames(1);
    // The repaint benchmarks run later and look the bars up by instance_number, so they must be
    // active again, even after an error above.
    KVL_CALL(instance_activate_object, double(ob_month_calendar_event));
    benchtavrin::StepFrames(2);
}

// The pointers are taken once and used for the whole benchmark, so the month must not be rebuilt
// while they are held.
std::vector<CInstance*> Bars(CInstance* self, CInstance* other) {
    std::vector<CInstance*> out;
    for (int i = 0, n = int(Num(KVL_CALL(instance_number, double(ob_month_calendar_event)))); i < n; ++i)
        out.push_back(CInstance::Find(int(Num(KVL_CALL(instance_find, double(ob_month_calendar_event), i)))));
    return out;
}

// The bars' paint events of a repaint, timed between frames (the grid's
// own repaint and the frame around it are not timed).
void BM_RepaintBars(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const std::vector<CInstance*> bars = Bars(self, other);
    if (bars.size() != size_t(kBars)) state.SkipWithError("the bars are not in the room");
    for (auto _ : state) {
        state.PauseTiming();
        Repaint(self, other);
        benchtavrin::StepFrames(1);
        // The flag is raised a second time so that the timed events find it set, whatever the
        // frame just stepped did with it.
        Repaint(self, other);
        state.ResumeTiming();
        for (CInstance* b : bars) gamedata::Perform_Event(b, b, 8, 72);
    }
}

// One shown segment as the bar paints it, its texts measured and cut.
struct Shape {
    v::BarSegment s;
    double fill, E, indent;
    VXRValue time, title;
    double titleX, textColour;
};

// Reads the layout from the live bars, so it has to run while they are active and after their
// draw_array has been filled.
std::vector<Shape> Shapes(CInstance* self, CInstance* other) {
    std::vector<Shape> out;
    const VXRValue month = One(self, other, double(ob_month));
    const double shown = Num(KVL_FIELD(month, items_max_shown).Get());
    for (int i = 0, n = int(Num(KVL_CALL(instance_number, double(ob_month_calendar_event)))); i < n; ++i) {
        const VXRValue id = KVL_CALL(instance_find, double(ob_month_calendar_event), i);
        const VXRValue calendar = KVL_FIELD(id, calendar).Get();
        const double colour = Num(KVL_FIELD(calendar, color).Get()), E = Num(KVL_FIELD(calendar, event_height).Get());
        const double start = Num(KVL_FIELD(id, start_time).Get()), end = Num(KVL_FIELD(id, end_time).Get());
        const VXRValue parts = KVL_FIELD(id, draw_array).Get();
        for (int j = 0, k = parts.Kind() == VALUE_ARRAY ? parts.ArrayLength() : 0; j < k; ++j) {
            const VXRValue p = parts[j];
            // An x of -1 ends the list; later entries are not read.
            if (Num(p[0]) == -1) break;
            const v::BarSegment s{Num(p[0]), Num(p[1]), Num(p[2]), bool(p[3]), bool(p[4]),
                                  int(Num(p[5])), int(Num(p[6])), int(Num(p[7]))};
            // A bar takes two rows, so its second row must fit too: with 5 rows shown, slots 0 to
            // 3 are kept and slot 4 is dropped.
            if (!(s.slot + 1 < shown)) continue;
            Shape shape{s, colour, E, end == 1439 ? 0.0 : 10.0, "", "", s.x + 11,
                        Num(KVL_CALL_SCRIPT(sc_text_color, colour))};
            KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
            if (!(start == 0 && end == 1439)) {
                shape.time = KVL_CALL_SCRIPT(sc_time_to_text, start);
                KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
                // string_width measures in the current font, so the bold one is set first:
                // Straight draws the time in bold. The added space is the gap before the title.
                const double w = Num(KVL_CALL(string_width, (tavrin::TextOf(shape.time) + " ").c_str()));
                KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
                shape.titleX += w;
                // The text keeps 11 pixels free at both ends. For x = 100, w = 200 and a time 50
                // wide, the title starts at 161 and may take 128, ending at 289.
                shape.title = KVL_CALL_SCRIPT(sc_text_clip, KVL_FIELD(id, title).Get(), s.w - 22 - w);
            } else {
                shape.title = KVL_CALL_SCRIPT(sc_text_clip, KVL_FIELD(id, title).Get(), s.w - 22);
            }
            out.push_back(shape);
        }
    }
    return out;
}

void Straight(CInstance* self, [[maybe_unused]] CInstance* other, const std::vector<Shape>& shapes,
              const VXRValue& surface) {
    KVL_CALL(surface_set_target, surface);
    KVL_CALL(draw_set_halign, fa_left);
    for (const Shape& k : shapes) {
        const double X = k.s.x, Y = k.s.y, W = k.s.w, E = k.E, H = E / 2;
        KVL_CALL(draw_set_colour, k.fill);
        if (k.s.before) KVL_CALL(draw_triangle, X, Y + H, X + H, Y, X + H, Y + E, false);
        if (k.s.after) KVL_CALL(draw_triangle, X + W, Y + H, X + W - H, Y, X + W - H, Y + E, false);
        // A pointed end gives up half the bar's height to its triangle, a flat right end only the
        // indent. With X = 100, W = 200, E = 20 and an indent of 10, two pointed ends leave 110 to
        // 290, two flat ones 100 to 290.
        KVL_CALL(draw_rectangle, k.s.before ? X + H : X, Y, k.s.after ? X + W - H : X + W - k.indent, Y + E, false);
        KVL_CALL(draw_set_colour, k.textColour);
        if (!tavrin::TextOf(k.time).empty()) {
            KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
            KVL_CALL(draw_text, X + 11, Y, k.time);
            // The title below is drawn in the current font, so the bold one must not stay set.
            KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        }
        KVL_CALL(draw_text, k.titleX, Y, k.title);
        KVL_CALL(draw_set_colour, 8421504.0);
        // Only flat ends get the pair of upright lines; a pointed end has its triangle there.
        if (!k.s.before) {
            KVL_CALL(draw_line, X + 4, Y + 2, X + 4, Y + E - 2);
            KVL_CALL(draw_line, X + 6, Y + 2, X + 6, Y + E - 2);
        }
        if (!k.s.after) {
            KVL_CALL(draw_line, X + W - k.indent - 4, Y + 2, X + W - k.indent - 4, Y + E - 2);
            KVL_CALL(draw_line, X + W - k.indent - 6, Y + 2, X + W - k.indent - 6, Y + E - 2);
        }
        KVL_CALL(draw_line, X + W / 2 - 10, Y + E - 1, X + W / 2 + 10, Y + E - 1);
        KVL_CALL(draw_line, X + W / 2 - 10, Y + E - 3, X + W / 2 + 10, Y + E - 3);
    }
    KVL_CALL(draw_set_alpha, 1);
    // Without this the next frame's drawing would still go to the grid's surface.
    KVL_CALL(surface_reset_target);
}

void BM_RepaintStraight(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    // Must come before the deactivation, after which instance_find no longer returns the bars.
    const std::vector<Shape> shapes = Shapes(self, other);
    KVL_CALL(instance_deactivate_object, double(ob_month_calendar_event));
    benchtavrin::StepFrames(2);
    if (shapes.empty()) state.SkipWithError("no shapes");
    for (auto _ : state) {
        state.PauseTiming();
        Repaint(self, other);
        // With the bars put aside, this frame repaints the grid alone, so the shapes are not drawn
        // over those of the last iteration.
        benchtavrin::StepFrames(1);
        // Fetched again after each frame, untimed, in case the month has made a new surface.
        const VXRValue surface = KVL_FIELD(One(self, other, double(ob_month)), surface).Get();
        state.ResumeTiming();
        Straight(self, other, shapes, surface);
    }
    KVL_CALL(instance_activate_object, double(ob_month_calendar_event));
    benchtavrin::StepFrames(2);
}

// The fixed count becomes part of the benchmark's name, so a change here must be repeated in the
// "/iterations:" names given to AddPair in main.
BENCHMARK(BM_IdleBarsFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_GridAloneFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_RepaintBars)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_RepaintStraight)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    g_self = benchtavrin::StartInCalendarRoom(double(assets::room::rm_month), 45823);  // 15 June 2025
    if (g_self == nullptr) return 1;
    // Done once, after the start-up and before the benchmarks, which all share these bars.
    MakeBars(g_self, g_self);
    benchtavrin::MovePointer(400, 300);
    KvRatioReporter reporter("The month room's event bars against the plain work:");
    reporter.AddPair("idle month frame, 150 bars / grid surface alone (goal <= 1.2)",
                     "BM_IdleBarsFrame/iterations:200", "BM_GridAloneFrame/iterations:200", 1.2);
    reporter.AddPair("full repaint, 150 bars / the same shapes and texts drawn straight (goal <= 1.5)",
                     "BM_RepaintBars/iterations:100", "BM_RepaintStraight/iterations:100", 1.5);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
