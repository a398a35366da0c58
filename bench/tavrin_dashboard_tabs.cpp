// The dashboard's Progress and Grades tabs in Tavrin's own running program
// (its start-up, then the host over the data file the build writes, on
// SDL's offscreen driver with the virtual clock), for a teacher with 30
// students of 8 courses of 150 assignments (36,000), against the plain work
// each stands for, in one run:
//  - each tab's data builder against reading the same course files and
//    decoding them with json-c in plain C++, walking every assignment's
//    fields the builder reads (goal <= 1.3x);
//  - a frame with a hovered redraw of each tab (every frame while the
//    pointer rests on it) against a frame of the same room with the pointer
//    elsewhere plus drawing only what lies in view through the draw
//    built-ins: the same rectangles, texts and two-colour surfaces, the same
//    gauges' pictures through the ring shader (goal <= 2x).
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/views_shared.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_account.h"
#include "bench/support/tavrin_course_folders.h"
#include "bench/support/tavrin_run.h"
#include "runtime/gfx/device.h"

namespace {

using namespace assets::object;
using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Num;

CInstance* g_self = nullptr;
std::vector<std::string> g_courses;

VXRValue Panel(CInstance* self, CInstance* other) {
    const VXRValue board = KVL_CALL(instance_find, double(ob_dashboard), 0);
    return tavrin::windows::Live(self, other, board) ? KVL_FIELD(board, surface_scrollable_id).Get() : VXRValue(-4.0);
}

void Settle() {
    RValue pixel{};
    benchmark::DoNotOptimize(GR_D3D_GetPixel(0, 0, &pixel));
    benchmark::DoNotOptimize(pixel.val);
}

// Opens tab `tab` (0 progress, 1 grades) with the pointer off the panel.
void OpenTab(CInstance* self, CInstance* other, int tab) {
    benchtavrin::MovePointer(2, 2);
    const VXRValue board = KVL_CALL(instance_find, double(ob_dashboard), 0);
    KVL_FIELD(Elem(KVL_FIELD(board, list_of_buttons).Get(), tab), pressed) = true;
    benchtavrin::StepFrames(4);
}

void Hover(CInstance* self, CInstance* other) {
    const VXRValue panel = Panel(self, other);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
    const double sx = ww / Num(KVL_BUILTIN(room_width).Get()), sy = wh / Num(KVL_BUILTIN(room_height).Get());
    benchtavrin::MovePointer(int((Num(KVL_FIELD(panel, x).Get()) + 9) * sx), int((Num(KVL_FIELD(panel, y).Get()) + 3) * sy));
}

template <int kTab>
void BM_TabBuild(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    OpenTab(self, other, kTab);
    const VXRValue panel = Panel(self, other);
    double rows = 0;
    for (auto _ : state) {
        KVL_WITH(panel) {
            if (kTab == 0) {
                KVL_CALL_SCRIPT(sc_dashboard_progress_data);
                rows = Length(KVL_SELF(progress_array).Get());
            } else {
                KVL_CALL_SCRIPT(sc_dashboard_grades_data);
                rows = Length(KVL_SELF(grades_array).Get());
            }
        }
        benchmark::DoNotOptimize(rows);
    }
    if (rows != 240) state.SkipWithError("not every course was read");
    state.counters["rows"] = rows;
}

// The course files read and decoded by json-c, every assignment's minutes,
// weight, flags, grade and planned day walked.
void BM_DecodeCourses(benchmark::State& state) {
    const std::string root = benchtavrin::Root() + "/save/";
    double sum = 0;
    long items = 0;
    for (auto _ : state) {
        sum = 0;
        items = 0;
        for (const std::string& f : g_courses) {
            std::ifstream in(root + f, std::ios::binary);
            std::string text;
            std::getline(in, text);
            json_object* doc = json_tokener_parse(text.c_str());
            if (doc == nullptr) continue;
            json_object *settings = nullptr, *main = nullptr, *content = nullptr;
            if (json_object_object_get_ex(doc, "settings", &settings) &&
                json_object_object_get_ex(settings, "main", &main))
                sum += double(json_object_get_string_len(json_object_array_get_idx(main, 0))) +
                       json_object_get_double(json_object_array_get_idx(main, 2));
            if (json_object_object_get_ex(doc, "content", &content) && json_object_is_type(content, json_type_object)) {
                json_object_object_foreach(content, key, row) {
                    (void)key;
                    if (json_object_array_length(row) < 12) continue;
                    for (int c : {2, 4, 9, 11}) sum += json_object_get_double(json_object_array_get_idx(row, c));
                    sum += double(json_object_get_string_len(json_object_array_get_idx(row, 5)));
                    ++items;
                }
            }
            json_object_put(doc);
        }
        benchmark::DoNotOptimize(sum);
    }
    if (items != 36000) state.SkipWithError("not every assignment was read");
    state.counters["items"] = double(items);
}

template <int kTab>
void BM_HoveredRedraw(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    OpenTab(self, other, kTab);
    Hover(self, other);
    for (auto _ : state) {
        benchtavrin::StepFrames(1);
        Settle();
    }
    if (!tavrin::views::Flag(KVL_FIELD(Panel(self, other), hover).Get())) state.SkipWithError("not hovered");
}

// What lies in view of a tab's panel after its last redraw: its hover
// areas (bars and bands, or circles) that reach the visible height.
std::vector<std::vector<double>> InView([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other,
                                        const VXRValue& panel, int tab) {
    const double h = Num(KVL_FIELD(panel, h).Get());
    const VXRValue area = KVL_FIELD(panel, area_drawn).Get();
    std::vector<std::vector<double>> out;
    for (int i = 0, n = Length(area); i < n; ++i) {
        std::vector<double> e;
        for (int k = 0, m = Length(Elem(area, i)); k < m; ++k) e.push_back(Num(Elem(Elem(area, i), k)));
        const double top = tab == 0 ? e[1] : e[1] - e[2], bottom = tab == 0 ? e[3] : e[1] + e[2];
        if (bottom >= 0 && top <= h) out.push_back(e);
    }
    return out;
}

// A text over a fill of its own: the two-colour label of a bar or band.
void TwoColour(CInstance* self, [[maybe_unused]] CInstance* other, double w, double h, double x, double y) {
    const VXRValue s = KVL_CALL(surface_create, w, h);
    KVL_CALL(surface_set_target, s);
    KVL_CALL(draw_clear, 0x406080);
    KVL_CALL(draw_text, w / 2, 0, "Course 0 of pupil0 50%");
    KVL_CALL(surface_reset_target);
    KVL_CALL(draw_surface, s, x, y);
    KVL_CALL(surface_free, s);
}

// A gauge as the Grades tab draws one: its picture's wedges and hole, the
// picture through the ring shader, its text.
void Gauge(CInstance* self, [[maybe_unused]] CInstance* other, double x, double y, double r) {
    const VXRValue s = KVL_CALL(surface_create, 2 * r, 2 * r);
    KVL_CALL(surface_set_target, s);
    KVL_CALL(draw_clear, KVL_GLOBAL(primary));
    const double R = r + std::floor(r / 5) / 2;
    for (int a = 0; a < 360; a += 15) {
        const double a0 = (a - 90) * M_PI / 180, a1 = (a + 15 - 90) * M_PI / 180;
        KVL_CALL(draw_set_colour, a < 270 ? 0x406080 : 0xC0C0C0);
        KVL_CALL(draw_triangle, r, r, r + std::cos(a0) * R, r + std::sin(a0) * R, r + std::cos(a1) * R,
                 r + std::sin(a1) * R, false);
    }
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_circle, r - 1, r - 1, r - std::floor(r / 5), false);
    KVL_CALL(surface_reset_target);
    KVL_CALL(shader_set, double(assets::shader::sh_progress_ring));
    KVL_CALL(draw_surface, s, std::floor(x - r) + 1, std::floor(y - r) + 1);
    KVL_CALL(shader_reset);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_text, x, y, "87.5%");
    KVL_CALL(draw_text, x, y + r + 5, "Course 0 of pupil0");
    KVL_CALL(surface_free, s);
}

