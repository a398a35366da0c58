#include "runtime/core/timing.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <ctime>

namespace {
// Times this thread gave up the processor by itself (slept or blocked). A
// spin never does, whatever the machine's load; preemption does not count.
long VoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

int64_t WallMicros() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

class Timing : public ::testing::Test {
protected:
    void SetUp() override { Timing_Init(); }
    void TearDown() override { g_SleepMargin = 10; }
};

// Elapsed microseconds of one call.
template <class F>
int64_t Measure(F&& f) {
    int64_t t0 = Timing_Time();
    f();
    return Timing_Time() - t0;
}
}  // namespace

TEST_F(Timing, Time_MonotonicFromInit) {
    int64_t first = Timing_Time();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 1000000);
    // The wall-clock start plus the monotonic count is the present time.
    EXPECT_NEAR(double(g_TimingStart + first), double(WallMicros()), 200000.0);
    int64_t prev = first;
    for (int i = 0; i < 100000; ++i) {
        int64_t now = Timing_Time();
        ASSERT_GE(now, prev);
        prev = now;
    }
}

TEST_F(Timing, Sleep_NonPositiveReturnsAtOnce) {
    for (int64_t us : {int64_t(0), int64_t(-5), INT64_MIN}) {
        EXPECT_LT(Measure([&] { Timing_Sleep(us, true); }), 20000);
        EXPECT_LT(Measure([&] { Timing_Wait(us, false); }), 20000);
    }
}

TEST_F(Timing, Sleep_ClampedToThreeSeconds) {
    int64_t took = Measure([] { Timing_Sleep(5000000, false); });
    EXPECT_GE(took, 3000000);
    EXPECT_LT(took, 4500000);
}

TEST_F(Timing, PreciseSleep_SpinsOnlyTheMargin) {
    // Margin above the duration: no sleep, the whole wait is spun. A sleep
    // always gives up the processor; a spin only may, when the machine does
    // it for its own reasons, so one of three spins giving it up never is
    // enough.
    g_SleepMargin = 50;
    long fewest = -1;
    for (int attempt = 0; attempt < 3 && fewest != 0; ++attempt) {
        const long before = VoluntarySwitches();
        EXPECT_GE(Measure([] { Timing_Sleep(40000, true); }), 40000);
        const long switched = VoluntarySwitches() - before;
        if (fewest < 0 || switched < fewest) fewest = switched;
    }
    EXPECT_EQ(fewest, 0);

    // Margin of 1 ms: sleeps most of it, still never returns early.
    g_SleepMargin = 1;
    long switches = VoluntarySwitches();
    int64_t took = Measure([] { Timing_Sleep(40000, true); });
    EXPECT_GE(took, 40000);
    EXPECT_GE(VoluntarySwitches() - switches, 1);

    g_SleepMargin = 0;  // sleeps the whole duration
    EXPECT_GE(Measure([] { Timing_Wait(5000, true); }), 5000);
}

TEST_F(Timing, Source_FixedStepIgnoresRealTime) {
    CTimingSource t;
    t.SetFixedStep(true);
    t.SetFrameRate(60);
    int64_t start = t.GetLastTime();  // a positive rate starts from now
    EXPECT_NEAR(double(start), double(Timing_Time()), 100000.0);
    for (int i = 1; i <= 5; ++i) {
        t.Update();
        EXPECT_EQ(t.GetLastDelta(), 16666);
        EXPECT_EQ(t.GetElapsedTime(), 16666 * i);
    }
    EXPECT_EQ(t.GetLastTime(), start + 5 * 16666);
    EXPECT_EQ(t.GetFPS(), 60.0);

    t.SetPaused(true);
    t.Update();
    EXPECT_EQ(t.GetLastDelta(), 16666);
    EXPECT_EQ(t.GetElapsedTime(), 5 * 16666);
    t.SetFrameRate(30);  // a rate change restarts the source
    EXPECT_EQ(t.GetElapsedTime(), 0);
    EXPECT_FALSE(t.IsPaused());
}

TEST_F(Timing, Source_MeasuredRate) {
    CTimingSource t;  // rate 0: follows the clock
    EXPECT_EQ(t.GetFPS(), 30.0);
    t.Reset();
    EXPECT_EQ(t.GetLastTime(), 0);
    t.Update();  // first step: from 0 to now
    t.SetPaused(true);
    Timing_Sleep(10000, false);
    t.Update();
    int64_t delta = t.GetLastDelta();
    EXPECT_GE(delta, 10000);
    EXPECT_DOUBLE_EQ(t.GetFPS(), 1000000.0 / double(delta));
    int64_t elapsed = t.GetElapsedTime();
    t.Update();
    EXPECT_EQ(t.GetElapsedTime(), elapsed);  // paused: measured, not accumulated

    t.SetFixedStep(true);  // fixed step without a rate still follows the clock
    t.Update();
    EXPECT_GE(t.GetLastTime(), Timing_Time() - 1000000);
}

// This case runs with a clock library preloaded that moves the wall clock and
// refuses sleeps to an absolute monotonic deadline (tests/CMakeLists.txt
// pins its clock): the sleep still lasts its time, so frames stay paced.
TEST_F(Timing, ASleepLastsItsTimeWhereAbsoluteDeadlinesAreRefused) {
    for (const int64_t wait : {20000, 150000}) {
        EXPECT_GE(Measure([&] { Timing_Sleep(wait, false); }), wait) << wait;
        EXPECT_GE(Measure([&] { Timing_Sleep(wait, true); }), wait) << wait;
    }
}
