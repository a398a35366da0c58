// The audio track's bus and the effect slots of its sub-tracks (see
// sequence.h A1, A2).
#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/audio_effect_struct.h"
#include "runtime/audio/runner_audio_functions.h"
#include "runtime/script/call/error.h"
#include "runtime/sequence/sequence.h"

namespace sequences {

namespace {
constexpr int kEffectSlots = AudioBusStruct::kNumSlots;
}

// The bus is made on first demand and kept, so later calls return the same one. The result can be
// null when creation fails, which is why both callers test it.
AudioBusStruct* CSequenceAudioTrack::InstantiateBus() {
    if (m_pBus == nullptr) {
        m_pBus = Audio_BusCreate();
        SeqStore(this, m_pBus);
    }
    return m_pBus;
}

// Searches from the highest slot down: on an empty bus the first effect takes slot kEffectSlots -
// 1 and the next the one below. An effect that finds no free slot is not stored.
void CSequenceAudioTrack::PushEffectStruct(AudioEffectStruct* effect) {
    AudioBusStruct* bus = InstantiateBus();
    if (bus == nullptr) return;
    for (int slot = kEffectSlots - 1; slot >= 0; --slot) {
        if (bus->GetEffect(slot) == nullptr) {
            bus->SetEffect(slot, effect);
            return;
        }
    }
    VXError("Failed to push effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n", kEffectSlots);
}

// Gives slots to the effect sub-tracks in list order, again from the top down. Other tracks, and
// effect tracks without an effect, use up no slot, so the effects stay packed at the upper end.
void CSequenceAudioTrack::UpdateBusLayout() {
    int slot = kEffectSlots - 1;
    for (CSequenceBaseTrack* t = m_tracks.first; t != nullptr; t = t->m_pNext) {
        if (t->m_type != eSTT_AudioEffect) continue;
        AudioEffectStruct* effect = static_cast<CSequenceAudioEffectTrack*>(t)->m_pEffect;
        if (effect == nullptr) continue;
        // Asked for only once an effect is found, so a track without effects gets no bus from
        // here.
        AudioBusStruct* bus = InstantiateBus();
        if (bus == nullptr) return;
        // One effect too many: those already placed stay, and no slot is left to clear.
        if (slot < 0) {
            VXError("Failed to assign effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n",
                    kEffectSlots);
            return;
        }
        // A slot that already holds the right effect is not set again.
        if (bus->GetEffect(slot) != effect) bus->SetEffect(slot, effect);
        --slot;
    }
    // With a bus, the slots below the last one assigned are emptied, which removes effects whose
    // tracks are gone.
    if (m_pBus == nullptr) return;
    for (; slot >= 0; --slot)
        if (m_pBus->GetEffect(slot) != nullptr) m_pBus->SetEffect(slot, nullptr);
}

void CSequenceAudioTrack::ForEachChild(ChildFn fn, void* ctx) {
    CSequenceKeyedTrack::ForEachChild(fn, ctx);
    if (m_pBus != nullptr) fn(m_pBus, ctx);
}

void CSequenceAudioEffectTrack::ForEachChild(ChildFn fn, void* ctx) {
    CSequenceKeyedTrack::ForEachChild(fn, ctx);
    if (m_pEffect != nullptr) fn(m_pEffect, ctx);
}

}  // namespace sequences
