#pragma once
// The records of vector art: SWF dictionaries and timelines (sprite kind 1)
// and vector shapes (sprite kind 3), as read from their streams by
// vector_data.cpp and drawn by the vector shape renderer.
//
//  V1. Every record is owned by its sprite; arrays are owned by the record
//      holding them and freed by its destructor. Records are not copyable.
//  V2. A stream is refused unless, for every sub-shape: vertex colours are
//      none or one per vertex; each triangle and feather edge index is below
//      the vertex count, each line triangle and line feather edge index below
//      the line vertex count; feather edges come with one feather offset per
//      vertex, line feather edges with one line feather offset per line
//      vertex; no vertex array holds more than kVectorMaxVertices; the fill
//      style index is negative or below the group's fill style count, the
//      line colour index negative or below its line colour count. Drawing
//      indexes by these without checking again.
//  V3. SWF shape bounds, vertices, offsets and matrices are in SWF units
//      (twentieths of a pixel); timeline bounds are stored in pixels. Vector
//      streams are in pixels throughout.
//  V4. A timeline object with a non-zero shape flag has a dictionary index
//      below the sprite's item count; each entry of a vector sprite's
//      frame-to-shape list is below its shape count; page-entry indices are
//      -1 or below the sprite's page-entry count; a bitmap fill's dictionary
//      index is -1 or names the first earlier item with the fill's bitmap
//      identifier (drawing skips the fill unless that item is a bitmap).
// Main thread only.
#include <cstdint>

#include "runtime/core/hash_map.h"
#include "runtime/core/matrix.h"

struct Texture;
struct VectorShapeCacheGroupKey;
struct VectorShapeCacheGroup;

// SWF units per pixel (g_SWF_twipscale, pixels per unit, is sprite_draw.h's).
extern const float g_inv_SWF_twipscale;  // 20

// The largest vertex array of one sub-shape (16-bit indices).
constexpr uint32_t kVectorMaxVertices = 65536;

// A point or an offset.
struct Vector_Point {
    float x, y;
};

// Bounds4 of the streams, in this order.
struct Vector_Bounds {
    float minX, maxX, minY, maxY;
};

// Fill style types.
enum : int32_t { VECTOR_FILL_SOLID = 1, VECTOR_FILL_GRADIENT = 2, VECTOR_FILL_BITMAP = 3 };
// Gradient kinds with a texture; any other kind gets none.
enum : int32_t { VECTOR_GRADIENT_LINEAR = 0, VECTOR_GRADIENT_RADIAL = 1 };

struct Vector_FillStyleData {
    int32_t m_type = 0;
    virtual ~Vector_FillStyleData() = default;
};

struct Vector_SolidFillStyleData : Vector_FillStyleData {
    uint32_t m_colour = 0;  // 0xAABBGGRR
};

struct Vector_GradientStop {
    int32_t ratio;    // 0..255
    uint32_t colour;  // 0xAABBGGRR
};

struct Vector_GradientFillStyleData : Vector_FillStyleData {
    ~Vector_GradientFillStyleData() override;  // frees the stops and the gradient texture
    int32_t m_kind = 0;
    int32_t m_tpe = -1;   // page-entry index, -1 none
    vxMatrix m_matrix{};  // shape units into the gradient square -16384..16384
    int32_t m_numStops = 0;
    Vector_GradientStop* m_pStops = nullptr;
    int32_t m_textureID = -1;  // only SWF streams make one
    Texture* m_pTexture = nullptr;
};

struct Vector_BitmapFillStyleData : Vector_FillStyleData {
    int32_t m_kind = 0;        // 0 or 2: the bitmap repeats; else clamped
    int32_t m_bitmapID = 0;    // character id of the bitmap
    int32_t m_dictIndex = -1;  // the first earlier dictionary item with that id (SWF only), -1 none
    vxMatrix m_matrix{};       // shape units to bitmap texels
};

// One pre-triangulated fill and line with their feathering data (V2).
// Index arrays hold 2 (pairs, edges) or 3 (triangles) uint16 per element.
struct Vector_SubShape {
    ~Vector_SubShape();
    int32_t m_word0 = 0;       // kept, not interpreted
    int32_t m_fillStyle = -1;  // into the group's fill styles; negative: no fill
    int32_t m_lineStyle = -1;  // into the group's line colours; negative: no line
    uint32_t m_numVertices = 0;
    Vector_Point* m_pVertices = nullptr;
    uint32_t m_numVertexColours = 0;
    uint32_t* m_pVertexColours = nullptr;  // a gradient baked into colours, or none
    uint32_t m_numIndexPairs = 0;
    uint16_t* m_pIndexPairs = nullptr;  // kept, not interpreted
    uint32_t m_numTriangles = 0;
    uint16_t* m_pTriangles = nullptr;
    uint32_t m_numLineVertices = 0;
    Vector_Point* m_pLineVertices = nullptr;
    uint32_t m_numLineTriangles = 0;
    uint16_t* m_pLineTriangles = nullptr;
    uint32_t m_numFeatherEdges = 0;
    uint16_t* m_pFeatherEdges = nullptr;  // boundary edges of the fill
    uint32_t m_numFeatherOffsets = 0;
    Vector_Point* m_pFeatherOffsets = nullptr;  // per vertex, in feather widths
    uint32_t m_numLineFeatherEdges = 0;
    uint16_t* m_pLineFeatherEdges = nullptr;
    uint32_t m_numLineFeatherOffsets = 0;
    Vector_Point* m_pLineFeatherOffsets = nullptr;  // per line vertex

