#pragma once
// The runtime's clock: microseconds on the monotonic clock, counted from
// Timing_Init, so intervals and deadlines never jump with the wall clock.
// A sleep can be made precise by spinning through its last milliseconds.
// The clock functions are safe from any thread.
#include <atomic>
#include <cstdint>

// Wall-clock microseconds since 1 January 1970 at Timing_Init, so that
// g_TimingStart + Timing_Time() is the present wall-clock time.
extern int64_t g_TimingStart;
// Milliseconds before the end of a precise sleep at which the thread stops
// sleeping and spins (default 10; set by -sleepmargin, the game options and
// display_set_sleep_margin).
extern std::atomic<uint32_t> g_SleepMargin;

// A clock in place of the monotonic one (the platform's virtual clock for
// runs that repeat exactly): with `time` set Timing_Time returns it, and with
// `wait` set a sleep or wait calls it with the (clamped) duration instead of
// sleeping. Set before other threads start; both null: the monotonic clock.
struct STimingClock {
    int64_t (*time)() = nullptr;
    void (*wait)(int64_t microseconds) = nullptr;
};
extern STimingClock g_TimingClock;

// Sets the clock base. Before it, Timing_Time counts from an arbitrary
// point of the monotonic clock.
void Timing_Init();
// Microseconds since Timing_Init (monotonic).
int64_t Timing_Time();
// Sleeps `microseconds` (at most 3 seconds; 0 or less returns at once).
// Precise: sleeps all but the sleep margin, then spins until the time is up.
void Timing_Sleep(int64_t microseconds, bool precise);
void Timing_Wait(int64_t microseconds, bool precise);

// Frame-rate time source (the game timer is one). Only the main thread
// updates it; its 64-bit fields are atomic so other threads read whole values.
class CTimingSource {
public:
    // Accumulated time 0; last update = now when the rate is positive, else
    // 0; last step 0; not paused.
    void Reset();
    // Stores the rate (frames per second; 0 or less means none), then Reset.
    void SetFrameRate(double rate);
    // Once per frame: advances by one frame period (fixed step with a
    // positive rate) or to the present time, and accumulates the step unless
    // paused.
    void Update();
    // The target rate (fixed step, positive rate), else 1,000,000 / the last
    // step when that is at least 1 microsecond, else 30.
    double GetFPS() const;

    double GetFrameRate() const { return m_FrameRate.load(); }
    void SetFixedStep(bool fixed) { m_FixedStep = fixed; }
    bool IsFixedStep() const { return m_FixedStep.load(); }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused.load(); }
    int64_t GetElapsedTime() const { return m_Elapsed.load(); }  // microseconds
    int64_t GetLastTime() const { return m_LastTime.load(); }    // microseconds
    int64_t GetLastDelta() const { return m_LastDelta.load(); }  // microseconds

private:
    std::atomic<int64_t> m_Elapsed{0};   // sum of steps while not paused
    std::atomic<int64_t> m_LastTime{0};  // time of the last update
    std::atomic<bool> m_Paused{false};   // steps measured but not accumulated
    std::atomic<bool> m_FixedStep{false};
    std::atomic<double> m_FrameRate{0};   // frames per second
    std::atomic<int64_t> m_LastDelta{0};  // length of the last step
};
