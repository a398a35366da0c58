// Layer built-ins of tilemaps, of the tile data value and the tileset rows
// the layer table registers.
//
// Tile data that still lies in the data file (a template room reached
// through the target room) is expanded with the bounded decoder before any
// cell is read or written. New and resized maps count their cells in 64 bits;
// a new map refuses negative sizes, and both refuse sizes beyond the 32-bit
// cell index or the allocator with a script error, instead of failing the
// allocation. A resize makes a size below 1 one cell.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/core/memory_manager.h"
#include "runtime/draw/sprite/asset_uvs.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_data.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/transforms.h"
#include "runtime/room/layer_function_shapes.h"
#include "runtime/room/room_layer_part.h"
#include "runtime/room/room_record.h"
#include "runtime/room/tile_draw_hooks.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

namespace rooms::layerfn {

namespace {

// A cell is a 32-bit value: its low 19 bits, 0 to 524287, hold the tile index, and the mirror,
// flip and rotate flags sit above them. The index checks mask with this first, so a flagged tile
// is compared by its index alone. The built-ins that read or write cells find the map, expand its
// data through ExpandTileData, and then index m_pTiles row by row.
constexpr uint32_t kTileIndexMask = 0x7FFFF;

// A zero-filled block of n cells (n > 0), or null past the 32-bit cell index
// or when the allocator cannot meet it.
uint32_t* NewCells(int64_t n) {
    // Null also stands for a count of 0 or less, so a caller that accepts empty maps has to look
    // at n itself to tell "nothing to allocate" from "allocation failed".
    if (n <= 0 || n > INT32_MAX) return nullptr;
    return static_cast<uint32_t*>(MemoryManager::_Alloc(size_t(n) * 4, __FILE__, __LINE__, true));
}

// Cells that still point into the data file were not handed out by the memory manager, so they
// must not go to Free. Null is accepted, which covers empty maps.
void FreeCells(uint32_t* cells) {
    if (cells && !MemoryInWad(cells)) MemoryManager::Free(cells);
}

// Reads argument 0 without looking at argc, so callers check the argument count first. The search
// covers the target room, which need not be the running one.
CLayerTilemapElement* FindMap(const RValue* args) { return TilemapFamily::Find(TargetRoom(), ArgInt32(args, 0)); }

// The map of argument 0 for the built-ins that warn when it is missing
// ("couldn't find specified tilemap"); `needLayer`: it must be on a layer.
CLayerTilemapElement* MapOrWarn(const RValue* args, bool needLayer) {
    CLayerTilemapElement* map = FindMap(args);
    // Pixel look-ups read the layer's offsets through m_pLayer, so for them a map without a layer
    // counts as missing.
    if (!map || (needLayer && !map->m_pLayer)) {
        VXWarning("%s() - couldn't find specified tilemap\n", Name());
        return nullptr;
    }
    return map;
}

// Expanded cells, or null after "tilemap element corrupted".
uint32_t* CellsOrError(CLayerTilemapElement* map) {
    // A failed expansion has already raised its own script error, so no second message follows
    // here.
    if (!ExpandTileData(map)) return nullptr;
    // Expansion succeeds on a map with no cells, so null has to be tested separately. A map
    // created with a width or height of 0 ends here too.
    if (!map->m_pTiles) VXError("%s() - tilemap element corrupted", Name());
    return map->m_pTiles;
}

gamedata::CTileset* TilesetOrError(const CLayerTilemapElement* map) {
    // The tileset index is stored on the map without a check when the map is created, so each user
    // of the tileset has to handle a null look-up.
    gamedata::CTileset* ts = gamedata::Tileset_Data(map->m_backgroundIndex);
    if (!ts) VXError("%s() - could not find tileset for this map", Name());
    return ts;
}

// The index the Mask rule checks against a tileset.
uint32_t MaskedIndex(const CLayerTilemapElement* map, uint32_t value) {
    // A bit counts only if the global mask, the map's own mask and the index mask all keep it.
    // With both tile data masks at all ones, 0x10000005 gives 5; with a map mask of 0xFF, 0x105
    // also gives 5. This value serves comparisons; the cell itself is stored unmasked.
    return value & CLayerManager::m_TiledataMask & map->m_tiledataMask & kTileIndexMask;
}

// A room pixel over a map on a layer: the cell under it, unclamped.
struct SPixelCell {
    bool inside;
    int32_t cx, cy;
};
// Needs a map that is on a layer. The pixel is made relative to the map's position plus the
// layer's offset, then scaled to cells. With the map at x 16, no layer offset and 16-pixel tiles,
// pixel 40 is 24 pixels in, and 24 / 16 = 1.5 floors to column 1.
SPixelCell CellAtPixel(const CLayerTilemapElement* map, const gamedata::CTileset& ts, float px, float py) {
    const float ox = map->m_x + map->m_pLayer->m_xoffset;
    const float oy = map->m_y + map->m_pLayer->m_yoffset;
    const float lx = px - ox, ly = py - oy;
    // The product is taken in 64 bits because a wide map times its tile width can pass the 32-bit
    // range.
    const int64_t w = int64_t(map->m_mapWidth) * ts.tileWidth;
    const int64_t h = int64_t(map->m_mapHeight) * ts.tileHeight;
    // Written as a negated "inside" test so that a NaN coordinate, which fails each comparison,
    // falls outside. A tile size of 0 makes the extent 0, so no pixel passes and the divisions
    // below are not reached with a zero divisor.
    if (!(lx >= 0 && lx < float(w) && ly >= 0 && ly < float(h))) return {false, -1, -1};
    const float rx = 1.0f / float(ts.tileWidth), ry = 1.0f / float(ts.tileHeight);
    return {true, int32_t(std::floor(lx * rx)), int32_t(std::floor(ly * ry))};
}

// Multiplying by a rounded reciprocal can land a pixel at the far edge one cell too far, so
// callers that index the cell array pull it back: for size 10, a 10 becomes 9. The size must be at
// least 1, which holds for a map that contains the pixel.
int32_t Clamp(int32_t v, int32_t size) { return v < 0 ? 0 : v >= size ? size - 1 : v; }

// The shared first steps of the pixel built-ins (argc `need`, pixel in
// arguments px and px + 1): the map with its cells and tileset, and the
// cell under the pixel. False after a message or outside the map.
bool PixelCell(int argc, RValue* args, int need, int px, CLayerTilemapElement** mapOut, SPixelCell* cell,
               const gamedata::CTileset** tsOut = nullptr) {
    // The count is checked before any argument is read. After that the order is map, cells,
    // tileset, and the first one missing decides which message the script gets.
    if (!CountIs(argc, need)) return false;
    CLayerTilemapElement* map = MapOrWarn(args, true);
    if (!map || !CellsOrError(map)) return false;
    const gamedata::CTileset* ts = TilesetOrError(map);
    if (!ts) return false;
    *cell = CellAtPixel(map, *ts, ArgFloat(args, px), ArgFloat(args, px + 1));
    *mapOut = map;
    // Only the setter needs the tileset afterwards, for its tile count; the getters leave tsOut
    // null.
    if (tsOut) *tsOut = ts;
    // Outside the map this is false without a message, and the caller keeps the default result it
    // set beforehand.
    return cell->inside;
}

// The result stays -1 on success as well, so a script cannot read the outcome from it. A missing
// map is passed over silently.
void SetSize(RValue& result, int argc, RValue* args, bool width) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    CLayerTilemapElement* map = FindMap(args);
    if (!map) return;
    const int32_t n = ArgInt32(args, 1);
    // The side that is not being set is passed with its present value. Resize treats an unchanged
    // pair as nothing to do and raises the script error if the new size cannot be had.
    map->Resize(width ? n : map->m_mapWidth, width ? map->m_mapHeight : n);
}

// A missing map gives -1 silently, while a map whose tileset cannot be found raises a script error
// and also leaves -1.
void GetTileSize(RValue& result, int argc, RValue* args, bool width) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    const CLayerTilemapElement* map = FindMap(args);
    if (!map) return;
    if (const gamedata::CTileset* ts = TilesetOrError(map)) VXSetReal(&result, width ? ts->tileWidth : ts->tileHeight);
}

