#pragma once
// STAND-IN(sequence) records of the sequences subject (which replaces this file with
// its own): a sequence, its tracks and their keyframe stores, the evaluated
// node tree that drawing walks, the draw path g_SeqStack and its snapshots,
// and the loop-mode wrapping of a head position. They hold what sprites,
// room drawing and the sequence built-ins read; tests and the built-ins
// build them, nothing reads them from the data file yet.
//  1. A sequence owns its track list; a track owns its child tracks and the
//     tracks after it; a node owns its children and the nodes after it.
//  2. A keyframe store's keys are sorted by position and do not overlap
//     (the look-up below relies on it).
//  3. Every push onto g_SeqStack is matched by a pop before the drawing of
//     an element ends, so the stack is empty between elements.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/matrix.h"
#include "runtime/draw/font/font.h"

// Track types.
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

// Loop modes of a sequence.
enum : int32_t { eSLM_Clamp = 0, eSLM_Loop = 1, eSLM_PingPong = 2 };

// ---- key data ----
struct CGraphicTrackKey {
    int32_t m_spriteIndex = -1;
};
struct CSequenceTrackKey {
    int32_t m_sequenceId = -1;
};
struct CSpriteFramesTrackKey {
    int32_t m_imageIndex = 0;
};
struct CInstanceTrackKey {
    int32_t m_objectIndex = -1;
};
struct CParticleTrackKey {
    int32_t m_particleSystemIndex = -1;
};
struct CTextTrackKey {
    std::string m_text;
    bool m_wrap = false;
    int32_t m_wrapMode = 0;
    int32_t m_alignment = 0;  // horizontal in the low byte, vertical in the next
    int32_t m_fontIndex = -1;
};

// A keyframe: where it starts and how long it lasts (frames), and its keys
// by channel. A stretched key lasts until the next key (the last one without
// end).
template <class K>
struct Keyframe {
    float m_key = 0;
    float m_length = 1;
    bool m_stretch = false;
    std::map<int32_t, K> m_channels;
    // The key of the first used channel, or null.
    const K* FirstKey() const { return m_channels.empty() ? nullptr : &m_channels.begin()->second; }
};

template <class K>
struct CKeyFrameStore {
    std::vector<Keyframe<K>> m_keyframes;  // sorted by m_key (rule 2)
    mutable size_t m_lastFound = 0;        // GetKeyframeAtFrame's guess

    // Where key i ends: its position plus its length, or for a stretched key
    // the next key's position (the largest float for the last key).
    float EndOf(size_t i) const;
    // The key whose [position, end) holds `head`, found by bisection; the
    // last key also holds a head equal to `length` when it ends exactly
    // there. Null when none. The key found last is tried first (heads move
    // little between draws); it is only a guess, checked like any other.
    const Keyframe<K>* GetKeyframeAtFrame(float head, float length) const;
    // GetKeyframeAtFrame past a wrong guess: the bisection.
    const Keyframe<K>* SearchKeyframe(float head, float length) const;
    // The key's length as the handlers read it: up to the next key (or
    // `length` after the last) for a stretched key, else its own.
    float SpanOf(const Keyframe<K>* key, float length) const;
};

// ---- tracks ----
struct CSequenceBaseTrack {
    explicit CSequenceBaseTrack(int32_t type) : m_type(type) {}
    virtual ~CSequenceBaseTrack();
    CSequenceBaseTrack(const CSequenceBaseTrack&) = delete;
    CSequenceBaseTrack& operator=(const CSequenceBaseTrack&) = delete;

    // Appends a child track (owned).
    CSequenceBaseTrack* AddChild(CSequenceBaseTrack* child);

    int32_t m_type;
    int32_t m_id = -1;
    std::string m_name;
    bool enabled = true, visible = true;
    CSequenceBaseTrack* m_pChildren = nullptr;  // first child track
    CSequenceBaseTrack* m_pNext = nullptr;      // next sibling
};

