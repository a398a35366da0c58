#pragma once
// CHashMap<Key, Value, N>: open-addressing map with linear probing and Robin
// Hood placement, used for nearly every lookup table of the runtime. Keys and
// values live inline in one slot array; no lock (owners guard their maps).
//
// Invariants:
//  1. The capacity is a power of two (2^N at construction); mask = capacity - 1.
//  2. A slot is empty exactly when its stored hash is 0. A stored hash is the
//     key's hash with bit 31 cleared; a key whose hash comes out 0 that way is
//     stored as 1, so every key can be stored.
//  3. Probe distance of a resident = (slot + capacity - (stored hash & mask)) & mask.
//     Robin Hood order: walking from a key's home slot, every resident met
//     before the key has a probe distance >= the number of steps taken. So a
//     lookup may stop at the first resident that is "richer" than itself.
//  4. No two elements have equal keys. Every lookup and delete compares the
//     stored hash first and then the key (CHashMapCompareKeys); a matching
//     hash alone never identifies an element.
//  5. Insert rebuilds at twice the capacity, before placing, when the count is
//     above int(0.6 * capacity), or above int(0.4 * capacity) once a probe run
//     longer than 16 was seen. Delete never shrinks (only Shrink does).
//
// Keys and values must be trivially copyable: slots are zeroed memory moved
// bitwise. Text keys (char*, const char*) are stored as pointers, not copied;
// the owner keeps the text alive and may free it in the delete callback.
//
// Key hashing is overloadable: an owner of a key type declares
// CHashMapCalculateHash(Key) and CHashMapCompareKeys(Key, Key) beside the type
// (found by argument-dependent lookup).
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "runtime/core/digest.h"
#include "runtime/core/memory_manager.h"

// ---- key hashes (32-bit, wrap-around) ----
inline uint32_t CHashMapCalculateHash(int32_t key) { return uint32_t(key) * 0x9E3779B1u + 1u; }
inline uint32_t CHashMapCalculateHash(uint32_t key) { return key * 0x9E3779B1u + 1u; }
// 64-bit keys (an object's event key: type << 32 | subtype).
inline uint32_t CHashMapCalculateHash(uint64_t key) { return uint32_t((key * 0x9E3779B97F4A7C55ull) >> 32) + 1u; }
inline uint32_t CHashMapCalculateHash(int64_t key) { return CHashMapCalculateHash(uint64_t(key)); }
// Pointers in general (script function pointers, cache keys).
inline uint32_t CHashMapCalculateHash(const void* p) { return uint32_t(uintptr_t(p) >> 8) + 1u; }
template <class T>
inline uint32_t CHashMapCalculateHash(T* p) {
    return CHashMapCalculateHash(static_cast<const void*>(p));
}
// Bytecode addresses.
inline uint32_t CHashMapCalculateHash(unsigned char* p) { return uint32_t(uintptr_t(p)) + 1u; }
// Script objects.
class VXObjectBase;
inline uint32_t CHashMapCalculateHash(VXObjectBase* p) { return uint32_t((uintptr_t(p) >> 6) * 7u) + 1u; }
// Zero-terminated texts: MurmurHash3 (seed 0) of the bytes; null hashes as "".
inline uint32_t CHashMapCalculateHash(const char* text) {
    return text ? murmurhash(text, int(std::strlen(text)), 0) : murmurhash("", 0, 0);
}
inline uint32_t CHashMapCalculateHash(char* text) { return CHashMapCalculateHash(static_cast<const char*>(text)); }

// ---- key equality ----
template <class K>
inline bool CHashMapCompareKeys(const K& a, const K& b) {
    return a == b;
}
// Texts compare by content; null equals only null.
inline bool CHashMapCompareKeys(const char* a, const char* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return std::strcmp(a, b) == 0;
}
inline bool CHashMapCompareKeys(char* a, char* b) {
    return CHashMapCompareKeys(static_cast<const char*>(a), static_cast<const char*>(b));
}

// One slot: value, key, stored hash (0 = empty).
template <class Key, class Value>
struct CHashMapElement {
    Value v;
    Key k;
    uint32_t hash;
};

template <class Key, class Value, int N = 3>
class CHashMap {
    static_assert(N >= 0 && N < 31, "initial capacity is 2^N slots");
    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>, "slots are moved bitwise");

