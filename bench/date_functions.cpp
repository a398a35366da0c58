// The date component built-ins (date_get_year ... date_get_second of one
// value) against plain civil-from-days arithmetic on the same values. The
// built-ins go through argument reading and the C library's breakdown, in
// local time (TZ=Europe/Berlin) and in UTC; the reference does the UTC
// calendar by hand. The summary prints built-in time over reference time.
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
std::vector<double> MakeValues()
{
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

// UTC fields of a value by arithmetic alone: Unix seconds (date_time.h D1),
// then days to year/month/day over 400-year eras counted from 1 March 0000.
Civil CivilOf(double value)
{
    const int64_t t = int64_t((value - DATE_UNIX_EPOCH_DAYS) * 86400.0);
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
const TGetter kGetters[] = {F_DateGetYear, F_DateGetMonth, F_DateGetDay,
                            F_DateGetHour, F_DateGetMinute, F_DateGetSecond};

// Sum of the six components of every value through the built-ins.
double BuiltinSum(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values) {
        RValue arg;
        arg.val = v;
        arg.flags = 0;
        arg.kind = VALUE_REAL;
        for (TGetter get : kGetters) {
            RValue result;
            SetUndefined(&result);
            get(result, nullptr, nullptr, 1, &arg);
            sum += result.val;
        }
    }
    return sum;
}

double CivilSum(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values) {
        const Civil c = CivilOf(v);
        sum += double(c.year) + c.month + c.day + c.hour + c.minute + c.second;
    }
    return sum;
}

void PinBerlin()
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
}

void BM_DateGetters(benchmark::State& state)
{
    const std::vector<double> values = MakeValues();
    PinBerlin();
    g_bLocalTime = state.range(0) != 0 ? 1 : 0;
    // The UTC built-ins and the reference must agree on every value.
    if (!g_bLocalTime && BuiltinSum(values) != CivilSum(values)) state.SkipWithError("built-ins differ from arithmetic");
    for (auto _ : state) benchmark::DoNotOptimize(BuiltinSum(values));
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
    g_bLocalTime = 1;
}

void BM_CivilArithmetic(benchmark::State& state)
{
    const std::vector<double> values = MakeValues();
    for (auto _ : state) benchmark::DoNotOptimize(CivilSum(values));
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

BENCHMARK(BM_DateGetters)->ArgName("local")->Arg(1)->Arg(0);
BENCHMARK(BM_CivilArithmetic);

}  // namespace

int main(int argc, char** argv)
{
    KvRatioReporter reporter("Six components of one value, built-ins / civil arithmetic:");
    reporter.AddPair("built-ins in local time", "BM_DateGetters/local:1", "BM_CivilArithmetic")
        .AddPair("built-ins in UTC", "BM_DateGetters/local:0", "BM_CivilArithmetic");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
