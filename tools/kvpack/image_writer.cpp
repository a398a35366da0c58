/*
 * Builds the image front to back in one byte vector, filling in lengths and offsets once they are
 * known. Callers open a chunk, write into it and close it before opening the next. Text references
 * are only noted along the way; Finish writes the pool and then patches each of them, so it must
 * be the last call.
 */
#include "tools/kvpack/image_writer.h"

#include <cstring>
#include <stdexcept>

namespace kvpack {

ImageWriter::ImageWriter() {
    Bytes("FORM", 4);
    U32(0);
}

void ImageWriter::U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
}

void ImageWriter::U32(uint32_t v) {
    // Lowest byte first on any host: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
}

void ImageWriter::U64(uint64_t v) {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
}

void ImageWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void ImageWriter::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

void ImageWriter::Align4() {
    while (m_bytes.size() % 4) m_bytes.push_back(0);
}

void ImageWriter::BeginChunk(const char* tag) {
    if (m_chunkStart >= 0) throw std::logic_error("chunk opened inside a chunk");
    if (std::strlen(tag) != 4) throw std::invalid_argument(std::string("chunk tag must have 4 letters: ") + tag);
    Align4();
    Bytes(tag, 4);
    U32(0);
    m_chunkStart = int64_t(m_bytes.size());
}

void ImageWriter::EndChunk() {
    if (m_chunkStart < 0) throw std::logic_error("no chunk open");
    // Padding comes before the length is taken, so a payload of 10 bytes is recorded as 12.
    Align4();
    Patch(uint32_t(m_chunkStart - 4), uint32_t(int64_t(m_bytes.size()) - m_chunkStart));
    m_chunkStart = -1;
}

void ImageWriter::Str(const std::optional<std::string>& text) { StrAt(Reserve(), text); }

void ImageWriter::StrAt(uint32_t at, const std::optional<std::string>& text) {
    if (!text) return;
    // The pool's size is the number a new text would get; a known text keeps its old one.
    auto [it, added] = m_poolIndex.try_emplace(*text, uint32_t(m_pool.size()));
    if (added) m_pool.push_back(*text);
    m_textRefs.emplace_back(at, it->second);
}

uint32_t ImageWriter::PoolIndex(const std::string& text) {
    auto [it, added] = m_poolIndex.try_emplace(text, uint32_t(m_pool.size()));
    if (added) m_pool.push_back(text);
    return it->second;
}

// Overwrites only: the four bytes at this position must already exist.
void ImageWriter::Patch(uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) m_bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

uint32_t ImageWriter::AssetList(uint32_t count) {
    U32(count);
    uint32_t slots = Here();
    Zeros(size_t(count) * 4);
    return slots;
}

std::vector<uint8_t> ImageWriter::Finish() {
    BeginChunk("STRG");
    uint32_t slots = AssetList(uint32_t(m_pool.size()));
    std::vector<uint32_t> where(m_pool.size());
    for (size_t i = 0; i < m_pool.size(); ++i) {
        // An entry is the text's byte length, then the text; references
        // elsewhere point at the text.
        Patch(slots + uint32_t(4 * i), Here());
        U32(uint32_t(m_pool[i].size()));
        where[i] = Here();
        // The extra byte is the closing zero, which the stored length leaves out.
        Bytes(m_pool[i].c_str(), m_pool[i].size() + 1);
    }
    EndChunk();
    for (auto [at, entry] : m_textRefs) Patch(at, where[entry]);
    // The container length excludes its own 8-byte header.
    Patch(4, uint32_t(m_bytes.size() - 8));
    return std::move(m_bytes);
}

}  // namespace kvpack
