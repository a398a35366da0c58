// Fonts added from font files: records and kerning of DejaVu Sans against
// FreeType's own calls and a Python reading of the 'kern' table, the file
// lookup, and the glyph cache (slot order, growth, flushing, SDF, too small).
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/save_and_game_folders.h"

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

void Copy(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
}

class FreeTypeFonts : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        ASSERT_TRUE(m_folders.CreateFolders("kvfonttest"));
        Copy(kDejaVu + "DejaVuSans.ttf", m_folders.game + "sans.ttf");
        GR_Texture_Init();
        Font_Init();
        m_textureSize = g_nFontTextureSize;
    }
    void TearDown() override {
        g_nFontTextureSize = m_textureSize;
        FINALIZE_Font_Main();
        GR_Texture_End();
        m_folders.RemoveFolders();
        GfxNoOpFixture::TearDown();
    }
    CFontKV* Add(const char* file, float size, int first = 32, int last = 127) {
        const int index = Font_Add(file, size, false, false, first, last);
        return index < 0 ? nullptr : Font_Data(index);
    }

    kvtest::SaveAndGameFolders m_folders;
    int m_textureSize = 0;
};

// The face FreeType itself opens, sized as fonts are.
struct OracleFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    OracleFace(const std::string& path, float size) {
        FT_Init_FreeType(&library);
        FT_New_Face(library, path.c_str(), 0, &face);
        FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64.0f), 96, 96);
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    }
    ~OracleFace() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

// Reads the 'kern' table with struct: one amount per "left right" glyph
// pair on stdin, in pixels by the 16.16 x scale given.
const char* const kKernOracle = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
count = struct.unpack('>H', data[4:6])[0]
kern = None
for i in range(count):
    tag, _, off, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
    if tag == b'kern':
        kern = data[off:off + length]
pairs = {}
version, tables = struct.unpack('>HH', kern[:4])
at = 4
for t in range(tables):
    _, length, coverage = struct.unpack('>HHH', kern[at:at + 6])
    if coverage >> 8 == 0 and coverage & 3 == 1:
        n = struct.unpack('>H', kern[at + 6:at + 8])[0]
        fit = (min(at + length, len(kern)) - at - 14) // 6
        for k in range(min(n, fit)):
            l, r, v = struct.unpack('>HHh', kern[at + 14 + 6 * k:at + 20 + 6 * k])
            pairs.setdefault((l, r), v)
    at += length
scale = int(sys.argv[2])
for line in sys.stdin:
    l, r = map(int, line.split())
    p = pairs.get((l, r), 0) * scale
    q = (p + 0x8000 - (1 if p < 0 else 0)) >> 16
    print((q + 32) >> 6)
)";

TEST_F(FreeTypeFonts, RecordsAndKerningOfDejaVuSansMatchTheOracles) {
    CFontKV* f = Add("sans.ttf", 24.0f);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsUsingFreetype());
    OracleFace o(kDejaVu + "DejaVuSans.ttf", 24.0f);
    EXPECT_EQ(f->m_lineHeight, int((o.face->size->metrics.height + 63) >> 6));
    for (uint32_t c : std::u32string(U"AVTWaoy.,|\u00C5\u25AF")) {
        const FT_UInt index = FT_Get_Char_Index(o.face, c);
        FT_Fixed advance = 0;
        ASSERT_EQ(FT_Get_Advance(o.face, index, FT_LOAD_DEFAULT, &advance), 0);
        const VXGlyph2* g = f->GetGlyph(int(c), false);
        ASSERT_NE(g, nullptr) << c;
        EXPECT_EQ(g->ch, c);
        EXPECT_EQ(g->shift, ((advance >> 10) + 63) >> 6) << c;
        EXPECT_EQ(g->x, -1);
        FT_Load_Glyph(o.face, index, FT_LOAD_DEFAULT);
        const FT_Glyph_Metrics& m = o.face->glyph->metrics;
        EXPECT_EQ(g->w, (m.width + 63) >> 6) << c;
        EXPECT_EQ(g->h, (m.height + o.face->size->metrics.ascender + 63 - m.horiBearingY) >> 6) << c;
    }
    const std::u32string pairs[] = {U"AV", U"VA", U"To", U"Ta", U"LT", U"Yo", U"P.", U"AW", U"ab", U"F,", U"Ty"};
    std::string input;
    for (const std::u32string& p : pairs)
        input += std::to_string(FT_Get_Char_Index(o.face, p[0])) + " " +
                 std::to_string(FT_Get_Char_Index(o.face, p[1])) + "\n";
    const kvtest::PythonResult r = kvtest::RunPython(
        kKernOracle, input, {kDejaVu + "DejaVuSans.ttf", std::to_string(o.face->size->metrics.x_scale)}, true);
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream expected(r.out);
    int kerned = 0;
    for (const std::u32string& p : pairs) {
        int want = 0;
        expected >> want;
        const float got = f->GetKerning(int(p[0]), f->GetGlyph(int(p[1]), false));
        EXPECT_EQ(got, float(want)) << char(p[0]) << char(p[1]);
        kerned += want != 0;
    }
    EXPECT_GE(kerned, 5);  // the table was really read
    const std::vector<uint32_t> av = {'A', 'V', 0};
    EXPECT_EQ(f->TextWidth(av.data(), 0.0f), f->GetShift('A') + f->GetShiftWithKerning('A', 'V'));
}

