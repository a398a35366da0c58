/*
 * Turns drawing calls into coloured vertices in the dynamic batch. A shape call packs its colours,
 * moves its coordinates by the fix values, reserves an exact number of vertices through Alloc16 or
 * Alloc24 and fills them at once. The draw colour, the fix values and the circle tables are read
 * at the time of the call, so a change affects only later shapes. Script-built primitives instead
 * gather in prim_v, and GR_Draw_Primitive_End copies the whole ones into the batch. Clears submit
 * the batch first, so that earlier shapes do not land on top of them.
 */
#include "runtime/gfx/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/call/error.h"

uint32_t Draw_Color = 0xFF000000u;
int32_t Draw_Alpha = 255;
float g_CoordFixScaleX = 1.0f, g_CoordFixScaleY = 1.0f;
float g_GLCoordFixScaleY = 1.0f;
int32_t g_circle_steps = 24;
float g_circle_cos[65], g_circle_sin[65];
bool g_MarkVerts = false;

uint32_t UnMarkedColArray[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
// White with a corner number in bits 0 and 16: 0xFFFEFFFE has neither bit, 0xFFFEFFFF has bit 0,
// 0xFFFFFFFE has bit 16 and 0xFFFFFFFF has both. QuadColours marks other colours the same way.
uint32_t MarkedColArray[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
uint32_t CustomColArray[4];

SPrimVertex prim_v[kMaxPrimVertices];
int32_t g_NumPrims = 0;
int32_t g_PrimType = 0;
int32_t g_PrimTexture = -1;
const VXTPageEntry* g_pPrimTPE = nullptr;
float g_PrimTexturewidth = 1.0f, g_PrimTextureheight = 1.0f;

namespace {

struct V16 {
    float x, y, z;
    uint32_t colour;
};
using V24 = SPrimVertex;
static_assert(sizeof(V16) == 16);

struct Pt {
    float x, y;
};

// The circle tables are ready before any static caller draws.
const bool g_CircleTablesReady = (GR_Draw_Circle_Precision(24), true);

uint32_t WithAlpha(uint32_t colour) { return GR_Color_To_D3DColor(colour, uint32_t(Draw_Alpha)); }

float GlFixY() { return g_GLCoordFixScaleY * 0.01f; }

// P2: the point rule.
Pt Point(float x, float y) { return {x + g_CoordFixScaleX, y + GlFixY() + g_CoordFixScaleY}; }

// The size test comes first because converting a huge float to int64_t is undefined; a NaN fails
// it too and counts as not whole.
bool IsWhole(float v) { return std::fabs(v) < 2.0e9f && float(int64_t(std::floor(v))) == v; }

// P2: the rectangle rule; out: left, top, right, bottom.
void RectRule(float x1, float y1, float x2, float y2, float out[4]) {
    // The fix goes on the caller's second corner before sorting, so the order of the corners
    // matters: with a fix of 1, x from 10 to 20 becomes 10..21, but from 20 to 10 becomes 11..20.
    x2 += g_CoordFixScaleX;
    y2 += g_CoordFixScaleY;
    float left = x1, right = x2, top = y1, bottom = y2;
    if (x2 < x1) std::swap(left, right);
    if (y2 < y1) std::swap(top, bottom);
    // A whole right edge moves by a hundredth of the fix, 21 to 21.01, so that it does not lie
    // exactly on a whole coordinate.
    if (IsWhole(right)) right += g_CoordFixScaleX * 0.01f;
    if (IsWhole(bottom)) bottom += g_CoordFixScaleY * 0.01f;
    const float gy = GlFixY();
    out[0] = left;
    out[1] = top + gy;
    out[2] = right;
    out[3] = bottom + gy;
}

V16* Alloc16(int kind, int count) {
    return static_cast<V16*>(Graphics::AllocVerts(kind, g_SolidWhiteTexturePtr, 16, count));
}
V24* Alloc24(int kind, int count) {
    return static_cast<V24*>(Graphics::AllocVerts(kind, g_SolidWhiteTexturePtr, 24, count));
}

void Put(V16& v, Pt p, uint32_t colour) { v = {p.x, p.y, GR_Depth, colour}; }
void Put(V24& v, Pt p, uint32_t colour) { v = {p.x, p.y, GR_Depth, colour, 0.0f, 0.0f}; }

void Line(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    V16* v = Alloc16(PT_LINELIST, 2);
    Put(v[0], Point(x1, y1), c1);
    Put(v[1], Point(x2, y2), c2);
}

void LineWidth(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    // Both ends move alike in Point, so the length can be taken beforehand. Zero returns before
    // the division and before anything is reserved.
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (len == 0.0f) return;
    const Pt p1 = Point(x1, y1), p2 = Point(x2, y2);
    // Half the width along the line; the corners use it turned by a right angle. From (0,0) to
    // (10,0) with width 4, dx is 2 and dy is 0, so the corners lie 2 to each side.
    const float dx = width / 2 * (p2.x - p1.x) / len, dy = width / 2 * (p2.y - p1.y) / len;
    const Pt a{p1.x - dy, p1.y + dx}, b{p2.x - dy, p2.y + dx}, c{p2.x + dy, p2.y - dx}, d{p1.x + dy, p1.y - dx};
    V16* v = Alloc16(PT_TRIANGLELIST, 6);
    Put(v[0], a, c1);
    Put(v[1], b, c2);
    Put(v[2], c, c2);
    Put(v[3], c, c2);
    Put(v[4], d, c1);
    Put(v[5], a, c1);
}

void Triangle(const Pt (&p)[3], const uint32_t (&c)[3], bool outline) {
    V24* v = Alloc24(outline ? PT_LINESTRIP : PT_TRIANGLELIST, outline ? 4 : 3);
    for (int i = 0; i < 3; ++i) Put(v[i], p[i], c[i]);
    // A line strip does not close itself, so the first corner is repeated.
    if (outline) Put(v[3], p[0], c[0]);
}

// Corners already by the rectangle rule; colours packed.
void RectSorted(const float r[4], uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, bool outline) {
    const Pt lt{r[0], r[1]}, rt{r[2], r[1]}, rb{r[2], r[3]}, lb{r[0], r[3]};
    if (!outline) {
        V24* v = Alloc24(PT_TRIANGLELIST, 6);
        Put(v[0], lt, c1);
        Put(v[1], rt, c2);
        Put(v[2], rb, c3);
        Put(v[3], rb, c3);
        Put(v[4], lb, c4);
        Put(v[5], lt, c1);
        return;
    }
    V24* strip = Alloc24(PT_LINESTRIP, 5);
    Put(strip[0], lt, c1);
    Put(strip[1], rt, c2);
    Put(strip[2], rb, c3);
    Put(strip[3], lb, c4);
    Put(strip[4], lt, c1);
    // Line rasterising may leave out a pixel at the end of a segment, so the four corners are
    // drawn again as points.
    V24* points = Alloc24(PT_POINTLIST, 4);
    Put(points[0], lt, c1);
    Put(points[1], rt, c2);
    Put(points[2], rb, c3);
    Put(points[3], lb, c4);
}

void Rect(float x1, float y1, float x2, float y2, uint32_t colour, bool outline) {
    float r[4];
    RectRule(x1, y1, x2, y2, r);
    RectSorted(r, colour, colour, colour, colour, outline);
}

void AddPrimVertex(float x, float y, uint32_t colour, float u, float v) {
    // A vertex past kMaxPrimVertices is dropped without an error, which keeps writes inside
    // prim_v.
    if (g_NumPrims >= kMaxPrimVertices) return;
    if (g_pPrimTPE != nullptr) {
        // Maps 0..1 across the image to its place on the page. With x = 128, cropWidth = 64 and a
        // page 512 wide, u = 0.5 becomes (32 + 128) / 512 = 0.3125.
        u = (u * float(g_pPrimTPE->cropWidth) + float(g_pPrimTPE->x)) / g_PrimTexturewidth;
        v = (v * float(g_pPrimTPE->cropHeight) + float(g_pPrimTPE->y)) / g_PrimTextureheight;
    }
    // Unlike the shapes, x and y are stored without the coordinate fix.
    prim_v[g_NumPrims++] = {x, y, GR_Depth, colour, u, v};
}

uint32_t VertexColour(uint32_t colour, float alpha) { return (colour & 0xFFFFFF) | ConvertAlpha(alpha) << 24; }

// Vertices that form whole primitives of the kind; 0 for none.
int WholePrimitiveVertices(int kind, int n) {
    // Seven vertices count as 6 in a line list (7 / 2 * 2) and in a triangle list (7 / 3 * 3),
    // while a strip or fan uses all 7. An unknown kind draws nothing.
    switch (kind) {
        case PT_POINTLIST: return n;
        case PT_LINELIST: return n / 2 * 2;
        case PT_LINESTRIP: return n >= 2 ? n : 0;
        case PT_TRIANGLELIST: return n / 3 * 3;
        case PT_TRIANGLESTRIP:
        case PT_TRIANGLEFAN: return n >= 3 ? n : 0;
        default: return 0;
    }
}

void Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
    Graphics::Flush();
    Graphics::Clear(colour, depth, stencil, flags);
}

}  // namespace

void INITIALIZE_Graphics_Draw() { GR_Draw_Circle_Precision(24); }

// ---- colour and alpha ----

void VXKVL_draw_set_colour(uint32_t colour) { Draw_Color = (colour & 0xFFFFFF) | uint32_t(Draw_Alpha) << 24; }

// Both variables must change together: shapes without a colour argument use Draw_Color as it
// stands, while those with one combine it with Draw_Alpha.
void VXKVL_draw_set_alpha(float alpha) {
    Draw_Alpha = int32_t(ConvertAlpha(alpha));
    Draw_Color = GR_D3DColor_Change_Alpha(Draw_Color, uint32_t(Draw_Alpha));
}

void GR_Draw_Set_Color3(uint32_t c1, uint32_t c2, uint32_t c3) {
    Draw_Color = GR_RGBA_To_D3DColor(c1, c2, c3, uint32_t(Draw_Alpha));
}

void GR_Draw_Set_Color4(uint32_t c1, uint32_t c2, uint32_t c3, float alpha) {
    // Set before the colour, because GR_Draw_Set_Color3 reads Draw_Alpha for the top byte.
    Draw_Alpha = int32_t(ConvertAlpha(alpha));
    GR_Draw_Set_Color3(c1, c2, c3);
}

uint32_t GR_Draw_Get_Color() { return Draw_Color; }
uint32_t GR_Draw_Get_D3DColor() { return Draw_Color; }
uint32_t GR_Draw_Get_Color_Red() { return Draw_Color >> 16 & 0xFF; }
uint32_t GR_Draw_Get_Color_Green() { return Draw_Color >> 8 & 0xFF; }
uint32_t GR_Draw_Get_Color_Blue() { return Draw_Color & 0xFF; }
float GR_Draw_Get_Alpha() { return float(Draw_Alpha) / 255.0f; }

uint32_t GR_Draw_Create_Color(uint32_t r, uint32_t g, uint32_t b) {
    // Each channel keeps its low 8 bits, so 256 wraps to 0. The top byte stays 0.
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16;
}

namespace Graphics {

uint32_t* GetColourArray(uint32_t colour, float alpha) {
    // Opaque white returns a fixed array that later calls share, so callers must not write through
    // the pointer. Other colours overwrite CustomColArray.
    if ((colour & 0xFFFFFF) == 0xFFFFFF && alpha >= 1.0f) return g_MarkVerts ? MarkedColArray : UnMarkedColArray;
    const SQuadColours corners = QuadColours(colour, alpha);
    std::copy(corners.c, corners.c + 4, CustomColArray);
    return CustomColArray;
}

}  // namespace Graphics

// ---- shapes ----

void VXKVL_draw_point(float x, float y) { Put(Alloc16(PT_POINTLIST, 1)[0], Point(x, y), Draw_Color); }

void VXKVL_draw_point_ext(float x, float y, uint32_t colour) {
    Put(Alloc16(PT_POINTLIST, 1)[0], Point(x, y), WithAlpha(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) { Line(x1, y1, x2, y2, Draw_Color, Draw_Color); }

void GR_Draw_Line_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    Line(x1, y1, x2, y2, WithAlpha(c1), WithAlpha(c2));
}

void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float width) {
    LineWidth(x1, y1, x2, y2, width, Draw_Color, Draw_Color);
}

void GR_Draw_Line_Width_Ext(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    LineWidth(x1, y1, x2, y2, width, WithAlpha(c1), WithAlpha(c2));
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    Triangle({Point(x1, y1), Point(x2, y2), Point(x3, y3)}, {Draw_Color, Draw_Color, Draw_Color}, outline);
}

void GR_Draw_Triangle_Ext(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                          uint32_t c3, bool outline) {
    Triangle({Point(x1, y1), Point(x2, y2), Point(x3, y3)}, {WithAlpha(c1), WithAlpha(c2), WithAlpha(c3)},
             outline);
}

void VXKVL_draw_rectangle(float x1, float y1, float x2, float y2, bool outline) {
    Rect(x1, y1, x2, y2, Draw_Color, outline);
}

void GR_Draw_Rectangle_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                           uint32_t c4, bool outline) {
    float r[4];
    RectRule(x1, y1, x2, y2, r);
    RectSorted(r, WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), WithAlpha(c4), outline);
}