public:
    using Element = CHashMapElement<Key, Value>;
    // Called just before an element is overwritten by Insert or removed by a
    // delete, so that the owner can release what it holds.
    using DeleteFunc = void (*)(Key* key, Value* value);

    CHashMap() { Allocate(1 << N); }
    ~CHashMap() { MemoryManager::Free(m_elements); }
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    void SetDeleteCallback(DeleteFunc f) { m_deleteFunc = f; }
    int GetCount() const { return m_numUsed; }
    int GetCapacity() const { return m_curSize; }
    int GetLongestProbe() const { return m_longestProbe; }

    // Adds the pair, or replaces the value (and key pointer) of an equal key.
    void Insert(Key key, Value value) {
        if (m_numUsed > m_growThreshold || (m_longestProbe > 16 && m_numUsed > m_shrinkThreshold)) Grow();
        Place(Element{value, key, StoredHash(key)}, true);
    }

    // Slot index of the element with an equal key, or -1.
    int FindPositionCheckKey(const Key& key) const {
        const uint32_t h = StoredHash(key);
        uint32_t slot = h & m_curMask;
        for (int probes = 0;; ++probes) {
            const Element& e = m_elements[slot];
            if (e.hash == 0) return -1;
            if (e.hash == h && CHashMapCompareKeys(e.k, key)) return int(slot);
            if (ProbeDistance(e.hash, slot) < probes) return -1;
            slot = (slot + 1) & m_curMask;
        }
    }
    // Kept for callers that trusted the hash alone; it compares keys too (4.).
    int FindPosition(const Key& key) const { return FindPositionCheckKey(key); }

    // Pointer to the stored value, or null; valid until the next Insert/Delete.
    Value* Find(const Key& key) {
        int pos = FindPositionCheckKey(key);
        return pos < 0 ? nullptr : &m_elements[pos].v;
    }
    bool Find(const Key& key, Value& out) const {
        int pos = FindPositionCheckKey(key);
        if (pos < 0) return false;
        out = m_elements[pos].v;
        return true;
    }

    // Removes the element with an equal key; false when there is none.
    bool DeleteCheckKey(const Key& key) {
        int pos = FindPositionCheckKey(key);
        if (pos < 0) return false;
        RemoveAt(pos);
        return true;
    }
    // Same as DeleteCheckKey: removing by hash alone could drop another key.
    bool Delete(const Key& key) { return DeleteCheckKey(key); }

    // Doubles the capacity and re-inserts every element (no callbacks).
    void Grow() { Rebuild(m_curSize * 2); }
    // One rebuild to the capacity that doubling would reach before `count`
    // elements fit under the grow threshold (none when they already fit).
    void Reserve(int count) {
        int capacity = m_curSize;
        while (int(float(capacity) * 0.6f) < count) capacity *= 2;
        if (capacity != m_curSize) Rebuild(capacity);
    }
    // Becomes a copy of `other`'s elements (slots copied as they are; the
    // delete callback stays this map's and is not called for the old ones).
    void AssignFrom(const CHashMap& other) {
        if (&other == this) return;
        if (m_curSize != other.m_curSize) {
            MemoryManager::Free(m_elements);
            Allocate(other.m_curSize);
        }
        std::memcpy(static_cast<void*>(m_elements), other.m_elements, sizeof(Element) * size_t(m_curSize));
        m_numUsed = other.m_numUsed;
        m_longestProbe = other.m_longestProbe;
    }
    // Removes every element, keeping the capacity (no callbacks).
    void Clear() {
        std::memset(static_cast<void*>(m_elements), 0, sizeof(Element) * size_t(m_curSize));
        m_numUsed = 0;
        m_longestProbe = 0;
    }
    // Rebuilds at the smallest power of two above count * 5 / 3 (at least
    // 2^N) when that is below the capacity.
    void Shrink() {
        int target = 1;
        while (target <= m_numUsed * 5 / 3) target *= 2;
        if (target < (1 << N)) target = 1 << N;
        if (target < m_curSize) Rebuild(target);
    }

    // Slot access for owners that walk the table; a slot is used when its
    // stored hash is not 0.
    const Element& GetElement(int pos) const { return m_elements[pos]; }
    Element& GetElement(int pos) { return m_elements[pos]; }

    // Iteration over the used slots in slot order.
    template <class E>
    class IteratorT {
    public:
        IteratorT(E* p, E* end) : m_p(p), m_end(end) { Skip(); }
        E& operator*() const { return *m_p; }
        E* operator->() const { return m_p; }
        IteratorT& operator++() {
            ++m_p;
            Skip();
            return *this;
        }
        bool operator!=(const IteratorT& o) const { return m_p != o.m_p; }
        bool operator==(const IteratorT& o) const { return m_p == o.m_p; }

    private:
        void Skip() {
            while (m_p != m_end && m_p->hash == 0) ++m_p;
        }
        E* m_p;
        E* m_end;
    };
    using iterator = IteratorT<Element>;
    using const_iterator = IteratorT<const Element>;
    iterator begin() { return iterator(m_elements, m_elements + m_curSize); }
    iterator end() { return iterator(m_elements + m_curSize, m_elements + m_curSize); }
    const_iterator begin() const { return const_iterator(m_elements, m_elements + m_curSize); }
    const_iterator end() const { return const_iterator(m_elements + m_curSize, m_elements + m_curSize); }

