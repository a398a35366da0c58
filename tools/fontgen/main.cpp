// Writes the built-in default font as a C++ source at build time: the 96
// characters 32..127 of a monospaced face rasterised by FreeType at 11 points
// (96 dpi) into 9 x 21 cells of a 256 x 128 PNG page, two clear pixels
// around every cell.
//   fontgen <font.ttf> <out.cpp>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string>
#include <vector>

#include "tools/kvpack/png_encode.h"

namespace {

constexpr int kPageW = 256, kPageH = 128, kCellW = 9, kCellH = 21, kGap = 2, kFirst = 32, kCount = 96;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen <font.ttf> <out.cpp>\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face) ||
        FT_Set_Char_Size(face, 0, 11 * 64, 96, 96)) {
        std::fprintf(stderr, "fontgen: cannot open %s\n", argv[1]);
        return 1;
    }
    const int ascender = int(face->size->metrics.ascender >> 6);
    const int descender = int(-face->size->metrics.descender >> 6);
    const int top = (kCellH - ascender - descender) / 2;  // the line centred in its cell
    std::vector<uint8_t> page(size_t(kPageW) * kPageH * 4, 0);
    for (size_t i = 0; i < page.size(); i += 4) page[i] = page[i + 1] = page[i + 2] = 0xFF;
    std::string glyphs;
    const int columns = (kPageW - kGap) / (kCellW + kGap);
    for (int i = 0; i < kCount; ++i) {
        const int x = kGap + (i % columns) * (kCellW + kGap), y = kGap + (i / columns) * (kCellH + kGap);
        const int ch = kFirst + i;
        if (FT_Load_Char(face, FT_ULong(ch), FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot g = face->glyph;
            for (int r = 0; r < int(g->bitmap.rows); ++r)
                for (int c = 0; c < int(g->bitmap.width); ++c) {
                    const int px = g->bitmap_left + c, py = top + ascender - g->bitmap_top + r;
                    if (px < 0 || px >= kCellW || py < 0 || py >= kCellH) continue;
                    page[(size_t(y + py) * kPageW + size_t(x + px)) * 4 + 3] = g->bitmap.buffer[r * g->bitmap.pitch + c];
                }
        }
        glyphs += "    {" + std::to_string(ch) + ", " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                  std::to_string(kCellW) + ", " + std::to_string(kCellH) + ", 9, 0, 0, nullptr},\n";
    }
    std::vector<uint8_t> png;
    if (!kvpack::EncodePngRGBA(page.data(), kPageW, kPageH, png)) return 1;
    FILE* out = std::fopen(argv[2], "w");
    if (!out) return 1;
    std::fprintf(out, "// Written by tools/fontgen from %s: do not edit.\n#include \"runtime/draw/font/font.h\"\n\n",
                 argv[1]);
    std::fprintf(out, "namespace {\nconst uint8_t kPng[] = {");
    for (size_t i = 0; i < png.size(); ++i) std::fprintf(out, "%s%u,", i % 24 ? "" : "\n    ", png[i]);
    std::fprintf(out, "\n};\nconst VXEmbeddedGlyph kGlyphs[] = {\n%s};\n}  // namespace\n\n", glyphs.c_str());
    std::fprintf(out,
                 "const VXEmbeddedFont Font_builtin = {\"%s\", 11, 1, 0, 0x%08xu, 127, 1.0f, 1.0f, %d, kGlyphs, 0, "
                 "sizeof kPng, kPng};\n",
                 face->family_name, unsigned(kFirst | 1u << 16 | 3u << 24), kCount);
    std::fclose(out);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
