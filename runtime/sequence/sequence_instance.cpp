// Sequence instances and their per-path records (see sequence_instance.h).
#include "runtime/sequence/sequence_instance.h"

#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/runner_audio_functions.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/core/seams.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/sequence/node_properties.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/track_eval.h"

namespace sequences {

SSequenceWorldServices g_SequenceWorldServices;
KV_SEAM(sequences::g_SequenceWorldServices, createInstance, instanceObject, destroyInstance, markInstance,
        destroyParticleSystem, findElement, eventDataMap);

// ---- audio ----

int32_t SeqAudio_EmitterCreate() {
    int id = -1;
    if (VXAL_EmitterCreate(&id) != 0) return -1;
    return id;
}
bool SeqAudio_EmitterExists(int32_t emitter) {
    bool exists = false;
    return emitter >= 0 && VXAL_EmitterExists(emitter, &exists) == 0 && exists;
}
void SeqAudio_EmitterFree(int32_t emitter) { VXAL_EmitterFree(emitter); }
void SeqAudio_SoundStop(int32_t voice) {
    if (voice >= 0) VXAL_AudioStop(voice);
}
void SeqAudio_SoundPause(int32_t voice) {
    if (voice >= 0) VXAL_AudioPause(voice);
}
void SeqAudio_SoundResume(int32_t voice) {
    if (voice >= 0) VXAL_AudioResume(voice);
}
bool SeqAudio_SoundIsPaused(int32_t voice) {
    bool paused = false;
    return voice >= 0 && VXAL_AudioIsPaused(voice, &paused) == 0 && paused;
}

// ---- the table ----

namespace {
std::vector<CSequenceInstance*>& Slots() {
    static std::vector<CSequenceInstance*> slots;
    return slots;
}
VXObjectBase* InstanceObject(int32_t id) {
    return id >= 0 && g_SequenceWorldServices.instanceObject ? g_SequenceWorldServices.instanceObject(id) : nullptr;
}
}  // namespace

bool Sequence_InstanceExists(int32_t id) { return InstanceObject(id) != nullptr; }

CSequenceInstance* Sequence_GetNewInstance() {
    auto& slots = Slots();
    size_t i = 0;
    while (i < slots.size() && slots[i] != nullptr) ++i;
    // Full: twice the slots (one when there were none), the new ones empty.
    if (i == slots.size()) slots.resize(slots.empty() ? 1 : 2 * slots.size(), nullptr);
    auto* instance = new CSequenceInstance();
    instance->m_id = int32_t(i);
    slots[i] = instance;
    AddGlobalObject(instance);
    return instance;
}

CSequenceInstance* Sequence_GetInstanceFromID(int32_t id) {
    auto& slots = Slots();
    return id >= 0 && size_t(id) < slots.size() ? slots[size_t(id)] : nullptr;
}

int32_t Sequence_InstanceSlotCount() { return int32_t(Slots().size()); }

void Sequence_FreeInstance(CSequenceInstance* instance) {
    if (instance == nullptr) return;
    auto& slots = Slots();
    if (instance->m_id < 0 || size_t(instance->m_id) >= slots.size() || slots[size_t(instance->m_id)] != instance)
        return;
    instance->CleanUpInstances();
    instance->CleanupAudioEmitters();
    instance->CleanUpParticles();
    slots[size_t(instance->m_id)] = nullptr;
    RemoveGlobalObject(instance);
}

void Sequence_FreeAllInstances() {
    for (CSequenceInstance* s : std::vector<CSequenceInstance*>(Slots())) Sequence_FreeInstance(s);
    Slots().clear();
}

// ---- the instance ----

CSequenceInstance::CSequenceInstance() {
    m_kind = OBJECT_KIND_SEQUENCE_INSTANCE;
    AttachSequenceInstancePrototype(this);
}

void CSequenceInstance::ForEachChild(ChildFn fn, void* ctx) {
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(m_sequenceIndex)) fn(s, ctx);
    if (m_pActiveTracks != nullptr) fn(m_pActiveTracks, ctx);
    for (const auto& [path, info] : m_trackInstances)
        if (VXObjectBase* o = InstanceObject(info.m_instanceID)) fn(o, ctx);
}

