#pragma once
// Bit streams of the input encoding: values are written and read least
// significant bit first, bit k of the stream being bit (k mod 8) of byte
// (k div 8). The writer's buffer belongs to the caller.
//
//  B1. The writer's limits are the caller's own (it sizes the buffer):
//      writing past them is a failed check.
//  B2. The reader reads outside bytes: reading past the stream's end reads
//      zeros and marks the reader failed, which the decoder turns into a
//      refusal of the whole stream. It never touches a byte past the one that
//      holds the stream's last bit.
//  B3. Write/Read take at most 8 bits; WriteBits/ReadBits up to 57, the same
//      stream as that many single bits in order. Both go through one 64-bit
//      window where the buffer has room for it, else byte by byte.
#include <cstdint>
#include <cstring>

#include "runtime/rollback/lib/rollback_platform.h"

class BitVectorWriter {
public:
    static constexpr unsigned kMaxBits = 57;

    // `size_in_bits` bits of `data` may be written.
    BitVectorWriter(unsigned char* data, uint64_t size_in_bits) : _data(data), _size(size_in_bits) {}
    // Appends the low `number_of_bits` (at most 8) bits of `value`.
    void Write(unsigned char value, unsigned char number_of_bits) {
        const int val = value;
        RB_ASSERT(number_of_bits <= 8);
        RB_ASSERT(val < (1 << number_of_bits));
        RB_ASSERT((_offset + number_of_bits) <= _size);
        Put(uint64_t(val), number_of_bits);
    }
    // Appends the low `number_of_bits` (at most 57) bits of `value` (B3).
    void WriteBits(uint64_t value, unsigned number_of_bits) {
        RB_ASSERT(number_of_bits <= kMaxBits);
        RB_ASSERT(value < (uint64_t(1) << number_of_bits));
        RB_ASSERT((_offset + number_of_bits) <= _size);
        Put(value, number_of_bits);
    }
    uint32_t GetOffset() const { return _offset; }

private:
    void Put(uint64_t value, unsigned n) {
        if (n == 0) return;
        const uint32_t byte = _offset >> 3;
        const unsigned shift = _offset & 7;
        const uint64_t mask = ((uint64_t(1) << n) - 1) << shift;
        if ((uint64_t(byte) + 8) * 8 <= _size) {
            uint64_t window;
            std::memcpy(&window, _data + byte, 8);
            window = (window & ~mask) | (value << shift);
            std::memcpy(_data + byte, &window, 8);
        } else {
            const unsigned bytes = (shift + n + 7) / 8;
            for (unsigned i = 0; i < bytes; ++i) {
                const uint8_t m = uint8_t(mask >> (8 * i));
                _data[byte + i] = uint8_t((_data[byte + i] & ~m) | (uint8_t((value << shift) >> (8 * i)) & m));
            }
        }
        _offset += n;
    }

    unsigned char* _data = nullptr;
    uint64_t _size = 0;
    uint32_t _offset = 0;
};

class BitVectorReader {
public:
    BitVectorReader(const unsigned char* data, uint32_t number_of_bits)
        : _data(data), _total_number_of_bits(number_of_bits) {}
    // The next `number_of_bits` (at most 8) bits; 0 and Failed() past the end (B2).
    unsigned char Read(unsigned char number_of_bits) {
        RB_ASSERT(number_of_bits <= 8);
        return static_cast<unsigned char>(Take(number_of_bits));
    }
    // The next `number_of_bits` (at most 57) bits (B3).
    uint64_t ReadBits(unsigned number_of_bits) {
        RB_ASSERT(number_of_bits <= BitVectorWriter::kMaxBits);
        return Take(number_of_bits);
    }
    uint32_t GetOffset() const { return _offset; }
    uint32_t GetTotalBits() const { return _total_number_of_bits; }
    bool Failed() const { return _failed; }

private:
    uint64_t Take(unsigned n) {
        if (_failed || uint64_t(_offset) + n > _total_number_of_bits) {
            _failed = true;
            return 0;
        }
        if (n == 0) return 0;
        const uint32_t byte = _offset >> 3;
        const unsigned shift = _offset & 7;
        uint64_t window = 0;
        if (uint64_t(byte) + 8 <= (uint64_t(_total_number_of_bits) + 7) / 8) {
            std::memcpy(&window, _data + byte, 8);
        } else {
            const unsigned bytes = (shift + n + 7) / 8;
            for (unsigned i = 0; i < bytes; ++i) window |= uint64_t(_data[byte + i]) << (8 * i);
        }
        _offset += n;
        return (window >> shift) & ((uint64_t(1) << n) - 1);
    }

    const unsigned char* _data = nullptr;
    uint32_t _total_number_of_bits = 0;
    uint32_t _offset = 0;
    bool _failed = false;
};