template <int kTab>
void BM_InViewDirect(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    OpenTab(self, other, kTab);
    Hover(self, other);
    benchtavrin::StepFrames(2);
    const VXRValue panel = Panel(self, other);
    const std::vector<std::vector<double>> shown = InView(self, other, panel, kTab);
    const double w = Num(KVL_FIELD(panel, w).Get()), h = Num(KVL_FIELD(panel, h).Get());
    const double px = Num(KVL_FIELD(panel, x).Get()), py = Num(KVL_FIELD(panel, y).Get());
    const double e = Num(KVL_GLOBAL(event_height_max).Get());
    // The same room with the pointer off the panel: its cached picture only.
    benchtavrin::MovePointer(2, 2);
    benchtavrin::StepFrames(3);
    const VXRValue surface = KVL_CALL(surface_create, w, h);
    const VXRValue primary = KVL_GLOBAL(primary).Get(), ink = KVL_GLOBAL(primary_inverse).Get();
    for (auto _ : state) {
        benchtavrin::StepFrames(1);
        KVL_CALL(surface_set_target, surface);
        KVL_CALL(draw_clear, primary);
        for (const std::vector<double>& a : shown) {
            if (kTab == 1) {
                Gauge(self, other, a[0], a[1], a[2]);
                continue;
            }
            KVL_CALL(draw_set_colour, 0xC0C0C0);
            KVL_CALL(draw_rectangle, a[0], a[1], a[2], a[3], false);
            KVL_CALL(draw_set_colour, 0xA0B0C0);
            KVL_CALL(draw_rectangle, a[0], a[1], (a[0] + a[2]) / 2, a[3], false);
            KVL_CALL(draw_set_colour, ink);
            KVL_CALL(draw_text, (a[0] + a[2]) / 2, a[1], "Course 0 of pupil0 50%");
            if (a.size() == 4) {  // a band: the name and dates above it
                KVL_CALL(draw_text, w / 2, a[1] - e - 5, "Pupil 0");
                KVL_CALL(draw_text, 5, a[1] - e - 5, "March 3, 2026");
                KVL_CALL(draw_text, w - 5, a[1] - e - 5, "July 9, 2026");
            }
            TwoColour(self, other, (a[2] - a[0]) / 3 + 1, a[3] - a[1] + 1, a[0], a[1]);
        }
        KVL_CALL(surface_reset_target);
        KVL_CALL(draw_surface, surface, px, py);
        Settle();
    }
    KVL_CALL(surface_free, surface);
    state.counters["shapes"] = double(shown.size());
}

