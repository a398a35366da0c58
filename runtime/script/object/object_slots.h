#pragma once
// The table of object slots. Every live script object holds one slot; the
// collector uses the slot number as the object's bit in its mark map and
// scans the table to sweep.
//
//  S1. Slots are handed out from a stack of free ranges (first, last): the
//      top range gives its first slot. A released slot is pushed as the range
//      (slot, slot), so the slot released last is reused first.
//  S2. A candidate from the stack whose entry is already used is skipped; when
//      the stack is empty the table is scanned from the search start.
//  S3. A full table grows to (capacity * 3 + 3) / 2 and pushes the new slots
//      as one range.
//  S4. m_pUsedBits has one bit per slot, set while the slot is used.
//  S5. Main thread only (the collector and its write barrier assume it).
#include <cstdint>
#include <cstring>

#include "runtime/core/memory_manager.h"

// Taking a slot belongs to the main thread: off it the thread-safety message
// is printed and the allocation goes on.
void SlotTableThreadCheck();

template <typename T>
class VXSlot {
public:
    void Init(int capacity) {
        m_capacity = capacity;
        m_count = 0;
        m_searchStart = 0;
        m_ppSlots = static_cast<T**>(KV_ALLOC(sizeof(T*) * size_t(capacity)));
        m_rangeCapacity = capacity < 2 ? 2 : capacity;
        m_pFreeRanges = static_cast<uint32_t*>(KV_ALLOC(sizeof(uint32_t) * size_t(m_rangeCapacity)));
        m_numRangeWords = 0;
        PushRange(0, uint32_t(capacity - 1));
        m_numBitWords = (capacity + 31) / 32;
        m_pUsedBits = static_cast<uint32_t*>(KV_ALLOC(sizeof(uint32_t) * size_t(m_numBitWords)));
    }

    void Finalize() {
        KV_FREE(m_ppSlots);
        KV_FREE(m_pFreeRanges);
        KV_FREE(m_pUsedBits);
        m_ppSlots = nullptr;
        m_pFreeRanges = nullptr;
        m_pUsedBits = nullptr;
        m_capacity = m_count = m_searchStart = m_numRangeWords = m_rangeCapacity = m_numBitWords = 0;
    }

    // Stores the object in a free slot and returns the slot (S1-S3).
    int allocSlot(T* object) {
        SlotTableThreadCheck();
        if (m_count == m_capacity) Grow();
        int slot = -1;
        while (m_numRangeWords > 0) {
            uint32_t* top = &m_pFreeRanges[m_numRangeWords - 2];
            const int candidate = int(top[0]);
            if (top[0] < top[1])
                ++top[0];
            else
                m_numRangeWords -= 2;
            if (candidate < m_capacity && m_ppSlots[candidate] == nullptr) {
                slot = candidate;
                break;
            }
        }
        if (slot < 0) {
            int i = (m_searchStart >= 0 && m_searchStart < m_capacity) ? m_searchStart : 0;
            for (int n = 0; n < m_capacity; ++n, i = (i + 1 == m_capacity) ? 0 : i + 1) {
                if (m_ppSlots[i] == nullptr) {
                    slot = i;
                    break;
                }
            }
        }
        // A table with count < capacity always has an empty entry.
        m_ppSlots[slot] = object;
        m_searchStart = slot;
        m_pUsedBits[slot >> 5] |= 1u << (slot & 31);
        ++m_count;
        return slot;
    }

    // Empties a used slot and makes it the next one handed out (S1).
    void freeSlot(int slot) {
        if (slot < 0 || slot >= m_capacity || m_ppSlots[slot] == nullptr) return;
        m_ppSlots[slot] = nullptr;
        PushRange(uint32_t(slot), uint32_t(slot));
        if (slot < m_searchStart) m_searchStart = slot;
        m_pUsedBits[slot >> 5] &= ~(1u << (slot & 31));
        --m_count;
    }

