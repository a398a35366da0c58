/*
 * Holds bytes between a read and a write position that wrap at the size, with one byte kept unused
 * so that equal positions mean empty.
 */
#include "runtime/audio/ring_buffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

VXRingBuffer::VXRingBuffer(size_t size) : m_data(static_cast<uint8_t*>(vxal::malloc(size))), m_size(size) {}

VXRingBuffer::~VXRingBuffer() { vxal::free(m_data); }

size_t VXRingBuffer::LengthUsed() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    return (m_size + m_write - m_read) % m_size;
}

size_t VXRingBuffer::LengthFree() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    // With size 8, read at 2 and write at 6, 4 bytes are used and 3 are free.
    return (m_size + m_read - m_write - 1) % m_size;
}

size_t VXRingBuffer::Write(const void* source, size_t n) {
    // Asked before the lock is taken, as LengthFree locks too; with one writer the space can only
    // grow in between.
    const size_t count = std::min(n, LengthFree());
    std::lock_guard<vxal::mutex> hold(m_lock);
    // With size 8, write at 6 and 5 bytes, 2 go to the end and 3 to the start.
    const size_t first = std::min(count, m_size - m_write);
    std::memcpy(m_data + m_write, source, first);
    std::memcpy(m_data, static_cast<const uint8_t*>(source) + first, count - first);
    m_write = (m_write + count) % m_size;
    return count;
}

size_t VXRingBuffer::Read(void* destination, size_t n) {
    const size_t count = std::min(n, LengthUsed());
    std::lock_guard<vxal::mutex> hold(m_lock);
    const size_t first = std::min(count, m_size - m_read);
    std::memcpy(destination, m_data + m_read, first);
    std::memcpy(static_cast<uint8_t*>(destination) + first, m_data, count - first);
    m_read = (m_read + count) % m_size;
    return count;
}
