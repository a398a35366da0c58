// Page and texture drawing: the vertices each form writes into the batch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/gfx/device.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_page_draw.h"
#include "runtime/gfx/texture_quad.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/gfx_noop_fixture.h"

namespace {

struct V {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class PageDraw : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
        Graphics::ResetVBuffers();
        // A 128 x 64 page texture holding a 20 x 40 image at (8, 4), trimmed
        // from a 30 x 50 frame at crop offset (3, 5), drawn at 10 x 20.
        m_texture = GR_Texture_Create_Empty(128, 64, false, false, 6);
        m_page = VXTPageEntry{8, 4, 20, 40, 3, 5, 10, 20, 30, 50, 0};
        Texture_Load({}, {});
        m_page.texturePage = int16_t(m_texture);
        GR_Texture_RegisterPageEntry(&m_page);
        m_log = std::make_unique<kvtest::GLCallLog>();
    }
    void TearDown() override {
        m_log.reset();
        Graphics::ResetVBuffers();
        GR_Texture_FreeGameData();
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }
    // The vertices of the open batch.
    static std::vector<V> Batch() {
        const V* v = reinterpret_cast<const V*>(SrcVerts);
        return std::vector<V>(v, v + g_CurrentVertexCount);
    }
    static void ExpectCorner(const V& v, float x, float y) {
        EXPECT_NEAR(v.x, x, 1e-3);
        EXPECT_NEAR(v.y, y, 1e-3);
    }
    int m_texture = -1;
    VXTPageEntry m_page{};
    std::unique_ptr<kvtest::GLCallLog> m_log;
};

TEST_F(PageDraw, SimplePageSitsAtItsCropOffsetWithPageCoordinates) {
    ASSERT_TRUE(GR_Texture_Draw_Simple(&m_page, 100, 50));
    const std::vector<V> v = Batch();
    ASSERT_EQ(v.size(), 6u);
    ExpectCorner(v[0], 103, 55);
    ExpectCorner(v[2], 113, 75);
    ExpectCorner(v[4], 103, 75);
    EXPECT_FLOAT_EQ(v[0].u, 8.0f / 128);
    EXPECT_FLOAT_EQ(v[0].v, 4.0f / 64);
    EXPECT_FLOAT_EQ(v[2].u, 28.0f / 128);
    EXPECT_FLOAT_EQ(v[2].v, 44.0f / 64);
    EXPECT_EQ(v[0].colour >> 24, uint32_t(GR_Draw_Get_Alpha() * 255 + 0.5f));
}

TEST_F(PageDraw, ManyDrawsOfOnePageShareFewBatches) {
    // The store grows while quads fill it, so a thousand draws of one page
    // take a handful of batches (one per growth step), not one per few quads.
    const int batches = g_numVertexBatches;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(GR_Texture_Draw(&m_page, 0, 0, float(i), 0, 1, 1, 0, 0xFFFFFF, 1));
    Graphics::Flush();
    EXPECT_LE(g_numVertexBatches - batches, 16);
    EXPECT_GE(g_sizeSrcVerts, 1000 * 6 * 24 / 2);
}

TEST_F(PageDraw, UnturnedQuadsKeepEachCornersPositionCoordinatesAndColour) {
    // Origin (4, 2), scale (-2, 0.5) about (100, 50), corners marked: L = (3 - 4) * -2 = 2,
    // R = L + 10 * -2 = -18, T = (5 - 2) * 0.5 = 1.5, B = T + 20 * 0.5 = 11.5.
    g_MarkVerts = true;
    const bool drawn = GR_Texture_Draw(&m_page, 4, 2, 100, 50, -2, 0.5f, 0, 0x123456, 0.5f);
    g_MarkVerts = false;
    ASSERT_TRUE(drawn);
    const float l = 102, r = 82, t = 51.5f, b = 61.5f, z = GR_Depth;
    const float uL = 8.0f / 128, uR = 28.0f / 128, vT = 4.0f / 64, vB = 44.0f / 64;
    const V tl{l, t, z, 0x7F123456u, uL, vT}, tr{r, t, z, 0x7F123457u, uR, vT}, br{r, b, z, 0x7F133456u, uR, vB},
        bl{l, b, z, 0x7F133457u, uL, vB};
    const V expected[6] = {tl, tr, br, br, bl, tl};
    const std::vector<V> v = Batch();
    ASSERT_EQ(v.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, expected[i].x) << i;
        EXPECT_EQ(v[i].y, expected[i].y) << i;
        EXPECT_EQ(v[i].z, expected[i].z) << i;
        EXPECT_EQ(v[i].colour, expected[i].colour) << std::hex << v[i].colour << " at " << i;
        EXPECT_EQ(v[i].u, expected[i].u) << i;
        EXPECT_EQ(v[i].v, expected[i].v) << i;
    }
}

