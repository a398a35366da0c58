// The wallpaper host's message stream: lengths and splits chosen by the
// input. The first byte picks a chunk size; the rest is fed in chunks of that
// size. Every message taken must lie inside what was fed and be no longer than
// the limit; feeding the same bytes whole must give the same messages and the
// same outcome.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/run/wallpaper/wallpaper_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Outcome {
    std::vector<std::string> messages;
    bool broken = false;
};

Outcome Feed(const uint8_t* data, size_t size, size_t chunk) {
    Wallpaper::MessageReader reader;
    Outcome out;
    size_t fed = 0;
    for (size_t at = 0; at < size && !out.broken; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        reader.Append(data + at, n);
        fed += n;
        std::string text;
        for (;;) {
            const auto r = reader.Next(&text);
            if (r == Wallpaper::MessageReader::Result::NeedMore) break;
            if (r == Wallpaper::MessageReader::Result::Broken) {
                KV_FUZZ_CHECK(reader.Held() == 0);
                out.broken = true;
                break;
            }
            KV_FUZZ_CHECK(text.size() <= Wallpaper::kWallpaperMessageLimit);
            out.messages.push_back(text);
        }
        KV_FUZZ_CHECK(reader.Held() <= fed);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t chunk = size_t(data[0] % 16) + 1;
    const Outcome split = Feed(data + 1, size - 1, chunk);
    const Outcome whole = Feed(data + 1, size - 1, size);
    KV_FUZZ_CHECK(split.messages == whole.messages);
    KV_FUZZ_CHECK(split.broken == whole.broken);
    return 0;
}