// An unsigned 32-bit value from a number or -1 style negative.
uint32_t ReadMask(const RValue* args, int i) { return uint32_t(VXGetInt64(args, i)); }

// Null means either no argument or an unknown tileset; callers that report an error look at argc
// again to tell the two apart.
gamedata::CTileset* TilesetArg(int argc, const RValue* args) {
    if (argc < 1) return nullptr;  // F2
    return gamedata::Tileset_Data(VXGetRef(args, 0, kRefTileset, 0, nullptr, true));
}

}  // namespace

// Replaces packed cells in the data file with an allocated block, once: later calls see a pointer
// outside the data file and return at the first line. True does not promise cells, because
// m_pTiles may be null on an empty map, so callers test it before indexing.
bool ExpandTileData(CLayerTilemapElement* map) {
    if (!map->m_pTiles || !MemoryInWad(map->m_pTiles)) return true;
    const int64_t n = TileMapCellCount(map->m_mapWidth, map->m_mapHeight);
    uint32_t* cells = NewCells(n);
    // A null block with n above 0 is a failed allocation. The map then keeps its packed pointer
    // and size, so a later call can try again.
    if (!cells && n > 0) {
        VXError("%s() - could not allocate a tilemap of %d by %d cells", Name(), map->m_mapWidth, map->m_mapHeight);
        return false;
    }
    if (cells) {
        // The end of the loaded data file is passed as the decoder's limit, since the packed data
        // carries no length of its own here.
        const gamedata::ImageView& image = gamedata::g_GameData.image;
        DecodeTileMap(reinterpret_cast<const uint8_t*>(map->m_pTiles), image.Base() + image.Length(), cells, n);
    }
    // The swap comes after decoding because the decoder reads from the old pointer. That pointer
    // is not freed, as it belongs to the data file. With a count of 0 the map ends up with null
    // cells.
    map->m_pTiles = cells;
    return true;
}