// Glyphs and kerning are remembered once looked up: a font whose records
// are made again (here copied from a font of another size) must answer from
// its new records, not from what it remembered of the old.
TEST_F(FreeTypeFonts, LookUpsAfterTheRecordsAreMadeAgainAnswerFromTheNewRecords) {
    CFontKV* large = Add("sans.ttf", 24.0f);
    CFontKV* small = Add("sans.ttf", 11.0f);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    const std::u32string pairs[] = {U"AV", U"To", U"LT", U"Yo", U"ab", U"P."};
    std::vector<float> largeKerning, smallKerning;
    std::vector<int> largeShift, smallShift;
    for (const std::u32string& p : pairs) {
        for (int round = 0; round < 2; ++round) {  // the second answer comes from the memos
            EXPECT_EQ(large->GetKerning(int(p[0]), large->GetGlyph(int(p[1]), false)),
                      large->GetKerning(int(p[0]), large->GetGlyph(int(p[1]), false)));
        }
        largeKerning.push_back(large->GetKerning(int(p[0]), large->GetGlyph(int(p[1]), false)));
        largeShift.push_back(large->GetShiftWithKerning(int(p[0]), int(p[1])));
        smallKerning.push_back(small->GetKerning(int(p[0]), small->GetGlyph(int(p[1]), false)));
        smallShift.push_back(small->GetShiftWithKerning(int(p[0]), int(p[1])));
    }
    ASSERT_NE(largeShift, smallShift);
    large->Assign(*small);
    for (size_t i = 0; i < std::size(pairs); ++i) {
        const std::u32string& p = pairs[i];
        EXPECT_EQ(large->GetKerning(int(p[0]), large->GetGlyph(int(p[1]), false)), smallKerning[i]) << i;
        EXPECT_EQ(large->GetShiftWithKerning(int(p[0]), int(p[1])), smallShift[i]) << i;
    }
    // A character outside the font falls back the same way on every call.
    EXPECT_EQ(small->GetShiftWithKerning(-1, 0x4E00), small->GetShiftWithKerning(-1, 0x4E00));
}

