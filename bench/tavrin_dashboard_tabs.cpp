// The dashboard's Progress, Grades and Assignments tabs in Tavrin's own
// running program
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
//    gauges' pictures through the ring shader (goal <= 2x);
//  - the Assignments build as the tab switch runs it (its data builder and
//    the filter buttons' titles) against the same json-c decoding plus
//    creating and setting up the same 72,000 grade fields and check boxes,
//    the previous ones destroyed first on both sides (goal <= 1.5x);
//  - a hovered Assignments frame against an idle frame plus drawing the
//    header, course bar and rows in view with their controls through the
//    draw built-ins (goal <= 1.5x).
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

// Opens tab `tab` (0 progress, 1 grades, 3 assignments) with the pointer off the panel.
void OpenTab(CInstance* self, CInstance* other, int tab) {
    benchtavrin::MovePointer(2, 2);
    const VXRValue board = KVL_CALL(instance_find, double(ob_dashboard), 0);
    KVL_FIELD(Elem(KVL_FIELD(board, list_of_buttons).Get(), tab), pressed) = true;
    benchtavrin::StepFrames(4);
}

// Rests the pointer on room point (x, y).
void PointAt(CInstance* self, [[maybe_unused]] CInstance* other, double x, double y) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
    const double sx = ww / Num(KVL_BUILTIN(room_width).Get()), sy = wh / Num(KVL_BUILTIN(room_height).Get());
    benchtavrin::MovePointer(int(x * sx), int(y * sy));
}

void Hover(CInstance* self, CInstance* other) {
    const VXRValue panel = Panel(self, other);
    PointAt(self, other, Num(KVL_FIELD(panel, x).Get()) + 9, Num(KVL_FIELD(panel, y).Get()) + 3);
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

// The Assignments tab's controls of the rows in view after its last redraw
// (the active grade fields), with the check box beside each.
struct ShownRow {
    double y, fieldX, fieldW, boxX, boxW;
};

std::vector<ShownRow> RowsInView(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& panel) {
    const VXRValue fields = KVL_FIELD(panel, assignments_grade_id_array).Get();
    const VXRValue boxes = KVL_FIELD(panel, assignments_completed_id_array).Get();
    const double px = Num(KVL_FIELD(panel, x).Get()), py = Num(KVL_FIELD(panel, y).Get());
    std::vector<ShownRow> out;
    for (int k = 0, n = Length(fields); k < n; ++k) {
        const VXRValue field = Elem(fields, k), box = Elem(boxes, k);
        if (!bool(KVL_CALL(instance_exists, field))) continue;
        out.push_back({Num(KVL_FIELD(field, y).Get()) - py, Num(KVL_FIELD(field, x).Get()) - px,
                       Num(KVL_FIELD(field, w).Get()), Num(KVL_FIELD(box, x).Get()) - px, Num(KVL_FIELD(box, w).Get())});
    }
    return out;
}

// The tab switch's Assignments work: its rows, controls and filter titles.
void BM_AssignmentsBuild(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    OpenTab(self, other, 3);
    const VXRValue panel = Panel(self, other);
    double rows = 0;
    for (auto _ : state) {
        KVL_WITH(panel) { KVL_CALL_SCRIPT(sc_dashboard_assignments_data); }
        KVL_CALL_SCRIPT(sc_dashboard_assignments_button_titles);
        rows = Length(KVL_FIELD(panel, assignments_array).Get()) + Length(KVL_FIELD(panel, assignments_completed_id_array).Get());
        benchmark::DoNotOptimize(rows);
    }
    if (rows != 72000) state.SkipWithError("not every assignment got its row and controls");
    state.counters["rows"] = rows / 2;
}

// The same course files decoded by json-c, each assignment's fields read
// and its grade field and check box created and set up as the tab's are;
// the previous pass's controls destroyed first.
void BM_DecodeAndCreate(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    OpenTab(self, other, 0);
    const VXRValue panel = Panel(self, other);
    const std::string root = benchtavrin::Root() + "/save/";
    const double e = Num(KVL_GLOBAL(event_height_max).Get()), today = Num(KVL_GLOBAL(today).Get());
    const double boxW = Num(KVL_CALL(string_width, "Completed")) + e + 10;
    std::vector<VXRValue> made;
    long counts[3] = {};
    for (auto _ : state) {
        for (const VXRValue& v : made) KVL_CALL(instance_destroy, v);
        made.clear();
        counts[0] = counts[1] = counts[2] = 0;
        double colour = 0x406080;
        for (const std::string& f : g_courses) {
            std::ifstream in(root + f, std::ios::binary);
            std::string text;
            std::getline(in, text);
            json_object* doc = json_tokener_parse(text.c_str());
            if (doc == nullptr) continue;
            json_object* content = nullptr;
            const std::string folder = f.substr(0, f.find('/'));
            colour += 37;
            if (json_object_object_get_ex(doc, "content", &content) && json_object_is_type(content, json_type_object)) {
                int r = 0;
                json_object_object_foreach(content, key, row) {
                    (void)key;
                    if (json_object_array_length(row) < 12) continue;
                    const double grade = json_object_get_double(json_object_array_get_idx(row, 9));
                    const double weight = json_object_get_double(json_object_array_get_idx(row, 4));
                    const bool done = json_object_get_string_len(json_object_array_get_idx(row, 5)) > 0;
                    counts[0] += grade == -1;
                    counts[1] += done && grade == -1;
                    counts[2] += !done && json_object_get_double(json_object_array_get_idx(row, 11)) < today;
                    const bool shown = grade >= 0 && grade <= 100;
                    const VXRValue field = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_text_line));
                    KVL_FIELD(field, draw_to_surface) = panel;
                    KVL_FIELD(field, color_accent) = colour;
                    KVL_FIELD(field, maximum_characters) = 3.0;
                    KVL_FIELD(field, type) = "digits";
                    KVL_FIELD(field, select_all_on_active) = true;
                    KVL_FIELD(field, text_initial) = "Grade";
                    KVL_FIELD(field, course_file) = f.c_str();
                    KVL_FIELD(field, course_event_index) = double(r++);
                    KVL_FIELD(field, username_connected) = folder.c_str();
                    KVL_FIELD(field, w) = std::floor(2.5 * e);
                    KVL_FIELD(field, text_actual) = shown ? std::to_string(int(grade)).c_str() : "";
                    KVL_FIELD(field, disabled) = weight == 0;
                    const VXRValue box = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_checkbox));
                    KVL_FIELD(box, draw_to_surface) = panel;
                    KVL_FIELD(box, color_accent) = colour;
                    KVL_FIELD(box, value) = shown;
                    KVL_FIELD(box, text) = "Completed";
                    KVL_FIELD(box, w) = boxW;
                    made.push_back(field);
                    made.push_back(box);
                }
            }
            json_object_put(doc);
        }
        benchmark::DoNotOptimize(counts);
    }
    for (const VXRValue& v : made) KVL_CALL(instance_destroy, v);
    if (made.size() != 72000) state.SkipWithError("not every assignment got its controls");
    state.counters["instances"] = double(made.size());
}

