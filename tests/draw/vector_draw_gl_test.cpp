// Vector shapes on screen: random polygons against Python's rasterisation
// (edges within the feather), through the cache and immediately; gradient
// and bitmap fills; SWF clip masks leaving the stencil as they found it;
// vector frames through CSprite::Draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_draw.h"
#include "runtime/draw/vector/vector_cache.h"
#include "runtime/draw/vector/vector_draw.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"
#include "tests/support/sprite_draw_fixture.h"
#include "tests/support/vector_shape_builder.h"
#include "tools/kvpack/vector_writer.h"

namespace {

using kvtest::ShapeBuilder;
using kvtest::SImage;
using kvtest::SubShapeSpec;

// Draws vector shapes into the fixture's render target and reads the pixels back, comparing them
// with exact rectangles or with the letters a Python script gives for each pixel, and checks cache
// counters and render states beside them. Shapes come from a builder or from streams written by
// the packing tool; they are owned either by the fixture through Keep or by a sprite that takes
// over raw pointers. The shape cache, its byte budget and the antialiasing switches are globals,
// so SetUp and TearDown put them back around each test. A budget of 0 set before a shape's first
// draw keeps that shape out of the cache, which is how immediate drawing is reached.
constexpr int32_t kIdentityMult[4] = {256, 256, 256, 256}, kNoAdd[4] = {0, 0, 0, 0};

// Uniform scale s, then a move by (tx, ty).
vxMatrix ScaleTranslate(float s, float tx, float ty) {
    // The braces zero the elements not set below. The translation sits in elements 12 and 13, so a
    // point maps to (s * x + tx, s * y + ty): ScaleTranslate(1.5f, 5, 7) takes (10, 10) to (20,
    // 22). The z axis is left unscaled.
    vxMatrix m{};
    m.m[0] = m.m[5] = s;
    m.m[10] = m.m[15] = 1;
    m.m[12] = tx, m.m[13] = ty;
    return m;
}
vxMatrix Identity() { return ScaleTranslate(1, 0, 0); }

// For each pixel centre of a w x h target: 'I' inside the polygon (even-odd)
// and 'O' outside, both farther than `margin` from its boundary, '?' nearer.
const char* kRasterise = R"(
import sys, math
w, h, margin = sys.stdin.readline().split()
w, h, margin = int(w), int(h), float(margin)
pts = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]
def inside(x, y):
    c = False
    for i in range(len(pts)):
        (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % len(pts)]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            c = not c
    return c
def dist(x, y):
    best = 1e9
    for i in range(len(pts)):
        (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % len(pts)]
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - x1 - t * dx, y - y1 - t * dy))
    return best
for j in range(h):
    row = ''
    for i in range(w):
        x, y = i + 0.5, j + 0.5
        row += '?' if dist(x, y) <= margin else ('I' if inside(x, y) else 'O')
    print(row)
)";

// Returns one string per pixel row, y = 0 first, with one letter per column. The script closes the
// outline itself by joining the last point to the first. Two equal neighbouring points, or a
// repeated first point at the end, would make it divide by a zero edge length.
std::vector<std::string> Rasterise(const std::vector<Vector_Point>& polygon, int w, int h, float margin) {
    std::ostringstream in;
    in << w << " " << h << " " << margin << "\n";
    // The stream prints about six significant digits, so a coordinate such as 31.41593 loses far
    // less than the margin around the edges, inside which pixels are not judged.
    for (const Vector_Point& p : polygon) in << p.x << " " << p.y << "\n";
    const kvtest::PythonResult r = kvtest::RunPython(kRasterise, in.str());
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> rows;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) rows.push_back(line);
    return rows;
}

class VectorDrawGL : public kvtest::SpriteDrawGL {
protected:
    // Entries left in the global cache by an earlier test would shift the entry counts and byte
    // totals that the tests compare exactly.
    void SetUp() override {
        SpriteDrawGL::SetUp();
        ClearVectorShapeLRU();
        g_VectorShapeLRUSizeLimit = 33554432;
    }
    void TearDown() override {
        // The sprites and shapes go first: destroying a shape only detaches its cache entries,
        // which stay counted until ClearVectorShapeLRU runs. All of this happens before the base
        // fixture is torn down.
        m_vectorSprites.clear();
        m_shapes.clear();
        ClearVectorShapeLRU();
        g_VectorShapeLRUSizeLimit = 33554432;
        // The stream test switches g_SVG_AA on; without the reset, later tests drawing through
        // CSprite::Draw would inherit it.
        g_SWF_AA = g_SVG_AA = false;
        g_SWF_AA_extrascale = g_SVG_AA_extrascale = 1;
        SpriteDrawGL::TearDown();
    }

    // Takes ownership until TearDown, or until a test clears m_shapes. The returned pointer
    // survives later calls, because growing the vector moves the unique_ptrs and not the shapes
    // they point to.
    Vector_Shape* Keep(std::unique_ptr<Vector_Shape> shape) { return m_shapes.emplace_back(std::move(shape)).get(); }