// ---------------------------------------------------------------------------
// Tilemap elements
// ---------------------------------------------------------------------------

LAYER_FN(F_LayerTilemapGetId) {
    // The default is set before any check, so each early return below hands back the -1 tilemap
    // reference.
    VXSetRef(&result, kRefTilemap, -1);
    if (!CountIs(argc, 1)) return;
    CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (!layer) {
        VXWarning("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // The layer's own-name tilemap, else the one nearest the tail whose
    // whole kind word is a tilemap's (one marked for removal is passed over).
    CLayerElementBase* found =
        layer->m_pName ? FindNamedOnLayer(layer, layer->m_pName, eLayerElementType_Tilemap) : nullptr;
    if (!found) found = CLayerManager::GetFirstElementOfType(layer, eLayerElementType_Tilemap);
    if (!found) return;
    // The cells are expanded before the id is handed out; if that fails, the script keeps the -1
    // reference along with the error.
    if (!ExpandTileData(static_cast<CLayerTilemapElement*>(found))) return;
    VXSetRef(&result, kRefTilemap, found->m_id);
}

LAYER_FN(F_LayerTilemapExists) {
    VXSetReal(&result, 0);
    if (!CountIs(argc, 2)) return;
    const CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (!layer) {
        VXWarning("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    // The element has to be a tilemap on this very layer; a tilemap elsewhere in the room gives 0.
    if (FindOnLayer(layer, ArgInt32(args, 1), eLayerElementType_Tilemap)) VXSetReal(&result, 1);
}

LAYER_FN(F_LayerTilemapGetColmask) {
    VXSetRef(&result, kRefSprite, -1);
    if (argc < 1) return;  // F2
    const CLayerTilemapElement* map = FindMap(args);
    // The cell pointer is tested for presence only, so packed data need not be expanded for this
    // query.
    if (!map || !map->m_pLayer || !map->m_pTiles) return;
    // A mask sprite set on the map wins. A negative index means none was set, and the tileset's
    // own sprite is reported instead; without a tileset the reference stays -1.
    if (map->m_collisionMaskSpriteIndex >= 0) {
        VXSetRef(&result, kRefSprite, map->m_collisionMaskSpriteIndex);
    } else if (const gamedata::CTileset* ts = gamedata::Tileset_Data(map->m_backgroundIndex)) {
        VXSetRef(&result, kRefSprite, ts->spriteIndex);
    }
}

LAYER_FN(F_LayerTilemapSetColmask) {
    // The result is 0 once the mask has been stored and -1 for a missing argument, map, layer,
    // cells or sprite.
    VXSetReal(&result, -1);
    if (argc < 2) return;  // F2
    CLayerTilemapElement* map = FindMap(args);
    if (!map || !map->m_pLayer || !map->m_pTiles) return;
    const int32_t sprite = VXGetRef(args, 1, kRefSprite, Sprite_Number(), nullptr);
    const CSprite* given = Sprite_Data(sprite);
    const gamedata::CTileset* ts = gamedata::Tileset_Data(map->m_backgroundIndex);
    // The tileset's sprite is the yardstick for the new mask's size, so without it the mask is
    // left as it was.
    const CSprite* own = ts ? Sprite_Data(ts->spriteIndex) : nullptr;
    if (!given || !own) return;
    if (given->m_width != own->m_width || given->m_height != own->m_height)
        VXError("layer_tilemap_set_colmask size mismatch, expecting %d by %d and received %d by %d\n", own->m_width,
                own->m_height, given->m_width, given->m_height);
    map->m_collisionMaskSpriteIndex = sprite;
    VXSetReal(&result, 0);
}

LAYER_FN(F_LayerTilemapCreate) {
    VXSetRef(&result, kRefTilemap, -1);
    if (!CountIs(argc, 6)) return;
    CRoom* room = TargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        VXError("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    // The script order is layer, x, y, tileset, width, height. The tileset index is stored as
    // given, without a look-up.
    const int32_t tileset = ArgInt32(args, 3);
    const float x = ArgFloat(args, 1), y = ArgFloat(args, 2);
    const int32_t width = ArgInt32(args, 4), height = ArgInt32(args, 5);
    if (width < 0 || height < 0) {
        VXError("layer_tilemap_create() - invalid tilemap size %d by %d", width, height);
        return;
    }
    // In 32 bits, 65536 by 65536 would wrap to 0 and pass for an empty map; in 64 bits it is
    // 4294967296, which NewCells refuses.
    const int64_t n = int64_t(width) * height;
    // A zero side is allowed and gives a map with null cells, so null is an error only when n is
    // above 0.
    uint32_t* cells = n > 0 ? NewCells(n) : nullptr;
    if (n > 0 && !cells) {
        VXError("layer_tilemap_create() - could not allocate a tilemap of %d by %d cells", width, height);
        return;
    }
    // The element is taken only after the cells are secured, so a failed allocation leaves no
    // half-built tilemap behind.
    CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
    map->m_backgroundIndex = tileset;
    map->m_x = x;
    map->m_y = y;
    map->m_mapWidth = width;
    map->m_mapHeight = height;
    map->m_pTiles = cells;
    VXSetRef(&result, kRefTilemap, AddCreatedElement(room, layer, map));
}

LAYER_FN(F_TilemapSet) {
    VXSetBool(&result, false);
    if (argc != 4) {
        VXError("tilemap_set() - wrong number of arguments\n");
        return;
    }
    CLayerTilemapElement* map = MapOrWarn(args, false);
    if (!map || !ExpandTileData(map)) return;
    // An empty map is an expected case for this setter: it warns and returns false, where
    // CellsOrError would raise a script error.
    if (!map->m_pTiles) {
        VXWarning("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const int32_t cx = ArgInt32(args, 2), cy = ArgInt32(args, 3);
    // A cell outside the map returns false without a message. The array has no guard of its own,
    // so this test has to come before the write.
    if (cx < 0 || cx >= map->m_mapWidth || cy < 0 || cy >= map->m_mapHeight) return;
    const uint32_t value = uint32_t(ArgInt32(args, 1));
    const gamedata::CTileset* ts = gamedata::Tileset_Data(map->m_backgroundIndex);
    // With 64 tiles, index 63 is accepted and 64 refused, whatever flags are set above it. If the
    // tileset cannot be found the check is skipped and the value is still stored, unlike in the
    // pixel setter, which needs the tileset to locate the cell.
    if (ts && MaskedIndex(map, value) >= uint32_t(ts->tileCount)) {
        VXWarning("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // Cells lie row by row: in a map 10 wide, column 3 of row 2 is cell 23. The full value is
    // stored, flags included and masks not applied.
    map->m_pTiles[int64_t(cy) * map->m_mapWidth + cx] = value;
    VXSetBool(&result, true);
}

LAYER_FN(F_TilemapSetAtPixel) {
    VXSetBool(&result, false);
    CLayerTilemapElement* map = nullptr;
    SPixelCell cell;
    const gamedata::CTileset* ts = nullptr;
    // The tile data is argument 1, so the pixel starts at argument 2. On true, map, cell and ts
    // are all filled in, which is why ts is used below without a null test.
    if (!PixelCell(argc, args, 4, 2, &map, &cell, &ts)) return;
    const uint32_t value = uint32_t(ArgInt32(args, 1));
    if (MaskedIndex(map, value) >= uint32_t(ts->tileCount)) {
        VXWarning("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    // The cell is clamped before it becomes an array index, because the pixel test works on
    // rounded floats and does not by itself bound the cell.
    const int32_t cx = Clamp(cell.cx, map->m_mapWidth), cy = Clamp(cell.cy, map->m_mapHeight);
    map->m_pTiles[int64_t(cy) * map->m_mapWidth + cx] = value;
    VXSetBool(&result, true);
}

LAYER_FN(F_TilemapGetTileset) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    // From here a failure is a tileset reference of -1; a wrong argument count returns the plain
    // number -1 set above.
    VXSetRef(&result, kRefTileset, -1);
    if (const CLayerTilemapElement* map = FindMap(args)) VXSetRef(&result, kRefTileset, map->m_backgroundIndex);
}

LAYER_FN(F_TilemapGetTileWidth) { GetTileSize(result, argc, args, true); }
LAYER_FN(F_TilemapGetTileHeight) { GetTileSize(result, argc, args, false); }
LAYER_FN(F_TilemapSetWidth) { SetSize(result, argc, args, true); }
LAYER_FN(F_TilemapSetHeight) { SetSize(result, argc, args, false); }

LAYER_FN(F_TilemapGet) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 3)) return;
    CLayerTilemapElement* map = MapOrWarn(args, false);
    if (!map) return;
    const uint32_t* cells = CellsOrError(map);
    if (!cells) return;
    const int32_t cx = ArgInt32(args, 1), cy = ArgInt32(args, 2);
    // Outside the map the result is -1 with no message, whereas an empty map has already raised an
    // error in CellsOrError.
    if (cx < 0 || cx >= map->m_mapWidth || cy < 0 || cy >= map->m_mapHeight) return;
    // The cell is passed on unsigned, while the tile_set built-ins below cast their results to
    // signed 32 bits.
    VXSetReal(&result, cells[int64_t(cy) * map->m_mapWidth + cx]);
}

LAYER_FN(F_TilemapGetAtPixel) {
    VXSetReal(&result, -1);
    CLayerTilemapElement* map = nullptr;
    SPixelCell cell;
    // No tile data argument here, so the pixel is in arguments 1 and 2.
    if (!PixelCell(argc, args, 3, 1, &map, &cell)) return;
    const int32_t cx = Clamp(cell.cx, map->m_mapWidth), cy = Clamp(cell.cy, map->m_mapHeight);
    VXSetReal(&result, map->m_pTiles[int64_t(cy) * map->m_mapWidth + cx]);
}

LAYER_FN(F_TilemapGetCellXAtPixel) {
    VXSetReal(&result, -1);
    CLayerTilemapElement* map = nullptr;
    SPixelCell cell;
    // The column is reported as computed, without the clamp used by the built-ins that index the
    // array.
    if (PixelCell(argc, args, 3, 1, &map, &cell)) VXSetReal(&result, cell.cx);
}

LAYER_FN(F_TilemapGetCellYAtPixel) {
    VXSetReal(&result, -1);
    CLayerTilemapElement* map = nullptr;
    SPixelCell cell;
    if (PixelCell(argc, args, 3, 1, &map, &cell)) VXSetReal(&result, cell.cy);
}

LAYER_FN(F_TilemapClear) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    CLayerTilemapElement* map = FindMap(args);
    // The map has to be on a layer, unlike for the single-cell setter, and a map that is missing
    // or on no layer is passed over silently.
    if (!map || !map->m_pLayer) return;
    uint32_t* cells = CellsOrError(map);
    if (!cells) return;
    const uint32_t value = uint32_t(ArgInt32(args, 1));
    const int64_t n = TileMapCellCount(map->m_mapWidth, map->m_mapHeight);
    // The same value goes into each cell with no check against the tileset's tile count. The
    // result stays -1 on success too.
    for (int64_t i = 0; i < n; ++i) cells[i] = value;
}

LAYER_FN(F_DrawTilemap) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 3)) return;
    CLayerTilemapElement* map = MapOrWarn(args, false);
    // The map need not be on a layer, but its cells must be expanded before the draw call reads
    // them.
    if (!map || !CellsOrError(map)) return;
    // A forced depth overrides the current drawing depth and is used unclamped; otherwise the
    // current depth is clamped first.
    const float depth = CLayerManager::m_ForceDepth ? CLayerManager::m_ForcedDepth : ClampDepth(::GR_Depth);
    DrawLayerTilemapElement(::g_roomExtents, nullptr, map, ArgFloat(args, 1), ArgFloat(args, 2), depth);
}

LAYER_FN(F_DrawTile) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 5)) return;
    const int32_t tileset = ArgInt32(args, 0);
    const gamedata::CTileset* ts = gamedata::Tileset_Data(tileset);
    if (!ts) {
        VXWarning("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t value = uint32_t(ArgInt32(args, 1));
    // There is no map here, so neither the global nor a map mask applies: the bare index is
    // checked. With 64 tiles, 0x20000040 has index 64 and is refused.
    if ((value & kTileIndexMask) >= uint32_t(ts->tileCount)) {
        VXWarning("draw_tile() - tile index outside tile set count\n");
        return;
    }
    // Unlike a whole tilemap, a single tile takes the depth of the calling instance unless a depth
    // is forced.
    const float depth = CLayerManager::m_ForceDepth ? CLayerManager::m_ForcedDepth : ClampDepth(GetInstanceDepth(self));
    const int32_t frame = ArgInt32(args, 2);
    DrawTile(::g_roomExtents, tileset, value, frame, ArgFloat(args, 3), ArgFloat(args, 4), depth);
}

LAYER_FN(F_TilemapSetGlobalMask) {
    VXSetReal(&result, -1);
    // The mask is shared by all maps and joins each index check through MaskedIndex; cells already
    // stored are not changed by it.
    if (CountIs(argc, 1)) CLayerManager::m_TiledataMask = ReadMask(args, 0);
}

LAYER_FN(F_TilemapGetGlobalMask) { VXSetReal(&result, CLayerManager::m_TiledataMask); }

LAYER_FN(F_TilemapSetMask) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    // Applies to this map alone and combines with the global mask, so a bit cleared in either one
    // is ignored.
    if (CLayerTilemapElement* map = MapOrWarn(args, false)) map->m_tiledataMask = ReadMask(args, 1);
}

LAYER_FN(F_TilemapGetMask) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    if (const CLayerTilemapElement* map = MapOrWarn(args, false)) VXSetReal(&result, map->m_tiledataMask);
}

