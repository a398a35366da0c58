#pragma once
// The effects that sit in bus slots: the base every effect derives from, the
// factory over the twelve effect types, and the two ways a parameter change
// reaches the sound gradually.
//
// Rules:
//  E1. Process runs on the device thread; UpdateParam and the setters on the
//      game thread, without the mixer lock. Whatever both threads touch is an
//      atomic value; what the device thread advances (smoother and ramp
//      states, filter state, phases) only the device thread writes.
//  E2. DeviceUpdated runs on the game thread under the mixer lock, so it never
//      overlaps Process.
//  E3. Values out of range are clamped, never refused (a NaN takes the lower
//      bound); an index a type does not know changes nothing.
//  E4. Blocks are interleaved single-precision samples; arithmetic is double
//      and each result is rounded to float when stored.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "runtime/audio/audio_buffer.h"

enum VXAL_EffectType : int32_t {
    VXAL_EFFECT_BITCRUSHER = 0,
    VXAL_EFFECT_DELAY = 1,
    VXAL_EFFECT_GAIN = 2,
    VXAL_EFFECT_HPF2 = 3,
    VXAL_EFFECT_LPF2 = 4,
    VXAL_EFFECT_REVERB1 = 5,
    VXAL_EFFECT_TREMOLO = 6,
    VXAL_EFFECT_PEAKEQ = 7,
    VXAL_EFFECT_HISHELF = 8,
    VXAL_EFFECT_LOSHELF = 9,
    VXAL_EFFECT_EQ = 10,
    VXAL_EFFECT_COMPRESSOR = 11,
    VXAL_EFFECT_NUM_TYPES = 12,
};

// How many parameters (bypass included) the initial array of a type holds;
// 0 for an unknown type.
int AudioEffect_NumParams(int type);

namespace audiofx {
constexpr double kLargest = std::numeric_limits<double>::max();
// The smoother's fixed coefficients (a 200 Hz pole at 48 kHz, whatever the
// rate): current <- b x target + a x current, once a frame.
constexpr double kSmoothA = 0.9741597840043463;
constexpr double kSmoothB = 0.02584021599565367;
constexpr int kRampFrames = 720;
constexpr int kMaxChannels = 8;

// v inside [lo, hi]; a NaN gives lo.
inline double Clamp(double v, double lo, double hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}
// The value truncated toward zero inside [lo, hi].
inline int ClampInt(double v, int lo, int hi) { return int(Clamp(v, double(lo), double(hi))); }
}  // namespace audiofx

// A parameter that follows its target through the one-pole smoother. Jump
// sets target and current together (seen by the device thread from its next
// block).
class SmoothedParam {
public:
    explicit SmoothedParam(double value) : m_target(value), m_current(value) {}
    // Construction only: target and current at once, nothing pending.
    void Reset(double value) {
        m_target.store(value, std::memory_order_relaxed);
        m_current = value;
    }
    void SetTarget(double value) { m_target.store(value, std::memory_order_relaxed); }
    void Jump(double value) {
        m_target.store(value, std::memory_order_relaxed);
        m_jumps.fetch_add(1, std::memory_order_release);
    }
    double GetTarget() const { return m_target.load(std::memory_order_relaxed); }
    double GetCurrent() const { return m_current; }
    // Device thread: the target for this block (a pending jump lands here).
    double Begin() {
        const uint32_t jumps = m_jumps.load(std::memory_order_acquire);
        const double target = m_target.load(std::memory_order_relaxed);
        if (jumps != m_seenJumps) {
            m_seenJumps = jumps;
            m_current = target;
        }
        return target;
    }
    // Device thread: one frame's step toward `target`.
    double Step(double target) {
        m_current = audiofx::kSmoothB * target + audiofx::kSmoothA * m_current;
        return m_current;
    }

private:
    std::atomic<double> m_target;
    std::atomic<uint32_t> m_jumps{0};
    uint32_t m_seenJumps = 0;
    double m_current;
};

// A parameter that moves linearly to a new value over 720 frames. The game
// thread stores the target; the device thread starts the ramp from wherever
// it is when it sees it, so a change mid-ramp restarts from the value reached.
class RampedParam {
public:
    explicit RampedParam(float value) : m_target(value), m_goal(value), m_current(value) {}
    void Set(float value) {
        m_target.store(value, std::memory_order_relaxed);
        m_sets.fetch_add(1, std::memory_order_release);
    }
    // Construction only: target and current at once, no ramp.
    void Reset(float value) {
        m_target.store(value, std::memory_order_relaxed);
        m_goal = m_current = value;
        m_increment = 0.0f;
        m_remaining = 0;
    }
    float GetTarget() const { return m_target.load(std::memory_order_relaxed); }
    float GetCurrent() const { return m_current; }
    int GetRemaining() const { return m_remaining; }
    // Device thread: once a frame, before the frame is processed.
    float Step() {
        const uint32_t sets = m_sets.load(std::memory_order_acquire);
        if (sets != m_seenSets) {
            m_seenSets = sets;
            m_goal = m_target.load(std::memory_order_relaxed);
            m_increment = (m_goal - m_current) / float(audiofx::kRampFrames);
            m_remaining = audiofx::kRampFrames;
        }
        if (m_remaining < 1) {
            m_current = m_goal;
            m_increment = 0.0f;
            m_remaining = 0;
        } else {
            m_current += m_increment;
            --m_remaining;
        }
        return m_current;
    }

private:
    std::atomic<float> m_target;
    std::atomic<uint32_t> m_sets{0};
    uint32_t m_seenSets = 0;
    float m_goal;
    float m_current;
    float m_increment = 0.0f;
    int32_t m_remaining = 0;
};

class AudioEffect {
public:
    AudioEffect() : m_handle(handleSrc++) {}
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    virtual void DeviceUpdated(const VXAL_DeviceProps& props) = 0;
    virtual ~AudioEffect() = default;
    // Processes frames x channels interleaved samples in place.
    virtual void Process(float* samples, int channels, int frames) = 0;
    // Index 0 is bypass for every type.
    virtual void UpdateParam(int index, double value) = 0;

    int32_t GetHandle() const { return m_handle; }
    // Clamped to [0, 1]; any non-zero value bypasses.
    void SetBypassState(double value) {
        m_bypass.store(audiofx::Clamp(value, 0.0, 1.0) != 0.0, std::memory_order_relaxed);
    }
    bool GetBypassState() const { return m_bypass.load(std::memory_order_relaxed); }

    // A new effect of `type` from its initial parameters (at least
    // AudioEffect_NumParams(type) of them); empty for a type outside 0..11.
    static std::shared_ptr<AudioEffect> Create(int type, const double* parameters, const VXAL_DeviceProps& props);

    // Game thread only (effects are made there); never reset.
    static int32_t handleSrc;

private:
    int32_t m_handle;
    std::atomic<bool> m_bypass{false};
};
