/*
 * Maps variable slot numbers to value cells in an open-addressed table whose entries stay ordered
 * by distance from home. Insertion may first double the table and refill it through the same
 * insertion path, while deletion closes the gap it leaves, so no tombstones exist. Lookups rely on
 * that order to stop early. Cells are only pointed at here, never freed.
 */
#include "runtime/script/object/struct_vars_map.h"

#include <cassert>

#include "runtime/core/memory_manager.h"

StructVarsMap::StructVarsMap(int capacity) : m_numUsed(0), m_elements(nullptr) {
    assert(capacity >= 8 && (capacity & (capacity - 1)) == 0);
    Allocate(capacity);
}

StructVarsMap::~StructVarsMap() { KV_FREE(m_elements); }

void StructVarsMap::Allocate(int capacity) {
    m_curSize = capacity;
    m_curMask = capacity - 1;
    // The product is truncated: capacity 16 gives 9, so the table doubles when an insertion starts
    // with 10 entries.
    m_growThreshold = int32_t(capacity * 0.6);
    // KV_ALLOC clears, so every hash starts at 0 (empty).
    m_elements = static_cast<Entry*>(KV_ALLOC(sizeof(Entry) * size_t(capacity)));
}

void StructVarsMap::Grow() {
    Entry* old = m_elements;
    const int oldSize = m_curSize;
    Allocate(oldSize * 2);
    // Insert counts each entry again. The old count is below the doubled table's threshold, so
    // refilling cannot grow it a second time.
    m_numUsed = 0;
    for (int i = 0; i < oldSize; ++i)
        if (old[i].m_hash != 0) Insert(old[i].m_key, old[i].m_pValue);
    KV_FREE(old);
}

void StructVarsMap::Insert(int slot, RValue* cell) {
    Entry carried{cell, slot, HashOf(slot)};
    assert(carried.m_hash != 0 && "slot -1 is not a variable");
    if (carried.m_hash == 0) return;
    // Checked before the search for an existing key, so even replacing a cell can reallocate the
    // table and invalidate pointers from Entries().
    if (m_numUsed > m_growThreshold) Grow();

    const uint32_t mask = uint32_t(m_curMask);
    uint32_t i = carried.m_hash & mask;
    uint32_t dist = 0;
    while (m_elements[i].m_hash != 0) {
        const uint32_t resident = DistanceAt(i);
        if (resident < dist) {
            // The resident is closer to home than we are: it yields its place
            // and travels on (M3).
            Entry t = m_elements[i];
            m_elements[i] = carried;
            carried = t;
            // The displaced entry continues with its own distance, not that of the entry that took
            // its place.
            dist = resident;
        } else if (resident == dist && m_elements[i].m_hash == carried.m_hash && m_elements[i].m_key == carried.m_key) {
            m_elements[i].m_pValue = carried.m_pValue;
            return;
        }
        i = (i + 1) & mask;
        ++dist;
    }
    m_elements[i] = carried;
    ++m_numUsed;
}

bool StructVarsMap::DeleteCheckKey(int slot) {
    const uint32_t hash = HashOf(slot);
    if (hash == 0) return false;
    const uint32_t mask = uint32_t(m_curMask);
    uint32_t i = hash & mask;
    for (uint32_t dist = 0;; ++dist) {
        const Entry& e = m_elements[i];
        if (e.m_hash == 0 || DistanceAt(i) < dist) return false;
        if (e.m_hash == hash && e.m_key == slot) break;
        i = (i + 1) & mask;
    }
    // Shift the rest of the run back by one until an empty entry or an entry
    // that sits at its home.
    for (uint32_t next = (i + 1) & mask; m_elements[next].m_hash != 0 && DistanceAt(next) != 0;
         next = (next + 1) & mask) {
        // With capacity 8, slots 7 and 15 both have home 0 and sit at 0 and 1; deleting slot 7
        // moves slot 15 home to index 0.
        m_elements[i] = m_elements[next];
        i = next;
    }
    m_elements[i] = Entry{nullptr, 0, 0};
    --m_numUsed;
    return true;
}

void StructVarsMap::Clear() {
    m_numUsed = 0;
    if (m_curSize == 8) {
        for (int i = 0; i < 8; ++i) m_elements[i] = Entry{nullptr, 0, 0};
        return;
    }
    KV_FREE(m_elements);
    Allocate(8);
}
