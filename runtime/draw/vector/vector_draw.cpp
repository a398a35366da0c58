/*
 * Turns the fills and lines of vector shapes into triangle lists and draws SWF and vector frames
 * with them. The draw calls gather matrix, colours and texture into an SVectorShapeDraw; EmitShape
 * transforms subshapes into shared scratch buffers and hands the vertices to a sink, either the
 * batch or a caller's array. Shapes without textured fills may go through the vertex cache
 * instead. Clip masks are counted in the stencil: opening one increments, closing it redraws the
 * same geometry with a decrement. CSprite::DrawShape keeps its masks in globals between calls, so
 * items must come between ids -1 and -2.
 */
#include "runtime/draw/vector/vector_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/triangle.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_draw.h"
#include "runtime/draw/vector/vector_cache.h"
#include "runtime/draw/vector/vector_shapes.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_quad.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/gfx/vertex_batch.h"

namespace {

// Length of each scratch buffer below. EmitShape compares a fill's vertex and feather counts with
// it before transforming, because TransformPoints itself has no bound on its output.
constexpr uint32_t kMaxVerts = kVectorMaxVertices;

// Stencil and comparison values of the render state manager.
constexpr uint32_t kCmpEqual = 3, kCmpAlways = 8;
constexpr uint32_t kStencilKeep = 1, kStencilIncr = 7, kStencilDecr = 8;
constexpr uint32_t kAddressWrap = 0, kAddressClamp = 1;

// Scratch buffers, one set for the program: transformed fill and line
// positions, their feather twins, and texture coordinates of textured fills.
Vector_Point g_SWFvertbuff[kMaxVerts];
// The next fill or line overwrites these buffers, so a subshape must be fully emitted before
// another is transformed. Collision writes to g_SWFvertbuff as well, so it must not run in the
// middle of a draw.
Vector_Point g_SWFaavertbuff[kMaxVerts];
Vector_Point g_SWFlinevertbuff[kMaxVerts];
Vector_Point g_SWFlineaavertbuff[kMaxVerts];
Vector_Point g_SWFuvbuff[kMaxVerts];
Vector_Point g_SWFaauvbuff[kMaxVerts];
uint32_t g_SWFvertcolbuff[kMaxVerts];
uint32_t g_SWFaavertcolbuff[kMaxVerts];

// Plain vertex of 16 bytes. The size must match the 16 that EmitQuads, EmitTriangles and
// VectorShapeWriteVertices use as vertex size.
struct V16 {
    float x, y, z;
    uint32_t colour;
};
// Vertex with texture coordinates, 24 bytes. Put writes this layout when `textured` is set, and
// the reserved size is chosen by the same flag, so the two stay in step.
struct V24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// R3, one colour through the draw's transform.
uint32_t TransformColour(uint32_t colour, const int32_t m[4], const int32_t add[4]) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const int channel = int((colour >> (8 * c)) & 0xFF);
        // A multiplier of 256 leaves a channel as it is: 256 * 200 / 256 = 200, while 128 gives
        // 100. The offset is added after the scaling and the sum is clamped, so a channel cannot
        // spill into its neighbour in the packed value.
        out |= uint32_t(Clamp255(m[c] * channel / 256 + add[c])) << (8 * c);
    }
    return out;
}

// The vertex colour of a textured fill, whose own colours come from the texture. Multiplier and
// offset are simply added per channel: the neutral 256 + 0 clamps to 255, full white, and 128 + 0
// gives 128.
uint32_t TintColour(const int32_t m[4], const int32_t add[4]) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= uint32_t(Clamp255(m[c] + add[c])) << (8 * c);
    return out;
}

// Row-vector convention: the translation sits in m[12] and m[13]. Only the 2D affine part is used;
// z is not transformed here but written from GR_Depth in EmitShape.
inline Vector_Point Transform(const vxMatrix& m, float x, float y) {
    return {x * m.m[0] + y * m.m[4] + m.m[12], x * m.m[1] + y * m.m[5] + m.m[13]};
}

vxMatrix Scale(float sx, float sy) {
    vxMatrix m{};
    m.m[0] = sx, m.m[5] = sy, m.m[10] = 1, m.m[15] = 1;
    return m;
}
vxMatrix Translation(float tx, float ty) {
    vxMatrix m = Scale(1, 1);
    m.m[12] = tx, m.m[13] = ty;
    return m;
}
// With row vectors the left factor acts first, so Times(Scale, Translation) scales and then moves.
// The chains below read from left to right in the order the steps reach a point.
vxMatrix Times(const vxMatrix& a, const vxMatrix& b) {
    vxMatrix r;
    vxMatrix::Multiply(r, a, b);
    return r;
}
vxMatrix Identity() { return Scale(1, 1); }

// Where vertices go: the batch, or a caller's array.
class VertexSink {
public:
    virtual ~VertexSink() = default;
    // Room for `count` vertices; null: nothing more can be written.
    virtual uint8_t* Reserve(Texture* texture, int vertexSize, int count) = 0;
};

class BatchSink final : public VertexSink {
public:
    // The batch receives the texture with each request, so fills of one shape may use different
    // textures and vertex sizes.
    uint8_t* Reserve(Texture* texture, int vertexSize, int count) override {
        return static_cast<uint8_t*>(Graphics::AllocVerts(PT_TRIANGLELIST, texture, vertexSize, count));
    }
};

// Hands out consecutive pieces of one fixed array. The array has a single vertex size, so a
// request in the other layout is refused just like one that does not fit.
class ArraySink final : public VertexSink {
public:
    ArraySink(uint8_t* begin, int numVerts, int vertexSize) : m_next(begin), m_left(numVerts), m_size(vertexSize) {}
    uint8_t* Reserve(Texture*, int vertexSize, int count) override {
        // A refused request leaves the cursor and the count untouched, so Written still reports
        // exactly the vertices handed out before it.
        if (vertexSize != m_size || count > m_left) return nullptr;
        uint8_t* p = m_next;
        m_next += size_t(count) * size_t(m_size);
        m_left -= count;
        return p;
    }
    // `numVerts` must be the count given to the constructor, since the sink keeps only what is
    // left. With 300 at the start and 60 left, 240 were written.
    int Written(int numVerts) const { return numVerts - m_left; }

private:
    uint8_t* m_next;
    int m_left;
    int m_size;
};

