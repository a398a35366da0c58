// The course editor in Tavrin's own running program (its start-up, then the
// host over the data file the build writes, on SDL's offscreen driver with
// the virtual clock), on a school year of 8 courses x 200 assignments x 3
// tasks, the editor open on a manual course. The references are floors
// (named so in the summary): a part of the work, or the least any way of
// doing it costs, not the same work done another way; only the prediction's
// replan does the same planning. In one run:
//  - opening the editor (its create event and its first frame) against the
//    floor of creating as many plain instances (no events, nothing set or
//    drawn) as it makes, and a frame (goal <= 2x);
//  - a drag exchange (the move event that trades two items, its rebuild,
//    and the next frame) against the same floor for the instances it makes
//    and a frame (goal <= 1.2x), and against a frame at 60 frames a second;
//  - an idle step with 20 items open against the floor of a loop over the
//    same flag reads (every item's drop-down height and its widgets' change
//    flags, as the step reads them) (goal <= 2x);
//  - the commit (user event 0) against the floor of sc_save_courses alone,
//    which the commit calls (goal <= 1.5x);
//  - the end-date prediction against the scheduler's kernels replanning the
//    same year (free time, then every course: comparable work) (goal <=
//    1.2x), and against 5 ms;
//  - the stash (user event 4, run as the side panel leaves its Edit tab)
//    against a frame at 60 frames a second;
//  - a frame of a drag with 20 items open (the activation pass placing the
//    open items in view and putting the others to sleep, the whole list
//    repainted) against a frame at 60 frames a second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/code.h"
#include "app/course_editor/editor_shared.h"
#include "app/records/record_io.h"
#include "app/scheduler/scheduler.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_school_year.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/script/object/struct_model.h"

namespace {

using benchtavrin::StepFrames;
using namespace assets::object;

CInstance* g_self = nullptr;
constexpr int kEditedCourse = 5;  // the first manual course of the year

tavrin::PlannerData Year() {
    tavrin::PlannerData w = benchtavrin::ProgramKernelYear();
    for (tavrin::Course& c : w.courses)
        for (tavrin::ItemRow& r : c.content) r.tasks_done.push_back(0);  // three tasks a row
    return w;
}

double First(double object) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    return KVL_CALL(instance_find, object, 0).AsReal();
}
CInstance* Editor() { return CInstance::Find(int(First(double(ob_course_editor)))); }
// The editor, or null with the benchmark skipped for want of one.
CInstance* EditorOrSkip(benchmark::State& state) {
    CInstance* editor = Editor();
    if (editor == nullptr) state.SkipWithError("no course editor");
    return editor;
}
// How many of the first 20 items are open.
int OpenOfTwenty(CInstance* self) {
    int open = 0;
    for (int i = 0; i < 20; ++i) open += KVL_SELF(dropdown)[i].AsReal() > 0;
    return open;
}
// Every instance there is, deactivated ones too: the editor puts the widgets
// of items out of view to sleep as it opens.
int InstanceCount() { return CInstance::ms_ID2Instance.GetCount(); }

