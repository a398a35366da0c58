/*
 * Holds one frame of input bytes and turns its difference from a reference input into a compact
 * bit stream and back. The encoder counts changed bits and bytes, estimates the size of three
 * forms and writes flag, form and body. The decoder takes the form from the stream but the field
 * widths from its own input's size, so both sides need the same size and the same reference bits.
 * Decoding fills a copy, which replaces the caller's bits only after the whole encoding was read.
 */
#include "runtime/rollback/lib/game_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/rollback/lib/rollback_platform.h"

void GameInput::init(const char* new_bits, int new_size) {
    RB_ASSERT(new_size);
    RB_ASSERT(new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS);
    generation = -1;
    frame = NullFrame;
    size = new_size;
    // Clearing the whole array before the copy keeps the bytes past `size` zero, also when a
    // longer input was held before.
    erase();
    if (new_bits) std::memcpy(bits, new_bits, size_t(new_size));
}

long GameInput::desc(char* buf, unsigned long buffer_size, bool show_frame) const {
    RB_ASSERT(buf);
    RB_ASSERT(size);
    char header[96];
    if (show_frame) {
        std::snprintf(header, sizeof header, "(gen: %d, frame: %d, size: %d, bits:", generation, frame, size);
    } else {
        std::snprintf(header, sizeof header, "(size:%d, bits:", size);
    }
    std::string text = header;
    const long header_length = long(text.size());
    long appended = 0;
    for (int p = 0; p < size * 8; ++p) {
        if (p % 8 == 0) {
            text += ' ';
            ++appended;
        }
        text += value(p) ? '1' : '0';
        ++appended;
    }
    text += ')';
    if (buffer_size > 0) {
        const size_t n = std::min<size_t>(text.size(), buffer_size - 1);
        std::memcpy(buf, text.data(), n);
        buf[n] = '\0';
    }
    // This is the buffer size less the full text length, terminator not counted, and it turns
    // negative when the text was cut. One byte without the frame gives a 14-character header, 9
    // characters of bits and the bracket: a buffer of 64 returns 40.
    return long(buffer_size) - header_length - appended - 1;
}

bool GameInput::equal(const GameInput& other, bool bits_only) const {
    RB_ASSERT(size && other.size);
    // There is no early return, so one call logs all the differences. Sizes are compared even with
    // `bits_only`.
    bool result = true;
    if (!bits_only && generation != other.generation) {
        Log("generations don't match: %d, %d\n", generation, other.generation);
        result = false;
    }
    if (!bits_only && frame != other.frame) {
        Log("frames don't match: %d, %d\n", frame, other.frame);
        result = false;
    }
    if (size != other.size) {
        Log("sizes don't match: %d, %d\n", size, other.size);
        result = false;
    }
    if (std::memcmp(bits, other.bits, size_t(size)) != 0) {
        Log("bits don't match\n");
        result = false;
    }
    return result;
}

namespace {

// Sizes 1 and 2 have at most 16 bit positions, 0 to 15, which fit 4 bits; 30 bytes have 240, which
// fit 8. The decoder derives the same widths from its own size, so a limit changed here must
// change there too.
unsigned BitIndexWidth(int size) { return size < 3 ? 4 : 8; }
unsigned ByteIndexWidth(int size) { return size < 17 ? 4 : 8; }

// Bytes `from` ... `from` + 7 of an input's bits, those at or past `size` as zero.
uint64_t Chunk(const uint8_t* bits, int from, int size) {
    uint64_t chunk = 0;
    // The last chunk of a size that is no multiple of 8 copies fewer bytes: at size 30 and `from`
    // 24 it is 6. Byte `from` has to land in the low eight bits, as on a little-endian machine,
    // because EncodeGameInputAsBits turns word bits into stream positions.
    std::memcpy(&chunk, bits + from, size_t(std::min(8, size - from)));
    return chunk;
}

// Set bits of a 64-bit word, without the library call a plain build makes of
// a population count.
unsigned BitsSet(uint64_t x) {
    // Counts are summed within pairs, then nibbles, then bytes; the multiplication adds the eight
    // byte counts into the top byte. For 0xFF the steps give 0xAA, 0x44 and 8.
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return unsigned((x * 0x0101010101010101ull) >> 56);
}

// Bytes of a 64-bit word that are not zero.
unsigned BytesSet(uint64_t x) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    // Adding 0x7F to a byte's low seven bits carries into its top bit unless they are all zero,
    // and OR-ing `x` catches a byte of 0x80. The sum is at most 0xFE, so nothing spills into the
    // next byte.
    const uint64_t high = (((x & low7) + low7) | x) & ~low7;
    return BitsSet(high);
}

}  // namespace