// The vertices of one fill or line: positions, feather positions, colours
// and texture coordinates.
struct SVertexSource {
    const Vector_Point* inner = nullptr;
    const Vector_Point* outer = nullptr;
    const uint32_t* colours = nullptr;       // per vertex; null: `colour`
    const uint32_t* outerColours = nullptr;  // per vertex with `colours`, alpha 0
    uint32_t colour = 0;
    const Vector_Point* uv = nullptr;  // per vertex (textured fills); null: base uv
    const Vector_Point* outerUV = nullptr;
    Texture* texture = nullptr;
    bool textured = false;  // 24-byte layout
    float baseU = 0, baseV = 0;
    float z = 0;
};

// Writes vertex `k` at `p` and returns the place for the next one, so calls can be chained.
// `outer` selects the feather twin, which has its own position, colour and texture coordinate.
inline uint8_t* Put(uint8_t* p, const SVertexSource& s, uint32_t k, bool outer) {
    const Vector_Point& pos = outer ? s.outer[k] : s.inner[k];
    // The feather twin keeps the colour but loses its alpha, so 0xFF336699 becomes 0x00336699.
    // Interpolation across the quad then fades the edge out instead of shifting its hue.
    uint32_t colour = s.colour & (outer ? 0x00FFFFFFu : 0xFFFFFFFFu);
    if (s.colours != nullptr) colour = outer ? s.outerColours[k] : s.colours[k];
    if (s.textured) {
        V24* v = reinterpret_cast<V24*>(p);
        float u = s.baseU, w = s.baseV;
        // Without per-vertex coordinates every vertex gets the same base uv, so an untextured fill
        // in the 24-byte layout samples one point of its texture.
        if (s.uv != nullptr) {
            const Vector_Point& t = outer ? s.outerUV[k] : s.uv[k];
            u = t.x, w = t.y;
        }
        *v = {pos.x, pos.y, s.z, colour, u, w};
        return p + sizeof(V24);
    }
    *reinterpret_cast<V16*>(p) = {pos.x, pos.y, s.z, colour};
    return p + sizeof(V16);
}

// R2: feather quads of `edges` (pairs); false when the sink is full.
bool EmitQuads(VertexSink& sink, const SVertexSource& s, const uint16_t* edges, uint32_t numEdges, int* triangles) {
    const int size = s.textured ? 24 : 16;
    // One request must not exceed what the dynamic vertex buffer can hold, so the edges are split
    // into whole quads of 6 vertices. With room for 1000 vertices a chunk is 166 quads, and 400
    // edges go out as 166, 166 and 68. The lower bound of 1 keeps the loop advancing.
    const uint32_t chunk = uint32_t(std::max(1, Graphics::GetMaxDynamicVertexCount() / 6));
    for (uint32_t first = 0; first < numEdges; first += chunk) {
        const uint32_t n = std::min(chunk, numEdges - first);
        uint8_t* p = sink.Reserve(s.texture, size, int(n * 6));
        if (p == nullptr) return false;
        for (uint32_t e = first; e < first + n; ++e) {
            const uint32_t a = edges[2 * e], b = edges[2 * e + 1];
            // The quad lies between the edge a-b and its feather twin: the first triangle uses
            // both inner points and the outer a, the second the outer a, the inner b and the outer
            // b.
            p = Put(p, s, a, false), p = Put(p, s, b, false), p = Put(p, s, a, true);
            p = Put(p, s, a, true), p = Put(p, s, b, false), p = Put(p, s, b, true);
        }
        *triangles += int(2 * n);
    }
    return true;
}

bool EmitTriangles(VertexSink& sink, const SVertexSource& s, const uint16_t* indices, uint32_t numTriangles,
                   int* triangles) {
    const int size = s.textured ? 24 : 16;
    // Same splitting as in EmitQuads, in whole triangles of 3 vertices, so no triangle is cut
    // between two requests.
    const uint32_t chunk = uint32_t(std::max(1, Graphics::GetMaxDynamicVertexCount() / 3));
    for (uint32_t first = 0; first < numTriangles; first += chunk) {
        const uint32_t n = std::min(chunk, numTriangles - first);
        uint8_t* p = sink.Reserve(s.texture, size, int(n * 3));
        if (p == nullptr) return false;
        // Indices are expanded into a plain triangle list, so a vertex shared by several triangles
        // is written once for each use.
        for (uint32_t i = 3 * first; i < 3 * (first + n); ++i) p = Put(p, s, indices[i], false);
        *triangles += int(n);
    }
    return true;
}

// Positions through the matrix and, when `offsets` is given, their feather
// twins at position + offset x width.
void TransformPoints(const vxMatrix& m, const Vector_Point* points, uint32_t count, const Vector_Point* offsets,
                     uint32_t numOffsets, float width, Vector_Point* out, Vector_Point* outerOut) {
    for (uint32_t k = 0; k < count; ++k) out[k] = Transform(m, points[k].x, points[k].y);
    if (offsets == nullptr) return;
    // Offsets are directions, so they pass through the linear part of the matrix only and the
    // translation is left out. Width is measured in shape units and therefore scales with the
    // matrix: width 0.5 under a scale of 4 moves a unit offset by 2.
    const float a00 = m.m[0] * width, a01 = m.m[1] * width, a10 = m.m[4] * width, a11 = m.m[5] * width;
    for (uint32_t k = 0; k < numOffsets && k < count; ++k) {
        const Vector_Point& o = offsets[k];
        // Starts from out[k], so the positions have to be transformed before their twins. Vertices
        // past `numOffsets` get no twin, and their outerOut entries keep what was there before.
        outerOut[k] = {out[k].x + o.x * a00 + o.y * a10, out[k].y + o.x * a01 + o.y * a11};
    }
}

// The texture and texture matrix of a fill drawn with texture coordinates.
enum class TexFill { Draw, SkipFill, EndGroup };

// Looks up the page behind one of the sprite's page entries. A missing sprite, a missing table and
// an index out of range all give null, which the callers treat like a page without a texture.
RTexture* PageOf(const CSprite* sprite, int32_t index) {
    if (sprite == nullptr || sprite->m_ppTPE == nullptr || index < 0 || index >= sprite->m_numTPE) return nullptr;
    return texquad::PageTableEntry(sprite->m_ppTPE[index]);
}

