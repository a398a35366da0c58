#include "runtime/rollback/lib/game_input.h"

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
    return long(buffer_size) - header_length - appended - 1;
}

bool GameInput::equal(const GameInput& other, bool bits_only) const {
    RB_ASSERT(size && other.size);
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

unsigned BitIndexWidth(int size) { return size < 3 ? 4 : 8; }
unsigned ByteIndexWidth(int size) { return size < 17 ? 4 : 8; }

}  // namespace

void GameInputCompressor::CalculateChanges(const GameInput& input, const GameInput& reference,
                                           unsigned& changed_bits, unsigned& changed_bytes) {
    changed_bits = 0;
    changed_bytes = 0;
    for (int i = 0; i < input.size; ++i) {
        const unsigned x = unsigned(input.bits[i] ^ reference.bits[i]);
        if (x) {
            ++changed_bytes;
            changed_bits += unsigned(__builtin_popcount(x));
        }
    }
}

void GameInputCompressor::WriteIndex(BitVectorWriter& writer, unsigned char index, bool small_index) {
    writer.Write(index, small_index ? 4 : 8);
}

unsigned char GameInputCompressor::ReadIndex(BitVectorReader& reader, bool small_index) {
    return reader.Read(small_index ? 4 : 8);
}

void GameInputCompressor::EncodeGameInput(const GameInput& input, const GameInput& reference,
                                          BitVectorWriter& writer) {
    const int s = input.size;
    if (std::memcmp(input.bits, reference.bits, size_t(s)) == 0) {
        writer.Write(0, 1);
        return;
    }
    writer.Write(1, 1);
    unsigned changed_bits = 0, changed_bytes = 0;
    CalculateChanges(input, reference, changed_bits, changed_bytes);
    const unsigned bit_cost = changed_bits * (1 + BitIndexWidth(s));
    const unsigned byte_cost = changed_bytes * (ByteIndexWidth(s) + 8);
    const unsigned full_cost = unsigned(s) * 8;
    if (bit_cost < full_cost && bit_cost < byte_cost) {
        writer.Write(0, 2);
        EncodeGameInputAsBits(input, reference, writer, s < 3);
    } else if (byte_cost >= full_cost) {
        writer.Write(2, 2);
        EncodeGameInputAsFull(input, writer);
    } else {
        writer.Write(1, 2);
        EncodeGameInputAsBytes(input, reference, writer, s < 17);
    }
}

// Positions in increasing order: the changed bytes' set XOR bits, lowest first.
void GameInputCompressor::EncodeGameInputAsBits(const GameInput& input, const GameInput& reference,
                                                BitVectorWriter& writer, bool small_index) {
    for (int i = 0; i < input.size; ++i) {
        unsigned x = unsigned(input.bits[i] ^ reference.bits[i]);
        while (x) {
            const int k = __builtin_ctz(x);
            x &= x - 1;
            const int p = i * 8 + k;
            writer.Write(1, 1);
            WriteIndex(writer, static_cast<unsigned char>(p), small_index);
            writer.Write(input.value(p) ? 1 : 0, 1);
        }
    }
    writer.Write(0, 1);
}

void GameInputCompressor::EncodeGameInputAsBytes(const GameInput& input, const GameInput& reference,
                                                 BitVectorWriter& writer, bool small_index) {
    for (int i = 0; i < input.size; ++i) {
        if (input.bits[i] == reference.bits[i]) continue;
        writer.Write(1, 1);
        WriteIndex(writer, static_cast<unsigned char>(i), small_index);
        writer.Write(input.bits[i], 8);
    }
    writer.Write(0, 1);
}

void GameInputCompressor::EncodeGameInputAsFull(const GameInput& input, BitVectorWriter& writer) {
    for (int i = 0; i < input.size; ++i) writer.Write(input.bits[i], 8);
}

bool GameInputCompressor::DecodeGameInput(GameInput& input, BitVectorReader& reader, bool apply) {
    RB_ASSERT(input.size > 0 && input.size <= GameInput::Capacity);
    const unsigned char changed = reader.Read(1);
    if (reader.Failed()) return false;
    if (!changed) return true;
    const unsigned char form = reader.Read(2);
    if (reader.Failed()) return false;
    GameInput scratch = input;
    bool ok = true;
    switch (form) {
    case 0: ok = DecodeGameInputAsBits(scratch, reader, input.size < 3, apply); break;
    case 1: ok = DecodeGameInputAsBytes(scratch, reader, input.size <= 16, apply); break;
    case 2: ok = DecodeGameInputAsFull(scratch, reader, apply); break;
    default: break;  // form 3 carries nothing
    }
    if (!ok || reader.Failed()) return false;
    if (apply) std::memcpy(input.bits, scratch.bits, sizeof input.bits);
    return true;
}

bool GameInputCompressor::DecodeGameInputAsBits(GameInput& input, BitVectorReader& reader, bool small_index,
                                                bool apply) {
    while (reader.Read(1)) {
        const int p = ReadIndex(reader, small_index);
        const bool bit = reader.Read(1) != 0;
        if (reader.Failed() || p >= input.size * 8) return false;
        if (apply) bit ? input.set(p) : input.clear(p);
    }
    return !reader.Failed();
}

bool GameInputCompressor::DecodeGameInputAsBytes(GameInput& input, BitVectorReader& reader, bool small_index,
                                                 bool apply) {
    while (reader.Read(1)) {
        const int k = ReadIndex(reader, small_index);
        const unsigned char byte = reader.Read(8);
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
