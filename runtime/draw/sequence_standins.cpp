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

}  // namespace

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
