// The UILR chunk reader (kv::uilayer::ReadUILayers, behind the game data
// loader). An input that starts as a data file ("FORM") has its first UILR
// chunk read; any other is a chunk body at offset 8 of an image.
// Whatever the bytes, the reader either refuses the chunk with a load error
// or gives trees whose texts lay inside the image and whose depth and size
// stay within the reader's limits.
#include <cstring>
#include <vector>

#include "runtime/game/game_image.h"
#include "runtime/uilayer/uilayer_records.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;

bool Inside(const char* text) {
    return !text || (reinterpret_cast<const uint8_t*>(text) >= g_begin && reinterpret_cast<const uint8_t*>(text) < g_end);
}

size_t Check(const kv::uilayer::BoxData& box, int depth) {
    KV_FUZZ_CHECK(depth <= kv::uilayer::kMaxDepth);
    KV_FUZZ_CHECK(box.order.size() == box.panels.size() + box.elements.size());
    size_t n = 1 + box.elements.size();
    for (const auto& e : box.elements) {
        KV_FUZZ_CHECK(Inside(e.name) && Inside(e.text));
        KV_FUZZ_CHECK(e.kind >= 3 && e.kind <= 6);
        KV_FUZZ_CHECK(e.kind != 6 || e.text);
    }
    for (const auto& p : box.panels) {
        KV_FUZZ_CHECK(Inside(p->panel.name));
        n += Check(*p, depth + 1);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > 0xFFFFFF) return 0;
    std::vector<uint8_t> image;
    uint32_t at = 8, length = 0;
    if (size >= 8 && std::memcmp(input, "FORM", 4) == 0) {
        image.assign(input, input + size);
        bool found = false;
        for (size_t p = 8; p + 8 <= image.size();) {
            uint32_t chunk;
            std::memcpy(&chunk, image.data() + p + 4, 4);
            if (std::memcmp(image.data() + p, "UILR", 4) == 0) {
                at = uint32_t(p + 8);
                length = uint32_t(std::min<size_t>(chunk, image.size() - at));
                found = true;
                break;
            }
            p += 8 + size_t(chunk);
        }
        if (!found) return 0;
    } else {
        image.assign(8, 0);
        image.insert(image.end(), input, input + size);
        length = uint32_t(size);
    }
    g_begin = image.data();
    g_end = image.data() + image.size();
    gamedata::ImageView view(image.data(), uint32_t(image.size()));
    view.SetChunk("UILR", at, length);
    try {
        const std::vector<kv::uilayer::LayerData> layers = kv::uilayer::ReadUILayers(view, at, length);
        size_t nodes = 0;
        for (const auto& l : layers) {
            KV_FUZZ_CHECK(l.name && Inside(l.name));
            KV_FUZZ_CHECK(l.drawSpace == 1 || l.drawSpace == 2);
            nodes += Check(l.root, 0);
        }
        // Never more children than the image could hold node headers (a
        // record reached twice counts twice).
        KV_FUZZ_CHECK(nodes <= 2 * layers.size() + image.size() / 12 + 1);
    } catch (const gamedata::GameDataError& e) {
        KV_FUZZ_CHECK(e.chunk == "UILR");
    }
    return 0;
}
