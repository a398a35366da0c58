#pragma once
// Sequences and their tracks, and the tables that hold them.
//
//  S1. A track sits in at most one list (a sequence's track list or a
//      track's sub-track list); its parent is the list's owner. Moving a
//      track into a list takes it out of the one it was in; nothing here
//      frees a track (the collector does, K2 of keyframes.h).
//  S2. A list never contains its owner: adding or replacing a track so that
//      a track would hold itself, directly or below, raises the script error
//      "Sequence track would contain itself" and changes nothing.
//  S3. Links name tracks by track index and resolve late through the track
//      map; every walk along links stops at a track already seen, so a link
//      chain that returns to its start ends there.
//  S4. The sequence table holds its sequences as global roots; an index is
//      a slot, reused by the next sequence placed after a release.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/sequence/keyframes.h"
#include "runtime/sequence/sequence_object_properties.h"

class AudioBusStruct;
class AudioEffectStruct;

namespace sequences {

// Track types and loop modes (an inline namespace, so that users outside
// the layer may bring in just these names).
inline namespace track_types {
enum : int32_t {
    eSTT_Graphic = 1,
    eSTT_Audio = 2,
    eSTT_Real = 3,
    eSTT_Color = 4,
    eSTT_Bool = 5,
    eSTT_String = 6,
    eSTT_Sequence = 7,
    eSTT_ClipMask = 8,
    eSTT_ClipMask_Mask = 9,
    eSTT_ClipMask_Subject = 10,
    eSTT_Group = 11,
    eSTT_SpriteFrames = 13,
    eSTT_Instance = 14,
    eSTT_Text = 17,
    eSTT_Particle = 18,
    eSTT_AudioEffect = 19,
};
enum : int32_t { eSLM_Clamp = 0, eSLM_Loop = 1, eSLM_PingPong = 2 };
}  // namespace track_types

// Tag kinds.
enum : int32_t { eTT_Link = 0, eTT_Invisible = 1, eTT_Disable = 2 };

class CSequenceBaseTrack;

struct TrackTag {
    explicit TrackTag(int32_t kind) : m_kind(kind) {}
    virtual ~TrackTag() = default;
    int32_t m_kind;
};
struct TagLink : TrackTag {
    explicit TagLink(int32_t index) : TrackTag(eTT_Link), m_linkedIndex(index) {}
    int32_t m_linkedIndex;
    CSequenceBaseTrack* m_pResolved = nullptr;
};
struct TagInvisible : TrackTag {
    TagInvisible() : TrackTag(eTT_Invisible) {}
};
struct TagDisable : TrackTag {
    TagDisable() : TrackTag(eTT_Disable) {}
};

// The ends of a list of tracks, owned by a sequence or a track.
struct STrackList {
    CSequenceBaseTrack* first = nullptr;
    CSequenceBaseTrack* last = nullptr;
};

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    CSequenceBaseTrack();
    ~CSequenceBaseTrack() override;
    void Free(bool keepMap) override;
    void PreFree() override;
    void ForEachChild(ChildFn fn, void* ctx) override;

    // The sub-track list (S1, S2).
    void AddTrack(CSequenceBaseTrack* track, bool atEnd);
    void ReplaceTrack(CSequenceBaseTrack* track, int index);
    void RemoveTrack(CSequenceBaseTrack* track);
    int GetNumTracks() const;

    // The track this one links to (resolved and kept on first success), or null.
    CSequenceBaseTrack* getLinkedTrack();
    // Sets the link (none for a negative index).
    void SetLink(int32_t trackIndex);
    // The store of the last track of the link chain (S3), or null.
    IKeyframeStore* getKeyframes();
    int getKeyframeCount();
    // Attaches the shared prototype of the track's class (by its type).
    void SetupObject() { AttachTrackPrototype(this); }
    // The place that holds the track's own store, or null for classes
    // without one.
    virtual IKeyframeStore** getKeyframeStoreRef() { return nullptr; }
    // The track's own store, or null for classes without one.
    virtual IKeyframeStore* getKeyframeStore() const { return nullptr; }

