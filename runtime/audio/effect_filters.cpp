/*
 * Recomputes second-order filter coefficients whenever a parameter or the sample rate changes, and
 * applies them in place to interleaved float samples. The setters store a clamped value, then
 * CalculateCoeffs builds a whole set and publishes it; Process loads one set per block, so
 * coefficients cross between the two through BiquadCoefficients alone. The sample history belongs
 * to Process. The equaliser sends one block through its bands in turn and keeps a dry copy to
 * restore on bypass.
 */
#include "runtime/audio/effect_filters.h"

#include <algorithm>
#include <cmath>

#include "runtime/audio/audio_mixer.h"

using audiofx::Clamp;

// ---- Coefficient hand-over.

void BiquadCoefficients::Publish(const Set& set) {
    // A sequence lock without fences (the thread sanitizer does not model
    // them): an odd count while the values change; each value's release store
    // keeps the odd count before it, and the reader's acquire loads keep its
    // second look at the count after them.
    const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
    // The count is loaded and stored in separate steps, so two Publish calls must not overlap:
    // both would start from the same count and mix their values.
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    const double values[5] = {set.b0, set.b1, set.b2, set.a1, set.a2};
    for (int i = 0; i < 5; ++i) m_values[i].store(values[i], std::memory_order_release);
    m_finite.store(set.finite, std::memory_order_release);
    m_sequence.store(sequence + 2, std::memory_order_release);
}

BiquadCoefficients::Set BiquadCoefficients::Load() const {
    Set set;
    for (;;) {
        const uint32_t before = m_sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0) continue;
        set.b0 = m_values[0].load(std::memory_order_acquire);
        set.b1 = m_values[1].load(std::memory_order_acquire);
        set.b2 = m_values[2].load(std::memory_order_acquire);
        set.a1 = m_values[3].load(std::memory_order_acquire);
        set.a2 = m_values[4].load(std::memory_order_acquire);
        set.finite = m_finite.load(std::memory_order_acquire);
        // The set is accepted only if the count stood still. A reader that started at 4 and now
        // finds 5 or 6 drops what it read and loops, since some values may belong to the next set.
        if (m_sequence.load(std::memory_order_relaxed) == before) return set;
    }
}

// ---- Filters.

BiquadFilterEffect::BiquadFilterEffect(Kind kind, const double* parameters, const VXAL_DeviceProps& props)
    : m_kind(kind), m_rate(props.sampleRate) {
    // Each setter recalculates, so sets built partly from the default Q and gain are published on
    // the way and the last call leaves the complete one. Only the kinds with a gain read a fourth
    // parameter.
    SetBypassState(parameters[0]);
    SetFreq(parameters[1]);
    SetQ(parameters[2]);
    if (kind != kHighPass && kind != kLowPass) SetGain(parameters[3]);
}

void BiquadFilterEffect::SetFreq(double frequency) {
    // The upper bound first: below 22.2 Hz of sample rate the value is 10.
    if (frequency > 0.45 * double(m_rate)) frequency = 0.45 * double(m_rate);
    m_frequency = Clamp(frequency, 10.0, audiofx::kLargest);
    CalculateCoeffs();
}

void BiquadFilterEffect::SetQ(double q) {
    m_q = Clamp(q, 1.0, 100.0);
    CalculateCoeffs();
}

void BiquadFilterEffect::SetGain(double gain) {
    m_gain = Clamp(gain, 0.000001, audiofx::kLargest);
    CalculateCoeffs();
}

void BiquadFilterEffect::SetFs(int rate) {
    m_rate = rate;
    CalculateCoeffs();
}

void BiquadFilterEffect::UpdateParam(int index, double value) {
    switch (index) {
    case 0:
        SetBypassState(value);
        break;
    case 1:
        SetFreq(value);
        break;
    case 2:
        SetQ(value);
        break;
    case 3:
        if (m_kind != kHighPass && m_kind != kLowPass) SetGain(value);
        break;
    default:
        break;
    }
}

