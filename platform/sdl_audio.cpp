// The output device plays the mixer's blocks through SDL's default output
// device in 32-bit float at SDL's preferred rate and channel count; the
// capture device records one named SDL capture device in signed 16-bit mono
// at its own rate and keeps it, reduced to 16 kHz, in a ring buffer.
#include "platform/sdl_audio.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/audio/decoding.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/ring_buffer.h"

namespace {

using vxal::kLogError;
using vxal::kLogNote;
using vxal::kLogTrace;
using vxal::kLogWarning;

constexpr uint8_t kExists = 1, kInitialised = 2, kRunning = 4;

// A block of about 10 ms: the power of two nearest rate / 100.
uint16_t BlockFrames(int rate) {
    const int target = rate / 100;
    int p = 64;
    while (p * 2 <= target * 4 / 3 && p < 8192) p *= 2;
    return uint16_t(p);
}

int OutputFormat(int channels) {
    switch (channels) {
    case 1: return AL_FORMAT_MONO_FLOAT32;
    case 2: return AL_FORMAT_STEREO_FLOAT32;
    case 4: return AL_FORMAT_QUAD32;
    case 6: return AL_FORMAT_51CHN32;
    case 7: return AL_FORMAT_61CHN32;
    case 8: return AL_FORMAT_71CHN32;
    default: return 0;
    }
}

// Output devices SDL has announced, so the announcements at start are not
// taken for a change.
int s_knownOutputs = 0;
SDL_AudioDeviceID s_openOutput = 0;

// SDL tries its ALSA driver after the sound servers' whatever the machine
// has; on a machine with no sound card and no ALSA configuration of its own
// the attempt only fails, and its device-watch thread then holds the
// program's exit for up to 100 ms. There SDL is given its other drivers that
// can work without ALSA's devices (the sound servers), in its own order. A
// driver named by the user (SDL_AUDIODRIVER) is left alone.
}  // namespace

bool SdlAudio_SkipsAlsa(const char* devices, const char* systemConfig, const char* home) {
    if (access(systemConfig, F_OK) == 0) return false;
    if (home != nullptr && access((std::string(home) + "/.asoundrc").c_str(), F_OK) == 0) return false;
    DIR* dir = opendir(devices);
    if (dir == nullptr) return true;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "pcmC", 4) == 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return !found;
}

namespace {

void ChooseAudioDrivers() {
    static bool chosen = false;
    if (chosen) return;
    chosen = true;
    if (std::getenv("SDL_AUDIODRIVER") != nullptr || SDL_GetHint(SDL_HINT_AUDIODRIVER) != nullptr) return;
    if (!SdlAudio_SkipsAlsa("/dev/snd", "/etc/asound.conf", std::getenv("HOME"))) return;
    std::string list;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const std::string driver = SDL_GetAudioDriver(i);
        // The dummy and disk drivers are used only when asked for by name.
        if (driver == "alsa" || driver == "dummy" || driver == "disk") continue;
        // Without a server named to it, sndio opens ALSA's default device;
        // the OSS driver needs its device node.
        if (driver == "sndio" && std::getenv("AUDIODEVICE") == nullptr) continue;
        if (driver == "dsp" && access("/dev/dsp", F_OK) != 0) continue;
        if (!list.empty()) list += ',';
        list += driver;
    }
    if (!list.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, list.c_str());
}

// SDL's audio is started for each device and stopped when it closes. Stopping
// it joins the driver's device-watch thread, which sleeps in steps of 100 ms,
// so a device that fails to open hands its start to this hold instead of
// stopping: the failed attempt costs only itself, and later attempts (and the
// capture list) find SDL's audio up. The hold lasts as long as the program.
bool s_audioHeld = false;

