#pragma once
// Checked reads of an image for the dump: a read outside it throws, which
// ends the dump with an error line.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvpack {

struct View {
    const std::vector<uint8_t>& b;
    uint32_t U32(uint64_t at) const {
        if (at + 4 > b.size()) throw std::runtime_error("read past the end at " + std::to_string(at));
        uint32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    }
    int32_t I32(uint64_t at) const { return int32_t(U32(at)); }
    uint16_t U16(uint64_t at) const {
        if (at + 2 > b.size()) throw std::runtime_error("read past the end at " + std::to_string(at));
        return uint16_t(b[at] | b[at + 1] << 8);
    }
    // The text the reference at `refAt` names; "(none)" for 0.
    std::string Text(uint64_t refAt) const {
        const uint32_t at = U32(refAt);
        if (at == 0) return "(none)";
        if (at >= b.size()) throw std::runtime_error("text offset outside the file at " + std::to_string(refAt));
        const void* end = std::memchr(&b[at], 0, b.size() - at);
        if (!end) throw std::runtime_error("unterminated text at " + std::to_string(at));
        return std::string(reinterpret_cast<const char*>(&b[at]));
    }
};

}  // namespace kvpack
