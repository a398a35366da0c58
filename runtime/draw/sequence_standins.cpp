// STAND-IN(sequence) records of the sequences subject (see sequence_standins.h).
#include "runtime/draw/sequence_standins.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/memory_manager.h"

CSeqStack g_SeqStack;

namespace {

// Deletes a sibling list iteratively (lists may be long; children recurse
// one level per nesting).
template <class T>
void DeleteList(T* first) {
    while (first != nullptr) {
        T* next = first->m_pNext;
        first->m_pNext = nullptr;
        delete first;
        first = next;
    }
}

// Links `item` in at the end of the sibling list starting at `first`.
template <class T>
T* Append(T*& first, T* item) {
    T** at = &first;
    while (*at != nullptr) at = &(*at)->m_pNext;
    *at = item;
    return item;
}

void CollectObjects(const CSequenceBaseTrack* track, std::vector<int32_t>& out) {
    for (; track != nullptr; track = track->m_pNext) {
        if (track->m_type == eSTT_Instance) {
            for (const auto& key : static_cast<const CSequenceInstanceTrack*>(track)->m_keyframeStore.m_keyframes)
                for (const auto& [channel, data] : key.m_channels)
                    if (data.m_objectIndex >= 0 &&
                        std::find(out.begin(), out.end(), data.m_objectIndex) == out.end())
                        out.push_back(data.m_objectIndex);
        }
        CollectObjects(track->m_pChildren, out);
    }
}

}  // namespace

CSequenceBaseTrack::~CSequenceBaseTrack() {
    DeleteList(m_pChildren);
    DeleteList(m_pNext);
}

CSequenceBaseTrack* CSequenceBaseTrack::AddChild(CSequenceBaseTrack* child) { return Append(m_pChildren, child); }

CSequence::~CSequence() { DeleteList(m_pTracks); }

void CSequence::AddTrack(CSequenceBaseTrack* track, bool atEnd) {
    if (track == nullptr) return;
    if (!atEnd) {
        track->m_pNext = m_pTracks;
        m_pTracks = track;
        return;
    }
    Append(m_pTracks, track);
}

std::vector<int32_t> CSequence::GetObjectIDs() const {
    std::vector<int32_t> out;
    CollectObjects(m_pTracks, out);
    return out;
}

TrackEvalNode::~TrackEvalNode() {
    DeleteList(m_pSubtree);
    DeleteList(m_pNext);
}

TrackEvalNode* TrackEvalNode::AddChild(TrackEvalNode* child) { return Append(m_pSubtree, child); }

void CSeqStack::Grow() {
    const int32_t capacity = m_capacity == 0 ? 1 : m_capacity * 2;
    m_pItems = static_cast<const void**>(KV_REALLOC(m_pItems, size_t(capacity) * sizeof(void*)));
    m_capacity = capacity;
}

void CSeqStack::release() {
    KV_FREE(m_pItems);
    m_pItems = nullptr;
    m_count = m_capacity = 0;
}

void HandleSequenceWrapping(const CSequence* sequence, float* position, float* direction, bool* wrapped,
                            bool* finished) {
    *wrapped = *finished = false;
    if (sequence == nullptr) return;
    const float length = sequence->m_length;
    float p = *position;
    if (!(length > 0)) {
        *position = 0;
        return;
    }
    switch (sequence->m_loopMode) {
        case eSLM_Loop:
            if (p >= length || p < 0) {
                p = std::fmod(p, length);
                if (p < 0) p += length;
                if (p >= length) p = 0;  // -tiny + length rounds up
                *wrapped = true;
            }
            break;
        case eSLM_PingPong:
            if (p > length || p < 0) {
                // Reflections in a period of 2 x length; an odd count of
                // them reverses the direction.
                const float period = 2 * length;
                float q = std::fmod(p, period);
                if (q < 0) q += period;
                const long reflections = long(std::floor(p / length));
                const bool odd = (reflections % 2) != 0;
                p = q > length ? period - q : q;
                if (odd) *direction = -*direction;
                *wrapped = true;
            }
            break;
        default:
            if (p > length || p < 0) {
                p = std::clamp(p, 0.0f, length);
                *finished = true;
            }
            break;
    }
    *position = p;
}
