/*
 * Each built-in here turns the script arguments in args into floats, colours and flags by fixed
 * index and passes them to the back end. argc goes unread, so the caller must supply an argument
 * for each index a function reads. Shapes given by two points share Corners, and colours go
 * through Colour. F_DrawPath differs: it has the path work out its points, then writes the line
 * strips into the vertex batch itself. Primitives built by hand take several calls in order: a
 * begin, the vertices, then F_DrawPrimitiveEnd.
 */
#include "runtime/draw/scene/primitive_functions.h"

#include <algorithm>
#include <vector>

#include "runtime/core/colour.h"
#include "runtime/game/game_assets.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"

namespace {

// Arguments first..first+3 as the two corners.
struct SCorners {
    float x1, y1, x2, y2;
};
// The braces evaluate their elements left to right, so the four arguments are converted in index
// order.
SCorners Corners(const RValue* args, int first = 0) {
    return {VXGetFloat(args, first), VXGetFloat(args, first + 1), VXGetFloat(args, first + 2),
            VXGetFloat(args, first + 3)};
}

// The value is read as a signed 32-bit integer and its bits are kept: -1 becomes 0xFFFFFFFF, with
// no masking to 24 bits here.
uint32_t Colour(const RValue* args, int i) { return uint32_t(VXGetInt32(args, i)); }

// Outline flags of the triangle and the extended rounded rectangle: any real above 0.
bool Positive(const RValue* args, int i) { return VXGetFloat(args, i) > 0; }

}  // namespace

void F_DrawPoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
    VXKVL_draw_point(VXGetFloat(args, 0), VXGetFloat(args, 1));
}

void F_DrawPointColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
    VXKVL_draw_point_ext(VXGetFloat(args, 0), VXGetFloat(args, 1), Colour(args, 2));
}

void F_DrawLine(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    GR_Draw_Line(c.x1, c.y1, c.x2, c.y2);
}

void F_DrawLineColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    // One colour for each end of the line, in the order of the points.
    GR_Draw_Line_Ext(c.x1, c.y1, c.x2, c.y2, Colour(args, 4), Colour(args, 5));
}

void F_DrawLineWidth(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    GR_Draw_Line_Width(c.x1, c.y1, c.x2, c.y2, VXGetFloat(args, 4));
}

void F_DrawLineWidthColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    GR_Draw_Line_Width_Ext(c.x1, c.y1, c.x2, c.y2, VXGetFloat(args, 4), Colour(args, 5), Colour(args, 6));
}

void F_DrawRectangle(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    VXKVL_draw_rectangle(c.x1, c.y1, c.x2, c.y2, VXGetBool(args, 4));
}

void F_DrawRectangleColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    // Arguments 4 to 7 are four separate colours, passed on in script order; the outline flag
    // comes after them at 8.
    GR_Draw_Rectangle_Ext(c.x1, c.y1, c.x2, c.y2, Colour(args, 4), Colour(args, 5), Colour(args, 6), Colour(args, 7),
                          VXGetBool(args, 8));
}

void F_DrawRoundrect(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    // This form takes no radii from the script: both are fixed at 10, and argument 4 is already
    // the outline flag.
    GR_Draw_RoundRect(c.x1, c.y1, c.x2, c.y2, 10, 10, VXGetBool(args, 4));
}

void F_DrawRoundrectExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // The radii are read before the corners.
    const float rx = VXGetFloat(args, 4), ry = VXGetFloat(args, 5);
    const SCorners c = Corners(args);
    // Positive rather than VXGetBool: 0.2 asks for an outline, 0 and -1 do not. Swapping the
    // reader could change what a script's fractional or negative flag draws.
    GR_Draw_RoundRect(c.x1, c.y1, c.x2, c.y2, rx, ry, Positive(args, 6));
}

void F_DrawRoundrectColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    GR_Draw_RoundRect_Ext(c.x1, c.y1, c.x2, c.y2, 10, 10, Colour(args, 4), Colour(args, 5), VXGetBool(args, 6));
}

void F_DrawRoundrectColorExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const float rx = VXGetFloat(args, 4), ry = VXGetFloat(args, 5);
    const SCorners c = Corners(args);
    // The flag goes through VXGetBool here, unlike in F_DrawRoundrectExt, so the two need not
    // agree on every value.
    GR_Draw_RoundRect_Ext(c.x1, c.y1, c.x2, c.y2, rx, ry, Colour(args, 6), Colour(args, 7), VXGetBool(args, 8));
}

void F_DrawTriangle(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // For a triangle the "corners" are its first two vertices; the third comes from arguments 4
    // and 5.
    const SCorners c = Corners(args);
    GR_Draw_Triangle(c.x1, c.y1, c.x2, c.y2, VXGetFloat(args, 4), VXGetFloat(args, 5), Positive(args, 6));
}

void F_DrawTriangleColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    GR_Draw_Triangle_Ext(c.x1, c.y1, c.x2, c.y2, VXGetFloat(args, 4), VXGetFloat(args, 5), Colour(args, 6),
                         Colour(args, 7), Colour(args, 8), VXGetBool(args, 9));
}

void F_DrawCircle(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // A centre and a radius, so Corners does not fit: argument 3 is already the flag.
    GR_Draw_Circle(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetBool(args, 3));
}

void F_DrawCircleColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
    GR_Draw_Circle_Ext(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), Colour(args, 3), Colour(args, 4),
                       VXGetBool(args, 5));
}

