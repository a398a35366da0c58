#pragma once
// Mix buffers and the bus mixer the device thread mixes into.
// STAND-IN(audio): only the main bus, at gain 1, without effect slots; the
// bus graph with its effects replaces it.
#include <cstdint>
#include <vector>

#include "runtime/audio/vxal_core.h"

// An interleaved block of floats: index = frame x channels + channel. It
// only grows, so the device thread stops allocating once its blocks have
// reached their size.
class AudioBuffer {
public:
    void ExpandToFit(int channels, int frames);
    void Clear() { std::fill(m_data.begin(), m_data.begin() + size_t(m_channels) * size_t(m_frames), 0.0f); }
    float* Data() { return m_data.data(); }
    const float* Data() const { return m_data.data(); }
    int Channels() const { return m_channels; }
    int Frames() const { return m_frames; }

private:
    std::vector<float> m_data;
    int m_channels = 0;
    int m_frames = 0;
};

class AudioBus {
public:
    AudioBuffer& GetMixBuffer() { return m_mix; }

private:
    AudioBuffer m_mix;
};

class AudioMixer {
public:
    AudioBus* GetMainBus() { return &m_main; }
    // Sizes and clears the buses' blocks for a block of `frames` frames.
    void ResizeAndClearBuffers(int sourceChannels, int deviceChannels, int frames);
    AudioBuffer& GetTempMixBuffer() { return m_temp; }
    AudioBuffer& GetBypassBuffer() { return m_bypass; }
    // Writes the finished mix of the buses into `out` (sized by the caller).
    void Process(AudioBuffer& out);
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }

private:
    vxal::mutex m_lock;
    AudioBus m_main;
    AudioBuffer m_temp;
    AudioBuffer m_bypass;
};

extern AudioMixer* g_pAudioMixer;
