// Writes the debug overlay's bitmap font as a C++ source at build time: the
// characters 32..136 of a monospaced face rasterised by FreeType into rows of
// a 256 x 128 alpha page, and the glyph table (u, v, width, height in
// texels) the timing display's printers read. Codes 128..136 are small
// symbols (arrows, triangles, a dot).
//   debugfontgen <font.ttf> <out.cpp>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kPageW = 256, kPageH = 128, kFirst = 32, kLast = 136;

// The rows of the page: first code, last code, v, height, u of the first glyph.
struct Row {
    int first, last, v, height, u;
};
constexpr Row kRows[] = {
    {32, 47, 2, 13, 7},   {48, 63, 17, 13, 0},   {64, 79, 32, 13, 0},   {80, 95, 48, 15, 1},
    {96, 111, 65, 14, 0}, {112, 127, 81, 15, 1}, {128, 135, 97, 13, 0}, {136, 136, 103, 13, 120},
};

// Widths the layout fixes; every other glyph takes its advance (at least 7).
const std::map<int, int> kWidths = {{32, 7},  {33, 7},  {48, 11}, {64, 13}, {65, 11},
                                    {80, 11}, {96, 10}, {97, 9},  {112, 10}};

// The code points drawn for 128..136.
constexpr unsigned kSymbols[] = {0x2190, 0x2191, 0x2192, 0x2193, 0x25B2, 0x25BC, 0x25C0, 0x25B6, 0x25CF};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: debugfontgen <font.ttf> <out.cpp>\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face) || FT_Set_Pixel_Sizes(face, 0, 13)) {
        std::fprintf(stderr, "debugfontgen: cannot open %s\n", argv[1]);
        return 1;
    }
    const int ascender = int(face->size->metrics.ascender >> 6);
    std::vector<uint8_t> alpha(size_t(kPageW) * kPageH, 0);
    int table[kLast - kFirst + 1][4] = {};
    for (const Row& row : kRows) {
        int u = row.u;
        for (int ch = row.first; ch <= row.last; ++ch) {
            const unsigned code = ch < 128 ? unsigned(ch) : kSymbols[ch - 128];
            const bool loaded = FT_Load_Char(face, code, FT_LOAD_RENDER) == 0;
            const FT_GlyphSlot g = face->glyph;
            int width = loaded ? int(g->advance.x >> 6) : 7;
            if (width < 7) width = 7;
            const auto fixed = kWidths.find(ch);
            if (fixed != kWidths.end()) width = fixed->second;
            // The space is never drawn: its entry only gives the advance.
            const int at = ch == 32 ? 255 : u;
            table[ch - kFirst][0] = at;
            table[ch - kFirst][1] = row.v;
            table[ch - kFirst][2] = width;
            table[ch - kFirst][3] = row.height;
            if (ch != 32 && loaded) {
                const int left = (width - int(g->bitmap.width)) / 2;
                for (int r = 0; r < int(g->bitmap.rows); ++r)
                    for (int c = 0; c < int(g->bitmap.width); ++c) {
                        const int px = at + left + c, py = row.v + 1 + ascender - g->bitmap_top + r;
                        if (px < at || px >= at + width || px >= kPageW || py < row.v || py >= row.v + row.height ||
                            py >= kPageH)
                            continue;
                        alpha[size_t(py) * kPageW + size_t(px)] = g->bitmap.buffer[r * g->bitmap.pitch + c];
                    }
            }
            if (ch != 32) u += width + 1;
        }
    }
    FILE* out = std::fopen(argv[2], "w");
    if (!out) return 1;
    std::fprintf(out, "// Written by tools/debugfontgen from %s: do not edit.\n#include <cstdint>\n\n", argv[1]);
    std::fprintf(out, "extern const uint8_t kDebugFontAlpha[%d];\nconst uint8_t kDebugFontAlpha[%d] = {",
                 kPageW * kPageH, kPageW * kPageH);
    for (size_t i = 0; i < alpha.size(); ++i) std::fprintf(out, "%s%u,", i % 32 == 0 ? "\n" : "", alpha[i]);
    std::fprintf(out,
                 "\n};\n\nextern const uint8_t GeneralFontTable[%d][4];\nconst uint8_t GeneralFontTable[%d][4] = {\n",
                 kLast - kFirst + 1, kLast - kFirst + 1);
    for (int i = 0; i <= kLast - kFirst; ++i)
        std::fprintf(out, "    {%d, %d, %d, %d},\n", table[i][0], table[i][1], table[i][2], table[i][3]);
    std::fprintf(out, "};\n");
    std::fclose(out);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