// The course editor room entered on the edited course, its list of courses
// in side-panel order as the side panel gives it.
bool OpenEditorRoom() {
    if (!benchtavrin::ProgramYear(Year())) return false;
    CInstance* self = g_self;
    CInstance* other = g_self;
    const double controller = double(ob_persistent);
    VXRValue order = kvl::Array{};
    const VXRValue panel = KVL_FIELD(double(ob_calendar_course_selector), list).Get();
    for (int k = 0; k < 8; ++k) order(k) = tavrin::course_editor::Elem(tavrin::course_editor::Elem(panel, k), 2);
    const VXRValue course = tavrin::course_editor::Elem(order, kEditedCourse);
    KVL_FIELD(controller, list_of_courses_in_order) = order;
    // The year planned once, as the running program has planned it before
    // the editor opens (the course range and free time kept in the records).
    VXRValue args[2] = {VXRValue(true), VXRValue(true)}, planned;
    gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + gamedata::Script_Find("sc_ai_change"), self, other, 2, &planned,
                             args);
    // The day check held back: the year's day is not the clock's, so the
    // check would take the new day for today and leave the editor for the
    // catch-up room a few frames in.
    KVL_WITH(controller) KVL_BUILTIN_AT(alarm, 6) = -1.0;
    KVL_FIELD(controller, course_id) = course;
    KVL_FIELD(controller, new_course) = false;
    KVL_FIELD(controller, window_title) = "Course Editor";
    KVL_FIELD(controller, window_color) = KVL_GLOBAL(accent).Get();
    KVL_CALL_SCRIPT(sc_goto_room_overlay, double(assets::room::rm_course_editor));
    for (int i = 0; i < 10 && Editor() == nullptr; ++i) StepFrames(1);
    StepFrames(2);
    return Editor() != nullptr;
}

// `n` instances of an object without events, and a frame; destroyed after.
void PlainInstances(benchmark::State& state, int n) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_files));
        StepFrames(1);
        state.PauseTiming();
        for (int i = 0; i < n; ++i) KVL_CALL(instance_destroy, KVL_CALL(instance_find, double(ob_files), 0));
        StepFrames(1);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(InstanceCount());
}

int g_opened = 0;  // instances the editor's opening makes
int g_traded = 0;  // instances a drag exchange makes

void BM_OpenEditor(benchmark::State& state) {
    CInstance* editor = EditorOrSkip(state);
    if (editor == nullptr) return;
    CInstance* self = editor;
    CInstance* other = editor;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    self = other = g_self;
    KVL_FIELD(double(ob_persistent), load_course_from_temporary) = false;
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KVL_CALL(instance_destroy, double(ob_course_editor));
        StepFrames(1);
        const int before = InstanceCount();
        state.ResumeTiming();
        KVL_CALL(instance_create_layer, x, y, "la_10", double(ob_course_editor));
        StepFrames(1);
        state.PauseTiming();
        made = InstanceCount() - before;
        state.ResumeTiming();
    }
    g_opened = made;
    state.counters["instances"] = made;
}
void BM_OpenPlain(benchmark::State& state) { PlainInstances(state, g_opened); }

// Each iteration trades the first two items back or forth.
void BM_DragExchange(benchmark::State& state) {
    CInstance* editor = EditorOrSkip(state);
    if (editor == nullptr) return;
    CInstance* self = editor;
    [[maybe_unused]] CInstance* other = editor;
    int made = 0, selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double r0 = KVL_BUILTIN(y).AsReal() + KVL_SELF(draw_y_offset).AsReal();
        const double r1 = r0 + KVL_SELF(item_height).AsReal() + KVL_SELF(dropdown)[0].AsReal();
        KVL_SELF(selected) = double(selected);
        KVL_SELF(dragging) = true;
        KVL_SELF(y_offset) = (selected == 0 ? r1 : r0) - KVL_BUILTIN(mouse_y).AsReal();
        const int before = InstanceCount();
        state.ResumeTiming();
        gamedata::Perform_Event(editor, editor, ev_other, ev_user14);
        StepFrames(1);
        state.PauseTiming();
        made = InstanceCount() - before;
        selected = KVL_SELF(selected).AsInt32();
        state.ResumeTiming();
    }
    gamedata::Perform_Event(editor, editor, ev_other, ev_user15);  // drag end
    StepFrames(1);
    g_traded = made;
    state.counters["instances"] = made;
    if (selected != 0 && selected != 1) state.SkipWithError("no exchange took place");
}
void BM_DragPlain(benchmark::State& state) { PlainInstances(state, g_traded); }

void BM_FrameBudget(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(1.0 / 60);
}
void BM_PredictionBudget(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(0.005);
}

