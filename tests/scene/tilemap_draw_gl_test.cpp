// Tile words and tile maps drawn on a real context over a tileset whose
// image is a 2 x 2 grid of 4 x 4 tiles, each tile split into a coloured left
// half and a black right half (so mirroring and turning show): the flag bits,
// the global mask, animation frames (negative ones wrapping), table entries
// of 0 and indices beyond the table, the layer offset, and culling to the
// visible rectangle plus one column and row.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/draw/scene/tilemap_draw.h"
#include "runtime/game/game_assets.h"
#include "runtime/gfx/primitives.h"
#include "runtime/room/layers.h"
#include "tests/support/loaded_game.h"
#include "tests/support/sprite_draw_fixture.h"

namespace {

using namespace kvtest;

constexpr uint32_t kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

class TilemapDrawGL : public SpriteDrawGL {
protected:
    void SetUp() override {
        SpriteDrawGL::SetUp();
        if (HasFatalFailure()) return;
        // Image tiles 0 red, 1 green, 2 blue, 3 white; the left half of each
        // tile coloured, the top-right quarter grey and the rest black.
        static const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
        const int page = Page(8, 8, [](int x, int y) {
            const int lx = x % 4, ly = y % 4;
            if (lx < 2) return colours[(y / 4) * 2 + x / 4];
            return ly < 2 ? 0xFF808080u : kBlack;
        });
        m_ts.textureId = page;
        m_ts.width = m_ts.height = 8;
        m_ts.tileWidth = m_ts.tileHeight = 4;
        m_ts.columns = 2;
        m_ts.framesPerTile = 2;
        m_ts.tileCount = 4;
        // Index 1 green; 2 blue then white; 3 nothing (a 0 entry).
        m_frames = {0, 0, 1, 1, 2, 3, 0, 0};
        m_ts.frames = m_frames.data();
        rooms::CLayerManager::m_TiledataMask = 0x7FFFFFFF;
        Draw_Color = 0xFFFFFFFF;
    }
    void TearDown() override {
        m_ts.textureId = -1;  // the fixture frees its textures
        m_ts.frames = nullptr;
        rooms::CLayerManager::m_TiledataMask = 0x7FFFFFFF;
        SpriteDrawGL::TearDown();
    }

    SImage Tile(uint32_t word, int frame) {
        DrawTile(kAll, &m_ts, word, frame, 8, 8, 0);
        Graphics::Flush();
        return ReadBack();
    }

    // The 4 x 4 tile of colour c at (x, y) as drawn with these flags.
    static void ExpectedTile(SImage& image, int x, int y, uint32_t c, uint32_t flags) {
        for (int ty = 0; ty < 4; ++ty)
            for (int tx = 0; tx < 4; ++tx) {
                // Source texel of destination (tx, ty): undo rotate, then flip and mirror.
                int sx = tx, sy = ty;
                if (flags & kRotate) sx = ty, sy = 3 - tx;
                if (flags & kMirror) sx = 3 - sx;
                if (flags & kFlip) sy = 3 - sy;
                const uint32_t pixel = sx < 2 ? c : (sy < 2 ? 0xFF808080u : kBlack);
                image.FillRect(x + tx, y + ty, x + tx + 1, y + ty + 1, pixel);
            }
    }

    static constexpr tagVXRECT kAll{0, 0, 64, 64};
    gamedata::CTileset m_ts;
    std::vector<uint32_t> m_frames;
};

TEST_F(TilemapDrawGL, TileWordsDrawTheirImageTileWithFlagsAndFrames) {
    struct Case {
        uint32_t word;
        int frame;
        uint32_t mask;
        uint32_t colour;  // 0: nothing drawn
        uint32_t flags;
    } cases[] = {
        {1, 0, 0x7FFFFFFF, kGreen, 0},
        {1 | kMirror, 0, 0x7FFFFFFF, kGreen, kMirror},
        {1 | kFlip | kRotate, 0, 0x7FFFFFFF, kGreen, kFlip | kRotate},
        {1 | kRotate, 0, 0x7FFFFFFF, kGreen, kRotate},
        {kMirror | kFlip, 0, 0x7FFFFFFF, 0, 0},   // index 0: empty cell
        {3, 0, 0x7FFFFFFF, 0, 0},                  // table entry 0
        {9, 0, 0x7FFFFFFF, 0, 0},                  // beyond the table
        {2, 6, 0x7FFFFFFF, kBlue, 0},              // frame 6 of 2 is 0
        {2, 1, 0x7FFFFFFF, kWhite, 0},
        {2, -1, 0x7FFFFFFF, kWhite, 0},            // a negative frame wraps
        {1 | kMirror, 0, 0x7FFFF, kGreen, 0},      // the global mask drops the flags
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << std::hex << c.word << " frame " << std::dec << c.frame);
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
        rooms::CLayerManager::m_TiledataMask = c.mask;
        SImage expected(kWidth, kHeight, kBlack);
        if (c.colour != 0) ExpectedTile(expected, 8, 8, c.colour, c.flags);
        CompareImages(Tile(c.word, c.frame), expected, 0, false);
    }
}

TEST_F(TilemapDrawGL, MapDrawsItsCellsAtTheLayerOffsetCulledToTheRectangle) {
    rooms::CLayerTilemapElement map;
    std::vector<uint32_t> cells(16 * 16, 1);  // 16 x 16 green cells of 4 x 4
    map.m_mapWidth = map.m_mapHeight = 16;
    map.m_pTiles = cells.data();
    map.m_x = 2;
    rooms::CLayer layer;
    layer.m_xoffset = 6;  // the map's corner lands on (8, 0)
    // Culled to (0, 0)-(16, 8): columns up to int((16 - 8 + 4) / 4) = 3, rows up to 3.
    DrawTilemap({0, 0, 16, 8}, &m_ts, &map, map.m_x + layer.m_xoffset, 0, 0);
    Graphics::Flush();
    SImage expected(kWidth, kHeight, kBlack);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) ExpectedTile(expected, 8 + 4 * col, 4 * row, kGreen, 0);
    CompareImages(ReadBack(), expected, 0, false);
}

}  // namespace
