// The day/week room's items in Tavrin's own running program (its start-up,
// then the host over the data file the build writes, on SDL's offscreen
// driver with the virtual clock), against the plain work each stands for,
// in one run:
//  - an idle week frame with 300 event bars and 70 work and chore blocks
//    against the same room's frame with the items put aside, which draws the
//    strip's and the area's surfaces alone (goal <= 1.2x);
//  - the per-frame hover tests of the 300 bars (their step events) against a
//    plain C++ loop of the same rectangle tests (goal <= 2x);
//  - a week frame in which the school-work area repaints, ordering and
//    placing its 70 blocks again (within a frame's 16.7 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/day_event_drag.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_account.h"
#include "bench/support/tavrin_run.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"

namespace {

namespace v = tavrin::views;
using namespace assets::object;

// These counts both build the scene and check it in ItemsShown. The texts given to the reporter in
// main repeat 300 and 70 literally, so a change here has to be made there too.
constexpr int kBars = 300, kWork = 35, kChores = 35;
constexpr double kFirst = 45663;  // a Monday

// Set in main before any benchmark runs. The KVL macros pick up variables named self and other
// from the scope around them, which is why functions here declare or take both even when they seem
// unused.
CInstance* g_self = nullptr;

double Num(const VXRValue& value) { return value.AsReal(); }

// The id of the first instance of an object; instance_find gives a negative id when there is none.
VXRValue One(CInstance* self, CInstance* other, double object) { return KVL_CALL(instance_find, object, 0); }

// The week's items: bars over the week, one course of kWork rows with a
// block each, and kChores chore blocks; laid out by a few frames.
void MakeItems(CInstance* self, CInstance* other) {
    const VXRValue holder = One(self, other, double(ob_persistent_events));
    VXRValue table = kvl::Array{};
    const VXRValue calendar = KVL_GLOBAL(neutral_id);
    for (int i = 0; i < kBars; ++i) {
        // Spreads the bars over seven days and over the minutes of a day. Bar 8 starts on kFirst +
        // 1 at 296 and ends at 326. Every fifth bar ends a day later, so bar 20 starts on the last
        // day and reaches past the week. The latest possible end is 1329, below the 1440 minutes
        // of a day.
        const double day = kFirst + i % 7, from = (i * 37) % 1300;
        table(i) = kvl::Array{day, day + (i % 5 == 0 ? 1 : 0), from, from + 30, "event", "", calendar, false, true};
    }
    // The table must be in place before the strip's event below runs, since the bars are made from
    // it.
    KVL_FIELD(holder, calendar_event) = table;
    KVL_FIELD(holder, earliest_course_date) = kFirst - 30;
    KVL_FIELD(holder, latest_course_date) = kFirst + 60;
    // The strip's rebuild ends with a replan, which makes the blocks anew:
    // the blocks come after it.
    CInstance* strip = CInstance::Find(int(Num(One(self, other, double(ob_days_top)))));
    // Event 7, 10 is user event 0, the strip's rebuild. With no strip no bars are made, and
    // ItemsShown then reports it.
    if (strip != nullptr) gamedata::Perform_Event(strip, strip, 7, 10);
    benchtavrin::StepFrames(2);
    const VXRValue course = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_course));
    const VXRValue blank = KVL_GLOBAL(blank_ds_list_string);
    VXRValue content = kvl::Array{};
    // Row r falls on day r % 7, five rows to a day. The block loop below uses the same formula, so
    // each block carries the date of the row it points to.
    for (int r = 0; r < kWork; ++r)
        content(r) = kvl::Array{"work", "", 30, kFirst + r % 7, 1, blank, -1, 15, "", -1, blank, -1, 0, 0};
    KVL_FIELD(course, course_content) = content;
    KVL_FIELD(course, course_start) = kFirst - 7;
    KVL_FIELD(course, course_end) = kFirst + 30;
    KVL_FIELD(course, color) = 3170496.0;
    KVL_FIELD(course, order) = 1.0;
    for (int r = 0; r < kWork; ++r) {
        const VXRValue b = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_day_course_event));
        KVL_FIELD(b, course) = course;
        // An index into the course_content set above, so the course must hold all kWork rows
        // before the blocks are stepped.
        KVL_FIELD(b, course_item) = double(r);
        KVL_FIELD(b, start_date) = kFirst + r % 7;
        KVL_FIELD(b, title) = "work";
    }
    for (int k = 0; k < kChores; ++k) {
        const VXRValue b = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_day_chore_event));
        KVL_FIELD(b, start_date) = kFirst + k % 7;
        // Half-hour steps from 480: chore 19 starts at 1050 and chore 20 is back at 480. No two
        // chores share both day and time, as that would take indexes 140 apart.
        KVL_FIELD(b, start_time) = 480.0 + 30 * (k % 20);
        KVL_FIELD(b, duration) = 30.0;
    }
    // Lets the new blocks be laid out before anything is counted or timed.
    benchtavrin::StepFrames(5);
}

