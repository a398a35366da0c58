#pragma once
// Buffer queues: two decoding buffers that circulate between a decoding task
// (which fills the free ones) and a mixer source (which takes the filled
// ones and hands each back once played), recycled through a pool.
//
// Rules:
//  Q1. Every queue operation holds the queue's (re-entrant) lock; the order
//      is the mixer context's lock, then the queue's, then the pool's.
//  Q2. A queue is dropped once DecoderDone or SourceDone is set; the second
//      of the two returns it to its pool, reset.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/audio/vxal_core.h"

class DecodingBuffer {
public:
    DecodingBuffer(uint8_t* data, int64_t capacity, uint32_t id) : m_data(data), m_capacity(capacity), m_id(id) {}
    DecodingBuffer(DecodingBuffer&&) = default;
    DecodingBuffer& operator=(DecodingBuffer&&) = default;
    DecodingBuffer(const DecodingBuffer&) = delete;
    DecodingBuffer& operator=(const DecodingBuffer&) = delete;

    void Reset() {
        m_used = 0;
        m_waypoints.clear();
    }
    uint8_t* GetData() const { return m_data; }
    uint8_t* GetWritePtr() const { return m_data + m_used; }
    int64_t GetUsedSize() const { return m_used; }
    int64_t GetUnusedSize() const { return m_capacity - m_used; }
    int64_t GetCapacity() const { return m_capacity; }
    void WroteBytes(int64_t n) { m_used += n; }
    const std::vector<std::pair<int64_t, int64_t>>& GetWaypoints() const { return m_waypoints; }
    void PushWaypoint(int64_t frameInBuffer, int64_t streamPosition) {
        m_waypoints.emplace_back(frameInBuffer, streamPosition);
    }
    uint32_t GetId() const { return m_id; }
    int GetSampleRate() const { return m_sampleRate; }
    int GetFormat() const { return m_format; }
    void SetAttributes(int sampleRate, int channels, int bytesPerSample);

private:
    uint8_t* m_data;
    int64_t m_capacity;
    int64_t m_used = 0;
    std::vector<std::pair<int64_t, int64_t>> m_waypoints;
    uint32_t m_id;
    int m_sampleRate = 0;
    int m_format = -1;
};

class BufferQueuePool;

class BufferQueue {
public:
    enum Flag : uint32_t { AtEnd = 1, DecoderDone = 2, SourceDone = 4 };
    static constexpr int64_t BUFFER_SIZE = 16384;

    explicit BufferQueue(BufferQueuePool* pool);
    ~BufferQueue();
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;

    DecodingBuffer* GetFreeBuffer();
    void ReturnFreeBuffer(DecodingBuffer* buffer);
    void ReturnFreeBuffer(uint32_t mixerBufferId);
    DecodingBuffer* GetFilledBuffer();
    void ReturnFilledBuffer(DecodingBuffer* buffer);
    void ReclaimFilledBuffers();
    bool Dropped();
    size_t FilledCount();
    size_t FreeCount();
    uint32_t GetFlags();
    void SetFlag(uint32_t flag);
    void SourceResumed();
    void SetName(const char* name);
    void Reset();

private:
    BufferQueuePool* m_pool;
    uint8_t* m_block;
    std::deque<DecodingBuffer*> m_free;
    std::deque<DecodingBuffer*> m_filled;
    std::vector<DecodingBuffer> m_buffers;
    vxal::mutex m_lock;
    uint32_t m_flags = 0;
};

class BufferQueuePool {
public:
    static constexpr size_t kInitialQueues = 64;
    BufferQueuePool();
    BufferQueue* GetQueue();
    void ReturnQueue(BufferQueue* queue);
    void Resize(size_t n);
    size_t OwnedCount();
    size_t AvailableCount();

private:
    std::vector<std::unique_ptr<BufferQueue>> m_owned;
    std::deque<BufferQueue*> m_available;
    vxal::mutex m_lock;
};
