// Primitive drawing without a context: the vertices each shape leaves in the
// batch (positions by the coordinate rules, colours, counts, reservations)
// and the draw calls and clears that reach the no-op GL table.
#include "runtime/gfx/primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/loaded_game.h"

namespace {

struct V16 {
    float x, y, z;
    uint32_t colour;
};
using V24 = SPrimVertex;

struct Box {
    float left, top, right, bottom;
};

class Primitives : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        Graphics::ResetVBuffers();
        Draw_Alpha = 255;
        Draw_Color = 0xFFFFFFFFu;
        SetFixes(0, 0, -1);
        GR_Draw_Circle_Precision(24);
        g_MarkVerts = false;
    }
    void TearDown() override {
        Graphics::ResetVBuffers();
        SetFixes(1, 1, 1);
        GfxNoOpFixture::TearDown();
    }
    static void SetFixes(float fx, float fy, float glY) {
        g_CoordFixScaleX = fx;
        g_CoordFixScaleY = fy;
        g_GLCoordFixScaleY = glY;
    }
    // The last n vertices of the open batch.
    template <class V>
    static std::vector<V> Last(int n) {
        std::vector<V> v(static_cast<size_t>(n));
        memcpy(v.data(), SrcVerts + size_t(g_CurrentVertexCount - n) * sizeof(V), size_t(n) * sizeof(V));
        return v;
    }
    template <class V>
    static Box Bounds(const std::vector<V>& v) {
        Box b{v[0].x, v[0].y, v[0].x, v[0].y};
        for (const V& p : v) {
            b.left = std::min(b.left, p.x), b.right = std::max(b.right, p.x);
            b.top = std::min(b.top, p.y), b.bottom = std::max(b.bottom, p.y);
        }
        return b;
    }
};

TEST_F(Primitives, RectangleRuleWithAndWithoutTheLegacyOffsets) {
    struct Case {
        float fix;  // fx = fy
        float x1, y1, x2, y2;
        Box expected;
    };
    const Case cases[] = {
        {0, 10, 10, 20, 20, {10, 9.99f, 20, 19.99f}},
        {1, 10, 10, 20, 20, {10, 9.99f, 21.01f, 21.0f}},
        {0, 20, 20, 10, 10, {10, 9.99f, 20, 19.99f}},
        // The offset goes to the second corner given, here the left and top edges.
        {1, 20, 20, 10, 10, {11, 10.99f, 20.01f, 20.0f}},
    };
    for (const Case& c : cases) {
        SetFixes(c.fix, c.fix, -1);
        GR_Draw_Rectangle_Ext(c.x1, c.y1, c.x2, c.y2, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false);
        EXPECT_EQ(g_LastPrimType, PT_TRIANGLELIST);
        const std::vector<V24> v = Last<V24>(6);
        const Box b = Bounds(v);
        EXPECT_FLOAT_EQ(b.left, c.expected.left) << c.fix << " " << c.x1;
        EXPECT_FLOAT_EQ(b.top, c.expected.top) << c.fix << " " << c.x1;
        EXPECT_FLOAT_EQ(b.right, c.expected.right) << c.fix << " " << c.x1;
        EXPECT_FLOAT_EQ(b.bottom, c.expected.bottom) << c.fix << " " << c.x1;
        // c1 sits at the left top corner after sorting, whatever the argument order.
        EXPECT_FLOAT_EQ(v[0].x, b.left);
        EXPECT_FLOAT_EQ(v[0].y, b.top);
        EXPECT_EQ(v[0].colour, 0xFF0000FFu);
        EXPECT_EQ(v[2].colour, 0xFFFF0000u);  // c3: right bottom
        EXPECT_FLOAT_EQ(v[2].x, b.right);
    }
}

TEST_F(Primitives, CirclesReserveTheirCounts) {
    struct Case {
        int precision, steps;
    };
    for (const Case c : {Case{1, 4}, Case{3, 4}, Case{30, 28}, Case{66, 64}, Case{100, 64}}) {
        GR_Draw_Circle_Precision(c.precision);
        EXPECT_EQ(GR_Draw_Get_Circle_Precision(), c.steps) << c.precision;
        EXPECT_NEAR(g_circle_cos[c.steps], 1.0f, 1e-5f);
    }
    GR_Draw_Circle_Precision(24);
    GR_Draw_Circle(32, 32, 10, false);
    EXPECT_EQ(g_CurrentVertexCount, 72);
    const Box filled = Bounds(Last<V16>(72));
    EXPECT_FLOAT_EQ(filled.left, 22);
    EXPECT_FLOAT_EQ(filled.right, 42);
    GR_Draw_Circle(32, 32, 10, true);
    EXPECT_EQ(g_LastPrimType, PT_LINESTRIP);
    EXPECT_EQ(g_CurrentVertexCount, 25);
}