// Asks for the exact counts, so surplus items fail as well as missing ones. Both frame benchmarks
// that need the items call it before their timed loop.
bool ItemsShown(CInstance* self, CInstance* other) {
    return Num(KVL_CALL(instance_number, double(ob_day_calendar_event))) == kBars &&
           Num(KVL_CALL(instance_number, double(ob_day_course_event))) == kWork &&
           Num(KVL_CALL(instance_number, double(ob_day_chore_event))) == kChores;
}

// Everything put aside for the surfaces-alone frame. The same list drives deactivation and
// reactivation, so an object added here is also brought back.
const double kItemObjects[] = {double(ob_day_calendar_event), double(ob_day_course_event),
                               double(ob_day_course_event_partial), double(ob_day_chore_event),
                               double(ob_course_event_details_list_of_tasks)};

// SkipWithError before the loop makes the loop run zero times, so a wrong scene gives an error
// with the three counts found instead of a misleading time.
void BM_IdleItemsFrame(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    if (!ItemsShown(self, other))
        state.SkipWithError(("the items are not in the room: " +
                             std::to_string(Num(KVL_CALL(instance_number, double(ob_day_calendar_event)))) + " " +
                             std::to_string(Num(KVL_CALL(instance_number, double(ob_day_course_event)))) + " " +
                             std::to_string(Num(KVL_CALL(instance_number, double(ob_day_chore_event)))))
                                .c_str());
    for (auto _ : state) benchtavrin::StepFrames(1);
}

// Deactivates the items instead of destroying them, so the same bars and blocks can return for the
// benchmarks registered after this one. The frames stepped before and after the loop keep the
// change-over out of the timing.
void BM_SurfacesAloneFrame(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    for (double object : kItemObjects) KVL_CALL(instance_deactivate_object, object);
    benchtavrin::StepFrames(2);
    // Deactivated instances are not counted by instance_number, so zero shows that the bars are
    // out. After an error the reactivation below still runs.
    if (Num(KVL_CALL(instance_number, double(ob_day_calendar_event))) != 0) state.SkipWithError("items left");
    for (auto _ : state) benchtavrin::StepFrames(1);
    for (double object : kItemObjects) KVL_CALL(instance_activate_object, object);
    benchtavrin::StepFrames(2);
}

void BM_SchoolWorkRepaintFrame(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue area = One(self, other, double(ob_days_bottom));
    if (!ItemsShown(self, other) || !bool(KVL_CALL(instance_exists, area))) state.SkipWithError("no items or area");
    for (auto _ : state) {
        // Raised again before each frame, so every timed frame begins with a repaint asked for.
        KVL_FIELD(area, update) = true;
        benchtavrin::StepFrames(1);
    }
}

// Resolves the ids to pointers ahead of the timed loops, so that lookups do not count as hover
// work.
std::vector<CInstance*> Bars(CInstance* self, CInstance* other) {
    std::vector<CInstance*> out;
    for (int i = 0, n = int(Num(KVL_CALL(instance_number, double(ob_day_calendar_event)))); i < n; ++i)
        out.push_back(CInstance::Find(int(Num(KVL_CALL(instance_find, double(ob_day_calendar_event), i)))));
    return out;
}

