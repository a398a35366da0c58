#pragma once
// An algorithmic reverberator: per channel, eight low-pass-feedback combs in
// parallel into four all-passes in series, odd channels on longer delays.
#include <atomic>
#include <utility>

#include "runtime/audio/audio_effect.h"

// The sample ring of one comb or all-pass: owned, zero-filled through the
// library's allocation hook, movable (the source is left without ring).
class FilterRing {
public:
    FilterRing() = default;
    // `size` samples, at least 1.
    explicit FilterRing(int size);
    ~FilterRing();
    FilterRing(FilterRing&& other) noexcept { *this = std::move(other); }
    FilterRing& operator=(FilterRing&& other) noexcept;
    FilterRing(const FilterRing&) = delete;
    FilterRing& operator=(const FilterRing&) = delete;

    int Size() const { return m_size; }
    bool HasBuffer() const { return m_buffer != nullptr; }
    // The sample at the current place (zero and subnormals read as +0).
    float Read() const;
    // Stores at the current place and moves on.
    void WriteAndAdvance(float value) {
        m_buffer[m_index] = value;
        if (++m_index >= m_size) m_index = 0;
    }

private:
    float* m_buffer = nullptr;
    int32_t m_size = 0;
    int32_t m_index = 0;
};

class LowPassFeedbackCombFilter {
public:
    LowPassFeedbackCombFilter() = default;
    // A ring of `size` samples (at least 1), silent.
    explicit LowPassFeedbackCombFilter(int size) : m_ring(size) {}

    void SetFeedback(float feedback);
    void SetDamp(float damp);
    float GetFeedback() const { return m_feedback; }
    float GetDamp() const { return m_damp; }
    int GetSize() const { return m_ring.Size(); }
    bool HasBuffer() const { return m_ring.HasBuffer(); }
    float Process(float input);

private:
    FilterRing m_ring;
    float m_damp = 0.0f;
    float m_damp2 = 0.0f;
    float m_feedback = 0.0f;
    float m_store = 0.0f;
};

class AllPassFilter {
public:
    AllPassFilter() = default;
    explicit AllPassFilter(int size) : m_ring(size) {}

    void SetFeedback(float feedback);
    float GetFeedback() const { return m_feedback; }
    int GetSize() const { return m_ring.Size(); }
    bool HasBuffer() const { return m_ring.HasBuffer(); }
    float Process(float input);

private:
    FilterRing m_ring;
    float m_feedback = 0.0f;
};

class Reverb1Effect : public AudioEffect {
public:
    static constexpr int kCombsPerChannel = 8;
    static constexpr int kAllPassesPerChannel = 4;
    Reverb1Effect(const double* parameters, const VXAL_DeviceProps& props);
    // Comb feedback 0.7 + 0.28 x size, between 0.7 and 0.98.
    void SetSize(double size);
    // Comb damping 0.4 x damp.
    void SetDamp(double damp);
    void SetMix(double mix) { m_mix.Set(float(audiofx::Clamp(mix, 0.0, 1.0))); }
    float GetRoomFeedback() const { return m_roomFeedback.load(std::memory_order_relaxed); }
    float GetDamping() const { return m_damping.load(std::memory_order_relaxed); }
    float GetMix() const { return m_mix.GetTarget(); }
    int GetFs() const { return m_rate; }
    int GetNumChannels() const { return m_channels; }
    const LowPassFeedbackCombFilter& GetComb(int index) const { return m_combs[index]; }
    const AllPassFilter& GetAllPass(int index) const { return m_allPasses[index]; }
    // Rebuilds every channel for a new rate; adds or releases channels for
    // a new channel count, keeping the tails of those that stay.
    void DeviceUpdated(const VXAL_DeviceProps& props) override;
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;

private:
    void BuildChannel(int channel, double scale);
    void TuneChannel(int channel);
    void ApplyPendingTuning();

    LowPassFeedbackCombFilter m_combs[kCombsPerChannel * audiofx::kMaxChannels];
    AllPassFilter m_allPasses[kAllPassesPerChannel * audiofx::kMaxChannels];
    RampedParam m_mix{0.35f};
    std::atomic<float> m_roomFeedback{0.0f};
    std::atomic<float> m_damping{0.0f};
    // The values the combs of the device thread hold.
    float m_tunedFeedback = 0.0f;
    float m_tunedDamping = 0.0f;
    int32_t m_rate = 0;
    int32_t m_channels = 0;
};