void GR_Draw_Circle(float x, float y, float radius, bool outline) {
    _Draw_Ellipse(x - radius, y - radius, x + radius, y + radius, Draw_Color, Draw_Color, outline);
}

void GR_Draw_Circle_Ext(float x, float y, float radius, uint32_t c1, uint32_t c2, bool outline) {
    _Draw_Ellipse(x - radius, y - radius, x + radius, y + radius, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    _Draw_Ellipse(x1, y1, x2, y2, Draw_Color, Draw_Color, outline);
}

void GR_Draw_Ellipse_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline) {
    _Draw_Ellipse(x1, y1, x2, y2, WithAlpha(c1), WithAlpha(c2), outline);
}

void _Draw_Ellipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t rim, bool outline) {
    x1 += g_CoordFixScaleX;
    x2 += g_CoordFixScaleX;
    y1 += g_CoordFixScaleY;
    y2 += g_CoordFixScaleY;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // Absolute values let the two corners come in either order.
    const float rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
    const int n = g_circle_steps;
    auto rimPoint = [&](int i) { return Pt{g_circle_cos[i] * rx + cx, g_circle_sin[i] * ry + cy}; };
    if (outline) {
        // Entry n of the tables is the first angle again, which closes the ring. With 24 steps
        // this is 25 vertices, against 72 for the filled shape.
        V16* v = Alloc16(PT_LINESTRIP, n + 1);
        for (int i = 0; i <= n; ++i) Put(v[i], rimPoint(i), rim);
        return;
    }
    V16* v = Alloc16(PT_TRIANGLELIST, 3 * n);
    for (int i = 0; i < n; ++i) {
        Put(v[3 * i], Pt{cx, cy}, centre);
        Put(v[3 * i + 1], rimPoint(i), rim);
        Put(v[3 * i + 2], rimPoint(i + 1), rim);
    }
}