    // A vector sprite (kind 3) of one frame per shape, origin (0, 0).
    CSprite* VectorSprite(std::vector<std::unique_ptr<Vector_Shape>> shapes, int w, int h) {
        // The reference s is valid only until the next emplace_back on m_vectorSprites, so callers
        // get the plain pointer to the sprite instead.
        auto& s = m_vectorSprites.emplace_back(std::make_unique<CSprite>());
        s->m_type = SPRITE_TYPE_VECTOR;
        s->m_pName = "vec";
        s->m_width = w, s->m_height = h;
        // Chosen well beyond the shape's size: a 10 x 10 sprite gets 40, while its diagonal is
        // about 14.
        s->m_cullRadius = 2 * (w + h);
        s->m_numShapes = s->m_numFrames = int(shapes.size());
        // release() leaves the sprite's array as the only holder of the shapes. Frame i shows
        // shape i. An empty list is allowed and gives a sprite with no frames, which the gradient
        // test uses just to call DrawVectorShape on.
        s->m_ppShapes = new Vector_Shape*[shapes.size()];
        s->m_pFrameShapes = new int32_t[shapes.size()];
        for (size_t i = 0; i < shapes.size(); ++i)
            s->m_ppShapes[i] = shapes[i].release(), s->m_pFrameShapes[i] = int(i);
        return s.get();
    }

    // An SWF sprite (kind 1) with `items` and one timeline frame of `objects`.
    CSprite* SWFSprite(std::vector<SWF_DictionaryItem*> items, std::vector<SWF_TimelineObject> objects) {
        auto& s = m_vectorSprites.emplace_back(std::make_unique<CSprite>());
        s->m_type = SPRITE_TYPE_SWF;
        s->m_pName = "swf";
        s->m_width = s->m_height = kWidth;
        s->m_cullRadius = 4 * kWidth;
        s->m_numFrames = 1;
        s->m_numSWFItems = int(items.size());
        s->m_ppSWFItems = new SWF_DictionaryItem*[items.size()];
        // Only the pointers are copied, so the items must come from new and must not be deleted by
        // the test. Timeline objects refer to them by position in this array.
        std::copy(items.begin(), items.end(), s->m_ppSWFItems);
        s->m_pSWFTimeline = new SWF_Timeline;
        s->m_pSWFTimeline->m_numFrames = 1;
        s->m_pSWFTimeline->m_pFrames = new SWF_TimelineFrame[1];
        SWF_TimelineFrame& f = s->m_pSWFTimeline->m_pFrames[0];
        f.m_numObjects = int(objects.size());
        f.m_pObjects = new SWF_TimelineObject[objects.size()];
        // The objects are copied by value into the single frame, in the order given; the tests
        // list them by rising depth.
        std::copy(objects.begin(), objects.end(), f.m_pObjects);
        return s.get();
    }

    // A shape item of the dictionary built from `b` (in SWF units).
    static SWF_ShapeItem* ShapeItem(int id, ShapeBuilder& b) {
        // The dictionary item embeds its shape by value while the builder returns one on the heap,
        // so the contents are moved across field by field. A field that is not named here keeps
        // the item's own initial value.
        auto* item = new SWF_ShapeItem;
        item->m_type = SWF_ITEM_SHAPE;
        item->m_id = id;
        std::unique_ptr<Vector_Shape> built = b.Build();
        Vector_Shape& s = item->m_shape;
        // Swapping, rather than copying, the group pointer and its count leaves each set of groups
        // with one owner: the temporary destroys whatever the new item held, and the item keeps
        // the built groups. Pointer and count have to travel together.
        std::swap(s.m_pStyleGroups, built->m_pStyleGroups);
        std::swap(s.m_numStyleGroups, built->m_numStyleGroups);
        s.m_numVerts = built->m_numVerts, s.m_numAAVerts = built->m_numAAVerts;
        s.m_hasTexturedFill = built->m_hasTexturedFill;
        return item;
    }
    // A rectangle in pixels as an SWF shape item (units of 1/20 pixel).
    static SWF_ShapeItem* RectItem(int id, float x0, float y0, float x1, float y1, uint32_t colour) {
        // Multiplying by 20 turns pixels into the shape units, so an edge at x = 32 is stored as
        // 640. Drawn at scale 1 through the sprite, it lands on pixel 32 again.
        ShapeBuilder b;
        b.Sub(kvtest::PolygonFill({{x0 * 20, y0 * 20}, {x1 * 20, y0 * 20}, {x1 * 20, y1 * 20}, {x0 * 20, y1 * 20}},
                                  b.Solid(colour)));
        return ShapeItem(id, b);
    }
    static SWF_TimelineObject Object(int index, int depth, int clipDepth) {
        // index is the position in the sprite's item array and not the item's id: index 1 picks
        // the item built second, whose id in these tests is 2. A clipDepth of 0 makes a plain
        // object; a larger one makes a mask for objects up to and including that depth.
        SWF_TimelineObject o;
        o.m_shapeFlag = 1;
        o.m_index = index;
        o.m_depth = depth;
        o.m_clippingDepth = clipDepth;
        o.m_matrix = Identity();
        return o;
    }

