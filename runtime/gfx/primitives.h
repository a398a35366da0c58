#pragma once
// The draw colour and alpha, and every untextured shape (points, lines,
// triangles, rectangles, ellipses, rounded rectangles, arrows, buttons,
// health bars), script-built primitives and clears. Shapes reserve their
// vertices in the dynamic batch with the 1x1 white texture; nothing here
// calls OpenGL. Main thread only.
//
//  P1. Draw_Color is 0xAABBGGRR with Draw_Alpha (0..255) in its top byte;
//      a 24-bit colour "with the draw alpha" is (c & 0xFFFFFF) | Draw_Alpha << 24.
//  P2. Coordinate rules (fx, fy = g_CoordFixScaleX/Y, gy = g_GLCoordFixScaleY
//      * 0.01): a point is drawn at (x + fx, y + gy + fy); a rectangle adds
//      fx/fy to the second corner, sorts, adds 0.01 * fx/fy to a whole right
//      or bottom edge, then gy to top and bottom; an ellipse box adds fx/fy
//      to both corners.
//  P3. Untextured 24-byte vertices carry u = v = 0.
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct Texture;
struct VXTPageEntry;

// Draw state (P1).
extern uint32_t Draw_Color;   // 0xFF000000 at start
extern int32_t Draw_Alpha;    // 0..255
extern float g_CoordFixScaleX, g_CoordFixScaleY;  // 1.0 legacy, else 0.0
extern float g_GLCoordFixScaleY;                  // 0.0 into a surface, -1.0 on the window
extern int32_t g_circle_steps;                    // multiple of 4 in 4..64
extern float g_circle_cos[65], g_circle_sin[65];
extern bool g_MarkVerts;

// Corner colour arrays of textured quads.
extern uint32_t UnMarkedColArray[4];
extern uint32_t MarkedColArray[4];
extern uint32_t CustomColArray[4];

// The script-built primitive.
inline constexpr int kMaxPrimVertices = 1001;
struct SPrimVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SPrimVertex) == 24);
extern SPrimVertex prim_v[kMaxPrimVertices];
extern int32_t g_NumPrims;  // vertices written
extern int32_t g_PrimType;
extern int32_t g_PrimTexture;  // table index, -1 none
extern const VXTPageEntry* g_pPrimTPE;  // page entry the primitive was begun with, or null
extern float g_PrimTexturewidth, g_PrimTextureheight;

// Module start-up: the 24-step circle tables.
void INITIALIZE_Graphics_Draw();

// Colour and alpha.
void VXKVL_draw_set_colour(uint32_t colour);
void VXKVL_draw_set_alpha(float alpha);
void GR_Draw_Set_Color3(uint32_t c1, uint32_t c2, uint32_t c3);
void GR_Draw_Set_Color4(uint32_t c1, uint32_t c2, uint32_t c3, float alpha);
uint32_t GR_Draw_Get_Color();
uint32_t GR_Draw_Get_D3DColor();
uint32_t GR_Draw_Get_Color_Red();
uint32_t GR_Draw_Get_Color_Green();
uint32_t GR_Draw_Get_Color_Blue();
float GR_Draw_Get_Alpha();
uint32_t GR_Draw_Create_Color(uint32_t r, uint32_t g, uint32_t b);

namespace Graphics {
// Four corner colours of a textured quad (valid until the next call).
uint32_t* GetColourArray(uint32_t colour, float alpha);

// The same four corners as values, for loops that keep them in registers.
struct SQuadColours {
    uint32_t c[4];
};
// alpha x 255 truncated into 0..255; clamped as a float first so that huge
// or NaN alphas convert nothing out of range.
[[gnu::always_inline]] inline uint32_t AlphaByte(float alpha) {
    const float a = alpha * 255.0f;
    const float low = a > 0.0f ? a : 0.0f;  // a NaN is 0
    return uint32_t(int32_t(low < 255.0f ? low : 255.0f));
}
inline SQuadColours QuadColours(uint32_t colour, float alpha) {
    const uint32_t c = AlphaByte(alpha) << 24 | (colour & 0xFFFFFF);
    if (!g_MarkVerts) return SQuadColours{{c, c, c, c}};
    const uint32_t first = c & ~0x10001u;
    return SQuadColours{{first, first + 1, first + 0x10000, c | 0x10001u}};
}
#if defined(__SSE2__)
// QuadColours' four corners in one vector.
[[gnu::always_inline]] inline __m128i QuadColourVector(uint32_t colour, float alpha) {
    const uint32_t c = AlphaByte(alpha) << 24 | (colour & 0xFFFFFF);
    if (!g_MarkVerts) return _mm_set1_epi32(int(c));
    // first = c less bits 0 and 16, then + 0, 1, 0x10000, 0x10001.
    return _mm_add_epi32(_mm_set1_epi32(int(c & ~0x10001u)), _mm_setr_epi32(0, 1, 0x10000, 0x10001));
}
#endif
}  // namespace Graphics

// Shapes; colours are 24-bit and take the draw alpha unless said otherwise.
void VXKVL_draw_point(float x, float y);
void VXKVL_draw_point_ext(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_Line_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float width);
void GR_Draw_Line_Width_Ext(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_Triangle_Ext(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                          uint32_t c3, bool outline);
void VXKVL_draw_rectangle(float x1, float y1, float x2, float y2, bool outline);
// c1..c4: left-top, right-top, right-bottom, left-bottom after sorting.
void GR_Draw_Rectangle_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                           uint32_t c4, bool outline);
void GR_Draw_Circle(float x, float y, float radius, bool outline);
void GR_Draw_Circle_Ext(float x, float y, float radius, uint32_t c1, uint32_t c2, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_Ellipse_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline);
// Colours packed (alpha included).
void _Draw_Ellipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t rim, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRect_Ext(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                           bool outline);
// Sorted corners; colours packed.
void _Draw_RoundRect(float left, float top, float right, float bottom, float rx, float ry, uint32_t centre,
                     uint32_t rim, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
// amount 0..100; direction 0 left, 1 right, 2 top, 3 bottom.
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder);

// Circle precision: clamped to 4..64 and rounded down to a multiple of 4.
void GR_Draw_Circle_Precision(int steps);
int GR_Draw_Get_Circle_Precision();

// Script-built primitives. `texture` is a texture value: a live table index,
// -1 for none, or a page entry the runtime holds; anything else raises
// "Illegal texture supplied.".
void GR_Draw_Primitive_Begin(int kind, int64_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_Vertex_Color(float x, float y, uint32_t colour, float alpha);
void GR_Draw_Vertex_Texture(float x, float y, float u, float v);
void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Draw_Primitive_End();

// Clears of the current target (each flushes the batch first).
void GR_Draw_Clear(uint32_t colourWithAlpha);
void GR_Draw_Clear_Alpha(uint32_t colour, float alpha);
void GR_Draw_Clear_Depth(float depth);
void GR_Draw_Clear_Stencil(uint32_t value);
void GR_Draw_Clear_Ext(bool clearColour, uint32_t colour, bool clearDepth, float depth, bool clearStencil,
                       uint32_t stencil);
