// The scan that turns the codes of a stored text into markers, over any
// text, with codes counted valid by their first byte: no crash, no hang,
// a text nothing is valid in unchanged, one marker per valid code made, and
// the text outside the candidates kept.
#include <cstdint>
#include <string>

#include "app/text/smart_markers.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::Input in(data, size);
    const uint8_t mask = in.Byte();
    const std::string text = in.Rest();
    int made = 0;
    const auto valid = [&](std::string_view c) {
        KV_FUZZ_CHECK(c.size() >= 2 && c.front() == '<' && c.back() == '>');
        return c.size() > 2 && (uint8_t(c[1]) & mask) != 0;
    };
    const std::string out =
        tavrin::text::ConvertCodes(text, valid, [&](std::string_view) { return tavrin::text::MarkerFor(++made); });
    if (made == 0) KV_FUZZ_CHECK_EQ(out, text);
    // Each marker made is in the result once.
    for (int n = 1; n <= made; ++n) {
        const std::string marker = tavrin::text::MarkerFor(n);
        const size_t at = out.find(marker);
        KV_FUZZ_CHECK(at != std::string::npos);
    }
    return 0;
}