BENCHMARK(BM_TabBuild<0>)->Name("BM_ProgressBuild")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TabBuild<1>)->Name("BM_GradesBuild")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeCourses)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HoveredRedraw<0>)->Name("BM_ProgressHovered")->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_InViewDirect<0>)->Name("BM_ProgressInViewDirect")->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_HoveredRedraw<1>)->Name("BM_GradesHovered")->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_InViewDirect<1>)->Name("BM_GradesInViewDirect")->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    {
        CInstance* self = g_self;
        CInstance* other = g_self;
        benchtavrin::OpenBenchAccount(self, other);
        g_courses = benchtavrin::WriteCourseFolders(self, other, {}, Num(KVL_GLOBAL(today).Get()));
        KVL_CALL(room_goto, double(assets::room::rm_dashboard));
        benchtavrin::StepFrames(6);
    }
    KvRatioReporter reporter("The dashboard's Progress and Grades tabs against the plain work:");
    reporter.AddPair("Progress build / decoding the course files with json-c (goal <= 1.3)",
                     "BM_ProgressBuild/iterations:5", "BM_DecodeCourses/iterations:5", 1.3);
    reporter.AddPair("Grades build / decoding the course files with json-c (goal <= 1.3)", "BM_GradesBuild/iterations:5",
                     "BM_DecodeCourses/iterations:5", 1.3);
    reporter.AddPair("hovered Progress frame / an idle frame + what is in view through the built-ins (goal <= 2)",
                     "BM_ProgressHovered/iterations:100", "BM_ProgressInViewDirect/iterations:100", 2);
    reporter.AddPair("hovered Grades frame / an idle frame + what is in view through the built-ins (goal <= 2)",
                     "BM_GradesHovered/iterations:100", "BM_GradesInViewDirect/iterations:100", 2);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