void BM_Commit(benchmark::State& state) {
    CInstance* editor = EditorOrSkip(state);
    if (editor == nullptr) return;
    for (auto _ : state) gamedata::Perform_Event(editor, editor, ev_other, ev_user0);
    StepFrames(1);  // the editor's next frame puts the woken items back to sleep
    [[maybe_unused]] CInstance* self = g_self;
    [[maybe_unused]] CInstance* other = g_self;
    benchmark::DoNotOptimize(KVL_FIELD(double(ob_persistent), course_id).AsReal());
}

// Each stash in a frame of its own: the next frame puts the items it woke
// back to sleep, untimed.
void BM_Stash(benchmark::State& state) {
    CInstance* editor = EditorOrSkip(state);
    if (editor == nullptr) return;
    for (auto _ : state) {
        gamedata::Perform_Event(editor, editor, ev_other, ev_user4);
        state.PauseTiming();
        StepFrames(1);
        state.ResumeTiming();
    }
    [[maybe_unused]] CInstance* self = g_self;
    [[maybe_unused]] CInstance* other = g_self;
    const int rows = tavrin::course_editor::Length(KVL_FIELD(double(ob_persistent), course_content).Get());
    KVL_FIELD(double(ob_persistent), load_course_from_temporary) = false;
    state.counters["rows"] = rows;
    if (rows == 0) state.SkipWithError("nothing stashed");
}

void Script(benchmark::State& state, const char* name) {
    const int index = gamedata::Script_Find(name);
    CInstance* global = AsCInstance(g_pGlobal);
    for (auto _ : state) {
        VXRValue result;
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, global, global, 0, &result, nullptr);
        benchmark::DoNotOptimize(result);
    }
}
void BM_SaveCourses(benchmark::State& state) { Script(state, "sc_save_courses"); }

void BM_Prediction(benchmark::State& state) {
    Script(state, "sc_get_manual_end_date_text_for_ce");
    CInstance* global = AsCInstance(g_pGlobal);
    VXRValue result;
    gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + gamedata::Script_Find("sc_get_manual_end_date_text_for_ce"), global,
                             global, 0, &result, nullptr);
    if (result.Kind() != VALUE_STRING || tavrin::TextOf(result).empty()) state.SkipWithError("no end date predicted");
}
void BM_KernelReplan(benchmark::State& state) {
    const tavrin::PlannerData year = Year();
    for (auto _ : state) {
        state.PauseTiming();
        tavrin::PlannerData w = year;  // fresh state every time
        state.ResumeTiming();
        tavrin::ComputeFreeTime(w);
        const bool error = tavrin::Replan(w, false, true);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(w.courses.back().plan.dates.data());
        benchmark::ClobberMemory();
    }
}

// The first 20 items opened, as the expand button opens them.
bool OpenTwenty(CInstance* editor) {
    CInstance* self = editor;
    [[maybe_unused]] CInstance* other = editor;
    const double height = KVL_SELF(dropdown_height).AsReal();
    for (int i = 0; i < 20; ++i) KVL_SELF(dropdown)[i] = height;
    gamedata::Perform_Event(editor, editor, ev_other, ev_user3);
    StepFrames(3);
    return OpenOfTwenty(self) == 20;
}

void BM_IdleStep(benchmark::State& state) {
    CInstance* editor = Editor();
    if (editor == nullptr || !OpenTwenty(editor)) {
        state.SkipWithError("no course editor with 20 open items");
        return;
    }
    for (auto _ : state) gamedata::Perform_Event(editor, editor, ev_step, ev_step_normal);
}

// Frames of a drag held still (no exchange): the editor places and puts to
// sleep its items and repaints its whole list in every one.
void BM_DragFrame(benchmark::State& state) {
    CInstance* editor = EditorOrSkip(state);
    if (editor == nullptr) return;
    CInstance* self = editor;
    [[maybe_unused]] CInstance* other = editor;
    KVL_SELF(selected) = 0.0;
    KVL_SELF(y_offset) = 0.0;
    KVL_SELF(dragging) = true;
    for (auto _ : state) StepFrames(1);
    KVL_SELF(dragging) = false;
    StepFrames(1);
    if (OpenOfTwenty(self) != 20 || KVL_SELF(selected).AsReal() != 0) state.SkipWithError("the drag moved the items");
}

