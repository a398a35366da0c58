#include "runtime/audio/audio_mixer.h"

#include <algorithm>
#include <cstring>

AudioMixer* g_pAudioMixer = nullptr;

void AudioBuffer::ExpandToFit(int channels, int frames) {
    const size_t need = size_t(std::max(channels, 0)) * size_t(std::max(frames, 0));
    if (m_data.size() < need) m_data.resize(need);
    m_channels = channels;
    m_frames = frames;
}

void AudioMixer::ResizeAndClearBuffers(int sourceChannels, int deviceChannels, int frames) {
    m_temp.ExpandToFit(std::max(sourceChannels, 1), frames);
    m_temp.Clear();
    m_bypass.ExpandToFit(deviceChannels, frames);
    m_bypass.Clear();
    m_main.GetMixBuffer().ExpandToFit(deviceChannels, frames);
    m_main.GetMixBuffer().Clear();
}

void AudioMixer::Process(AudioBuffer& out) {
    AudioBuffer& mix = m_main.GetMixBuffer();
    const size_t n = size_t(std::min(out.Channels(), mix.Channels())) * size_t(std::min(out.Frames(), mix.Frames()));
    std::memcpy(out.Data(), mix.Data(), n * sizeof(float));
}
