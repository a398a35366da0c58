// The month room in Tavrin's own running program (its start-up, then the
// host over the data file the build writes, on SDL's offscreen driver with
// the virtual clock), on a busy month: 150 calendar events (30 of them over
// several weeks), 200 assignments of four courses and 120 chore
// occurrences on the 42 days. Against the plain work, in one run:
//  - the layout pass (sc_ob_month_process_drawing: the items' keys, the
//    sort, the slots of every day cell in 64-bit masks, the overflow counts
//    and every item's place) against plain C++ doing the same sort and mask
//    packing on vectors of the same items (goal <= 3x, and under 0.5 ms);
//  - an idle frame of the month room (nothing changed: the grid's surface,
//    its overflow labels, and the items' hover tests that find nothing to
//    repaint) against a frame of the same room without the month view plus
//    one surface of the grid's size and the same labels sent straight to
//    the batch (goal <= 1.2x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/month_geometry.h"
#include "app/views/views_shared.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_account.h"
#include "bench/support/tavrin_run.h"
#include "runtime/draw/font/text.h"
#include "runtime/gfx/device.h"

namespace {

namespace tv = tavrin::views;
using namespace assets::object;
using tv::Num;

constexpr int kEvents = 150, kLong = 30, kWork = 200, kChores = 120, kCourses = 4, kCalendars = 3;

CInstance* g_self = nullptr;
double g_start = 0;  // the grid's first day

void Goto(CInstance* self, CInstance* other, double room) {
    if (Num(KVL_BUILTIN(room).Get()) == room) return;
    KVL_CALL(room_goto, room);
    benchtavrin::StepFrames(5);
}

VXRValue Month(CInstance* self, CInstance* other) { return KVL_CALL(instance_find, double(ob_month), 0); }

// Waits for the drawing sent so far to the current target: a pixel read back.
void Settle() {
    RValue pixel{};
    benchmark::DoNotOptimize(GR_D3D_GetPixel(0, 0, &pixel));
    benchmark::DoNotOptimize(pixel.val);
}

// The busy month's items, as plain numbers: item n's grid day (and last day
// for an event), its owner's order and whether the owner shows two rows.
struct Item {
    enum Kind { Chore, Event, Work } kind;
    double first, last, order, startTime, row;
    bool two, minimised;
    std::string title;
};

std::vector<Item> BusyMonth() {
    std::vector<Item> items;
    for (int n = 0; n < kChores; ++n)
        items.push_back({Item::Chore, double((n * 5) % 42), 0, 0, 480, double(n % 5), true, false, ""});
    for (int n = 0; n < kEvents; ++n) {
        const double first = double((n * 11) % 42) - (n < kLong ? 3 : 0);
        const double length = n < kLong ? 8 + n % 13 : n % 3;
        const int calendar = n % kCalendars;
        items.push_back({Item::Event, first, first + length, double(calendar + 1), double((n * 37) % 1440), 0,
                         calendar != 2, calendar == 2, "event " + std::to_string(n)});
    }
    for (int n = 0; n < kWork; ++n)
        items.push_back({Item::Work, double((n * 7) % 42), 0, double(kCalendars + 1 + n % kCourses), 0,
                         double(n / kCourses), n % kCourses != 3, n % kCourses == 3, ""});
    return items;
}

// The month room with the busy month's items, placed once.
VXRValue ShownMonth(CInstance* self, CInstance* other) {
    Goto(self, other, double(assets::room::rm_month));
    const VXRValue month = Month(self, other);
    if (Num(KVL_CALL(instance_number, double(ob_month_course_event))) == kWork) return month;
    for (double object : {double(ob_month_course_event), double(ob_month_chore_event), double(ob_month_calendar_event)})
        KVL_CALL(instance_destroy, object);
    g_start = Num(KVL_FIELD(month, view_start_date).Get());
    const double small = Num(KVL_GLOBAL(event_height_min).Get());
    std::vector<VXRValue> calendars, courses;
    for (int k = 0; k < kCalendars; ++k) {
        const VXRValue r = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_calendar));
        KVL_FIELD(r, order) = double(k + 1);
        KVL_FIELD(r, show) = true;
        KVL_FIELD(r, bars_only) = k == 2;
        KVL_FIELD(r, event_height) = k == 2 ? small : 2 * small + 2;
        calendars.push_back(r);
    }
    const VXRValue blank = KVL_GLOBAL(blank_ds_list_string).Get();
    for (int k = 0; k < kCourses; ++k) {
        const VXRValue r = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_course));
        KVL_FIELD(r, order) = double(kCalendars + 1 + k);
        KVL_FIELD(r, bars_only) = k == 3;
        KVL_FIELD(r, event_height) = k == 3 ? small : 2 * small + 2;
        VXRValue rows = kvl::Array{};
        for (int i = 0; i < kWork / kCourses; ++i)
            rows(i) = kvl::Array{"work", "", 30.0, -1.0, 1.0, blank, -1.0, 15.0, "", -1.0, blank, -1.0};
        KVL_FIELD(r, course_content) = rows;
        courses.push_back(r);
    }
    KVL_WITH(double(ob_chores)) {
        KVL_SELF(order) = 0.0;
        KVL_SELF(event_height) = 2 * small + 2;
        KVL_SELF(bars_only) = false;
        break;
    }
    int e = 0, w = 0;
    for (const Item& it : BusyMonth()) {
        if (it.kind == Item::Chore) {
            KVL_WITH(KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_month_chore_event))) {
                KVL_SELF(start_date) = g_start + it.first;
                KVL_SELF(chore_items) = kvl::Array{it.row};
                KVL_SELF(start_time) = it.startTime;
            }
        } else if (it.kind == Item::Event) {
            const VXRValue calendar = calendars[size_t(e % kCalendars)];
            ++e;
            KVL_WITH(KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_month_calendar_event))) {
                KVL_SELF(start_date) = g_start + it.first;
                KVL_SELF(end_date) = g_start + it.last;
                KVL_SELF(start_time) = it.startTime;
                KVL_SELF(end_time) = 1439.0;
                KVL_SELF(title) = it.title.c_str();
                KVL_SELF(calendar) = calendar;
            }
        } else {
            const VXRValue course = courses[size_t(w % kCourses)];
            ++w;
            KVL_WITH(KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_month_course_event))) {
                KVL_SELF(start_date) = g_start + it.first;
                KVL_SELF(title) = "work";
                KVL_SELF(course) = course;
                KVL_SELF(course_item) = it.row;
            }
        }
    }
    KVL_WITH(month) {
        KVL_CALL_SCRIPT(sc_ob_month_process_drawing);
        break;
    }
    benchtavrin::StepFrames(3);
    return month;
}

