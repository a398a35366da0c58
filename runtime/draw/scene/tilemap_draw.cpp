// Tile-map and tile drawing (see tilemap_draw.h).
#include "runtime/draw/scene/tilemap_draw.h"

#include <algorithm>
#include <utility>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/game/game_assets.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/room/layers.h"

using gamedata::CTileset;

namespace {

constexpr uint32_t kIndexMask = 0x7FFFF, kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SVertex) == 24);

// The image tile shown for a masked word at animation frame f; 0 none (M2).
uint32_t ImageTile(const CTileset* ts, uint32_t word, int32_t f) {
    // The table holds framesPerTile entries per tile: tile 3 at frame 2 with 4 frames per tile
    // reads entry 3 * 4 + 2 = 14. f isn't checked here; callers bring it into 0 to framesPerTile -
    // 1 first.
    const uint32_t index = word & kIndexMask;
    if (index == 0 || ts->frames == nullptr || ts->framesPerTile <= 0 || index >= uint32_t(ts->tileCount)) return 0;
    return ts->frames[size_t(index) * size_t(ts->framesPerTile) + size_t(f)];
}

// Six vertices of the quad of image tile t at (x, y); colours TL, TR, BR, BL.
void WriteQuad(SVertex* v, const STilemapParams& p, const CTileset* ts, uint32_t t, uint32_t word, float x, float y,
               float z, const uint32_t* colours) {
    const uint32_t columns = uint32_t(std::max(1, ts->columns));
    // With 8 columns, tile 10 sits in column 2 of row 1. The start is the first tile's corner
    // inside its border, and a stride spans a tile plus both its borders.
    const float uL0 = float(t % columns) * p.strideU + p.startU, vT0 = float(t / columns) * p.strideV + p.startV;
    float uL = uL0, uR = uL0 + p.tileU, vT = vT0, vB = vT0 + p.tileV;
    // Mirror and flip act in the tile's own space, so they have to come before the rotation, which
    // turns the already swapped corners.
    if (word & kMirror) std::swap(uL, uR);
    if (word & kFlip) std::swap(vT, vB);
    const float x2 = x + float(ts->tileWidth), y2 = y + float(ts->tileHeight);
    // Texture corners for the screen corners TL, TR, BL, BR.
    float tex[4][2] = {{uL, vT}, {uR, vT}, {uL, vB}, {uR, vB}};
    if (word & kRotate) {
        // A clockwise turn puts the tile's bottom-left at the screen's top-left and its top-left
        // at the top-right. Only texture corners move; the quad keeps tileWidth by tileHeight.
        const float r[4][2] = {{uL, vB}, {uL, vT}, {uR, vB}, {uR, vT}};
        std::copy(&r[0][0], &r[0][0] + 8, &tex[0][0]);
    }
    const SVertex tl{x, y, z, colours[0], tex[0][0], tex[0][1]}, tr{x2, y, z, colours[1], tex[1][0], tex[1][1]},
        bl{x, y2, z, colours[3], tex[2][0], tex[2][1]}, br{x2, y2, z, colours[2], tex[3][0], tex[3][1]};
    v[0] = tl, v[1] = tr, v[2] = bl, v[3] = bl, v[4] = tr, v[5] = br;
}

// One image tile through the tileset's general routine, covering (x, y) to
// (x + tile width, y + tile height) whatever its flags.
void DrawGeneralTile(const STilemapParams& p, const CTileset* ts, uint32_t t, uint32_t word, float x, float y,
                     uint32_t colour, float alpha) {
    const uint32_t columns = uint32_t(std::max(1, ts->columns));
    const float sx = p.scaleX, sy = p.scaleY;
    const float tw = float(ts->tileWidth), th = float(ts->tileHeight), bx = float(ts->borderX),
                by = float(ts->borderY);
    const float m = (word & kMirror) ? 1 : 0, f = (word & kFlip) ? 1 : 0;
    const bool rotate = (word & kRotate) != 0;
    const float left = float(t % columns) * (2 * bx + tw) * sx + bx * sx;
    const float top = float(t / columns) * (2 * by + th) * sy + by * sy;
    // A negative scale or a turn makes the tile extend left of or above its origin, so the origin
    // moves to bring it back over the cell. For a 32 by 32 tile, mirror alone shifts it by (32,
    // 0), rotation alone also by (32, 0), and rotation with mirror by (32, 32).
    const float ox = rotate ? (1 - f) * th : m * tw, oy = rotate ? m * tw : f * th;
    // Dividing by sx and sy undoes the storage scale, so a tile stored at half size still covers
    // its full width and height.
    ts->DrawGeneral(left, top, tw * sx, th * sy, x + ox, y + oy, (1 - 2 * m) / sx, (1 - 2 * f) / sy,
                    rotate ? -90.0f : 0.0f, colour, colour, colour, colour, alpha);
}

}  // namespace

