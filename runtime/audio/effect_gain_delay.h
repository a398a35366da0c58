#pragma once
// Gain (also every bus's own gain stage), bitcrusher, delay over a delay
// line, and tremolo over wavetable oscillators.
#include <atomic>

#include "runtime/audio/audio_effect.h"

class GainEffect : public AudioEffect {
public:
    // Gain 1: the bus gain stage.
    GainEffect();
    explicit GainEffect(const double* parameters);
    // Clamped to [0, largest double]; target and current together.
    void SetGain(double gain) { m_gain.Jump(audiofx::Clamp(gain, 0.0, audiofx::kLargest)); }
    double GetGain() const { return m_gain.GetTarget(); }
    void DeviceUpdated(const VXAL_DeviceProps&) override {}
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;

private:
    SmoothedParam m_gain{1.0};
};

class BitcrusherEffect : public AudioEffect {
public:
    explicit BitcrusherEffect(const double* parameters);
    void SetGain(double gain) { m_gain.SetTarget(audiofx::Clamp(gain, 0.0, audiofx::kLargest)); }
    void SetFactor(double factor) { m_factor.store(audiofx::ClampInt(factor, 1, 100), std::memory_order_relaxed); }
    void SetResolution(double bits) { m_resolution.store(audiofx::ClampInt(bits, 2, 16), std::memory_order_relaxed); }
    void SetMix(double mix) { m_mix.Set(float(audiofx::Clamp(mix, 0.0, 1.0))); }
    int GetFactor() const { return m_factor.load(std::memory_order_relaxed); }
    int GetResolution() const { return m_resolution.load(std::memory_order_relaxed); }
    double GetGain() const { return m_gain.GetTarget(); }
    float GetMix() const { return m_mix.GetTarget(); }
    void DeviceUpdated(const VXAL_DeviceProps&) override {}
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;

private:
    SmoothedParam m_gain{1.0};
    std::atomic<int32_t> m_factor{20};
    std::atomic<int32_t> m_resolution{8};
    RampedParam m_mix{0.8f};
    double m_held[audiofx::kMaxChannels] = {};
    int32_t m_holdCounter = 0;
};

// A ring of frames per channel, written one frame at a time and read at a
// fractional delay in seconds.
class DelayLine : public AudioBuffer {
public:
    ~DelayLine() override;
    // Also restarts every write position (the line is cleared anyway).
    void ExpandToFit(int channels, int frames) override;
    void SetFs(int rate) { m_rate = rate; }
    int GetFs() const { return m_rate; }
    void Write(int channel, float value);
    float Read(int channel, double seconds) const;

private:
    int32_t* m_positions = nullptr;
    int32_t m_positionCount = 0;
    int32_t m_rate = 0;
};

class DelayEffect : public AudioEffect {
public:
    DelayEffect(const double* parameters, const VXAL_DeviceProps& props);
    void SetTime(double seconds) { m_time.Set(float(audiofx::Clamp(seconds, 0.0, 5.0))); }
    void SetFeedback(double feedback) { m_feedback.Set(float(audiofx::Clamp(feedback, 0.0, 1.0))); }
    void SetMix(double mix) { m_mix.Set(float(audiofx::Clamp(mix, 0.0, 1.0))); }
    float GetTime() const { return m_time.GetTarget(); }
    float GetFeedback() const { return m_feedback.GetTarget(); }
    float GetMix() const { return m_mix.GetTarget(); }
    const DelayLine& GetLine() const { return m_line; }
    void DeviceUpdated(const VXAL_DeviceProps& props) override;
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;

private:
    RampedParam m_time{0.2f};
    RampedParam m_feedback{0.5f};
    RampedParam m_mix{0.35f};
    DelayLine m_line;
};

namespace LFO {
enum Shape : int32_t { kFallingRamp = 0, kRisingRamp = 1, kSine = 2, kSquare = 3, kTriangle = 4, kNumShapes = 5 };
}

// A low-frequency oscillator over the shared 512-entry shape tables. The
// frequency, shape and phase offset may be set from the game thread; the
// phase belongs to the thread that reads.
class WavetableLFO {
public:
    static constexpr int kTableSize = 512;
    WavetableLFO();
    void SetFs(int rate);
    int GetFs() const { return m_rate; }
    // Clamped to [0, 20] Hz.
    void SetFreq(double frequency);
    double GetFreq() const { return m_frequency.load(std::memory_order_relaxed); }
    void SetShape(int shape);
    int GetShape() const { return m_shape.load(std::memory_order_relaxed); }
    // Moves the phase by the change of offset (from the next Read).
    void SetPhaseOffset(double offset) { m_offset.store(offset, std::memory_order_relaxed); }
    void SetPhase(double phase, bool addOffset);
    double GetPhase() const { return m_phase; }
    double GetPhaseIncrement() const;
    // Recomputes the increment (frequency / rate); the reading thread does
    // it when the frequency or the rate has changed.
    void UpdatePhaseInc();
    // The current value, then the phase advances. Without a table or a
    // sample rate: 1.0, phase left alone.
    double Read();

    static double* wavetables[LFO::kNumShapes];
    static bool initialisedWavetables;

private:
    void ApplyOffset();
    int32_t m_rate = 48000;
    std::atomic<int32_t> m_shape{0};
    std::atomic<double> m_frequency{1.0};
    double m_phase = 0.0;
    double m_increment = 0.0;
    double m_incrementFrequency = -1.0;
    std::atomic<double> m_offset{0.0};
    double m_appliedOffset = 0.0;
};

// The shared tables, emptied at static initialisation and released
// (through the library's allocator, last shape first) at program exit.
void InitLFOWavetables();
void FreeLFOWavetables();

// One owned table of 512 values of a function over [0, 1), read with the
// oscillator's interpolation (entry 511 is followed by entry 0).
class Wavetable {
public:
    static constexpr int kSize = 512;
    Wavetable() = default;
    ~Wavetable() { DeInit(); }
    Wavetable(const Wavetable&) = delete;
    Wavetable& operator=(const Wavetable&) = delete;
    // Fills entry i with function(i / 512), replacing an earlier table;
    // false when the table cannot be had.
    bool Init(double (*function)(double));
    void DeInit();
    bool IsInitialised() const { return m_table != nullptr; }
    // The value at 512 x, interpolated; 0 without a table.
    double Read(double x) const;

private:
    double* m_table = nullptr;
};

class TremoloEffect : public AudioEffect {
public:
    TremoloEffect(const double* parameters, const VXAL_DeviceProps& props);
    void SetRate(double rate);
    void SetIntensity(double intensity) { m_intensity.SetTarget(audiofx::Clamp(intensity, 0.0, 1.0)); }
    // To oscillators 1, 3, 5 and 7: odd channels run ahead by the offset.
    void SetOffset(double offset);
    void SetShape(double shape);
    // Re-aligns the oscillators' phases (odd ones by their offset).
    void Sync();
    const WavetableLFO& GetOscillator(int channel) const { return m_oscillators[channel]; }
    double GetIntensity() const { return m_intensity.GetTarget(); }
    void DeviceUpdated(const VXAL_DeviceProps& props) override;
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;

private:
    SmoothedParam m_intensity{1.0};
    WavetableLFO m_oscillators[audiofx::kMaxChannels];
};
