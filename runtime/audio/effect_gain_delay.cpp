/*
 * Processes interleaved blocks in place through a gain stage, a sample-and-hold bit reducer, a
 * feedback delay and a tremolo. Setters clamp a value into a smoothed, ramped or atomic parameter,
 * and Process picks it up, stepping the moving ones once per frame so that all channels share a
 * value. Bypassed effects go on advancing their state, so switching them back in does not resume
 * from an old point. The delay keeps its echoes in a ring sized by DeviceUpdated, and the
 * oscillators read shape tables shared by the whole program.
 */
#include "runtime/audio/effect_gain_delay.h"

#include <algorithm>
#include <cmath>

#include "runtime/audio/vxal_core.h"

using audiofx::Clamp;

// ---- Gain.

GainEffect::GainEffect() = default;

GainEffect::GainEffect(const double* parameters) {
    SetBypassState(parameters[0]);
    m_gain.Reset(Clamp(parameters[1], 0.0, audiofx::kLargest));
}

void GainEffect::UpdateParam(int index, double value) {
    if (index == 0) SetBypassState(value);
    if (index == 1) SetGain(value);
}

void GainEffect::Process(float* samples, int channels, int frames) {
    if (frames < 1) return;
    const double target = m_gain.Begin();
    if (GetBypassState() || channels < 1) {
        // Nothing is scaled here, but the gain still moves towards its target, so it is up to date
        // when the bypass ends.
        for (int f = 0; f < frames; ++f) m_gain.Step(target);
        return;
    }
    for (int f = 0; f < frames; ++f) {
        const double g = m_gain.Step(target);
        float* frame = samples + size_t(f) * size_t(channels);
        for (int c = 0; c < channels; ++c) frame[c] = float(double(frame[c]) * g);
    }
}

// ---- Bitcrusher.

BitcrusherEffect::BitcrusherEffect(const double* parameters) {
    SetBypassState(parameters[0]);
    m_gain.Reset(Clamp(parameters[1], 0.0, audiofx::kLargest));
    SetFactor(parameters[2]);
    SetResolution(parameters[3]);
    m_mix.Reset(float(Clamp(parameters[4], 0.0, 1.0)));
}

void BitcrusherEffect::UpdateParam(int index, double value) {
    switch (index) {
    case 0:
        SetBypassState(value);
        break;
    case 1:
        SetGain(value);
        break;
    case 2:
        SetFactor(value);
        break;
    case 3:
        SetResolution(value);
        break;
    case 4:
        SetMix(value);
        break;
    default:
        break;
    }
}

namespace {
// round(v x s) / s with s = q - 1 above zero and q otherwise.
inline double Quantise(double v, double q) {
    // The two scales let both ends be reached exactly: with q = 128, 1.0 becomes 127/127 and -1.0
    // becomes -128/128, while 0.5 gives round(63.5)/127 = 64/127. The resolution floor of 2 bits
    // makes q at least 2, so q - 1 never divides by zero.
    const double s = v > 0.0 ? q - 1.0 : q;
    return std::round(v * s) / s;
}
}  // namespace