// Fills `texture` and `texMatrix` only when the result is Draw. SkipFill leaves out this fill
// alone, while EndGroup makes EmitShape leave the rest of the style group. The texture address
// modes stay changed on return; DrawSWF, DrawVector and DrawShape save and restore them around
// their drawing.
TexFill TexturedFill(const CSprite* sprite, const Vector_FillStyleData* fill, const vxMatrix* fillMatrix,
                     Texture** texture, vxMatrix* texMatrix) {
    const vxMatrix F = fillMatrix != nullptr ? *fillMatrix : Identity();
    if (fill->m_type == VECTOR_FILL_GRADIENT) {
        const auto* g = static_cast<const Vector_GradientFillStyleData*>(fill);
        if (g->m_tpe >= 0) {
            RTexture* page = PageOf(sprite, g->m_tpe);
            if (page == nullptr || page->texture == nullptr) return TexFill::EndGroup;
            const VXTPageEntry* e = sprite->m_ppTPE[g->m_tpe];
            // The gradient square has been mapped to 0..1 by F and is now placed on its page
            // entry. Using w - 1 keeps coordinate 1 inside the entry: with x = 10, w = 256 and an
            // inverse width of 1/1024, it lands at (10 + 255) / 1024.
            const float iw = page->invTexWidth, ih = page->invTexHeight;
            *texture = page->texture;
            *texMatrix = Times(Times(Times(g->m_matrix, F), Scale(float(e->w - 1) * iw, float(e->h - 1) * ih)),
                               Translation(float(e->x) * iw, float(e->y) * ih));
        } else {
            if (g->m_pTexture == nullptr) return TexFill::SkipFill;
            *texture = g->m_pTexture;
            *texMatrix = Times(g->m_matrix, F);
        }
        // Clamping holds the end colours of the gradient texture beyond its square instead of
        // repeating it.
        g_States.SetSamplerState(0, eSamp_AddressU, kAddressClamp);
        g_States.SetSamplerState(0, eSamp_AddressV, kAddressClamp);
        return TexFill::Draw;
    }
    if (fill->m_type != VECTOR_FILL_BITMAP) return TexFill::SkipFill;
    const auto* b = static_cast<const Vector_BitmapFillStyleData*>(fill);
    // The dictionary index comes from the fill record, so it is checked against the item count and
    // the type tag is checked before the static cast, which verifies nothing by itself.
    if (sprite == nullptr || b->m_dictIndex < 0 || b->m_dictIndex >= sprite->m_numSWFItems) return TexFill::SkipFill;
    const SWF_DictionaryItem* item = sprite->m_ppSWFItems[b->m_dictIndex];
    if (item == nullptr || item->m_type != SWF_ITEM_BITMAP) return TexFill::SkipFill;
    const auto* bitmap = static_cast<const SWF_Bitmap*>(item);
    if (bitmap->m_tpe >= 0) {
        RTexture* page = PageOf(sprite, bitmap->m_tpe);
        if (page == nullptr || page->texture == nullptr) return TexFill::EndGroup;
        const VXTPageEntry* e = sprite->m_ppTPE[bitmap->m_tpe];
        // Accounts for a page entry stored at another size than the original bitmap. The offset is
        // divided by this scale because the scaling follows it. For original width 200, w = 100
        // and x = 50, sx is 0.5 and bitmap position 200 gives (200 + 100) * 0.5 = 150, the right
        // edge of the entry. An original size of 0 means no rescaling.
        const float sx = e->originalWidth != 0 ? float(e->w) / float(e->originalWidth) : 1.0f;
        const float sy = e->originalHeight != 0 ? float(e->h) / float(e->originalHeight) : 1.0f;
        *texture = page->texture;
        *texMatrix = Times(Times(b->m_matrix, Translation(float(e->x) / sx, float(e->y) / sy)),
                           Scale(sx * page->invTexWidth, sy * page->invTexHeight));
    } else {
        const Texture* t = bitmap->m_pTexture;
        // The division below needs a positive size, so a texture without one is skipped.
        if (t == nullptr || t->width <= 0 || t->height <= 0) return TexFill::SkipFill;
        *texture = bitmap->m_pTexture;
        *texMatrix = Times(b->m_matrix, Scale(1.0f / float(t->width), 1.0f / float(t->height)));
    }
    // Kinds 0 and 2 repeat the bitmap across the fill; the other kinds stretch its border texels.
    // The fill matrix has no part in bitmap fills.
    const uint32_t mode = b->m_kind == 0 || b->m_kind == 2 ? kAddressWrap : kAddressClamp;
    g_States.SetSamplerState(0, eSamp_AddressU, mode);
    g_States.SetSamplerState(0, eSamp_AddressV, mode);
    return TexFill::Draw;
}

