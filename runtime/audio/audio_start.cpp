#include "runtime/audio/audio_start.h"

#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/engine.h"
#include "runtime/audio/vxal_main.h"

namespace {
ALCdevice_struct* s_device = nullptr;
ALCcontext_struct* s_context = nullptr;
}  // namespace

bool AudioMixer_Start() {
    if (s_context != nullptr) return false;
    vxal::InstallMissingDefaults();
    g_pAudioMixer = new AudioMixer;
    s_device = vxalcOpenDevice(nullptr);
    s_context = vxalcCreateContext(s_device, nullptr);
    // The device mixes for no context until this one is current.
    g_pAudioMixer->lock();
    vxalcMakeContextCurrent(s_context);
    g_pAudioMixer->unlock();
    Engine::Create();
    Engine::Get()->Init();
    return true;
}

void AudioMixer_Stop() {
    if (s_context == nullptr) return;
    std::vector<uint32_t> ids;
    for (ALsource* s : s_context->sources) ids.push_back(s->id);
    if (!ids.empty()) vxalSourceStopv(int(ids.size()), ids.data());
    // No block mixes from here on.
    vxalcCloseDevice(s_device);
    s_device = nullptr;
    if (Engine::Get() != nullptr) {
        Engine::Get()->Deinit();
        Engine::Destroy();
    }
    if (!ids.empty()) vxalDeleteSources(int(ids.size()), ids.data());
    std::vector<uint32_t> buffers;
    for (ALbuffer* b = s_context->bufferHead; b != nullptr; b = b->next) buffers.push_back(b->id);
    if (!buffers.empty()) vxalDeleteBuffers(int(buffers.size()), buffers.data());
    vxalcMakeContextCurrent(nullptr);
    vxalcDestroyContext(s_context);
    s_context = nullptr;
    delete g_pAudioMixer;
    g_pAudioMixer = nullptr;
}

bool AudioMixer_Running() { return s_context != nullptr; }
ALCdevice_struct* AudioMixer_Device() { return s_device; }

void AudioMixer_ReopenDevice() {
    if (s_context == nullptr || s_context->device == nullptr) return;
    vxalcCloseDevice(s_context->device);
    vxalcSetContextsDevice(s_context, nullptr);
    ALCdevice_struct* device = vxalcOpenDevice(nullptr);
    g_pAudioMixer->lock();
    {
        ContextLock hold(s_context);
        vxalcSetContextsDevice(s_context, device);
    }
    g_pAudioMixer->unlock();
    s_device = device;
    // Effects size their state by the device: they hear of the new one.
    g_pAudioMixer->DeviceUpdated(VXAL_DeviceGetProps());
}