// 100 x 40 with 60 x 60 corners: corner sizes 60 x 40 (arc radii 30 and 20),
// so the rim touches every edge of the rectangle.
TEST_F(Primitives, RoundRectCornersAreLimitedByTheSize) {
    GR_Draw_RoundRect(0, 0, 100, 40, 60, 60, false);
    EXPECT_EQ(g_CurrentVertexCount, 3 * 24 + 12);
    const std::vector<V24> v = Last<V24>(3 * 24 + 12);
    const Box b = Bounds(v);
    EXPECT_NEAR(b.left, 0, 1e-4);
    EXPECT_NEAR(b.right, 100, 1e-4);
    EXPECT_NEAR(b.top, 0, 1e-4);
    EXPECT_NEAR(b.bottom, 40, 1e-4);
    // The first rim point lies on the right arc's centre line: centre x 50 + ox 20 + rx 30.
    EXPECT_NEAR(v[1].x, 100, 1e-4);
    EXPECT_NEAR(v[1].y, 20, 1e-4);
    GR_Draw_RoundRect(0, 0, 100, 40, 60, 60, true);
    EXPECT_EQ(g_CurrentVertexCount, 24 + 5);
}

TEST_F(Primitives, ZeroLengthLinesAndArrowsDrawNothing) {
    GR_Draw_Line_Width(5, 5, 5, 5, 3);
    GR_Draw_Arrow(5, 5, 5, 5, 8);
    EXPECT_EQ(g_CurrentVertexCount, 0);

    // A wide horizontal line of width 4: corners two units above and below.
    GR_Draw_Line_Width_Ext(0, 10, 20, 10, 4, 0x0000FF, 0x00FF00);
    const std::vector<V16> v = Last<V16>(6);
    EXPECT_FLOAT_EQ(v[0].y, 10 - 0.01f + 2);
    EXPECT_FLOAT_EQ(v[4].y, 10 - 0.01f - 2);
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
    EXPECT_EQ(v[1].colour, 0xFF00FF00u);
}

TEST_F(Primitives, ColourArrays) {
    EXPECT_EQ(Graphics::GetColourArray(0xFFFFFF, 1.0f), UnMarkedColArray);
    const uint32_t* half = Graphics::GetColourArray(0xFFFFFF, 0.5f);
    EXPECT_EQ(std::vector<uint32_t>(half, half + 4), std::vector<uint32_t>(4, 0x7FFFFFFFu));
    for (auto [alpha, byte] : {std::pair{2.0f, 0xFFu}, std::pair{-0.5f, 0u}, std::pair{1e30f, 0xFFu},
                               std::pair{std::numeric_limits<float>::quiet_NaN(), 0u}})
        EXPECT_EQ(Graphics::GetColourArray(0x123456, alpha)[0], byte << 24 | 0x123456u) << alpha;
    g_MarkVerts = true;
    EXPECT_EQ(Graphics::GetColourArray(0xFFFFFF, 1.0f), MarkedColArray);
    const uint32_t* marked = Graphics::GetColourArray(0x0000FF, 1.0f / 255.0f * 128.0f);
    EXPECT_EQ(std::vector<uint32_t>(marked, marked + 4),
              std::vector<uint32_t>({0x800000FEu, 0x800000FFu, 0x800100FEu, 0x800100FFu}));
}

TEST_F(Primitives, DrawColourAndAlpha) {
    VXKVL_draw_set_alpha(0.5f);
    VXKVL_draw_set_colour(0x123456);
    EXPECT_EQ(GR_Draw_Get_Color(), 0x7F123456u);
    VXKVL_draw_set_alpha(3.0f);
    EXPECT_EQ(GR_Draw_Get_Color(), 0xFF123456u);
    EXPECT_FLOAT_EQ(GR_Draw_Get_Alpha(), 1.0f);
    GR_Draw_Set_Color3(0x11, 0x22, 0x33);
    EXPECT_EQ(GR_Draw_Get_Color(), 0xFF112233u);
    EXPECT_EQ(GR_Draw_Get_Color_Red(), 0x11u);
    EXPECT_EQ(GR_Draw_Create_Color(0x11, 0x22, 0x33), 0x332211u);
}

// Amount 75 between yellow (mid) and green (max): their even blend.
TEST_F(Primitives, HealthBarColour) {
    const uint32_t red = 0x0000FF, yellow = 0x00FFFF, green = 0x00FF00;
    GR_Draw_Healthbar(0, 0, 100, 10, 75, 0x000000, red, yellow, green, 0, false, false);
    const std::vector<V24> bar = Last<V24>(6);
    EXPECT_EQ(bar[0].colour, 0xFF00FF00u | (GR_Color_Merge(yellow, green, 0.5f) & 0xFFFFFF));
    EXPECT_FLOAT_EQ(Bounds(bar).right, 75);
}