    // Draws `shape` with the full form under `matrix`, no feathering unless
    // asked; the triangles submitted.
    int DrawShape(Vector_Shape* shape, const vxMatrix& matrix, bool feathering = false, float width = 1,
                  uint32_t colour = 0xFFFFFFFFu) {
        // The drawing sprite has no page entries or dictionary and no fill matrix is passed, so
        // this helper suits shapes with solid fills. Gradient and bitmap tests call the sprite's
        // own methods instead.
        return m_drawer.DrawVectorShape(shape, matrix, width, feathering, false, nullptr, colour, kIdentityMult, kNoAdd,
                                        nullptr, 0, 0);
    }

    // The stencil buffer, bottom row first.
    static std::vector<uint8_t> Stencil() {
        // Triangles may still be batched, so they are flushed to GL before the buffer is read.
        Graphics::Flush();
        std::vector<uint8_t> s(size_t(kWidth) * kHeight);
        // Each pixel is one byte. With GL's default pack alignment of 4, rows whose width is not a
        // multiple of 4 would be padded and no longer fit the tightly sized vector.
        g_GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_GL.glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.data());
        return s;
    }
    // Pixels within 1 per channel of `colour` number `count`, within `slack`.
    static void ExpectPixelCount(uint32_t colour, int count, int slack) {
        const SImage image = ReadBack();
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Channel c is byte c of the colour, lowest first, which puts red in bits 0 to 7.
                // Alpha is compared as well, and a pixel counts only if all four channels match.
                bool near = true;
                for (int c = 0; c < 4; ++c)
                    near = near && std::abs(int(image.At(x, y)[c]) - int((colour >> (8 * c)) & 0xFF)) <= 1;
                n += near;
            }
        EXPECT_NEAR(n, count, slack);
    }
    static bool AllZero(const std::vector<uint8_t>& v) {
        return std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == 0; });
    }

    CSprite m_drawer;  // a sprite without page entries or dictionary
    std::vector<std::unique_ptr<Vector_Shape>> m_shapes;
    std::vector<std::unique_ptr<CSprite>> m_vectorSprites;
};

// Random simple polygons, solid red on black: pixels farther than the
// feather from every edge are exactly inside or outside; with feathering the
// border is soft only within a pixel and a half of the edge.
class VectorPolygons : public VectorDrawGL, public testing::WithParamInterface<std::tuple<bool, bool>> {};

