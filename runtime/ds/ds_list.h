#pragma once
// CDS_List: the script list (ds_list), an ordered growable array of values
// addressed from 0. Value rules D1-D5 of ds_value.h.
//
//  L1. 0 <= m_count <= m_capacity. Slots m_count .. m_capacity - 1 hold the
//      real 0 (zero bytes): storage is zero-filled when it grows, a deleted
//      tail slot is cleared to real 0, and Clear zero-fills the storage.
//  L2. Add grows by 16 slots, or by an eighth of the capacity once that is
//      at least 17; Insert and Set grow to the new count + 16.
//  L3. Only Clear (and the destructor through it) takes the data-structure
//      lock; every other operation runs on the main thread without it.
#include <cstdint>

#include "runtime/ds/ds_value.h"

class CDS_List {
public:
    CDS_List() = default;
    // Clear (nested structures destroyed, D2), then the storage is freed.
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Appends a copy. False (nothing changed) when the list is at
    // DS_MAX_ELEMENTS.
    bool Add(const RValue* value);
    // Stores a copy at `index`, moving the elements from there up by one;
    // index = count appends. An index outside 0..count does nothing (true).
    // False when the list is full.
    bool Insert(int index, const RValue* value);
    // Assigns the value at `index`, growing the list to index + 1 when needed
    // (new slots read as real 0). `previous`, when given, first receives a
    // copy of the element as it was (real 0 for a new slot). False, changing
    // nothing, for a negative index or one at or above DS_MAX_ELEMENTS.
    bool Set(int index, const RValue* value, RValue* previous);
    // Releases the element and assigns the value; false outside the list.
    bool Replace(int index, const RValue* value);
    // Removes the element and closes the gap; nothing outside the list.
    void Delete(int index);
    // First index whose element compares equal (D4), -1 when none.
    int Find(const RValue* value) const;
    // The element (marks included, the caller may change them), or null
    // outside the list.
    RValue* GetValue(int index) const { return (index >= 0 && index < m_count) ? &m_pElements[index] : nullptr; }
    // Stable merge sort by DS_Compare times +1 (ascending) or -1; values
    // that do not compare (-2) keep their relative order. Elements move as
    // raw bytes.
    void Sort(bool ascending);
    // 8 x count exchanges of two positions drawn with VXRandom(count).
    void Shuffle();
    // Under the lock: destroys the structures marked values name (D2),
    // releases every element, zero-fills the storage (capacity kept), count
    // 0, proxy detached.
    void Clear();
    // Null: Clear. Otherwise a copy of the source, marks included (both lists
    // then name the same nested structures); the old elements are released
    // without destroying what they mark.
    void Assign(const CDS_List* source);
    int Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }

    // Text form (version 303). WriteToString hands out a new text that the
    // caller frees with MemoryManager::Free. ReadFromString: false when the
    // version is not accepted (list unchanged).
    void WriteToString(const char*& out);
    bool ReadFromString(const char* text, bool legacy);

    // Live elements 0 .. count - 1 for the collector.
    template <class F>
    void ForEachValue(F&& f) {
        for (int32_t i = 0; i < m_count; ++i) f(&m_pElements[i]);
    }
    DS_COLLECTOR_VISITS(m_pProxy)

    // Makes room for `count` slots (L1 zero fill); false beyond
    // DS_MAX_ELEMENTS. Used by the readers of the text form and JSON.
    bool Reserve(int64_t count);
    // The proxy (D3), made when missing.
    DS_GCProxy* Proxy() { return DS_EnsureProxy(m_pProxy, DS_TYPE_LIST, this); }

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_pElements = nullptr;   // owned, m_capacity slots
    DS_GCProxy* m_pProxy = nullptr;  // null until a collectable value arrives
    bool m_clearing = false;         // inside Clear (the cascade leaves it alone)

private:
    // The write barrier container for a store of `value`.
    VXObjectBase* StoreContainer(const RValue* value);
    // Releases every element and empties the storage (L1).
    void ReleaseAll(bool honourMarks);
};
