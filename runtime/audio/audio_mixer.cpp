/*
 * Mixes the buses into one block of output and edits the bus graph between blocks.
 * AudioMixer::Process runs each further bus through its slots and gain, sums it into the main
 * bus's buffer, then runs the main bus and adds the result to the output. Neither Process method
 * takes the mixer's lock, so the caller must hold it for the block. An effect is shared by the
 * handle map and the slots, so dropping one holder leaves it alive for the other.
 */
#include "runtime/audio/audio_mixer.h"

#include <algorithm>

#include "runtime/audio/mixer.h"
#include "runtime/audio/vxal_main.h"

std::atomic<AudioMixer*> g_pAudioMixer{nullptr};
int32_t AudioBus::handle_src = 0;

// ---- Bus.

AudioBus::AudioBus(bool isMain) : m_handle(handle_src++), m_isMain(isMain) {}

std::shared_ptr<AudioEffect> AudioBus::GetEffect(int index) const {
    // The cast folds both bounds into one test: -1 becomes 4294967295, which is not below 8.
    if (unsigned(index) >= unsigned(kNumSlots)) return nullptr;
    return m_slots[index];
}

void AudioBus::SetEffect(int index, std::shared_ptr<AudioEffect> effect) {
    if (unsigned(index) >= unsigned(kNumSlots)) return;
    AudioMixer* mixer = g_pAudioMixer;
    if (mixer != nullptr) mixer->lock();
    // The previous effect is released here, under the lock, so no running
    // block holds it.
    std::shared_ptr<AudioEffect> previous = std::exchange(m_slots[index], std::move(effect));
    previous.reset();
    if (mixer != nullptr) mixer->unlock();
}

void AudioBus::LinkEmitter(CEmitter* emitter) {
    // A repeated link is ignored, so the single erase in UnlinkEmitter removes the emitter
    // entirely. No lock is taken here; LinkEmitterToBus holds it around the call.
    if (std::find(m_emitters.begin(), m_emitters.end(), emitter) == m_emitters.end()) m_emitters.push_back(emitter);
}

void AudioBus::UnlinkEmitter(CEmitter* emitter) {
    const auto it = std::find(m_emitters.begin(), m_emitters.end(), emitter);
    if (it != m_emitters.end()) m_emitters.erase(it);
}

void AudioBus::Process(int channels, int frames) {
    // Returning early leaves the mix buffer as it was, and AudioMixer::Process still adds it, so a
    // bypassed bus is heard without its effects or its gain.
    if (GetBypassState()) return;
    if (!m_isMain && m_emitters.empty()) return;
    float* samples = m_mix.GetData();
    if (samples == nullptr) return;
    for (const std::shared_ptr<AudioEffect>& slot : m_slots)
        if (slot != nullptr) slot->Process(samples, channels, frames);
    m_gain.Process(samples, channels, frames);
}

// ---- Mixer.

AudioMixer::AudioMixer() : m_main(std::make_unique<AudioBus>(true)) {}

AudioMixer::~AudioMixer() = default;

int32_t AudioMixer::CreateBus() {
    lock();
    m_buses.push_back(std::make_unique<AudioBus>());
    const int32_t handle = m_buses.back()->GetHandle();
    unlock();
    return handle;
}

void AudioMixer::DestroyBus(AudioBus* bus) {
    // The main bus is not in m_buses, so passing it, or null, matches nothing and returns.
    const auto it = std::find_if(m_buses.begin(), m_buses.end(),
                                 [bus](const std::unique_ptr<AudioBus>& entry) { return entry.get() == bus; });
    if (it == m_buses.end()) return;
    lock();
    for (CEmitter* emitter : bus->GetLinkedEmitters()) emitter->SetBus(m_main.get());
    // A source still routed here (its voice no longer on an emitter) must
    // not keep a pointer to the bus.
    if (ALCcontext_struct* context = vxalcGetCurrentContext()) {
        ContextLock hold(context);
        for (ALsource* source : context->sources)
            if (source->bus == bus) source->bus = m_main.get();
    }
    // Erasing deletes the bus, so it comes after the emitters and sources are pointed elsewhere,
    // and still under the lock because a block walks this list.
    m_buses.erase(it);
    unlock();
}

