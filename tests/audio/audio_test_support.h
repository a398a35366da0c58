#pragma once
// The audio library for its tests: started through the mixer's own start
// (AudioMixer_Start), with the offline device as the factory's output and
// every log line kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/audio/audio_start.h"
#include "runtime/audio/end_of_playback.h"
#include "runtime/audio/engine.h"
#include "runtime/audio/mixer.h"
#include "tests/support/offline_audio_device.h"

namespace kvtest {

struct AudioLogLine {
    int level;
    std::string text;
};

inline std::mutex& AudioLogLock() {
    static std::mutex lock;
    return lock;
}
inline std::vector<AudioLogLine>& AudioLogLines() {
    static std::vector<AudioLogLine> lines;
    return lines;
}

// Keeps every line the library logs from now on.
inline void CaptureAudioLog() {
    {
        std::lock_guard<std::mutex> hold(AudioLogLock());
        AudioLogLines().clear();
    }
    static const vxal_log_fns_t capture = {[](int level, const char* text) {
        std::lock_guard<std::mutex> hold(AudioLogLock());
        AudioLogLines().push_back({level, text});
    }};
    VXAL_SetLogFunctions(&capture);
}

inline int CountLogged(const std::string& text, int level = -1) {
    std::lock_guard<std::mutex> hold(AudioLogLock());
    int n = 0;
    for (const AudioLogLine& line : AudioLogLines())
        if (line.text == text && (level < 0 || line.level == level)) ++n;
    return n;
}

// Registers one playback on a mixer source, named by the source's own id,
// so that its end becomes an event.
inline void WatchEnd(uint32_t source) { g_EndOfPlaybackManager.RegisterPlaybackOnSource(source, int32_t(source), 0); }

// The watched sources whose playback ended since the last call, in order.
inline std::vector<uint32_t> TakeFinished() {
    g_EndOfPlaybackManager.ProcessQueue();
    std::vector<uint32_t> ids;
    VXAL_EndOfPlaybackEvent event;
    while (VXAL_PopEndOfPlaybackEvent(&event) == VXAL_SUCCESS) ids.push_back(uint32_t(event.voiceHandle));
    return ids;
}

// Forgets every playback and event.
inline void ForgetPlaybacks() { g_EndOfPlaybackManager.Clear(); }

// The mixer on the offline device, at the rate and format a test chooses.
class OfflineAudio : public ::testing::Test {
protected:
    void SetUp() override {
        InstallOfflineOutput();
        CaptureAudioLog();
        ForgetPlaybacks();
        g_audioTimestamp = 0;
        g_mixerTimestamp = 0;
        ASSERT_TRUE(AudioMixer_Start());
        device = dynamic_cast<ALCdevice_offline*>(AudioMixer_Device());
        ASSERT_NE(device, nullptr);
        device->Configure(48000, AL_FORMAT_STEREO_FLOAT32, 1600);
        vxalGetError();
    }
    void TearDown() override {
        AudioMixer_Stop();
        RemoveOfflineOutput();
        g_audioTimestamp = 0;
        g_mixerTimestamp = 0;
        ForgetPlaybacks();
    }

    // A buffer over `samples` (kept by the test) in `format` at `rate`.
    template <typename T>
    uint32_t Buffer(const std::vector<T>& samples, int format, int rate) {
        uint32_t id = 0;
        vxalGenBuffers(1, &id);
        vxalBufferData(id, format, samples.data(), int(samples.size() * sizeof(T)), rate);
        return id;
    }
    // A source playing `buffer`, unspatialised unless asked.
    uint32_t Source(uint32_t buffer, bool direct = true) {
        uint32_t id = 0;
        vxalGenSources(1, &id);
        if (buffer != 0) vxalSourcei(id, AL_BUFFER, int(buffer));
        vxalSourcei(id, AL_SOURCE_TYPE, AL_STATIC);
        if (direct) vxalSourcei(id, AL_DIRECT_CHANNELS, 1);
        return id;
    }
    std::vector<float> Render(int frames) {
        std::vector<float> out(size_t(frames) * size_t(channelsFromFormat(device->format)));
        device->Render(out.data(), frames);
        return out;
    }
    int State(uint32_t source) {
        int state = 0;
        vxalGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }
    ALsource* Find(uint32_t source) { return vxalcGetCurrentContext()->FindSource(source); }

    ALCdevice_offline* device = nullptr;
};

// Raw little-endian floats as a Python bytes literal's input.
inline std::string FloatBytes(const std::vector<float>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

}  // namespace kvtest