// Ends a device's start of SDL's audio: `failed`, the start goes to the hold
// when there is none yet.
void EndAudio(bool failed) {
    if (failed && !s_audioHeld) {
        s_audioHeld = true;
        return;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

struct ALCdevice_sdl : ALCdevice_struct {
    ALCdevice_sdl() {
        if (!InitOutput()) {
            Deinit(true);
            alSetGlobalError(AL_INVALID_OPERATION);
        }
    }
    ~ALCdevice_sdl() override { Deinit(false); }

    bool InitOutput() {
        ChooseAudioDrivers();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            vxal::log::_prelog(kLogError, "Error: Failed to find audio output component [%s]\n", SDL_GetError());
            return false;
        }
        subsystem = true;
        int rate = 48000, channels = 2;
        SDL_AudioSpec preferred;
        SDL_zero(preferred);
        if (SDL_GetDefaultAudioInfo(nullptr, &preferred, 0) == 0) {
            if (preferred.freq > 0) rate = preferred.freq;
            channels = preferred.channels;
        }
        if (OutputFormat(channels) == 0) {
            vxal::log::_prelog(kLogWarning,
                               "Warning: Audio output channel count (%d) is unsupported - defaulting to a stereo mix\n",
                               channels);
            channels = 2;
        }
        SDL_AudioSpec want, have;
        SDL_zero(want);
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = uint8_t(channels);
        want.samples = BlockFrames(rate);
        want.callback = RenderCallback;
        want.userdata = this;
        id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (id == 0) {
            vxal::log::_prelog(kLogError, "Error: Failed to create audio output unit [%s]\n", SDL_GetError());
            return false;
        }
        flags |= kExists | kInitialised;
        s_openOutput = id;
        s_knownOutputs = std::max(s_knownOutputs, SDL_GetNumAudioDevices(0));
        format = OutputFormat(have.channels);
        if (format == 0) {
            vxal::log::_prelog(kLogWarning,
                               "Warning: Unexpected audio output channel count (%d) in format conversion - defaulting "
                               "to stereo floats\n",
                               int(have.channels));
            format = AL_FORMAT_STEREO_FLOAT32;
        }
        frequency = uint32_t(have.freq);
        outputChannels = channelsFromFormat(format);
        updateSize = have.samples;
        return true;
    }

    void Deinit(bool failed) {
        if (flags & kRunning) {
            SDL_PauseAudioDevice(id, 1);
            flags &= ~kRunning;
        }
        if (flags & kInitialised) {
            SDL_CloseAudioDevice(id);
            if (s_openOutput == id) s_openOutput = 0;
            flags &= ~(kInitialised | kExists);
            id = 0;
        }
        if (subsystem) EndAudio(failed);
        subsystem = false;
    }

    int startPlayback() override {
        if (flags & kRunning) {
            vxal::log::_prelog(kLogWarning, "Warning: Audio output start request rejected - device is already active\n");
        } else if ((flags & (kExists | kInitialised)) != (kExists | kInitialised)) {
            vxal::log::_prelog(kLogWarning,
                               "Warning: Audio output start request rejected - device has not been initialised\n");
        } else {
            SDL_PauseAudioDevice(id, 0);
            flags |= kRunning;
        }
        return 0;
    }

    void stopPlayback() override {
        if (!(flags & kRunning)) {
            vxal::log::_prelog(kLogWarning, "Warning: Audio output stop request rejected - device is already inactive\n");
        } else if (!(flags & kInitialised)) {
            vxal::log::_prelog(kLogWarning,
                               "Warning: Audio output stop request rejected - device has not been initialised\n");
        } else {
            // Once paused, SDL runs no callback of the device any more.
            SDL_PauseAudioDevice(id, 1);
            flags &= ~kRunning;
        }
    }
    void pausePlayback() override { stopPlayback(); }
    void resumePlayback() override { startPlayback(); }

    static void RenderCallback(void* user, Uint8* stream, int length) {
        auto* device = static_cast<ALCdevice_sdl*>(user);
        std::memset(stream, 0, size_t(length));
        const int frames = length / (4 * channelsFromFormat(device->format));
        device->Resync(frames);
        aluMixData(device, stream, frames, true);
        aluAdvanceSource(device, frames);
    }

    SDL_AudioDeviceID id = 0;
    uint8_t flags = 0;
    bool subsystem = false;
};

// Capture device names of the last enumeration, first index kept for a name.
std::vector<std::pair<std::string, int>> s_sourceMap;
std::vector<char> s_sourceList;

int IndexOf(const std::string& name) {
    for (const auto& [n, index] : s_sourceMap)
        if (n == name) return index;
    return -1;
}

struct ALCdevice_sdl_capture : ALCdevice_struct {
    static constexpr size_t kRingBytes = 32000;
    static constexpr int kReduced = 1024;

    explicit ALCdevice_sdl_capture(const char* deviceName) : name(deviceName != nullptr ? deviceName : "") {
        if (InitInput()) {
            reduction.resize(kReduced);
            ring = std::make_unique<VXRingBuffer>(kRingBytes);
        } else {
            error = AL_INVALID_NAME;  // the opener sees the device failed
            Deinit(true);
        }
    }
    ~ALCdevice_sdl_capture() override { Deinit(false); }

    bool InitInput() {
        ChooseAudioDrivers();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            vxal::log::_prelog(kLogError, "Error: Failed to find audio input component [%s]\n", SDL_GetError());
            return false;
        }
        subsystem = true;
        const int index = IndexOf(name);
        if (index < 0) {
            vxal::log::_prelog(kLogWarning, "Error: Failed to map audio input device name to its id\n");
            vxal::log::_prelog(kLogTrace, "Note: Device name was '%s'\n", name.c_str());
            return false;
        }
        int rate = 48000;
        SDL_AudioSpec spec;
        SDL_zero(spec);
        if (SDL_GetAudioDeviceSpec(index, 1, &spec) == 0 && spec.freq > 0) rate = spec.freq;
        SDL_AudioSpec want, have;
        SDL_zero(want);
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        want.callback = InputCallback;
        want.userdata = this;
        id = SDL_OpenAudioDevice(name.c_str(), 1, &want, &have, 0);
        if (id == 0) {
            vxal::log::_prelog(kLogError, "Error: Failed to create audio input unit [%s]\n", SDL_GetError());
            return false;
        }
        flags |= kExists | kInitialised;
        ratio = double(have.freq) / 16000.0;
        return true;
    }

    void Deinit(bool failed) {
        if (flags & kRunning) SDL_PauseAudioDevice(id, 1);
        if (flags & kInitialised) SDL_CloseAudioDevice(id);
        flags = 0;
        id = 0;
        if (subsystem) EndAudio(failed);
        subsystem = false;
    }

    void startRecording() override {
        if (flags & kRunning) {
            vxal::log::_prelog(kLogWarning, "Warning: Audio input start request rejected - device is already active\n");
        } else if ((flags & (kExists | kInitialised)) != (kExists | kInitialised)) {
            vxal::log::_prelog(kLogWarning,
                               "Warning: Audio input start request rejected - device has not been initialised\n");
        } else {
            SDL_PauseAudioDevice(id, 0);
            flags |= kRunning;
        }
    }

    void stopRecording() override {
        if (!(flags & kRunning)) {
            vxal::log::_prelog(kLogWarning, "Warning: Audio input stop request rejected - device is already inactive\n");
        } else if (!(flags & kInitialised)) {
            vxal::log::_prelog(kLogWarning,
                               "Warning: Audio input stop request rejected - device has not been initialised\n");
        } else {
            SDL_PauseAudioDevice(id, 1);
            flags &= ~kRunning;
        }
    }

    void getRecordingData(void* destination, int samples) override {
        if (!(flags & kRunning)) {
            vxal::log::_prelog(kLogWarning, "Warning: Audio input data request rejected - device is inactive\n");
        } else if (!(flags & kInitialised)) {
            vxal::log::_prelog(kLogWarning,
                               "Warning: Audio input data request rejected - device has not been initialised\n");
        } else if (samples > 0) {
            ring->Read(destination, size_t(samples) * 2);
        }
    }

    int32_t getRecordingDataLen() override {
        if (!(flags & kRunning)) {
            vxal::log::_prelog(kLogWarning, "Warning: Audio input data size request rejected - device is inactive\n");
            return 0;
        }
        if (!(flags & kInitialised)) {
            vxal::log::_prelog(kLogWarning,
                               "Warning: Audio input data size request rejected - device has not been initialised\n");
            return 0;
        }
        return int32_t(ring->LengthUsed() / 2);
    }

    static void InputCallback(void* user, Uint8* stream, int length) {
        auto* device = static_cast<ALCdevice_sdl_capture*>(user);
        const int n = SdlAudio_ReduceTo16k(reinterpret_cast<const int16_t*>(stream), length / 2, device->ratio,
                                           device->reduction.data(), kReduced);
        device->ring->Write(device->reduction.data(), size_t(n) * 2);
    }

    std::string name;
    SDL_AudioDeviceID id = 0;
    uint8_t flags = 0;
    bool subsystem = false;
    double ratio = 1.0;
    std::vector<int16_t> reduction;
    std::unique_ptr<VXRingBuffer> ring;
};