namespace {

void RoundRectPublic(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t rim,
                     bool outline) {
    // Corners are sorted and whole edges tested before the fix is added, the reverse of RectRule;
    // _Draw_RoundRect then moves both corners. With a fix of 1, 10..20 ends up as 11..21.01.
    float left = std::min(x1, x2), right = std::max(x1, x2);
    float top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (IsWhole(right)) right += g_CoordFixScaleX * 0.01f;
    if (IsWhole(bottom)) bottom += g_CoordFixScaleY * 0.01f;
    _Draw_RoundRect(left, top, right, bottom, rx, ry, centre, rim, outline);
}

}  // namespace

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
    RoundRectPublic(x1, y1, x2, y2, rx, ry, Draw_Color, Draw_Color, outline);
}

void GR_Draw_RoundRect_Ext(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                           bool outline) {
    RoundRectPublic(x1, y1, x2, y2, rx, ry, WithAlpha(c1), WithAlpha(c2), outline);
}

void _Draw_RoundRect(float left, float top, float right, float bottom, float rx, float ry, uint32_t centre,
                     uint32_t rim, bool outline) {
    left += g_CoordFixScaleX;
    right += g_CoordFixScaleX;
    top += g_CoordFixScaleY;
    bottom += g_CoordFixScaleY;
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float w = std::fabs(right - left), h = std::fabs(bottom - top);
    // rx and ry are full corner diameters, halved below, and are limited to the box. For w = 100
    // and rx = 20, ax is 10 and ox is 40, so an arc reaches 50 from the centre, exactly the edge.
    const float sx = w < rx ? w : rx, sy = h < ry ? h : ry;
    const float ax = sx / 2, ay = sy / 2;
    const float ox = w / 2 - ax, oy = h / 2 - ay;
    const int n = g_circle_steps, q = n / 4;
    // Four arcs of q + 1 points and the closing copy make n + 5, at most 69 with 64 steps. This
    // relies on n being a multiple of 4.
    Pt rimPoints[64 + 5];
    int count = 0;
    auto arc = [&](int from, int to, float acx, float acy) {
        for (int i = from; i <= to; ++i) rimPoints[count++] = {g_circle_cos[i] * ax + acx, g_circle_sin[i] * ay + acy};
    };
    // Neighbouring arcs share the table entry where they meet but use different centres; the gap
    // between those two points is the straight side, so no side needs vertices of its own.
    arc(0, q, cx + ox, cy + oy);
    arc(q, 2 * q, cx - ox, cy + oy);
    arc(2 * q, 3 * q, cx - ox, cy - oy);
    arc(3 * q, n, cx + ox, cy - oy);
    rimPoints[count++] = rimPoints[0];
    if (outline) {
        V24* v = Alloc24(PT_LINESTRIP, count);
        for (int i = 0; i < count; ++i) Put(v[i], rimPoints[i], rim);
        return;
    }
    V24* v = Alloc24(PT_TRIANGLELIST, 3 * (count - 1));
    for (int j = 0; j < count - 1; ++j) {
        Put(v[3 * j], Pt{cx, cy}, centre);
        Put(v[3 * j + 1], rimPoints[j], rim);
        Put(v[3 * j + 2], rimPoints[j + 1], rim);
    }
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (len == 0.0f) return;
    const float s = size <= len ? size : len;
    // For a line from (0,0) to (100,0) and size 30, (dx, dy) is (30, 0). The head's base is
    // centred on (70, 0) with corners 10 to each side. Limiting s to len keeps the base from
    // falling behind the line's start.
    const float dx = (x2 - x1) * s / len, dy = (y2 - y1) * s / len;
    const float bx = x2 - dx, by = y2 - dy;
    Line(x1, y1, x2, y2, Draw_Color, Draw_Color);
    V24* v = Alloc24(PT_TRIANGLELIST, 3);
    Put(v[0], Point(bx - dy / 3, by + dx / 3), Draw_Color);
    Put(v[1], Point(x2, y2), Draw_Color);
    Put(v[2], Point(bx + dy / 3, by - dx / 3), Draw_Color);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    uint32_t light = WithAlpha(0xFFFFFF), dark = WithAlpha(0x808080);
    if (!up) std::swap(light, dark);
    // The two halves cover the full area, then the face covers all but 2 units at each edge, which
    // leaves the bevel. The face must therefore come last.
    Triangle({Point(x1, y1), Point(x2, y1), Point(x1, y2)}, {light, light, light}, false);
    Triangle({Point(x1, y2), Point(x2, y1), Point(x2, y2)}, {dark, dark, dark}, false);
    Rect(x1 + 2, y1 + 2, x2 - 2, y2 - 2, Draw_Color, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder) {
    const uint32_t black = WithAlpha(0);
    // Uses the full box, so it must come before the switch below narrows the coordinates. It is
    // drawn even when the amount is 0.
    if (showBack) {
        Rect(x1, y1, x2, y2, WithAlpha(back), false);
        if (showBorder) Rect(x1, y1, x2, y2, black, true);
    }
    amount = std::clamp(amount, 0.0f, 100.0f);
    if (amount == 0.0f) return;
    const float f = amount / 100.0f;
    // Moves the edge opposite the one the bar starts from. With x1 = 0, x2 = 200 and an amount of
    // 25, direction 1 gives 150..200 and the default gives 0..50.
    switch (direction) {
        case 1: x1 = x2 - f * (x2 - x1); break;
        case 2: y2 = y1 + f * (y2 - y1); break;
        case 3: y1 = y2 - f * (y2 - y1); break;
        default: x2 = x1 + f * (x2 - x1); break;
    }
    // Two blends that meet at midColour: 25 lies halfway between minColour and midColour, 75
    // halfway between midColour and maxColour.
    const uint32_t colour = amount > 50.0f ? GR_Color_Merge(midColour, maxColour, (amount - 50.0f) / 50.0f)
                                           : GR_Color_Merge(minColour, midColour, amount / 50.0f);
    Rect(x1, y1, x2, y2, WithAlpha(colour), false);
    // This border goes round the filled part, not the whole box.
    if (showBorder) Rect(x1, y1, x2, y2, black, true);
}

void GR_Draw_Circle_Precision(int steps) {
    // Gives 4 for 3, 28 for 30 and 64 for 100. Rounded rectangles split the tables into quarters,
    // which is why n must divide by 4.
    const int n = std::min(std::max(steps, 4), 64) / 4 * 4;
    constexpr float kPi = 3.1415927f;
    // Runs up to and including n, since shapes read entry n to close their ring. Entries above n
    // keep old values that the shapes do not read.
    for (int i = 0; i <= n; ++i) {
        const float angle = float(2 * i) * kPi / float(n);
        g_circle_cos[i] = std::cos(angle);
        g_circle_sin[i] = std::sin(angle);
    }
    g_circle_steps = n;
}

int GR_Draw_Get_Circle_Precision() { return g_circle_steps; }

// ---- script-built primitives ----

void GR_Draw_Primitive_Begin(int kind, int64_t texture) {
    // Reset before the texture is looked at, so that -1 or a refused value leaves an empty,
    // untextured primitive and not the settings of the previous one.
    g_NumPrims = 0;
    g_PrimType = kind;
    g_PrimTexture = -1;
    g_pPrimTPE = nullptr;
    if (texture == -1) return;
    // The range is checked in 64 bits first; narrowing a larger value to int could turn it into a
    // valid index.
    if (texture >= 0 && texture <= INT32_MAX && GR_Texture_Exists(int(texture), true, false, false, true)) {
        g_PrimTexture = int(texture);
        return;
    }
    // Only a page entry the runtime holds is read; any other number is refused.
    const VXTPageEntry* entry =
        texture < -1 || texture > 16384 ? GR_Texture_PageEntryFromValue(intptr_t(texture)) : nullptr;
    if (entry != nullptr) {
        g_pPrimTPE = entry;
        g_PrimTexture = entry->texturePage;
        const RTexture* page = GR_Texture_Get_NoLoad(g_PrimTexture);
        // A missing page or a size of 0 becomes 1, so that AddPrimVertex does not divide by 0.
        g_PrimTexturewidth = page != nullptr && page->texWidth > 0 ? float(page->texWidth) : 1.0f;
        g_PrimTextureheight = page != nullptr && page->texHeight > 0 ? float(page->texHeight) : 1.0f;
        return;
    }
    VXError("Illegal texture supplied.");
}

// Takes the draw colour of this moment, so changing it between vertices blends colours across the
// primitive.
void GR_Draw_Vertex(float x, float y) { AddPrimVertex(x, y, Draw_Color, 0.0f, 0.0f); }

void GR_Draw_Vertex_Color(float x, float y, uint32_t colour, float alpha) {
    AddPrimVertex(x, y, VertexColour(colour, alpha), 0.0f, 0.0f);
}

void GR_Draw_Vertex_Texture(float x, float y, float u, float v) { AddPrimVertex(x, y, Draw_Color, u, v); }

void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, uint32_t colour, float alpha) {
    AddPrimVertex(x, y, VertexColour(colour, alpha), u, v);
}