// The walk shared by immediate drawing and the cache's buffers (R1, R2).
// `sprite` gives page entries and the dictionary of textured fills (null:
// textured fills are skipped).
int EmitShape(const CSprite* sprite, const SVectorShapeDraw& d, const vxMatrix& m, VertexSink& sink) {
    // Subshapes are emitted in stored order, each with its fill before its line, so the line lands
    // on top of its own fill. Once the sink refuses a request the walk ends, and the result counts
    // the triangles written up to then.
    const Vector_Shape* shape = d.shape;
    const bool feather = d.feathering;
    const float w = d.featherWidth;
    int triangles = 0;
    // Settings shared by all untextured fills and lines of the draw. Each fill or line starts from
    // a copy, so a textured fill can change layout and texture without affecting the next one.
    SVertexSource plain;
    plain.textured = d.texCoords;
    plain.texture = d.texCoords ? d.texture : nullptr;
    plain.baseU = d.baseU, plain.baseV = d.baseV;
    plain.z = GR_Depth;
    for (uint32_t g = 0; g < shape->m_numStyleGroups; ++g) {
        const Vector_StyleGroup& group = shape->m_pStyleGroups[g];
        for (uint32_t i = 0; i < group.m_numSubShapes; ++i) {
            const Vector_SubShape& sub = group.m_pSubShapes[i];
            if (sub.m_fillStyle >= 0 && sub.m_numTriangles != 0) {
                // A fill too large for the scratch buffers is reported and skipped. The `continue`
                // drops the line of the same subshape too.
                if (sub.m_numVertices > kMaxVerts) {
                    dbg_csol->Output("SWF/Vector subshape has too many verts!!");
                    continue;
                }
                const bool fillFeather = feather && sub.m_numFeatherOffsets != 0;
                if (fillFeather && sub.m_numFeatherOffsets > kMaxVerts) {
                    dbg_csol->Output("SWF/Vector subshape has too many aa verts!!");
                    continue;
                }
                // With feathering off, null offsets are passed and the twin buffer is left alone.
                // `outer` still points at it, but it is read only by EmitQuads, which is then not
                // called.
                TransformPoints(m, sub.m_pVertices, sub.m_numVertices, fillFeather ? sub.m_pFeatherOffsets : nullptr,
                                sub.m_numFeatherOffsets, w, g_SWFvertbuff, g_SWFaavertbuff);
                const Vector_FillStyleData* fill =
                    uint32_t(sub.m_fillStyle) < group.m_numFillStyles && group.m_ppFillStyles != nullptr
                        ? group.m_ppFillStyles[sub.m_fillStyle]
                        : nullptr;
                SVertexSource s = plain;
                s.inner = g_SWFvertbuff, s.outer = g_SWFaavertbuff;
                // A style index outside the group gives a null fill, which suppresses only the
                // fill; the line of the subshape is still considered.
                bool draw = fill != nullptr;
                if (fill == nullptr) {
                } else if (fill->m_type == VECTOR_FILL_SOLID) {
                    s.colour =
                        TransformColour(static_cast<const Vector_SolidFillStyleData*>(fill)->m_colour, d.mult, d.add);
                } else if (fill->m_type == VECTOR_FILL_GRADIENT && sub.m_numVertexColours != 0 &&
                           sub.m_numVertexColours >= sub.m_numVertices) {
                    // A gradient with a colour for every vertex needs no texture and keeps the
                    // plain layout. The colours go through the same transform as a solid fill, and
                    // the twins take the transformed colour with alpha 0.
                    for (uint32_t k = 0; k < sub.m_numVertices; ++k) {
                        g_SWFvertcolbuff[k] = TransformColour(sub.m_pVertexColours[k], d.mult, d.add);
                        g_SWFaavertcolbuff[k] = g_SWFvertcolbuff[k] & 0x00FFFFFFu;
                    }
                    s.colours = g_SWFvertcolbuff;
                    s.outerColours = g_SWFaavertcolbuff;
                } else {
                    vxMatrix texMatrix;
                    const TexFill t = TexturedFill(sprite, fill, d.fillMatrix, &s.texture, &texMatrix);
                    // Leaves the loop over subshapes, so this subshape's line and all later
                    // subshapes of the group are not drawn. The next style group still is.
                    if (t == TexFill::EndGroup) break;
                    draw = t == TexFill::Draw;
                    if (draw) {
                        s.textured = true;
                        s.colour = TintColour(d.mult, d.add);
                        // Texture coordinates are computed from the untransformed shape points, so
                        // the texture stays attached to the shape however the draw matrix moves
                        // it.
                        TransformPoints(texMatrix, sub.m_pVertices, sub.m_numVertices, nullptr, 0, 0, g_SWFuvbuff,
                                        nullptr);
                        if (fillFeather)
                            for (uint32_t k = 0; k < sub.m_numVertices && k < sub.m_numFeatherOffsets; ++k) {
                                const Vector_Point& p = sub.m_pVertices[k];
                                const Vector_Point& o = sub.m_pFeatherOffsets[k];
                                // The twin's coordinate is taken at the displaced point in shape
                                // space, the same displacement its position receives, so the
                                // texture runs on evenly into the feather.
                                g_SWFaauvbuff[k] = Transform(texMatrix, p.x + o.x * w, p.y + o.y * w);
                            }
                        s.uv = g_SWFuvbuff, s.outerUV = g_SWFaauvbuff;
                    }
                }
                if (draw) {
                    // False means the sink is full, and a later request would leave holes in the
                    // shape, so the whole walk stops instead of going on to the body triangles.
                    if (fillFeather && !EmitQuads(sink, s, sub.m_pFeatherEdges, sub.m_numFeatherEdges, &triangles))
                        return triangles;
                    if (!EmitTriangles(sink, s, sub.m_pTriangles, sub.m_numTriangles, &triangles)) return triangles;
                }
            }
            if (sub.m_lineStyle >= 0 && sub.m_numLineTriangles != 0 &&
                uint32_t(sub.m_lineStyle) < group.m_numLineColours) {
                const uint32_t n = std::min(sub.m_numLineVertices, kMaxVerts);
                const bool lineFeather = feather && sub.m_numLineFeatherOffsets != 0;
                TransformPoints(m, sub.m_pLineVertices, n, lineFeather ? sub.m_pLineFeatherOffsets : nullptr,
                                std::min(sub.m_numLineFeatherOffsets, kMaxVerts), w, g_SWFlinevertbuff,
                                g_SWFlineaavertbuff);
                SVertexSource s = plain;
                s.inner = g_SWFlinevertbuff, s.outer = g_SWFlineaavertbuff;
                // Lines have one colour each and never use a texture of their own. They keep the
                // plain source, with the base uv if the draw has texture coordinates.
                s.colour = TransformColour(group.m_pLineColours[sub.m_lineStyle], d.mult, d.add);
                if (lineFeather && !EmitQuads(sink, s, sub.m_pLineFeatherEdges, sub.m_numLineFeatherEdges, &triangles))
                    return triangles;
                if (!EmitTriangles(sink, s, sub.m_pLineTriangles, sub.m_numLineTriangles, &triangles)) return triangles;
            }
        }
    }
    return triangles;
}

// Texture, base uv and layout flag from the sprite's first page entry
// (sprite form and SWF objects); `whiteWithout`: the solid white texture
// when the sprite has no page entries.
void FirstPageTexture(const CSprite* sprite, bool whiteWithout, SVectorShapeDraw* d) {
    // The wider layout is used only while a user shader is active. Without one the texture may
    // still be set, but EmitShape ignores it when `texCoords` is false.
    d->texCoords = g_ActiveUserShader != nullptr;
    d->texture = nullptr;
    d->baseU = d->baseV = 0;
    if (sprite->m_ppTPE != nullptr && sprite->m_numTPE > 0) {
        const VXTPageEntry* e = sprite->m_ppTPE[0];
        RTexture* page = texquad::PageTableEntry(const_cast<VXTPageEntry*>(e));
        if (page == nullptr || page->texture == nullptr) {
            // No texture to bind, so the draw falls back to the 16-byte layout, even under a user
            // shader.
            d->texCoords = false;
            return;
        }
        d->texture = page->texture;
        // The top left corner of the entry, in page coordinates. It is the uv given to vertices of
        // untextured fills and lines.
        d->baseU = float(e->x) * page->invTexWidth, d->baseV = float(e->y) * page->invTexHeight;
        return;
    }
    if (whiteWithout && g_SolidWhiteTexturePtr != nullptr) {
        d->texture = g_SolidWhiteTexturePtr;
        return;
    }
    d->texCoords = false;
}

// The fill square -16384..16384 onto 0..1.
vxMatrix FillSquareMatrix() { return Times(Scale(1.0f / 32768, 1.0f / 32768), Translation(0.5f, 0.5f)); }