AudioBus* AudioMixer::GetBusWithHandle(int32_t handle) {
    if (m_main->GetHandle() == handle) return m_main.get();
    for (const std::unique_ptr<AudioBus>& bus : m_buses)
        if (bus->GetHandle() == handle) return bus.get();
    return nullptr;
}

void AudioMixer::ResizeAndClearBuffers(int sourceChannels, int deviceChannels, int frames) {
    // The temporary block has the sources' channel count; the others share the device's, since
    // they are added to each other sample by sample.
    m_temp.ExpandToFit(sourceChannels, frames);
    m_bypass.ExpandToFit(deviceChannels, frames);
    m_main->GetMixBuffer().ExpandToFit(deviceChannels, frames);
    for (const std::unique_ptr<AudioBus>& bus : m_buses) bus->GetMixBuffer().ExpandToFit(deviceChannels, frames);
}

namespace {
void AddInto(float* target, const float* source, size_t count) {
    for (size_t i = 0; i < count; ++i) target[i] += source[i];
}

// The samples a bus's block holds for channels x frames, at most.
size_t UsableSamples(AudioBuffer& block, int channels, int frames) {
    if (channels < 1 || frames < 1 || block.GetData() == nullptr) return 0;
    // Widened before multiplying, so the product is not formed in int. With a block of 2 x 512 and
    // a request of 2 x 1024, want is 2048 and the result 1024.
    const size_t want = size_t(channels) * size_t(frames);
    return std::min(want, size_t(block.GetNumChannels()) * size_t(block.GetNumFrames()));
}
}  // namespace

void AudioMixer::Process(float* output, int channels, int frames) {
    AudioBuffer& main = m_main->GetMixBuffer();
    for (const std::unique_ptr<AudioBus>& bus : m_buses) {
        bus->Process(channels, frames);
        AudioBuffer& mix = bus->GetMixBuffer();
        // The smaller of the two counts keeps both the read and the write in bounds; a missing
        // buffer gives 0, so its null pointer is never followed.
        AddInto(main.GetData(), mix.GetData(),
                std::min(UsableSamples(mix, channels, frames), UsableSamples(main, channels, frames)));
    }
    m_main->Process(channels, frames);
    AddInto(output, main.GetData(), UsableSamples(main, channels, frames));
}

void AudioMixer::ProcessBus(AudioBus* bus, float* output, int channels, int frames) {
    // The result skips the main bus's effects and gain. The bus must not be null.
    bus->Process(channels, frames);
    AddInto(output, bus->GetMixBuffer().GetData(), UsableSamples(bus->GetMixBuffer(), channels, frames));
}

void AudioMixer::LinkEmitterToBus(CEmitter* emitter, AudioBus* bus) {
    if (emitter == nullptr || emitter->GetBus() == bus) return;
    lock();
    // Unlinking, linking and SetBus share one hold of the lock, so no block sees the emitter
    // halfway. A null bus leaves it linked to none.
    if (AudioBus* current = emitter->GetBus()) current->UnlinkEmitter(emitter);
    if (bus != nullptr) bus->LinkEmitter(emitter);
    emitter->SetBus(bus);
    unlock();
}

int32_t AudioMixer::CreateEffect(int type, const double* parameters) {
    const VXAL_DeviceProps props = VXAL_DeviceGetProps();
    std::shared_ptr<AudioEffect> effect = AudioEffect::Create(type, parameters, props);
    if (effect == nullptr) return -1;
    // Read before the move below, which empties the local pointer.
    const int32_t handle = effect->GetHandle();
    m_effects[handle] = std::move(effect);
    return handle;
}

void AudioMixer::DestroyEffect(int32_t handle) {
    const auto it = m_effects.find(handle);
    if (it == m_effects.end()) return;
    // The last reference may go here: drop it under the lock, not under a
    // running block (a slot keeps its own reference).
    std::shared_ptr<AudioEffect> effect = std::move(it->second);
    m_effects.erase(it);
    lock();
    effect.reset();
    unlock();
}

std::shared_ptr<AudioEffect> AudioMixer::GetFxWithHandle(int32_t handle) const {
    const auto it = m_effects.find(handle);
    return it != m_effects.end() ? it->second : nullptr;
}

void AudioMixer::DeviceUpdated(const VXAL_DeviceProps& props) {
    // Keeps a block from running an effect while it adapts to the new device.
    lock();
    for (auto& entry : m_effects) entry.second->DeviceUpdated(props);
    unlock();
}
