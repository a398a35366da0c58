// The date component built-ins (date_get_year ... date_get_second of one
// value, six calls through argument reading, each from its own call site
// through a pointer, as compiled code calls built-ins) against plain civil-from-days
// arithmetic giving the same six fields of the same values, both in local
// time (TZ=Europe/Berlin) and both in UTC. The local reference adds each
// value's UTC offset, looked up before the timed region, so it is the
// arithmetic alone; the C library's localtime_r (one call for the six
// fields) is shown beside it. The built-ins' zone cache is warmed by one
// pass before timing, as a running program's is. Both sides add up the six
// fields of a value, then the total. A second row times the engine
// function behind the built-ins (DateField, six calls inline) without the
// built-in call. The engine breaks a value down with fewer steps than the
// reference arithmetic (multiplications by fitted constants in place of
// divisions, see date_zone.h); a third row times that arithmetic alone on the
// same values. A last row times six calls of a built-in that does nothing,
// the part of the built-ins' time that is the calls themselves. Goals: local
// time at most 3x the arithmetic, UTC at most 1.5x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/script/value/value.h"
#include "runtime/stdlib/date_functions.h"
#include "runtime/stdlib/date_time.h"

namespace {

constexpr int kValues = 4096;

// Date-time values spread over 1970-2100 at odd seconds.
std::vector<double> MakeValues() {
    std::vector<double> v(kValues);
    uint64_t x = 0x9E3779B97F4A7C15u;
    for (double& d : v) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        d = DateFromUnix(int64_t((x >> 11) % 4102444800u));
    }
    return v;
}

struct Civil {
    int64_t year;
    int month, day, hour, minute, second;
};

// Fields of a value by arithmetic alone: Unix seconds (date_time.h D1) plus
// the zone's offset, then days to year/month/day over 400-year eras counted
// from 1 March 0000.
Civil CivilOf(double value, int64_t offset = 0) {
    const int64_t t = int64_t((value - DATE_UNIX_EPOCH_DAYS) * 86400.0) + offset;
    int64_t days = t / 86400;
    int64_t secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    days += 719468;  // 1970-01-01 counted from 0000-03-01
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    Civil c;
    c.day = int(doy - (153 * mp + 2) / 5 + 1);
    c.month = int(mp < 10 ? mp + 3 : mp - 9);
    c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
    c.hour = int(secs / 3600);
    c.minute = int(secs / 60 % 60);
    c.second = int(secs % 60);
    return c;
}

using TGetter = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
const TGetter kGetters[] = {F_DateGetYear, F_DateGetMonth,  F_DateGetDay,
                            F_DateGetHour, F_DateGetMinute, F_DateGetSecond};

// A built-in that does nothing but give its argument back: six calls of it
// are the cost of the calls alone (the caller keeps its partial sum in
// memory across each, as every call may change the vector registers).
[[gnu::noinline]] void EmptyBuiltin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    result.val = args[0].val;
    result.flags = 0;
    result.kind = VALUE_REAL;
}
const TGetter kEmptyBuiltins[] = {EmptyBuiltin, EmptyBuiltin, EmptyBuiltin, EmptyBuiltin, EmptyBuiltin, EmptyBuiltin};

// Sum of the six components of every value through the built-ins `table`,
// added up as the reference adds its fields: the six of a value, then the
// total.
template <const TGetter* table = kGetters>
double BuiltinSum(const std::vector<double>& values) {
    // Called through pointers the compiler cannot see through, as compiled
    // code calls built-ins through the registry, from six call sites.
    TGetter getters[6];
    for (int i = 0; i < 6; ++i) getters[i] = table[i];
    benchmark::DoNotOptimize(getters);
    double sum = 0;
    for (double v : values) {
        RValue arg;
        arg.val = v;
        arg.flags = 0;
        arg.kind = VALUE_REAL;
        const auto field = [&arg](TGetter get) {
            RValue result;
            SetUndefined(&result);
            get(result, nullptr, nullptr, 1, &arg);
            return result.val;
        };
        sum += field(getters[0]) + field(getters[1]) + field(getters[2]) + field(getters[3]) + field(getters[4]) +
               field(getters[5]);
    }
    return sum;
}

// The same through the engine function behind the built-ins (DateField),
// without the call and argument reading of a built-in.
double EngineSum(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values)
        sum += DateField(v, EDateField::Year) + DateField(v, EDateField::Month) + DateField(v, EDateField::Day) +
               DateField(v, EDateField::Hour) + DateField(v, EDateField::Minute) + DateField(v, EDateField::Second);
    return sum;
}

// The six fields of every value by arithmetic; offsets[i] is value i's UTC
// offset (empty: UTC).
double CivilSum(const std::vector<double>& values, const std::vector<int64_t>& offsets) {
    double sum = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const Civil c = CivilOf(values[i], offsets.empty() ? 0 : offsets[i]);
        sum += double(c.year) + c.month + c.day + c.hour + c.minute + c.second;
    }
    return sum;
}

// The C library's local fields of a value.
tm LibraryFields(double value) {
    int64_t t = 0;
    DateToUnix(value, &t);
    const time_t tt = time_t(t);
    tm f;
    localtime_r(&tt, &f);
    return f;
}

