#pragma once
// The variable map of a script object: variable slot number -> value cell.
//
// Open addressing with linear probing in Robin Hood order:
//  M1. Capacity is a power of two (8 when created); mask = capacity - 1.
//  M2. An entry holds the cell, the slot and hash = (slot + 1) & 0x7FFFFFFF;
//      hash 0 marks an empty entry, so slot -1 (and 0x7FFFFFFF) is never a key.
//  M3. An entry's distance is (index - (hash & mask)) & mask. Along a probe run
//      a lookup stops at an empty entry or at a resident closer to its home
//      than the distance searched so far.
//  M4. Insertion doubles the table when the count already exceeds the growth
//      threshold (4, then 60% of the capacity), so the table is never full.
//  M5. The map owns the cells it holds (they go back to the cell pool when the
//      object's variables are freed); removing an entry does not free its cell.
#include <cstdint>

struct RValue;

class StructVarsMap {
public:
    struct Entry {
        RValue* m_pValue;
        int32_t m_key;
        uint32_t m_hash;  // 0 = empty (M2)
    };
    static_assert(sizeof(Entry) == 16);

    explicit StructVarsMap(int capacity = 8);  // capacity: a power of two
    ~StructVarsMap();
    StructVarsMap(const StructVarsMap&) = delete;
    StructVarsMap& operator=(const StructVarsMap&) = delete;

    static uint32_t HashOf(int slot) { return (uint32_t(slot) + 1u) & 0x7FFFFFFFu; }
    // The capacity (M1) that takes `count` entries without growing (M4),
    // at most kMaxPresized.
    static int CapacityFor(int count) {
        int capacity = 8;
        while (capacity < kMaxPresized && int32_t(capacity * 0.6) < count - 1) capacity *= 2;
        return capacity;
    }
    static constexpr int kMaxPresized = 512;

    // The cell of a slot, or null.
    RValue* Find(int slot) const {
        const uint32_t hash = HashOf(slot);
        if (hash == 0) return nullptr;
        uint32_t i = hash & uint32_t(m_curMask);
        for (uint32_t dist = 0;; ++dist) {
            const Entry& e = m_elements[i];
            if (e.m_hash == 0) return nullptr;
            if (e.m_hash == hash && e.m_key == slot) return e.m_pValue;
            if (DistanceAt(i) < dist) return nullptr;
            i = (i + 1) & uint32_t(m_curMask);
        }
    }

    // Inserts the cell under the slot; an existing entry of the slot gets the
    // new cell (the old cell is the caller's). Slot -1 is refused.
    void Insert(int slot, RValue* cell);
    // The cell of a slot; when there is none, make() gives one, which is
    // inserted (in one probe run: the map is as Find then Insert leave it).
    // Slot -1 gives null.
    template <typename Make>
    RValue* FindOrInsert(int slot, Make&& make) {
        const uint32_t hash = HashOf(slot);
        if (hash == 0) return nullptr;
        if (m_numUsed <= m_growThreshold) {
            // No growth before the insert: the probe that misses stops where
            // the insert would place the cell (M3), so it goes there.
            const uint32_t mask = uint32_t(m_curMask);
            uint32_t i = hash & mask;
            for (uint32_t dist = 0;; ++dist) {
                const Entry& e = m_elements[i];
                if (e.m_hash == 0) {
                    RValue* cell = make();
                    m_elements[i] = Entry{cell, slot, hash};
                    ++m_numUsed;
                    return cell;
                }
                if (e.m_hash == hash && e.m_key == slot) return e.m_pValue;
                if (DistanceAt(i) < dist) break;
                i = (i + 1) & mask;
            }
        } else if (RValue* cell = Find(slot)) {
            return cell;
        }
        RValue* cell = make();
        Insert(slot, cell);
        return cell;
    }
    // Removes the entry of the slot; false when absent. The cell is the caller's.
    bool DeleteCheckKey(int slot);
    // Removes every entry and brings the table back to 8 entries.
    void Clear();

    int Capacity() const { return m_curSize; }
    int Count() const { return m_numUsed; }
    // Entries in index order; skip those with m_hash == 0.
    const Entry* Entries() const { return m_elements; }

    template <typename F>
    void ForEach(F&& f) const {
        for (int i = 0; i < m_curSize; ++i)
            if (m_elements[i].m_hash != 0) f(m_elements[i].m_key, m_elements[i].m_pValue);
    }

private:
    uint32_t DistanceAt(uint32_t i) const {
        return (i - (m_elements[i].m_hash & uint32_t(m_curMask))) & uint32_t(m_curMask);
    }
    void Allocate(int capacity);
    void Grow();

    int32_t m_curSize;        // capacity
    int32_t m_numUsed;        // occupied entries
    int32_t m_curMask;        // capacity - 1
    int32_t m_growThreshold;  // 60% of capacity (4 for 8)
    Entry* m_elements;
};
