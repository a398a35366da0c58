// kvpack's FONT chunk: DejaVu Sans rasterised onto a page (checked against
// Pillow's rendering, with clear borders), loaded by the game-data loader in
// both layouts, measuring as the same font added from its file, the SDF
// form, the dump lines, and an entry spoiled in the image failing the load.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/draw/font/font_table.h"
#include "runtime/game/game_data.h"
#include "runtime/gfx/user_shaders.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/save_and_game_folders.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/dump.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

// The same face is packed through the manifest, handed to Pillow and copied into the game folder,
// so the glyph and width comparisons are between renderings of one font. The tests need it
// installed at this absolute path.
const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The leading null keeps slot 0 empty, which puts fnt_body at index 1 and makes the tests handle a
// gap in the table. A spread of 0 gives the plain font.
std::string Manifest(int version, int sdfSpread = 0) {
    return R"({"header": {"version": )" + std::to_string(version) + R"(}, "fonts": [null, {"name": "fnt_body", "file": ")" +
           kSans + R"(", "size": 12, "first": 32, "last": 126, "sdf_spread": )" + std::to_string(sdfSpread) + "}]}";
}

// The ring of 2 pixels around every glyph is clear, and each glyph's ink has
// the size and place of Pillow's rendering of it (one pixel of tolerance).
const char* const kPageOracle = R"(
import io, sys
from PIL import Image, ImageFont
page = Image.open(io.BytesIO(sys.stdin.buffer.read())).getchannel('A')
W, H = page.size
px = page.load()
font = ImageFont.truetype(sys.argv[1], 16)
bad = []
for item in sys.argv[2:]:
    ch, x, y, w, h, off = map(int, item.split(','))
    ring = [(i, j) for j in range(y - 2, y + h + 2) for i in range(x - 2, x + w + 2)
            if not (x <= i < x + w and y <= j < y + h) and 0 <= i < W and 0 <= j < H]
    if any(px[p] for p in ring): bad.append(('ring', ch))
    box = page.crop((x, y, x + w, y + h)).getbbox()
    mask, (mx, my) = font.getmask2(chr(ch), mode='L')
    ref = mask.getbbox()
    if box is None or ref is None: continue
    got = (off + box[0], box[1], box[2] - box[0], box[3] - box[1])
    want = (mx + ref[0], my + ref[1], ref[2] - ref[0], ref[3] - ref[1])
    if any(abs(a - b) > 1 for a, b in zip(got, want)): bad.append((chr(ch), got, want))
print(len(sys.argv) - 2, bad)
)";

TEST(FontChunkKvpack, PageGlyphsAreApartAndMatchPillow) {
    const kvpack::Game game = kvtest::ReadTestManifest(Manifest(17), ".");
    ASSERT_EQ(game.fonts.size(), 2u);
    ASSERT_FALSE(game.fonts[0]);
    const kvpack::FontAsset& f = *game.fonts[1];
    EXPECT_EQ(f.faceName, "DejaVu Sans");
    // The face path goes first because the oracle reads it as sys.argv[1]; the glyph boxes follow
    // it.
    std::vector<std::string> args = {kSans};
    bool fallback = false;
    for (const std::vector<uint8_t>& bytes : f.glyphs) {
        VXGlyph2 g;
        // The record is copied out because a byte vector promises no alignment for VXGlyph2.
        // Kerning pairs of 4 bytes follow the struct, so the size must match kerningCount exactly.
        std::memcpy(&g, bytes.data(), sizeof g);
        ASSERT_EQ(bytes.size(), sizeof g + 4u * size_t(g.kerningCount));
        fallback |= g.ch == 0x25AF;
        // A glyph with no width or height has no box on the page to compare, so it is left out
        // here but still counted in the total below.
        if (g.w > 0 && g.h > 0)
            args.push_back(std::to_string(g.ch) + "," + std::to_string(g.x) + "," + std::to_string(g.y) + "," +
                           std::to_string(g.w) + "," + std::to_string(g.h) + "," + std::to_string(g.offset));
    }
    EXPECT_TRUE(fallback);
    // 32 to 126 is 95 characters, and the U+25AF substitute makes 96, the number the dump line
    // also shows.
    EXPECT_EQ(f.glyphs.size(), 126u - 32u + 1u + 1u);
    // The font gives a page index, and field 10 of that page gives the index of the texture
    // holding the PNG bytes.
    const std::vector<uint8_t>& png = game.textures[game.pages[size_t(f.page)].f[10]]->data;
    const kvtest::PythonResult r = kvtest::RunPython(kPageOracle, std::string(png.begin(), png.end()), args, true);
    // The oracle prints how many boxes it received and then its list of mismatches. Matching the
    // count as well as the empty list shows that the arguments arrived.
    EXPECT_EQ(r.out, std::to_string(args.size() - 1) + " []\n");

    // The dump reads the written image rather than the model, so this also exercises WriteGame.
    const std::string dump = kvpack::DumpImage(kvpack::WriteGame(game));
    EXPECT_NE(dump.find("  FONT[0] (empty)\n  FONT[1] fnt_body face \"DejaVu Sans\" size 12 glyphs 96 page "),
              std::string::npos)
        << dump;
    EXPECT_EQ(kvtest::ManifestProblems(R"({"fonts": [{"name": "fnt_x", "file": "/nonexistent.ttf"}]})").size(), 1u);
}

