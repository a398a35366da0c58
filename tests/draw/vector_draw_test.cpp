// The geometry and colours vector shape drawing writes (through the cache's
// vertex writer, which shares the walk with immediate drawing), the feather
// width, and the point test of SWF shapes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/vector/vector_cache.h"
#include "runtime/draw/vector/vector_draw.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/transforms.h"
#include "tests/support/capture_console.h"
#include "tests/support/vector_shape_builder.h"

namespace {

using kvtest::ShapeBuilder;
using kvtest::SubShapeSpec;

// Builds small vector shapes in memory, has VectorShapeWriteVertices fill a plain byte buffer, and
// compares the positions and colours that come out. In the writing tests a ShapeBuilder makes the
// shape, Plain wraps it in a draw description, and Write sizes the buffer from the shape's own
// count and reads it back as 16-byte vertices; one test uses a 24-byte layout with texture
// coordinates instead. The feather width test works on the global matrices and viewport size, and
// the collision test on a sprite's dictionary. Tests that replace globals save them first and put
// them back themselves.
struct V16 {
    float x, y, z;
    uint32_t colour;
};

// A unit square (two triangles, four feather edges) with a line band along
// its top edge (two line triangles, two line feather edges).
std::unique_ptr<Vector_Shape> SquareWithLine(uint32_t fillColour, uint32_t lineColour) {
    ShapeBuilder b;
    SubShapeSpec s = kvtest::PolygonFill({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, b.Solid(fillColour));
    s.lineStyle = b.Line(lineColour);
    // The band is two units high and centred on the square's top edge, y = -1 to 1.
    s.lineVertices = {{0, -1}, {10, -1}, {10, 1}, {0, 1}};
    s.lineTriangles = {0, 1, 2, 0, 2, 3};
    // Index pairs: edge (0, 1) is the band's upper side and (2, 3) its lower one. The two short
    // ends get no feather, hence two line feather edges and not four.
    s.lineFeatherEdges = {0, 1, 2, 3};
    s.lineFeatherOffsets = {{0, -1}, {0, -1}, {0, 1}, {0, 1}};
    b.Sub(s);
    return b.Build();
}

// Folds the draw colour and the multipliers into d.mult, where 256 stands for unchanged, and
// copies the add values as they are. The draw only points at the shape, so the caller has to keep
// the shape alive until the vertices are written.
SVectorShapeDraw Plain(Vector_Shape* shape, bool feathering, float width, uint32_t colour = 0xFFFFFFFFu,
                       std::array<int32_t, 4> mult = {256, 256, 256, 256}, std::array<int32_t, 4> add = {}) {
    SVectorShapeDraw d;
    d.shape = shape;
    d.feathering = feathering;
    d.featherWidth = width;
    VectorCombinedMultipliers(colour, mult.data(), d.mult);
    std::copy(add.begin(), add.end(), d.add);
    return d;
}

// The vector starts zeroed and has the size the shape claims, while `written` receives what the
// writer reports. The two differ when sub-shapes are skipped, and the surplus vertices then read
// as zero.
std::vector<V16> Write(const SVectorShapeDraw& d, int* written = nullptr) {
    // The feathered count includes the feather triangles, so the choice has to follow d.feathering
    // or the buffer would not fit the output.
    const int n = int(d.feathering ? d.shape->m_numAAVerts : d.shape->m_numVerts);
    std::vector<V16> v(static_cast<size_t>(n));
    const int w = VectorShapeWriteVertices(d, reinterpret_cast<uint8_t*>(v.data()), n);
    if (written != nullptr) *written = w;
    return v;
}

TEST(VectorDraw, FeatheringAddsTwoTrianglesPerEdgeInQuadOrder) {
    auto shape = SquareWithLine(0xFF0000FFu, 0xFF00FF00u);
    int written = 0;
    std::vector<V16> off = Write(Plain(shape.get(), false, 1), &written);
    EXPECT_EQ(written, 3 * (2 + 2));  // fill and line triangles only
    EXPECT_EQ(off[0].colour, 0xFF0000FFu);
    // The two fill triangles take vertices 0 to 5, so the line starts at 6.
    EXPECT_EQ(off[6].colour, 0xFF00FF00u);

    std::vector<V16> on = Write(Plain(shape.get(), true, 0.5f), &written);
    // Four fill edges add 8 triangles and two line edges add 4: 3 * 16 = 48 vertices.
    EXPECT_EQ(written, 3 * (2 + 2 + 2 * 4 + 2 * 2));
    // First fill feather quad, edge (0, 1): inner 0, inner 1, outer 0, outer 0, inner 1, outer 1.
    const float c = 0.5f * 0.70710678f;
    // A corner moves out along its diagonal by the full width, so each axis gets 0.5 * 0.7071 =
    // 0.354: (0, 0) goes to (-0.354, -0.354) and (10, 0) to (10.354, -0.354).
    const float xs[6] = {0, 10, -c, -c, 10, 10 + c}, ys[6] = {0, 0, -c, -c, 0, -c};
    const bool outer[6] = {false, false, true, true, false, true};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(on[size_t(k)].x, xs[k], 1e-5);
        EXPECT_NEAR(on[size_t(k)].y, ys[k], 1e-5);
        // Outer vertices keep the colour channels and lose only alpha, so the edge fades out
        // without shifting towards black.
        EXPECT_EQ(on[size_t(k)].colour, outer[k] ? 0x000000FFu : 0xFF0000FFu);
    }
    // Then the fill triangles, the line's feather quads and its triangles.
    EXPECT_EQ(on[24].colour, 0xFF0000FFu);
    // The order fixes the indices: fill feathers 0 to 23, fill triangles 24 to 29, line feathers
    // 30 to 41, line triangles 42 to 47.
    EXPECT_EQ(on[30].colour, 0xFF00FF00u);
    // Vertex 32 is the third of its quad, so an outer one: y = -1 plus offset -1 times width 0.5.
    EXPECT_NEAR(on[32].y, -1.5f, 1e-6);  // outer of line vertex 0
    EXPECT_EQ(on[32].colour, 0x0000FF00u);
    EXPECT_EQ(on[42].colour, 0xFF00FF00u);
}

TEST(VectorDraw, TextureCoordinateLayoutCarriesTheBaseUVOnEveryVertex) {
    struct V24 {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    auto shape = SquareWithLine(0xFF0000FFu, 0xFF00FF00u);
    SVectorShapeDraw d = Plain(shape.get(), true, 1);
    d.texCoords = true;
    d.baseU = 0.25f, d.baseV = 0.75f;
    std::vector<V24> v(shape->m_numAAVerts);
    // The size serves as both the limit and the expected result, so the last element is a written
    // line vertex and v.back() can be checked below.
    ASSERT_EQ(VectorShapeWriteVertices(d, reinterpret_cast<uint8_t*>(v.data()), int(v.size())), int(v.size()));
    for (const V24& p : v) {
        EXPECT_EQ(p.u, 0.25f);
        EXPECT_EQ(p.v, 0.75f);
    }
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
    EXPECT_EQ(v.back().colour, 0xFF00FF00u);
}

TEST(VectorDraw, LevelZeroPutsOuterVerticesOnTheInnerOnes) {
    auto shape = SquareWithLine(0xFFFFFFFFu, 0xFFFFFFFFu);
    std::vector<V16> v = Write(Plain(shape.get(), true, 0));
    // In the first quad, 0 is an inner vertex and 2 its outer twin. At width 0 they share a
    // position, but the quad is still written and the outer alpha is still 0.
    EXPECT_EQ(v[2].x, v[0].x);
    EXPECT_EQ(v[2].y, v[0].y);
    EXPECT_EQ(v[2].colour >> 24, 0u);
}

TEST(VectorDraw, ColourTransformTable) {
    // Entries of mult and add run from the lowest colour byte to alpha. In the second row 0xFA is
    // 250, and 250 + 20 = 270 is held at 255. In the third the multiplier 129 takes 255 to 255 *
    // 129 / 256, cut to 128 = 0x80. In the last 200, 100 and 50 become 100, 50 and 25, while 256
    // leaves alpha alone.
    struct Case {
        uint32_t fill, drawColour;
        std::array<int32_t, 4> mult, add;
        uint32_t expected;
    } cases[] = {
        {0xFF0000FFu, 0xFFFFFFFFu, {256, 256, 256, 256}, {0, 0, 0, 0}, 0xFF0000FFu},
        // A channel of 0 with an add of -20 stays 0; 250 with +20 becomes 255.
        {0xFF0000FAu, 0xFFFFFFFFu, {256, 256, 256, 256}, {20, -20, 0, 0}, 0xFF0000FFu},
        // The draw colour scales: ((0x80 + 1) * 256) >> 8 = 129.
        {0xFFFFFFFFu, 0x80FFFF80u, {256, 256, 256, 256}, {0, 0, 0, 0}, 0x80FFFF80u},
        // Multipliers of 128 halve.
        {0xFFC86432u, 0xFFFFFFFFu, {128, 128, 128, 256}, {0, 0, 0, 0}, 0xFF643219u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fill << " " << c.drawColour);
        ShapeBuilder b;
        b.Sub(kvtest::PolygonFill({{0, 0}, {1, 0}, {0, 1}}, b.Solid(c.fill)));
        auto shape = b.Build();
        // Feathering is on so that one write gives both an inner vertex at 0 and its outer twin at
        // 2.
        std::vector<V16> v = Write(Plain(shape.get(), true, 1, c.drawColour, c.mult, c.add));
        EXPECT_EQ(v[0].colour, c.expected);
        EXPECT_EQ(v[2].colour, c.expected & 0x00FFFFFFu);  // outer twin
    }
}

TEST(VectorDraw, GradientVertexColoursAndNullFills) {
    ShapeBuilder b;
    SubShapeSpec g = kvtest::PolygonFill({{0, 0}, {1, 0}, {0, 1}}, b.Gradient(0, -1, vxMatrix{}, nullptr));
    // One colour per corner. With a white draw colour and neutral multipliers they should arrive
    // unchanged and in triangle order.
    g.vertexColours = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    b.Sub(g);
    b.Sub(kvtest::PolygonFill({{0, 0}, {1, 0}, {0, 1}}, b.NullFill()));
    auto shape = b.Build();
    int written = 0;
    std::vector<V16> v = Write(Plain(shape.get(), false, 1), &written);
    ASSERT_EQ(written, 3);  // the null fill draws nothing
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
    EXPECT_EQ(v[1].colour, 0xFF00FF00u);
    EXPECT_EQ(v[2].colour, 0xFFFF0000u);
}

TEST(VectorDraw, BitmapFillWithoutDictionaryKeepsItsLine) {
    ShapeBuilder b;
    SubShapeSpec s = kvtest::PolygonFill({{0, 0}, {1, 0}, {0, 1}}, b.Bitmap(0, -1, vxMatrix{}));
    s.lineStyle = b.Line(0xFF00FF00u);
    s.lineVertices = {{0, 0}, {1, 0}, {0, 1}};
    s.lineTriangles = {0, 1, 2};
    b.Sub(s);
    auto shape = b.Build();
    EXPECT_TRUE(shape->m_hasTexturedFill);
    // The walk is immediate drawing's, here with no sprite to give a
    // dictionary, as for a vector sprite.
    int written = 0;
    std::vector<V16> v = Write(Plain(shape.get(), false, 1), &written);
    // Only the line triangle is written, so it moves up to index 0 where the fill would have been.
    ASSERT_EQ(written, 3);
    EXPECT_EQ(v[0].colour, 0xFF00FF00u);
}

TEST(VectorDraw, OversizedSubShapesAreLeftOutWithAMessage) {
    kvtest::CaptureConsole console;
    tagIConsole* savedConsole = dbg_csol;
    // The messages go to whatever dbg_csol points at. The capture object lives on this stack
    // frame, so the old pointer has to be back before the test returns.
    dbg_csol = &console;
    ShapeBuilder b;
    const int fill = b.Solid(0xFFFFFFFFu);
    SubShapeSpec big;
    big.fillStyle = fill;
    big.vertices.assign(65537, Vector_Point{0, 0});
    // The one triangle uses valid low indices, so it is the vertex count alone that gets this
    // sub-shape left out.
    big.triangles = {0, 1, 2};
    b.Sub(big);
    SubShapeSpec aa = kvtest::PolygonFill({{0, 0}, {1, 0}, {0, 1}}, fill);
    // The plain vertices stay at three, so this sub-shape passes the first count check and reaches
    // the one for aa verts.
    aa.featherOffsets.resize(65537);
    b.Sub(aa);
    b.Sub(kvtest::PolygonFill({{0, 0}, {2, 0}, {0, 2}}, fill));
    auto shape = b.Build();
    int written = 0;
    std::vector<V16> v = Write(Plain(shape.get(), true, 1), &written);
    dbg_csol = savedConsole;
    EXPECT_EQ(console.text, "SWF/Vector subshape has too many verts!!SWF/Vector subshape has too many aa verts!!")
        << "both without a line break";
    // Only the last sub-shape: three feather quads and a triangle; the
    // vertices counted for the others stay zero.
    EXPECT_EQ(written, 3 * 6 + 3);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(v.back().colour, 0u);
}

TEST(VectorDraw, FeatherWidthIsOnePixelInShapeUnits) {
    // VectorFeatherWidth depends on these globals as well as its arguments, so they are saved here
    // for the tests that run later.
    const vxMatrix saved[3] = {Graphics::m_CurrentMatrix[eMT_World], Graphics::m_CurrentMatrix[eMT_View],
                               Graphics::m_CurrentMatrix[eMT_Projection]};
    const int32_t savedW = g_ViewPortW, savedH = g_ViewPortH;
    vxMatrix identity{};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1;
    vxMatrix ortho = identity;
    // 64 pixels show 32 units: one unit spans two pixels.
    ortho.m[0] = 2.0f / 32, ortho.m[5] = -2.0f / 32;
    Graphics::m_CurrentMatrix[eMT_World] = identity;
    Graphics::m_CurrentMatrix[eMT_View] = identity;
    Graphics::m_CurrentMatrix[eMT_Projection] = ortho;
    g_ViewPortW = g_ViewPortH = 64;
    // One unit covers 2/32 of clip space times half of 64 pixels, which is 2 pixels, so one pixel
    // is 0.5 units.
    EXPECT_FLOAT_EQ(VectorFeatherWidth(identity, 1), 0.5f);
    // The second argument scales the result: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(VectorFeatherWidth(identity, 0.5f), 0.25f);
    vxMatrix scaled = identity;
    scaled.m[0] = 4, scaled.m[5] = 0.25f;  // the larger axis decides
    // The x axis now has 4 * 2 = 8 pixels per unit, giving 1/8. The y axis, at half a pixel per
    // unit, would have given 2.
    EXPECT_FLOAT_EQ(VectorFeatherWidth(scaled, 1), 0.125f);
    vxMatrix flat{};
    flat.m[15] = 1;  // nothing projects apart: 1
    EXPECT_FLOAT_EQ(VectorFeatherWidth(flat, 1), 1.0f);
    Graphics::m_CurrentMatrix[eMT_World] = saved[0];
    Graphics::m_CurrentMatrix[eMT_View] = saved[1];
    Graphics::m_CurrentMatrix[eMT_Projection] = saved[2];
    g_ViewPortW = savedW, g_ViewPortH = savedH;
}

TEST(VectorDraw, CollisionTestsTheFillsOfTheShapeWithThatId) {
    // A 200 x 200 unit (10 x 10 pixel) square as dictionary item 7, and a
    // bitmap item 3.
    ShapeBuilder b;
    b.Sub(kvtest::PolygonFill({{0, 0}, {200, 0}, {200, 200}, {0, 200}}, b.Solid(0xFFFFFFFFu)));
    auto* item = new SWF_ShapeItem;
    item->m_type = SWF_ITEM_SHAPE;
    item->m_id = 7;
    std::unique_ptr<Vector_Shape> built = b.Build();
    // Swapping hands the style groups to the item and leaves `built` with the item's former
    // fields, so destroying `built` does not touch the groups the sprite now uses.
    std::swap(item->m_shape.m_pStyleGroups, built->m_pStyleGroups);
    std::swap(item->m_shape.m_numStyleGroups, built->m_numStyleGroups);
    auto* bitmap = new SWF_Bitmap;
    bitmap->m_type = SWF_ITEM_BITMAP;
    bitmap->m_id = 3;
    CSprite sprite;
    // The ids 3 and 7 differ from the indices 0 and 1, so a lookup by index instead of id would
    // fail the cases below.
    sprite.m_ppSWFItems = new SWF_DictionaryItem* [2] { bitmap, item };
    sprite.m_numSWFItems = 2;
    // The square's corner sits at the position given. Unturned it covers 100 to 110 on both axes;
    // at 90 degrees it covers x 100 to 110 and y 90 to 100, so (105, 95) hits and (105, 105)
    // misses.
    struct Case {
        int id;
        float x, y, angle, xscale, yscale, px, py;
        bool hit;
    } cases[] = {
        {7, 100, 100, 0, 1, 1, 105, 105, true},   {7, 100, 100, 0, 1, 1, 111, 105, false},
        {7, 100, 100, 0, 2, 1, 115, 105, true},  // scaled to 20 pixels wide
        {7, 100, 100, 90, 1, 1, 105, 95, true},  // turned counter-clockwise on screen
        {7, 100, 100, 90, 1, 1, 105, 105, false}, {3, 100, 100, 0, 1, 1, 105, 105, false},  // not a shape
        {9, 100, 100, 0, 1, 1, 105, 105, false},                                            // no such item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.angle << " " << c.px << "," << c.py);
        EXPECT_EQ(sprite.Collision(c.id, c.x, c.y, c.angle, c.xscale, c.yscale, c.px, c.py), c.hit);
    }
    sprite.ClearSWFData();
}

}  // namespace
