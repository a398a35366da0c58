// A tick in the month view's assignment details pop-up, in Tavrin's own
// running program (its start-up, then the host over the data file the build
// writes, on SDL's offscreen driver with the virtual clock), on a school
// year: 8 courses of 200 assignments over 360 days, all in the side panel,
// the month grid on six weeks of it. One comparison in one run:
//  - the checklist's click (the flags written into the course row, the
//    replan with sc_ai_change(false, true), which saves the changed course
//    and makes the month items anew, and the pop-up joined to its new item)
//    against sc_ai_change(false, true) alone after the same cell is written
//    by hand (so both sides save one changed course file): goal <= 1.15x,
//    and the tick under 5 ms.
// Between two iterations a frame runs, untimed: the items a replan destroyed
// leave the room at a frame's end, as between two clicks of the program.
#include <benchmark/benchmark.h>

#include <string>

#include "app/code.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_account.h"
#include "bench/support/tavrin_run.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"

namespace {

using namespace assets::object;

constexpr int kCourses = 8, kRows = 200, kDays = 360;

CInstance* g_self = nullptr;
double g_today = 0;

double Num(const VXRValue& v) { return v.Kind() == VALUE_UNDEFINED ? 0 : v.AsReal(); }
VXRValue One(CInstance* self, [[maybe_unused]] CInstance* other, double object) {
    return KVL_CALL(instance_find, object, 0);
}

// The year's courses, every row with two tasks, rows due every other day
// or so from the course's start; the side panel lists them all.
void MakeYear(CInstance* self, CInstance* other) {
    g_today = Num(KVL_GLOBAL(today).Get());
    const double first = g_today - 120;
    const VXRValue holder = One(self, other, double(ob_persistent_events));
    KVL_FIELD(holder, earliest_course_date) = first;
    KVL_FIELD(holder, latest_course_date) = first + kDays;
    const VXRValue list = KVL_CALL(ds_list_create);
    KVL_CALL(ds_list_add, list, "read");
    KVL_CALL(ds_list_add, list, "write");
    const VXRValue tasks = KVL_CALL(ds_list_write, list);
    KVL_CALL(ds_list_clear, list);
    KVL_CALL(ds_list_add, list, 1.0);
    KVL_CALL(ds_list_add, list, 0.0);
    const VXRValue half = KVL_CALL(ds_list_write, list);
    KVL_CALL(ds_list_destroy, list);
    VXRValue panel = kvl::Array{};
    for (int k = 0; k < kCourses; ++k) {
        const VXRValue course = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_course));
        VXRValue content = kvl::Array{};
        for (int r = 0; r < kRows; ++r) {
            const double due = first + 5 + (r * (kDays - 10)) / kRows + k % 3;
            content(r) =
                kvl::Array{"work", "", 30.0 + (r * 7) % 90, due, 1.0, half, -1.0, 15.0, "", -1.0, tasks, due, 0.0, 0.0};
        }
        KVL_FIELD(course, course_content) = content;
        KVL_FIELD(course, unique_id) = ("c" + std::to_string(k)).c_str();
        KVL_FIELD(course, course_name) = ("Course " + std::to_string(k)).c_str();
        KVL_FIELD(course, course_start) = first;
        KVL_FIELD(course, course_end) = first + kDays - 1;
        KVL_FIELD(course, schedule_type) = k < 5 ? "automatic" : "manual";
        KVL_FIELD(course, order) = double(k + 1);
        panel(k) = kvl::Array{"label", "", course, 0.0};
    }
    KVL_FIELD(One(self, other, double(ob_calendar_course_selector)), list) = panel;
    KVL_CALL_SCRIPT(sc_ai_change, true, true);
    benchtavrin::StepFrames(3);
}

// The pop-up opened on the first month item of course 0 and built.
VXRValue OpenPopup(CInstance* self, CInstance* other) {
    const VXRValue popup = One(self, other, double(ob_course_event_details));
    const VXRValue item = One(self, other, double(ob_month_course_event));
    if (Num(item) < 0 || Num(popup) < 0) return -4.0;
    KVL_FIELD(popup, x) = 300.0;
    KVL_FIELD(popup, y) = 200.0;
    KVL_FIELD(popup, active_event) = item;
    benchtavrin::StepFrames(3);
    return popup;
}

// One untimed frame; false when the program ended.
bool Frame(benchmark::State& state) {
    state.PauseTiming();
    benchtavrin::StepFrames(1);
    state.ResumeTiming();
    return benchtavrin::Run() != nullptr;
}

void BM_PopupTick(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue popup = OpenPopup(self, other);
    const VXRValue list = Num(popup) >= 0 ? VXRValue(KVL_FIELD(popup, tasks_id).Get()) : VXRValue(-4.0);
    if (!bool(KVL_CALL(instance_exists, list))) {
        state.SkipWithError("no pop-up with a checklist");
        return;
    }
    CInstance* checklist = CInstance::Find(int(Num(list)));
    for (auto _ : state) {
        if (!Frame(state)) break;
        // The first check box toggled as its click does, then the checklist's click.
        const VXRValue box = KVL_FIELD(list, checkbox_list)[0].Get();
        KVL_FIELD(box, value) = !bool(KVL_FIELD(box, value).Get());
        KVL_FIELD(box, change) = true;
        gamedata::Perform_Event(checklist, checklist, 7, 21);
        benchmark::DoNotOptimize(KVL_FIELD(popup, active_event).Get());
    }
    if (!bool(KVL_CALL(instance_exists, KVL_FIELD(popup, active_event).Get())))
        state.SkipWithError("the pop-up lost its item");
}

void BM_ReplanAlone(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue course = One(self, other, double(ob_course));
    // Its first row's flags and the same with no task ticked, in turn.
    VXRValue flags[2] = {KVL_FIELD(course, course_content)[0][5].Get(), VXRValue("")};
    const VXRValue list = KVL_CALL(ds_list_create);
    KVL_CALL(ds_list_add, list, 0.0);
    KVL_CALL(ds_list_add, list, 0.0);
    flags[1] = KVL_CALL(ds_list_write, list);
    KVL_CALL(ds_list_destroy, list);
    const int index = gamedata::Script_Find("sc_ai_change");
    int i = 0;
    for (auto _ : state) {
        if (!Frame(state)) break;
        KVL_FIELD(course, course_content)[0][5] = flags[++i % 2];
        VXRValue args[2] = {VXRValue(false), VXRValue(true)};
        VXRValue result;
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, self, self, 2, &result, args);
        benchmark::DoNotOptimize(result);
    }
    if (Num(KVL_CALL(instance_number, double(ob_month_course_event))) == 0)
        state.SkipWithError("no course item in the month grid");
}

// The 5 ms a tick may take, as a time of its own.
void BM_TickBudget(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(0.005);
}

BENCHMARK(BM_PopupTick)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ReplanAlone)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_TickBudget)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    {
        CInstance* self = g_self;
        CInstance* other = g_self;
        benchtavrin::OpenBenchAccount(self, other);
        KVL_CALL(room_goto, double(assets::room::rm_month));
        benchtavrin::StepFrames(5);
        MakeYear(self, other);
    }
    KvRatioReporter reporter("A tick in the month pop-up on a school year against its replan alone:");
    reporter
        .AddPair("pop-up tick / sc_ai_change(false, true) alone (goal <= 1.15)", "BM_PopupTick/iterations:40",
                 "BM_ReplanAlone/iterations:40", 1.15)
        .AddPair("pop-up tick / 5 ms (goal <= 1)", "BM_PopupTick/iterations:40",
                 "BM_TickBudget/iterations:10/manual_time", 1.0);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
