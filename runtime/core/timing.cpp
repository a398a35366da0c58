/*
 * Reads the monotonic clock in microseconds from a stored base, sleeps for a bounded time and
 * turns successive readings into frame steps. Timing_Init sets the base that Timing_Time
 * subtracts, so calling it again shifts later readings. Timing_Sleep and CTimingSource take their
 * time from Timing_Time, so a replacement clock drives them too, while SleepMicros uses the system
 * clock directly.
 */
#include "runtime/core/timing.h"

#include <cerrno>
#include <ctime>
#include "runtime/core/seams.h"

int64_t g_TimingStart = 0;
std::atomic<uint32_t> g_SleepMargin{10};
STimingClock g_TimingClock;
KV_SEAM(g_TimingClock, time, wait);

namespace {
constexpr int64_t kMaxSleep = 3000000;
std::atomic<int64_t> g_timingBase{0};  // monotonic microseconds at Timing_Init

int64_t ClockMicros(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// One system sleep to an absolute monotonic deadline, so that signals
// (EINTR) do not cut it short. Where the absolute form is refused (some
// interposed clock libraries answer EINVAL), what is left of the wait is
// slept in relative steps rather than not at all, so frames stay paced.
void SleepMicros(int64_t microseconds) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const int64_t due = ClockMicros(CLOCK_MONOTONIC) + microseconds;
    // Nanoseconds can pass one second and must carry, as tv_nsec has to stay below 1000000000:
    // 900000000 plus a 250000 microsecond wait gives 1150000000, so one second more and 150000000.
    int64_t ns = deadline.tv_nsec + (microseconds % 1000000) * 1000;
    deadline.tv_sec += time_t(microseconds / 1000000 + ns / 1000000000);
    deadline.tv_nsec = long(ns % 1000000000);
    int result;
    while ((result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr)) == EINTR) {}
    if (result == 0) return;
    for (int64_t left = due - ClockMicros(CLOCK_MONOTONIC); left > 0; left = due - ClockMicros(CLOCK_MONOTONIC)) {
        const timespec step{time_t(left / 1000000), long(left % 1000000) * 1000};
        const int stepResult = clock_nanosleep(CLOCK_MONOTONIC, 0, &step, nullptr);
        // An interrupted step goes round again with the remainder recomputed; any other error ends
        // the wait, since retrying might loop forever.
        if (stepResult != 0 && stepResult != EINTR) break;
    }
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

void Timing_Init() {
    g_timingBase = ClockMicros(CLOCK_MONOTONIC);
    g_TimingStart = ClockMicros(CLOCK_REALTIME);
}

int64_t Timing_Time() {
    if (g_TimingClock.time) return g_TimingClock.time();
    return ClockMicros(CLOCK_MONOTONIC) - g_timingBase.load(std::memory_order_relaxed);
}

void Timing_Sleep(int64_t microseconds, bool precise) {
    if (microseconds <= 0) return;
    if (microseconds > kMaxSleep) microseconds = kMaxSleep;
    if (g_TimingClock.wait) {
        g_TimingClock.wait(microseconds);
        return;
    }
    if (!precise) {
        SleepMicros(microseconds);
        return;
    }
    int64_t start = Timing_Time();
    int64_t margin = int64_t(g_SleepMargin.load()) * 1000;
    // With the margin at 10, a 16667 microsecond request sleeps 6667 and spins for the rest; a
    // request within the margin only spins.
    if (microseconds > margin) SleepMicros(microseconds - margin);
    for (;;) {
        int64_t now = Timing_Time();
        // A reading below start means the clock was rebased during the wait; without this test the
        // spin could last far too long.
        if (now >= start + microseconds || now < start) break;
        CpuRelax();
    }
}

void Timing_Wait(int64_t microseconds, bool precise) { Timing_Sleep(microseconds, precise); }

void CTimingSource::Reset() {
    m_Elapsed = 0;
    m_LastTime = m_FrameRate.load() > 0 ? Timing_Time() : 0;
    m_LastDelta = 0;
    m_Paused = false;
}

void CTimingSource::SetFrameRate(double rate) {
    // Stored first because Reset reads the rate to choose the last update time.
    m_FrameRate = rate;
    Reset();
}

void CTimingSource::Update() {
    double rate = m_FrameRate.load();
    int64_t last = m_LastTime.load();
    // The fraction is dropped: at 60 frames per second each step is 16666 microseconds.
    int64_t now = (rate > 0 && m_FixedStep.load()) ? last + int64_t(1.0 / rate * 1000000.0) : Timing_Time();
    int64_t delta = now - last;
    m_LastDelta = delta;
    if (!m_Paused.load()) m_Elapsed += delta;
    // Moves on even while paused, so the paused span is not added on resuming.
    m_LastTime = now;
}

double CTimingSource::GetFPS() const {
    double rate = m_FrameRate.load();
    if (rate > 0 && m_FixedStep.load()) return rate;
    int64_t delta = m_LastDelta.load();
    if (delta >= 1) return 1000000.0 / double(delta);
    return 30.0;
}