// T(-ox, -oy) S(sx, sy) Rz(angle) T(x, y).
vxMatrix PlacementMatrix(float ox, float oy, float sx, float sy, float angle, float x, float y) {
    vxMatrix r;
    vxMatrix::SetZRotation(r, angle);
    // The origin is moved to zero first so that scaling and rotation turn around it; afterwards it
    // lands exactly on (x, y). `ox` and `oy` are therefore in unscaled shape units.
    return Times(Times(Times(Translation(-ox, -oy), Scale(sx, sy)), r), Translation(x, y));
}

uint32_t AlphaByte(float alpha) {
    // The conversion truncates: 0.5 gives 127 and 1 gives 255. Values outside 0..1 end at 0 or
    // 255, so the shift into the top byte loses nothing.
    const int a = int(alpha * 255);
    return uint32_t(a < 0 ? 0 : a >= 256 ? 255 : a);
}

// The six stencil and write states the clip masks change, set at once.
void SetMaskStates(uint32_t stencilRef, uint32_t stencilEnable, uint32_t stencilFunc, uint32_t stencilPass,
                   uint32_t colourWrite, uint32_t zWrite) {
    g_States.SetRenderState(eRS_StencilRef, stencilRef);
    g_States.SetRenderState(eRS_StencilEnable, stencilEnable);
    g_States.SetRenderState(eRS_StencilFunc, stencilFunc);
    g_States.SetRenderState(eRS_StencilPass, stencilPass);
    g_States.SetRenderState(eRS_ColorWriteEnable, colourWrite);
    g_States.SetRenderState(eRS_ZWriteEnable, zWrite);
}

// The eight states frame drawing saves and restores.
struct SSavedVectorStates {
    uint32_t addressU, addressV, stencilRef, stencilEnable, stencilFunc, stencilPass, colourWrite, zWrite;

    static SSavedVectorStates Save() {
        // The initialisers are matched to the fields by position, so the order here must follow
        // the declaration above.
        return {g_States.GetSamplerState(0, eSamp_AddressU),   g_States.GetSamplerState(0, eSamp_AddressV),
                g_States.GetRenderState(eRS_StencilRef),       g_States.GetRenderState(eRS_StencilEnable),
                g_States.GetRenderState(eRS_StencilFunc),      g_States.GetRenderState(eRS_StencilPass),
                g_States.GetRenderState(eRS_ColorWriteEnable), g_States.GetRenderState(eRS_ZWriteEnable)};
    }
    void Restore() const {
        g_States.SetSamplerState(0, eSamp_AddressU, addressU);
        g_States.SetSamplerState(0, eSamp_AddressV, addressV);
        SetMaskStates(stencilRef, stencilEnable, stencilFunc, stencilPass, colourWrite, zWrite);
    }
};

// Stencil steps of the clip masks: drawing a mask into the stencil
// (`pass` increment or decrement, colour and depth writes off), and drawing
// the masked objects (reference = open masks, equal, keep).
void BeginMaskPass(uint32_t pass) {
    // The comparison has to pass everywhere, because a mask changes the count even where an outer
    // mask is absent. Stencil enable and reference are not touched; enabling is left to the code
    // that opens the mask.
    g_States.SetRenderState(eRS_StencilFunc, kCmpAlways);
    g_States.SetRenderState(eRS_StencilPass, pass);
    g_States.SetRenderState(eRS_ColorWriteEnable, 0);
    g_States.SetRenderState(eRS_ZWriteEnable, 0);
}
void EndMaskPass(int openMasks, uint32_t colourWrite, uint32_t zWrite) {
    // A pixel passes only when its count equals the number of open masks, which means that it lies
    // inside all of them. With two open, a pixel under both holds 2 and is drawn; under just one
    // it holds 1 and is rejected. This relies on the count starting at 0.
    g_States.SetRenderState(eRS_StencilRef, uint32_t(openMasks));
    g_States.SetRenderState(eRS_StencilFunc, kCmpEqual);
    g_States.SetRenderState(eRS_StencilPass, kStencilKeep);
    g_States.SetRenderState(eRS_ColorWriteEnable, colourWrite);
    g_States.SetRenderState(eRS_ZWriteEnable, zWrite);
}

const SWF_DictionaryItem* ItemAt(const CSprite* sprite, int index) {
    if (sprite->m_ppSWFItems == nullptr || index < 0 || index >= sprite->m_numSWFItems) return nullptr;
    return sprite->m_ppSWFItems[index];
}
// The first item with this id wins. The -1 for an unknown id can be passed on as it is: ItemAt
// turns it into null, ShapeOf keeps null, and DrawDictionaryItem then draws nothing.
int ItemWithId(const CSprite* sprite, int id) {
    if (sprite->m_ppSWFItems == nullptr) return -1;
    for (int i = 0; i < sprite->m_numSWFItems; ++i)
        if (sprite->m_ppSWFItems[i] != nullptr && sprite->m_ppSWFItems[i]->m_id == id) return i;
    return -1;
}
Vector_Shape* ShapeOf(const SWF_DictionaryItem* item) {
    // Only shape items carry m_shape, so the tag is checked before the cast. The pointer refers
    // into the item and is valid no longer than the item itself.
    if (item == nullptr || item->m_type != SWF_ITEM_SHAPE) return nullptr;
    return &const_cast<SWF_ShapeItem*>(static_cast<const SWF_ShapeItem*>(item))->m_shape;
}

// The clip-mask records of CSprite::DrawShape and their saved states.
struct SActiveMask {
    int id, depth, clipDepth;
    vxMatrix matrix, fillMatrix;
    uint32_t colour;
    int32_t mult[4], add[4];
    bool texCoords;
    Texture* texture;
    float baseU, baseV;
};
SActiveMask gp_ActiveMaskObjects[kMaxActiveMaskObjects];
// The states CSprite::DrawShape saves at its begin and puts back at its end.
uint32_t g_oldStencilRef = 0, g_oldStencilEnable = 0, g_oldStencilFunc = 0, g_oldStencilPass = 0;
uint32_t g_oldColourWriteEnable = 0, g_oldZWriteEnable = 0;

}  // namespace

// The number of valid records at the front of gp_ActiveMaskObjects. It also serves as the stencil
// reference while masked items are drawn.
int g_numActiveMaskObjects = 0;

void VectorCombinedMultipliers(uint32_t colour, const int32_t mult[4], int32_t out[4]) {
    // Adding 1 makes a full channel neutral: 255 with multiplier 256 gives 256 * 256 >> 8 = 256,
    // which TransformColour treats as unchanged. Channel 127 gives 128, half strength.
    for (int c = 0; c < 4; ++c) out[c] = ((int32_t((colour >> (8 * c)) & 0xFF) + 1) * mult[c]) >> 8;
}