void CSequenceInstance::PreFree() {
    StopAllSounds();
    CSequenceBaseClass::PreFree();
}

template <class Fn>
void CSequenceInstance::Walk(CSequenceBaseTrack* first, Fn& onTrack) {
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->m_pNext) {
        CSeqStackPush pushTrack(track);
        if (track->m_type == eSTT_Sequence) {
            auto* store = static_cast<CSequenceSequenceTrack*>(track)->m_pKeyframeStore.get();
            for (Keyframe<CSequenceTrackKey>* k : store->m_keyframes) {
                CSeqStackPush pushKeyframe(k);
                for (auto& [channel, key] : k->m_channels) {
                    if (key == nullptr || key->m_sequenceIndex == -1) continue;
                    CSeqStackPush pushKey(key);
                    CSequence* inner = g_SequenceManager.GetSequenceFromID(key->m_sequenceIndex);
                    if (inner == nullptr || SeqStackHolds(inner)) continue;  // I3
                    CSeqStackPush pushInner(inner);
                    Walk(inner->m_tracks.first, onTrack);
                }
            }
        }
        onTrack(track);
        Walk(track->m_tracks.first, onTrack);
    }
}

void CSequenceInstance::SetupInstances(CSequenceBaseTrack* first, int32_t object, int32_t replacement, int32_t layer) {
    auto create = [&](int32_t obj) {
        if (!g_SequenceWorldServices.createInstance) return -1;
        const int32_t id = g_SequenceWorldServices.createInstance(obj, layer, this);
        if (VXObjectBase* o = InstanceObject(id)) SeqStore(this, o);
        return id;
    };
    auto onTrack = [&](CSequenceBaseTrack* track) {
        if (track->m_type != eSTT_Instance) return;
        auto* store = static_cast<CSequenceInstanceTrack*>(track)->m_pKeyframeStore.get();
        for (Keyframe<CInstanceTrackKey>* k : store->m_keyframes) {
            CSeqStackPush pushKeyframe(k);
            for (auto& [channel, key] : k->m_channels) {
                if (key == nullptr || key->m_objectIndex == -1) continue;
                CSeqStackPush pushKey(key);
                CSeqStackSnapshot path(g_SeqStack);
                auto found = m_trackInstances.find(path);
                if (object == -3 || object == key->m_objectIndex) {
                    if (found != m_trackInstances.end()) {
                        const CSeqTrackInstanceInfo& old = found->second;
                        if (old.m_owned && old.m_instanceID >= 0 && Sequence_InstanceExists(old.m_instanceID) &&
                            g_SequenceWorldServices.destroyInstance)
                            g_SequenceWorldServices.destroyInstance(old.m_instanceID);
                        m_trackInstances.erase(found);
                    }
                    const bool isObject = replacement < 10000;
                    m_trackInstances[path] = {key, isObject ? replacement : -1, isObject ? -1 : replacement, isObject};
                } else if (found != m_trackInstances.end()) {
                    CSeqTrackInstanceInfo& info = found->second;
                    if (info.m_object != -1 && info.m_instanceID == -1) info.m_instanceID = create(info.m_object);
                } else {
                    const int32_t id = create(key->m_objectIndex);
                    if (id >= 0) m_trackInstances[path] = {key, -1, id, true};
                }
            }
        }
    };
    Walk(first, onTrack);
}

