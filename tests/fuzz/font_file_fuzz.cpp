// Fuzz target: font files loaded at run time through FreeType (font_add of
// a file in the save area): the face opened, sized and measured, its
// kerning table read, then glyphs rendered into the font's glyph cache, as
// coverage, one-bit and distance-field images, measured and kerned as text
// layout does. Whatever the bytes, font_add gives a font or -1; every
// cached glyph lies inside the cache texture, and the font is deleted again.
//
// Input: size byte, flags byte (bit 0 bold, 1 italic, 2 distance fields,
// 3 no antialiasing, 4 a small cache texture), then the font file.
#include <fstream>
#include <string>

#include "runtime/core/console.h"
#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/gfx/texture_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/texture_fuzz_support.h"

namespace {

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    kvfuzz::StartWithTextures();
    Font_Init();
}

void CheckGlyph(const CFontKV& font, const VXGlyph2* g) {
    if (g == nullptr || g->x < 0) return;
    const VXFTGlyphCache& cache = font.m_cache;
    KV_FUZZ_CHECK(g->y >= 0);
    KV_FUZZ_CHECK(g->x + std::max<int>(g->w, 0) <= cache.textureWidth);
    KV_FUZZ_CHECK(g->y + std::max<int>(g->h, 0) <= cache.textureHeight);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Start();
    kvfuzz::Input in(data, size);
    const uint8_t sizeByte = in.Byte(), flags = in.Byte();
    const int savedTextureSize = g_nFontTextureSize;
    const bool savedAntialias = g_FontAntialias;
    g_nFontTextureSize = (flags & 16) ? 64 : 256;  // fuzzed glyph sizes stay cheap to clear
    g_FontAntialias = !(flags & 8);
    std::ofstream(kvfuzz::SaveArea() + "in.ttf", std::ios::binary | std::ios::trunc) << in.Rest();
    const double pointSize = 1 + sizeByte % 64;
    kvfuzz::Value result;
    if (kvfuzz::Call("font_add", {"in.ttf", pointSize, double(flags & 1), double((flags >> 1) & 1), 32.0, 127.0},
                     &result)) {
        const int index = kvfuzz::IndexOf(result);
        if (CFontKV* font = index >= 0 ? Font_Data(index) : nullptr) {
            if (flags & 4) font->EnableSDFRendering(true);
            // Every glyph the face has, a few beyond, twice (the second from the cache).
            uint32_t text[160];
            int n = 0;
            for (int ch = 32; ch < 160 && n < 159; ++ch) text[n++] = uint32_t(ch);
            text[n] = 0;
            for (int round = 0; round < 2; ++round)
                for (int i = 0; i < n; ++i) CheckGlyph(*font, font->GetGlyph(int(text[i]), true));
            for (const VXGlyph2* g : font->m_glyphs)
                if (g != nullptr) CheckGlyph(*font, font->GetGlyph(g->ch, true));
            font->TextWidth(text, 0.0f);
            font->TextHeight(text);
            font->GetShiftWithKerning('A', 'V');
            kvfuzz::Call("font_delete", {double(index)});
        }
    }
    g_nFontTextureSize = savedTextureSize;
    g_FontAntialias = savedAntialias;
    kvfuzz::Collect();
    return 0;
}