void F_DrawEllipse(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    GR_Draw_Ellipse(c.x1, c.y1, c.x2, c.y2, VXGetBool(args, 4));
}

void F_DrawEllipseColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    GR_Draw_Ellipse_Ext(c.x1, c.y1, c.x2, c.y2, Colour(args, 4), Colour(args, 5), VXGetBool(args, 6));
}

void F_DrawArrow(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    GR_Draw_Arrow(c.x1, c.y1, c.x2, c.y2, VXGetFloat(args, 4));
}

void F_DrawButton(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    GR_Draw_Button(c.x1, c.y1, c.x2, c.y2, VXGetBool(args, 4));
}

void F_DrawHealthbar(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const SCorners c = Corners(args);
    const float amount = VXGetFloat(args, 4);
    const uint32_t back = Colour(args, 5), minColour = Colour(args, 6), maxColour = Colour(args, 7);
    const int direction = VXGetInt32(args, 8);
    const bool showBack = VXGetBool(args, 9), showBorder = VXGetBool(args, 10);
    // The back end wants three bar colours but the script gives two, so the middle one is mixed
    // from the minimum and maximum with weight 0.5.
    const uint32_t middle = uint32_t(Color_Merge(int(minColour), int(maxColour), 0.5f));
    GR_Draw_Healthbar(c.x1, c.y1, c.x2, c.y2, amount, back, minColour, middle, maxColour, direction, showBack,
                      showBorder);
}

void F_DrawPath(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const gamedata::CPath* path = gamedata::Path_Data(VXGetInt32(args, 0));
    // An index without a path raises the error and draws nothing; path must not be used before
    // this test.
    if (path == nullptr) return VXError("Trying to drawn non-existing path.");
    const bool absolute = VXGetBool(args, 3);
    // An absolute path is drawn with no offset, and arguments 1 and 2 are then not read at all.
    if (absolute)
        path->Draw(0, 0, true);
    else
        path->Draw(VXGetFloat(args, 1), VXGetFloat(args, 2), false);
    // The Draw call above produces these points, so the strip can only be read after it.
    const std::vector<gamedata::SPathPoint>& points = gamedata::Path_LastStrip().vertices;
    // A line needs two points; an empty or single-point path ends here without touching the batch.
    if (points.size() < 2) return;
    // The layout must stay 24 bytes, the stride given to AllocVerts: 12 for the position, 4 for
    // the colour and 8 for the texture coordinates.
    struct V24 {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // A long path goes as strips of at most kChunk points, each starting
    // where the last ended.
    constexpr size_t kChunk = 1024;
    // Stepping by kChunk - 1 repeats the joining point, without which a gap would show. 3000
    // points give strips 0..1023, 1023..2046 and 2046..2999. The condition asks for two points
    // left, so exactly 1024 points give one strip and no lone point after it.
    for (size_t first = 0; first + 1 < points.size(); first += kChunk - 1) {
        const size_t n = std::min(kChunk, points.size() - first);
        // Room for exactly n vertices is requested, and the loop below fills all of them.
        auto* v = static_cast<V24*>(Graphics::AllocVerts(PT_LINESTRIP, g_SolidWhiteTexturePtr, 24, int(n)));
        for (size_t i = 0; i < n; ++i) {
            const gamedata::SPathPoint& p = points[first + i];
            // Path points carry only x and y here; depth and colour are the current draw state,
            // and the fixed texture coordinates suffice on a solid white texture.
            v[i] = {p.x, p.y, GR_Depth, Draw_Color, 0, 0};
        }
    }
}

void F_DrawSetCirclePrecision(RValue&, CInstance*, CInstance*, int, RValue* args) {
    GR_Draw_Circle_Precision(VXGetInt32(args, 0));
}

void F_DrawGetCirclePrecision(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The one built-in here that writes its result; the others leave it as the caller set it.
    VXSetReal(&result, GR_Draw_Get_Circle_Precision());
}

void F_DrawPrimitiveBegin(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Shares its begin with F_DrawPrimitiveBeginTexture; -1 takes the place of the texture.
    GR_Draw_Primitive_Begin(VXGetInt32(args, 0), -1);
}

void F_DrawPrimitiveBeginTexture(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Read in a statement of its own, so the kind is converted before the texture; within one call
    // the order would be open.
    const int kind = VXGetInt32(args, 0);
    // A texture value may be as wide as a pointer, which VXGetInt32 would cut short.
    GR_Draw_Primitive_Begin(kind, VXGetPtrOrInt(args, 1));
}

void F_DrawPrimitiveEnd(RValue&, CInstance*, CInstance*, int, RValue*) { GR_Draw_Primitive_End(); }

void F_DrawVertex(RValue&, CInstance*, CInstance*, int, RValue* args) {
    GR_Draw_Vertex(VXGetFloat(args, 0), VXGetFloat(args, 1));
}

void F_DrawVertexColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Alpha is an argument of its own, after the colour, and is passed as a float without limiting
    // it here.
    GR_Draw_Vertex_Color(VXGetFloat(args, 0), VXGetFloat(args, 1), Colour(args, 2), VXGetFloat(args, 3));
}

void F_DrawVertexTexture(RValue&, CInstance*, CInstance*, int, RValue* args) {
    GR_Draw_Vertex_Texture(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3));
}

void F_DrawVertexTextureColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Texture coordinates come before colour and alpha, so the colour is argument 4 here but 2 in
    // F_DrawVertexColor.
    GR_Draw_Vertex_Texture_Color(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
                                 Colour(args, 4), VXGetFloat(args, 5));
}