// Gives the width, in shape units, that covers `level` pixels on screen. It projects the origin
// and the two unit points and measures how many pixels one unit spans.
float VectorFeatherWidth(const vxMatrix& shapeMatrix, float level) {
    const vxMatrix T =
        Times(Times(Times(shapeMatrix, Graphics::m_CurrentMatrix[eMT_World]), Graphics::m_CurrentMatrix[eMT_View]),
              Graphics::m_CurrentMatrix[eMT_Projection]);
    const float z = GR_Depth;
    float px[3], py[3];
    const float sx[3] = {0, 1, 0}, sy[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        const float* m = T.m;
        const float x = sx[i] * m[0] + sy[i] * m[4] + z * m[8] + m[12];
        const float y = sx[i] * m[1] + sy[i] * m[5] + z * m[9] + m[13];
        const float w = sx[i] * m[3] + sy[i] * m[7] + z * m[11] + m[15];
        // Division by w completes the projection. The visible range then runs from -1 to 1, twice
        // the viewport fraction, which the factor 0.5 below makes up for.
        px[i] = x / w * float(g_ViewPortW);
        py[i] = y / w * float(g_ViewPortH);
    }
    const float d1 = std::hypot(px[1] - px[0], py[1] - py[0]), d2 = std::hypot(px[2] - px[0], py[2] - py[0]);
    float p = 0;
    // The longer of the two axes decides, so under uneven scaling the feather reaches `level`
    // pixels along that axis and fewer along the other.
    if (d1 > p) p = d1;
    if (d2 > p) p = d2;
    p *= 0.5f;
    // If a unit spans 20 pixels, the width is 0.05 * level. A shape collapsed to a point gives p =
    // 0, and the 1 avoids the division by zero.
    return (p > 0 ? 1 / p : 1) * level;
}

int VectorShapeWriteVertices(const SVectorShapeDraw& draw, uint8_t* vertices, int numVerts) {
    const int size = draw.texCoords ? 24 : 16;
    // Whatever the shape does not fill stays zero, so the unused tail forms triangles with all
    // corners in one point, which cover nothing.
    std::memset(vertices, 0, size_t(numVerts) * size_t(size));
    ArraySink sink(vertices, numVerts, size);
    // The identity matrix keeps the positions in shape space; `draw.matrix` is not applied. Since
    // no sprite is passed, fills that need its pages or dictionary are left out.
    EmitShape(nullptr, draw, Identity(), sink);
    return sink.Written(numVerts);
}

int VectorShapeDrawImmediate(const CSprite* sprite, const SVectorShapeDraw& draw) {
    BatchSink sink;
    return EmitShape(sprite, draw, draw.matrix, sink);
}

// ---- CSprite members ----------------------------------------------------------------------

int CSprite::DrawVectorShape(Vector_Shape* shape, const vxMatrix& matrix, float featherWidth, bool feathering,
                             bool texCoords, const vxMatrix* fillMatrix, uint32_t colour, const int32_t mult[4],
                             const int32_t add[4], Texture* texture, float baseU, float baseV) {
    if (shape == nullptr) return 0;
    SVectorShapeDraw d;
    d.shape = shape;
    d.matrix = matrix;
    // The width matters only with feathering; otherwise it is fixed at 1 so that equal draws carry
    // equal settings.
    d.featherWidth = feathering ? featherWidth : 1;
    d.feathering = feathering;
    d.texCoords = texCoords;
    d.fillMatrix = fillMatrix;
    // The object's multipliers and the draw colour are merged here, once, so EmitShape and the
    // cache see a single colour transform.
    VectorCombinedMultipliers(colour, mult, d.mult);
    for (int c = 0; c < 4; ++c) d.add[c] = add[c];
    d.texture = texture;
    d.baseU = baseU, d.baseV = baseV;
    // Shapes with textured fills bypass the cache, since their texture coordinates depend on this
    // sprite's pages and dictionary. A negative result from the cache means it did not draw, and
    // the shape is then emitted directly.
    if (g_VectorShapeLRUSizeLimit > 0 && !shape->m_hasTexturedFill) {
        const int drawn = DrawVectorShapeCached(d);
        if (drawn >= 0) return drawn;
    }
    return VectorShapeDrawImmediate(this, d);
}

int CSprite::DrawVectorShape(Vector_Shape* shape, const vxMatrix* matrix, const vxMatrix* fillMatrix, uint32_t colour,
                             bool feathering) {
    SVectorShapeDraw d;
    // Measured with the shape's full matrix, so the soft edge keeps its size on screen when the
    // shape is scaled.
    const float w = feathering ? VectorFeatherWidth(*matrix, g_SVG_AA_extrascale) : 1;
    FirstPageTexture(this, true, &d);
    // Neutral transform: with these values only `colour` affects the result.
    static constexpr int32_t kMult[4] = {256, 256, 256, 256}, kAdd[4] = {0, 0, 0, 0};
    return DrawVectorShape(shape, *matrix, w, feathering, d.texCoords, fillMatrix, colour, kMult, kAdd, d.texture,
                           d.baseU, d.baseV);
}

int CSprite::DrawDictionaryItem(SWF_DictionaryItem* item, const vxMatrix& matrix, float featherWidth, bool feathering,
                                bool texCoords, const vxMatrix* fillMatrix, uint32_t colour, const int32_t mult[4],
                                const int32_t add[4], Texture* texture, float baseU, float baseV) {
    Vector_Shape* shape = ShapeOf(item);
    if (shape == nullptr) return 0;
    return DrawVectorShape(shape, matrix, featherWidth, feathering, texCoords, fillMatrix, colour, mult, add, texture,
                           baseU, baseV);
}

int CSprite::DrawSWFObject(SWF_TimelineObject* object, const vxMatrix* spriteMatrix, const vxMatrix* fillMatrix,
                           uint32_t colour, bool feathering) {
    // The object's own placement acts first and the sprite's second. The feather width is taken
    // from the product, so scaling by the object counts as well.
    const vxMatrix M = Times(object->m_matrix, *spriteMatrix);
    const float w = feathering ? VectorFeatherWidth(M, g_SWF_AA_extrascale) : 1;
    SVectorShapeDraw d;
    FirstPageTexture(this, false, &d);
    if (object->m_shapeFlag == 0) return 0;
    DrawDictionaryItem(const_cast<SWF_DictionaryItem*>(ItemAt(this, object->m_index)), M, w, feathering, d.texCoords,
                       fillMatrix, colour, object->m_colMul, object->m_colAdd, d.texture, d.baseU, d.baseV);
    return 0;
}