    // Empties the used slots `bits` of the 32 from `base` (a multiple of 32)
    // at once, as freeing them one at a time from the highest would: each
    // run of neighbouring slots is pushed as one range, the lowest last (S1).
    void FreeSlotsOfWord(int base, uint32_t bits) {
        bits &= m_pUsedBits[base >> 5];
        if (bits == 0) return;
        m_pUsedBits[base >> 5] &= ~bits;
        m_count -= __builtin_popcount(bits);
        const int first = base + __builtin_ctz(bits);
        if (first < m_searchStart) m_searchStart = first;
        while (bits != 0) {
            const int hi = 31 - __builtin_clz(bits);                                   // highest bit of the top run
            const uint32_t below = ~bits & ((hi == 31 ? 0u : (1u << (hi + 1))) - 1u);  // free bits under it
            const int lo = below == 0 ? 0 : 32 - __builtin_clz(below);
            for (int i = lo; i <= hi; ++i) m_ppSlots[base + i] = nullptr;
            PushRange(uint32_t(base + lo), uint32_t(base + hi));
            bits &= lo == 0 ? 0u : (1u << lo) - 1u;
        }
    }

    T* Get(int slot) const { return (slot >= 0 && slot < m_capacity) ? m_ppSlots[slot] : nullptr; }
    bool IsUsed(int slot) const {
        return slot >= 0 && slot < m_capacity && (m_pUsedBits[slot >> 5] >> (slot & 31)) & 1u;
    }
    int Capacity() const { return m_capacity; }
    int Count() const { return m_count; }

    // Fields are public for the collector, which compacts the table in place.
    T** m_ppSlots;
    int m_capacity;
    int m_count;
    int m_searchStart;        // the slot handed out last (or a lower freed one)
    uint32_t* m_pFreeRanges;  // pairs (first, last)
    int m_numRangeWords;      // 32-bit numbers on the range stack (2 per range)
    int m_rangeCapacity;      // room on the range stack, in numbers
    uint32_t* m_pUsedBits;    // S4
    int m_numBitWords;

private:
    void PushRange(uint32_t first, uint32_t last) {
        if (m_numRangeWords + 2 > m_rangeCapacity) {
            // Every released slot pushes a pair, so the stack may outgrow the
            // slot count: it has its own capacity.
            const int newCap = m_rangeCapacity * 2;
            m_pFreeRanges = static_cast<uint32_t*>(KV_REALLOC(m_pFreeRanges, sizeof(uint32_t) * size_t(newCap)));
            m_rangeCapacity = newCap;
        }
        m_pFreeRanges[m_numRangeWords++] = first;
        m_pFreeRanges[m_numRangeWords++] = last;
    }

    void Grow() {
        const int oldCap = m_capacity;
        const int newCap = (oldCap * 3 + 3) / 2;
        m_ppSlots = static_cast<T**>(KV_REALLOC(m_ppSlots, sizeof(T*) * size_t(newCap)));
        std::memset(m_ppSlots + oldCap, 0, sizeof(T*) * size_t(newCap - oldCap));
        if (m_rangeCapacity < newCap) {
            m_pFreeRanges = static_cast<uint32_t*>(KV_REALLOC(m_pFreeRanges, sizeof(uint32_t) * size_t(newCap)));
            m_rangeCapacity = newCap;
        }
        PushRange(uint32_t(oldCap), uint32_t(newCap - 1));
        const int newWords = (newCap + 31) / 32;
        if (newWords > m_numBitWords) {
            m_pUsedBits = static_cast<uint32_t*>(KV_REALLOC(m_pUsedBits, sizeof(uint32_t) * size_t(newWords)));
            std::memset(m_pUsedBits + m_numBitWords, 0, sizeof(uint32_t) * size_t(newWords - m_numBitWords));
            m_numBitWords = newWords;
        }
        m_capacity = newCap;
    }
};