// The six fields of every value from one localtime_r call each.
double LibrarySum(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) {
        const tm f = LibraryFields(v);
        sum += double(f.tm_year + 1900) + (f.tm_mon + 1) + f.tm_mday + f.tm_hour + f.tm_min + f.tm_sec;
    }
    return sum;
}

void PinBerlin() {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
}

std::vector<int64_t> LocalOffsets(const std::vector<double>& values) {
    std::vector<int64_t> offsets;
    for (double v : values) offsets.push_back(LibraryFields(v).tm_gmtoff);
    return offsets;
}

// Times `sum` (the built-ins or the engine) in the zone of range(0), after
// checking that it agrees with the reference on every value.
template <double (*Sum)(const std::vector<double>&)>
void TimeOurs(benchmark::State& state) {
    const std::vector<double> values = MakeValues();
    PinBerlin();
    g_bLocalTime = state.range(0) != 0 ? 1 : 0;
    const std::vector<int64_t> offsets = g_bLocalTime ? LocalOffsets(values) : std::vector<int64_t>();
    if (Sum(values) != CivilSum(values, offsets)) state.SkipWithError("differs from the arithmetic");
    for (auto _ : state) benchmark::DoNotOptimize(Sum(values));
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
    g_bLocalTime = 1;
}

void BM_DateGetters(benchmark::State& state) { TimeOurs<BuiltinSum<>>(state); }

// Six calls of the empty built-in per value: the floor of any six built-in
// calls in this shape.
void BM_EmptyBuiltins(benchmark::State& state) {
    const std::vector<double> values = MakeValues();
    for (auto _ : state) benchmark::DoNotOptimize(BuiltinSum<kEmptyBuiltins>(values));
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}
void BM_DateFieldEngine(benchmark::State& state) { TimeOurs<EngineSum>(state); }

void BM_CivilArithmetic(benchmark::State& state) {
    const std::vector<double> values = MakeValues();
    PinBerlin();
    const std::vector<int64_t> offsets = state.range(0) != 0 ? LocalOffsets(values) : std::vector<int64_t>();
    for (auto _ : state) benchmark::DoNotOptimize(CivilSum(values, offsets));
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

// The six fields of every value by the engine's arithmetic (DateCivilOf) on
// the same offsets, to show how much of the difference is arithmetic.
double EngineCivilSum(const std::vector<double>& values, const std::vector<int64_t>& offsets) {
    double sum = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        int64_t t = 0;
        DateToUnix(values[i], &t);
        DateCivil c;
        DateCivilOf(t + (offsets.empty() ? 0 : offsets[i]), &c);
        sum += double(c.year) + (c.month0 + 1) + c.day + c.hour + c.minute + c.second;
    }
    return sum;
}

void BM_EngineArithmetic(benchmark::State& state) {
    const std::vector<double> values = MakeValues();
    PinBerlin();
    const std::vector<int64_t> offsets = state.range(0) != 0 ? LocalOffsets(values) : std::vector<int64_t>();
    if (EngineCivilSum(values, offsets) != CivilSum(values, offsets)) state.SkipWithError("differs");
    for (auto _ : state) benchmark::DoNotOptimize(EngineCivilSum(values, offsets));
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_LocaltimeR(benchmark::State& state) {
    const std::vector<double> values = MakeValues();
    PinBerlin();
    for (auto _ : state) benchmark::DoNotOptimize(LibrarySum(values));
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

BENCHMARK(BM_DateGetters)->ArgName("local")->Arg(1)->Arg(0)->Repetitions(5);
BENCHMARK(BM_DateFieldEngine)->ArgName("local")->Arg(1)->Arg(0)->Repetitions(5);
BENCHMARK(BM_CivilArithmetic)->ArgName("local")->Arg(1)->Arg(0)->Repetitions(5);
BENCHMARK(BM_EngineArithmetic)->ArgName("local")->Arg(0)->Repetitions(5);
BENCHMARK(BM_LocaltimeR)->Repetitions(5);
BENCHMARK(BM_EmptyBuiltins)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Six components of one value, built-ins / civil arithmetic in the same zone:");
    reporter.AddPair("built-ins, local time", "BM_DateGetters/local:1", "BM_CivilArithmetic/local:1", 3.0)
        .AddPair("built-ins, UTC", "BM_DateGetters/local:0", "BM_CivilArithmetic/local:0", 1.5)
        .AddPair("engine DateField (no built-in call), local time", "BM_DateFieldEngine/local:1",
                 "BM_CivilArithmetic/local:1", 3.0)
        .AddPair("engine DateField (no built-in call), UTC", "BM_DateFieldEngine/local:0", "BM_CivilArithmetic/local:0",
                 1.5)
        .AddPair("engine arithmetic alone (DateCivilOf), UTC", "BM_EngineArithmetic/local:0",
                 "BM_CivilArithmetic/local:0")
        .AddPair("built-ins vs localtime_r, local time", "BM_DateGetters/local:1", "BM_LocaltimeR")
        .AddPair("six empty built-in calls (the calls alone), UTC", "BM_EmptyBuiltins", "BM_CivilArithmetic/local:0");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