void BitcrusherEffect::Process(float* samples, int channels, int frames) {
    const int n = std::clamp(channels, 0, audiofx::kMaxChannels);
    const double target = m_gain.Begin();
    const int factor = std::max(GetFactor(), 1);
    // Half the number of levels: 8 bits give 128.
    const double q = std::ldexp(1.0, GetResolution() - 1);
    const bool bypass = GetBypassState();
    for (int f = 0; f < frames; ++f) {
        const double m = m_mix.Step();
        const double g = m_gain.Step(target);
        float* frame = samples + size_t(f) * size_t(std::max(channels, 0));
        if (bypass) {
            // The hold goes on sampling under bypass but stores the value unquantised; the first
            // active frame quantises it.
            if (m_holdCounter == 0)
                for (int c = 0; c < n; ++c) m_held[c] = Clamp(double(frame[c]) * g, -1.0, 1.0);
        } else {
            for (int c = 0; c < n; ++c) {
                const double x = frame[c];
                // A new sample is taken only when the counter is 0. In between, the held value is
                // quantised again, which leaves it as it is at an unchanged resolution but applies
                // a changed one, or the first one after bypass, at once.
                if (m_holdCounter == 0)
                    m_held[c] = Quantise(Clamp(x * g, -1.0, 1.0), q);
                else
                    m_held[c] = Quantise(m_held[c], q);
                const float dry = float(x * (1.0 - m));
                frame[c] = float(m_held[c] * m + double(dry));
            }
        }
        // One counter serves all channels, so they sample on the same frame. Factor 3 runs 0, 1,
        // 2, 0. If the factor drops from 20 to 5 while the counter is 12, the next value is 13 % 5
        // = 3, back in range.
        m_holdCounter = (m_holdCounter + 1) % factor;
    }
}

// ---- Delay line.

DelayLine::~DelayLine() {
    if (m_positions != nullptr) vxal::free(m_positions);
}

void DelayLine::ExpandToFit(int channels, int frames) {
    channels = std::max(channels, 1);
    // The position array only grows; m_positionCount is its allocated size, which may exceed the
    // channels in use.
    if (m_positions == nullptr || m_positionCount < channels) {
        if (m_positions != nullptr) vxal::free(m_positions);
        m_positions = static_cast<int32_t*>(vxal::malloc(size_t(channels) * sizeof(int32_t)));
        m_positionCount = m_positions != nullptr ? channels : 0;
    }
    // A shorter line must not keep positions past its end.
    for (int c = 0; c < m_positionCount; ++c) m_positions[c] = 0;
    AudioBuffer::ExpandToFit(channels, frames);
}

void DelayLine::Write(int channel, float value) {
    // The position advances before the store, so it points at the newest value until the next
    // write. Frames are interleaved: with 2 channels, position 3 of channel 1 is element 7.
    int32_t& position = m_positions[channel];
    position = (position + 1) % m_frames;
    m_data[size_t(position) * size_t(m_channels) + size_t(channel)] = value;
}

// Blends the two ring entries on either side of the wanted delay, the second being one frame
// older. At rate 10, 0.25 s gives d = 2.5 and k = 2; with position 1 in a ring of 51 frames, i0 is
// -1, wrapped to 50, i1 is 49, and the result lies halfway between them.
float DelayLine::Read(int channel, double seconds) const {
    const double d = double(m_rate) * seconds;
    int k = int(d);
    // With k below the ring length, adding m_frames once is enough to bring either index back into
    // range.
    k = std::clamp(k, 0, m_frames - 1);
    int i0 = m_positions[channel] - k;
    if (i0 < 0) i0 += m_frames;
    int i1 = i0 - 1;
    if (i1 < 0) i1 += m_frames;
    const double s0 = m_data[size_t(i0) * size_t(m_channels) + size_t(channel)];
    const double s1 = m_data[size_t(i1) * size_t(m_channels) + size_t(channel)];
    return float(s0 + (d - double(k)) * (s1 - s0));
}

// ---- Delay.

DelayEffect::DelayEffect(const double* parameters, const VXAL_DeviceProps& props)
    : m_time(float(Clamp(parameters[1], 0.0, 5.0))),
      m_feedback(float(Clamp(parameters[2], 0.0, 1.0))),
      m_mix(float(Clamp(parameters[3], 0.0, 1.0))) {
    SetBypassState(parameters[0]);
    DeviceUpdated(props);
}

void DelayEffect::UpdateParam(int index, double value) {
    switch (index) {
    case 0:
        SetBypassState(value);
        break;
    case 1:
        SetTime(value);
        break;
    case 2:
        SetFeedback(value);
        break;
    case 3:
        SetMix(value);
        break;
    default:
        break;
    }
}

