/*
 * Packs fields of up to 8 bits into a byte buffer and unpacks them again, each call starting at
 * the bit where the previous one stopped.
 */
#include "runtime/rollback/lib/bitvector.h"

#include "runtime/rollback/lib/rollback_platform.h"

// A value of at most 8 bits covers at most two bytes of the stream: both
// are updated through one 16-bit window.
void BitVectorWriter::Write(unsigned char value, unsigned char number_of_bits) {
    const unsigned val = value;
    RB_ASSERT(number_of_bits <= 8);
    RB_ASSERT(val < (1u << number_of_bits));
    RB_ASSERT((_offset + number_of_bits) <= _size);
    if (number_of_bits == 0) return;
    const uint32_t byte = _offset >> 3;
    const unsigned shift = _offset & 7;
    const unsigned mask = ((1u << number_of_bits) - 1) << shift;
    const bool two = shift + number_of_bits > 8;
    // At offset 6, 5 bits give shift 6 and mask 0x7C0: two bits land in this byte, three in the
    // next. The next byte is touched only for such a crossing, so a field ending in the buffer's
    // last byte stays inside it.
    unsigned window = _data[byte] | (two ? unsigned(_data[byte + 1]) << 8 : 0u);
    window = (window & ~mask) | (val << shift);
    _data[byte] = static_cast<unsigned char>(window);
    if (two) _data[byte + 1] = static_cast<unsigned char>(window >> 8);
    _offset += number_of_bits;
}

unsigned char BitVectorReader::Read(unsigned char number_of_bits) {
    RB_ASSERT(number_of_bits <= 8);
    // Failure is sticky and leaves the offset where it was; the 64-bit sum cannot wrap.
    if (_failed || uint64_t(_offset) + number_of_bits > _total_number_of_bits) {
        _failed = true;
        return 0;
    }
    if (number_of_bits == 0) return 0;
    const uint32_t byte = _offset >> 3;
    const unsigned shift = _offset & 7;
    const bool two = shift + number_of_bits > 8;
    const unsigned window = _data[byte] | (two ? unsigned(_data[byte + 1]) << 8 : 0u);
    _offset += number_of_bits;
    return static_cast<unsigned char>((window >> shift) & ((1u << number_of_bits) - 1));
}
