/*
 * Passes each buffer from the free list to the decoder, on to the filled list, to the source and
 * back to free. A buffer that is out with either side is in neither list. The two done flags end a
 * queue's use, and the second hands it to the pool, which owns the queues and reuses them with
 * their mixer buffers. Both lists hold bare pointers into the queue's own vector.
 */
#include "runtime/audio/buffer_queue.h"

#include <algorithm>
#include <mutex>

#include "runtime/audio/mixer.h"

void DecodingBuffer::SetAttributes(int sampleRate, int channels, int bytesPerSample) {
    m_sampleRate = sampleRate;
    // Rows go by channel layout and columns by sample width, so 2 bytes per sample reads column 1.
    // A width such as 3, a layout without a row, or 8 bytes in the last four rows all end as -1,
    // which is logged and kept as the format.
    static const int kFormats[][4] = {
        {0x1100, 0x1101, 0x10010, 0x10012}, {0x1102, 0x1103, 0x10011, 0x10013}, {0x1204, 0x1205, 0x1206, -1},
        {0x120A, 0x120B, 0x120C, -1},       {0x120D, 0x120E, 0x120F, -1},       {0x1210, 0x1211, 0x1212, -1}};
    const int row = LayoutIndex(channels);
    int column = -1;
    switch (bytesPerSample) {
    case 1: column = 0; break;
    case 2: column = 1; break;
    case 4: column = 2; break;
    case 8: column = 3; break;
    default: break;
    }
    m_format = row >= 0 && column >= 0 ? kFormats[row][column] : -1;
    if (m_format == -1) vxal::log::_prelog(vxal::kLogError, "Error: Failed to set buffer format\n");
}

BufferQueue::BufferQueue(BufferQueuePool* pool)
    : m_pool(pool), m_block(static_cast<uint8_t*>(vxal::malloc(size_t(2 * BUFFER_SIZE)))) {
    uint32_t ids[2] = {0, 0};
    vxalGenBuffers(2, ids);
    __CheckAL("Generating buffers", "runtime/audio/buffer_queue.cpp", "BufferQueue", __LINE__);
    m_buffers.reserve(2);
    // One block of 32768 bytes serves both buffers, the second starting at byte 16384, so the
    // destructor has a single block to free.
    m_buffers.emplace_back(m_block, BUFFER_SIZE, ids[0]);
    m_buffers.emplace_back(m_block + BUFFER_SIZE, BUFFER_SIZE, ids[1]);
    m_free.push_back(&m_buffers[0]);
    m_free.push_back(&m_buffers[1]);
}

BufferQueue::~BufferQueue() {
    const uint32_t ids[2] = {m_buffers[0].GetId(), m_buffers[1].GetId()};
    vxalDeleteBuffers(2, ids);
    __CheckAL("Deleting buffers", "runtime/audio/buffer_queue.cpp", "~BufferQueue", __LINE__);
    vxal::free(m_block);
}

DecodingBuffer* BufferQueue::GetFreeBuffer() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    // Dropped takes the same lock again, which works because the lock is re-entrant.
    if (Dropped() || m_free.empty()) return nullptr;
    DecodingBuffer* b = m_free.front();
    m_free.pop_front();
    return b;
}

void BufferQueue::ReturnFreeBuffer(DecodingBuffer* buffer) {
    std::lock_guard<vxal::mutex> hold(m_lock);
    buffer->Reset();
    m_free.push_back(buffer);
}

void BufferQueue::ReturnFreeBuffer(uint32_t mixerBufferId) {
    std::lock_guard<vxal::mutex> hold(m_lock);
    // A buffer already in either list is left alone, so handing back the same id twice cannot list
    // it twice. An unknown id changes nothing.
    for (DecodingBuffer& b : m_buffers) {
        if (b.GetId() != mixerBufferId) continue;
        // Only a buffer out with the source comes back.
        if (std::find(m_free.begin(), m_free.end(), &b) != m_free.end() ||
            std::find(m_filled.begin(), m_filled.end(), &b) != m_filled.end())
            return;
        b.Reset();
        m_free.push_back(&b);
    }
}

DecodingBuffer* BufferQueue::GetFilledBuffer() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    // Unlike GetFreeBuffer, this does not ask Dropped, so buffers queued before DecoderDone can
    // still be played out.
    if (m_filled.empty()) return nullptr;
    DecodingBuffer* b = m_filled.front();
    m_filled.pop_front();
    return b;
}

void BufferQueue::ReturnFilledBuffer(DecodingBuffer* buffer) {
    std::lock_guard<vxal::mutex> hold(m_lock);
    // Once either side is done nothing more is queued, so the decoder must hand over its last
    // buffer before it sets DecoderDone, or that data is discarded.
    if (Dropped()) {
        buffer->Reset();
        m_free.push_back(buffer);
    } else {
        m_filled.push_back(buffer);
    }
}