// Tests a point against the filled triangles of one dictionary shape placed like a DrawShape item.
// Lines and feather edges do not count, and an unknown id or a non-shape item gives false.
bool CSprite::Collision(int id, float x, float y, float angle, float xscale, float yscale, float px, float py) {
    const vxMatrix M = PlacementMatrix(0, 0, xscale * g_SWF_twipscale, yscale * g_SWF_twipscale, angle, x, y);
    const Vector_Shape* shape = ShapeOf(ItemAt(this, ItemWithId(this, id)));
    if (shape == nullptr) return false;
    for (uint32_t g = 0; g < shape->m_numStyleGroups; ++g) {
        const Vector_StyleGroup& group = shape->m_pStyleGroups[g];
        for (uint32_t i = 0; i < group.m_numSubShapes; ++i) {
            const Vector_SubShape& sub = group.m_pSubShapes[i];
            if (sub.m_fillStyle < 0 || sub.m_numTriangles == 0) continue;
            const uint32_t n = std::min(sub.m_numVertices, kMaxVerts);
            // The triangles are moved to the point's space instead of the point to shape space, so
            // no matrix has to be inverted and a scale of 0 causes no division.
            TransformPoints(M, sub.m_pVertices, n, nullptr, 0, 0, g_SWFvertbuff, nullptr);
            for (uint32_t t = 0; t < sub.m_numTriangles; ++t) {
                const Vector_Point& a = g_SWFvertbuff[sub.m_pTriangles[3 * t]];
                const Vector_Point& b = g_SWFvertbuff[sub.m_pTriangles[3 * t + 1]];
                const Vector_Point& c = g_SWFvertbuff[sub.m_pTriangles[3 * t + 2]];
                if (Point_In_Triangle(px, py, a.x, a.y, b.x, b.y, c.x, c.y)) return true;
            }
        }
    }
    return false;
}

void CSprite::DrawShape(int id, int depth, int clipDepth, float x, float y, float xscale, float yscale, float angle,
                        uint32_t colour, uint32_t addColour, float alpha) {
    if (m_ppSWFItems == nullptr || m_pSWFTimeline == nullptr) return;
    // Begin call: only stores the current states. Closing a mask later takes the colour and depth
    // write values from here, so items drawn without this call would use those of an earlier
    // sequence.
    if (id == -1) {
        g_oldStencilRef = g_States.GetRenderState(eRS_StencilRef);
        g_oldStencilEnable = g_States.GetRenderState(eRS_StencilEnable);
        g_oldStencilFunc = g_States.GetRenderState(eRS_StencilFunc);
        g_oldStencilPass = g_States.GetRenderState(eRS_StencilPass);
        g_oldColourWriteEnable = g_States.GetRenderState(eRS_ColorWriteEnable);
        g_oldZWriteEnable = g_States.GetRenderState(eRS_ZWriteEnable);
        return;
    }
    // End call: takes the masks still open back out of the stencil, empties the records and only
    // then restores the states, because the decrement pass needs its own.
    if (id == -2) {
        BeginMaskPass(kStencilDecr);
        for (int i = 0; i < g_numActiveMaskObjects; ++i) {
            const SActiveMask& k = gp_ActiveMaskObjects[i];
            DrawDictionaryItem(const_cast<SWF_DictionaryItem*>(ItemAt(this, ItemWithId(this, k.id))), k.matrix, 1,
                               false, k.texCoords, &k.fillMatrix, k.colour, k.mult, k.add, k.texture, k.baseU, k.baseV);
        }
        g_numActiveMaskObjects = 0;
        SetMaskStates(g_oldStencilRef, g_oldStencilEnable, g_oldStencilFunc, g_oldStencilPass, g_oldColourWriteEnable,
                      g_oldZWriteEnable);
        return;
    }
    const uint32_t addressU = g_States.GetSamplerState(0, eSamp_AddressU);
    const uint32_t addressV = g_States.GetSamplerState(0, eSamp_AddressV);
    const uint32_t a = AlphaByte(alpha);
    const uint32_t vertexColour = (colour & 0xFFFFFFu) | a << 24;
    const int32_t mult[4] = {255, 255, 255, 255};
    const int32_t add[4] = {int32_t(addColour & 0xFF), int32_t((addColour >> 8) & 0xFF),
                            int32_t((addColour >> 16) & 0xFF), int32_t(a)};
    const vxMatrix M = PlacementMatrix(0, 0, xscale * g_SWF_twipscale, yscale * g_SWF_twipscale, angle, x, y);
    const vxMatrix F = FillSquareMatrix();
    SVectorShapeDraw d;
    FirstPageTexture(this, false, &d);
    // Close the masks that end below this depth.
    for (int i = 0; i < g_numActiveMaskObjects;) {
        const SActiveMask k = gp_ActiveMaskObjects[i];
        // A mask holds for depths up to and including clipDepth: with 5 it stays open for an item
        // at depth 5 and closes at 6. Items therefore have to arrive in ascending depth.
        if (k.clipDepth >= depth) {
            ++i;
            continue;
        }
        BeginMaskPass(kStencilDecr);
        // Drawn with the stored matrix and without feathering, exactly as when it was opened, so
        // the decrement meets the same pixels. Any difference would leave wrong counts behind.
        DrawDictionaryItem(const_cast<SWF_DictionaryItem*>(ItemAt(this, ItemWithId(this, k.id))), k.matrix, 1, false,
                           k.texCoords, &k.fillMatrix, k.colour, k.mult, k.add, k.texture, k.baseU, k.baseV);
        // Closes the gap and keeps the order. `i` is not advanced, because the next record has
        // moved into this slot.
        std::copy(gp_ActiveMaskObjects + i + 1, gp_ActiveMaskObjects + g_numActiveMaskObjects,
                  gp_ActiveMaskObjects + i);
        --g_numActiveMaskObjects;
        // The reference follows the reduced count; with the old one no pixel could match any more.
        EndMaskPass(g_numActiveMaskObjects, g_oldColourWriteEnable, g_oldZWriteEnable);
    }
    // Looked up after the closing loop, so even an id the dictionary lacks closes the masks that
    // end before its depth.
    SWF_DictionaryItem* item = const_cast<SWF_DictionaryItem*>(ItemAt(this, ItemWithId(this, id)));
    if (item != nullptr) {
        // R5: a mask beyond the records is drawn as a plain shape.
        const bool mask = clipDepth > 0 && g_numActiveMaskObjects < kMaxActiveMaskObjects;
        if (mask) {
            // The record is added before the drawing, so the count already includes this mask when
            // EndMaskPass uses it as the reference below.
            SActiveMask& k = gp_ActiveMaskObjects[g_numActiveMaskObjects++];
            k = {id, depth, clipDepth, M, F, vertexColour, {}, {}, d.texCoords, d.texture, d.baseU, d.baseV};
            std::copy(mult, mult + 4, k.mult);
            std::copy(add, add + 4, k.add);
            g_States.SetRenderState(eRS_StencilEnable, 1);
            BeginMaskPass(kStencilIncr);
        } else if (g_numActiveMaskObjects == 0) {
            // With no mask open there is nothing to compare with, so the item is drawn without the
            // stencil test.
            g_States.SetRenderState(eRS_StencilEnable, 0);
        }
        // A mask is never feathered: the extra quads would raise the count outside the shape, and
        // overlapping ones more than once.
        const bool feathering = g_SWF_AA && !mask;
        const float w = feathering ? VectorFeatherWidth(M, g_SWF_AA_extrascale) : 1;
        DrawDictionaryItem(item, M, w, feathering, d.texCoords, &F, vertexColour, mult, add, d.texture, d.baseU,
                           d.baseV);
        if (mask) EndMaskPass(g_numActiveMaskObjects, g_oldColourWriteEnable, g_oldZWriteEnable);
    }
    g_States.SetSamplerState(0, eSamp_AddressU, addressU);
    g_States.SetSamplerState(0, eSamp_AddressV, addressV);
}