void BiquadFilterEffect::CalculateCoeffs() {
    // A rate of 0 makes w0 infinite and its cosine NaN; the finite flag below catches that.
    const double w0 = 6.2831854820251465 * m_frequency / double(m_rate);
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double alpha = s / (2.0 * m_q);
    // The gain is a linear factor whose root is shared between numerator and denominator. For the
    // peak, gain 4 gives A = 2, and the response at the centre is (alpha x 2) / (alpha / 2) = 4.
    // The gain's lower clamp keeps the division by A finite.
    const double A = std::sqrt(m_gain);
    BiquadCoefficients::Set k;
    double a0 = 1.0;
    switch (m_kind) {
    case kHighPass:
        a0 = 1.0 + alpha;
        k.b0 = (1.0 + c) / 2.0 / a0;
        k.b1 = -(1.0 + c) / a0;
        k.b2 = k.b0;
        k.a1 = -2.0 * c / a0;
        k.a2 = (1.0 - alpha) / a0;
        break;
    // Dividing by a0 here spares Process a division per sample. At a quarter of the sample rate
    // with Q 1, c is 0, alpha 0.5 and a0 1.5, so b0, b1 and b2 are 1/3, 2/3 and 1/3.
    case kLowPass:
        a0 = 1.0 + alpha;
        k.b0 = (1.0 - c) / 2.0 / a0;
        k.b1 = (1.0 - c) / a0;
        k.b2 = k.b0;
        k.a1 = -2.0 * c / a0;
        k.a2 = (1.0 - alpha) / a0;
        break;
    case kPeak:
        a0 = 1.0 + alpha / A;
        k.b0 = (1.0 + alpha * A) / a0;
        k.b1 = -2.0 * c / a0;
        k.b2 = (1.0 - alpha * A) / a0;
        k.a1 = -2.0 * c / a0;
        k.a2 = (1.0 - alpha / A) / a0;
        break;
    // At 0 Hz the response equals the gain and at half the sample rate it is 1; the high shelf is
    // the mirror image.
    case kLowShelf: {
        const double beta = 2.0 * std::sqrt(A) * alpha;
        a0 = (A + 1.0) + (A - 1.0) * c + beta;
        k.b0 = A * ((A + 1.0) - (A - 1.0) * c + beta) / a0;
        k.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
        k.b2 = A * ((A + 1.0) - (A - 1.0) * c - beta) / a0;
        k.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
        k.a2 = ((A + 1.0) + (A - 1.0) * c - beta) / a0;
        break;
    }
    case kHighShelf: {
        const double beta = 2.0 * std::sqrt(A) * alpha;
        a0 = (A + 1.0) - (A - 1.0) * c + beta;
        k.b0 = A * ((A + 1.0) + (A - 1.0) * c + beta) / a0;
        k.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
        k.b2 = A * ((A + 1.0) + (A - 1.0) * c - beta) / a0;
        k.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
        k.a2 = ((A + 1.0) - (A - 1.0) * c - beta) / a0;
        break;
    }
    }
    k.finite =
        std::isfinite(k.b0) && std::isfinite(k.b1) && std::isfinite(k.b2) && std::isfinite(k.a1) && std::isfinite(k.a2);
    m_coefficients.Publish(k);
}

void BiquadFilterEffect::Process(float* samples, int channels, int frames) {
    if (channels < 1 || frames < 1) return;
    const BiquadCoefficients::Set k = m_coefficients.Load();
    if (!k.finite) return;
    // Only the first kMaxChannels channels have history slots; further ones pass through
    // unfiltered, though the frame stride still counts them.
    const int n = std::min(channels, audiofx::kMaxChannels);
    const bool bypass = GetBypassState();
    for (int f = 0; f < frames; ++f) {
        float* frame = samples + size_t(f) * size_t(channels);
        for (int c = 0; c < n; ++c) {
            const float x = frame[c];
            double acc = k.b0 * double(x) + k.b1 * double(m_x1[c]);
            acc += k.b2 * double(m_x2[c]);
            acc -= k.a1 * double(m_y1[c]);
            acc -= k.a2 * double(m_y2[c]);
            const float y = float(acc);
            // The older slot is filled first; the other way round it would receive the current
            // sample.
            m_x2[c] = m_x1[c];
            m_x1[c] = x;
            m_y2[c] = m_y1[c];
            m_y1[c] = y;
            // The history advances even under bypass, so switching the filter back in continues
            // from recent samples.
            if (!bypass) frame[c] = y;
        }
    }
}

// ---- Equaliser.

EQEffect::EQEffect(const double* parameters) { SetBypassState(parameters[0]); }

void EQEffect::UpdateParam(int index, double value) {
    if (index == 0) SetBypassState(value);
}

void EQEffect::RegisterBand(int index, const std::shared_ptr<AudioEffect>& band) {
    if (index < 0 || index >= VXAL_EQ_NUM_BANDS) return;
    m_bands[index] = band;
}

std::shared_ptr<AudioEffect> EQEffect::GetBand(int index) const {
    if (index < 0 || index >= VXAL_EQ_NUM_BANDS) return nullptr;
    // An expired band locks to null, the same answer as for an empty slot or a bad index.
    return m_bands[index].lock();
}

void EQEffect::Process(float* samples, int channels, int frames) {
    if (channels < 1 || frames < 1) return;
    const int n = std::min(channels, audiofx::kMaxChannels);
    const size_t count = size_t(n) * size_t(frames);
    m_dry.ExpandToFit(n, frames);
    // Taken before the bands overwrite the block, and even when not bypassed: bypass is read only
    // after the bands, so it may be switched on while they run.
    std::copy(samples, samples + count, m_dry.GetData());
    for (const std::weak_ptr<AudioEffect>& reference : m_bands)
        // Pinned while it runs: a band freed meanwhile is released after.
        if (std::shared_ptr<AudioEffect> band = reference.lock()) band->Process(samples, n, frames);
    if (GetBypassState()) std::copy(m_dry.GetData(), m_dry.GetData() + count, samples);
}
