#pragma once
// Bit streams of the input encoding: values are written and read least
// significant bit first, bit k of the stream being bit (k mod 8) of byte
// (k div 8). The writer's buffer belongs to the caller.
//
//  B1. The writer's limits are the caller's own (it sizes the buffer):
//      writing past them is a failed check.
//  B2. The reader reads outside bytes: reading past the stream's end reads
//      zeros and marks the reader failed, which the decoder turns into a
//      refusal of the whole stream.
#include <cstdint>

class BitVectorWriter {
public:
    // `size_in_bits` bits of `data` may be written.
    BitVectorWriter(unsigned char* data, uint64_t size_in_bits) : _data(data), _size(size_in_bits) {}
    // Appends the low `number_of_bits` (at most 8) bits of `value`.
    void Write(unsigned char value, unsigned char number_of_bits);
    uint32_t GetOffset() const { return _offset; }

private:
    unsigned char* _data = nullptr;
    uint64_t _size = 0;
    uint32_t _offset = 0;
};

class BitVectorReader {
public:
    BitVectorReader(const unsigned char* data, uint32_t number_of_bits)
        : _data(data), _total_number_of_bits(number_of_bits) {}
    // The next `number_of_bits` (at most 8) bits; 0 and Failed() past the end (B2).
    unsigned char Read(unsigned char number_of_bits);
    uint32_t GetOffset() const { return _offset; }
    uint32_t GetTotalBits() const { return _total_number_of_bits; }
    bool Failed() const { return _failed; }

private:
    const unsigned char* _data = nullptr;
    uint32_t _total_number_of_bits = 0;
    uint32_t _offset = 0;
    bool _failed = false;
};
