#pragma once
// STAND-IN(sequence) records of sequence playback (which replaces this file
// with its own): the evaluated node tree that drawing walks, the draw path
// g_SeqStack and its snapshots, and the loop-mode wrapping of a head
// position. Sequences, tracks, keyframes and keys are the sequence layer's
// objects, named here as drawing and the room layer use them; the node
// trees are built by tests and by the room layer's instance records.
//  1. A node owns its children and the nodes after it.
//  2. Every push onto g_SeqStack is matched by a pop before the drawing of
//     an element ends, so the stack is empty between elements.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/matrix.h"
#include "runtime/draw/font/font.h"
#include "runtime/sequence/sequence.h"

using sequences::CBoolTrackKey;
using sequences::CColorTrackKey;
using sequences::CGraphicTrackKey;
using sequences::CInstanceTrackKey;
using sequences::CKeyFrameStore;
using sequences::CMessageEventKey;
using sequences::CParticleTrackKey;
using sequences::CRealTrackKey;
using sequences::CSequence;
using sequences::CSequenceBaseTrack;
using sequences::CSequenceClipMaskTrack;
using sequences::CSequenceGraphicTrack;
using sequences::CSequenceGroupTrack;
using sequences::CSequenceInstanceTrack;
using sequences::CSequenceParticleTrack;
using sequences::CSequenceRealTrack;
using sequences::CSequenceSequenceTrack;
using sequences::CSequenceSpriteFramesTrack;
using sequences::CSequenceTextTrack;
using sequences::CSequenceTrackKey;
using sequences::CSpriteFramesTrackKey;
using sequences::CTextTrackKey;
using sequences::Keyframe;
using namespace sequences::track_types;

// A keyframe's length as the handlers read it: up to the next keyframe (or
// `length` after the last) for a stretched one, else its own.
template <class K>
float SpanOf(const CKeyFrameStore<K>* store, const Keyframe<K>* key, float length);
// The store a track shows (its link chain followed), as its key class; null
// when the track has none of that class.
template <class K>
const CKeyFrameStore<K>* StoreOf(CSequenceBaseTrack* track) {
    sequences::IKeyframeStore* s = track->getKeyframes();
    return s != nullptr && s->m_keyType == K::kType ? static_cast<const CKeyFrameStore<K>*>(s) : nullptr;
}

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
    explicit CSeqStackSnapshot(const CSeqStack& stack) : m_items(stack.m_pItems, stack.m_pItems + stack.m_count) {}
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
float SpanOf(const CKeyFrameStore<K>* store, const Keyframe<K>* key, float length) {
    if (!key->m_stretch) return key->m_length;
    const auto& list = store->m_keyframes;
    const size_t i = size_t(std::find(list.begin(), list.end(), key) - list.begin());
    return (i + 1 < list.size() ? list[i + 1]->m_key : length) - key->m_key;
}
