#pragma once
// One frame of input of all players, and its delta encoding on the wire.
//
//  G1. `size` (1 ... 30 once set) bytes of `bits` are in use; the bytes beyond
//      it stay zero. Bit p is bit (p mod 8) of byte (p div 8).
//  G2. An encoding is: a changed flag (1 bit; 0 ends it), a form (2 bits:
//      0 bits, 1 bytes, 2 full), then for the bits form {1, position, bit}
//      repeated and 0, for the bytes form {1, index, byte} repeated and 0, for
//      the full form `size` bytes. Positions take 4 bits when size < 3 and
//      indexes 4 bits when size < 17, else 8. The encoder picks the cheapest
//      form; both peers must produce and read it bit for bit.
//  G3. Decoding reads outside bytes: a stream that ends inside an encoding, or
//      a position or index outside the receiving input's size, fails the
//      decode and leaves the input untouched.
#include <cstdint>

#include "runtime/rollback/lib/bitvector.h"
#include "runtime/rollback/lib/session_types.h"

struct GameInput {
    static constexpr int NullFrame = -1;
    static constexpr int Capacity = GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS;

    int32_t generation = -1;
    int32_t frame = NullFrame;
    int32_t size = 0;
    uint8_t bits[Capacity] = {};

    // Generation and frame unset, `new_size` (1 ... 30) bytes, copied from
    // `new_bits` when it is not null, the rest zero.
    void init(const char* new_bits, int new_size);
    // A readable form: "(gen: g, frame: f, size: s, bits: 00000000 ...)" with
    // `show_frame`, else "(size:s, bits: ...)". Returns the space left.
    long desc(char* buf, unsigned long buffer_size, bool show_frame) const;
    // Compares (and logs each difference); generation and frame only unless
    // `bits_only`.
    bool equal(const GameInput& other, bool bits_only) const;
    bool value(int position) const { return (bits[position >> 3] >> (position & 7)) & 1; }
    void set(int position) { bits[position >> 3] |= uint8_t(1u << (position & 7)); }
    void clear(int position) { bits[position >> 3] &= uint8_t(~(1u << (position & 7))); }
    void erase() {
        for (uint8_t& b : bits) b = 0;
    }
};

struct GameInputCompressor {
    static void EncodeGameInput(const GameInput& input, const GameInput& reference, BitVectorWriter& writer);
    // Reads one encoding. `input` holds the reference and, with `apply`,
    // receives the result; without it the same bits are consumed and the input
    // is untouched. False for a stream that cannot be this input (G3).
    static bool DecodeGameInput(GameInput& input, BitVectorReader& reader, bool apply);
    static void CalculateChanges(const GameInput& input, const GameInput& reference, unsigned& changed_bits,
                                 unsigned& changed_bytes);
    static void EncodeGameInputAsBits(const GameInput& input, const GameInput& reference, BitVectorWriter& writer,
                                      bool small_index);
    static void EncodeGameInputAsBytes(const GameInput& input, const GameInput& reference, BitVectorWriter& writer,
                                       bool small_index);
    static void EncodeGameInputAsFull(const GameInput& input, BitVectorWriter& writer);
    // The readers write into `input` when `apply`; the caller decodes into a
    // scratch copy (G3).
    static bool DecodeGameInputAsBits(GameInput& input, BitVectorReader& reader, bool small_index, bool apply);
    static bool DecodeGameInputAsBytes(GameInput& input, BitVectorReader& reader, bool small_index, bool apply);
    static bool DecodeGameInputAsFull(GameInput& input, BitVectorReader& reader, bool apply);
    static void WriteIndex(BitVectorWriter& writer, unsigned char index, bool small_index);
    static unsigned char ReadIndex(BitVectorReader& reader, bool small_index);
};
