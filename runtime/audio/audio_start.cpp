/*
 * Brings audio output up and down around one context, s_context, and counts as running while that
 * is non-null. Starting builds device, context, engine and bus mixer in turn; stopping silences
 * the sources and then runs four separate steps, which leave null behind them where they clear a
 * pointer. Reopening swaps only the device beneath the living context.
 */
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
    s_device = vxalcOpenDevice(nullptr);
    s_context = vxalcCreateContext(s_device, nullptr);
    vxalcMakeContextCurrent(s_context);
    Engine::Create();
    Engine::Get()->Init();
    // The device mixes nothing until the bus mixer is there.
    if (g_pAudioMixer.load() == nullptr) g_pAudioMixer.store(new AudioMixer);
    return true;
}

void AudioMixer_CloseDevice() {
    // The context outlives its device here, so both are tested: once the device is closed, a
    // second close or a later reopen returns at once.
    if (s_context == nullptr || s_context->device == nullptr) return;
    vxalcCloseDevice(s_context->device);
    vxalcSetContextsDevice(s_context, nullptr);
    s_device = nullptr;
}

void AudioMixer_EndEngine() {
    if (Engine::Get() == nullptr) return;
    Engine::Get()->Deinit();
    Engine::Destroy();
}

void AudioMixer_EndContext() {
    if (s_context == nullptr) return;
    // The ids are gathered first, so the walk over the list is finished before anything is
    // deleted. Sources go before buffers because OpenAL refuses to delete a buffer still attached
    // to a source.
    std::vector<uint32_t> ids;
    for (ALsource* s : s_context->sources) ids.push_back(s->id);
    if (!ids.empty()) vxalDeleteSources(int(ids.size()), ids.data());
    std::vector<uint32_t> buffers;
    for (ALbuffer* b = s_context->bufferHead; b != nullptr; b = b->next) buffers.push_back(b->id);
    if (!buffers.empty()) vxalDeleteBuffers(int(buffers.size()), buffers.data());
    vxalcMakeContextCurrent(nullptr);
    vxalcDestroyContext(s_context);
    s_context = nullptr;
}

void AudioMixer_DeleteBusMixer() { delete g_pAudioMixer.exchange(nullptr); }

void AudioMixer_Stop() {
    if (s_context == nullptr) return;
    std::vector<uint32_t> ids;
    for (ALsource* s : s_context->sources) ids.push_back(s->id);
    if (!ids.empty()) vxalSourceStopv(int(ids.size()), ids.data());
    AudioMixer_CloseDevice();
    AudioMixer_EndEngine();
    AudioMixer_EndContext();
    AudioMixer_DeleteBusMixer();
}

bool AudioMixer_Running() { return s_context != nullptr; }
ALCdevice_struct* AudioMixer_Device() { return s_device; }

void AudioMixer_ReopenDevice() {
    if (s_context == nullptr || s_context->device == nullptr) return;
    vxalcCloseDevice(s_context->device);
    vxalcSetContextsDevice(s_context, nullptr);
    ALCdevice_struct* device = vxalcOpenDevice(nullptr);
    // The new device is already open by now, so the bus mixer's lock and then the context's are
    // held only for the swap.
    g_pAudioMixer.load()->lock();
    {
        ContextLock hold(s_context);
        vxalcSetContextsDevice(s_context, device);
    }
    g_pAudioMixer.load()->unlock();
    s_device = device;
    // Effects size their state by the device: they hear of the new one.
    g_pAudioMixer.load()->DeviceUpdated(VXAL_DeviceGetProps());
}