void GameInputCompressor::CalculateChanges(const GameInput& input, const GameInput& reference, unsigned& changed_bits,
                                           unsigned& changed_bytes) {
    changed_bits = 0;
    changed_bytes = 0;
    for (int i = 0; i < input.size; i += 8) {
        // Both sides are read over `input.size` bytes; a shorter reference counts as zeros past
        // its own size.
        const uint64_t x = Chunk(input.bits, i, input.size) ^ Chunk(reference.bits, i, input.size);
        changed_bits += BitsSet(x);
        changed_bytes += BytesSet(x);
    }
}

void GameInputCompressor::WriteIndex(BitVectorWriter& writer, unsigned char index, bool small_index) {
    writer.Write(index, small_index ? 4 : 8);
}

unsigned char GameInputCompressor::ReadIndex(BitVectorReader& reader, bool small_index) {
    return reader.Read(small_index ? 4 : 8);
}

void GameInputCompressor::EncodeGameInput(const GameInput& input, const GameInput& reference, BitVectorWriter& writer) {
    const int s = input.size;
    unsigned changed_bits = 0, changed_bytes = 0;
    CalculateChanges(input, reference, changed_bits, changed_bytes);
    if (changed_bytes == 0) {
        writer.Write(0, 1);
        return;
    }
    // The costs are estimates that leave out the 1 opening each entry and the closing 0. At size
    // 4, one changed bit costs 9 against 12 for its byte, so bits win; two in the same byte cost
    // 18 against 12, so bytes win; four spread over three bytes cost 36 and 36 against 32, so the
    // full form is taken.
    const unsigned bit_cost = changed_bits * (1 + BitIndexWidth(s));
    const unsigned byte_cost = changed_bytes * (ByteIndexWidth(s) + 8);
    const unsigned full_cost = unsigned(s) * 8;
    if (bit_cost < full_cost && bit_cost < byte_cost) {
        // The flag is the lowest bit and the form sits above it, so the decoder can read this one
        // write as 1 bit and then 2.
        writer.WriteBits(1 | (0 << 1), 3);  // changed, form 0
        EncodeGameInputAsBits(input, reference, writer, s < 3);
    } else if (byte_cost >= full_cost) {
        writer.WriteBits(1 | (2 << 1), 3);
        EncodeGameInputAsFull(input, writer);
    } else {
        writer.WriteBits(1 | (1 << 1), 3);
        EncodeGameInputAsBytes(input, reference, writer, s < 17);
    }
}

// Positions in increasing order: the set bits of the XOR, lowest first.
void GameInputCompressor::EncodeGameInputAsBits(const GameInput& input, const GameInput& reference,
                                                BitVectorWriter& writer, bool small_index) {
    const unsigned width = small_index ? 4 : 8;
    for (int i = 0; i < input.size; i += 8) {
        const uint64_t bits = Chunk(input.bits, i, input.size);
        uint64_t x = bits ^ Chunk(reference.bits, i, input.size);
        // Each round clears the lowest set bit, and the loop condition keeps `__builtin_ctzll`
        // from being called on 0, where its result is undefined.
        while (x) {
            const int k = __builtin_ctzll(x);
            x &= x - 1;
            // Bit 3 of the chunk at byte 8 is position 67. With width 8 and a new bit of 1 the
            // entry is 1 + 134 + 512 = 647 in 10 bits.
            const uint64_t p = uint64_t(i * 8 + k);
            // {1, position, new bit} in one write
            writer.WriteBits(1 | (p << 1) | (((bits >> k) & 1) << (1 + width)), width + 2);
        }
    }
    writer.Write(0, 1);
}