void CSequenceInstance::SetupAudioEmitters(CSequenceBaseTrack* first) {
    auto onTrack = [&](CSequenceBaseTrack* track) {
        if (track->m_type != eSTT_Audio) return;
        auto* store = static_cast<CSequenceAudioTrack*>(track)->m_pKeyframeStore.get();
        for (Keyframe<CAudioTrackKey>* k : store->m_keyframes) {
            CSeqStackPush pushKeyframe(k);
            for (auto& [channel, key] : k->m_channels) {
                if (key == nullptr || key->m_soundIndex == -1) continue;
                CSeqStackPush pushKey(key);
                CSeqStackSnapshot path(g_SeqStack);
                if (m_audioMap.count(path) != 0) continue;
                const int32_t emitter = SeqAudio_EmitterCreate();
                if (SeqAudio_EmitterExists(emitter)) m_audioMap[path] = {-1, 1, emitter};
            }
        }
    };
    Walk(first, onTrack);
}

void CSequenceInstance::SetInstanceInSequenceStatus(bool on) {
    if (!g_SequenceWorldServices.markInstance) return;
    for (const auto& [path, info] : m_trackInstances)
        if (info.m_instanceID >= 0 && Sequence_InstanceExists(info.m_instanceID))
            g_SequenceWorldServices.markInstance(info.m_instanceID, kInstanceInSequence, on, on ? this : nullptr);
}

void CSequenceInstance::Pause() {
    if (m_paused) return;
    m_paused = true;
    for (const auto& [path, info] : m_audioMap)
        if (!SeqAudio_SoundIsPaused(info.m_sound)) SeqAudio_SoundPause(info.m_sound);
    SetInstanceInSequenceStatus(false);
}

void CSequenceInstance::Play() {
    if (!m_paused) return;
    m_paused = false;
    for (const auto& [path, info] : m_audioMap)
        if (SeqAudio_SoundIsPaused(info.m_sound)) SeqAudio_SoundResume(info.m_sound);
}

void CSequenceInstance::StopAllSoundsAndKeepEmitters() {
    for (auto& [path, info] : m_audioMap) {
        SeqAudio_SoundStop(info.m_sound);
        if (SeqAudio_EmitterExists(info.m_emitter)) {
            AudioBusStruct* bus = Audio_EmitterGetBus(info.m_emitter);
            if (bus != nullptr && bus != AudioBusStructManager::GetMainBusStruct()) Audio_BusClearEmitters(bus);
        }
        info.m_sound = -1;
    }
}

void CSequenceInstance::StopAllSounds() {
    for (auto& [path, info] : m_audioMap) {
        SeqAudio_SoundStop(info.m_sound);
        if (SeqAudio_EmitterExists(info.m_emitter)) SeqAudio_EmitterFree(info.m_emitter);
    }
    CSeqMap<CSeqTrackAudioInfo>().swap(m_audioMap);
}

void CSequenceInstance::CleanUpInstances() {
    for (auto& [path, info] : m_trackInstances) {
        if (info.m_instanceID < 0 || !Sequence_InstanceExists(info.m_instanceID)) continue;
        if (g_SequenceWorldServices.markInstance)
            g_SequenceWorldServices.markInstance(info.m_instanceID, kInstanceInSequence | kInstanceSequenceDriven,
                                                 false, nullptr);
        if (info.m_owned && g_SequenceWorldServices.destroyInstance)
            g_SequenceWorldServices.destroyInstance(info.m_instanceID);
        info.m_instanceID = -1;
    }
}

void CSequenceInstance::CleanupAudioEmitters() {
    for (auto& [path, info] : m_audioMap) {
        if (!SeqAudio_EmitterExists(info.m_emitter)) continue;
        SeqAudio_SoundStop(info.m_sound);
        SeqAudio_EmitterFree(info.m_emitter);
        info.m_sound = info.m_emitter = -1;
    }
}

void CSequenceInstance::CleanUpParticles() {
    for (auto& [path, info] : m_trackParticles)
        if (info.m_ps != -1 && g_SequenceWorldServices.destroyParticleSystem)
            g_SequenceWorldServices.destroyParticleSystem(info.m_ps);
    CSeqMap<CSeqTrackParticleInfo>().swap(m_trackParticles);
}

}  // namespace sequences
