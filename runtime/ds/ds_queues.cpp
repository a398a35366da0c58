// Stacks, queues and priority queues (rules Q1-Q3 of ds_queues.h, D1-D5 of
// ds_value.h).
#include "runtime/ds/ds_queues.h"

#include <cstring>

#include "runtime/core/memory_manager.h"

namespace {

// The barrier container for storing `value` into a structure: its proxy,
// made first when the value is collectable.
template <class T>
VXObjectBase* ContainerFor(T* ds, const RValue* value) {
    // Proxy() creates the proxy on first need. A container that has held only plain numbers may
    // have none, and the barrier then gets null.
    if (DS_IsCollectable(value)) return ds->Proxy();
    return ds->m_pProxy;
}

// Resizes a slot array to exactly `count` slots; growth is zero (real 0).
bool ResizeExact(RValue** slots, int64_t count) {
    // Counts come in as 64 bits so that adding 16 can't overflow before this test; on false the
    // array is unchanged.
    if (!DS_CountFits(count)) return false;
    KV_SETLENGTH(slots, sizeof(RValue) * size_t(count));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stack
// ---------------------------------------------------------------------------

CDS_Stack::~CDS_Stack() { Clear(); }

bool CDS_Stack::Push(const RValue* value) {
    if (m_count >= m_capacity) {
        // Growth is by 16 slots, not by doubling: the first push makes 16 slots and the 17th makes
        // 32. A failed resize leaves count and capacity as they were.
        if (!ResizeExact(&m_pElements, int64_t(m_count) + 16)) return false;
        m_capacity = m_count + 16;
    }
    // The barrier object lives to the end of the function, so it spans the store below; the proxy
    // has to exist before it is built.
    DS_WriteBarrier barrier(ContainerFor(this, value));
    DS_Assign(&m_pElements[m_count], value);  // releases a value Pop left there
    ++m_count;
    return true;
}

RValue* CDS_Stack::Pop() {
    if (m_count == 0) return nullptr;
    // Only the count drops. The slot still owns its reference until PopInto moves it out, a later
    // Push overwrites it or Clear releases it.
    --m_count;
    return &m_pElements[m_count];
}

void CDS_Stack::PopInto(RValue* result) {
    RValue* slot = Pop();
    FREE_RValue(result);
    if (slot == nullptr) return;
    *result = *slot;  // the reference moves to the result
    // Overwritten without a release, since the result now owns the reference; otherwise the next
    // Push or Clear would release it a second time.
    DS_SetRealZero(slot);
}

void CDS_Stack::Clear() {
    // Popped slots above the count still hold their values' references.
    for (int32_t i = 0; i < m_capacity; ++i) FREE_RValue(&m_pElements[i]);
    KV_FREE(m_pElements);
    m_pElements = nullptr;
    m_count = 0;
    m_capacity = 0;
    // Storage and counters are already reset here, so the stack can be filled again after Clear
    // and will get a new proxy when it needs one.
    DS_DetachProxy(m_pProxy);
}

void CDS_Stack::Assign(const CDS_Stack* source) {
    // Without this test, assigning a stack to itself would clear the very elements it is about to
    // copy.
    if (source == this) return;
    Clear();
    if (source == nullptr) return;
    if (!ResizeExact(&m_pElements, source->m_capacity)) return;
    // The copy takes the source's capacity but only its live elements; values left above the
    // source's count by Pop are not copied, and those slots stay real 0.
    m_capacity = source->m_capacity;
    if (source->m_pProxy != nullptr) Proxy();
    DS_WriteBarrier barrier(m_pProxy);
    for (int32_t i = 0; i < source->m_count; ++i) DS_Assign(&m_pElements[i], &source->m_pElements[i]);
    m_count = source->m_count;
}

// ---------------------------------------------------------------------------
// Queue
// ---------------------------------------------------------------------------

CDS_Queue::~CDS_Queue() {
    Clear();
    // Clear keeps the queue's block for reuse, unlike the stack's Clear, so the destructor has to
    // free it.
    KV_FREE(m_pSlots);
    m_pSlots = nullptr;
}

// Shrinking does not release the slots cut off. Callers either grow the block or have just run
// Clear, which released every slot in use.
bool CDS_Queue::ResizeSlots(int64_t capacity) {
    if (!DS_CountFits(capacity)) return false;
    // The block becomes exactly `capacity` slots: kept slots keep what they
    // hold (undefined after a clear, Q2), growth is zero-filled (real 0).
    KV_SETLENGTH(&m_pSlots, sizeof(RValue) * size_t(capacity));
    m_capacity = int32_t(capacity);
    return true;
}

bool CDS_Queue::Enqueue(const RValue* value) {
    // After Clear the capacity is 0 although a block is still there, so the next Enqueue sets it
    // to 16 slots, even if it was larger before.
    if (m_tail >= m_capacity && !ResizeSlots(int64_t(m_tail) + 16)) return false;
    DS_WriteBarrier barrier(ContainerFor(this, value));
    DS_Assign(&m_pSlots[m_tail], value);
    ++m_tail;
    return true;
}

RValue* CDS_Queue::Dequeue() {
    if (m_head >= m_tail) return nullptr;
    const int32_t h = m_head++;
    // With 41 entries and h = 20, 20 >= 41 / 2 holds: entries 21 to 40 move to slots 0 to 19 and
    // the tail becomes 20. Slot 20, just handed out, is then the next one Enqueue overwrites. In
    // strict one-in, one-out use the 17th Dequeue (h = 16, tail 17) moves nothing and resets both
    // ends to 0, so the storage doesn't creep upwards.
    if (h >= 16 && h >= m_tail / 2) {
        // Q1: move the entries h + 1 .. tail - 1 to the front. Slot h lies
        // beyond the new tail, so the returned pointer stays valid.
        const int32_t live = m_tail - h - 1;
        for (int32_t i = 0; i < live; ++i) {
            RValue* from = &m_pSlots[h + 1 + i];
            FREE_RValue(&m_pSlots[i]);  // i < h: a slot already taken out
            m_pSlots[i] = *from;
            DS_SetRealZero(from);
        }
        m_tail = live;
        m_head = 0;
    }
    // Uses the saved h, as m_head may have been reset to 0 by the move.
    return &m_pSlots[h];
}

void CDS_Queue::DequeueInto(RValue* result) {
    RValue* slot = Dequeue();
    FREE_RValue(result);
    if (slot == nullptr) return;
    *result = *slot;  // the reference moves to the result
    DS_SetRealZero(slot);
}

void CDS_Queue::Clear() {
    // Runs over the whole capacity, not head to tail, because slots passed by a bare Dequeue may
    // still hold references.
    for (int32_t i = 0; i < m_capacity; ++i) FREE_RValue(&m_pSlots[i]);
    m_head = 0;
    m_tail = 0;
    m_capacity = 0;
    DS_DetachProxy(m_pProxy);
}

void CDS_Queue::Assign(const CDS_Queue* source) {
    if (source == this) return;
    Clear();
    if (source == nullptr) return;
    if (!ResizeSlots(source->m_capacity)) return;
    if (source->m_pProxy != nullptr) Proxy();
    DS_WriteBarrier barrier(m_pProxy);
    // Slots outside head to tail are copied too, so the source's head and tail can be taken over
    // unchanged.
    for (int32_t i = 0; i < source->m_capacity; ++i) DS_Assign(&m_pSlots[i], &source->m_pSlots[i]);
    m_tail = source->m_tail;
    m_head = source->m_head;
}

// ---------------------------------------------------------------------------
// Priority queue
// ---------------------------------------------------------------------------

CDS_Priority::~CDS_Priority() { Clear(); }

bool CDS_Priority::ResizeArrays(int64_t capacity) {
    if (!DS_CountFits(capacity)) return false;
    // Both arrays get the same size, and the one test above covers both, so these results need no
    // check.
    ResizeExact(&m_pValues, capacity);
    ResizeExact(&m_pPriorities, capacity);
    m_valueCapacity = int32_t(capacity);
    m_priorityCapacity = int32_t(capacity);
    return true;
}

bool CDS_Priority::Add(const RValue* value, const RValue* priority) {
    if (m_count >= m_valueCapacity && !ResizeArrays(int64_t(m_count) + 16)) return false;
    // One barrier serves both stores, so a proxy is made if either the value or the priority needs
    // the collector.
    VXObjectBase* container = (DS_IsCollectable(value) || DS_IsCollectable(priority)) ? Proxy() : m_pProxy;
    DS_WriteBarrier barrier(container);
    DS_Assign(&m_pValues[m_count], value);
    DS_Assign(&m_pPriorities[m_count], priority);
    ++m_count;
    return true;
}

namespace {

// A linear search for the first match. Values that can't be compared give -2, not 0, and so never
// match.
int FindValue(const RValue* values, int32_t count, const RValue* value) {
    for (int32_t i = 0; i < count; ++i)
        if (DS_Compare(values[i], *value) == 0) return i;
    return -1;
}

}  // namespace

void CDS_Priority::Change(const RValue* value, const RValue* priority) {
    const int i = FindValue(m_pValues, m_count, value);
    if (i < 0) return;
    VXObjectBase* container = (DS_IsCollectable(value) || DS_IsCollectable(priority)) ? Proxy() : m_pProxy;
    DS_WriteBarrier barrier(container);
    DS_Assign(&m_pPriorities[i], priority);
}

RValue* CDS_Priority::Find(const RValue* value) const {
    const int i = FindValue(m_pValues, m_count, value);
    // The pointer leads into the priority array itself, so an Add that resizes it or a removal can
    // invalidate it or change what it shows.
    return i < 0 ? nullptr : &m_pPriorities[i];
}

// Needs 0 <= i < m_count. Removing entry 1 of A, B, C, D leaves A, D, C.
void CDS_Priority::RemoveAt(int i) {
    FREE_RValue(&m_pValues[i]);
    FREE_RValue(&m_pPriorities[i]);
    const int32_t last = m_count - 1;
    if (i != last) {
        // Raw move: the references go with the entry.
        m_pValues[i] = m_pValues[last];
        m_pPriorities[i] = m_pPriorities[last];
    }
    // The last slot is reset without a release: its references have moved into the hole, or were
    // released above when i was the last entry.
    DS_SetRealZero(&m_pValues[last]);
    DS_SetRealZero(&m_pPriorities[last]);
    --m_count;
}

void CDS_Priority::Delete(const RValue* value) {
    const int i = FindValue(m_pValues, m_count, value);
    if (i >= 0) RemoveAt(i);
}

// For priorities 5, 3, 3, 7 the minimum is index 1, as the second 3 is not strictly below the
// first, and the maximum is index 3.
int CDS_Priority::Extreme(int sign) const {
    if (m_count == 0) return -1;
    int best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        const int r = DS_Compare(m_pPriorities[i], m_pPriorities[best]);
        // Strictly below (above) the candidate; -2 (not comparable) counts
        // as below, as the comparison's sign says.
        if (sign < 0 ? r < 0 : r > 0) best = i;
    }
    return best;
}

void CDS_Priority::DeleteExtreme(RValue* result, int sign) {
    FREE_RValue(result);
    DS_SetRealZero(result);
    const int i = Extreme(sign);
    if (i < 0) return;
    // The copy must come before RemoveAt, which releases the slot and may put another entry there.
    DS_Assign(result, &m_pValues[i]);
    RemoveAt(i);
}

void CDS_Priority::Clear() {
    for (int32_t i = 0; i < m_valueCapacity; ++i) FREE_RValue(&m_pValues[i]);
    for (int32_t i = 0; i < m_priorityCapacity; ++i) FREE_RValue(&m_pPriorities[i]);
    KV_FREE(m_pValues);
    KV_FREE(m_pPriorities);
    m_pValues = nullptr;
    m_pPriorities = nullptr;
    m_valueCapacity = 0;
    m_priorityCapacity = 0;
    m_count = 0;
    DS_DetachProxy(m_pProxy);
}

void CDS_Priority::Assign(const CDS_Priority* source) {
    if (source == this) return;
    Clear();
    if (source == nullptr) return;
    if (!ResizeArrays(source->m_valueCapacity)) return;
    if (source->m_pProxy != nullptr) Proxy();
    DS_WriteBarrier barrier(m_pProxy);
    // Entries keep their indices, so ties between equal priorities resolve as they do in the
    // source.
    for (int32_t i = 0; i < source->m_count; ++i) {
        DS_Assign(&m_pValues[i], &source->m_pValues[i]);
        DS_Assign(&m_pPriorities[i], &source->m_pPriorities[i]);
    }
    m_count = source->m_count;
}