    bool visible() const { return !HasTag(eTT_Invisible); }
    bool enabled() const { return !HasTag(eTT_Disable); }
    void setVisible(bool on) { SetTag(eTT_Invisible, !on); }
    void setEnabled(bool on) { SetTag(eTT_Disable, !on); }
    bool HasTag(int32_t kind) const { return m_pTags && m_pTags->count(kind) != 0; }
    // Adds (or replaces) a tag; the track owns it.
    void PutTag(TrackTag* tag);

    void AddCurve(CAnimCurve* curve);
    CAnimCurve* GetCurve(int index) const;
    // The built-in name from the track's name (builtin_tracks.h).
    void AssignBuiltinTrackName();

    int32_t m_index;  // track index (g_CurrTrackID), the key in the track map
    int32_t m_type = 0;
    std::optional<std::string> m_name;
    int32_t m_builtinName = 0;
    int32_t m_traits = 0;
    bool m_evaluateOnce = false;
    std::vector<CAnimCurve*> m_curves;        // owned curves, also in the curve table
    CSequenceBaseClass* m_pParent = nullptr;  // a sequence or a track; null when unattached
    STrackList m_tracks;
    std::unique_ptr<std::map<int32_t, std::unique_ptr<TrackTag>>> m_pTags;
    CSequenceBaseTrack* m_pNext = nullptr;
    CSequenceBaseTrack* m_pPrev = nullptr;

protected:
    void SetTag(int32_t kind, bool on);
    // Takes the track's curves out of the curve table and its entry out of
    // the track map.
    void ReleaseTables();
};

// A track's store field: it holds the store as the common store type (the
// place getKeyframeStoreRef hands out) and reads it as the store of keys K;
// a store of another key class put in its place reads as none.
template <class K>
class SKeyframeStoreField {
public:
    SKeyframeStoreField& operator=(CKeyFrameStore<K>* store) {
        m_store = store;
        return *this;
    }
    CKeyFrameStore<K>* get() const {
        return m_store != nullptr && m_store->m_keyType == K::kType ? static_cast<CKeyFrameStore<K>*>(m_store)
                                                                    : nullptr;
    }
    operator CKeyFrameStore<K>*() const { return get(); }
    CKeyFrameStore<K>* operator->() const { return get(); }
    IKeyframeStore* stored() const { return m_store; }
    IKeyframeStore** place() { return &m_store; }

private:
    IKeyframeStore* m_store = nullptr;
};

// A track whose store holds keys of class K.
template <class K, int32_t Type, class Base = CSequenceBaseTrack>
class CSequenceKeyedTrack : public Base {
public:
    using Key = K;
    CSequenceKeyedTrack() {
        this->m_type = Type;
        this->SetupObject();
        m_pKeyframeStore = new CKeyFrameStore<K>();
        SeqStore(this, m_pKeyframeStore.stored());
    }
    IKeyframeStore** getKeyframeStoreRef() override { return m_pKeyframeStore.place(); }
    IKeyframeStore* getKeyframeStore() const override { return m_pKeyframeStore.stored(); }
    void ForEachChild(typename Base::ChildFn fn, void* ctx) override {
        Base::ForEachChild(fn, ctx);
        if (IKeyframeStore* store = m_pKeyframeStore.stored()) fn(store, ctx);
    }
    SKeyframeStoreField<K> m_pKeyframeStore;
};