// A track whose keyframe store holds keys of type K.
template <class K, int32_t Type>
struct CSequenceKeyedTrack : CSequenceBaseTrack {
    CSequenceKeyedTrack() : CSequenceBaseTrack(Type) {}
    CKeyFrameStore<K>* getKeyframes() { return &m_keyframeStore; }
    const CKeyFrameStore<K>* getKeyframes() const { return &m_keyframeStore; }
    CKeyFrameStore<K> m_keyframeStore;
};
using CSequenceGraphicTrack = CSequenceKeyedTrack<CGraphicTrackKey, eSTT_Graphic>;
using CSequenceSequenceTrack = CSequenceKeyedTrack<CSequenceTrackKey, eSTT_Sequence>;
using CSequenceSpriteFramesTrack = CSequenceKeyedTrack<CSpriteFramesTrackKey, eSTT_SpriteFrames>;
using CSequenceInstanceTrack = CSequenceKeyedTrack<CInstanceTrackKey, eSTT_Instance>;
using CSequenceTextTrack = CSequenceKeyedTrack<CTextTrackKey, eSTT_Text>;
using CSequenceParticleTrack = CSequenceKeyedTrack<CParticleTrackKey, eSTT_Particle>;

// A keyframe of the sprite-frames record of CSequence below: where it
// starts and how long it lasts.
struct SSpriteFrameKey {
    float frame, length;
    int32_t imageIndex = -1;  // -1: the image of its position in the track
};
// A keyframe of a sequence's message-event track: its frame, length and
// channel, and the broadcast messages it sends, in order.
struct SMessageEventKey {
    float frame = 0, length = 0;
    int32_t channel = 0;
    std::vector<std::string> messages;
};

// ---- sequences ----
struct CSequence {
    CSequence() = default;
    ~CSequence();
    CSequence(const CSequence&) = delete;
    CSequence& operator=(const CSequence&) = delete;

    // Links a track in (owned): at the end of the list, else at its front.
    void AddTrack(CSequenceBaseTrack* track, bool atEnd);
    // The object indices the instance tracks use, searched through every
    // child track, each once, in track order.
    std::vector<int32_t> GetObjectIDs() const;

    std::string m_name;
    int32_t m_id = -1;
    bool m_isEditorMade = false;  // from the game data: scripts may not free it
    int32_t m_loopMode = eSLM_Clamp;
    float m_playbackSpeed = 60;
    int32_t m_playbackSpeedType = 0;  // 0 frames per second, else frames per game frame
    float m_length = 0;               // frames
    float m_xorigin = 0, m_yorigin = 0;
    float m_volume = 1;
    float m_width = 0, m_height = 0;
    CSequenceBaseTrack* m_pTracks = nullptr;  // first track
    // STAND-IN(sequence) for the sprite-frames track of a sprite's own sequence as
    // sprite animation reads it: keyframe k shows image k.
    std::vector<SSpriteFrameKey> m_frameKeys;
    std::vector<SMessageEventKey> m_messageKeys;  // in frame order
};

// ---- the evaluated node tree ----
// Parameter flags set by a track.
enum : uint32_t {
    eT_OriginX = 1,
    eT_OriginY = 2,
    eT_ImageSpeed = 4,
    eT_ImageIndex = 8,
    eT_FrameSize = 0x100000,
    eT_CharSpacing = 0x200000,
    eT_LineSpacing = 0x400000,
    eT_ParaSpacing = 0x800000,
};

struct TrackEvalNode {
    TrackEvalNode() = default;
    ~TrackEvalNode();
    TrackEvalNode(const TrackEvalNode&) = delete;
    TrackEvalNode& operator=(const TrackEvalNode&) = delete;

    // Appends a child node (owned) and returns it.
    TrackEvalNode* AddChild(TrackEvalNode* child);

    vxMatrix m_matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    uint32_t m_paramFlags = 0;
    float m_colorMultiply[4] = {1, 1, 1, 1};  // red, green, blue, alpha
    float m_colorAdd[4] = {0, 0, 0, 0};
    float m_imageIndex = 0;
    float m_imageSpeed = 1;
    float m_imagePos = -1;  // accumulated from the image speed; negative when none
    FontEffectParams m_fontEffectParams{};
    float m_frameSizeX = 0, m_frameSizeY = 0;
    float m_charSpacing = 0, m_lineSpacing = 0, m_paraSpacing = 0;
    TrackEvalNode* m_pNext = nullptr;
    TrackEvalNode* m_pSubtree = nullptr;  // first child node
};

