#pragma once
// The bus graph the device thread mixes through: a main bus and further
// buses, each summing the sources of its emitters, running up to eight
// effects in slot order and then its gain, added into the main bus, whose
// own effects and gain make the output.
//
// Rules:
//  B1. Lock order: the mixer's lock, then the context's. The device thread
//      holds the mixer lock for a whole block; the game thread takes it to
//      change the bus list, a slot, an emitter link or the device.
//  B2. The bus list and the effect map are written on the game thread only;
//      the effect map is never read by the device thread.
//  B3. An effect lives while the map or a slot holds it; a slot's old
//      effect is dropped under the lock, never under a running block.
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/audio/audio_buffer.h"
#include "runtime/audio/audio_effect.h"
#include "runtime/audio/effect_gain_delay.h"
#include "runtime/audio/vxal_core.h"

class CEmitter;

class AudioBus {
public:
    static constexpr int kNumSlots = 8;
    explicit AudioBus(bool isMain = false);
    AudioBus(const AudioBus&) = delete;
    AudioBus& operator=(const AudioBus&) = delete;

    int32_t GetHandle() const { return m_handle; }
    bool IsMain() const { return m_isMain; }
    bool GetBypassState() const { return m_bypass.load(std::memory_order_relaxed); }
    void SetBypassState(bool on) { m_bypass.store(on, std::memory_order_relaxed); }
    double GetGain() const { return m_gain.GetGain(); }
    // Clamped to [0, largest double]; heard from the next block, unramped.
    void SetGain(double gain) { m_gain.SetGain(gain); }
    const std::shared_ptr<AudioEffect>* GetEffects() const { return m_slots; }
    // Empty for an index outside 0..7.
    std::shared_ptr<AudioEffect> GetEffect(int index) const;
    // Ignored for an index outside 0..7; an empty reference clears the slot.
    void SetEffect(int index, std::shared_ptr<AudioEffect> effect);
    AudioBuffer& GetMixBuffer() { return m_mix; }
    void LinkEmitter(CEmitter* emitter);
    void UnlinkEmitter(CEmitter* emitter);
    const std::vector<CEmitter*>& GetLinkedEmitters() const { return m_emitters; }
    // The slots in order, then the gain, over the mix buffer; nothing when
    // bypassed, nor for a bus other than the main one without emitters.
    void Process(int channels, int frames);

    // Never reset: handles are not reused within a process.
    static int32_t handle_src;

private:
    int32_t m_handle;
    bool m_isMain;
    std::atomic<bool> m_bypass{false};
    GainEffect m_gain;
    std::shared_ptr<AudioEffect> m_slots[kNumSlots];
    AudioBuffer m_mix;
    std::vector<CEmitter*> m_emitters;
};

class AudioMixer {
public:
    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    AudioBus* GetMainBus() { return m_main.get(); }
    int32_t CreateBus();
    // Its emitters (and any source still routed to it) go to the main bus;
    // an unknown bus is ignored.
    void DestroyBus(AudioBus* bus);
    AudioBus* GetBusWithHandle(int32_t handle);
    const std::vector<std::unique_ptr<AudioBus>>& GetBuses() const { return m_buses; }

    AudioBuffer& GetTempMixBuffer() { return m_temp; }
    AudioBuffer& GetBypassBuffer() { return m_bypass; }
    // Device thread, under the mixer lock.
    void ResizeAndClearBuffers(int sourceChannels, int deviceChannels, int frames);
    // Runs every bus into the main bus and adds the main bus into `output`.
    void Process(float* output, int channels, int frames);
    void ProcessBus(AudioBus* bus, float* output, int channels, int frames);

    void LinkEmitterToBus(CEmitter* emitter, AudioBus* bus);
    void LinkEmitterToMainBus(CEmitter* emitter) { LinkEmitterToBus(emitter, GetMainBus()); }

    // The handle of a new effect, or -1 (and nothing made) for an unknown
    // type.
    int32_t CreateEffect(int type, const double* parameters);
    void DestroyEffect(int32_t handle);
    std::shared_ptr<AudioEffect> GetFxWithHandle(int32_t handle) const;
    size_t GetNumEffects() const { return m_effects.size(); }
    // Every effect of the map hears of the device's new rate and channels.
    void DeviceUpdated(const VXAL_DeviceProps& props);

    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }

private:
    vxal::mutex m_lock;
    std::unique_ptr<AudioBus> m_main;
    std::vector<std::unique_ptr<AudioBus>> m_buses;
    AudioBuffer m_temp;
    AudioBuffer m_bypass;
    std::unordered_map<int32_t, std::shared_ptr<AudioEffect>> m_effects;
};

// Atomic: the device's thread reads it while start-up makes it after the
// device is open.
extern std::atomic<AudioMixer*> g_pAudioMixer;
