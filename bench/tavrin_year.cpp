// The year room in Tavrin's own running program (its start-up, then the
// host over the data file the build writes, on SDL's offscreen driver with
// the virtual clock), against the plain work each stands for, in one run:
//  - the data script sc_ob_year_process_drawing with 8 shown courses over a
//    school year, 300 calendar events and 1,600 planned dates, against the
//    same lanes, counts and weights in plain C++ over vectors (goal <= 3x,
//    and under 1 ms);
//  - an idle frame of the year room (nothing changed: one surface copy and
//    two labels) against a frame of a room without instances (goal <= 1.2x).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/year_model.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"

namespace {

namespace yr = tavrin::views::year;
using namespace assets::object;

constexpr int kCourses = 8, kEvents = 300, kDates = 1600;

CInstance* g_self = nullptr;
double g_start = 0;  // the shown year's start

double Num(const VXRValue& value) { return value.AsReal(); }

void Goto(CInstance* self, CInstance* other, double room) {
    if (Num(KVL_BUILTIN(room).Get()) == room) return;
    KVL_CALL(room_goto, room);
    benchtavrin::StepFrames(5);
}

// Course n runs from September for about nine months; event n a day or
// three; planned date n spread over the school year.
yr::CourseSpan CourseOf(int n) { return {g_start + 240 + n * 3, g_start + 240 + 280 + n}; }
yr::EventSpan EventOf(int n) { return {g_start + (n * 7) % 360, g_start + (n * 7) % 360 + n % 3}; }
double DateOf(int n) { return g_start + 240 + (n * 13) % 300; }
double SkewOf(int j) { return 0.7 + (j % 11) * 0.06; }

VXRValue YearController(CInstance* self, CInstance* other) { return KVL_CALL(instance_find, double(ob_year), 0); }

// The records: courses on the side panel, one shown calendar.
void MakeRecords(CInstance* self, CInstance* other) {
    Goto(self, other, double(assets::room::rm_year));
    g_start = Num(KVL_FIELD(YearController(self, other), view_start_date).Get());
    const VXRValue holder = KVL_CALL(instance_find, double(ob_persistent_events), 0);
    KVL_FIELD(holder, earliest_course_date) = g_start;
    const VXRValue calendar = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_calendar));
    KVL_FIELD(calendar, show) = true;
    VXRValue table = kvl::Array{};
    for (int n = kEvents; n-- > 0;) {
        const yr::EventSpan e = EventOf(n);
        table(n) = kvl::Array{e.start, e.end, 0.0, 1439.0, "e", "", calendar, false, true};
    }
    KVL_FIELD(holder, calendar_event) = table;
    VXRValue list = kvl::Array{};
    for (int c = 0; c < kCourses; ++c) {
        const VXRValue course = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_course));
        const yr::CourseSpan s = CourseOf(c);
        KVL_FIELD(course, course_start) = s.start;
        KVL_FIELD(course, course_end) = s.end;
        KVL_FIELD(course, show) = true;
        VXRValue dates = kvl::Array{};
        for (int k = kDates / kCourses; k-- > 0;) dates(k) = DateOf(c * (kDates / kCourses) + k);
        KVL_FIELD(course, course_ai_dates) = dates;
        VXRValue skew = kvl::Array{};
        for (int j = 700; j-- > 0;) skew(j) = SkewOf(j);
        KVL_FIELD(course, time_free_array_skew) = skew;
        list(c) = kvl::Array{"course", "", course, 0.0};
    }
    KVL_FIELD(KVL_CALL(instance_find, double(ob_calendar_course_selector), 0), list) = list;
}

void BM_DataScript(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    MakeRecords(self, other);
    for (auto _ : state) KVL_CALL_SCRIPT(sc_ob_year_process_drawing);
    const VXRValue year = YearController(self, other);
    if (KVL_FIELD(year, calendar_fill).Get().Kind() != VALUE_ARRAY) state.SkipWithError("no lane table");
}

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
        const yr::DayFacts facts = yr::FactsFrom(g_start, yr::kTableDays + 6);
        const auto lanes = yr::PlaceLanes(courses, g_start, facts);
        std::vector<std::vector<double>> weights(yr::kTableDays);
        for (const yr::CourseSpan& c : courses)
            for (double j = c.start - g_start; j <= c.end - g_start && j < yr::kTableDays; j += 1)
                weights[size_t(j)].push_back(skew[size_t(j)]);
        const std::vector<double> normal = yr::NormaliseWeights(weights);
        std::vector<double> counts(yr::kTableDays, 0.0);
        yr::CountEvents(counts, events, g_start);
        yr::CountDates(counts, dates, g_start);
        sum = counts[300] + normal[300] + double(lanes[300].size());
        benchmark::DoNotOptimize(sum);
    }
    if (sum == 0) state.SkipWithError("nothing counted");
}

void Frames(benchmark::State& state, const char* room) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    Goto(self, other, Num(KVL_CALL(asset_get_index, room)));
    benchtavrin::StepFrames(5);
    for (auto _ : state) benchtavrin::StepFrames(1);
}

void BM_IdleYearFrame(benchmark::State& state) { Frames(state, "rm_year"); }
void BM_EmptyRoomFrame(benchmark::State& state) { Frames(state, "rm_account"); }

BENCHMARK(BM_DataScript)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_DataPlain)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_IdleYearFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_EmptyRoomFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    {
        CInstance* self = g_self;
        CInstance* other = g_self;
        VXRValue accounts = kvl::Array{};
        accounts(0) = kvl::Array{"", "", 0.0, "bench", "pw"};
        KVL_GLOBAL(accounts) = accounts;
        KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_persistent_events));
        benchtavrin::StepFrames(3);
        KVL_WITH(double(ob_persistent)) KVL_SELF(view_date) = 46000.0;
        KVL_CALL(room_goto, double(assets::room::rm_year));
    }
    benchtavrin::StepFrames(5);
    KvRatioReporter reporter("The year room against the plain work:");
    reporter.AddPair("data script, 8 courses, 300 events, 1,600 dates / plain vectors (goal <= 3)",
                     "BM_DataScript/iterations:200", "BM_DataPlain/iterations:200", 3);
    reporter.AddPair("idle year frame / empty room frame (goal <= 1.2)", "BM_IdleYearFrame/iterations:200",
                     "BM_EmptyRoomFrame/iterations:200", 1.2);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