void BM_LayoutScript(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue month = ShownMonth(self, other);
    for (auto _ : state) {
        KVL_WITH(month) {
            KVL_CALL_SCRIPT(sc_ob_month_process_drawing);
            break;
        }
    }
    KVL_FIELD(month, update) = false;
    state.counters["items"] = Num(KVL_FIELD(month, event_counter).Get());
    if (Num(KVL_FIELD(month, event_counter).Get()) != kEvents + kWork + kChores) state.SkipWithError("items missing");
}

// The same pass on vectors: keys, the sort, the masks and counts, and each
// item's place.
void BM_LayoutPlain(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue month = ShownMonth(self, other);
    const double w = Num(KVL_FIELD(month, w).Get()), h = Num(KVL_FIELD(month, h).Get());
    const double header = Num(KVL_FIELD(month, header_h).Get()), shown = Num(KVL_FIELD(month, items_max_shown).Get());
    const double small = Num(KVL_GLOBAL(event_height_min).Get()), rowH = Num(KVL_GLOBAL(event_height_max).Get());
    const int itemsMax = int(Num(KVL_GLOBAL(items_max).Get()));
    const std::vector<Item> items = BusyMonth();
    struct Placed {
        double x, y, w, slot;
    };
    std::vector<Placed> out(items.size() + kLong * 6);
    double total = 0;
    for (auto _ : state) {
        std::vector<std::pair<tv::LayoutKey, size_t>> keyed;
        keyed.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            const double day = g_start + it.first;
            if (it.kind == Item::Event)
                keyed.push_back({{tv::EventLead(day, g_start + it.last, it.order, it.startTime), true, it.title}, i});
            else
                keyed.push_back({{day + it.order * 100 + it.row / 100, false, ""}, i});
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return tv::LayoutBefore(a.first, b.first); });
        std::vector<uint64_t> masks(42, 0);
        std::vector<double> counts(42, 0);
        size_t k = 0;
        for (const auto& [key, i] : keyed) {
            const Item& it = items[i];
            if (it.kind == Item::Event) {
                for (const tv::WeekSegment& s : tv::WeekSegments(g_start, g_start + it.first, g_start + it.last)) {
                    const int days = s.last - s.first + 1;
                    const int slot = tv::FreeSlot(masks, s.first, days, it.two, itemsMax);
                    tv::TakeSlot(masks, s.first, days, it.two, slot);
                    if (slot + (it.minimised ? 0 : 1) >= shown)
                        for (int d = s.first; d <= s.last; ++d) counts[size_t(d)] += 1;
                    out[k++] = {std::ceil(s.first % 7 * (w / 7)) + 1,
                                std::floor(header + s.first / 7 * (h / 6) + slot * (small + 2) + rowH),
                                std::floor(w / 7 * days) - 2, double(slot)};
                }
                continue;
            }
            const int d = int(it.first);
            const int slot = tv::FreeSlot(masks, d, 1, it.two, itemsMax);
            tv::TakeSlot(masks, d, 1, it.two, slot);
            if (slot + (it.minimised ? 0 : 1) >= shown) counts[size_t(d)] += 1;
            out[k++] = {std::ceil(d % 7 * (w / 7)) + 1,
                        std::floor(header + d / 7 * (h / 6) + slot * (small + 2) + rowH), std::floor(w / 7) - 3,
                        double(slot)};
        }
        total = counts[10] + double(masks[10]) + out[k - 1].y;
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(total);
    }
    if (total == 0) state.SkipWithError("nothing placed");
}

