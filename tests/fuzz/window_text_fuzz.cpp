// The window's readers of outside text: the position variables and the title
// texts from the game's options. Whole decimals only; titles stay within
// their buffer, are a part of the source, and are never cut inside a UTF-8
// sequence.
#include <cstring>
#include <string>

#include "platform/main_window.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    const char* text = source.c_str();  // up to the first NUL, as the environment and options give it

    int value = 0;
    if (kvplatform::ParseWholeDecimal(text, &value)) {
        const char* digits = text + (text[0] == '-' || text[0] == '+');
        KV_FUZZ_CHECK(*digits != '\0');
        for (const char* p = digits; *p; ++p) KV_FUZZ_CHECK(*p >= '0' && *p <= '9');
    }

    const size_t length = std::strlen(text);
    const size_t begin = length > 0 && text[0] == '"' ? 1 : 0;
    for (size_t outSize : {size_t(1), size_t(2), size_t(5), size_t(520)}) {
        char out[520];
        std::memset(out, 'Z', sizeof out);
        kvplatform::RemoveBeginingAndEndQuotes(text, out, outSize);
        const size_t n = strnlen(out, outSize);
        KV_FUZZ_CHECK(n < outSize);
        KV_FUZZ_CHECK(begin + n <= length);
        KV_FUZZ_CHECK(std::memcmp(out, text + begin, n) == 0);
        // The byte after the kept part starts a character (or the text ended).
        const unsigned char next = static_cast<unsigned char>(text[begin + n]);
        KV_FUZZ_CHECK(next == '\0' || (next & 0xC0) != 0x80 || n == 0 ||
                      (static_cast<unsigned char>(out[n - 1]) & 0x80) == 0);
    }
    kvplatform::PropagateGameName(text);
    KV_FUZZ_CHECK(kvplatform::DisplayedGameName().size() < 520);
    return 0;
}