// A hovered Assignments frame with the pointer on a row in view.
void BM_AssignmentsHovered(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    OpenTab(self, other, 3);
    const VXRValue panel = Panel(self, other);
    const std::vector<ShownRow> shown = RowsInView(self, other, panel);
    if (shown.empty()) return state.SkipWithError("no row in view");
    const ShownRow& row = shown[shown.size() / 2];
    PointAt(self, other, Num(KVL_FIELD(panel, x).Get()) + 9, Num(KVL_FIELD(panel, y).Get()) + row.y + 4);
    benchtavrin::StepFrames(2);
    for (auto _ : state) {
        benchtavrin::StepFrames(1);
        Settle();
    }
    if (!tavrin::views::Flag(KVL_FIELD(panel, hover).Get())) state.SkipWithError("not hovered");
    state.counters["tooltip"] = tavrin::IsNumberValue(KVL_FIELD(panel, tooltip_array).Get()) ? 0 : 1;
}

// An idle frame of the same room plus what the hovered one draws in view:
// the student's header, the course bar, each row's fill, name and due text,
// its grade field and check box.
void BM_AssignmentsInViewDirect(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    OpenTab(self, other, 3);
    const VXRValue panel = Panel(self, other);
    Hover(self, other);
    benchtavrin::StepFrames(2);
    const std::vector<ShownRow> shown = RowsInView(self, other, panel);
    const double w = Num(KVL_FIELD(panel, w).Get()), h = Num(KVL_FIELD(panel, h).Get());
    const double px = Num(KVL_FIELD(panel, x).Get()), py = Num(KVL_FIELD(panel, y).Get());
    const double e = Num(KVL_GLOBAL(event_height_max).Get());
    benchtavrin::MovePointer(2, 2);
    benchtavrin::StepFrames(3);
    const VXRValue surface = KVL_CALL(surface_create, w, h);
    const VXRValue primary = KVL_GLOBAL(primary).Get(), ink = KVL_GLOBAL(primary_inverse).Get();
    const VXRValue bold = KVL_GLOBAL(font_button_bold).Get(), main = KVL_GLOBAL(font_main).Get();
    const double top = shown.empty() ? 0 : shown[0].y;
    for (auto _ : state) {
        benchtavrin::StepFrames(1);
        KVL_CALL(surface_set_target, surface);
        KVL_CALL(draw_clear, primary);
        KVL_CALL(draw_set_colour, ink);
        KVL_CALL(draw_set_font, bold);
        KVL_CALL(draw_set_halign, fa_center);
        KVL_CALL(draw_text, std::floor(w / 2), top - 2 * e - 10, "Pupil 0");
        KVL_CALL(draw_set_font, main);
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(draw_set_colour, 0x406080);
        KVL_CALL(draw_rectangle, 0, top - e - 5, w, top - 5, false);
        KVL_CALL(draw_set_colour, ink);
        KVL_CALL(draw_text, 5, top - e - 5, "Course 0 of pupil0");
        for (const ShownRow& r : shown) {
            KVL_CALL(draw_set_colour, 0xA0B0C0);
            KVL_CALL(draw_rectangle, 0, r.y, w, r.y + e, false);
            KVL_CALL(draw_set_colour, ink);
            KVL_CALL(draw_text, e + 5, r.y, "Task 12");
            KVL_CALL(draw_set_halign, fa_right);
            KVL_CALL(draw_text, r.fieldX - 5, r.y, "was due March 3");
            KVL_CALL(draw_set_halign, fa_left);
            KVL_CALL(draw_rectangle, r.fieldX, r.y, r.fieldX + r.fieldW, r.y + e, true);
            KVL_CALL(draw_text, r.fieldX + 3, r.y, "87");
            KVL_CALL(draw_rectangle, r.boxX, r.y, r.boxX + e, r.y + e, true);
            KVL_CALL(draw_text, r.boxX + e + 5, r.y, "Completed");
        }
        KVL_CALL(surface_reset_target);
        KVL_CALL(draw_surface, surface, px, py);
        Settle();
    }
    KVL_CALL(surface_free, surface);
    if (shown.empty()) state.SkipWithError("no row in view");
    state.counters["rows"] = double(shown.size());
}