LAYER_FN(F_TilemapGetFrame) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    if (const CLayerTilemapElement* map = MapOrWarn(args, false)) VXSetReal(&result, map->m_animationFrame);
}

// ---------------------------------------------------------------------------
// Tilesets. A texture handle is the page entry when the tileset has one, else
// its plain texture index (-1 none), as the sprites' handles are.
// ---------------------------------------------------------------------------

LAYER_FN(F_TilesetGetTexture) {
    const gamedata::CTileset* ts = TilesetArg(argc, args);
    if (!ts) {
        // With no argument at all the built-in returns silently and leaves the result untouched;
        // the error is for an argument that names no tileset.
        if (argc >= 1) VXError("Trying to get texture from non-existing tileset.");
        return;
    }
    const gamedata::STilesetTexture texture = ts->GetTexture();
    // The handle is either a real pointer or a small integer carried in a pointer, so the second
    // form must not be dereferenced.
    VXSetPtr(&result, texture.pageEntry ? static_cast<void*>(texture.pageEntry)
                                        : reinterpret_cast<void*>(intptr_t(texture.textureId)));
}

LAYER_FN(F_TilesetGetBaseUV) {
    const gamedata::CTileset* ts = TilesetArg(argc, args);
    if (!ts) {
        if (argc >= 1) VXError("Trying to get texture from non-existing tileset.");
        return;
    }
    // These defaults span the whole texture and stay in place when the tileset has no page entry.
    double uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    if (const gamedata::STexturePageEntry* entry = ts->GetTexture().pageEntry) PageEntryUVs(*entry, uvs);
    SetRealArray(&result, uvs, 8);
}