void BM_IdleMonthFrame(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    ShownMonth(self, other);
    benchtavrin::StepFrames(5);
    for (auto _ : state) {
        benchtavrin::StepFrames(1);
        Settle();
    }
}

// A frame of the month room with its controller and every item put aside
// (the side panel, toolbars and pickers still there), then what the idle
// month view has to show: one surface of the grid's size and the overflow
// labels.
void BM_SurfaceAndLabels(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue month = ShownMonth(self, other);
    const double w = Num(KVL_FIELD(month, w).Get()), h = Num(KVL_FIELD(month, h).Get());
    const double header = Num(KVL_FIELD(month, header_h).Get());
    const float x = float(Num(KVL_FIELD(month, x).Get())), y = float(Num(KVL_FIELD(month, y).Get()) - header);
    const double cw = w / 7, rh = h / 6;
    const double limit = std::pow(2.0, Num(KVL_FIELD(month, items_max_shown).Get()));
    const VXRValue fill = KVL_FIELD(month, calendar_fill).Get(),
                   hidden = KVL_FIELD(month, calendar_overflow_count).Get();
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const int font = GR_Text_Get_Font();
    const int form = tv::OverflowForm(cw - 2 * Num(KVL_GLOBAL(event_height_max).Get()),
                                      Num(KVL_CALL(string_width, "+00 more")), Num(KVL_CALL(string_width, "+00")));
    struct Label {
        float x, y;
        std::string text;
    };
    std::vector<Label> labels;
    for (int i = 0; i < 42; ++i)
        if (Num(tv::Elem(fill, i)) >= limit)
            labels.push_back({float(std::floor(x + (i % 7) * cw + cw / 2)),
                              float(std::floor(y + header + (i / 7) * rh)),
                              tv::OverflowLabel(form, int(Num(tv::Elem(hidden, i))))});
    state.counters["labels"] = double(labels.size());
    const double viewObjects[] = {double(ob_month), double(ob_month_course_event), double(ob_month_chore_event),
                                  double(ob_month_calendar_event)};
    for (double object : viewObjects) KVL_CALL(instance_deactivate_object, object);
    const VXRValue surface = KVL_CALL(surface_create, w, header + h);
    const VXRValue blue = KVL_GLOBAL(blue).Get();
    benchtavrin::StepFrames(5);
    for (auto _ : state) {
        benchtavrin::StepFrames(1);
        KVL_CALL(draw_surface, surface, x, y);
        GR_Text_Set_Font(font);
        GR_Text_Set_HAlign(fa_center);
        KVL_CALL(draw_set_colour, blue);
        for (const Label& l : labels) GR_Text_Draw(l.x, l.y, l.text.c_str(), -1, -1);
        GR_Text_Set_HAlign(fa_left);
        Settle();
    }
    KVL_CALL(surface_free, surface);
    for (double object : viewObjects) KVL_CALL(instance_activate_object, object);
    benchtavrin::StepFrames(2);
}

// Fixed counts: the set-up of the busy month would otherwise make the runs
// long, and the frames are paced by the virtual clock.
BENCHMARK(BM_LayoutScript)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_LayoutPlain)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_IdleMonthFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_SurfaceAndLabels)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    g_self = benchtavrin::StartInCalendarRoom(double(assets::room::rm_month), 46000);
    if (g_self == nullptr) return 1;
    KvRatioReporter reporter("The month room against the plain work:");
    reporter.AddPair(
        "layout pass, 150 events (30 long), 200 assignments, 120 chores / plain sort and masks (goal <= 3)",
        "BM_LayoutScript/iterations:300", "BM_LayoutPlain/iterations:300", 3);
    reporter.AddPair("idle month frame / the room without the view + one surface + the labels (goal <= 1.2)",
                     "BM_IdleMonthFrame/iterations:200", "BM_SurfaceAndLabels/iterations:200", 1.2);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
