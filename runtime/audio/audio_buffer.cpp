/*
 * Holds a block of float samples, interleaved by frame, whose allocated capacity is tracked apart
 * from the channel and frame counts in use. ExpandToFit prepares it for a pass and reuses the
 * block when it is large enough. Read and Write share one bounds check, so a bad position or a
 * failed allocation reads as 0.0 and drops writes.
 */
#include "runtime/audio/audio_buffer.h"

#include <algorithm>

#include "runtime/audio/vxal_core.h"

AudioBuffer::~AudioBuffer() { Free(); }

void AudioBuffer::ExpandToFit(int channels, int frames) {
    channels = std::max(channels, 1);
    frames = std::max(frames, 1);
    // Either dimension being short forces a new block: capacity 2 by 512 asked for 1 by 1024
    // becomes 1 by 1024. Old samples are lost either way, as Clear follows.
    if (m_capacityChannels < channels || m_capacityFrames < frames) Resize(channels, frames);
    m_channels = channels;
    m_frames = frames;
    Clear();
}

void AudioBuffer::Resize(int channels, int frames) {
    Free();
    channels = std::max(channels, 0);
    frames = std::max(frames, 0);
    const size_t count = size_t(channels) * size_t(frames);
    if (count > 0) m_data = static_cast<float*>(vxal::malloc(count * sizeof(float)));
    // A failed or empty allocation records zero capacity, so later calls find no room.
    m_capacityChannels = m_data != nullptr ? channels : 0;
    m_capacityFrames = m_data != nullptr ? frames : 0;
}

void AudioBuffer::Clear() {
    if (m_data == nullptr) return;
    const size_t held = size_t(m_capacityChannels) * size_t(m_capacityFrames);
    std::fill(m_data, m_data + std::min(held, size_t(m_channels) * size_t(m_frames)), 0.0f);
}

void AudioBuffer::Free() {
    if (m_data != nullptr) vxal::free(m_data);
    m_data = nullptr;
    m_capacityChannels = 0;
    m_capacityFrames = 0;
}

namespace {
// The sample's index, or -1 outside the counts or the block (the counts may
// exceed a block that Resize made smaller).
ptrdiff_t IndexOf(const float* data, int channel, int frame, int channels, int frames, int capChannels, int capFrames) {
    if (data == nullptr || channel < 0 || frame < 0 || channel >= channels || frame >= frames) return -1;
    // With 2 channels, frame 3 of channel 1 is at 3 * 2 + 1 = 7.
    const size_t index = size_t(frame) * size_t(channels) + size_t(channel);
    return index < size_t(capChannels) * size_t(capFrames) ? ptrdiff_t(index) : -1;
}
}  // namespace

float AudioBuffer::Read(int channel, int frame) const {
    const ptrdiff_t i = IndexOf(m_data, channel, frame, m_channels, m_frames, m_capacityChannels, m_capacityFrames);
    return i < 0 ? 0.0f : m_data[i];
}

void AudioBuffer::Write(int channel, int frame, float value) {
    const ptrdiff_t i = IndexOf(m_data, channel, frame, m_channels, m_frames, m_capacityChannels, m_capacityFrames);
    if (i >= 0) m_data[i] = value;
}
