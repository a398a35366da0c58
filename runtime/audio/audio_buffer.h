#pragma once
// Interleaved float blocks of the mixing graph, and the device properties
// that effects size themselves by.
#include <cstddef>
#include <cstdint>

struct VXAL_DeviceProps {
    int32_t sampleRate;
    int32_t outputChannels;
};

// An interleaved block of floats: index = frame x channels + channel. The
// block comes from the library's allocation hook and only grows, so the
// device thread stops allocating once its blocks have reached their size.
class AudioBuffer {
public:
    AudioBuffer() = default;
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Makes the buffer channels x frames (each at least 1) and silent,
    // reallocating only when a dimension outgrows the capacity.
    virtual void ExpandToFit(int channels, int frames);
    // Allocates channels x frames as the capacity; the counts stay.
    void Resize(int channels, int frames);
    void Clear();
    void Free();
    float* GetData() { return m_data; }
    const float* GetData() const { return m_data; }
    int GetNumChannels() const { return m_channels; }
    int GetNumFrames() const { return m_frames; }
    // 0.0 outside the current counts; writes outside them are ignored.
    float Read(int channel, int frame) const;
    void Write(int channel, int frame, float value);

protected:
    float* m_data = nullptr;
    int32_t m_capacityChannels = 0;
    int32_t m_capacityFrames = 0;
    int32_t m_channels = 0;
    int32_t m_frames = 0;
};
