// Collision tests against the tiles of a tilemap element: point, rectangle,
// ellipse, segment and an instance placed at a position. Tile words are
// script-settable, so every index is checked against the tileset's tables
// before it is read; a tileset without tile size or tiles gives no hit.
#include <algorithm>
#include <cmath>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_assets.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/gamelib/game_function_shapes.h"

namespace {

using rooms::CLayerManager;
using rooms::CLayerTilemapElement;

// A cell with a valid tile: its room rectangle, shown tile and word.
struct SCell {
    float l, t, r, b;
    uint32_t shown, word;
    ColVertPos Pos() const { return ColVertPos{{l, r, r, l}, {t, t, b, b}}; }
};

// A tilemap ready for tests: its element, tileset and map origin.
struct SMap {
    const CLayerTilemapElement* element = nullptr;
    const gamedata::CTileset* tileset = nullptr;
    float ox = 0, oy = 0;
    float tw = 0, th = 0;
    CSprite* mask = nullptr;  // the collision-mask sprite, else the tileset's
    bool preciseTiles = false;

    // The shown tile of a cell word, 0 when the cell has no valid tile.
    uint32_t Shown(uint32_t word) const {
        word &= element->m_tiledataMask & CLayerManager::m_TiledataMask;
        const uint32_t index = word & 0x7FFFF;
        if (index == 0 || int64_t(index) >= tileset->tileCount || !tileset->frames) return 0;
        const int64_t perTile = std::max<int32_t>(tileset->framesPerTile, 1);
        const float frame = element->m_animationFrame;
        const int64_t f = std::isfinite(frame) && frame >= 0 ? int64_t(frame) % perTile : 0;
        const int64_t entry = int64_t(index) * perTile + f;
        if (entry >= int64_t(tileset->tileCount) * perTile) return 0;
        return tileset->frames[entry];
    }
    uint32_t WordAt(int col, int row) const { return element->m_pTiles[int64_t(row) * element->m_mapWidth + col]; }
    uint32_t ShownAt(int col, int row) const { return Shown(WordAt(col, row)); }
    // Tiles a row of the mask image: its width over a tile and its
    // separation (the tileset's stored column count describes the tileset's
    // own image, which a collision-mask sprite need not share).
    int PerRow() const {
        const int64_t step = int64_t(tileset->tileWidth) + tileset->sepX;
        return mask && step > 0 ? int(std::max<int64_t>(mask->m_width, 0) / step) : 0;
    }
    // The cell's corners in the tileset image (flip, mirror and rotate applied).
    ColVertTex Tex(const SCell& cell) const {
        float uv[8];
        GenerateTileMapUVs(uv, int(cell.shown), PerRow(), tileset->tileWidth, tileset->tileHeight, tileset->sepX,
                           tileset->sepY, cell.word);
        return ColVertTex{{uv[0], uv[2], uv[4], uv[6]}, {uv[1], uv[3], uv[5], uv[7]}};
    }
    // The mask bits of the tiles (the mask sprite's first frame).
    const uint8_t* Bits() const { return mask ? mask->GetMaskData(0) : nullptr; }
    // Cell column and row of a room coordinate (may be outside the map).
    double Col(float x) const { return std::floor((double(x) - ox) / tw); }
    double Row(float y) const { return std::floor((double(y) - oy) / th); }
    float CellLeft(int col) const { return ox + col * tw; }
    float CellTop(int row) const { return oy + row * th; }

