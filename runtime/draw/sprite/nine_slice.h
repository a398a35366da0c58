#pragma once
// The nine-slice of a bitmap sprite: four border widths cut each frame into
// a 3x3 grid; corners keep their pixel size, edges and centre stretch or
// tile to fill the target. The object is also a collected script struct
// (kind 20) whose properties left, top, right, bottom, enabled and tilemode
// read and write the fields.
//
//  N1. Tile modes: 0 stretch, 1 repeat, 2 repeat mirroring odd columns and
//      rows, 3 once at natural size, 4 not drawn. Corners always stretch.
//  N2. A target width or height may be negative: the layout mirrors about
//      the origin point and every triangle keeps its winding.
//  N3. Layouts with any tile mode are cached per object (size, frame and
//      sprite as key); border and mode writes mark the cache dirty, enabled
//      does not.
//  N4. Nothing outside the frame's trimmed rectangle is drawn; a layout
//      whose vertices would not fit the cap draws nothing and says so on
//      the debug console; non-finite sizes draw nothing.
// Main thread only; ThreadFree touches only the object itself.
#include <cstdint>

#include "runtime/script/object/object.h"

class CSprite;

// Vertices of the last tiled layout.
struct CNineSliceCacheData {
    bool dirty = true;
    float width = 0, height = 0;  // the target size the vertices were built for, signed
    int32_t spriteIndex = 0;
    int32_t frame = 0;
    float originX = 0, originY = 0;  // origin offset of that layout, signs applied
    int32_t capacity = 0;
    int32_t count = 0;
    float* positions = nullptr;  // x, y pairs
    float* uvs = nullptr;        // u, v pairs, one per position

    CNineSliceCacheData() = default;
    ~CNineSliceCacheData();
    CNineSliceCacheData(const CNineSliceCacheData&) = delete;
    CNineSliceCacheData& operator=(const CNineSliceCacheData&) = delete;

    // Stores the key, empties the arrays and clears dirty.
    void Reset(float width, float height, int spriteIndex, int frame);
    // Appends a vertex, doubling both arrays when full (1 from empty); false
    // when they could not grow (the vertex is dropped).
    bool AddVert(float x, float y, float u, float v);
};

class CNineSliceData : public VXObjectBase {
public:
    static constexpr int kTileModes = 5;
    // Tile-mode slots.
    enum : int { kLeftEdge = 0, kTopEdge = 1, kRightEdge = 2, kBottomEdge = 3, kCentre = 4 };
    // Vertex cap of one layout (N4).
    static constexpr int32_t kMaxVertices = 1 << 22;

    // Borders 0, disabled, every mode 0, cache dirty; a collector slot and
    // the shared "NineSlice" prototype with the six properties.
    CNineSliceData();

    // Draws `frame` (wrapped into the sprite's frames) of `sprite` to a
    // width x height target whose origin point lands on (x, y), or its
    // top-left with ignoreOrigin. Angle in degrees, colour 0xBBGGRR.
    void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int frame,
              CSprite* sprite, bool ignoreOrigin);
    // Draw through the cached layout whatever the modes; frame not wrapped.
    void DrawComplex(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                     int frame, CSprite* sprite, bool ignoreOrigin);
    void GenerateCacheData(float width, float height, int frame, CSprite* sprite);
    void DrawFromCache(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite,
                       bool ignoreOrigin);

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tilemode[kTileModes] = {0, 0, 0, 0, 0};
    CNineSliceCacheData cache;

private:
    bool CacheFits(float width, float height, int frame, const CSprite* sprite) const;
    void DrawStretchedRegions(float x, float y, float width, float height, float angle, uint32_t colour,
                              float alpha, int frame, CSprite* sprite, bool ignoreOrigin);
};

// Property accessors of the shared prototype (the built-in shape; args[0]
// is the index when reading, the value then the index when writing).
void NineSlice_prop_GetLeft(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void NineSlice_prop_SetLeft(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void NineSlice_prop_GetTop(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void NineSlice_prop_SetTop(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void NineSlice_prop_GetRight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void NineSlice_prop_SetRight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void NineSlice_prop_GetBottom(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void NineSlice_prop_SetBottom(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void NineSlice_prop_GetEnabled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void NineSlice_prop_SetEnabled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void NineSlice_prop_GetTilemode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void NineSlice_prop_SetTilemode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
