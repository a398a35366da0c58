#pragma once
// Builds a shader chunk (the SHDR body) as the game data file holds it, with
// the chunk at the start of the image, so offsets count from the chunk.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

struct ShaderSource {
    std::string name;
    std::string vertex, fragment;  // GLSL texts (third and fourth); empty: offset 0 for an empty vertex
    std::vector<std::string> attributes;
    int kind = 1;
    std::optional<int> version;  // set: an extended record
};

inline std::vector<uint8_t> WriteShaderChunk(const std::vector<std::optional<ShaderSource>>& shaders) {
    std::vector<uint8_t> out(4 + 4 * shaders.size(), 0);
    auto put = [&out](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
    auto append = [&out](uint32_t v) {
        out.resize(out.size() + 4);
        std::memcpy(&out[out.size() - 4], &v, 4);
    };
    auto text = [&out](const std::string& s) {
        const uint32_t at = uint32_t(out.size());
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        return at;
    };
    put(0, uint32_t(shaders.size()));
    for (size_t i = 0; i < shaders.size(); ++i) {
        if (!shaders[i]) continue;
        const ShaderSource& s = *shaders[i];
        const uint32_t name = text(s.name), vertex = text(s.vertex), fragment = text(s.fragment);
        std::vector<uint32_t> attributes;
        for (const std::string& a : s.attributes) attributes.push_back(text(a));
        const uint32_t blob = text("BLOB");
        const uint32_t record = uint32_t(out.size());
        put(4 + 4 * i, record);
        append(name);
        append(uint32_t(s.kind) | (s.version ? 0x80000000u : 0));
        for (int t = 0; t < 8; ++t) append(t == 2 ? vertex : t == 3 ? fragment : 0);
        append(uint32_t(attributes.size()));
        for (uint32_t a : attributes) append(a);
        if (s.version) {
            append(uint32_t(*s.version));
            if (*s.version > 0)
                for (int b = 0; b < 4; ++b) append(blob), append(4);
        }
    }
    return out;
}

}  // namespace kvtest
