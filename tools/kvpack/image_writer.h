#pragma once
// Builds a game data image: the container header, chunks on 4-byte
// boundaries, and one string pool (the STRG chunk, written last) that every
// text reference of the image points into.
//
//  I1. Every chunk payload is padded to a multiple of 4 bytes, so every chunk
//      header lies on a 4-byte boundary.
//  I2. A text reference is a u32 offset from the image start to the text's
//      first byte in the pool; 0 for no text. Equal texts share one copy.
//  I3. Offsets of records (asset lists) are known when the record is written,
//      because the image is built front to back.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvpack {

class ImageWriter {
public:
    ImageWriter();

    void BeginChunk(const char* tag);  // four letters
    void EndChunk();                   // pads the payload (I1) and writes its length

    uint32_t Here() const { return uint32_t(m_bytes.size()); }
    const uint8_t* Data() const { return m_bytes.data(); }
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(uint32_t(v)); }
    void U64(uint64_t v);
    void F32(float v);
    void Bytes(const void* data, size_t size);
    void Zeros(size_t size) { m_bytes.insert(m_bytes.end(), size, 0); }
    void Align4();
    // A text reference (I2); nullopt writes 0.
    void Str(const std::optional<std::string>& text);
    void Str(const char* text) { Str(text ? std::optional<std::string>(text) : std::nullopt); }
    // A text reference at an already written u32 (I2).
    void StrAt(uint32_t at, const std::optional<std::string>& text);
    // The pool number of a text (added when new): its STRG entry.
    uint32_t PoolIndex(const std::string& text);
    // A u32 to fill in later.
    uint32_t Reserve() {
        uint32_t at = Here();
        U32(0);
        return at;
    }
    void Patch(uint32_t at, uint32_t value);

    // An asset list of `count` slots: returns the position of slot 0; fill
    // slot i with Patch(slots + 4 * i, Here()) before writing its record.
    uint32_t AssetList(uint32_t count);

    // Writes the STRG pool chunk, resolves every text reference and the
    // container length, and hands the image over.
    std::vector<uint8_t> Finish();

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_chunkStart = -1;                    // payload start of the open chunk
    std::map<std::string, uint32_t> m_poolIndex;  // text -> pool entry
    std::vector<std::string> m_pool;
    std::vector<std::pair<uint32_t, uint32_t>> m_textRefs;  // (position, pool entry)
};

}  // namespace kvpack