void DelayEffect::DeviceUpdated(const VXAL_DeviceProps& props) {
    const int channels = std::max(props.outputChannels, 1);
    // Five seconds matches the upper clamp on the delay time, and the extra frame lets the full
    // delay be reached: 48000 Hz gives 240001 frames. It also leaves one frame when the rate is 0,
    // so the modulo in Write has a divisor.
    const int frames = std::max(int(float(props.sampleRate) * 5.0f), 0) + 1;
    m_line.ExpandToFit(channels, frames);
    m_line.SetFs(props.sampleRate);
}

void DelayEffect::Process(float* samples, int channels, int frames) {
    // Channels the line was not sized for (a device reopened before its
    // update reached this effect) stay dry.
    const int n = std::min(std::max(channels, 0), m_line.GetNumChannels());
    const bool bypass = GetBypassState();
    for (int f = 0; f < frames; ++f) {
        const double t = m_time.Step();
        const double fb = m_feedback.Step();
        const double m = m_mix.Step();
        // Under bypass the output is the input alone, but the line is still read and fed, so
        // echoes are current when the effect returns.
        const double wet = bypass ? 0.0 : m;
        float* frame = samples + size_t(f) * size_t(std::max(channels, 0));
        for (int c = 0; c < n; ++c) {
            // Reading comes before writing, because the value written contains the feedback; a
            // time of 0 therefore returns the previous frame. With d = 0.5, x = 1, fb = 0.5 and m
            // = 0.25, the line receives 1.25 and the output is 0.125 + 0.75 = 0.875.
            const double d = m_line.Read(c, t);
            const double x = frame[c];
            m_line.Write(c, float(d * fb + x));
            const float dry = float(x * (1.0 - wet));
            frame[c] = float(d * wet + double(dry));
        }
    }
}

// ---- Oscillator tables.

double* WavetableLFO::wavetables[LFO::kNumShapes] = {nullptr, nullptr, nullptr, nullptr, nullptr};
bool WavetableLFO::initialisedWavetables = false;

namespace {
// Maps a position in [0, 1) to a level from 0 to 1. The sine is shifted by a quarter turn to start
// at its lowest point: 0 gives 0, 0.25 gives 0.5 and 0.5 gives 1.
double ShapeAt(int shape, double x) {
    switch (shape) {
    case LFO::kFallingRamp:
        return 1.0 - x;
    case LFO::kRisingRamp:
        return x;
    case LFO::kSine:
        return (std::sin(6.283185307179586 * x - 1.5707963267948966) + 1.0) / 2.0;
    case LFO::kSquare:
        return x < 0.5 ? 0.0 : 1.0;
    default:
        return x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
    }
}

// Empties the shared tables at static initialisation and releases them at
// program exit.
struct LFOWavetablesAtExit {
    LFOWavetablesAtExit() { InitLFOWavetables(); }
    ~LFOWavetablesAtExit() { FreeLFOWavetables(); }
};
LFOWavetablesAtExit s_freeWavetables;

// The interpolated read at position 512 x of a 512-entry table.
double ReadTable(const double* table, double position) {
    const int i = int(position);
    const double f = position - double(i);
    const int size = WavetableLFO::kTableSize;
    // The indices wrap so that the cycle closes: position 511.5 blends entries 511 and 0, and a
    // position of 512 would read entries 0 and 1.
    const double t0 = table[i >= size ? i - size : i];
    const double t1 = table[i >= size - 1 ? i - (size - 1) : i + 1];
    return t0 + f * (t1 - t0);
}
}  // namespace

// Drops the pointers without freeing them, so it must run before a table has been built.
void InitLFOWavetables() {
    for (double*& table : WavetableLFO::wavetables) table = nullptr;
}

