#pragma once
// The table of sequences and the table of curves: slots holding collected
// objects as global roots of the collector; an object's index (m_index) is
// its slot.
//  T1. The count is the number of occupied slots.
//  T2. A new object takes the first empty slot; the table doubles (from 1)
//      when every slot is taken. A released slot is taken again.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/script/gc/gc_container.h"

namespace sequences {

template <class T>
class CObjectTable {
public:
    T* Get(int32_t index) const {
        return index >= 0 && size_t(index) < m_slots.size() ? m_slots[size_t(index)] : nullptr;
    }
    int32_t SlotCount() const { return int32_t(m_slots.size()); }
    int32_t Count() const { return m_count; }
    bool Holds(const T* object) const {
        return object != nullptr && std::find(m_slots.begin(), m_slots.end(), object) != m_slots.end();
    }

    // T2: false (nothing placed) when no slot is empty after the growth.
    bool PlaceNew(T* object) {
        if (m_count == int32_t(m_slots.size())) m_slots.resize(m_slots.empty() ? 1 : m_slots.size() * 2, nullptr);
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i] == nullptr) {
                Place(int32_t(i), object);
                return true;
            }
        return false;
    }
    // The object at a slot (a slot below SlotCount), its occupant released.
    void Place(int32_t slot, T* object) {
        if (T* old = m_slots[size_t(slot)]) Release(old);
        m_slots[size_t(slot)] = object;
        object->m_index = slot;
        ++m_count;
        AddGlobalObject(object);
    }
    // Empties the first slot that holds the object and releases its root;
    // false when no slot holds it.
    bool Release(const T* object) {
        if (object == nullptr) return false;
        for (T*& slot : m_slots)
            if (slot == object) {
                slot = nullptr;
                --m_count;
                RemoveGlobalObject(const_cast<T*>(object));
                return true;
            }
        return false;
    }
    // Exactly n slots: those cut off are released, new ones empty.
    void Resize(uint32_t n) {
        while (m_slots.size() > n) {
            if (T* object = m_slots.back()) {
                --m_count;
                RemoveGlobalObject(object);
            }
            m_slots.pop_back();
        }
        m_slots.resize(n, nullptr);
    }
    // Every root released, no slot left.
    void Clean() {
        for (T* object : m_slots)
            if (object != nullptr) RemoveGlobalObject(object);
        m_slots.clear();
        m_count = 0;
    }

private:
    std::vector<T*> m_slots;
    int32_t m_count = 0;
};

}  // namespace sequences