    // Every cell with a valid tile whose column and row ranges meet the
    // shape's [x1, x2] x [y1, y2], column by column, until `hit` answers true.
    template <class Hit>
    bool Visit(float x1, float y1, float x2, float y2, Hit hit) const {
        const double c0 = std::max(0.0, Col(std::min(x1, x2))),
                     c1 = std::min(double(element->m_mapWidth - 1), Col(std::max(x1, x2)));
        const double r0 = std::max(0.0, Row(std::min(y1, y2))),
                     r1 = std::min(double(element->m_mapHeight - 1), Row(std::max(y1, y2)));
        if (!(c0 <= c1) || !(r0 <= r1)) return false;
        for (int c = int(c0); c <= int(c1); ++c)
            for (int r = int(r0); r <= int(r1); ++r) {
                const uint32_t word = WordAt(c, r), shown = Shown(word);
                if (shown && hit(SCell{CellLeft(c), CellTop(r), CellLeft(c) + tw, CellTop(r) + th, shown, word}))
                    return true;
            }
        return false;
    }
};

// The tilemap with that element id; false (after the tileset error, when
// `who` names the test) when it cannot be tested.
bool FindMap(int id, const char* who, SMap& map) {
    rooms::CRoom* room =
        CLayerManager::m_nTargetRoom == -1 ? static_cast<rooms::CRoom*>(rooms::Run_Room) : rooms::GetTargetRoomObj();
    if (!room) return false;
    rooms::CLayer* layer = nullptr;
    const rooms::CLayerElementBase* e = CLayerManager::GetElementFromID(room, id, &layer);
    if (!e || e->m_type != rooms::eLayerElementType_Tilemap) return false;
    map.element = static_cast<const CLayerTilemapElement*>(e);
    if (!map.element->m_pTiles || map.element->m_mapWidth <= 0 || map.element->m_mapHeight <= 0) return false;
    map.tileset = gamedata::Tileset_Data(map.element->m_backgroundIndex);
    if (!map.tileset) {
        VXError("%s() - could not find tileset for this map", who);
        return false;
    }
    if (map.tileset->tileWidth <= 0 || map.tileset->tileHeight <= 0 || map.tileset->tileCount <= 0) return false;
    map.tw = float(map.tileset->tileWidth);
    map.th = float(map.tileset->tileHeight);
    const int maskIndex = map.element->m_collisionMaskSpriteIndex >= 0 ? map.element->m_collisionMaskSpriteIndex
                                                                       : map.tileset->spriteIndex;
    map.mask = Sprite_Data(maskIndex);
    map.preciseTiles = map.mask && map.mask->m_colCheck == SPRITE_MASK_PRECISE;
    map.ox = (layer ? layer->m_xoffset : 0) + map.element->m_x;
    map.oy = (layer ? layer->m_yoffset : 0) + map.element->m_y;
    return true;
}

bool Report(int id, CDS_List* hits) {
    if (hits) {
        RValue ref;
        SetUndefined(&ref);
        VXSetRef(&ref, kTilemapRefTag, id);
        hits->Add(&ref);
    }
    return true;
}

}  // namespace

bool Tilemap_PointPlace(float x, float y, int tilemap, CDS_List* hits) {
    SMap map;
    if (!FindMap(tilemap, "Tilemap_PointPlace", map)) return false;
    const double col = (double(x) - map.ox) / map.tw, row = (double(y) - map.oy) / map.th;
    if (!(col >= 0) || !(row >= 0) || col >= map.element->m_mapWidth || row >= map.element->m_mapHeight) return false;
    const int c = int(col), r = int(row);
    const uint32_t word = map.WordAt(c, r), shown = map.Shown(word);
    if (!shown) return false;
    if (map.preciseTiles) {
        // The point's place across the cell, in the tile's image.
        const ColVertTex tex = map.Tex(SCell{0, 0, 0, 0, shown, word});
        const double fx = col - c, fy = row - r;
        auto at = [fx, fy](const float q[4]) {
            const double v = std::round(q[0] + fx * (q[1] - q[0]) + fy * (q[3] - q[0]));
            return float(std::clamp(v, double(std::min({q[0], q[1], q[2], q[3]})),
                                    double(std::max({q[0], q[1], q[2], q[3]})) - 1));
        };
        if (!map.mask->ColMaskSet(at(tex.u), at(tex.v), map.Bits(), 1, 1, false)) return false;
    }
    return Report(tilemap, hits);
}

namespace {
// A shape over the cells of its range: for each valid tile `meets` (the
// cell, and with precise tiles asked precisely the map, else null) decides.
template <class Meets>
bool ShapeTest(const char* who, float x1, float y1, float x2, float y2, int tilemap, CDS_List* hits, bool precise,
               Meets meets) {
    SMap map;
    if (!FindMap(tilemap, who, map)) return false;
    const SMap* perPixel = precise && map.preciseTiles ? &map : nullptr;
    return map.Visit(x1, y1, x2, y2, [&](const SCell& cell) { return meets(cell, perPixel); }) && Report(tilemap, hits);
}

bool BoxesOverlap(float l1, float t1, float r1, float b1, const SCell& cell) {
    return std::max(l1, cell.l) <= std::min(r1, cell.r) && std::max(t1, cell.t) <= std::min(b1, cell.b);
}
}  // namespace

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int tilemap, CDS_List* hits, bool precise) {
    const float l = std::min(x1, x2), t = std::min(y1, y2), r = std::max(x1, x2), b = std::max(y1, y2);
    return ShapeTest(
        "Tilemap_CollisionRect", x1, y1, x2, y2, tilemap, hits, precise, [&](const SCell& cell, const SMap* pixels) {
            return !pixels ||
                   (BoxesOverlap(l, t, r, b, cell) && pixels->mask->PreciseCollisionTilemapRect(
                                                          pixels->Bits(), cell.Pos(), pixels->Tex(cell), l, t, r, b));
        });
}

bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int tilemap, CDS_List* hits, bool precise) {
    const float l = std::min(x1, x2), t = std::min(y1, y2), r = std::max(x1, x2), b = std::max(y1, y2);
    return ShapeTest(
        "Tilemap_CollisionRect", x1, y1, x2, y2, tilemap, hits, precise, [&](const SCell& cell, const SMap* pixels) {
            if (!pixels) return CSprite::CollisionTilemapEllipse(cell.Pos(), l, t, r, b);
            return BoxesOverlap(l, t, r, b, cell) && pixels->mask->PreciseCollisionTilemapEllipse(
                                                         pixels->Bits(), cell.Pos(), pixels->Tex(cell), l, t, r, b);
        });
}

bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int tilemap, CDS_List* hits, bool precise) {
    // Both segment tests take the endpoints ordered by x.
    const bool swap = x1 > x2;
    const float ax = swap ? x2 : x1, ay = swap ? y2 : y1, bx = swap ? x1 : x2, by = swap ? y1 : y2;
    return ShapeTest("Tilemap_CollisionLine", x1, y1, x2, y2, tilemap, hits, precise,
                     [&](const SCell& cell, const SMap* pixels) {
                         if (!pixels) return CSprite::CollisionTilemapLine(cell.Pos(), ax, ay, bx, by);
                         return pixels->mask->PreciseCollisionTilemapLine(pixels->Bits(), cell.Pos(), pixels->Tex(cell),
                                                                          ax, ay, bx, by);
                     });
}

bool Tilemap_InstancePlace(CInstance* inst, float x, float y, int tilemap, CDS_List* hits, bool precise) {
    SMap map;
    if (!FindMap(tilemap, "Tilemap_InstancePlace", map)) return false;
    CSprite* mask = inst->CollisionSprite();
    if (!mask || mask->m_numFrames <= 0) return false;
    inst->Maybe_Compute_BoundingBox(true);
    const float oldX = inst->i_x, oldY = inst->i_y;
    const SInstanceBBox oldBox = inst->i_bbox;
    const uint32_t oldFlags = inst->m_Instflags;
    inst->i_x = x;
    inst->i_y = y;
    inst->Compute_BoundingBox(false);
    const SInstanceBBox box = inst->i_bbox;
    inst->i_x = oldX;
    inst->i_y = oldY;
    inst->i_bbox = oldBox;
    inst->m_Instflags = oldFlags;
    if (precise && (map.preciseTiles || mask->m_colCheck == SPRITE_MASK_PRECISE)) {
        // Tiles that are not precise count whole (no mask bits).
        const uint8_t* bits = map.preciseTiles ? map.Bits() : nullptr;
        const int frame = Instance_TruncInt(inst->i_imageindex);
        const tagVXRECT room{box.left, box.top, box.right, box.bottom};
        return map.Visit(box.left, box.top, box.right, box.bottom, [&](const SCell& cell) {
            return mask->PreciseCollisionTilemap(frame, room, x, y, inst->i_imagescalex, inst->i_imagescaley,
                                                 inst->i_imageangle, cell.Pos(), map.Tex(cell), bits, map.mask);
        }) && Report(tilemap, hits);
    }
    auto meets = [&](const SCell& c) {
        return std::floor(std::max(box.left, c.l) + 0.49999f) != std::floor(std::min(box.right, c.r) + 0.5f) &&
               std::floor(std::max(box.top, c.t) + 0.49999f) != std::floor(std::min(box.bottom, c.b) + 0.5f) &&
               std::max(box.left, c.l) <= std::min(box.right, c.r) &&
               std::max(box.top, c.t) <= std::min(box.bottom, c.b);
    };
    return map.Visit(box.left, box.top, box.right, box.bottom, meets) && Report(tilemap, hits);
}

void GenerateTileMapUVs(float uv[8], int shownTile, int columns, int tileWidth, int tileHeight, int sepX, int sepY,
                        uint32_t word) {
    const int c = columns > 0 ? shownTile % columns : 0, r = columns > 0 ? shownTile / columns : 0;
    const float left = float(c * (tileWidth + sepX)), top = float(r * (tileHeight + sepY));
    const float right = left + tileWidth, bottom = top + tileHeight;
    float q[8] = {left, top, right, top, right, bottom, left, bottom};
    auto swap = [&q](int a, int b) {
        std::swap(q[2 * a], q[2 * b]);
        std::swap(q[2 * a + 1], q[2 * b + 1]);
    };
    if (word & 0x10000000) swap(0, 1), swap(2, 3);
    if (word & 0x20000000) swap(0, 3), swap(1, 2);
    if (word & 0x40000000) {
        const float bl[2] = {q[6], q[7]};
        for (int i = 3; i > 0; --i) q[2 * i] = q[2 * (i - 1)], q[2 * i + 1] = q[2 * (i - 1) + 1];
        q[0] = bl[0];
        q[1] = bl[1];
    }
    std::copy(q, q + 8, uv);
}