// ---- the draw path ----
// A growable array of pointers: capacity 1 when first pushed, doubling when
// full, held through the memory manager.
struct CSeqStack {
    int32_t m_count = 0, m_capacity = 0;
    const void** m_pItems = nullptr;
    void push(const void* item) {
        if (m_count == m_capacity) Grow();
        m_pItems[m_count++] = item;
    }
    void pop() {
        if (m_count > 0) --m_count;
    }
    // Frees the storage (the stack must be empty).
    void release();
    // Doubles the capacity (1 when empty).
    void Grow();
};
extern CSeqStack g_SeqStack;
// Pushes onto g_SeqStack for the life of the scope (rule 3 on every path,
// errors thrown through it included).
struct CSeqStackPush {
    explicit CSeqStackPush(const void* item) { g_SeqStack.push(item); }
    ~CSeqStackPush() { g_SeqStack.pop(); }
    CSeqStackPush(const CSeqStackPush&) = delete;
    CSeqStackPush& operator=(const CSeqStackPush&) = delete;
};

// A copy of the draw path: the key under which the sequence system files
// the instance or particle system of one occurrence of a track.
struct CSeqStackSnapshot {
    std::vector<const void*> m_items;
    CSeqStackSnapshot() = default;
    explicit CSeqStackSnapshot(const CSeqStack& stack)
        : m_items(stack.m_pItems, stack.m_pItems + stack.m_count) {}
    bool operator<(const CSeqStackSnapshot& other) const { return m_items < other.m_items; }
};
struct CSeqTrackInstanceInfo {
    int32_t m_instanceID = -1;
};
struct CSeqTrackParticleInfo {
    int32_t m_ps = -1;
};

// Wraps `position` into the sequence's length for its loop mode: clamped
// into [0, length] (finished set when it had to be), looped into
// [0, length), or reflected at both ends with `direction` reversed at each
// reflection (ping-pong). `wrapped` is set when a loop or reflection
// happened. A sequence of length 0 or less holds the head at 0; a null one
// leaves everything as it is.
void HandleSequenceWrapping(const CSequence* sequence, float* position, float* direction, bool* wrapped,
                            bool* finished);

// ---- template bodies ----
template <class K>
float CKeyFrameStore<K>::EndOf(size_t i) const {
    const Keyframe<K>& k = m_keyframes[i];
    if (!k.m_stretch) return k.m_key + k.m_length;
    return i + 1 < m_keyframes.size() ? m_keyframes[i + 1].m_key : 3.402823466e+38f;
}

template <class K>
[[gnu::always_inline]] inline const Keyframe<K>* CKeyFrameStore<K>::GetKeyframeAtFrame(float head, float length) const {
    const size_t guess = m_lastFound;
    if (guess < m_keyframes.size()) {
        const Keyframe<K>& k = m_keyframes.data()[guess];
        if (head >= k.m_key && head < (k.m_stretch ? EndOf(guess) : k.m_key + k.m_length)) return &k;
    }
    return SearchKeyframe(head, length);
}

template <class K>
[[gnu::noinline]] const Keyframe<K>* CKeyFrameStore<K>::SearchKeyframe(float head, float length) const {
    const size_t count = m_keyframes.size();
    if (count == 0) return nullptr;
    auto holds = [&](size_t i) { return head >= m_keyframes[i].m_key && head < EndOf(i); };
    size_t lo = 0, hi = count, mid = count / 2;
    while (mid != lo) {
        if (holds(mid)) {
            m_lastFound = mid;
            return &m_keyframes[mid];
        }
        if (head < m_keyframes[mid].m_key) {
            hi = mid;
            mid = (lo + mid) / 2;
        } else {
            lo = mid;
            mid = (mid + hi) / 2;
        }
    }
    if (holds(lo)) {
        m_lastFound = lo;
        return &m_keyframes[lo];
    }
    if (head == length && lo == count - 1 && EndOf(lo) == length) return &m_keyframes[lo];
    return nullptr;
}

template <class K>
float CKeyFrameStore<K>::SpanOf(const Keyframe<K>* key, float length) const {
    if (!key->m_stretch) return key->m_length;
    const size_t i = size_t(key - m_keyframes.data());
    return (i + 1 < m_keyframes.size() ? m_keyframes[i + 1].m_key : length) - key->m_key;
}