TEST_F(PageDraw, ZeroCropSizesAreWrittenBackAsOne) {
    m_page.cropWidth = 0;
    ASSERT_TRUE(GR_Texture_Draw(&m_page, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(m_page.cropWidth, 1);
}

TEST_F(PageDraw, RotationAndItsThresholds) {
    // Origin (0, 0), a quarter turn: local (R, 0) goes to (x, y - R).
    ASSERT_TRUE(GR_Texture_Draw(&m_page, 3, 5, 0, 0, 1, 1, float(M_PI / 2), 0xFFFFFF, 1));
    std::vector<V> v = Batch();
    ExpectCorner(v[1], 0, -10);
    Graphics::ResetVBuffers();
    // 0.0009 rad: unrotated in GR_Texture_Draw, turned in the Part_Color form.
    GR_Texture_Draw(&m_page, 3, 5, 0, 0, 1, 1, 0.0009f, 0xFFFFFF, 1);
    EXPECT_EQ(Batch()[1].y, 0.0f);
    Graphics::ResetVBuffers();
    GR_Texture_Draw_Part_Color(m_texture, 0, 0, 10, 10, 0, 0, 1, 1, 0.0009f, 0, 0, 0, 0, 1);
    EXPECT_NE(Batch()[1].y, 0.0f);
}

TEST_F(PageDraw, EmptyIndexEntriesBecomeEightByEight) {
    const int index = GR_Texture_Create_Empty(4, 4, false, false, 6);
    tex_textures[size_t(index)]->width = 0;
    ASSERT_TRUE(GR_Texture_Draw(index, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    const RTexture* e = GR_Texture_Get_NoLoad(index);
    EXPECT_EQ(e->width, 8);
    EXPECT_EQ(e->texHeight, 8);
    EXPECT_FLOAT_EQ(e->invTexWidth, 0.125f);
}

TEST_F(PageDraw, StretchedAlphaIsClampedAndShared) {
    for (auto [alpha, expected] : {std::pair{1.5f, 255u}, std::pair{-0.2f, 0u}, std::pair{0.5f, 127u}}) {
        Graphics::ResetVBuffers();
        ASSERT_TRUE(GR_Texture_Draw_Stretched(m_texture, 0, 0, 10, 10, 0x123456, alpha));
        for (const V& v : Batch()) EXPECT_EQ(v.colour, expected << 24 | 0x123456u) << alpha;
    }
}

TEST_F(PageDraw, PagePartsAreCutToTheTrimmedImage) {
    // Crop x offset 10, crop width 40: left 20, width 40 draws 30 pixels from
    // 10 into the trimmed image.
    m_page = VXTPageEntry{0, 0, 40, 40, 10, 0, 40, 40, 60, 40, int16_t(m_texture)};
    ASSERT_TRUE(GR_Texture_Draw_Part(&m_page, 20, 0, 40, 10, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    std::vector<V> v = Batch();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 30);
    EXPECT_FLOAT_EQ(v[0].u, 10.0f / 128);
    EXPECT_FLOAT_EQ(v[1].u, 40.0f / 128);
    Graphics::ResetVBuffers();
    // Wholly left of the trimmed image: nothing, but counted as drawn.
    EXPECT_TRUE(GR_Texture_Draw_Part(&m_page, 0, 0, 10, 10, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(g_CurrentVertexCount, 0);
}

TEST_F(PageDraw, MissingTexturesDrawNothing) {
    EXPECT_FALSE(GR_Texture_Draw(static_cast<VXTPageEntry*>(nullptr), 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(GR_Texture_Draw(12345, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    VXTPageEntry loose = m_page;
    loose.texturePage = 999;
    EXPECT_FALSE(GR_Texture_Draw_Simple(&loose, 0, 0));
    EXPECT_EQ(g_CurrentVertexCount, 0);
}

TEST_F(PageDraw, IndexTilesStepByTheTruncatedTileSize) {
    // Each tile is its own fan (its own batch): count the batches and read
    // the last fan, left open in the batch.
    // Width 128 x 0.24609375 = 31.5 steps by 31; from x 0 with tiles of 32,
    // view x 100 starts at 96.
    struct Case {
        float xScale, viewX;
        int tiles;
        float lastLeft;
    } cases[] = {{0.24609375f, 0, 3, 62}, {0.25f, 100, 3, 160}};
    for (const Case& c : cases) {
        Graphics::ResetVBuffers();
        const int batches = g_numVertexBatches;
        ASSERT_TRUE(
            GR_Texture_Draw_Tiled(m_texture, 0, 0, 0, 0, c.xScale, 1, true, false, c.viewX, 0, 90, 64, 0xFFFFFF, 1));
        EXPECT_EQ(g_numVertexBatches - batches + 1, c.tiles) << c.xScale;
        ASSERT_EQ(g_CurrentVertexCount, 4);
        EXPECT_EQ(Batch()[0].x, c.lastLeft) << c.xScale;
        EXPECT_FLOAT_EQ(Batch()[1].x - Batch()[0].x, 128 * c.xScale) << "extent unrounded";
    }
    // A zero-sized tile draws nothing and fails.
    EXPECT_FALSE(GR_Texture_Draw_Tiled(m_texture, 0, 0, 0, 0, 0.001f, 1, true, false, 0, 0, 64, 64, 0, 1));
}

TEST_F(PageDraw, PageTilesCoverTheExtentsAndMirror) {
    g_roomExtents[0] = 0, g_roomExtents[1] = 0, g_roomExtents[2] = 90, g_roomExtents[3] = 50;
    ASSERT_TRUE(GR_Texture_Draw_Tiled(&m_page, 0, 0, 7, 0, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
    std::vector<V> v = Batch();
    // Tile width 30: span ((90 - 1 + 30) / 30 + 2) * 30 = 179, 5 columns from
    // fmodf(7, 30) - 30 = -23.
    ASSERT_EQ(v.size(), 5u * 6);
    EXPECT_FLOAT_EQ(v[0].x, -23 + 3);
    EXPECT_FLOAT_EQ(v[6].x, -23 + 3 + 30);
    Graphics::ResetVBuffers();
    // A mirrored tile starts at fmodf(x - left, w) + left and runs leftwards.
    ASSERT_TRUE(GR_Texture_Draw_Tiled(&m_page, 0, 0, 7, 0, -1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
    v = Batch();
    EXPECT_FLOAT_EQ(v[0].x, 7 + 3);
    EXPECT_FLOAT_EQ(v[1].x, 7 + 3 - 10);
    Graphics::ResetVBuffers();
    // A three-dimensional camera: drawn once at (x, y) with its origin.
    g_ActiveCameraIs3D = [] { return true; };
    ASSERT_TRUE(GR_Texture_Draw_Tiled(&m_page, 1, 1, 7, 0, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
    g_ActiveCameraIs3D = nullptr;
    v = Batch();
    ASSERT_EQ(v.size(), 6u);
    ExpectCorner(v[0], 7 + 3 - 1, 5 - 1);
}

// Repeatable random page entries, offsets and reals for the quad writer tables.
struct Random {
    uint32_t seed;
    uint32_t Next() { return seed = seed * 1664525u + 1013904223u; }
    int16_t Small(int range) { return int16_t(int(Next() >> 8) % range - range / 4); }
    float Real(float scale) { return (float(Next() >> 8) / float(1 << 24) - 0.5f) * scale; }
    VXTPageEntry Page(int16_t texture) {
        // Members in order, as the braces would read them.
        const int16_t x = Small(128), y = Small(64), cropWidth = Small(128), cropHeight = Small(64);
        const int16_t xOffset = Small(40), yOffset = Small(40), w = Small(60), h = Small(60);
        return VXTPageEntry{x, y, cropWidth, cropHeight, xOffset, yOffset, w, h, 0, 0, texture};
    }
};

#if defined(__SSE2__)
// The vertex writer of unturned page quads against the plain one it stands
// for (Rect, PageUV, EmitQuad with QuadColours), bit for bit, on random
// entries, origins, scales and positions, signed zeros, both marking states.
TEST_F(PageDraw, UnturnedPageQuadsEqualThePlainQuadBitForBit) {
    Random random{12345};
    const RTexture* entry = GR_Texture_Get_NoLoad(m_texture);
    ASSERT_NE(entry, nullptr);
    for (int i = 0; i < 400; ++i) {
        const VXTPageEntry page = random.Page(int16_t(m_texture));
        float xo = float(random.Small(50)), yo = float(random.Small(50)), x = random.Real(400), y = random.Real(400);
        float xs = random.Real(6), ys = random.Real(6);
        if (i % 7 == 0) x = -0.0f, xo = float(page.xOffset), xs = -xs;  // L = -0 and x = -0
        if (i % 11 == 0) ys = 0;
        const uint32_t colour = random.Next() & 0xFFFFFF;
        const float alpha = random.Real(3);
        g_MarkVerts = (i & 1) != 0;
        Graphics::ResetVBuffers();
        texquad::EmitUnturnedPage(&page, entry, _mm_setr_ps(xo, yo, 0, 0), x, y, xs, ys,
                                  Graphics::QuadColourVector(colour, alpha));
        const std::vector<V> fast = Batch();
        Graphics::ResetVBuffers();
        const float L = (float(page.xOffset) - xo) * xs, T = (float(page.yOffset) - yo) * ys;
        const float R = L + float(page.cropWidth) * xs, B = T + float(page.cropHeight) * ys;
        texquad::EmitQuad(entry->texture, texquad::Rect(x + L, y + T, x + R, y + B),
                          Graphics::QuadColours(colour, alpha).c, texquad::PageUV(&page, entry));
        const std::vector<V> plain = Batch();
        g_MarkVerts = false;
        ASSERT_EQ(fast.size(), 6u);
        ASSERT_EQ(plain.size(), 6u);
        EXPECT_EQ(std::memcmp(fast.data(), plain.data(), 6 * sizeof(V)), 0) << "case " << i;
    }
}

// The vertex writer of page quads under a planar transform against the
// corners worked out one by one ((p + u row0) + v row1, u and v the
// unscaled local corner), bit for bit, on random entries, origins, rows and
// positions, turned, mirrored and degenerate rows, both marking states.
TEST_F(PageDraw, TransformedPageQuadsEqualTheCornersMovedOneByOne) {
    Random random{777};
    const RTexture* entry = GR_Texture_Get_NoLoad(m_texture);
    ASSERT_NE(entry, nullptr);
    for (int i = 0; i < 400; ++i) {
        const VXTPageEntry page = random.Page(int16_t(m_texture));
        const float xo = float(random.Small(50)), yo = float(random.Small(50)), x = random.Real(400),
                    y = random.Real(400);
        float rows[4] = {random.Real(6), random.Real(6), random.Real(6), random.Real(6)};
        if (i % 5 == 0) rows[1] = rows[2] = 0;                 // unturned
        if (i % 13 == 0) rows[0] = rows[1] = 0;                // degenerate
        if (i % 17 == 0) rows[1] = -0.0f, rows[3] = -rows[3];  // mirrored, a signed zero
        const uint32_t colour = random.Next() & 0xFFFFFF;
        const float alpha = random.Real(3);
        g_MarkVerts = (i & 1) != 0;
        Graphics::ResetVBuffers();
        texquad::EmitTransformedPage(&page, entry, _mm_setr_ps(xo, yo, 0, 0), _mm_setr_ps(x, y, 0, 0),
                                     _mm_loadu_ps(rows), Graphics::QuadColourVector(colour, alpha));
        const std::vector<V> fast = Batch();
        Graphics::ResetVBuffers();
        const float L = float(page.xOffset) - xo, T = float(page.yOffset) - yo;
        const float u[4] = {L, L + float(page.cropWidth), L + float(page.cropWidth), L};
        const float v[4] = {T, T, T + float(page.cropHeight), T + float(page.cropHeight)};
        texquad::SCorners corners;
        for (int k = 0; k < 4; ++k) {
            corners.x[k] = (x + u[k] * rows[0]) + v[k] * rows[2];
            corners.y[k] = (y + u[k] * rows[1]) + v[k] * rows[3];
        }
        texquad::EmitQuad(entry->texture, corners, Graphics::QuadColours(colour, alpha).c,
                          texquad::PageUV(&page, entry));
        const std::vector<V> plain = Batch();
        g_MarkVerts = false;
        ASSERT_EQ(fast.size(), 6u);
        ASSERT_EQ(plain.size(), 6u);
        EXPECT_EQ(std::memcmp(fast.data(), plain.data(), 6 * sizeof(V)), 0) << "case " << i;
    }
}
#endif

TEST(QuadColours, AlphaIsClampedAndTruncatedAndTheVectorFormAgrees) {
    const float nan = std::nanf("");
    const struct {
        float alpha;
        uint32_t byte;
    } cases[] = {{nan, 0},      {-1, 0},         {-0.0f, 0},     {0, 0},      {0.5f, 127},
                 {0.999f, 254}, {1, 255},        {1.0001f, 255}, {2, 255},    {1e30f, 255},
                 {-1e30f, 0},   {INFINITY, 255}, {-INFINITY, 0}, {0.25f, 63}, {0.75f, 191}};
    for (bool marking : {false, true}) {
        g_MarkVerts = marking;
        for (const auto& c : cases) {
            const uint32_t colour = 0xA5123456u;  // the top byte is not the colour's
            const uint32_t full = c.byte << 24 | 0x123456u;
            const Graphics::SQuadColours q = Graphics::QuadColours(colour, c.alpha);
            const uint32_t expected[4] = {marking ? full & ~0x10001u : full, marking ? (full & ~0x10001u) + 1 : full,
                                          marking ? (full & ~0x10001u) + 0x10000 : full,
                                          marking ? full | 0x10001u : full};
            for (int k = 0; k < 4; ++k) EXPECT_EQ(q.c[k], expected[k]) << c.alpha << " corner " << k;
#if defined(__SSE2__)
            uint32_t vector[4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(vector), Graphics::QuadColourVector(colour, c.alpha));
            for (int k = 0; k < 4; ++k) EXPECT_EQ(vector[k], expected[k]) << c.alpha << " corner " << k;
#endif
        }
    }
    g_MarkVerts = false;
}

}  // namespace
