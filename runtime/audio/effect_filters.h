#pragma once
// Second-order filters (high-pass, low-pass, peaking band, high and low
// shelf) and the eight-band equaliser that runs such filters as its bands.
#include <atomic>
#include <memory>

#include "runtime/audio/audio_effect.h"

// One whole set of coefficients, handed from the game thread to the device
// thread so that a block never mixes an old and a new set: the writer makes
// the sequence odd while it writes, and a reader that saw it odd or changed
// reads again.
class BiquadCoefficients {
public:
    struct Set {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        bool finite = false;
    };
    void Publish(const Set& set);
    Set Load() const;

private:
    std::atomic<uint32_t> m_sequence{0};
    std::atomic<double> m_values[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    std::atomic<bool> m_finite{false};
};

// The five filter types share their state, clamps and processing; only the
// coefficient formula differs.
class BiquadFilterEffect : public AudioEffect {
public:
    enum Kind { kHighPass, kLowPass, kPeak, kHighShelf, kLowShelf };
    // Frequency clamped to [10, 0.45 x rate] (upper bound first), Q to
    // [1, 100], gain to [0.000001, largest double]; each recomputes.
    void SetFreq(double frequency);
    void SetQ(double q);
    void SetGain(double gain);
    // A new rate, the stored values kept as they are.
    void SetFs(int rate);
    void CalculateCoeffs();
    double GetFreq() const { return m_frequency; }
    double GetQ() const { return m_q; }
    double GetGain() const { return m_gain; }
    int GetFs() const { return m_rate; }
    BiquadCoefficients::Set GetCoefficients() const { return m_coefficients.Load(); }

    void DeviceUpdated(const VXAL_DeviceProps& props) override { SetFs(props.sampleRate); }
    // A filter without finite coefficients (no sample rate yet) passes the
    // block through and keeps its state.
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;

protected:
    BiquadFilterEffect(Kind kind, const double* parameters, const VXAL_DeviceProps& props);

private:
    Kind m_kind;
    int32_t m_rate = 0;
    double m_frequency = 10.0;
    double m_q = 1.0;
    double m_gain = 1.0;
    BiquadCoefficients m_coefficients;
    float m_x1[audiofx::kMaxChannels] = {};
    float m_x2[audiofx::kMaxChannels] = {};
    float m_y1[audiofx::kMaxChannels] = {};
    float m_y2[audiofx::kMaxChannels] = {};
};

class HPF2Effect : public BiquadFilterEffect {
public:
    HPF2Effect(const double* parameters, const VXAL_DeviceProps& props)
        : BiquadFilterEffect(kHighPass, parameters, props) {}
    void SetCutoff(double cutoff) { SetFreq(cutoff); }
};

class LPF2Effect : public BiquadFilterEffect {
public:
    LPF2Effect(const double* parameters, const VXAL_DeviceProps& props)
        : BiquadFilterEffect(kLowPass, parameters, props) {}
    void SetCutoff(double cutoff) { SetFreq(cutoff); }
};

class PeakEQEffect : public BiquadFilterEffect {
public:
    PeakEQEffect(const double* parameters, const VXAL_DeviceProps& props)
        : BiquadFilterEffect(kPeak, parameters, props) {}
};

class HiShelfEffect : public BiquadFilterEffect {
public:
    HiShelfEffect(const double* parameters, const VXAL_DeviceProps& props)
        : BiquadFilterEffect(kHighShelf, parameters, props) {}
};

class LoShelfEffect : public BiquadFilterEffect {
public:
    LoShelfEffect(const double* parameters, const VXAL_DeviceProps& props)
        : BiquadFilterEffect(kLowShelf, parameters, props) {}
};

constexpr int VXAL_EQ_LOCUT = 0;
constexpr int VXAL_EQ_NUM_BANDS = 8;

// Runs its registered bands in index order; bypassed, it hands back the dry
// block while the bands go on advancing. A band does not keep its effect
// alive: a freed band is skipped.
class EQEffect : public AudioEffect {
public:
    explicit EQEffect(const double* parameters);
    // Indices outside 0..7 are ignored; an empty reference clears the band.
    // Called on the game thread before the equaliser is placed on a bus, so
    // the device thread never sees a band change while it runs the bands.
    void RegisterBand(int index, const std::shared_ptr<AudioEffect>& band);
    std::shared_ptr<AudioEffect> GetBand(int index) const;
    void DeviceUpdated(const VXAL_DeviceProps&) override {}
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;

private:
    std::weak_ptr<AudioEffect> m_bands[VXAL_EQ_NUM_BANDS];
    AudioBuffer m_dry;
};
