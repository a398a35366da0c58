#pragma once
// A playing copy of a sequence: its play state, the root of its evaluation
// nodes and, per nesting path of a key (a snapshot of g_SeqStack), the object
// instance, sound and particle system that key brings into the room.
//
//  I1. The table of sequence instances holds each as a global root; an id
//      is a slot, taken again after a release.
//  I2. A record is found only by a snapshot equal to its own (seq_stack.h
//      N2), so two paths never share one instance, sound or system.
//  I3. A walk never enters a sequence already on g_SeqStack: a sequence
//      nested in itself is played once at the outer level only.
//  I4. What lives outside this layer (object instances, particle systems)
//      is reached through g_SequenceWorldServices, which start-up fills.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/sequence/seq_stack.h"
#include "runtime/sequence/sequence_base.h"

namespace sequences {

class CSequence;
class CSequenceBaseTrack;
class TrackEvalNode;
struct CInstanceTrackKey;
struct CParticleTrackKey;

struct CSeqTrackInstanceInfo {
    const CInstanceTrackKey* m_pKey = nullptr;
    int32_t m_object = -1;      // object to create in place of the key's own, -1 for none
    int32_t m_instanceID = -1;  // -1 when no instance exists
    bool m_owned = false;       // made (and destroyed again) by the sequence
};
struct CSeqTrackAudioInfo {
    int32_t m_sound = -1;  // the playing voice
    int32_t m_direction = 1;
    int32_t m_emitter = -1;
};
struct CSeqTrackParticleInfo {
    const CParticleTrackKey* m_pKey = nullptr;
    int32_t m_ps = -1;
};
template <class V>
using CSeqMap = std::unordered_map<CSeqStackSnapshot, V, CSeqStackSnapshotHash>;

class CSequenceInstance;

// Instance flags a sequence sets on the instances it drives.
constexpr uint32_t kInstanceInSequence = 0x20000, kInstanceSequenceDriven = 0x800000;

struct SSequenceWorldServices {
    // A new instance of `object` at (0, 0) on the layer of that id, or at
    // depth 0 for -1, created by `owner`; its id or -1.
    int32_t (*createInstance)(int32_t object, int32_t layer, CSequenceInstance* owner) = nullptr;
    // The instance of an id as a collected object, or null.
    VXObjectBase* (*instanceObject)(int32_t id) = nullptr;
    void (*destroyInstance)(int32_t id) = nullptr;
    // Sets (on) or clears `flags` of the instance; its driving sequence
    // instance becomes `driver` (null for none).
    void (*markInstance)(int32_t id, uint32_t flags, bool on, CSequenceInstance* driver) = nullptr;
    void (*destroyParticleSystem)(int32_t id) = nullptr;
    // The id of the layer element of the current room that shows the
    // instance (`cached` tried first), or -1; -1 without a room.
    int32_t (*findElement)(int32_t instanceID, int32_t cached) = nullptr;
    // The event data map index scripts read as event_data.
    int32_t* eventDataMap = nullptr;
};
extern SSequenceWorldServices g_SequenceWorldServices;

class CSequenceInstance : public CSequenceBaseClass {
public:
    CSequenceInstance();
    void ForEachChild(ChildFn fn, void* ctx) override;
    void PreFree() override;

    // Every instance-track key on every nesting path below `track` gets its
    // record and, where due, its instance (object -3 or an object index
    // overrides keys of that object with `replacement`). The caller has
    // pushed the sequence.
    void SetupInstances(CSequenceBaseTrack* track, int32_t object, int32_t replacement, int32_t layer);
    void SetupAudioEmitters(CSequenceBaseTrack* track);
    void SetInstanceInSequenceStatus(bool on);
    void Pause();
    void Play();
    void StopAllSoundsAndKeepEmitters();
    void StopAllSounds();
    void CleanUpInstances();
    void CleanupAudioEmitters();
    void CleanUpParticles();

    int32_t m_id = -1;
    TrackEvalNode* m_pActiveTracks = nullptr;
    int32_t m_sequenceIndex = -1;
    float m_headPosition = 0, m_lastHeadPosition = 0;
    float m_headDirection = 1;
    float m_speedScale = 1;
    float m_volume = 1;
    bool m_paused = false, m_finished = false;
    bool m_initialised = false, m_wrapped = false;
    int32_t m_elementID = -1;
    CSeqMap<CSeqTrackAudioInfo> m_audioMap;
    CSeqMap<CSeqTrackInstanceInfo> m_trackInstances;
    CSeqMap<CSeqTrackParticleInfo> m_trackParticles;

private:
    template <class Fn>
    void Walk(CSequenceBaseTrack* track, Fn& onTrack);
};

// The instance table (I1).
CSequenceInstance* Sequence_GetNewInstance();
CSequenceInstance* Sequence_GetInstanceFromID(int32_t id);
// Cleans the instance's instances, emitters and particle systems up and
// empties its slot; nothing for null.
void Sequence_FreeInstance(CSequenceInstance* instance);
int32_t Sequence_InstanceSlotCount();
// Quit: every instance released.
void Sequence_FreeAllInstances();

// The script-visible instance flags helpers (an existing instance of an id).
bool Sequence_InstanceExists(int32_t id);

// Audio of sequences through the audio library; -1 or nothing when it is
// not running.
int32_t SeqAudio_EmitterCreate();
bool SeqAudio_EmitterExists(int32_t emitter);
void SeqAudio_EmitterFree(int32_t emitter);
void SeqAudio_SoundStop(int32_t voice);
void SeqAudio_SoundPause(int32_t voice);
void SeqAudio_SoundResume(int32_t voice);
bool SeqAudio_SoundIsPaused(int32_t voice);

}  // namespace sequences