TEST_F(Primitives, ClearFlags) {
    kvtest::GLCallLog log;
    GR_Draw_Clear_Ext(false, 0, false, 0, true, 3);
    ASSERT_EQ(log.Of("glClear").size(), 1u);
    EXPECT_EQ(log.Of("glClear")[0].args[0], double(GL_STENCIL_BUFFER_BIT));
    log.Clear();
    GR_Draw_Clear_Alpha(0x0000FF, 1.0f);
    ASSERT_EQ(log.Of("glClear").size(), 1u);
    EXPECT_EQ(log.Of("glClear")[0].args[0],
              double(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    EXPECT_EQ(log.Of("glClearColor")[0].args, std::vector<double>({1, 0, 0, 1}));
}

class ScriptPrimitives : public Primitives {
protected:
    void SetUp() override {
        Primitives::SetUp();
        ASSERT_TRUE(kvtest::LoadGame());  // the game's variable tables: script errors are thrown
    }
};

// 1002 vertices keep 1001; a triangle list of 5 draws its one whole triangle
// and leaves the next shape in the batch aligned.
TEST_F(ScriptPrimitives, VertexLimitAndWholePrimitives) {
    GR_Draw_Primitive_Begin(PT_POINTLIST, -1);
    for (int i = 0; i < 1002; ++i) GR_Draw_Vertex(float(i), 0);
    EXPECT_EQ(g_NumPrims, 1001);
    GR_Draw_Primitive_End();
    EXPECT_EQ(g_CurrentVertexCount, 1001);
    Graphics::ResetVBuffers();

    GR_Draw_Primitive_Begin(PT_TRIANGLELIST, -1);
    for (int i = 0; i < 5; ++i) GR_Draw_Vertex_Color(float(i), 1, 0x0000FF, 0.5f);
    GR_Draw_Primitive_End();
    EXPECT_EQ(g_CurrentVertexCount, 3);
    EXPECT_EQ(Last<V24>(1)[0].colour, 0x7F0000FFu);

    GR_Draw_Primitive_Begin(PT_TRIANGLESTRIP, -1);
    GR_Draw_Vertex(0, 0);
    GR_Draw_Vertex(1, 0);
    const int before = g_CurrentVertexCount;
    GR_Draw_Primitive_End();  // no whole triangle
    EXPECT_EQ(g_CurrentVertexCount, before);
    GR_Draw_Primitive_Begin(9, -1);
    GR_Draw_Vertex(0, 0);
    GR_Draw_Primitive_End();  // not a kind
    EXPECT_EQ(g_CurrentVertexCount, before);
}

// A number that is neither a live index nor a page entry the runtime holds is
// refused before anything reads through it.
TEST_F(ScriptPrimitives, NumbersThatAreNoTextureAreRefused) {
    GR_Texture_Init();
    VXTPageEntry stray{};
    for (int64_t value : {int64_t(5), int64_t(100000), int64_t(intptr_t(&stray))}) {
        EXPECT_EQ(kvtest::ErrorOf([value] { GR_Draw_Primitive_Begin(PT_TRIANGLELIST, value); }),
                  "Illegal texture supplied.")
            << value;
        EXPECT_EQ(g_PrimTexture, -1);
        EXPECT_EQ(g_pPrimTPE, nullptr);
    }
    GR_Texture_End();
}

TEST_F(ScriptPrimitives, PageEntryCoordinatesMapIntoThePage) {
    GR_Texture_Init();
    const int page = GR_Texture_Create_Empty(256, 128, false, false, 6);
    ASSERT_GE(page, 0);
    VXTPageEntry entry{};
    entry.x = 64, entry.y = 32, entry.w = 32, entry.h = 16, entry.cropWidth = 32, entry.cropHeight = 16;
    entry.texturePage = int16_t(page);
    GR_Texture_RegisterPageEntry(&entry);
    GR_Draw_Primitive_Begin(PT_POINTLIST, int64_t(intptr_t(&entry)));
    EXPECT_EQ(g_PrimTexture, page);
    GR_Draw_Vertex_Texture(0, 0, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(prim_v[0].u, (32.0f + 64.0f) / 256.0f);
    EXPECT_FLOAT_EQ(prim_v[0].v, (8.0f + 32.0f) / 128.0f);

    GR_Draw_Primitive_Begin(PT_POINTLIST, page);  // an index: coordinates as given
    GR_Draw_Vertex_Texture(0, 0, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(prim_v[0].u, 1.0f);
    GR_Texture_ClearPageEntries();
    GR_Texture_End();
}

}  // namespace
