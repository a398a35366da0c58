/*
 * Defines the generation table and the growth and teardown of a free batch's two lists, one of
 * values to release and one of array proxies to delete. Appending only records pointers, and
 * ReleaseStorage leaves both lists empty and ready to grow again from zero.
 */
#include "runtime/script/gc_standin.h"

#include "runtime/core/memory_manager.h"

CGCGeneration g_GCGens[GC_NUM_GENERATIONS];
int g_NewObjGCgen = 0;

namespace {
// Capacity doubling from 1.
int NextCapacity(int capacity) { return capacity == 0 ? 1 : capacity * 2; }
}  // namespace

void GCContext::AddRValToDecRef(RValue* value, bool returnCell) {
    // Both lists share one capacity and must grow together: 0, 1, 2, 4, so the third value
    // triggers the step to 4.
    if (m_numDecRef == m_decRefCapacity) {
        m_decRefCapacity = NextCapacity(m_decRefCapacity);
        m_ppDecRef = static_cast<RValue**>(
            KV_REALLOC(m_ppDecRef, sizeof(RValue*) * size_t(m_decRefCapacity)));
        m_pReturnCell = static_cast<uint8_t*>(KV_REALLOC(m_pReturnCell, size_t(m_decRefCapacity)));
    }
    m_ppDecRef[m_numDecRef] = value;
    m_pReturnCell[m_numDecRef] = returnCell ? 1 : 0;
    ++m_numDecRef;
}

void GCContext::AddArrayToFree(GCArrayThing* proxy) {
    if (m_numArrays == m_arrayCapacity) {
        m_arrayCapacity = NextCapacity(m_arrayCapacity);
        m_ppArrays = static_cast<GCArrayThing**>(
            KV_REALLOC(m_ppArrays, sizeof(GCArrayThing*) * size_t(m_arrayCapacity)));
    }
    m_ppArrays[m_numArrays++] = proxy;
}

void GCContext::ReleaseStorage() {
    KV_FREE(m_ppDecRef);
    KV_FREE(m_pReturnCell);
    KV_FREE(m_ppArrays);
    m_ppDecRef = nullptr;
    m_pReturnCell = nullptr;
    m_ppArrays = nullptr;
    // The zero capacities make the next append allocate again instead of writing through the null
    // pointers.
    m_decRefCapacity = m_numDecRef = m_arrayCapacity = m_numArrays = 0;
}
