#pragma once
// A byte buffer over memory it does not own, for the relay messages: a
// datagram is written into one that spans the send area and read from one
// that spans what was received.
//
//  W1. Every field is little-endian. A read or write that does not fit before
//      `size` does nothing: the position stays, the destination keeps its
//      value, and nothing is ever copied in part.
#include <cstdint>
#include <cstring>

struct Buffer {
    Buffer(uint8_t* bytes, uint32_t usable) : data(bytes), size(usable) {}

    bool Fits(uint32_t length) const { return uint64_t(position) + length <= size; }
    void WriteByteArray(uint32_t length, const void* bytes) {
        if (!Fits(length)) return;
        if (length) std::memcpy(data + position, bytes, length);
        position += length;
    }
    void ReadByteArray(uint32_t length, void* bytes) {
        if (!Fits(length)) return;
        if (length) std::memcpy(bytes, data + position, length);
        position += length;
    }
    template <class T>
    void Write(T value) {
        uint8_t bytes[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
        WriteByteArray(sizeof(T), bytes);
    }
    template <class T>
    void Read(T& value) {
        if (!Fits(sizeof(T))) return;
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(data[position + i]) << (8 * i);
        value = T(v);
        position += sizeof(T);
    }

    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;
};