// Ends in one of three states: texture null; direct set, with start, tile size and stride in
// texture coordinates; or a texture with only the scales set, for DrawGeneralTile. The output is
// reset first, so a return before the texture is known leaves the null state.
void CalcLayerTilemapParams(const CTileset* ts, STilemapParams* out) {
    if (out == nullptr) return;
    *out = STilemapParams{};
    if (ts == nullptr) return;
    const float tw = float(ts->tileWidth), th = float(ts->tileHeight), bx = float(ts->borderX),
                by = float(ts->borderY);
    if (ts->pageEntry == nullptr) {
        if (ts->textureId < 0 || ts->textureId >= tex_numb || ts->width <= 0 || ts->height <= 0) return;
        const RTexture* rt = GR_Texture_Get(ts->textureId, false, false, false, true);
        if (rt == nullptr || rt->texture == nullptr) return;
        const float w = float(ts->width), h = float(ts->height);
        out->texture = rt->texture;
        out->tileU = tw / w, out->tileV = th / h;
        out->startU = bx / w, out->startV = by / h;
        out->strideU = 2 * out->startU + out->tileU, out->strideV = 2 * out->startV + out->tileV;
        out->direct = true;
        return;
    }
    const VXTPageEntry* e = ts->pageEntry;
    const RTexture* rt = GR_Texture_Get(e->texturePage, false, false, false, true);
    if (rt == nullptr || rt->texture == nullptr) return;
    out->texture = rt->texture;
    // A trimmed entry holds only part of the original picture, so tiles can't be found by a fixed
    // stride from the entry's corner; direct stays false.
    const bool trimmed = e->xOffset != 0 || e->yOffset != 0 || e->cropWidth != e->originalWidth ||
                         e->cropHeight != e->originalHeight;
    if (trimmed) {
        out->scaleX = e->originalWidth != 0 ? float(e->w) / float(e->originalWidth) : 1;
        out->scaleY = e->originalHeight != 0 ? float(e->h) / float(e->originalHeight) : 1;
        return;
    }
    // Stored pixels per picture pixel: a 1024 wide picture kept 512 wide on its page gives 0.5,
    // and tile and border sizes shrink with it.
    out->scaleX = e->cropWidth != 0 ? float(e->w) / float(e->cropWidth) : 1;
    out->scaleY = e->cropHeight != 0 ? float(e->h) / float(e->cropHeight) : 1;
    const float rw = rt->invTexWidth, rh = rt->invTexHeight;
    out->tileU = tw * rw * out->scaleX, out->tileV = th * rh * out->scaleY;
    const float borderU = bx * rw * out->scaleX, borderV = by * rh * out->scaleY;
    out->startU = float(e->x) * rw + borderU, out->startV = float(e->y) * rh + borderV;
    out->strideU = 2 * borderU + out->tileU, out->strideV = 2 * borderV + out->tileV;
    out->direct = true;
}

void DrawTile(const tagVXRECT&, const CTileset* ts, uint32_t word, int32_t frame, float x, float y, float depth) {
    STilemapParams p;
    CalcLayerTilemapParams(ts, &p);
    // A null tileset leaves the texture null, so that test has to come before ts is read.
    if (p.texture == nullptr || ts->framesPerTile <= 0) return;
    // The remainder keeps the sign of frame: with 4 frames, 9 gives 1 and -1 gives -1, which the
    // next line turns into 3.
    int32_t f = frame % ts->framesPerTile;
    if (f < 0) f += ts->framesPerTile;  // M2
    const uint32_t colour = Draw_Color & 0xFFFFFF;
    const float alpha = float(Draw_Color >> 24) / 255.0f;
    word &= rooms::CLayerManager::m_TiledataMask;
    const uint32_t t = ImageTile(ts, word, f);
    if (t == 0) return;
    if (!p.direct) {
        DrawGeneralTile(p, ts, t, word, x, y, colour, alpha);
        return;
    }
    auto* v = static_cast<SVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, p.texture, sizeof(SVertex), 6));
    WriteQuad(v, p, ts, t, word, x, y, depth, Graphics::GetColourArray(colour, alpha));
}