// Runs four polygons for each combination of cached and feathered. Pixels marked '?' lie too near
// an edge to be judged, so they are only counted when partly covered.
TEST_P(VectorPolygons, CoverageMatchesThePythonRasterisation) {
    const auto [cached, feathered] = GetParam();
    if (!cached) g_VectorShapeLRUSizeLimit = 0;
    // The seed depends on feathering alone, so the cached and the immediate run with the same
    // feathering draw the same polygons.
    std::mt19937 rng(feathered ? 1234 : 99);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
        const std::vector<Vector_Point> polygon = kvtest::RandomPolygon(rng, 32, 32, 6, 28, 5 + 3 * round);
        // The triangles cover the polygon exactly.
        const std::vector<uint16_t> triangles = kvtest::Triangulate(polygon);
        // Both sides use the same SignedArea2, so its scale cancels out. Taking the absolute value
        // per triangle means overlapping or stray triangles enlarge the sum instead of cancelling,
        // and the 0.1 % tolerance absorbs rounding.
        double area = 0;
        for (size_t t = 0; t < triangles.size(); t += 3)
            area += std::abs(
                kvtest::SignedArea2({polygon[triangles[t]], polygon[triangles[t + 1]], polygon[triangles[t + 2]]}));
        ASSERT_NEAR(area, std::abs(kvtest::SignedArea2(polygon)), 1e-3 * area);
        Vector_Shape* shape = Keep(kvtest::SolidPolygonShape(polygon, kvtest::kRed));
        const float w = feathered ? VectorFeatherWidth(Identity(), 1) : 1;
        EXPECT_FLOAT_EQ(w, 1.0f);  // one pixel per unit in the fixture's view
        DrawShape(shape, Identity(), feathered, w);
        const SImage image = ReadBack();
        const std::vector<std::string> expected = Rasterise(polygon, kWidth, kHeight, 1.5f);
        // Rasterise records a failed script without stopping, so the row count is asserted before
        // the rows are indexed.
        ASSERT_EQ(expected.size(), size_t(kHeight));
        int wrong = 0, soft = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Alpha is dropped here. Red is the low byte, so full coverage reads 0x0000FF and
                // the cleared background reads 0.
                const uint32_t p = image.Pixel(x, y) & 0xFFFFFFu;
                const char e = expected[size_t(y)][size_t(x)];
                if ((e == 'I' && p != 0x0000FFu) || (e == 'O' && p != 0)) {
                    ++wrong;
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << e << ": " << std::hex << p;
                }
                if (e == '?' && (p & 0xFF) != 0 && (p & 0xFF) != 0xFF) ++soft;
            }
        EXPECT_EQ(wrong, 0);
        // Without feathering even the border pixels must be fully on or fully off, so a single
        // blended one fails. With it, more than 8 partly red pixels are asked for, as proof that
        // the soft edge was drawn at all.
        if (feathered)
            EXPECT_GT(soft, 8);
        else
            EXPECT_EQ(soft, 0);
        // Keep holds the earlier shapes alive and each round draws a new one, so the cache grows
        // by one per round: three entries after round 2. With the budget at 0 it must stay empty.
        EXPECT_EQ(g_VectorShapeLRUNumEntries, cached ? round + 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(CacheAndFeather, VectorPolygons, testing::Combine(testing::Bool(), testing::Bool()));

TEST_F(VectorDrawGL, CachedAndImmediateDrawingGiveTheSamePixels) {
    std::mt19937 rng(7);
    const std::vector<Vector_Point> polygon = kvtest::RandomPolygon(rng, 16, 16, 4, 14, 9);
    ShapeBuilder b;
    // Fill and outline share one sub-shape, so both styles go through the same draw. The outline
    // is a 30 x 2 strip given directly as two triangles, 0 1 2 and 0 2 3.
    SubShapeSpec s = kvtest::PolygonFill(polygon, b.Solid(0xFF20C040u));
    s.lineStyle = b.Line(0xFFFF8000u);
    s.lineVertices = {{0, 0}, {30, 0}, {30, 2}, {0, 2}};
    s.lineTriangles = {0, 1, 2, 0, 2, 3};
    b.Sub(s);
    Vector_Shape* shape = Keep(b.Build());
    const vxMatrix m = ScaleTranslate(1.5f, 5, 7);
    // A multiplier of 256 leaves a channel unscaled, so 200 is about 0.78. Together with the
    // negative addend and the partly transparent colour, a step missed in one drawing would show
    // as a pixel difference.
    const int32_t mult[4] = {200, 256, 128, 256}, add[4] = {10, -30, 0, 0};
    // Both draws go through this one lambda, so the shape, matrix, feather width and colours are
    // the same and only the budget changes between them.
    const auto draw = [&] {
        return m_drawer.DrawVectorShape(shape, m, 0.7f, true, false, nullptr, 0xC0FFFFFFu, mult, add, nullptr, 0, 0);
    };
    // With feathering on, the submitted triangles come from the larger antialiased vertex count,
    // which includes the feather around the edges.
    EXPECT_EQ(draw(), int(shape->m_numAAVerts / 3));
    ASSERT_EQ(g_VectorShapeLRUNumEntries, 1);
    const SImage cached = ReadBack();
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
    g_VectorShapeLRUSizeLimit = 0;
    EXPECT_EQ(draw(), int(shape->m_numAAVerts / 3));
    CompareImages(ReadBack(), cached, 1, true);
}

TEST_F(VectorDrawGL, CacheEntriesByFeatherWidthLayoutAndColourTransform) {
    Vector_Shape* shape = Keep(kvtest::SolidPolygonShape({{0, 0}, {8, 0}, {0, 8}}, kvtest::kWhite));
    DrawShape(shape, Identity(), true, 1.0f);
    DrawShape(shape, Identity(), true, 1.2f);  // within 1.25 of 1.0: reused
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 1);
    // 1.3 is more than 1.25 times 1.0, so the first buffer is not reused and a second one is made.
    DrawShape(shape, Identity(), true, 1.3f);
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 2);
    DrawShape(shape, Identity(), false);  // width 0
    DrawShape(shape, Identity(), false);
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 3);
    // The table groups entries by colour transform. The three buffers so far differ only in
    // feathering, so they share one group.
    EXPECT_EQ(shape->m_pCacheTable->GetCount(), 1);
    DrawShape(shape, Identity(), false, 1, 0x80FFFFFFu);  // another colour transform: another group
    EXPECT_EQ(shape->m_pCacheTable->GetCount(), 2);
    // Three vertices of 16 bytes without feathering are 48, and the two feathered buffers of 3 + 3
    // * 6 vertices are 672. The second colour adds another 48, and the four entries add 72 each,
    // or 288, for a total of 1056.
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 3 * 16 + (3 + 3 * 6) * 16 * 2 + 3 * 16 + 4 * 72);
    // Clearing the sprite's shapes detaches the entries; they stay counted.
    m_shapes.clear();
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 4);
    // A budget too small for a new buffer: drawn immediately, nothing kept.
    ClearVectorShapeLRU();
    // The triangle would need 3 * 16 bytes plus 72 for its entry, 120 in all, which is over the
    // budget of 100.
    g_VectorShapeLRUSizeLimit = 100;
    Vector_Shape* other = Keep(kvtest::SolidPolygonShape({{0, 0}, {8, 0}, {0, 8}}, kvtest::kWhite));
    EXPECT_EQ(DrawShape(other, Identity()), 1);
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 0);
    // 28 pixel centres lie strictly inside the triangle. Another 8 lie exactly on its slanted
    // edge, where either result is acceptable, hence the slack of 8.
    ExpectPixelCount(kvtest::kWhite, 8 * 7 / 2, 8);
}