void CSprite::DrawShapeString(int, const char*, float, float, float, float, float, uint32_t, uint32_t, float) {}

// ---- SWF and vector frames ------------------------------------------------------------------

void CSprite::DrawSWF(int frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                      float angle, uint32_t colour, float alpha) {
    const SWF_Timeline* timeline = m_pSWFTimeline;
    if (m_ppSWFItems == nullptr || timeline == nullptr || timeline->m_numFrames <= 0 || timeline->m_pFrames == nullptr)
        return;
    const SSavedVectorStates saved = SSavedVectorStates::Save();
    const uint32_t vertexColour = AlphaByte(alpha) << 24 | (colour & 0xFFFFFFu);
    // Frames wrap in both directions. With 10 frames, 23 becomes 3; -1 % 10 is -1 in C++, and
    // adding 10 gives 9.
    frame %= timeline->m_numFrames;
    if (frame < 0) frame += timeline->m_numFrames;
    const float s = g_SWF_twipscale;
    // The origin is given in scaled units but is subtracted before scaling, hence the division.
    // With s = 0.05 an origin of 10 becomes 200 shape units, and a point at 200 lands on (x, y).
    const vxMatrix M = PlacementMatrix(xOrigin / s, yOrigin / s, xscale * s, yscale * s, angle, x, y);
    const vxMatrix F = FillSquareMatrix();
    const SWF_TimelineFrame& f = timeline->m_pFrames[frame];
    // The open masks, in the order they were opened.
    SWF_TimelineObject* masks[kMaxActiveMaskObjects];
    int open = 0;
    SVectorShapeDraw d;
    FirstPageTexture(this, false, &d);
    static constexpr int32_t kMult[4] = {256, 256, 256, 256}, kAdd[4] = {0, 0, 0, 0};
    // Used only to close masks. It builds the same matrix as DrawSWFObject and leaves feathering
    // off, so it covers the pixels that the opening draw incremented.
    const auto drawMask = [&](SWF_TimelineObject* mask) {
        Vector_Shape* shape = ShapeOf(ItemAt(this, mask->m_index));
        if (shape != nullptr)
            DrawVectorShape(shape, Times(mask->m_matrix, M), 1, false, d.texCoords, &F, vertexColour, kMult, kAdd,
                            d.texture, d.baseU, d.baseV);
    };
    for (int i = 0; i < f.m_numObjects; ++i) {
        SWF_TimelineObject* object = &f.m_pObjects[i];
        // Masks are closed before the current object is handled, which also frees a slot if that
        // object is a mask itself. The object order in the frame must be by rising depth for this
        // to hold.
        for (int k = 0; k < open;) {
            if (masks[k]->m_clippingDepth >= object->m_depth) {
                ++k;
                continue;
            }
            BeginMaskPass(kStencilDecr);
            drawMask(masks[k]);
            std::copy(masks + k + 1, masks + open, masks + k);
            --open;
            EndMaskPass(open, saved.colourWrite, saved.zWrite);
        }
        // R5 applies here too: a mask beyond the records draws plainly.
        const bool mask = object->m_clippingDepth > 0 && open < kMaxActiveMaskObjects;
        if (mask) {
            // Counted as open before it is drawn, so the check for `open == 0` below does not
            // switch off the stencil needed to record it.
            masks[open++] = object;
            g_States.SetRenderState(eRS_StencilEnable, 1);
            BeginMaskPass(kStencilIncr);
        }
        if (open == 0) g_States.SetRenderState(eRS_StencilEnable, 0);
        DrawSWFObject(object, &M, &F, vertexColour, g_SWF_AA && !mask);
        if (mask) EndMaskPass(open, saved.colourWrite, saved.zWrite);
    }
    // Returns the stencil counts to what they were before the frame, so the next sprite starts
    // from a clean count. The reference does not matter here, since the comparison always passes.
    if (open > 0) {
        BeginMaskPass(kStencilDecr);
        for (int k = 0; k < open; ++k) drawMask(masks[k]);
    }
    saved.Restore();
}

void CSprite::DrawVector(int frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) {
    // Unlike DrawSWF, a frame out of range is not wrapped and draws nothing. Frames reach their
    // shape through an index table, so several frames can share one shape.
    if (m_ppShapes == nullptr || m_pFrameShapes == nullptr || frame < 0 || frame >= m_numFrames) return;
    const int index = m_pFrameShapes[frame];
    if (index < 0 || index >= m_numShapes || m_ppShapes[index] == nullptr) return;
    // Drawing may change the texture address modes through a textured fill, so the states are
    // saved once the early returns are past and restored after the draw.
    const SSavedVectorStates saved = SSavedVectorStates::Save();
    // Vector shapes are placed in their own units, without the g_SWF_twipscale factor that SWF
    // frames need, so the origin goes in undivided.
    const vxMatrix M = PlacementMatrix(xOrigin, yOrigin, xscale, yscale, angle, x, y);
    const vxMatrix F = FillSquareMatrix();
    DrawVectorShape(m_ppShapes[index], &M, &F, AlphaByte(alpha) << 24 | (colour & 0xFFFFFFu), g_SVG_AA);
    saved.Restore();
}
