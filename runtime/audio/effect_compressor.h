/*
 * Turns the height of a frame's peak above a threshold into a gain for the whole frame.
 * AttRelEnvelope smooths that height with one of two one-pole Envelopes, chosen by whether it
 * rises or falls, and CompressorEffect carries the result from frame to frame. Threshold, ratio
 * and times are clamped into atomics, which Process reads again as it goes through the frames.
 */
#pragma once
// A feed-forward peak compressor: one detector over all channels of a frame,
// a hard knee, no look-ahead.
#include <atomic>
#include <cmath>

#include "runtime/audio/audio_effect.h"

// A one-pole smoother with the coefficient exp(-1 / (rate x time)).
class Envelope {
public:
    Envelope(int rate, double time) : m_rate(rate) { SetTime(time); }
    // The coefficient follows at the next SetTime.
    void SetFs(int rate) { m_rate = rate; }
    // After the given time about 37% of a step's gap is left. At 48000 Hz, 0.05 s is 2400 samples,
    // and exp(-1/2400) is about 0.99958.
    void SetTime(double time) { m_coefficient = std::exp(-1.0 / (double(m_rate) * time)); }
    double GetCoefficient() const { return m_coefficient; }
    // Keeps that share of the old distance to the input: with 0.9, an input of 10 after 0 gives 1.
    double Process(double input, double previous) const { return input + (previous - input) * m_coefficient; }

private:
    double m_coefficient = 0.0;
    int32_t m_rate;
};

// Rising input follows the attack envelope, falling input the release one.
class AttRelEnvelope {
public:
    AttRelEnvelope(int rate, double attack, double release)
        : m_attack(rate, attack), m_release(rate, release), m_attackTime(attack), m_releaseTime(release) {}
    void SetFs(int rate) {
        m_attack.SetFs(rate);
        m_release.SetFs(rate);
    }
    void SetAtt(double time) {
        // Process calls this for each frame, so an unchanged time returns before the exp. Exact
        // comparison is enough, because the same stored value comes back.
        if (time == m_attackTime) return;
        m_attack.SetTime(time);
        m_attackTime = time;
    }
    void SetRel(double time) {
        if (time == m_releaseTime) return;
        m_release.SetTime(time);
        m_releaseTime = time;
    }
    const Envelope& GetAttack() const { return m_attack; }
    const Envelope& GetRelease() const { return m_release; }
    double Process(double input, double previous) const {
        return input > previous ? m_attack.Process(input, previous) : m_release.Process(input, previous);
    }

private:
    Envelope m_attack;
    Envelope m_release;
    double m_attackTime;
    double m_releaseTime;
};

class CompressorEffect : public AudioEffect {
public:
    CompressorEffect(const double* parameters, const VXAL_DeviceProps& props);
    void SetInputGain(double gain) { m_inputGain.SetTarget(audiofx::Clamp(gain, 0.0, audiofx::kLargest)); }
    void SetOutputGain(double gain) { m_outputGain.SetTarget(audiofx::Clamp(gain, 0.0, audiofx::kLargest)); }
    // The lower limit keeps the threshold's logarithm finite: 0.001 is -60 dB, and 1.0 is 0 dB.
    void SetThreshold(double v) { m_threshold.store(audiofx::Clamp(v, 0.001, 1.0), std::memory_order_relaxed); }
    // At a ratio of 1 the level is left alone; a smaller one would boost peaks above the
    // threshold.
    void SetRatio(double v) { m_ratio.store(audiofx::Clamp(v, 1.0, audiofx::kLargest), std::memory_order_relaxed); }
    // The lower limit also keeps the divisor in Envelope::SetTime above zero.
    void SetAttack(double v) { m_attack.store(audiofx::Clamp(v, 0.001, 0.1), std::memory_order_relaxed); }
    void SetRelease(double v) { m_release.store(audiofx::Clamp(v, 0.01, 1.0), std::memory_order_relaxed); }
    double GetThreshold() const { return m_threshold.load(std::memory_order_relaxed); }
    double GetRatio() const { return m_ratio.load(std::memory_order_relaxed); }
    double GetAttack() const { return m_attack.load(std::memory_order_relaxed); }
    double GetRelease() const { return m_release.load(std::memory_order_relaxed); }
    double GetInputGain() const { return m_inputGain.GetTarget(); }
    double GetOutputGain() const { return m_outputGain.GetTarget(); }
    // The smoothed overshoot in decibels.
    double GetEnvelope() const { return m_envelope; }
    const AttRelEnvelope& GetDetector() const { return m_detector; }
    // The detector keeps the rate it was made with.
    void DeviceUpdated(const VXAL_DeviceProps&) override {}
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;

private:
    SmoothedParam m_inputGain{1.0};
    std::atomic<double> m_threshold{0.125};
    std::atomic<double> m_ratio{4.0};
    std::atomic<double> m_attack{0.05};
    std::atomic<double> m_release{0.25};
    SmoothedParam m_outputGain{1.0};
    // Starts at 0 and never falls below it, since Process feeds the detector no negative
    // overshoot. Keeping it here lets a release run on across blocks.
    double m_envelope = 0.0;
    AttRelEnvelope m_detector;
};