TEST_F(VectorDrawGL, LinearGradientTextureAcrossTheShape) {
    // A 256 x 1 ramp of red; the gradient square spans x 0..64.
    const int ramp = Page(256, 1, [](int x, int) { return 0xFF000000u | uint32_t(x); });
    Texture* texture = GR_Texture_Get(ramp, false, false, false, true)->texture;
    vxMatrix g = Identity();
    // Maps x 0..64 onto the gradient square -16384..16384 at 512 units per pixel: x = 16 becomes
    // 8192 - 16384 = -8192.
    g.m[0] = g.m[5] = 32768.0f / 64;
    g.m[12] = g.m[13] = -16384;
    ShapeBuilder b;
    b.Sub(kvtest::PolygonFill({{0, 0}, {64, 0}, {64, 8}, {0, 8}}, b.Gradient(0, -1, g, texture)));
    Vector_Shape* shape = Keep(b.Build());
    CSprite* sprite = VectorSprite({}, 64, 8);
    vxMatrix fill = Identity();
    // Takes the gradient square on to texture coordinates 0..1: -8192 / 32768 + 0.5 = 0.25, a
    // quarter of the way along the ramp.
    fill.m[0] = fill.m[5] = 1.0f / 32768;
    fill.m[12] = fill.m[13] = 0.5f;
    sprite->DrawVectorShape(shape, Identity(), 1, false, false, &fill, 0xFFFFFFFFu, kIdentityMult, kNoAdd, nullptr, 0,
                            0);
    const SImage image = ReadBack();
    for (int x : {2, 16, 32, 48, 61}) {
        SCOPED_TRACE(x);
        // Pixel x is sampled at its centre, (x + 0.5) / 64 of a 256 texel ramp, which is 4x + 2:
        // pixel 16 should read about 66. The tolerance of 3 leaves room for filtering and
        // rounding.
        EXPECT_NEAR(int(image.Pixel(x, 4) & 0xFF), (x * 4 + 2), 3);
    }
    // Gradients clamp.
    EXPECT_EQ(g_States.GetSamplerState(0, eSamp_AddressU), 1u);
}

TEST_F(VectorDrawGL, BitmapFillsRepeatOrClamp) {
    // A 2 x 2 bitmap, one texel per 8 pixels: red, green over blue, white.
    const int id = Page(2, 2, [](int x, int y) {
        static const uint32_t c[4] = {kvtest::kRed, kvtest::kGreen, kvtest::kBlue, kvtest::kWhite};
        return c[y * 2 + x];
    });
    // Exact colours need unfiltered texels. Pixel 4 samples at 4.5 / 8 = 0.5625 of a texel, just
    // off the texel's centre, so blending would mix in the neighbour.
    g_States.SetSamplerState(0, eSamp_MagFilter, 0);
    g_States.SetSamplerState(0, eSamp_MinFilter, 0);
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
        auto* bitmap = new SWF_Bitmap;
        bitmap->m_type = SWF_ITEM_BITMAP;
        bitmap->m_id = 5;
        bitmap->m_pTexture = GR_Texture_Get(id, false, false, false, true)->texture;
        ShapeBuilder b;
        // Shape units are pixels here: the matrix maps them to texels.
        b.Sub(kvtest::PolygonFill({{0, 0}, {32, 0}, {32, 16}, {0, 16}},
                                  b.Bitmap(kind, 0, ScaleTranslate(1.0f / 8, 0, 0))));
        SWF_ShapeItem* item = ShapeItem(9, b);
        CSprite* sprite = SWFSprite({bitmap, item}, {});
        sprite->DrawDictionaryItem(item, Identity(), 1, false, false, nullptr, 0xFFFFFFFFu, kIdentityMult, kNoAdd,
                                   nullptr, 0, 0);
        const SImage image = ReadBack();
        EXPECT_EQ(image.Pixel(4, 4), kvtest::kRed);
        EXPECT_EQ(image.Pixel(12, 4), kvtest::kGreen);
        EXPECT_EQ(image.Pixel(4, 12), kvtest::kBlue);
        // Pixel 20 falls at texel 20.5 / 8 = 2.56, past the bitmap's two columns. Kind 0 wraps it
        // to column 0, red; kind 1 holds it at column 1, green. Pixel 28 falls at 3.56 and gives
        // column 1 either way, so white is expected for both kinds.
        EXPECT_EQ(image.Pixel(20, 4), kind == 0 ? kvtest::kRed : kvtest::kGreen);
        EXPECT_EQ(image.Pixel(28, 12), kvtest::kWhite);
        EXPECT_EQ(image.Pixel(40, 4), kvtest::kBlack);
    }
}