void DrawLayerTilemapElement(const tagVXRECT& rect, const rooms::CLayer* layer,
                             const rooms::CLayerTilemapElement* element, float x, float y, float depth) {
    if (element == nullptr) return;
    if (layer != nullptr) {
        x = element->m_x + layer->m_xoffset;
        y = element->m_y + layer->m_yoffset;
        depth = GR_Depth;
    }
    DrawTilemap(rect, gamedata::Tileset_Data(element->m_backgroundIndex), element, x, y, depth);
}

void DrawTilemap(const tagVXRECT& rect, const CTileset* ts, const rooms::CLayerTilemapElement* element, float px,
                 float py, float depth) {
    STilemapParams p;
    CalcLayerTilemapParams(ts, &p);
    if (p.texture == nullptr || element->m_pTiles == nullptr || ts->framesPerTile <= 0 || ts->tileWidth <= 0 ||
        ts->tileHeight <= 0)
        return;
    const uint32_t mask = element->m_tiledataMask & rooms::CLayerManager::m_TiledataMask;
    // Clamped, where DrawTile wraps: with 4 frames, 9 shows frame 3 and -1 shows frame 0.
    const int32_t f = std::clamp(int32_t(element->m_animationFrame), 0, ts->framesPerTile - 1);
    const float tw = float(ts->tileWidth), th = float(ts->tileHeight);
    const int32_t width = element->m_mapWidth, height = element->m_mapHeight;
    if (!p.direct) {
        for (int32_t row = 0; row < height; ++row)
            for (int32_t col = 0; col < width; ++col) {
                const uint32_t word = element->m_pTiles[size_t(row) * size_t(width) + size_t(col)] & mask;
                if (const uint32_t t = ImageTile(ts, word, f))
                    DrawGeneralTile(p, ts, t, word, px + float(col) * tw, py + float(row) * th, 0xFFFFFF, 1);
            }
        return;
    }
    int32_t col0 = 0, row0 = 0, col1 = width, row1 = height;
    if (!CSprite::ms_ignoreCull) {
        // px and py lose their fraction for the cell range only. With px 0, 32 pixel tiles and a
        // rectangle from 100 to 400, col0 is 3 and col1 is 432 / 32 cut to 13, so columns 3 to 12
        // are drawn; the added tile width keeps the partly visible last column.
        const float bx = float(int32_t(px)), by = float(int32_t(py));
        col0 = std::max(0, int32_t((rect.left - bx) / tw));
        row0 = std::max(0, int32_t((rect.top - by) / th));
        col1 = std::min(width, int32_t((rect.right - bx + tw) / tw));
        row1 = std::min(height, int32_t((rect.bottom - by + th) / th));
    }
    if (col1 <= col0 || row1 <= row0) return;
    const uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const int64_t maxQuads = Graphics::GetMaxDynamicVertexCount() / 6;
    int64_t remaining = int64_t(col1 - col0) * int64_t(row1 - row0);
    SVertex* v = nullptr;
    int64_t free = 0;
    for (int32_t row = row0; row < row1; ++row)
        for (int32_t col = col0; col < col1; ++col, --remaining) {
            const uint32_t word = element->m_pTiles[size_t(row) * size_t(width) + size_t(col)] & mask;
            const uint32_t t = ImageTile(ts, word, f);
            if (t == 0) continue;
            // Space is claimed at the first visible tile, so a range of empty cells claims none.
            // With room for 40 quads, 100 filled cells take blocks of 40, 40 and 20.
            if (free == 0) {
                free = std::min(remaining, maxQuads);
                v = static_cast<SVertex*>(
                    Graphics::AllocVerts(PT_TRIANGLELIST, p.texture, sizeof(SVertex), int(free * 6)));
            }
            WriteQuad(v, p, ts, t, word, px + float(col) * tw, py + float(row) * th, depth, colours);
            v += 6;
            --free;
        }
    // Empty cells leave the end of the last block unwritten: 10 reserved cells with 3 empty give
    // back 18 vertices. Earlier blocks were filled before the next was claimed.
    if (free > 0) Graphics::FreeVerts(int(free * 6));
}
