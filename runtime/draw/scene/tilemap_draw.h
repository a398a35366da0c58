#pragma once
// Tile maps and single tile words drawn over a tileset: straight into the
// dynamic vertex batch as textured quads when the tileset's picture can be
// addressed with plain texture coordinates (a texture, or an untrimmed page
// entry), else tile by tile through the tileset's general drawing.
//
//  M1. A tile word is masked by CLayerManager::m_TiledataMask (and a map's
//      own mask); bits 0-18 index the tileset (0 empty), bit 28 mirrors,
//      bit 29 flips, bit 30 turns the tile 90 degrees clockwise.
//  M2. A frame-table entry 0, or an index whose table row lies beyond the
//      table, draws nothing; a negative frame counts back from the last
//      animation frame.
//  M3. The visible cell range of a map is computed once per call from the
//      culling rectangle (all cells while CSprite::ms_ignoreCull is set).
// Main thread only.
#include <cstdint>

#include "runtime/draw/rect.h"

struct Texture;
namespace gamedata {
struct CTileset;
}  // namespace gamedata
namespace rooms {
class CLayer;
struct CLayerTilemapElement;
}  // namespace rooms

struct STilemapParams {
    Texture* texture = nullptr;  // null: nothing to draw
    float startU = 0, startV = 0, tileU = 1, tileV = 1, strideU = 0, strideV = 0;
    float scaleX = 1, scaleY = 1;
    bool direct = false;
};

// The texture parameters of a tileset (null: texture stays null).
void CalcLayerTilemapParams(const gamedata::CTileset* tileset, STilemapParams* out);
// One tile word with its top-left corner at (x, y), in the draw colour and alpha.
void DrawTile(const tagVXRECT& rect, const gamedata::CTileset* tileset, uint32_t word, int32_t frame, float x,
              float y, float depth);
// A tile-map element: at the element's position plus the layer's offset and
// at the current depth on a layer, else at (x, y) and `depth`.
void DrawLayerTilemapElement(const tagVXRECT& rect, const rooms::CLayer* layer,
                             const rooms::CLayerTilemapElement* element, float x, float y, float depth);
// The element's cells over `tileset` with the map's top-left corner at (x, y).
void DrawTilemap(const tagVXRECT& rect, const gamedata::CTileset* tileset, const rooms::CLayerTilemapElement* element,
                 float x, float y, float depth);
