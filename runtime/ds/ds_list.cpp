// The script list (rules L1-L3 of ds_list.h, D1-D5 of ds_value.h).
#include "runtime/ds/ds_list.h"

#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/script/value/array_ops.h"

CDS_List::~CDS_List() {
    Clear();
    KV_FREE(m_pElements);
    m_pElements = nullptr;
    m_capacity = 0;
    DS_DetachProxy(m_pProxy);
}

bool CDS_List::Reserve(int64_t count) {
    if (count <= m_capacity) return true;
    if (!DS_CountFits(count)) return false;
    // The memory manager zero-fills the growth (L1).
    KV_SETLENGTH(&m_pElements, sizeof(RValue) * size_t(count));
    m_capacity = int32_t(count);
    return true;
}

VXObjectBase* CDS_List::StoreContainer(const RValue* value) {
    if (DS_IsCollectable(value)) return Proxy();
    return m_pProxy;
}

bool CDS_List::Add(const RValue* value) {
    if (m_count >= m_capacity) {
        const int32_t eighth = m_capacity >> 3;
        const int64_t step = eighth >= 17 ? eighth : 16;
        int64_t grown = int64_t(m_count) + step;
        if (grown > DS_MAX_ELEMENTS) grown = DS_MAX_ELEMENTS;
        if (grown <= m_count || !Reserve(grown)) return false;
    }
    DS_WriteBarrier barrier(StoreContainer(value));
    RValue* slot = &m_pElements[m_count];
    DS_SetRealZero(slot);
    DS_Assign(slot, value);
    ++m_count;
    return true;
}

bool CDS_List::Insert(int index, const RValue* value) {
    if (index < 0 || index > m_count) return true;
    if (m_count >= m_capacity && !Reserve(int64_t(m_count) + 16)) return false;
    if (index < m_count)
        std::memmove(static_cast<void*>(&m_pElements[index + 1]), &m_pElements[index],
                     sizeof(RValue) * size_t(m_count - index));
    ++m_count;
    // The slot's old bytes now live one place up: start from nothing.
    DS_SetRealZero(&m_pElements[index]);
    DS_WriteBarrier barrier(StoreContainer(value));
    DS_Assign(&m_pElements[index], value);
    return true;
}

bool CDS_List::Set(int index, const RValue* value, RValue* previous) {
    if (index < 0 || index >= DS_MAX_ELEMENTS) return false;
    if (index >= m_count) {
        if (index + 1 >= m_capacity && !Reserve(int64_t(index) + 1 + 16)) return false;
        m_count = index + 1;  // slots between read as real 0 (L1)
    }
    DS_WriteBarrier barrier(StoreContainer(value));
    RValue* slot = &m_pElements[index];
    if (previous != nullptr) DS_Assign(previous, slot);
    DS_Assign(slot, value);
    return true;
}

bool CDS_List::Replace(int index, const RValue* value) {
    if (index < 0 || index >= m_count) return false;
    DS_WriteBarrier barrier(StoreContainer(value));
    DS_Assign(&m_pElements[index], value);
    return true;
}

void CDS_List::Delete(int index) {
    if (index < 0 || index >= m_count) return;
    FREE_RValue(&m_pElements[index]);
    if (index < m_count - 1)
        std::memmove(static_cast<void*>(&m_pElements[index]), &m_pElements[index + 1],
                     sizeof(RValue) * size_t(m_count - 1 - index));
    --m_count;
    DS_SetRealZero(&m_pElements[m_count]);
}

int CDS_List::Find(const RValue* value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (DS_Compare(m_pElements[i], *value) == 0) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Sort and shuffle
// ---------------------------------------------------------------------------

namespace {

// Whether b must come before a: its comparison, in the sort's direction, is
// strictly "before". Incomparable pairs (-2) never move.
inline bool Before(const RValue& b, const RValue& a, int direction) {
    const int r = VXCompareVal(b, a, theprec, false);
    if (r == -2) return false;
    return r * direction < 0;
}

}  // namespace

void CDS_List::Sort(bool ascending) {
    const int direction = ascending ? 1 : -1;
    DS_StableMergeSort(m_pElements, m_count,
                       [direction](const RValue& b, const RValue& a) { return Before(b, a, direction); });
}

// Same draws as the array shuffle: a then b, each VXRandom(count), which
// always lies inside the list.
void CDS_List::Shuffle() { ShuffleCells(m_pElements, m_count); }

// ---------------------------------------------------------------------------
// Clear and copy
// ---------------------------------------------------------------------------

void CDS_List::ReleaseAll(bool honourMarks) {
    if (honourMarks) {
        DsCascade cascade;
        m_clearing = true;
        for (int32_t i = 0; i < m_count; ++i) {
            cascade.Visit(&m_pElements[i]);
            FREE_RValue(&m_pElements[i]);
        }
        if (m_pElements != nullptr)
            std::memset(static_cast<void*>(m_pElements), 0, sizeof(RValue) * size_t(m_capacity));
        m_count = 0;
        // The queued structures go now; a mark among them leading back here
        // finds this list still clearing and leaves it alone.
        cascade.Finish();
        m_clearing = false;
        return;
    }
    for (int32_t i = 0; i < m_count; ++i) FREE_RValue(&m_pElements[i]);
    if (m_pElements != nullptr) std::memset(static_cast<void*>(m_pElements), 0, sizeof(RValue) * size_t(m_capacity));
    m_count = 0;
}

void CDS_List::Clear() {
    if (m_clearing) return;  // a cascade came back here
    ReleaseAll(true);
    DS_DetachProxy(m_pProxy);
}

void CDS_List::Assign(const CDS_List* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    ReleaseAll(false);
    Reserve(source->m_capacity);
    if (source->m_pProxy != nullptr) Proxy();
    DS_WriteBarrier barrier(m_pProxy);
    for (int32_t i = 0; i < source->m_count; ++i) {
        DS_SetRealZero(&m_pElements[i]);
        DS_Assign(&m_pElements[i], &source->m_pElements[i]);
    }
    m_count = source->m_count;
}