void BM_FlagReads(benchmark::State& state) {
    CInstance* editor = EditorOrSkip(state);
    if (editor == nullptr) return;
    CInstance* self = editor;
    CInstance* other = editor;
    int raised = 0, open = 0;
    for (auto _ : state) {
        const VXRValue list = KVL_SELF(list).Get(), dropdown = KVL_SELF(dropdown).Get();
        const int n = tavrin::course_editor::Length(list);
        for (int i = 0; i < n; ++i) {
            open += tavrin::course_editor::Elem(dropdown, i).AsReal() != 0;
            for (int k = 0; k < tavrin::course_editor::kAssignmentSlots; ++k) {
                const VXRValue w = tavrin::course_editor::SlotOf(self, other, i, k);
                if (w.Kind() != VALUE_ARRAY && w.AsReal() >= 0 && KVL_CALL(instance_exists, w).AsReal() > 0.5)
                    raised += KVL_FIELD(w, change).AsReal() > 0.5;
            }
        }
    }
    benchmark::DoNotOptimize(raised);
    benchmark::DoNotOptimize(open);
}

BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragExchange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameBudget)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Commit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stash)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SaveCourses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prediction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelReplan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PredictionBudget)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
// Last: they leave 20 items open.
BENCHMARK(BM_IdleStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlagReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    g_fInhibitDefaultOutput = true;
    g_self = AsCInstance(g_pGlobal);
    if (!OpenEditorRoom()) {
        std::fprintf(stderr, "The course editor room did not open.\n");
        benchtavrin::Finish();
        return 1;
    }
    KvRatioReporter reporter("The course editor on 8 courses x 200 assignments x 3 tasks against the plain work:");
    reporter
        .AddPair("opening to its first frame / floor: as many plain instances (goal <= 2)", "BM_OpenEditor",
                 "BM_OpenPlain", 2.0)
        .AddPair("drag exchange / floor: as many plain instances (goal <= 1.2)", "BM_DragExchange", "BM_DragPlain", 1.2)
        .AddPair("drag exchange / a 60 Hz frame (goal <= 1)", "BM_DragExchange",
                 "BM_FrameBudget/iterations:10/manual_time", 1.0)
        .AddPair("idle step, 20 items open / floor: the same flag reads (goal <= 2)", "BM_IdleStep", "BM_FlagReads",
                 2.0)
        .AddPair("commit / floor: sc_save_courses alone (goal <= 1.5)", "BM_Commit", "BM_SaveCourses", 1.5)
        .AddPair("end-date prediction / the kernels' replan (goal <= 1.2)", "BM_Prediction", "BM_KernelReplan", 1.2)
        .AddPair("end-date prediction / 5 ms (goal <= 1)", "BM_Prediction",
                 "BM_PredictionBudget/iterations:10/manual_time", 1.0)
        .AddPair("stash / a 60 Hz frame (goal <= 1)", "BM_Stash/iterations:20",
                 "BM_FrameBudget/iterations:10/manual_time", 1.0)
        .AddPair("a drag's frame, 20 items open / a 60 Hz frame (goal <= 1)", "BM_DragFrame/iterations:50",
                 "BM_FrameBudget/iterations:10/manual_time", 1.0);
    // In the order written: each reference takes its count from the side
    // before it, and the last two leave 20 items open.
    std::vector<char*> args(argv, argv + argc);
    static char inOrder[] = "--benchmark_enable_random_interleaving=false";
    args.push_back(inOrder);
    const int status = KvRunBenchmarksWithRatios(int(args.size()), args.data(), reporter);
    benchtavrin::Finish();
    return status;
}
