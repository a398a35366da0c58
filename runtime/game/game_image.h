#pragma once
// Checked access to the game data image (game.ios read whole into memory).
//
//  D1. Every number is little-endian; a text reference is a u32 offset from
//      the image start to a NUL-terminated text, 0 for none.
//  D2. Every offset, length and count taken from the image is checked against
//      the image before use: a reader never touches a byte outside it. A
//      check that fails throws GameDataError naming the chunk and the offset;
//      the pass that reads the chunk turns it into a failed load.
//  D3. Chunk headers lie on 4-byte boundaries from offset 8; a chunk is a
//      4-letter tag, a u32 payload length and the payload; the walk ends when
//      the next header offset reaches the image length.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace gamedata {

struct GameDataError : std::runtime_error {
    GameDataError(const std::string& chunk, uint32_t offset, const std::string& what);
    std::string chunk;  // tag of the chunk being read ("" for the container)
    uint32_t offset;    // image offset of the fault
};

// The image as the readers see it: base and length, and the chunk now read
// (named in errors).
class ImageView {
public:
    ImageView() = default;
    ImageView(uint8_t* base, uint32_t length) : m_base(base), m_length(length) {}

    uint8_t* Base() const { return m_base; }
    uint32_t Length() const { return m_length; }
    void SetChunk(const char* tag, uint32_t payloadStart, uint32_t payloadLength);
    const char* Chunk() const { return m_chunk; }

    [[noreturn]] __attribute__((cold, noinline)) void Fail(uint32_t offset, const std::string& what) const;
    // Throws unless [offset, offset + size) lies inside the image.
    void Need(uint32_t offset, uint64_t size) const {
        if (uint64_t(offset) + size > m_length) PastEnd(offset);
    }
    uint8_t* At(uint32_t offset, uint64_t size) const {
        Need(offset, size);
        return m_base + offset;
    }

    uint8_t U8(uint32_t o) const { return *At(o, 1); }
    uint16_t U16(uint32_t o) const {
        uint16_t v;
        std::memcpy(&v, At(o, 2), 2);
        return v;
    }
    uint32_t U32(uint32_t o) const {
        uint32_t v;
        std::memcpy(&v, At(o, 4), 4);
        return v;
    }
    int32_t I32(uint32_t o) const { return int32_t(U32(o)); }
    uint64_t U64(uint32_t o) const {
        uint64_t v;
        std::memcpy(&v, At(o, 8), 8);
        return v;
    }
    float F32(uint32_t o) const {
        float v;
        std::memcpy(&v, At(o, 4), 4);
        return v;
    }
    // The text a reference at `o` names (D1); null for 0.
    const char* Text(uint32_t o) const { return TextAt(U32(o), o); }
    // The text starting at `target` (`from` is named in the error).
    const char* TextAt(uint32_t target, uint32_t from) const;
    // A count read at `o` whose `itemSize`-byte items follow it: throws when
    // they do not fit in the image.
    uint32_t Count(uint32_t o, uint32_t itemSize) const {
        const uint32_t n = U32(o);
        if (uint64_t(o) + 4 + uint64_t(n) * itemSize > m_length) CountFail(o, n);
        return n;
    }
    // Offset of slot i of an asset list at `list`: the record offset, 0 for
    // an empty slot; the record's first `minSize` bytes are checked.
    uint32_t Slot(uint32_t list, uint32_t i, uint32_t minSize) const {
        const uint32_t record = U32(list + 4 + 4 * i);
        if (record != 0) Need(record, minSize);
        return record;
    }

private:
    [[noreturn]] __attribute__((cold, noinline)) void CountFail(uint32_t o, uint32_t n) const;
    [[noreturn]] __attribute__((cold, noinline)) void PastEnd(uint32_t offset) const;

    uint8_t* m_base = nullptr;
    uint32_t m_length = 0;
    char m_chunk[5] = "";
};

// Walks the chunks of an image (D3): calls visit(tag, payload offset,
// payload length) for each, zero-length chunks included. Throws
// GameDataError for a misaligned or truncated header.
template <class F>
void WalkChunks(ImageView& image, F visit) {
    uint32_t at = 8;
    while (at < image.Length()) {
        image.SetChunk("", at, 0);
        if (at & 3) image.Fail(at, "(offset&0x3) == 0");
        image.Need(at, 8);
        char tag[5];
        std::memcpy(tag, image.Base() + at, 4);
        tag[4] = 0;
        const uint32_t length = image.U32(at + 4);
        image.SetChunk(tag, at + 8, length);
        image.Need(at + 8, length);
        visit(tag, at + 8, length);
        at += 8 + length;
    }
}

}  // namespace gamedata
