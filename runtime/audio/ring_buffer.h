#pragma once
// A byte ring buffer with one writer and one reader (a capture device's
// callback and the game thread). At most size - 1 bytes are held.
#include <cstddef>
#include <cstdint>

#include "runtime/audio/vxal_core.h"

class VXRingBuffer {
public:
    explicit VXRingBuffer(size_t size);
    ~VXRingBuffer();
    VXRingBuffer(const VXRingBuffer&) = delete;
    VXRingBuffer& operator=(const VXRingBuffer&) = delete;
    size_t LengthUsed();
    size_t LengthFree();
    // Each copies what fits (what is held) and answers the count copied.
    size_t Write(const void* source, size_t n);
    size_t Read(void* destination, size_t n);

private:
    vxal::mutex m_lock;
    uint8_t* m_data;
    size_t m_size;
    size_t m_read = 0;
    size_t m_write = 0;
};
