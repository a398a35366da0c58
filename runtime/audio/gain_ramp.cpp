/*
 * Runs linear gain ramps against the steady clock. Set records the start, the target and the times
 * and lists the parameter; UpdateRampingParams works out each value from the time elapsed, so
 * uneven ticks do not change a ramp's length by more than the last step.
 */
#include "runtime/audio/gain_ramp.h"

#include <algorithm>
#include <forward_list>

#include "runtime/audio/mixer.h"

namespace {
std::forward_list<TimeRampedParamLinear*>& rampingParams() {
    static std::forward_list<TimeRampedParamLinear*> list;
    return list;
}
}  // namespace

TimeRampedParamLinear::~TimeRampedParamLinear() { rampingParams().remove(this); }

void TimeRampedParamLinear::Set(float target, int64_t milliseconds) {
    // Unlisting first keeps G1 when a ramp is replaced, and lets an immediate set end a running
    // ramp.
    rampingParams().remove(this);
    const int64_t now = SteadyNowNs();
    if (milliseconds <= 0) {
        m_value = target;
        m_target = target;
        m_endTime = now;
        return;
    }
    // Starts from the present value, so a new target in mid-ramp causes no jump.
    m_start = m_value;
    m_target = target;
    m_delta = m_target - m_start;
    m_startTime = now;
    m_endTime = now + milliseconds * 1000000;
    m_inverseDuration = 1.0f / float(milliseconds * 1000000);
    rampingParams().push_front(this);
}

bool TimeRampedParamLinear::Update() {
    const int64_t now = SteadyNowNs();
    if (now < m_endTime) {
        // For a ramp from 0 to 1 over 200 ms, an update after 50 ms gives f = 0.25 and the value
        // 0.25.
        const float f = std::clamp(float(now - m_startTime) * m_inverseDuration, 0.0f, 1.0f);
        m_value = m_start + f * m_delta;
        return true;
    }
    // Assigning the target avoids the rounding of start plus delta.
    m_value = m_target;
    return false;
}

bool TimeRampedParamLinear::IsRamping() const {
    for (TimeRampedParamLinear* p : rampingParams())
        if (p == this) return true;
    return false;
}

void UpdateRampingParams() {
    rampingParams().remove_if([](TimeRampedParamLinear* p) { return !p->Update(); });
}

int RampingParamCount() { return int(std::distance(rampingParams().begin(), rampingParams().end())); }
