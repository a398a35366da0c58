/*
 * Applies the input gain, takes the peak over a frame's channels, smooths its overshoot in
 * decibels and scales all channels by the resulting cut and the output gain. The constructor's
 * array of seven values and UpdateParam share one numbering.
 */
#include "runtime/audio/effect_compressor.h"

#include <algorithm>
#include <cmath>

CompressorEffect::CompressorEffect(const double* parameters, const VXAL_DeviceProps& props)
    : m_detector(props.sampleRate, 0.05, 0.25) {
    SetBypassState(parameters[0]);
    SetThreshold(parameters[2]);
    SetRatio(parameters[3]);
    SetAttack(parameters[4]);
    SetRelease(parameters[5]);
    m_inputGain.Reset(audiofx::Clamp(parameters[1], 0.0, audiofx::kLargest));
    m_outputGain.Reset(audiofx::Clamp(parameters[6], 0.0, audiofx::kLargest));
}

void CompressorEffect::UpdateParam(int index, double value) {
    switch (index) {
    case 0:
        SetBypassState(value);
        break;
    case 1:
        SetInputGain(value);
        break;
    case 2:
        SetThreshold(value);
        break;
    case 3:
        SetRatio(value);
        break;
    case 4:
        SetAttack(value);
        break;
    case 5:
        SetRelease(value);
        break;
    case 6:
        SetOutputGain(value);
        break;
    default:
        break;
    }
}

void CompressorEffect::Process(float* samples, int channels, int frames) {
    // Channels beyond kMaxChannels are neither measured nor changed, though the frame stride still
    // counts them.
    const int n = std::clamp(channels, 0, audiofx::kMaxChannels);
    const double inTarget = m_inputGain.Begin();
    const double outTarget = m_outputGain.Begin();
    const bool bypass = GetBypassState();
    double s[audiofx::kMaxChannels];
    for (int f = 0; f < frames; ++f) {
        float* frame = samples + size_t(f) * size_t(std::max(channels, 0));
        const double gin = m_inputGain.Step(inTarget);
        double peak = 0.0;
        for (int k = 0; k < n; ++k) {
            s[k] = double(frame[k]) * gin;
            peak = std::max(peak, std::fabs(s[k]));
        }
        const double threshold = m_threshold.load(std::memory_order_relaxed);
        double overshoot = 20.0 * std::log10(peak) - 20.0 * std::log10(threshold);
        // Silence has a peak of 0, whose logarithm is minus infinity, and becomes 0 here. The
        // negated test also turns a NaN into 0.
        if (!(overshoot >= 0.0)) overshoot = 0.0;
        m_detector.SetAtt(m_attack.load(std::memory_order_relaxed));
        m_detector.SetRel(m_release.load(std::memory_order_relaxed));
        m_envelope = m_detector.Process(overshoot, m_envelope);
        // The envelope has been updated by now even in bypass, so it is current when bypass ends.
        if (bypass) continue;
        const double ratio = m_ratio.load(std::memory_order_relaxed);
        // Only 1/ratio of the overshoot is kept: 12 dB at a ratio of 4 gives 3 - 12 = -9 dB, a
        // factor of about 0.355.
        const double reduction = std::pow(10.0, (m_envelope / ratio - m_envelope) / 20.0);
        const double gout = m_outputGain.Step(outTarget);
        for (int k = 0; k < n; ++k) frame[k] = float(s[k] * reduction * gout);
    }
}