void BM_HoverScript(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const std::vector<CInstance*> bars = Bars(self, other);
    if (bars.size() != size_t(kBars)) state.SkipWithError("wrong bars");
    // Event 3, 0 is the normal step event. One iteration covers all the bars, the same unit of
    // work as one iteration of BM_HoverPlain.
    for (auto _ : state)
        for (CInstance* b : bars) gamedata::Perform_Event(b, b, 3, 0);
    double hovered = 0;
    for (CInstance* b : bars) hovered += Num(KVL_FIELD(VXRValue(double(b->i_id)), mouse_hover).Get()) > 0.5;
    benchmark::DoNotOptimize(hovered);
}

// Copies the strip's frame, the bars' parts and the pointer into plain values first, leaving only
// the rectangle tests in the timed loop. It needs the bars already laid out, as their draw_array
// is the source of the rectangles.
void BM_HoverPlain(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue strip = One(self, other, double(ob_days_top));
    const v::StripFrame frame{Num(KVL_FIELD(strip, x).Get()), Num(KVL_FIELD(strip, y).Get()),
                              Num(KVL_FIELD(strip, w).Get()), Num(KVL_FIELD(strip, h).Get()),
                              Num(KVL_FIELD(strip, draw_y_offset).Get())};
    struct Bar {
        std::vector<v::BlockPart> parts;
        double height, indent;
        bool hover;
    };
    std::vector<Bar> bars;
    for (CInstance* b : Bars(self, other)) {
        const VXRValue id = double(b->i_id);
        // The height comes from the bar's calendar, the indent from the bar itself.
        Bar bar{{},
                Num(KVL_FIELD(KVL_FIELD(id, calendar).Get(), event_height).Get()),
                Num(KVL_FIELD(id, indent).Get()),
                false};
        const VXRValue parts = KVL_FIELD(id, draw_array).Get();
        // A draw_array that is not an array counts as having no parts.
        for (int j = 0, n = parts.Kind() == VALUE_ARRAY ? parts.ArrayLength() : 0; j < n; ++j) {
            const VXRValue p = parts[j];
            // A part starting with -1 ends the list; whatever follows it is not read.
            if (Num(p[0]) == -1) break;
            bar.parts.push_back({Num(p[0]), Num(p[1]), Num(p[2]), bool(p[3]), bool(p[4])});
        }
        bars.push_back(bar);
    }
    const double px = Num(KVL_BUILTIN(mouse_x).Get()), py = Num(KVL_BUILTIN(mouse_y).Get());
    for (auto _ : state) {
        // The result is stored in each bar and the array handed to DoNotOptimize, so the compiler
        // cannot drop the tests.
        for (Bar& b : bars) b.hover = v::HoversBlock(b.parts, frame, b.height, b.indent, px, py);
        benchmark::DoNotOptimize(bars.data());
    }
}

// The fixed count becomes part of the benchmark's name, as in BM_IdleItemsFrame/iterations:200.
// The pairs in main look names up in that form, so both places must change together.
BENCHMARK(BM_IdleItemsFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_SurfacesAloneFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_HoverScript)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_HoverPlain)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_SchoolWorkRepaintFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    g_self = benchtavrin::StartInCalendarRoom(double(assets::room::rm_day_week), kFirst + 2, 7);
    if (g_self == nullptr) return 1;
    // Needs the room to be running, and must come before the benchmarks, which share this one set
    // of items.
    MakeItems(g_self, g_self);
    benchtavrin::MovePointer(400, 120);
    KvRatioReporter reporter("The day/week room's items against the plain work:");
    // The first name is divided by the second and held against the limit. The repaint benchmark
    // has no pair: its time is to be read against 16.7 ms directly.
    reporter.AddPair("idle week frame, 300 bars and 70 blocks / surfaces alone (goal <= 1.2)",
                     "BM_IdleItemsFrame/iterations:200", "BM_SurfacesAloneFrame/iterations:200", 1.2);
    reporter.AddPair("hover tests of 300 bars / plain rectangle loop (goal <= 2)", "BM_HoverScript/iterations:200",
                     "BM_HoverPlain/iterations:200", 2);
    // The status is kept so that Finish runs before the program returns it.
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