LAYER_FN(F_TilesetGetName) {
    if (argc < 1) return;
    // The tileset's data is not looked up, so an unknown index yields the placeholder name instead
    // of an error.
    const int32_t index = VXGetRef(args, 0, kRefTileset, 0, nullptr, true);
    VXCreateString(&result, gamedata::Tileset_Name(index));  // "<undefined>" for none
}

namespace {

// The animated tiles: a member per tile whose frame row shows another tile
// before any zero entry, holding the row up to its first zero.
VXObjectBase* AnimatedTiles(const gamedata::CTileset& ts) {
    // The struct is returned even when nothing is animated, so a script can rely on getting one.
    VXObjectBase* frames = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    const int64_t perTile = ts.framesPerTile;
    if (!ts.frames || perTile < 1) return frames;
    for (int64_t tile = 0; tile < ts.tileCount; ++tile) {
        // Each tile owns perTile entries in one flat table; the 64-bit tile counter keeps the
        // offset from overflowing.
        const uint32_t* row = ts.frames + tile * perTile;
        if (row[0] == 0) continue;
        // With four entries per tile, tile 5 with the row 5, 6, 7, 0 stops at the zero with used 3
        // and counts as animated, giving member "5" with 5, 6, 7. A row of 5, 5, 5, 5 shows no
        // other tile and is left out.
        int64_t used = 0;
        bool animated = false;
        while (used < perTile && row[used] != 0) animated |= row[used++] != uint32_t(tile);
        if (!animated) continue;
        RValue list;
        SetUndefined(&list);
        VXSetArray(&list, ARRAY_RefAlloc());
        // Room is reserved first because the loop below writes to m_Array directly and raises the
        // length itself.
        ARRAY_SetCapacity(list.pRefArray, int32_t(used));
        for (int64_t k = 0; k < used; ++k) VXSetReal(&list.pRefArray->m_Array[list.pRefArray->length++], row[k]);
        frames->Add(std::to_string(tile).c_str(), list, 0);
        FREE_RValue(&list);
    }
    return frames;
}

}  // namespace