BENCHMARK(BM_TabBuild<0>)->Name("BM_ProgressBuild")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TabBuild<1>)->Name("BM_GradesBuild")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeCourses)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HoveredRedraw<0>)->Name("BM_ProgressHovered")->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_InViewDirect<0>)->Name("BM_ProgressInViewDirect")->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_HoveredRedraw<1>)->Name("BM_GradesHovered")->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_InViewDirect<1>)->Name("BM_GradesInViewDirect")->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_AssignmentsBuild)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeAndCreate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AssignmentsHovered)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_AssignmentsInViewDirect)->Unit(benchmark::kMicrosecond)->Iterations(100);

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
    KvRatioReporter reporter("The dashboard's Progress, Grades and Assignments tabs against the plain work:");
    reporter.AddPair("Progress build / decoding the course files with json-c (goal <= 1.3)",
                     "BM_ProgressBuild/iterations:5", "BM_DecodeCourses/iterations:5", 1.3);
    reporter.AddPair("Grades build / decoding the course files with json-c (goal <= 1.3)", "BM_GradesBuild/iterations:5",
                     "BM_DecodeCourses/iterations:5", 1.3);
    reporter.AddPair("hovered Progress frame / an idle frame + what is in view through the built-ins (goal <= 2)",
                     "BM_ProgressHovered/iterations:100", "BM_ProgressInViewDirect/iterations:100", 2);
    reporter.AddPair("hovered Grades frame / an idle frame + what is in view through the built-ins (goal <= 2)",
                     "BM_GradesHovered/iterations:100", "BM_GradesInViewDirect/iterations:100", 2);
    reporter.AddPair("Assignments build / decoding the course files with json-c + creating their 72,000 controls "
                     "(goal <= 1.5)",
                     "BM_AssignmentsBuild/iterations:5", "BM_DecodeAndCreate/iterations:5", 1.5);
    reporter.AddPair("hovered Assignments frame / an idle frame + what is in view through the built-ins (goal <= 1.5)",
                     "BM_AssignmentsHovered/iterations:100", "BM_AssignmentsInViewDirect/iterations:100", 1.5);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