// "extra" adds characters beyond first..last, single ones or ranges; only
// the kept characters are measured, kerning only among them.
TEST(FontChunkKvpack, ExtraCharactersAndRanges) {
    const kvpack::Game game = kvpack::ReadManifest(R"({"fonts": [{"name": "fnt_x", "file": ")" + kSans +
                                                       R"(", "first": 65, "last": 70, "extra": [8364, [8211, 8212]]}]})",
                                                   ".");
    std::vector<int> chars;
    for (const std::vector<uint8_t>& bytes : game.fonts[0]->glyphs) {
        VXGlyph2 g;
        std::memcpy(&g, bytes.data(), sizeof g);
        chars.push_back(g.ch);
        for (int16_t k = 0; k < g.kerningCount; ++k) {
            VXKerningPair pair;
            std::memcpy(&pair, bytes.data() + sizeof g + 4 * size_t(k), 4);
            // The lower bound of 8211 lets through the extras and U+25AF (9647). A pair with the
            // space, 32, would fail.
            EXPECT_TRUE((pair.other >= 65 && pair.other <= 70) || pair.other >= 8211) << pair.other;
        }
    }
    // The result is in ascending order, not manifest order: 8211 and 8212 come before 8364. The
    // space is present although the range starts at 65.
    EXPECT_EQ(chars, (std::vector<int>{32, 65, 66, 67, 68, 69, 70, 8211, 8212, 8364, 0x25AF}));
    // In turn: a bare number instead of a list, a range that runs backwards, a character above
    // 65535, and a string.
    for (const char* bad : {R"("extra": 8364)", R"("extra": [[8212, 8211]])", R"("extra": [70000])", R"("extra": ["a"])"}) {
        const std::vector<std::string> problems = kvtest::ManifestProblems(
            R"({"fonts": [{"name": "fnt_x", "file": ")" + kSans + R"(", )" + bad + "}]}");
        ASSERT_EQ(problems.size(), 1u) << bad;
        EXPECT_NE(problems[0].find("\"fnt_x\""), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("\"extra\""), std::string::npos) << problems[0];
    }
}

class FontChunkLoad : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        ASSERT_TRUE(m_folders.CreateFolders("kvfontchunk"));
        // The copy lets Font_Add open the face by a bare name relative to the game folder.
        std::ifstream in(kSans, std::ios::binary);
        std::ofstream(m_folders.game + "sans.ttf", std::ios::binary) << in.rdbuf();
    }
    void TearDown() override {
        // The game data goes first, while its folders still exist.
        GameData::TearDown();
        m_folders.RemoveFolders();
    }
    kvtest::SaveAndGameFolders m_folders;
};

