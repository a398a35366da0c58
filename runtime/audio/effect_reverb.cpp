/*
 * Adds reverberation in place to interleaved blocks. The size and damp setters only store clamped
 * values in atomics; Process takes them over once at the start of a block, so the filters change
 * nowhere but in Process and DeviceUpdated. DeviceUpdated sizes the rings for the sample rate and
 * tunes them, and the constructor runs it, so Process finds every channel below m_channels built.
 */
#include "runtime/audio/effect_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "runtime/audio/vxal_core.h"

namespace {
// A zero or subnormal float becomes +0, so decaying tails stay normal.
inline float Flush(float z) {
    // Clear exponent bits mean zero of either sign or a subnormal; infinities and NaN pass
    // through.
    uint32_t bits;
    std::memcpy(&bits, &z, sizeof bits);
    return (bits & 0x7f800000u) == 0 ? 0.0f : z;
}

float* SilentSamples(int size) { return static_cast<float*>(vxal::malloc(size_t(size) * sizeof(float))); }

// Delay lengths at 44100 Hz, even and odd channels.
constexpr int kCombLengths[2][8] = {{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
                                    {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640}};
// Each odd-channel length, here and in the combs, is the even one plus 23, so the echoes of
// neighbouring channels do not coincide.
constexpr int kAllPassLengths[2][4] = {{556, 441, 341, 225}, {579, 464, 364, 248}};

// At 48000 Hz the scale is about 1.0884, so 1116 becomes 1215.
int ScaledLength(int length, double scale) { return std::max(int(std::round(double(length) * scale)), 1); }
}  // namespace

// ---- Rings.

FilterRing::FilterRing(int size) : m_size(std::max(size, 1)) { m_buffer = SilentSamples(m_size); }

FilterRing::~FilterRing() {
    if (m_buffer != nullptr) vxal::free(m_buffer);
}

// Without the self check, a ring moved onto itself would keep a pointer to memory just freed. The
// source ends with a null buffer, so its destructor frees nothing.
FilterRing& FilterRing::operator=(FilterRing&& other) noexcept {
    if (this == &other) return *this;
    if (m_buffer != nullptr) vxal::free(m_buffer);
    m_buffer = std::exchange(other.m_buffer, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_index = std::exchange(other.m_index, 0);
    return *this;
}

// This slot was written m_size writes ago, so a read followed by WriteAndAdvance delays by the
// ring's length. The ring must have a buffer.
float FilterRing::Read() const { return Flush(m_buffer[m_index]); }

// ---- Comb.

void LowPassFeedbackCombFilter::SetFeedback(float feedback) { m_feedback = std::clamp(feedback, 0.0f, 1.0f); }

void LowPassFeedbackCombFilter::SetDamp(float damp) {
    m_damp = std::clamp(damp, 0.0f, 1.0f);
    // The two weights sum to 1, so the low pass keeps the level of a steady signal and the loop
    // gain is the feedback alone.
    m_damp2 = 1.0f - m_damp;
}

// With damp 0.4, feedback 0.98 and an empty store, a delayed 1.0 is returned as it is, while 0.6 x
// 0.98 = 0.588 plus the input goes back into the ring.
float LowPassFeedbackCombFilter::Process(float input) {
    const float out = m_ring.Read();
    m_store = Flush(m_store * m_damp + out * m_damp2);
    m_ring.WriteAndAdvance(m_store * m_feedback + input);
    return out;
}

// ---- All-pass.

void AllPassFilter::SetFeedback(float feedback) { m_feedback = std::clamp(feedback, 0.0f, 1.0f); }

// With feedback 0.5 a single 1.0 gives -1 at once, then 1, 0.5, 0.25 and so on, one ring length
// apart.
float AllPassFilter::Process(float input) {
    const float b = m_ring.Read();
    m_ring.WriteAndAdvance(input + b * m_feedback);
    return b - input;
}

// ---- Reverb.

Reverb1Effect::Reverb1Effect(const double* parameters, const VXAL_DeviceProps& props) {
    SetBypassState(parameters[0]);
    SetSize(parameters[1]);
    SetDamp(parameters[2]);
    m_mix.Reset(float(audiofx::Clamp(parameters[3], 0.0, 1.0)));
    // Comes last, since it tunes the new filters from the values stored above.
    DeviceUpdated(props);
}

void Reverb1Effect::SetSize(double size) {
    // The top value stays below 1, so the comb loops die away; size 0.5 gives 0.84.
    m_roomFeedback.store(0.7f + 0.28f * float(audiofx::Clamp(size, 0.0, 1.0)), std::memory_order_relaxed);
}

void Reverb1Effect::SetDamp(double damp) {
    m_damping.store(0.4f * float(audiofx::Clamp(damp, 0.0, 1.0)), std::memory_order_relaxed);
}

void Reverb1Effect::UpdateParam(int index, double value) {
    switch (index) {
    case 0:
        SetBypassState(value);
        break;
    case 1:
        SetSize(value);
        break;
    case 2:
        SetDamp(value);
        break;
    case 3:
        SetMix(value);
        break;
    default:
        break;
    }
}

// Assigning fresh filters frees the old rings with their tails and leaves feedback and damping at
// 0, so TuneChannel must follow.
void Reverb1Effect::BuildChannel(int channel, double scale) {
    const int parity = channel & 1;
    for (int i = 0; i < kCombsPerChannel; ++i)
        m_combs[channel * kCombsPerChannel + i] =
            LowPassFeedbackCombFilter(ScaledLength(kCombLengths[parity][i], scale));
    for (int i = 0; i < kAllPassesPerChannel; ++i)
        m_allPasses[channel * kAllPassesPerChannel + i] =
            AllPassFilter(ScaledLength(kAllPassLengths[parity][i], scale));
}

void Reverb1Effect::TuneChannel(int channel) {
    for (int i = 0; i < kCombsPerChannel; ++i) {
        LowPassFeedbackCombFilter& comb = m_combs[channel * kCombsPerChannel + i];
        comb.SetFeedback(m_tunedFeedback);
        comb.SetDamp(m_tunedDamping);
    }
    for (int i = 0; i < kAllPassesPerChannel; ++i) m_allPasses[channel * kAllPassesPerChannel + i].SetFeedback(0.5f);
}

void Reverb1Effect::ApplyPendingTuning() {
    const float feedback = m_roomFeedback.load(std::memory_order_relaxed);
    const float damping = m_damping.load(std::memory_order_relaxed);
    // The tuned values are copies of the stored ones, so exact comparison works and an unchanged
    // block skips the loop.
    if (feedback == m_tunedFeedback && damping == m_tunedDamping) return;
    m_tunedFeedback = feedback;
    m_tunedDamping = damping;
    for (int i = 0; i < m_channels * kCombsPerChannel; ++i) {
        m_combs[i].SetFeedback(feedback);
        m_combs[i].SetDamp(damping);
    }
}

void Reverb1Effect::DeviceUpdated(const VXAL_DeviceProps& props) {
    const int rate = props.sampleRate;
    const int n = std::clamp(props.outputChannels, 0, audiofx::kMaxChannels);
    const double scale = double(rate) / 44100.0;
    const int old = m_channels;
    m_tunedFeedback = m_roomFeedback.load(std::memory_order_relaxed);
    m_tunedDamping = m_damping.load(std::memory_order_relaxed);
    if (rate != m_rate)
        for (int c = 0; c < old; ++c) BuildChannel(c, scale);
    // Going from 2 to 6 channels at the same rate builds 2 to 5 and leaves 0 and 1 ringing; going
    // back releases 2 to 5 below.
    for (int c = old; c < n; ++c) BuildChannel(c, scale);
    for (int c = 0; c < n; ++c) TuneChannel(c);
    for (int c = n; c < old; ++c) {
        for (int i = 0; i < kCombsPerChannel; ++i) m_combs[c * kCombsPerChannel + i] = LowPassFeedbackCombFilter();
        for (int i = 0; i < kAllPassesPerChannel; ++i) m_allPasses[c * kAllPassesPerChannel + i] = AllPassFilter();
    }
    m_rate = rate;
    m_channels = n;
}

void Reverb1Effect::Process(float* samples, int channels, int frames) {
    if (frames < 1) return;
    ApplyPendingTuning();
    // A block of another channel count than the last device update (a
    // device reopened before the update reached here): the smaller count
    // is processed, the step is the block's.
    const int step = std::max(channels, 0);
    const int n = std::min(m_channels, step);
    const bool bypass = GetBypassState();
    for (int f = 0; f < frames; ++f) {
        const float m = m_mix.Step();
        // Bypass only silences the output: the mix still steps and the filters still take input,
        // so the tail is current when bypass ends.
        const float wet = bypass ? 0.0f : m;
        const float dry = 1.0f - wet;
        float* frame = samples + size_t(f) * size_t(step);
        for (int k = 0; k < n; ++k) {
            const float x = frame[k];
            // Eight combs add up, and at feedback 0.98 each can raise a steady input 50 times (1 /
            // 0.02), so the input is scaled down first.
            const float e = x * 0.015f;
            float sum = 0.0f;
            LowPassFeedbackCombFilter* combs = m_combs + k * kCombsPerChannel;
            for (int i = 0; i < kCombsPerChannel; ++i) sum += combs[i].Process(e);
            AllPassFilter* allPasses = m_allPasses + k * kAllPassesPerChannel;
            for (int i = 0; i < kAllPassesPerChannel; ++i) sum = allPasses[i].Process(sum);
            frame[k] = sum * wet + x * dry;
        }
    }
}
