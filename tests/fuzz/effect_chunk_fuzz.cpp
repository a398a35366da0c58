// The FEDS chunk reader (EffectDefs_Parse, behind the game data loader).
// The first byte picks the input's form: even, a data file in which the
// first FEDS chunk is read; odd, an image with the chunk at its start.
// Whatever the bytes, an accepted chunk's records hold texts that lay inside
// the image, and a refused one leaves no records and says why.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/effects/effect_info.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1 || size > 0xFFFFFFF) return 0;
    const std::vector<uint8_t> image(input + 1, input + size);
    const uint8_t* data = image.data();
    size_t at = 0, length = image.size();
    if ((input[0] & 1) == 0) {
        bool found = false;
        for (size_t p = 8; p + 8 <= image.size();) {
            uint32_t chunk;
            std::memcpy(&chunk, data + p + 4, 4);
            if (std::memcmp(data + p, "FEDS", 4) == 0) {
                at = p + 8;
                length = std::min<size_t>(chunk, image.size() - at);
                found = true;
                break;
            }
            p += 8 + size_t(chunk);
        }
        if (!found) return 0;
    }
    std::vector<EffectDefRecord> records;
    std::string error;
    if (!EffectDefs_Parse(data + at, length, data, image.size(), &records, &error)) {
        KV_FUZZ_CHECK(records.empty());
        KV_FUZZ_CHECK(!error.empty());
        return 0;
    }
    // At most one record per offset slot of the chunk.
    KV_FUZZ_CHECK(length >= 8 && records.size() <= (length - 8) / 4);
    for (const EffectDefRecord& r : records) {
        KV_FUZZ_CHECK(r.name.size() < image.size() && r.json.size() < image.size());
        KV_FUZZ_CHECK(r.name.find('\0') == std::string::npos && r.json.find('\0') == std::string::npos);
    }
    return 0;
}