void GR_Draw_Primitive_End() {
    // Trailing vertices of an unfinished list primitive are left out, so that
    // the next shape in the same batch starts on a whole primitive.
    const int n = WholePrimitiveVertices(g_PrimType, g_NumPrims);
    if (n <= 0) return;
    // Without a texture, null is passed on, not the white texture that the shapes use.
    const RTexture* entry = g_PrimTexture >= 0 ? GR_Texture_Get(g_PrimTexture, false, false, false, true) : nullptr;
    Texture* texture = entry != nullptr ? entry->texture : nullptr;
    void* vertices = Graphics::AllocVerts(g_PrimType, texture, 24, n);
    // The list is not emptied here; the next GR_Draw_Primitive_Begin does that.
    memcpy(vertices, prim_v, size_t(n) * sizeof(SPrimVertex));
}

// ---- clears ----

void GR_Draw_Clear(uint32_t colourWithAlpha) {
    Graphics::Flush();
    // A surface whose texture is larger than the surface is cleared one pixel
    // beyond its edge, so that filtering at the edge reads the clear colour.
    const int id = currenttargets[0];
    const Texture* texture = id >= 0 ? GR_Texture_Get_Surface(GR_Surface_Get_Texture(id)) : nullptr;
    const int sw = GR_Surface_Get_Width(id), sh = GR_Surface_Get_Height(id);
    if (texture != nullptr && g_ViewPortX == 0 && g_ViewPortY == 0 && g_ViewPortW == sw && g_ViewPortH == sh &&
        (texture->width > sw || texture->height > sh)) {
        // A 100 x 60 surface in a 128 x 64 texture is cleared at 101 x 61. The limits keep this
        // inside the texture when only one side has room.
        GR_D3D_Set_View_Port(0, 0, std::min(sw + 1, texture->width), std::min(sh + 1, texture->height));
        Graphics::Clear(colourWithAlpha, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
        GR_D3D_Set_View_Port(0, 0, sw, sh);
        return;
    }
    Graphics::Clear(colourWithAlpha, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
}

// The alpha is joined with OR, so the colour must come with an empty top byte.
void GR_Draw_Clear_Alpha(uint32_t colour, float alpha) { GR_Draw_Clear(colour | ConvertAlpha(alpha) << 24); }

void GR_Draw_Clear_Depth(float depth) { Clear(0, depth, 0, eClear_Depth); }

void GR_Draw_Clear_Stencil(uint32_t value) { Clear(0, 0.0f, value, eClear_Stencil); }

void GR_Draw_Clear_Ext(bool clearColour, uint32_t colour, bool clearDepth, float depth, bool clearStencil,
                       uint32_t stencil) {
    // Colour and stencil together give 1 + 4 = 5. With nothing chosen flags is 0, but Clear still
    // submits the batch.
    const uint32_t flags = (clearColour ? 1u : 0u) + (clearDepth ? 2u : 0u) + (clearStencil ? 4u : 0u);
    Clear(colour, depth, stencil, flags);
}
