#pragma once
// The three small containers: CDS_Stack (last in, first out), CDS_Queue
// (first in, first out) and CDS_Priority (values with priorities, taken out
// by least or greatest priority). Value rules D1, D3-D5 of ds_value.h; none
// of them honours nesting marks. No lock: the built-ins run on the main
// thread.
//
//  Q1. Queue slots head .. tail - 1 are the entries. Enqueue writes at tail,
//      first growing the storage to tail + 16 slots when tail has reached
//      the capacity. Dequeue hands out slot head, sets it to real 0 and
//      advances head; then, when the old head h >= 16 and h >= tail / 2,
//      the entries move to slots 0.., the slots they left become real 0,
//      tail becomes the entry count and head 0.
//  Q2. Queue Clear releases every slot up to the capacity (they then read
//      as undefined), sets head, tail and capacity to 0 and keeps the
//      storage block, which the next enqueue resizes; slots that never held
//      a value read as real 0 (the storage is zero-filled when it grows).
//  Q3. Priority entry i is (values[i], priorities[i]); order is insertion
//      order except that every removal moves the last entry into the hole.
//      The extreme entry is the first whose priority compares strictly below
//      (minimum) or above (maximum) every earlier one: ties go to the lowest
//      index.
#include <cstdint>

#include "runtime/ds/ds_value.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    // Pushes a copy; false when the stack is at DS_MAX_ELEMENTS.
    bool Push(const RValue* value);
    // Removes the top and returns it (it stays in storage until the next
    // push; the caller copies it at once); null when empty.
    RValue* Pop();
    // Pop into `result` (released first): the value moves out and its slot
    // becomes real 0. Undefined when empty.
    void PopInto(RValue* result);
    RValue* Top() const { return m_count > 0 ? &m_pElements[m_count - 1] : nullptr; }
    bool Empty() const { return m_count == 0; }
    int Size() const { return m_count; }
    // Releases every element, frees the storage, detaches the proxy.
    void Clear();
    // Becomes a copy of the source (null: Clear).
    void Assign(const CDS_Stack* source);

    void WriteToString(const char*& out);
    bool ReadFromString(const char* text, bool legacy);

    template <class F>
    void ForEachValue(F&& f) {
        for (int32_t i = 0; i < m_count; ++i) f(&m_pElements[i]);
    }
    DS_COLLECTOR_VISITS(m_pProxy)
    DS_GCProxy* Proxy() { return DS_EnsureProxy(m_pProxy, DS_TYPE_STACK, this); }

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_pElements = nullptr;  // owned
    DS_GCProxy* m_pProxy = nullptr;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    // Q1; false when the queue would pass DS_MAX_ELEMENTS slots.
    bool Enqueue(const RValue* value);
    // The head slot (Q1), or null when empty. The slot stays valid until the
    // next enqueue; the caller copies it and sets it to real 0 (DequeueInto
    // does both).
    RValue* Dequeue();
    // Dequeue into `result` (released first): the entry is moved out, its
    // slot becomes real 0. Undefined when empty.
    void DequeueInto(RValue* result);
    RValue* Head() const { return m_head < m_tail ? &m_pSlots[m_head] : nullptr; }
    RValue* Tail() const { return m_head < m_tail ? &m_pSlots[m_tail - 1] : nullptr; }
    bool Empty() const { return m_head == m_tail; }
    int Size() const { return m_tail - m_head; }
    int GetSize() const { return Size(); }
    void Clear();  // Q2
    // Null: Clear. Otherwise tail, head, capacity and every slot copied.
    void Assign(const CDS_Queue* source);

    void WriteToString(const char*& out);
    bool ReadFromString(const char* text, bool legacy);

    template <class F>
    void ForEachValue(F&& f) {
        for (int32_t i = m_head; i < m_tail; ++i) f(&m_pSlots[i]);
    }
    DS_COLLECTOR_VISITS(m_pProxy)
    DS_GCProxy* Proxy() { return DS_EnsureProxy(m_pProxy, DS_TYPE_QUEUE, this); }
    // Resizes the slot storage to exactly `capacity` slots (growth reads as
    // real 0); false beyond DS_MAX_ELEMENTS. Head and tail are not touched.
    bool ResizeSlots(int64_t capacity);

    int32_t m_tail = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    RValue* m_pSlots = nullptr;  // owned; kept by Clear (Q2)
    DS_GCProxy* m_pProxy = nullptr;
};

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    // Appends (value, priority); false when full (DS_MAX_ELEMENTS).
    bool Add(const RValue* value, const RValue* priority);
    // The first entry whose value compares equal gets the new priority.
    void Change(const RValue* value, const RValue* priority);
    // The priority of the first entry whose value compares equal, or null.
    RValue* Find(const RValue* value) const;
    // Removes the first entry whose value compares equal (Q3).
    void Delete(const RValue* value);
    // `result` (released first) becomes the real 0, then, when not empty, a
    // copy of the extreme entry's value, which is removed (Q3).
    void DeleteMin(RValue* result) { DeleteExtreme(result, -1); }
    void DeleteMax(RValue* result) { DeleteExtreme(result, 1); }
    RValue* FindMin() const {
        int i = Extreme(-1);
        return i < 0 ? nullptr : &m_pValues[i];
    }
    RValue* FindMax() const {
        int i = Extreme(1);
        return i < 0 ? nullptr : &m_pValues[i];
    }
    bool Empty() const { return m_count == 0; }
    int Size() const { return m_count; }
    void Clear();
    void Assign(const CDS_Priority* source);

    void WriteToString(const char*& out);
    bool ReadFromString(const char* text, bool legacy);

    // Values 0 .. count - 1, then priorities 0 .. count - 1.
    template <class F>
    void ForEachValue(F&& f) {
        for (int32_t i = 0; i < m_count; ++i) f(&m_pValues[i]);
        for (int32_t i = 0; i < m_count; ++i) f(&m_pPriorities[i]);
    }
    DS_COLLECTOR_VISITS(m_pProxy)
    DS_GCProxy* Proxy() { return DS_EnsureProxy(m_pProxy, DS_TYPE_PRIORITY, this); }
    // Both arrays resized to exactly `capacity` entries (new ones real 0);
    // entries beyond it must be released by the caller. False beyond
    // DS_MAX_ELEMENTS.
    bool ResizeArrays(int64_t capacity);
    // Index of the extreme entry (Q3; sign -1 minimum, 1 maximum), -1 when
    // empty.
    int Extreme(int sign) const;

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    RValue* m_pValues = nullptr;  // owned
    int32_t m_priorityCapacity = 0;
    RValue* m_pPriorities = nullptr;  // owned
    DS_GCProxy* m_pProxy = nullptr;

private:
    void DeleteExtreme(RValue* result, int sign);
    // Removes entry i: both slots released, the last entry moved in.
    void RemoveAt(int i);
};