    Vector_SubShape() = default;
    Vector_SubShape(const Vector_SubShape&) = delete;
    Vector_SubShape& operator=(const Vector_SubShape&) = delete;
};

struct Vector_StyleGroup {
    ~Vector_StyleGroup();
    Vector_SubShape* m_pSubShapes = nullptr;
    Vector_FillStyleData** m_ppFillStyles = nullptr;  // null for a type other than 1, 2, 3
    uint32_t* m_pLineColours = nullptr;               // 0xAABBGGRR
    uint32_t m_numSubShapes = 0;
    uint32_t m_numFillStyles = 0;
    uint32_t m_numLineColours = 0;

    Vector_StyleGroup() = default;
    Vector_StyleGroup(const Vector_StyleGroup&) = delete;
    Vector_StyleGroup& operator=(const Vector_StyleGroup&) = delete;
};

// The cache table of a shape: groups keyed by their own key (the vector shape
// cache's).
using VectorShapeCacheTable = CHashMap<VectorShapeCacheGroupKey*, VectorShapeCacheGroup*, 3>;

struct Vector_Shape {
    ~Vector_Shape();  // FreeCache, then the style groups
    Vector_StyleGroup* m_pStyleGroups = nullptr;
    uint32_t m_numStyleGroups = 0;
    Vector_Bounds m_bounds{};
    // Filled by CSprite::CalculateVectorShapeNumVerts.
    uint32_t m_numVerts = 0;    // without feathering: 3 x triangles
    uint32_t m_numAAVerts = 0;  // with feathering: 3 x (triangles + 2 x feather edges)
    bool m_hasTexturedFill = false;
    VectorShapeCacheTable* m_pCacheTable = nullptr;  // null until the first cached draw

    // Detaches every cached entry (they stay in the global list until
    // evicted), frees the groups and the table.
    void FreeCache();

    Vector_Shape() = default;
    Vector_Shape(const Vector_Shape&) = delete;
    Vector_Shape& operator=(const Vector_Shape&) = delete;
};

// Detaches the group's entries and frees the group. The vector shape cache
// sets it (before it makes its first table); FreeCache calls it per group.
extern void (*g_pVectorShapeCacheGroupFree)(VectorShapeCacheGroup* group);

// ---- SWF dictionary and timeline ----

enum : int32_t { SWF_ITEM_EMPTY = 0, SWF_ITEM_SHAPE = 1, SWF_ITEM_BITMAP = 2 };

struct SWF_DictionaryItem {
    int32_t m_type = SWF_ITEM_EMPTY;
    int32_t m_id = 0;  // character id that fills and timeline objects refer to
    virtual ~SWF_DictionaryItem() = default;
};

struct SWF_ShapeItem : SWF_DictionaryItem {
    Vector_Shape m_shape;
};

struct SWF_Bitmap : SWF_DictionaryItem {
    ~SWF_Bitmap() override;  // frees the texture
    int32_t m_textureID = -1;
    Texture* m_pTexture = nullptr;
    int32_t m_tpe = -1;                 // page-entry index, -1 none
    int32_t m_width = 0, m_height = 0;  // of the decoded image
};

struct SWF_TimelineObject {
    int32_t m_shapeFlag = 0;  // 0: draws nothing
    int32_t m_index = 0;      // dictionary index (V4)
    int32_t m_depth = 0;
    int32_t m_clippingDepth = 0;                 // > 0: clips the objects up to that depth
    int32_t m_colMul[4] = {256, 256, 256, 256};  // red, green, blue, alpha; 256 = 1.0
    int32_t m_colAdd[4] = {0, 0, 0, 0};          // 0..255 units, may be negative
    Vector_Bounds m_bounds{};                    // pixels
    vxMatrix m_matrix{};                         // SWF units
};

struct SWF_TimelineFrame {
    ~SWF_TimelineFrame();
    SWF_TimelineObject* m_pObjects = nullptr;
    Vector_Bounds m_bounds{};  // pixels
    int32_t m_numObjects = 0;

    SWF_TimelineFrame() = default;
    SWF_TimelineFrame(const SWF_TimelineFrame&) = delete;
    SWF_TimelineFrame& operator=(const SWF_TimelineFrame&) = delete;
};

struct SWF_Timeline {
    ~SWF_Timeline();
    SWF_TimelineFrame* m_pFrames = nullptr;
    int32_t m_header = 0;      // kept, not interpreted
    Vector_Bounds m_bounds{};  // pixels
    int32_t m_numFrames = 0;

    SWF_Timeline() = default;
    SWF_Timeline(const SWF_Timeline&) = delete;
    SWF_Timeline& operator=(const SWF_Timeline&) = delete;
};

// Matrix6 of the streams (a, b, tx, c, d, ty) as a vxMatrix applied to row
// vectors.
vxMatrix Vector_MatrixFrom6(const float six[6]);