LAYER_FN(F_TilesetGetInfo) {
    const gamedata::CTileset* ts = TilesetArg(argc, args);
    if (!ts) return;
    VXObjectBase* info = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    info->Add("width", double(ts->width), 0);
    info->Add("height", double(ts->height), 0);
    // A tileset on a texture page reports the page number, and one without reports its own texture
    // index. Both are plain numbers, not the handle that tileset_get_texture returns.
    info->Add("texture", double(ts->pageEntry ? ts->pageEntry->texturePage : ts->textureId), 0);
    info->Add("tile_width", double(ts->tileWidth), 0);
    info->Add("tile_height", double(ts->tileHeight), 0);
    info->Add("tile_horizontal_separator", double(ts->sepX), 0);
    info->Add("tile_vertical_separator", double(ts->sepY), 0);
    info->Add("tile_border_x", double(ts->borderX), 0);
    info->Add("tile_border_y", double(ts->borderY), 0);
    info->Add("tile_columns", double(ts->columns), 0);
    info->Add("tile_count", double(ts->tileCount), 0);
    info->Add("frame_count", double(ts->framesPerTile), 0);
    // The stored length is divided by 1000 to give milliseconds, so 100000 becomes 100.
    info->Add("frame_length_ms", double(ts->frameLength) / 1000.0, 0);
    info->Add("frames", AnimatedTiles(*ts), 0);
    info->Add("sprite_index", double(ts->spriteIndex), 0);
    VXSetObject(&result, info);
}