private:
    static uint32_t StoredHash(const Key& key) {
        uint32_t h = CHashMapCalculateHash(key) & 0x7FFFFFFFu;
        return h ? h : 1u;
    }
    int ProbeDistance(uint32_t hash, uint32_t slot) const {
        return int((slot + uint32_t(m_curSize) - (hash & m_curMask)) & m_curMask);
    }

    void Allocate(int capacity) {
        m_curSize = capacity;
        m_curMask = uint32_t(capacity - 1);
        m_growThreshold = int(float(capacity) * 0.6f);
        m_shrinkThreshold = int(float(capacity) * 0.4f);
        m_elements = static_cast<Element*>(KV_ALLOC(sizeof(Element) * size_t(capacity)));
        m_numUsed = 0;
        m_longestProbe = 0;
    }

    void Rebuild(int capacity) {
        Element* old = m_elements;
        int oldSize = m_curSize;
        Allocate(capacity);
        for (int i = 0; i < oldSize; ++i)
            if (old[i].hash != 0) Place(old[i], false);
        MemoryManager::Free(old);
    }

    // Robin Hood placement of one element. `mayExist` is false while
    // re-inserting elements already known to be unique.
    void Place(Element carried, bool mayExist) {
        ++m_numUsed;
        uint32_t slot = carried.hash & m_curMask;
        int distance = 0, steps = 0;
        for (;;) {
            Element& e = m_elements[slot];
            if (e.hash == 0) {
                e = carried;
                break;
            }
            // Only the caller's own element can meet an equal key (4.).
            if (mayExist && e.hash == carried.hash && CHashMapCompareKeys(e.k, carried.k)) {
                if (m_deleteFunc) m_deleteFunc(&e.k, &e.v);
                e = carried;
                --m_numUsed;
                break;
            }
            int resident = ProbeDistance(e.hash, slot);
            if (resident < distance) {
                std::swap(e, carried);
                distance = resident;
                mayExist = false;
            }
            slot = (slot + 1) & m_curMask;
            ++distance;
            ++steps;
        }
        if (steps > m_longestProbe) m_longestProbe = steps;
    }

    // Callback, then backward shift of the rest of the probe run.
    void RemoveAt(int pos) {
        uint32_t cur = uint32_t(pos);
        if (m_deleteFunc) m_deleteFunc(&m_elements[cur].k, &m_elements[cur].v);
        for (int moved = 0; moved < m_curSize; ++moved) {
            uint32_t next = (cur + 1) & m_curMask;
            const Element& n = m_elements[next];
            if (n.hash == 0 || ProbeDistance(n.hash, next) == 0) break;
            m_elements[cur] = n;
            cur = next;
        }
        std::memset(static_cast<void*>(&m_elements[cur]), 0, sizeof(Element));
        --m_numUsed;
    }

    int m_curSize = 0;              // capacity, a power of two
    int m_numUsed = 0;              // stored elements
    uint32_t m_curMask = 0;         // capacity - 1
    int m_growThreshold = 0;        // int(0.6 * capacity)
    Element* m_elements = nullptr;  // owned, zeroed on allocation
    DeleteFunc m_deleteFunc = nullptr;
    int m_longestProbe = 0;     // longest probe run since the last rebuild
    int m_shrinkThreshold = 0;  // int(0.4 * capacity): early rebuild after long probes
};