// Real, colour and audio-effect tracks: curve-valued parameters, read by
// channel at a head position through per-channel lists of (frame, value)
// points built from the keyframes and their curves (parameter_tracks.cpp).
//
//  R1. The lists are rebuilt, every built channel at once, when the
//      keyframe store changed since the track's change index (which the
//      rebuild raises to the store's); the store is asked at most once per
//      value of the change counter.
//  R2. A lookup on a disabled track, a track without keyframes or a
//      channel without points fails and leaves the destination alone.
class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    struct SChannelPoints {
        int32_t count = -1;  // -1: never built
        std::vector<SCurvePair> points;
    };

    // The value of a channel at `head` of a sequence `length` frames long:
    // a float for real and audio-effect tracks, the packed colour (a
    // uint32_t, red in the low byte) for colour tracks.
    bool getValue(int channel, float head, float length, void* out);
    // One channel, kept fresh (R1), looked up.
    bool getCachedChannelVal(int channel, float head, float length, float* out);
    // Rebuilds one channel's points.
    void UpdateCachedPoints(int channel, float length);
    bool AreKeyframesDirty(int32_t since);
    int32_t GetKeyframeChangeIndex() const;
    // The area under a channel between two heads, over the points as they
    // are (no rebuild).
    bool calculateAnimDistance(int channel, float from, float to, float unused, float* out);
    // Appends a point to a channel (the curve sampling).
    void AddPoint(int channel, float frame, float value);

    int32_t m_interpolation = 0;
    std::vector<SChannelPoints> m_channelPoints;

private:
    void Freshen(int channel, float length);
};

// A track without keyframes.
template <int32_t Type>
class CSequencePlainTrack : public CSequenceBaseTrack {
public:
    CSequencePlainTrack() {
        m_type = Type;
        SetupObject();
    }
};

using CSequenceGraphicTrack = CSequenceKeyedTrack<CGraphicTrackKey, eSTT_Graphic>;
using CSequenceRealTrack = CSequenceKeyedTrack<CRealTrackKey, eSTT_Real, CSequenceParameterTrack>;
using CSequenceColorTrack = CSequenceKeyedTrack<CColorTrackKey, eSTT_Color, CSequenceParameterTrack>;
using CSequenceBoolTrack = CSequenceKeyedTrack<CBoolTrackKey, eSTT_Bool>;
using CSequenceStringTrack = CSequenceKeyedTrack<CStringTrackKey, eSTT_String>;
using CSequenceSequenceTrack = CSequenceKeyedTrack<CSequenceTrackKey, eSTT_Sequence>;
using CSequenceClipMaskTrack = CSequencePlainTrack<eSTT_ClipMask>;
using CSequenceClipMask_MaskTrack = CSequencePlainTrack<eSTT_ClipMask_Mask>;
using CSequenceClipMask_SubjectTrack = CSequencePlainTrack<eSTT_ClipMask_Subject>;
using CSequenceGroupTrack = CSequencePlainTrack<eSTT_Group>;
class CSequenceSpriteFramesTrack : public CSequenceKeyedTrack<CSpriteFramesTrackKey, eSTT_SpriteFrames> {
public:
    // The image index at `head`: linear from a key's image to the next
    // key's, or across one frame per key length after the last; -1 where no
    // key lies.
    float getValue(float head);
};
using CSequenceInstanceTrack = CSequenceKeyedTrack<CInstanceTrackKey, eSTT_Instance>;
using CSequenceTextTrack = CSequenceKeyedTrack<CTextTrackKey, eSTT_Text>;
using CSequenceParticleTrack = CSequenceKeyedTrack<CParticleTrackKey, eSTT_Particle>;

// The audio track and its audio-effect sub-tracks.
//
//  A1. The track's bus (an audio bus struct with eight effect slots) is made
//      when first needed and held for the collector; none until then, and
//      none when the audio library refuses one.
//  A2. The effect sub-tracks own the slots from the top down, in list order:
//      the first slot 7, the next 6, ...; slots below the last one used are
//      emptied. More than eight effects raise a script error.
class CSequenceAudioTrack : public CSequenceKeyedTrack<CAudioTrackKey, eSTT_Audio> {
public:
    // The bus, made when there is none (null when audio cannot make one).
    AudioBusStruct* InstantiateBus();
    // The effect into the highest empty slot of the bus (A2).
    void PushEffectStruct(AudioEffectStruct* effect);
    // The bus's slots made to match the effect sub-tracks (A2).
    void UpdateBusLayout();
    void ForEachChild(ChildFn fn, void* ctx) override;