// ---------------------------------------------------------------------------
// Tile data values: results are signed 32-bit numbers.
// ---------------------------------------------------------------------------

namespace {

// Bits 28, 29 and 30, clear of the 19 index bits, so a flag can change without touching the index:
// 0x10000005 is tile 5 mirrored.
constexpr uint32_t kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

void SetTileBit(RValue& result, int argc, RValue* args, uint32_t bit) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    // The switch is a number, and anything above 0.5 turns the bit on; exactly 0.5 leaves it off.
    const bool on = ArgFloat(args, 1) > 0.5f;
    const uint32_t data = uint32_t(ArgInt32(args, 0));
    // Setting mirror on 5 gives 268435461, and clearing it gives 5 back. Other bits pass through,
    // and repeating the call changes nothing.
    VXSetReal(&result, int32_t(on ? data | bit : data & ~bit));
}

// tile_get_*: the message names tilemap_tile_get_*.
bool TileGetCount(int argc, const char* name) {
    if (argc == 1) return true;
    VXError("tilemap_%s() - wrong number of arguments", name);
    return false;
}

void GetTileBit(RValue& result, int argc, RValue* args, uint32_t bit, const char* name) {
    VXSetReal(&result, -1);
    if (TileGetCount(argc, name)) VXSetReal(&result, (uint32_t(ArgInt32(args, 0)) & bit) ? 1 : 0);
}

}  // namespace

