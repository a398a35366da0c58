// The nesting stack, its snapshots and the loop modes (see seq_stack.h).
#include "runtime/sequence/seq_stack.h"

#include <cmath>

#include "runtime/core/memory_manager.h"
#include "runtime/sequence/sequence.h"

namespace sequences {

CSeqStack g_SeqStack;

// Capacities run 1, 2, 4, 8 and so on. The block may move, so a pointer into m_pItems does not
// outlive a push.
void CSeqStack::Grow() {
    const int32_t capacity = m_capacity == 0 ? 1 : m_capacity * 2;
    m_pItems = static_cast<const void**>(KV_REALLOC(m_pItems, size_t(capacity) * sizeof(void*)));
    m_capacity = capacity;
}

// Zeroing the capacity as well makes the next push allocate again instead of writing through the
// null pointer.
void CSeqStack::release() {
    KV_FREE(m_pItems);
    m_pItems = nullptr;
    m_count = m_capacity = 0;
}

namespace {
// 0 for no items; else the exclusive-or over item j of its low 32 bits v as
// (v >> s) | (v << (31 - s)), s = (j + 7) mod 32; the top bit cleared.
size_t HashItems(const std::vector<const void*>& items) {
    uint32_t h = 0;
    for (size_t j = 0; j < items.size(); ++j) {
        const auto v = uint32_t(reinterpret_cast<uintptr_t>(items[j]));
        // Both s and 31 - s stay within 0 to 31, so neither shift reaches the undefined count of
        // 32. Item 0 shifts right by 7 and left by 24; the counts change with the position, so the
        // same items in another order usually hash differently.
        const uint32_t s = uint32_t(j + 7) % 32;
        h ^= (v >> s) | (v << (31 - s));
    }
    return h & 0x7FFFFFFFu;
}
}  // namespace

CSeqStackSnapshot::CSeqStackSnapshot(const CSeqStack& stack)
    : m_items(stack.m_pItems, stack.m_pItems + stack.m_count), m_hash(HashItems(m_items)) {}

// Yields the same items and hash as a snapshot taken after really pushing `extra`, so the two
// compare equal.
CSeqStackSnapshot::CSeqStackSnapshot(const CSeqStack& stack, const void* extra) {
    m_items.reserve(size_t(stack.m_count) + 1);
    m_items.assign(stack.m_pItems, stack.m_pItems + stack.m_count);
    m_items.push_back(extra);
    m_hash = HashItems(m_items);
}

bool SeqStackHolds(const void* item) {
    for (int32_t i = 0; i < g_SeqStack.m_count; ++i)
        if (g_SeqStack.m_pItems[i] == item) return true;
    return false;
}

float fwrap(float x, float m) {
    if (m <= 0 || (x >= 0 && x < m)) return x;
    // The inner fmod keeps the sign of x; adding m lifts a negative remainder, and the outer fmod
    // brings the others back below m. With m = 10, x = -3 goes -3, 7, 7 and x = 23 goes 3, 13, 3.
    return std::fmod(std::fmod(x, m) + m, m);
}

namespace {
// Ping-pong: |head| reflected by the parity of its bounces.
float Reflect(float head, float length, float* direction) {
    // Callers make sure length is above 0, as it is a divisor. With length 10, head 13 has one
    // bounce and gives 7 going backward, 25 has two and gives 5 going forward, -3 has none and
    // gives 3 going forward.
    const float a = std::fabs(head);
    const double bounces = std::trunc(double(a) / double(length));
    const bool odd = std::fmod(bounces, 2.0) != 0;
    const float r = fwrap(a, length);
    if (direction) *direction = odd ? -1.0f : 1.0f;
    return odd ? length - r : r;
}
}  // namespace

void HandleSequenceWrapping(const CSequence* sequence, float& head, float& direction, bool& finished, bool& wrapped) {
    finished = false;
    if (sequence == nullptr) return;
    const float length = sequence->m_length;
    switch (sequence->m_loopMode) {
    case eSLM_Clamp:
        if (head <= 0) {
            head = 0;
            // A head at 0 that moves forward is only starting, so it does not finish here.
            if (direction < 0) finished = wrapped = true;
        } else if (head >= length) {
            head = length;
            if (direction > 0) finished = wrapped = true;
        }
        break;
    case eSLM_Loop:
        if (head < 0 || head >= length) {
            head = fwrap(head, length);
            wrapped = true;
        }
        break;
    case eSLM_PingPong:
        if ((head < 0 || head >= length) && length > 0) {
            head = Reflect(head, length, &direction);
            wrapped = true;
        } else if (head < 0 || head >= length) {
            wrapped = true;  // a sequence without length: the head stays
        }
        break;
    default:
        break;
    }
}

float ApplyLoopMode(int32_t loopMode, float position, float length, float* direction) {
    switch (loopMode) {
    case eSLM_Clamp:
        return position < 0 ? 0 : position > length ? length : position;
    case eSLM_Loop:
        return position < 0 || position >= length ? fwrap(position, length) : position;
    case eSLM_PingPong:
        return (position < 0 || position >= length) && length > 0 ? Reflect(position, length, direction) : position;
    default:
        return position;
    }
}

}  // namespace sequences