TEST_F(FreeTypeFonts, EveryCharacterOfTheFaceGetsARecordAndTheSaveAreaComesFirst) {
    CFontKV* f = Add("sans.ttf", 12.0f, 32, 500);
    ASSERT_NE(f, nullptr);
    OracleFace o(kDejaVu + "DejaVuSans.ttf", 12.0f);
    int below = 0;
    FT_ULong highest = 0;
    FT_UInt g = 0;
    for (FT_ULong c = FT_Get_First_Char(o.face, &g); g != 0; c = FT_Get_Next_Char(o.face, c, &g))
        if (c < 0x10000) {
            ++below;
            highest = c;
        }
    EXPECT_EQ(f->m_glyphCount, below + 1);  // and the leading space record
    EXPECT_EQ(f->GetLast(), int(highest));
    EXPECT_NE(f->GetGlyph(0x4E0, false), nullptr);
    EXPECT_NE(f->GetShift('i'), f->GetShift('W'));

    // The same name in the save area (a monospaced face) wins over the bundle.
    Copy(kDejaVu + "DejaVuSansMono.ttf", m_folders.save + "sans.ttf");
    CFontKV* mono = Add("sans.ttf", 12.0f);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->GetShift('i'), mono->GetShift('W'));

    const int number = Font_Number();
    m_capture.text.clear();
    EXPECT_EQ(Font_Add("missing.ttf", 12.0f, false, false, 32, 127), -1);
    EXPECT_EQ(Font_Number(), number);
    EXPECT_NE(m_capture.text.find("FreeType :: unable to find font file missing.ttf"), std::string::npos);
}

TEST_F(FreeTypeFonts, GlyphCacheGivesTheOldestSlotAndFlushesOneDrawnThisFrame) {
    g_nFontTextureSize = 64;
    CFontKV* f = Add("sans.ttf", 12.0f);
    ASSERT_NE(f, nullptr);
    VXFTGlyphCache& cache = f->m_cache;
    EXPECT_EQ(cache.textureWidth, 64);
    EXPECT_EQ(cache.slotCount, 0);  // no slot before the first render
    // Every glyph of the test once, so the cells have their final size, then
    // the slots made afresh.
    const char* more = "MNOPQRSTUVXYZ";
    for (const char* c = "WMNOPQRSTUVXYZ"; *c; ++c) f->GetGlyph(*c, true);
    const int slots = cache.slotCount;
    ASSERT_GE(slots, 2);
    ASSERT_LE(slots, int(std::strlen(more)) - 1);
    EXPECT_EQ(cache.slotCount, (64 / (cache.cellWidth + 4)) * (64 / (cache.cellHeight + 4)));
    cache.BuildGlyphSlotList();
    ++GraphicsPerf::ms_frames;
    VXGlyph2* first = f->GetGlyph('W', true);
    ASSERT_GE(first->x, 2);
    // Pixels of the cell: white with coverage alpha, the margin clear.
    const uint32_t* px = reinterpret_cast<const uint32_t*>(cache.texture->pixels.data());
    int covered = 0;
    for (int y = 0; y < first->h; ++y)
        for (int x = 0; x < first->w; ++x) covered += (px[(first->y + y) * 64 + first->x + x] >> 24) != 0;
    EXPECT_GT(covered, 10);
    EXPECT_EQ(px[(first->y - 1) * 64 + first->x], 0x00FFFFFFu);

    // Filling every other slot in a later frame, then one more: the slot of
    // the first glyph (the oldest render) goes, without a flush.
    ++GraphicsPerf::ms_frames;
    for (int i = 0; i < slots - 1; ++i) f->GetGlyph(more[i], true);
    EXPECT_GE(first->x, 0);
    Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, 24, 3);
    f->GetGlyph(more[slots - 1], true);
    EXPECT_EQ(first->x, -1);
    EXPECT_EQ(g_CurrentVertexCount, 3);  // drawn in an earlier frame: nothing to flush
    // The next one reuses a slot drawn this frame: the batch goes first.
    f->GetGlyph(more[slots], true);
    EXPECT_EQ(g_CurrentVertexCount, 0);
    Graphics::Flush();

    // A larger glyph grows the cells and forgets every cached image.
    VXGlyph2* small = f->GetGlyph('.', true);
    const int cellW = cache.cellWidth;
    f->GetGlyph(0x2031, true);  // PER TEN THOUSAND SIGN, wider than W
    EXPECT_GT(cache.cellWidth, cellW);
    EXPECT_EQ(small->x, -1);

    // Distance fields re-render every glyph at its next use, larger by the spread.
    VXGlyph2* w = f->GetGlyph('W', true);
    const int coverageWidth = w->w;
    f->EnableSDFRendering(true);
    EXPECT_EQ(w->x, -1);
    f->GetGlyph('W', true);
    EXPECT_EQ(w->w, coverageWidth + 2 * f->GetSDFSpread());
    f->SetSDFSpread(4);
    EXPECT_EQ(w->x, -1);
    f->GetGlyph('W', true);
    EXPECT_EQ(w->w, coverageWidth + 8);
    EXPECT_EQ(g_Font_SDF_Spread, 4);
}