LAYER_FN(F_TileSetEmpty) {
    VXSetReal(&result, -1);
    // Clears the index and keeps the flags: 0x10000005 becomes 0x10000000, which tile_get_empty
    // still reports as empty.
    if (CountIs(argc, 1)) VXSetReal(&result, int32_t(uint32_t(ArgInt32(args, 0)) & ~kTileIndexMask));
}

LAYER_FN(F_TileSetIndex) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    const uint32_t data = uint32_t(ArgInt32(args, 0));
    // The old index has to be cleared before the new one is merged in, or the bits would mix: 5
    // combined with 8 would give 13.
    VXSetReal(&result, int32_t((data & ~kTileIndexMask) | uint32_t(ArgInt32(args, 1))));
}

LAYER_FN(F_TileSetFlip) { SetTileBit(result, argc, args, kFlip); }
LAYER_FN(F_TileSetMirror) { SetTileBit(result, argc, args, kMirror); }
LAYER_FN(F_TileSetRotate) { SetTileBit(result, argc, args, kRotate); }

LAYER_FN(F_TileGetEmpty) {
    VXSetReal(&result, -1);
    // Flags do not count, so a mirrored tile with index 0 is still empty.
    if (TileGetCount(argc, "tile_get_empty"))
        VXSetReal(&result, (uint32_t(ArgInt32(args, 0)) & kTileIndexMask) == 0 ? 1 : 0);
}

LAYER_FN(F_TileGetIndex) {
    VXSetReal(&result, -1);
    // Strips the flags: 0x20000007 gives 7.
    if (TileGetCount(argc, "tile_get_index")) VXSetReal(&result, uint32_t(ArgInt32(args, 0)) & kTileIndexMask);
}

LAYER_FN(F_TileGetFlip) { GetTileBit(result, argc, args, kFlip, "tile_get_flip"); }
LAYER_FN(F_TileGetMirror) { GetTileBit(result, argc, args, kMirror, "tile_get_mirror"); }
LAYER_FN(F_TileGetRotate) { GetTileBit(result, argc, args, kRotate, "tile_get_rotate"); }

}  // namespace rooms::layerfn

namespace rooms {

// The 64-bit cell count; a requested or kept size below 1 (negative ones
// too) becomes 1; a script error naming the running built-in for a size
// that cannot be had.
void CLayerTilemapElement::Resize(int32_t width, int32_t height) {
    using namespace layerfn;
    // Compared before the sizes are raised to 1, so asking an empty 0 by 0 map for 0 by 0 leaves
    // it empty.
    if (width == m_mapWidth && height == m_mapHeight) return;
    // The rows below are copied as whole 32-bit cells, so packed data has to be expanded first.
    if (!ExpandTileData(this)) return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The new block is separate from the old one, so on failure the map keeps its cells and its
    // size.
    uint32_t* cells = NewCells(int64_t(width) * height);
    if (!cells) {
        VXError("%s() - could not allocate a tilemap of %d by %d cells", Name(), width, height);
        return;
    }
    // The old width is the stride of the old rows; a negative one counts as 0 so that it cannot
    // turn into a huge copy size.
    const int32_t oldWidth = std::max(m_mapWidth, 0);
    if (m_pTiles) {
        // Keeps the overlapping top left part. From 4 by 3 to 6 by 2, two rows of four cells are
        // copied; row 1 moves from cell 4 to cell 6, and the two new columns stay 0 because the
        // block came zero-filled.
        const int32_t rows = std::min(height, m_mapHeight), cols = std::min(width, oldWidth);
        for (int32_t r = 0; r < rows; ++r)
            std::memcpy(cells + int64_t(r) * width, m_pTiles + int64_t(r) * oldWidth, size_t(cols) * 4);
    }
    // Freed only after the copy has read it. Pointer, width and height then change together, since
    // cell indexing relies on all three agreeing.
    FreeCells(m_pTiles);
    m_pTiles = cells;
    m_mapWidth = width;
    m_mapHeight = height;
}

}  // namespace rooms
