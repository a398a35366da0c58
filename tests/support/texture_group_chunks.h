#pragma once
// Builds TGIN and EMBI chunks inside a small image, laid out as the data
// file lays them out (offsets from the image start), for the readers' tests
// and the fuzz seeds.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

struct SGroupSpec {
    std::string name, directory, extension;  // empty: offset 0
    int32_t kind = 0;
    std::vector<int32_t> textures, sprites, fonts, tilesets;
};

struct SChunkImage {
    std::vector<uint8_t> bytes;
    uint32_t chunk = 0, length = 0;  // the chunk body's offset and length
    const uint8_t* Chunk() const { return bytes.data() + chunk; }
    const uint8_t* Base() const { return bytes.data(); }
};

class ChunkBuilder {
public:
    uint32_t Here() const { return uint32_t(m_bytes.size()); }
    void U32(uint32_t v) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        std::memcpy(&m_bytes[at], &v, 4);
    }
    void Patch(uint32_t at, uint32_t v) { std::memcpy(&m_bytes[at], &v, 4); }
    void Align4() {
        while (m_bytes.size() % 4) m_bytes.push_back(0);
    }
    uint32_t Text(const std::string& s) {
        if (s.empty()) return 0;
        const uint32_t at = Here();
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        m_bytes.push_back(0);
        return at;
    }
    uint32_t List(const std::vector<int32_t>& v) {
        Align4();
        const uint32_t at = Here();
        U32(uint32_t(v.size()));
        for (int32_t x : v) U32(uint32_t(x));
        return at;
    }
    std::vector<uint8_t> m_bytes = std::vector<uint8_t>(8, 0);  // the container header
};

// TGIN: header, offset table, records, then texts and lists after the chunk.
inline SChunkImage TextureGroupChunk(const std::vector<SGroupSpec>& groups, int32_t version = 1) {
    ChunkBuilder b;
    const uint32_t chunk = b.Here();
    b.U32(uint32_t(version));
    b.U32(uint32_t(groups.size()));
    const uint32_t table = b.Here();
    for (size_t i = 0; i < groups.size(); ++i) b.U32(0);
    std::vector<uint32_t> records;
    for (size_t i = 0; i < groups.size(); ++i) {
        records.push_back(b.Here());
        b.Patch(table + uint32_t(4 * i), b.Here());
        for (int f = 0; f < 8; ++f) b.U32(0);
    }
    const uint32_t length = b.Here() - chunk;
    for (size_t i = 0; i < groups.size(); ++i) {
        const SGroupSpec& g = groups[i];
        const uint32_t r = records[i];
        b.Patch(r, b.Text(g.name));
        b.Patch(r + 4, b.Text(g.directory));
        b.Patch(r + 8, b.Text(g.extension));
        b.Patch(r + 12, uint32_t(g.kind));
        b.Patch(r + 16, b.List(g.textures));
        b.Patch(r + 20, b.List(g.sprites));
        b.Patch(r + 24, b.List(g.fonts));
        b.Patch(r + 28, b.List(g.tilesets));
    }
    return {b.m_bytes, chunk, length};
}

// EMBI: {name, page entry} pairs; a page of -1 is offset 0, any other value
// places a 22-byte page entry whose texture page field is that value.
inline SChunkImage EmbeddedImageChunk(const std::vector<std::pair<std::string, int>>& images, uint32_t version = 1) {
    ChunkBuilder b;
    const uint32_t chunk = b.Here();
    b.U32(version);
    b.U32(uint32_t(images.size()));
    const uint32_t table = b.Here();
    for (size_t i = 0; i < images.size(); ++i) b.U32(0), b.U32(0);
    const uint32_t length = b.Here() - chunk;
    for (size_t i = 0; i < images.size(); ++i) {
        b.Patch(table + uint32_t(8 * i), b.Text(images[i].first));
        if (images[i].second < 0) continue;
        b.Align4();
        b.Patch(table + uint32_t(8 * i) + 4, b.Here());
        for (int f = 0; f < 10; ++f) b.m_bytes.push_back(0), b.m_bytes.push_back(0);
        const auto page = uint16_t(images[i].second);
        b.m_bytes.push_back(uint8_t(page)), b.m_bytes.push_back(uint8_t(page >> 8));
    }
    return {b.m_bytes, chunk, length};
}

}  // namespace kvtest