TEST_F(VectorDrawGL, SWFClipMasksClipUpToTheirDepthAndLeaveTheStencilAsFound) {
    // Item 0 masks the left half (clip depth 2); item 1, a full red square at
    // depth 2, is clipped; item 2, green at depth 3, is not. A mask still
    // open at the end (clip depth 9) is closed too.
    CSprite* sprite =
        SWFSprite({RectItem(1, 0, 0, 32, 64, kvtest::kWhite), RectItem(2, 0, 0, 64, 64, kvtest::kRed),
                   RectItem(3, 48, 48, 64, 64, kvtest::kGreen), RectItem(4, 0, 0, 16, 16, kvtest::kWhite)},
                  {Object(0, 1, 2), Object(1, 2, 0), Object(2, 3, 0), Object(3, 4, 9)});
    // Unusual stencil values are set on purpose: if drawing put back defaults instead of the
    // caller's states, the comparison at the end would fail.
    g_States.SetRenderState(eRS_StencilRef, 5);
    g_States.SetRenderState(eRS_StencilFunc, 6);
    const uint32_t before[6] = {
        g_States.GetRenderState(eRS_StencilRef),       g_States.GetRenderState(eRS_StencilEnable),
        g_States.GetRenderState(eRS_StencilFunc),      g_States.GetRenderState(eRS_StencilPass),
        g_States.GetRenderState(eRS_ColorWriteEnable), g_States.GetRenderState(eRS_ZWriteEnable)};
    for (bool cached : {true, false}) {
        SCOPED_TRACE(cached);
        g_VectorShapeLRUSizeLimit = cached ? 33554432 : 0;
        Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
        sprite->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        // No white is expected anywhere, since masks write only to the stencil. The last mask
        // covers the top left 16 x 16 pixels, which must stay red.
        SImage expected(kWidth, kHeight, kvtest::kBlack);
        expected.FillRect(0, 0, 32, 64, kvtest::kRed);
        expected.FillRect(48, 48, 64, 64, kvtest::kGreen);
        ExpectImage(expected);
        EXPECT_TRUE(AllZero(Stencil()));
        const uint32_t after[6] = {
            g_States.GetRenderState(eRS_StencilRef),       g_States.GetRenderState(eRS_StencilEnable),
            g_States.GetRenderState(eRS_StencilFunc),      g_States.GetRenderState(eRS_StencilPass),
            g_States.GetRenderState(eRS_ColorWriteEnable), g_States.GetRenderState(eRS_ZWriteEnable)};
        EXPECT_TRUE(std::equal(before, before + 6, after));
    }
}