void FreeLFOWavetables() {
    for (int s = LFO::kNumShapes - 1; s >= 0; --s) {
        if (WavetableLFO::wavetables[s] != nullptr) vxal::free(WavetableLFO::wavetables[s]);
        WavetableLFO::wavetables[s] = nullptr;
    }
    // Clearing the flag lets a later oscillator build the tables again; an existing one reads 1.0
    // until then.
    WavetableLFO::initialisedWavetables = false;
}

bool Wavetable::Init(double (*function)(double)) {
    auto* table = static_cast<double*>(vxal::malloc(kSize * sizeof(double)));
    // The new table is completed before the old one is released, so a failed allocation leaves the
    // earlier table usable.
    if (table == nullptr) return false;
    for (int i = 0; i < kSize; ++i) table[i] = function(double(i) / kSize);
    DeInit();
    m_table = table;
    return true;
}

void Wavetable::DeInit() {
    if (m_table != nullptr) vxal::free(m_table);
    m_table = nullptr;
}

double Wavetable::Read(double x) const {
    // Written as a negated range test so that NaN is turned away too.
    if (m_table == nullptr || !(x >= 0.0 && x < 1.0)) return 0.0;
    return ReadTable(m_table, kSize * x);
}

// The first oscillator fills the tables for all. If an allocation fails, the flag stays false and
// the next oscillator constructed tries again, skipping the shapes already filled.
WavetableLFO::WavetableLFO() {
    if (initialisedWavetables) return;
    for (int s = 0; s < LFO::kNumShapes; ++s) {
        if (wavetables[s] != nullptr) continue;
        auto* table = static_cast<double*>(vxal::malloc(kTableSize * sizeof(double)));
        if (table == nullptr) return;
        for (int i = 0; i < kTableSize; ++i) table[i] = ShapeAt(s, double(i) / kTableSize);
        wavetables[s] = table;
    }
    initialisedWavetables = true;
}

void WavetableLFO::SetFs(int rate) {
    m_rate = rate;
    // Frequencies are clamped to 0 or more, so -1 matches none of them and makes the next Read
    // recompute the increment for the new rate.
    m_incrementFrequency = -1.0;
}

void WavetableLFO::SetFreq(double frequency) {
    m_frequency.store(Clamp(frequency, 0.0, 20.0), std::memory_order_relaxed);
}

void WavetableLFO::SetShape(int shape) {
    m_shape.store(std::clamp(shape, 0, int(LFO::kNumShapes) - 1), std::memory_order_relaxed);
}

void WavetableLFO::SetPhase(double phase, bool addOffset) {
    // The offset is marked as applied whether or not it is added, so the next Read does not shift
    // the phase by it.
    m_appliedOffset = m_offset.load(std::memory_order_relaxed);
    if (addOffset) phase += m_appliedOffset;
    double whole = 0.0;
    phase = std::modf(phase, &whole);
    // modf keeps the sign, so -0.25 becomes 0.75. A tiny negative phase can round up to exactly
    // 1.0, which the next line resets to 0 along with NaN.
    if (phase < 0.0) phase += 1.0;
    if (!(phase >= 0.0 && phase < 1.0)) phase = 0.0;
    m_phase = phase;
}

double WavetableLFO::GetPhaseIncrement() const {
    return m_rate > 0 ? m_frequency.load(std::memory_order_relaxed) / double(m_rate) : 0.0;
}

void WavetableLFO::ApplyOffset() {
    const double offset = m_offset.load(std::memory_order_relaxed);
    if (offset == m_appliedOffset) return;
    // Only the difference is added, keeping the oscillator running: phase 0.9 with the offset
    // going from 0.25 to 0.5 becomes 1.15, wrapped to 0.15.
    m_phase += offset - m_appliedOffset;
    m_appliedOffset = offset;
    while (m_phase >= 1.0) m_phase -= 1.0;
    while (m_phase < 0.0) m_phase += 1.0;
}

