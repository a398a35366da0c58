#pragma once
// Gains that change at once or move linearly to a target over whole
// milliseconds. The ones whose ramp runs are listed in one list that the
// library's tick advances, so a ramp moves in steps of one tick.
//
// Rules:
//  G1. A parameter is in the running list at most once; destroying it takes
//      it out.
//  G2. The list and the parameters belong to the game thread.
#include <cstdint>

class TimeRampedParamLinear {
public:
    explicit TimeRampedParamLinear(float value = 1.0f) : m_value(value), m_start(value), m_target(value) {}
    ~TimeRampedParamLinear();
    TimeRampedParamLinear(const TimeRampedParamLinear&) = delete;
    TimeRampedParamLinear& operator=(const TimeRampedParamLinear&) = delete;

    float Get() const { return m_value; }
    float Target() const { return m_target; }
    // Milliseconds of 0 or less set the value at once.
    void Set(float target, int64_t milliseconds);
    // Advances the value; true while the ramp still runs.
    bool Update();
    bool IsRamping() const;

private:
    float m_value;
    float m_start;
    float m_target;
    float m_delta = 0.0f;
    int64_t m_startTime = 0;
    int64_t m_endTime = 0;
    float m_inverseDuration = 0.0f;
};

// Advances every running ramp and drops the ones that reached their target.
void UpdateRampingParams();
// How many ramps run.
int RampingParamCount();
