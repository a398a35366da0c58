// The FONT chunk reader (Font_Load, behind the game data loader): the first
// byte picks the layout (odd: the old one, of version 16), the rest is the
// image with the chunk at its start. Whatever the bytes, every font it
// accepts points only inside the image, and looking up and measuring every
// character of it reads nothing outside.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/draw/font/font_table.h"
#include "runtime/gfx/texture_table.h"

#define KV_FUZZ_CHECK(condition)                                                                \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

namespace {

bool Inside(const void* p, size_t bytes, const uint8_t* data, size_t size) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= data && b + bytes <= data + size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1 || size > 0xFFFFFFF) return 0;
    const int version = (input[0] & 1) ? 16 : 17;
    std::vector<uint8_t> image(input + 1, input + size);
    uint8_t* data = image.data();
    const uint32_t length = uint32_t(image.size());
    SFontChunkError error;
    if (!Font_Load(data, length, 0, length, version, &error)) {
        KV_FUZZ_CHECK(Font_Number() == 0);
        KV_FUZZ_CHECK(!error.what.empty());
        Font_Init();
        return 0;
    }
    for (int i = 0; i < Font_Number(); ++i) {
        CFontKV* f = Font_Data(i);
        if (!f) continue;
        if (f->m_pageEntry) KV_FUZZ_CHECK(Inside(f->m_pageEntry, sizeof(VXTPageEntry), data, length));
        std::vector<uint32_t> text;
        for (const VXGlyph2* g : f->m_glyphs) {
            KV_FUZZ_CHECK(Inside(g, sizeof(VXGlyph2) + 4 * size_t(g->kerningCount), data, length));
            text.push_back(g->ch ? g->ch : 'a');
            if (text.size() == 64) break;
        }
        text.push_back(0);
        f->TextWidth(text.data(), 0.5f);
        f->TextWidthN(text.data(), 64, 1.0f);
        f->GetGlyph(0x25AF, false);
    }
    Font_Init();
    return 0;
}