TEST_F(VectorDrawGL, DrawShapeKeepsMasksAcrossCallsAndCapsThem) {
    CSprite* sprite =
        SWFSprite({RectItem(1, 0, 0, 32, 64, kvtest::kWhite), RectItem(2, 0, 0, 64, 64, kvtest::kRed)}, {});
    const uint32_t enable = g_States.GetRenderState(eRS_StencilEnable);
    // The calls with -1 and -2 bracket a sequence of shapes: the first saves the render states,
    // the second closes open masks and restores them. In between, the first argument is the item's
    // id, followed by its depth and clip depth.
    sprite->DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    sprite->DrawShape(1, 1, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    sprite->DrawShape(2, 2, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    // The mask clips up to depth 5 and the red square is at depth 2, so the mask must remain open
    // after that call and until the closing one.
    EXPECT_EQ(g_numActiveMaskObjects, 1);
    sprite->DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    EXPECT_EQ(g_numActiveMaskObjects, 0);
    // Multipliers of 255 draw full red as 254.
    SImage expected(kWidth, kHeight, kvtest::kBlack);
    expected.FillRect(0, 0, 32, 64, kvtest::kRed);
    ExpectImage(expected, 1);
    EXPECT_TRUE(AllZero(Stencil()));
    EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), enable);
    // An end with no open masks only puts the saved states back.
    g_States.SetRenderState(eRS_StencilEnable, 1);
    g_States.SetRenderState(eRS_ColorWriteEnable, 0);
    sprite->DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), enable);
    // 15 is the mask with all four colour channels enabled.
    EXPECT_EQ(g_States.GetRenderState(eRS_ColorWriteEnable), 15u);

    // Beyond 256 open masks a mask is drawn as a plain shape.
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
    sprite->DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    // A clip depth of 1000 lies far beyond the depth 1 of each new mask, so no mask is closed by
    // the next one and the count climbs to the limit.
    for (int i = 0; i < kMaxActiveMaskObjects; ++i) sprite->DrawShape(1, 1, 1000, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    EXPECT_EQ(g_numActiveMaskObjects, kMaxActiveMaskObjects);
    sprite->DrawShape(1, 1, 1000, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    EXPECT_EQ(g_numActiveMaskObjects, kMaxActiveMaskObjects);
    sprite->DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    EXPECT_TRUE(AllZero(Stencil()));
    // Only the 257th drew colour: white over the left half.
    ExpectPixelCount(kvtest::kWhite, 32 * 64, 0);
}

TEST_F(VectorDrawGL, VectorFramesDrawThroughTheSpriteAtTheirPosition) {
    std::vector<std::unique_ptr<Vector_Shape>> shapes;
    shapes.push_back(kvtest::SolidPolygonShape({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, kvtest::kRed));
    shapes.push_back(kvtest::SolidPolygonShape({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, kvtest::kGreen));
    CSprite* sprite = VectorSprite(std::move(shapes), 10, 10);
    sprite->m_xOrigin = 5, sprite->m_yOrigin = 5;
    // The frame is truncated to 2 and wrapped to 0. The origin scales with the sprite, so x runs
    // from 20 - 5 * 2 = 10 to 30, while y is unscaled and runs from 15 to 25.
    sprite->Draw(2.5f, 20, 20, 2, 1, 0, 0xFFFFFF, 1);  // frame 0 (mod 2), twice as wide
    sprite->Draw(1, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
    sprite->DrawPart(0, 0, 0, 10, 10, 0, 0, 1, 1, 0xFFFFFF, 1);  // draws nothing for vector sprites
    SImage expected(kWidth, kHeight, kvtest::kBlack);
    expected.FillRect(10, 15, 30, 25, kvtest::kRed);
    expected.FillRect(45, 45, 49, 49, kvtest::kGreen);
    ExpectImage(expected);
    // The second frame's draw reuses its buffer.
    sprite->Draw(1, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
    // One buffer per frame's shape; the repeated draw must not add a third.
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 2);
}

TEST_F(VectorDrawGL, PageEntryFillsAndAMissingPageEndingTheStyleGroup) {
    // Page entries of a 16 x 4 page: red, green, blue, white blocks of 4 x 4;
    // entry 3 names a page that does not exist.
    std::vector<VXTPageEntry> entries = FourColourFrames();
    entries[3].texturePage = 9999;
    CSprite* pages = Sprite(4, 4, entries);
    pages->m_numTPE = 4;
    g_States.SetSamplerState(0, eSamp_MagFilter, 0);
    g_States.SetSamplerState(0, eSamp_MinFilter, 0);
    // The gradient square of shape x 0..16 onto entry 2; the bitmap (4
    // texels over 16 pixels) onto entry 1.
    const vxMatrix g = ScaleTranslate(32768.0f / 16, -16384, -16384);
    auto* bitmap = new SWF_Bitmap;
    bitmap->m_type = SWF_ITEM_BITMAP;
    bitmap->m_tpe = 1;
    pages->m_numSWFItems = 1;
    pages->m_ppSWFItems = new SWF_DictionaryItem* [1] { bitmap };
    ShapeBuilder b;
    b.Sub(kvtest::PolygonFill({{0, 0}, {16, 0}, {16, 16}, {0, 16}}, b.Gradient(0, 2, g, nullptr)));
    // The matrix maps x 20..36 to 0.25 * 20 - 5 = 0 up to 4, the four texels of the green entry.
    b.Sub(kvtest::PolygonFill({{20, 0}, {36, 0}, {36, 16}, {20, 16}}, b.Bitmap(1, 0, ScaleTranslate(0.25f, -5, 0))));
    b.NewGroup();
    // This fill uses entry 3, whose page is missing, which ends the group. The solid white square
    // after it in the same group is therefore not drawn either, although it needs no texture.
    b.Sub(kvtest::PolygonFill({{0, 20}, {16, 20}, {16, 36}, {0, 36}}, b.Gradient(0, 3, g, nullptr)));
    b.Sub(kvtest::PolygonFill({{20, 20}, {36, 20}, {36, 36}, {20, 36}}, b.Solid(kvtest::kWhite)));
    b.NewGroup();
    b.Sub(kvtest::PolygonFill({{40, 20}, {56, 20}, {56, 36}, {40, 36}}, b.Solid(kvtest::kWhite)));
    Vector_Shape* shape = Keep(b.Build());
    const vxMatrix fill = ScaleTranslate(1.0f / 32768, 0.5f, 0.5f);
    pages->DrawVectorShape(shape, Identity(), 1, false, false, &fill, 0xFFFFFFFFu, kIdentityMult, kNoAdd, nullptr, 0,
                           0);
    SImage expected(kWidth, kHeight, kvtest::kBlack);
    expected.FillRect(0, 0, 16, 16, kvtest::kBlue);
    expected.FillRect(20, 0, 36, 16, kvtest::kGreen);
    expected.FillRect(40, 20, 56, 36, kvtest::kWhite);  // the group after the one the missing page ended
    ExpectImage(expected);
    // Releases the dictionary that was attached to this sprite by hand above.
    pages->ClearSWFData();
}

TEST_F(VectorDrawGL, VerticalTilingDrawsOneColumnAtX) {
    std::vector<std::unique_ptr<Vector_Shape>> shapes;
    shapes.push_back(kvtest::SolidPolygonShape({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, kvtest::kRed));
    CSprite* sprite = VectorSprite(std::move(shapes), 10, 10);
    sprite->m_xOrigin = 5, sprite->m_yOrigin = 5;
    // Only the vertical flag is set. The column spans x 20 - 5 = 15 to 25. Tiles start at 7 - 5 =
    // 2 and repeat every 10 pixels both ways, so the one from -8 to 2 covers the top rows.
    sprite->DrawTiled(0, 20, 7, 1, 1, false, true, 0, 0, 64, 64, 0xFFFFFF, 1);
    SImage expected(kWidth, kHeight, kvtest::kBlack);
    expected.FillRect(15, 0, 25, 64, kvtest::kRed);
    ExpectImage(expected);
}

// Streams as the tool writes them, read by the sprite's readers and drawn
// through CSprite::Draw.
TEST_F(VectorDrawGL, StreamsWrittenByTheToolDrawThroughTheSprite) {
    // SWF: a mask over the left half clips a red square; a green outline
    // band one pixel wide around a small square is not clipped.
    const auto twips = [](std::vector<kvpack::VPoint> p) {
        // The points are taken by value, so scaling them to twentieths of a pixel leaves the
        // caller's list unchanged.
        for (kvpack::VPoint& q : p) q.x *= 20, q.y *= 20;
        return p;
    };
    const auto item = [&](int id, std::vector<kvpack::VPoint> polygon, uint32_t colour, int line) {
        kvpack::VItem it;
        it.id = id;
        kvpack::VStyleGroup g;
        kvpack::VFill fill;
        fill.colour = colour;
        g.fills.push_back(fill);
        g.lineColours.push_back(kvtest::kGreen);
        // A negative line index means fill 0 and no outline; otherwise the fill is -1 and only the
        // outline is drawn. Its width of 40 units is two pixels, one on each side of the edge.
        g.subShapes.push_back(kvpack::PolygonSubShape(twips(polygon), line < 0 ? 0 : -1, line, 40));
        it.shape.groups.push_back(g);
        return it;
    };
    kvpack::SWFStream swf;
    swf.items = {item(1, {{0, 0}, {32, 0}, {32, 64}, {0, 64}}, kvtest::kWhite, -1),
                 item(2, {{0, 0}, {64, 0}, {64, 64}, {0, 64}}, kvtest::kRed, -1),
                 item(3, {{44, 44}, {60, 44}, {60, 60}, {44, 60}}, kvtest::kWhite, 0)};
    swf.bounds = {0, 64 * 20, 0, 64 * 20};
    kvpack::VFrame frame;
    kvpack::VObject mask, red, outline;
    // The mask clips up to depth 2, which includes the red square at depth 2 but not the outline
    // at depth 3.
    mask.index = 0, mask.depth = 1, mask.clipDepth = 2;
    red.index = 1, red.depth = 2;
    outline.index = 2, outline.depth = 3;
    frame.objects = {mask, red, outline};
    swf.frames = {frame};
    const std::vector<uint8_t> swfBytes = kvpack::WriteSWFStream(swf);
    auto& swfSprite = m_vectorSprites.emplace_back(std::make_unique<CSprite>());
    ASSERT_TRUE(swfSprite->BuildSWFData(swfBytes.data(), swfBytes.size(), 0, 0));
    swfSprite->m_type = SPRITE_TYPE_SWF;
    swfSprite->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    SImage expected(kWidth, kHeight, kvtest::kBlack);
    expected.FillRect(0, 0, 32, 64, kvtest::kRed);
    expected.FillRect(43, 43, 61, 61, kvtest::kGreen);  // the band, one pixel each side of the edge
    // The outline follows the edge at 44, so the band covers 43 to 45 and the inside from 45 to 59
    // must stay black, because this item has no fill.
    expected.FillRect(45, 45, 59, 59, kvtest::kBlack);
    ExpectImage(expected);
    EXPECT_TRUE(AllZero(Stencil()));

    // Vector stream, version 4: frame 1 is a random polygon, feathered.
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
    std::mt19937 rng(31);
    const std::vector<Vector_Point> polygon = kvtest::RandomPolygon(rng, 32, 32, 8, 26, 11);
    std::vector<kvpack::VPoint> points;
    for (const Vector_Point& p : polygon) points.push_back({p.x, p.y});
    kvpack::VectorStream vec;
    // The frame table is reversed on purpose: frame 0 must come out red from shape 1, which fails
    // if frames were taken as shape numbers directly.
    vec.frameShapes = {1, 0};
    for (uint32_t colour : {kvtest::kGreen, kvtest::kRed}) {
        kvpack::VShape shape;
        shape.bounds = {0, 64, 0, 64};
        kvpack::VStyleGroup g;
        kvpack::VFill fill;
        fill.colour = colour;
        g.fills.push_back(fill);
        g.subShapes.push_back(kvpack::PolygonSubShape(points, 0, -1, 0));
        shape.groups.push_back(g);
        vec.shapes.push_back(shape);
    }
    const std::vector<uint8_t> vecBytes = kvpack::WriteVectorStream(vec);
    // This emplace_back may move the vector's storage and end the life of the swfSprite reference,
    // which is not used after this point.
    auto& vecSprite = m_vectorSprites.emplace_back(std::make_unique<CSprite>());
    ASSERT_TRUE(vecSprite->BuildVectorData(vecBytes.data(), vecBytes.size(), 0, 0, 4));
    vecSprite->m_type = SPRITE_TYPE_VECTOR;
    ASSERT_EQ(vecSprite->m_numFrames, 2);
    // CSprite::Draw has no feathering argument; this global turns it on for vector sprites.
    g_SVG_AA = true;
    vecSprite->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);  // frame 0 shows shape 1, red
    const SImage image = ReadBack();
    const std::vector<std::string> rows = Rasterise(polygon, kWidth, kHeight, 1.5f);
    int wrong = 0, soft = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = image.Pixel(x, y) & 0xFFFFFFu;
            const char e = rows[size_t(y)][size_t(x)];
            // The tool's offsets reach up to 4 pixels out at sharp corners,
            // where the feather is faint.
            wrong += (e == 'I' && p != 0x0000FFu) || (e == 'O' && (p & 0xFF) > 0x60);
            soft += e == '?' && p != 0 && p != 0x0000FFu;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(soft, 8);
}

}  // namespace
