#pragma once
// What the layer built-ins call of the scene layer above them: the tilemap
// and tile drawers, through hooks; without hooks (the room layer alone) each
// call is recorded instead.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>


namespace rooms {

class CLayer;
struct CLayerTilemapElement;

// ---- tile drawing: the scene layer's, through these hooks ----
// Without hooks (the room layer alone) each call is recorded instead.
struct STileDrawHooks {
    void (*tilemap)(const float* roomExtents, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                    float depth) = nullptr;
    void (*tile)(const float* roomExtents, int32_t tileset, uint32_t value, int32_t frame, float x, float y,
                 float depth) = nullptr;
};
extern STileDrawHooks g_TileDrawHooks;
// One call as made while no hook is set.
struct STileDrawCall {
    bool tilemap;  // DrawLayerTilemapElement, else DrawTile
    const CLayerTilemapElement* element;
    int32_t tileset;
    uint32_t value;
    int32_t frame;
    float x, y, depth;
};
void DrawLayerTilemapElement(const float* roomExtents, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth);
void DrawTile(const float* roomExtents, int32_t tileset, uint32_t value, int32_t frame, float x, float y, float depth);
std::vector<STileDrawCall>& TileDraws_Recorded();

}  // namespace rooms
