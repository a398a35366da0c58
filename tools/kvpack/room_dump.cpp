// Dump lines of the ROOM chunk: each room, its layers and their elements.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/kvpack/room_model.h"

namespace kvpack {

namespace {

// Bounds-checked reads from the image. Offsets count from the start of the image, and a read that
// does not fit throws std::runtime_error, which ends the dump. The vector is borrowed and must
// outlive this object.
class Bytes {
public:
    explicit Bytes(const std::vector<uint8_t>& b) : m_b(b) {}
    uint32_t U32(uint64_t at) const {
        if (at + 4 > m_b.size()) throw std::runtime_error("room data read past the end at " + std::to_string(at));
        uint32_t v;
        // memcpy allows offsets that are not aligned to 4; the bytes are taken in the host's
        // order.
        std::memcpy(&v, &m_b[at], 4);
        return v;
    }
    int32_t I32(uint64_t at) const { return int32_t(U32(at)); }
    std::string Text(uint64_t refAt) const {
        const uint32_t at = U32(refAt);
        if (at == 0) return "(none)";
        // The closing NUL must lie inside the image, otherwise building the string would read past
        // its end.
        if (at >= m_b.size() || !std::memchr(&m_b[at], 0, m_b.size() - at))
            throw std::runtime_error("bad room text reference at " + std::to_string(refAt));
        return reinterpret_cast<const char*>(&m_b[at]);
    }
    // Count of the list at `list` (0: none), its entries checked to fit.
    uint32_t Count(uint32_t list) const {
        if (list == 0) return 0;
        const uint32_t n = U32(list);
        // The 64-bit product keeps a huge count from wrapping round to a small size. A count of 3
        // needs 16 bytes: 4 for the count and 4 for each entry.
        if (list + 4 + 4ull * n > m_b.size())
            throw std::runtime_error("room list runs past the end at " + std::to_string(list));
        return n;
    }

private:
    const std::vector<uint8_t>& m_b;
};

const char* LayerTypeName(int32_t type) {
    static const char* const kNames[] = {"background", "instances", "assets", "tilemap", "plain", "effect"};
    // Types count from 1 and the table from 0, so type 4 is kNames[3], "tilemap".
    return type >= 1 && type <= 6 ? kNames[type - 1] : "unknown";
}

void Line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string& out, const char* format, ...) {
    // vsnprintf cuts a line at 511 characters.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

void DumpAssets(const Bytes& v, uint32_t d, std::string& out) {
    static const char* const kKinds[] = {"tile", "sprite", "sequence", "particle_system", "text"};
    // The data of an asset layer starts with five list offsets in the order of kKinds. A 0 offset
    // is an empty list, which Count handles. Each kind keeps its position at other offsets in its
    // record, hence the branches.
    for (uint32_t k = 0; k < 5; ++k) {
        const uint32_t list = v.U32(d + 4 * k);
        for (uint32_t i = 0, n = v.Count(list); i < n; ++i) {
            const uint32_t r = v.U32(list + 4 + 4 * i);
            if (k == 0)
                Line(out, "      tile at %d,%d sprite %d\n", v.I32(r), v.I32(r + 4), v.I32(r + 8));
            else if (k == 3)
                Line(out, "      particle_system %s system %d at %d,%d\n", v.Text(r).c_str(), v.I32(r + 8),
                     v.I32(r + 12), v.I32(r + 16));
            else if (k == 4)
                Line(out, "      text %s at %d,%d \"%s\"\n", v.Text(r).c_str(), v.I32(r + 4), v.I32(r + 8),
                     v.Text(r + 40).c_str());
            else
                Line(out, "      %s %s asset %d at %d,%d\n", kKinds[k], v.Text(r).c_str(), v.I32(r + 4), v.I32(r + 8),
                     v.I32(r + 12));
        }
    }
}

void DumpLayer(const Bytes& v, uint32_t r, std::string& out) {
    const int32_t type = v.I32(r + 8);
    const int32_t props = v.I32(r + 44);
    Line(out, "    layer %d %s %s depth %d effect %s properties %d\n", v.I32(r + 4), v.Text(r).c_str(),
         LayerTypeName(type), v.I32(r + 12), v.Text(r + 40).c_str(), props);
    // Checked before the count is used below, where a negative one would turn into a huge unsigned
    // offset.
    if (props < 0) throw std::runtime_error("negative property count at " + std::to_string(r + 44));
    // The type's own data follows the 48-byte head and 12 bytes for each property: with 2
    // properties it starts at r + 72.
    const uint64_t d = r + 48 + 12ull * uint64_t(props);
    if (type == 2) {
        // The instance list lies directly at `d`, its count first, while an asset layer holds
        // offsets to its lists there.
        for (uint32_t i = 0, n = v.Count(uint32_t(d)); i < n; ++i)
            Line(out, "      instance %d\n", v.I32(d + 4 + 4 * i));
    } else if (type == 3) {
        DumpAssets(v, uint32_t(d), out);
    } else if (type == 1) {
        Line(out, "      background sprite %d\n", v.I32(d + 8));
    } else if (type == 4) {
        Line(out, "      tilemap tileset %d %dx%d\n", v.I32(d), v.I32(d + 4), v.I32(d + 8));
    }
}

}  // namespace

// `payload` is the offset of the room list within `image`, not a separate buffer, because the
// offsets stored in the data count from the start of the image.
std::string DumpRooms(const std::vector<uint8_t>& image, uint64_t payload) {
    std::string out;
    const Bytes v(image);
    const uint32_t n = v.Count(uint32_t(payload));
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = v.U32(payload + 4 + 4 * i);
        // An empty slot is still printed, so the numbers shown remain the rooms' indices.
        if (r == 0) {
            Line(out, "  ROOM[%u] (empty)\n", i);
            continue;
        }
        // The version is the upper half of the word: 0x00020000 gives 2.
        const uint32_t version = v.U32(r + 36) >> 16;
        Line(out, "  ROOM[%u] %s %dx%d speed %d version %u instances %u\n", i, v.Text(r).c_str(), v.I32(r + 8),
             v.I32(r + 12), v.I32(r + 16), version, v.Count(v.U32(r + 48)));
        const uint32_t instances = v.U32(r + 48);
        for (uint32_t k = 0, m = v.Count(instances); k < m; ++k) {
            const uint32_t at = v.U32(instances + 4 + 4 * k);
            Line(out, "    instance %d object %d at %d,%d\n", v.I32(at + 12), v.I32(at + 8), v.I32(at), v.I32(at + 4));
        }
        // The word at r + 92 is read only from version 2 on; for older rooms the 0 makes Count
        // return 0 and no layer is printed.
        const uint32_t layers = version >= 2 ? v.U32(r + 92) : 0;
        for (uint32_t k = 0, m = v.Count(layers); k < m; ++k) DumpLayer(v, v.U32(layers + 4 + 4 * k), out);
    }
    return out;
}

}  // namespace kvpack