void GameInputCompressor::EncodeGameInputAsBytes(const GameInput& input, const GameInput& reference,
                                                 BitVectorWriter& writer, bool small_index) {
    const unsigned width = small_index ? 4 : 8;
    for (int i = 0; i < input.size; ++i) {
        if (input.bits[i] == reference.bits[i]) continue;
        // {1, index, new byte} in one write
        writer.WriteBits(1 | (uint64_t(i) << 1) | (uint64_t(input.bits[i]) << (1 + width)), width + 9);
    }
    writer.Write(0, 1);
}

void GameInputCompressor::EncodeGameInputAsFull(const GameInput& input, BitVectorWriter& writer) {
    // No closing 0 is needed, since the reader takes exactly `size` bytes.
    for (int i = 0; i < input.size; ++i) writer.Write(input.bits[i], 8);
}

bool GameInputCompressor::DecodeGameInput(GameInput& input, BitVectorReader& reader, bool apply) {
    RB_ASSERT(input.size > 0 && input.size <= GameInput::Capacity);
    const unsigned char changed = reader.Read(1);
    if (reader.Failed()) return false;
    if (!changed) return true;
    const unsigned char form = reader.Read(2);
    if (reader.Failed()) return false;
    // The body readers may have applied some entries before they hit a bad one; working on a copy
    // means a failure drops those too.
    GameInput scratch = input;
    bool ok = true;
    switch (form) {
    case 0:
        ok = DecodeGameInputAsBits(scratch, reader, input.size < 3, apply);
        break;
    case 1:
        ok = DecodeGameInputAsBytes(scratch, reader, input.size <= 16, apply);
        break;
    case 2:
        ok = DecodeGameInputAsFull(scratch, reader, apply);
        break;
    default:
        break;  // form 3 carries nothing
    }
    if (!ok || reader.Failed()) return false;
    if (apply) std::memcpy(input.bits, scratch.bits, sizeof input.bits);
    return true;
}

bool GameInputCompressor::DecodeGameInputAsBits(GameInput& input, BitVectorReader& reader, bool small_index,
                                                bool apply) {
    const unsigned width = small_index ? 4 : 8;
    // A read past the end yields 0 and ends the loop just like the closing 0, so the final
    // Failed() check is what tells the two apart.
    while (reader.Read(1)) {
        const uint64_t field = reader.ReadBits(width + 1);  // position, new bit
        const int p = int(field & ((1u << width) - 1));
        const bool bit = (field >> width) != 0;
        // This test must come before the write: a failed read returns 0, which would pass for
        // clearing position 0. The range check matters because 8 bits can name position 255 while
        // a 4-byte input has only 32.
        if (reader.Failed() || p >= input.size * 8) return false;
        if (apply) bit ? input.set(p) : input.clear(p);
    }
    return !reader.Failed();
}

bool GameInputCompressor::DecodeGameInputAsBytes(GameInput& input, BitVectorReader& reader, bool small_index,
                                                 bool apply) {
    const unsigned width = small_index ? 4 : 8;
    while (reader.Read(1)) {
        const uint64_t field = reader.ReadBits(width + 8);  // index, new byte
        const int k = int(field & ((1u << width) - 1));
        const unsigned char byte = static_cast<unsigned char>(field >> width);
        // A 4-bit index reaches 15, so at size 4 the values 4 to 15 are refused before they touch
        // `bits`.
        if (reader.Failed() || k >= input.size) return false;
        if (apply) input.bits[k] = byte;
    }
    return !reader.Failed();
}

bool GameInputCompressor::DecodeGameInputAsFull(GameInput& input, BitVectorReader& reader, bool apply) {
    for (int i = 0; i < input.size; ++i) {
        const unsigned char byte = reader.Read(8);
        if (reader.Failed()) return false;
        if (apply) input.bits[i] = byte;
    }
    return true;
}