    AudioBusStruct* m_pBus = nullptr;
};
class CSequenceAudioEffectTrack
    : public CSequenceKeyedTrack<CAudioEffectTrackKey, eSTT_AudioEffect, CSequenceParameterTrack> {
public:
    void ForEachChild(ChildFn fn, void* ctx) override;

    AudioEffectStruct* m_pEffect = nullptr;  // made by the first evaluation
};

// S2: whether adding the track to the owner's list would make a track hold
// itself (the script error raised then).
bool WouldContainItself(CSequenceBaseClass* owner, CSequenceBaseTrack* track);

// A new track of a type (1 to 11, 13, 14, 17 to 19); null for another.
CSequenceBaseTrack* NewTrackOfType(int32_t type);
// The track class of a type name as the data file writes it (compared from
// its third character); 0 for none.
int32_t TrackTypeOfName(const char* name);

// Event kinds of the event-function pairs.
enum : int32_t { eSE_Create = 0, eSE_Destroy, eSE_CleanUp, eSE_Step, eSE_StepBegin, eSE_StepEnd, eSE_AsyncSystem };
extern const char* const kSequenceEventNames[8];

class CSequence : public CSequenceBaseClass {
public:
    CSequence();
    void ForEachChild(ChildFn fn, void* ctx) override;

    void AddTrack(CSequenceBaseTrack* track, bool atEnd);
    void ReplaceTrack(CSequenceBaseTrack* track, int index);
    void RemoveTrack(CSequenceBaseTrack* track);
    int GetNumTracks() const;
    // The object indices that instance tracks of this sequence and of the
    // sequences nested in it create, each once; a sequence already on the
    // walk is not entered again.
    std::vector<int32_t> GetObjectIDs() const;
    // Records kind -> function for the binding step; ignored for a kind
    // outside 0..6, an empty name or a name no function has.
    void AddEventToFunctionPair(int32_t kind, const char* name);

    int32_t m_index = 0;
    std::optional<std::string> m_name;
    int32_t m_loopMode = 0;  // 0 once, 1 loop, 2 ping-pong
    float m_playbackSpeed = 30;
    int32_t m_playbackSpeedType = 0;
    float m_length = 0;
    float m_xorigin = 0, m_yorigin = 0;
    float m_volume = 1;
    float m_width = 0, m_height = 0;
    bool m_isAsset = false;
    CKeyFrameStore<CMessageEventKey>* m_pMessageEventKeyframes;
    CKeyFrameStore<CMomentEventKey>* m_pMomentKeyframes;
    STrackList m_tracks;
    std::map<int32_t, int32_t> m_eventFunctions;  // kind -> function index
};

class CSequenceManager {
public:
    // At exit: the tables, then the track map's storage (emptied, so that a
    // track freed later finds nothing to take out).
    ~CSequenceManager() {
        Clean();
        m_trackMap.clear();
    }
    CSequence* GetNewSequence();
    void FreeSequence(CSequence* sequence) { m_sequences.Release(sequence); }
    bool IsLiveSequence(const CSequence* sequence) const { return m_sequences.Holds(sequence); }
    CSequence* GetSequenceFromID(int32_t index) const { return m_sequences.Get(index); }
    CSequence* GetSequenceFromName(const char* name) const;
    void Clean() { m_sequences.Clean(); }

    int32_t SlotCount() const { return m_sequences.SlotCount(); }
    int32_t Count() const { return m_sequences.Count(); }
    // The chunk reader: exactly n slots (the cut-off ones released), then a
    // sequence at slot i.
    void Resize(uint32_t n) { m_sequences.Resize(n); }
    void Place(int32_t slot, CSequence* sequence) { m_sequences.Place(slot, sequence); }

    // Track index -> track, from construction to release.
    std::map<int32_t, CSequenceBaseTrack*> m_trackMap;

private:
    CObjectTable<CSequence> m_sequences;
};
extern CSequenceManager g_SequenceManager;
extern int32_t g_CurrTrackID;
// The next track index: the counter's value, which then advances.
inline int32_t GetTrackID() { return g_CurrTrackID++; }

// Quit: releases every sequence and curve of the tables.
void FINALIZE_Sequence_Main();

}  // namespace sequences
