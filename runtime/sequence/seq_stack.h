#pragma once
// Where a walk over a sequence is: the stack of the sequences, tracks,
// keyframes and keys it is inside, and copies of it that name one occurrence
// of a key in one nesting of sequences. Also the loop modes that put a head
// back inside a sequence.
//
//  N1. Every push is matched by a pop on every path (CSeqStackPush), so the
//      stack is empty between elements; a pop on an empty stack does nothing.
//  N2. Two snapshots are equal only when their items are (the hash only
//      speeds the look-up up).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace sequences {

class CSequence;

// A growable array of pointers: capacity 1 when first pushed, doubling when
// full, held through the memory manager; it never shrinks.
struct CSeqStack {
    int32_t m_count = 0, m_capacity = 0;
    const void** m_pItems = nullptr;
    void push(const void* item) {
        if (m_count == m_capacity) Grow();
        m_pItems[m_count++] = item;
    }
    void pop() {
        if (m_count > 0) --m_count;
    }
    // Frees the storage (the stack must be empty).
    void release();
    void Grow();
};
extern CSeqStack g_SeqStack;

// Pushes onto g_SeqStack for the life of the scope (N1).
struct CSeqStackPush {
    explicit CSeqStackPush(const void* item) { g_SeqStack.push(item); }
    ~CSeqStackPush() { g_SeqStack.pop(); }
    CSeqStackPush(const CSeqStackPush&) = delete;
    CSeqStackPush& operator=(const CSeqStackPush&) = delete;
};

// A copy of the stack's items (N2).
struct CSeqStackSnapshot {
    std::vector<const void*> m_items;
    size_t m_hash = 0;
    CSeqStackSnapshot() = default;
    explicit CSeqStackSnapshot(const CSeqStack& stack);
    // The current stack with `extra` pushed on top (not pushed on the stack).
    CSeqStackSnapshot(const CSeqStack& stack, const void* extra);
    bool operator==(const CSeqStackSnapshot& other) const {
        return m_hash == other.m_hash && m_items == other.m_items;
    }
    bool operator<(const CSeqStackSnapshot& other) const { return m_items < other.m_items; }
};
struct CSeqStackSnapshotHash {
    size_t operator()(const CSeqStackSnapshot& s) const { return s.m_hash; }
};
// Whether `item` is on the stack (a sequence being entered twice).
bool SeqStackHolds(const void* item);

// x itself when m <= 0 or 0 <= x < m; otherwise x wrapped into [0, m).
float fwrap(float x, float m);

// Applies the sequence's loop mode to a head: play once clamps to
// [0, length], finishing (and wrapping) when the head was moving outward;
// loop wraps into [0, length); ping-pong reflects at both ends and leaves
// the direction +1 or -1 by the number of bounces. `finished` starts false;
// `wrapped` is only ever set. A null sequence changes nothing.
void HandleSequenceWrapping(const CSequence* sequence, float& head, float& direction, bool& finished, bool& wrapped);
// The loop mode applied to a position inside a nested or sprite sequence:
// 0 clamps to [0, length], 1 wraps when outside [0, length), 2 reflects
// |position| (setting *direction to -1 or +1 by the bounce parity when
// given); other modes leave it.
float ApplyLoopMode(int32_t loopMode, float position, float length, float* direction);

}  // namespace sequences