double WavetableLFO::Read() {
    const double* table = wavetables[GetShape()];
    // In the tremolo a value of 1.0 leaves the sample at its own level.
    if (table == nullptr || m_rate <= 0) return 1.0;
    ApplyOffset();
    if (m_frequency.load(std::memory_order_relaxed) != m_incrementFrequency) UpdatePhaseInc();
    const double value = ReadTable(table, kTableSize * m_phase);
    m_phase += m_increment;
    while (m_phase >= 1.0) m_phase -= 1.0;
    return value;
}

void WavetableLFO::UpdatePhaseInc() {
    // Loaded once, so the remembered frequency is the one the increment was made from; a change
    // arriving later is noticed at the next Read.
    const double frequency = m_frequency.load(std::memory_order_relaxed);
    m_incrementFrequency = frequency;
    m_increment = m_rate > 0 ? frequency / double(m_rate) : 0.0;
}

// ---- Tremolo.

TremoloEffect::TremoloEffect(const double* parameters, const VXAL_DeviceProps& props) {
    DeviceUpdated(props);
    SetBypassState(parameters[0]);
    SetRate(parameters[1]);
    SetOffset(parameters[3]);
    SetShape(parameters[4]);
    m_intensity.Reset(Clamp(parameters[2], 0.0, 1.0));
}

void TremoloEffect::SetRate(double rate) {
    for (WavetableLFO& o : m_oscillators) o.SetFreq(rate);
}

void TremoloEffect::SetOffset(double offset) {
    offset = Clamp(offset, 0.0, 1.0);
    for (int c = 1; c < audiofx::kMaxChannels; c += 2) m_oscillators[c].SetPhaseOffset(offset);
}

void TremoloEffect::SetShape(double shape) {
    const int s = audiofx::ClampInt(shape, 0, int(LFO::kNumShapes) - 1);
    for (WavetableLFO& o : m_oscillators) o.SetShape(s);
}

void TremoloEffect::UpdateParam(int index, double value) {
    switch (index) {
    case 0:
        SetBypassState(value);
        break;
    case 1:
        SetRate(value);
        break;
    case 2:
        SetIntensity(value);
        break;
    case 3:
        SetOffset(value);
        break;
    case 4:
        SetShape(value);
        break;
    default:
        break;
    }
}

void TremoloEffect::Sync() {
    // Oscillator 0 is the reference, as SetOffset never gives it an offset. With its phase at 0.7
    // and an offset of 0.5, the odd oscillators land on 0.2.
    const double p = m_oscillators[0].GetPhase();
    for (WavetableLFO& o : m_oscillators) o.SetPhase(p, true);
}

void TremoloEffect::DeviceUpdated(const VXAL_DeviceProps& props) {
    for (WavetableLFO& o : m_oscillators) o.SetFs(props.sampleRate);
    Sync();
}

void TremoloEffect::Process(float* samples, int channels, int frames) {
    if (frames < 1) return;
    const double target = m_intensity.Begin();
    if (channels < 1) {
        for (int f = 0; f < frames; ++f) m_intensity.Step(target);
        return;
    }
    // Oscillators past the channel count are not read and stand still; Sync, which also runs on
    // each device update, brings them back into line.
    const int n = std::min(channels, audiofx::kMaxChannels);
    const bool bypass = GetBypassState();
    for (int f = 0; f < frames; ++f) {
        const double k = m_intensity.Step(target);
        float* frame = samples + size_t(f) * size_t(channels);
        if (bypass) {
            // The value is discarded; the call is made to advance the phase.
            for (int c = 0; c < n; ++c) m_oscillators[c].Read();
            continue;
        }
        for (int c = 0; c < n; ++c) {
            const double l = m_oscillators[c].Read();
            const double x = frame[c];
            const float dry = float(x * (1.0 - k));
            // The intensity k sets how much of the signal is modulated: with k = 0.5 and x = 1,
            // the output moves between 0.5 at l = 0 and 1 at l = 1.
            frame[c] = float(double(dry) + l * x * k);
        }
    }
}
