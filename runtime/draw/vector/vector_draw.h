#pragma once
// Drawing vector shapes (the records of vector_shapes.h): fills, gradients,
// bitmap fills, the feathered one-pixel border and SWF clip masks. The
// CSprite members are declared in sprite.h; this header holds what they
// share with the shape cache and the tests.
//
//  R1. A shape without textured fills is drawn from the shape cache
//      (vector_cache.h) while its budget is above 0; every other shape, and
//      one the cache cannot take, is transformed here and streamed into the
//      batch as triangle lists of at most the batch's dynamic vertex limit.
//  R2. Per sub-shape: fill feather quads, fill triangles, line feather
//      quads, line triangles. A feather quad of edge (a, b) is inner a,
//      inner b, outer a, outer a, inner b, outer b; outer vertices carry
//      their colour with alpha 0.
//  R3. Colour of a vertex: channel c = clamp(M_c x colour.c / 256 + add.c,
//      0, 255) with M_c = ((vertex colour.c + 1) x mult.c) >> 8; textured
//      fills are tinted clamp(M_c + add.c, 0, 255).
//  R4. A sub-shape with more than kVectorMaxVertices vertices or feather
//      offsets is left out with a console message; line arrays are cut to
//      that many.
//  R5. CSprite::DrawShape keeps at most kMaxActiveMaskObjects open clip
//      masks; a further mask is drawn as a plain shape and clips nothing.
// Main thread only; nothing here is re-entrant.
#include <cstdint>

#include "runtime/core/matrix.h"

struct Texture;
struct Vector_Shape;

// The full form's arguments of one shape draw.
struct SVectorShapeDraw {
    Vector_Shape* shape = nullptr;
    vxMatrix matrix{};       // shape units to world
    float featherWidth = 1;  // shape units of one feathered pixel
    bool feathering = false;
    bool texCoords = false;                // 24-byte vertices with texture and base uv
    const vxMatrix* fillMatrix = nullptr;  // gradient square to texture space
    int32_t mult[4] = {};                  // combined multipliers (R3), red, green, blue, alpha
    int32_t add[4] = {};
    Texture* texture = nullptr;  // with texCoords
    float baseU = 0, baseV = 0;
};

inline constexpr int kMaxActiveMaskObjects = 256;

// The combined multipliers of a draw (R3).
void VectorCombinedMultipliers(uint32_t colour, const int32_t mult[4], int32_t out[4]);
// Shape units of one pixel on screen under `shapeMatrix` and the current
// world, view and projection, times `level`; 1 when nothing projects.
float VectorFeatherWidth(const vxMatrix& shapeMatrix, float level);
// Writes the shape's geometry in shape space (identity matrix) into
// `vertices` (numVerts x vertex size bytes, zeroed first): what the cache
// uploads. Returns the vertices written.
int VectorShapeWriteVertices(const SVectorShapeDraw& draw, uint8_t* vertices, int numVerts);
// Immediate drawing through the batch (R1); the triangle count.
int VectorShapeDrawImmediate(const class CSprite* sprite, const SVectorShapeDraw& draw);

// The open clip masks of CSprite::DrawShape.
extern int g_numActiveMaskObjects;