ALCdevice_struct* OpenOutput() { return new ALCdevice_sdl; }

ALCdevice_struct* OpenCapture(const char* name) { return new ALCdevice_sdl_capture(name); }

const char* CaptureDevices() {
    s_sourceMap.clear();
    s_sourceList.clear();
    ChooseAudioDrivers();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        vxal::log::_prelog(kLogError, "Error: Failed to enumerate audio input devices\n");
        return nullptr;
    }
    const int count = SDL_GetNumAudioDevices(1);
    if (count < 0) vxal::log::_prelog(kLogError, "Error: Failed to retrieve audio input device IDs\n");
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name == nullptr) {
            vxal::log::_prelog(kLogError, "Error: Failed to read name of audio input device\n");
            continue;
        }
        if (IndexOf(name) < 0) s_sourceMap.emplace_back(name, i);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (count < 0) return nullptr;
    for (const auto& entry : s_sourceMap) {
        s_sourceList.insert(s_sourceList.end(), entry.first.begin(), entry.first.end());
        s_sourceList.push_back(0);
    }
    s_sourceList.push_back(0);
    return s_sourceList.data();
}

}  // namespace

int SdlAudio_ReduceTo16k(const int16_t* in, int frames, double ratio, int16_t* out, int capacity) {
    const int64_t step = int64_t(ratio * 16384.0);
    if (step <= 0) return 0;
    int k = 0;
    int64_t previous = 0;
    for (; k < capacity; ++k) {
        const int64_t end = (int64_t(k) * step) >> 14;
        if (end >= frames) break;
        int32_t value = in[previous];
        for (int64_t i = previous; i < end; ++i) value = (value + in[i]) >> 1;
        out[k] = int16_t(value);
        previous = end;
    }
    return k;
}

void SdlAudio_HandleEvent(const SDL_Event& event) {
    if (event.adevice.iscapture != 0) return;
    if (event.type == SDL_AUDIODEVICEADDED) {
        // SDL announces every device present when its audio starts.
        if (int(event.adevice.which) < s_knownOutputs) return;
        s_knownOutputs = int(event.adevice.which) + 1;
        if (s_openOutput == 0) return;
        DeviceListener::DeviceUpdated();
    } else if (event.type == SDL_AUDIODEVICEREMOVED) {
        if (event.adevice.which == s_openOutput) DeviceListener::DeviceUpdated();
    }
}

void InstallSdlAudio() { g_AudioDeviceFactory = {OpenOutput, OpenCapture, CaptureDevices}; }