TEST_F(FontChunkLoad, BothLayoutsMeasureAsTheFontFromItsFile) {
    const std::vector<uint32_t> text = Font_DecodeUTF8("AVATAR Type, Wolf. \xE4\xB8\x80");  // not in the face: U+25AF
    for (int version : {17, 16}) {
        ASSERT_TRUE(Load(Manifest(version))) << gamedata::g_GameData.loadError;
        ASSERT_EQ(Font_Number(), 2);
        EXPECT_FALSE(Font_Exists(0));
        EXPECT_EQ(Font_Find("fnt_body"), 1);
        CFontKV* packed = Font_Data(1);
        EXPECT_EQ(packed->GetSize(), 12.0f);
        EXPECT_FALSE(packed->IsUsingFreetype());
        // Size and range repeat the manifest's, so the two fonts differ only in how they were
        // loaded. The new font takes index 2, after the empty slot and fnt_body.
        const int added = Font_Add("sans.ttf", 12.0f, false, false, 32, 126);
        ASSERT_EQ(added, 2);
        CFontKV* file = Font_Data(added);
        EXPECT_EQ(packed->TextWidth(text.data(), 0.0f), file->TextWidth(text.data(), 0.0f)) << version;
        EXPECT_FLOAT_EQ(packed->TextWidthN(text.data(), 100, 1.5f), file->TextWidthN(text.data(), 100, 1.5f));
        // Equal widths would also come from two fonts without kerning, so the pair A, V must
        // really have some.
        EXPECT_NE(packed->GetKerning('A', packed->GetGlyph('V', false)), 0.0f);
        // Version 17 keeps the face's own line height; for 16 the expected value is the height of
        // the tallest glyph.
        if (version > 16) {
            EXPECT_EQ(packed->m_lineHeight, file->m_lineHeight);
        } else {
            int tallest = 0;
            for (const VXGlyph2* g : packed->m_glyphs) tallest = std::max(tallest, int(g->h));
            EXPECT_EQ(packed->m_lineHeight, tallest);
        }
        // Freeing empties the table, so the next version's fonts start from index 0 again.
        gamedata::GameData_Free();
        EXPECT_EQ(Font_Number(), 0);
    }
}

TEST_F(FontChunkLoad, DistanceFieldFontsAndSpoiledEntries) {
    ASSERT_TRUE(Load(Manifest(17, 6)));
    CFontKV* sdf = Font_Data(1);
    EXPECT_TRUE(sdf->IsSDFRenderingEnabled());
    EXPECT_EQ(sdf->GetSDFSpread(), 6);
    // The distance-field shaders came along (checked by the reference compiler).
    for (const char* name : {"__vx_sdf_shader", "__vx_sdf_effect_shader", "__vx_sdf_blur_shader"})
        EXPECT_GE(Shader_Find(name), 0) << name;
    gamedata::GameData_Free();
    ASSERT_TRUE(Load(Manifest(17)));
    // The width is copied as a number because the font is freed before the comparison.
    const int plainWidth = Font_Data(1)->GetGlyph('W', false)->w;
    gamedata::GameData_Free();
    ASSERT_TRUE(Load(Manifest(17, 6)));
    // The spread of 6 pixels is added on both sides, so the glyph grows by 12.
    EXPECT_EQ(Font_Data(1)->GetGlyph('W', false)->w, plainWidth + 12);
    gamedata::GameData_Free();

    // The second glyph record of the font moved past the image.
    Write(Manifest(17));
    // The word 8 bytes on from this position is the image offset of fnt_body's entry, since slot 0
    // is empty.
    const uint32_t chunk = kvtest::ChunkAt(m_image, "FONT");
    uint32_t entry;
    std::memcpy(&entry, &m_image[chunk + 8], 4);
    // Two bytes beyond the end of the image, so the record cannot be read from there.
    const uint32_t bad = uint32_t(m_image.size()) + 2;
    std::memcpy(&m_image[entry + 64], &bad, 4);
    EXPECT_FALSE(LoadImage());
    const std::string& error = gamedata::g_GameData.loadError;
    EXPECT_NE(error.find("FONT"), std::string::npos) << error;
    // The error has to give the position of the spoiled offset itself, in decimal, not the bad
    // value stored there.
    EXPECT_NE(error.find(std::to_string(entry + 64)), std::string::npos) << error;
    // A failed load leaves no fonts behind, although the entry's first glyph was intact.
    EXPECT_EQ(Font_Number(), 0);
}

}  // namespace