void BufferQueue::ReclaimFilledBuffers() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    while (!m_filled.empty()) {
        DecodingBuffer* b = m_filled.front();
        m_filled.pop_front();
        b->Reset();
        m_free.push_back(b);
    }
}

bool BufferQueue::Dropped() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    return (m_flags & (DecoderDone | SourceDone)) != 0;
}

size_t BufferQueue::FilledCount() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    return m_filled.size();
}

size_t BufferQueue::FreeCount() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    return m_free.size();
}

uint32_t BufferQueue::GetFlags() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    return m_flags;
}

void BufferQueue::SetFlag(uint32_t flag) {
    std::lock_guard<vxal::mutex> hold(m_lock);
    m_flags |= flag;
    // DecoderDone (2) and then SourceDone (4) make 6, so the second call returns the queue, whose
    // reset puts the flags back to 0. Another user may get it from then on, so each side must let
    // go of the queue once it has set its own flag.
    if ((m_flags & DecoderDone) && (m_flags & SourceDone)) m_pool->ReturnQueue(this);
}

void BufferQueue::SourceResumed() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    m_flags &= ~uint32_t(AtEnd);
}

void BufferQueue::SetName(const char* name) {
    // Not under the queue's lock: the mixer takes the context's lock first,
    // then a queue's, and naming takes the context's.
    for (DecodingBuffer& b : m_buffers) vxalBufferDebugName(b.GetId(), name);
}

void BufferQueue::Reset() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    // Both buffers become free here even if one is still out, so nobody may hold a buffer across a
    // reset.
    m_free.clear();
    m_filled.clear();
    for (DecodingBuffer& b : m_buffers) {
        b.Reset();
        m_free.push_back(&b);
    }
    m_flags = 0;
}

BufferQueuePool::BufferQueuePool() {
    for (size_t i = 0; i < kInitialQueues; ++i) {
        m_owned.push_back(std::make_unique<BufferQueue>(this));
        m_available.push_back(m_owned.back().get());
    }
}

BufferQueue* BufferQueuePool::GetQueue() {
    {
        std::lock_guard<vxal::mutex> hold(m_lock);
        if (!m_available.empty()) {
            BufferQueue* q = m_available.front();
            m_available.pop_front();
            return q;
        }
    }
    // A new queue makes mixer buffers (the context's lock): outside the pool's.
    auto made = std::make_unique<BufferQueue>(this);
    BufferQueue* q = made.get();
    std::lock_guard<vxal::mutex> hold(m_lock);
    m_owned.push_back(std::move(made));
    return q;
}

void BufferQueuePool::ReturnQueue(BufferQueue* queue) {
    queue->Reset();
    std::lock_guard<vxal::mutex> hold(m_lock);
    m_available.push_back(queue);
}

void BufferQueuePool::Resize(size_t n) {
    // Queues are made and destroyed outside the pool's lock: both take the
    // context's lock for their mixer buffers, which comes first.
    size_t have = 0;
    {
        std::lock_guard<vxal::mutex> hold(m_lock);
        have = m_owned.size();
    }
    std::vector<std::unique_ptr<BufferQueue>> made, dropped;
    while (have + made.size() < n) made.push_back(std::make_unique<BufferQueue>(this));
    std::vector<BufferQueue*> listed;
    {
        std::lock_guard<vxal::mutex> hold(m_lock);
        // Emptying the list first keeps GetQueue from handing out a queue that is about to be
        // dropped.
        m_available.clear();
        for (auto& q : made) m_owned.push_back(std::move(q));
        // Shrinking drops the newest queues: from 64 to 10, the last 54 go. The rest all end up
        // available, in use or not, so no queue may be in use during a resize.
        while (m_owned.size() > n) {
            dropped.push_back(std::move(m_owned.back()));
            m_owned.pop_back();
        }
        for (auto& q : m_owned) listed.push_back(q.get());
    }
    dropped.clear();
    // Every queue listed as available starts clean, whatever it held before;
    // each is reset under its own lock alone (Q1: never the pool's first).
    for (BufferQueue* q : listed) q->Reset();
    std::lock_guard<vxal::mutex> hold(m_lock);
    // A queue that came back through ReturnQueue after the list was cleared is in it already and
    // must not be added again.
    for (BufferQueue* q : listed)
        if (std::find(m_available.begin(), m_available.end(), q) == m_available.end()) m_available.push_back(q);
}

size_t BufferQueuePool::OwnedCount() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    return m_owned.size();
}

size_t BufferQueuePool::AvailableCount() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    return m_available.size();
}
