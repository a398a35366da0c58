#pragma once
// An algorithmic reverberator: per channel, eight low-pass-feedback combs in
// parallel into four all-passes in series, odd channels on longer delays.
#include <atomic>

#include "runtime/audio/audio_effect.h"

class LowPassFeedbackCombFilter {
public:
    LowPassFeedbackCombFilter() = default;
    // A buffer of `size` samples (at least 1), silent.
    explicit LowPassFeedbackCombFilter(int size);
    ~LowPassFeedbackCombFilter();
    LowPassFeedbackCombFilter(LowPassFeedbackCombFilter&& other) noexcept;
    LowPassFeedbackCombFilter& operator=(LowPassFeedbackCombFilter&& other) noexcept;
    LowPassFeedbackCombFilter(const LowPassFeedbackCombFilter&) = delete;
    LowPassFeedbackCombFilter& operator=(const LowPassFeedbackCombFilter&) = delete;

    void SetFeedback(float feedback);
    void SetDamp(float damp);
    float GetFeedback() const { return m_feedback; }
    float GetDamp() const { return m_damp; }
    int GetSize() const { return m_size; }
    bool HasBuffer() const { return m_buffer != nullptr; }
    float Process(float input);

private:
    float* m_buffer = nullptr;
    int32_t m_size = 0;
    int32_t m_index = 0;
    float m_damp = 0.0f;
    float m_damp2 = 0.0f;
    float m_feedback = 0.0f;
    float m_store = 0.0f;
};

class AllPassFilter {
public:
    AllPassFilter() = default;
    explicit AllPassFilter(int size);
    ~AllPassFilter();
    AllPassFilter(AllPassFilter&& other) noexcept;
    AllPassFilter& operator=(AllPassFilter&& other) noexcept;
    AllPassFilter(const AllPassFilter&) = delete;
    AllPassFilter& operator=(const AllPassFilter&) = delete;

    void SetFeedback(float feedback);
    float GetFeedback() const { return m_feedback; }
    int GetSize() const { return m_size; }
    bool HasBuffer() const { return m_buffer != nullptr; }
    float Process(float input);

private:
    float* m_buffer = nullptr;
    int32_t m_size = 0;
    int32_t m_index = 0;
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
