// The tile drawers of the layer built-ins (see tile_draw_hooks.h).
#include "runtime/room/tile_draw_hooks.h"

#include <cstring>
#include <memory>

#include "runtime/core/seams.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"

namespace rooms {

// ---- tile drawing ----

STileDrawHooks g_TileDrawHooks;
KV_SEAM(rooms::g_TileDrawHooks, tilemap, tile);

std::vector<STileDrawCall>& TileDraws_Recorded() {
    static std::vector<STileDrawCall> calls;
    return calls;
}

void DrawLayerTilemapElement(const float* rect, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth) {
    if (g_TileDrawHooks.tilemap) return g_TileDrawHooks.tilemap(rect, layer, element, x, y, depth);
    TileDraws_Recorded().push_back({true, element, -1, 0, 0, x, y, depth});
}

void DrawTile(const float* rect, int32_t tileset, uint32_t value, int32_t frame, float x, float y, float depth) {
    if (g_TileDrawHooks.tile) return g_TileDrawHooks.tile(rect, tileset, value, frame, x, y, depth);
    TileDraws_Recorded().push_back({false, nullptr, tileset, value, frame, x, y, depth});
}

}  // namespace rooms