TEST_F(FreeTypeFonts, ACacheTooSmallLeavesTheGlyphUndrawn) {
    g_nFontTextureSize = 8;
    CFontKV* f = Add("sans.ttf", 12.0f);
    ASSERT_NE(f, nullptr);
    for (const bool sdf : {false, true}) {
        f->EnableSDFRendering(sdf);
        m_capture.text.clear();
        VXGlyph2* g = f->GetGlyph('W', true);
        EXPECT_EQ(g->x, -1);
        EXPECT_NE(m_capture.text.find("ERROR: Font cache too small for font glyph - cache size is 8x8"),
                  std::string::npos);
        // Larger than the whole texture: measured, never rendered (a giant
        // glyph of a crafted face would keep the renderers busy for long).
        EXPECT_EQ(f->m_cache.face->glyph->format, FT_GLYPH_FORMAT_OUTLINE) << "sdf " << sdf;
    }
}

// The glyph data of character `ch` in the font's own copy of its file.
uint8_t* GlyphBytes(CFontKV& font, int ch) {
    std::vector<uint8_t>& file = font.m_fileData;
    auto u16 = [&file](size_t at) { return uint32_t(file[at] << 8 | file[at + 1]); };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    size_t loca = 0, glyf = 0;
    for (uint32_t i = 0, n = u16(4); i < n; ++i) {
        const size_t record = 12 + 16 * size_t(i);
        if (std::memcmp(&file[record], "loca", 4) == 0) loca = u32(record + 8);
        if (std::memcmp(&file[record], "glyf", 4) == 0) glyf = u32(record + 8);
    }
    const FT_UInt index = FT_Get_Char_Index(font.m_cache.face, FT_ULong(ch));
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(font.m_cache.face, FT_SFNT_HEAD));
    if (loca == 0 || glyf == 0 || index == 0 || head == nullptr) return nullptr;
    const size_t offset = head->Index_To_Loc_Format ? u32(loca + 4 * index) : 2 * size_t(u16(loca + 2 * index));
    return &file[glyf + offset];
}

// A glyph measured when the font was made but whose load fails later keeps
// its slot, cleared, and draws as that empty cell: never at its measured
// size, which here is wider than the cells (the neighbours' images would
// show).
TEST_F(FreeTypeFonts, AGlyphThatFailsToRenderDrawsAsItsEmptyCell) {
    CFontKV* f = Add("sans.ttf", 12.0f, 32, 0x2100);
    ASSERT_NE(f, nullptr);
    VXGlyph2* wide = f->GetGlyph(0x2031, false);  // PER TEN THOUSAND SIGN, wider than W
    ASSERT_NE(wide, nullptr);
    const int measured = wide->w;
    f->GetGlyph('W', true);
    ASSERT_GT(measured, f->m_cache.cellWidth);
    uint8_t* bytes = GlyphBytes(*f, 0x2031);
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 0x7F;  // numberOfContours: more than a glyph can hold, so FreeType refuses it
    bytes[1] = 0xFF;
    ASSERT_NE(FT_Load_Char(f->m_cache.face, 0x2031, FT_LOAD_DEFAULT), 0);
    ASSERT_EQ(f->GetGlyph(0x2031, true), wide);
    EXPECT_GE(wide->x, 0) << "it takes a slot";
    EXPECT_LE(wide->w, f->m_cache.cellWidth);
    EXPECT_LE(wide->h, f->m_cache.cellHeight);
    const uint32_t* px = reinterpret_cast<const uint32_t*>(f->m_cache.texture->pixels.data());
    for (int y = 0; y < wide->h; ++y)
        for (int x = 0; x < wide->w; ++x)
            ASSERT_EQ(px[(wide->y + y) * f->m_cache.textureWidth + wide->x + x] >> 24, 0u) << x << "," << y;
}

}  // namespace
