// kvpack's vector art: polygons triangulated and feathered, SWF and vector
// sprites written into SPRT and loaded by the sprite table, .vxs files
// beside the data file, and the dump lines of both.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/draw/vector/vector_shapes.h"
#include "runtime/gfx/texture_table.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/dump.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"
#include "tools/kvpack/vector_writer.h"

using kvpack::VPoint;

namespace {

// Checks vector art from the geometry up to the loaded sprite. Triangles, offsets and outline
// bands are first measured numerically, with doubled signed areas whose sign gives the winding. A
// JSON manifest is then written to an image in memory, and the same bytes are read twice, by the
// sprite table and by kvpack's dump, so the writer is compared with two readers. The fixture sets
// up the texture and sprite tables that this load needs. Faulty manifests come last and must each
// give one problem.
double Area2(const VPoint& a, const VPoint& b, const VPoint& c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Shoelace sum, twice the signed area: the square (0,0), (10,0), (10,10), (0,10) gives 200, and
// -200 when listed backwards. The modulo closes the last edge back to the first point. Left
// doubled so that it compares directly with sums of Area2.
double PolygonArea2(const std::vector<VPoint>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) a += double(p[i].x) * p[(i + 1) % p.size()].y - double(p[(i + 1) % p.size()].x) * p[i].y;
    return a;
}

// Random polygons star-shaped around their centre (every angle between
// neighbours below half a turn, so simple), either winding.
std::vector<VPoint> RandomPolygon(std::mt19937& rng) {
    const int n = std::uniform_int_distribution<int>(3, 24)(rng);
    std::uniform_real_distribution<double> radius(4, 60), jitter(0, 0.2);
    std::vector<VPoint> p;
    for (int i = 0; i < n; ++i) {
        // The angle grows with i, which keeps the outline from crossing itself. Neighbours are at
        // most 1.2 steps apart: for a triangle 1.2 x 120 = 144 degrees, still below 180.
        const double a = (i + jitter(rng)) * 2 * M_PI / n, r = radius(rng);
        p.push_back(VPoint{float(100 + r * std::cos(a)), float(80 + r * std::sin(a))});
    }
    if (rng() & 1) std::reverse(p.begin(), p.end());
    return p;
}

TEST(VectorDataKvpack, PolygonsTriangulateAndFeatherOutwards) {
    // A fixed seed, so a failing polygon comes back on the next run with the same standard
    // library.
    std::mt19937 rng(7);
    std::vector<std::vector<VPoint>> polygons = {
        {{10, 0}, {20, 10}, {14, 10}, {14, 30}, {6, 30}, {6, 10}, {0, 10}},  // concave arrow
        {{0, 0}, {10, 0}, {20, 0}, {20, 10}, {0, 10}},                       // a straight corner
    };
    for (int i = 0; i < 200; ++i) polygons.push_back(RandomPolygon(rng));
    for (const std::vector<VPoint>& p : polygons) {
        const double area = PolygonArea2(p);
        // Near zero area the sign no longer tells the winding, and the checks below depend on it.
        if (std::fabs(area) < 1) continue;  // degenerate draws
        const std::vector<uint32_t> t = kvpack::TriangulatePolygon(p);
        // A simple polygon of n points splits into n - 2 triangles, straight corners included: the
        // five-point shape above must give three.
        ASSERT_EQ(t.size(), 3 * (p.size() - 2));
        double sum = 0;
        for (size_t k = 0; k < t.size(); k += 3) {
            ASSERT_TRUE(t[k] < p.size() && t[k + 1] < p.size() && t[k + 2] < p.size());
            const double a = Area2(p[t[k]], p[t[k + 1]], p[t[k + 2]]);
            // The product is positive when both wind the same way. Zero is allowed because a
            // straight corner may yield a flat triangle.
            EXPECT_GE(a * area, 0) << "every triangle winds as the polygon";
            sum += a;
        }
        // As no triangle winds backwards, areas cannot cancel out: one lying outside the polygon
        // or over another would push the sum past the total.
        EXPECT_NEAR(sum, area, 1e-3 * std::fabs(area) + 1e-3);
        // Each edge moves out by one unit at both ends (unless the corner's
        // offset was limited).
        const std::vector<VPoint> o = kvpack::OutwardOffsets(p);
        for (size_t i = 0; i < p.size(); ++i) {
            const VPoint& a = p[i];
            const VPoint& b = p[(i + 1) % p.size()];
            const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, l = std::hypot(dx, dy);
            // An edge without length has no normal, and the next line would divide by zero.
            if (l == 0) continue;
            // (dy, -dx) points out of a polygon of positive area: the edge (0,0) to (10,0) of a
            // square lying at y >= 0 gets (0, -1). The sign s turns it round for the other
            // winding.
            const double s = area > 0 ? 1 : -1, nx = s * dy / l, ny = -s * dx / l;
            // Outward: the midpoint moved along the normal leaves the polygon's side.
            for (size_t end : {i, (i + 1) % p.size()}) {
                // The offset's share along the normal is how far this edge moves. At a square
                // corner an offset such as (-1, -1) is 1.41 long yet moves both of its edges by
                // exactly 1.
                const double along = o[end].x * nx + o[end].y * ny;
                // Sharp corners need long offsets. One that was cut short moves its edges by less
                // than 1, so there only the direction is checked.
                if (std::hypot(o[end].x, o[end].y) < 3.99) EXPECT_NEAR(along, 1, 1e-3);
                else EXPECT_GT(along, 0);
            }
        }
    }
    EXPECT_TRUE(kvpack::TriangulatePolygon({{0, 0}, {1, 1}}).empty());
}

TEST(VectorDataKvpack, OutlinesAreBandsAroundTheBoundary) {
    const std::vector<VPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The last argument is the line width, half of it on either side of the boundary.
    const kvpack::VSubShape s = kvpack::PolygonSubShape(square, 0, 0, 2);
    // Two vertices a corner, outer then inner.
    ASSERT_EQ(s.lineVertices.size(), 8u);
    // Outer corners one unit out, inner corners one unit in.
    EXPECT_FLOAT_EQ(s.lineVertices[0].x, -1);
    EXPECT_FLOAT_EQ(s.lineVertices[0].y, -1);
    EXPECT_FLOAT_EQ(s.lineVertices[1].x, 1);
    EXPECT_FLOAT_EQ(s.lineVertices[1].y, 1);
    double band = 0;
    for (size_t k = 0; k < s.lineTriangles.size(); k += 3)
        band += std::fabs(Area2(s.lineVertices[s.lineTriangles[k]], s.lineVertices[s.lineTriangles[k + 1]],
                                s.lineVertices[s.lineTriangles[k + 2]]));
    // Area2 is doubled, hence the halving. The band lies between a 12 x 12 and an 8 x 8 square:
    // 144 - 64 = 80.
    EXPECT_NEAR(band / 2, 12 * 12 - 8 * 8, 1e-3);
    // The band has an outer and an inner boundary of four edges, and an edge takes two indices: 8
    // x 2 = 16. The fill has just the outer four, so 8.
    EXPECT_EQ(s.lineFeatherEdges.size(), 4u * 4);
    EXPECT_EQ(s.lineFeatherOffsets.size(), s.lineVertices.size());
    EXPECT_EQ(s.featherEdges.size(), 8u);
    EXPECT_EQ(s.featherOffsets.size(), 4u);
    // Runs: 0x85 is six set bits; a long run splits at 128.
    EXPECT_EQ(kvpack::EncodeMaskRuns({0xFC, 0x00}), (std::vector<uint8_t>{0x85, 0x09}));
    // The top bit is the value and the low seven bits the length less one, so a byte covers up to
    // 128 bits. 17 x 8 = 136 splits into 128 (0xFF) and 8 (0x87).
    EXPECT_EQ(kvpack::EncodeMaskRuns(std::vector<uint8_t>(17, 0xFF)), (std::vector<uint8_t>{0xFF, 0x87}));
}

// The tests find these sprites by position, 0 to 2, so a new one belongs at the end. spr_old
// leaves out "frames" and asks for no masks, to cover the defaults and the empty case.
const char* const kManifest = R"({"sprites": [
  {"name": "spr_star", "layout": 1, "origin": [2, 3], "vector": {"format": "vector", "version": 4,
    "shapes": [[{"points": [[0, 0], [30, 0], [30, 20], [0, 20]], "fill": 4278190335, "line": 4278255360, "line_width": 2}],
               [{"points": [[5, 0], [10, 10], [0, 10]], "fill": 4294967295}]],
    "frames": [1, 0, 1]}},
  {"name": "spr_anim", "layout": 3, "vector": {"format": "swf", "version": 6,
    "shapes": [[{"points": [[0, 0], [16, 0], [8, 12]], "gradient": {"kind": 1, "stops": [[0, 4278190335], [255, 16711680]]}}],
               [{"points": [[2, 2], [6, 2], [6, 6]], "line": 4278190080}]],
    "frames": [[0], [{"shape": 1, "clip_depth": 2}, 0]]}},
  {"name": "spr_old", "layout": 2, "collision": 0, "vector": {"format": "swf", "version": 4, "masks": 0,
    "shapes": [[{"points": [[0, 0], [8, 0], [0, 8]], "fill": 4278190335}]]}}
], "vxs_files": [{"path": "art/ship.vxs", "vector": {"format": "swf", "version": 8,
    "shapes": [[{"points": [[0, 0], [12, 6], [0, 12]], "fill": 4278255615}]], "frames": [[0], [0], [0]]}}]})";

class VectorDataGame : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
        Sprite_Init();
    }
    void TearDown() override {
        // Sprites go before the texture table, the reverse of the setup, since a gradient fill
        // holds a texture id.
        Sprite_Init();
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }
};

TEST_F(VectorDataGame, SpritesOfBothKindsLoadFromTheWrittenChunk) {
    const kvpack::Game game = kvtest::ReadTestManifest(kManifest, ".");
    std::vector<uint8_t> image = kvpack::WriteGame(game);
    const uint32_t at = kvtest::ChunkAt(image, "SPRT");
    ASSERT_NE(at, 0u);
    uint32_t size;
    // The chunk's length is stored in the four bytes before its data. It is copied out because
    // that address need not be aligned for a uint32_t.
    std::memcpy(&size, &image[at - 4], 4);
    ASSERT_TRUE(Sprite_Load(image.data() + at, size, image.data(), uint32_t(image.size())));
    ASSERT_EQ(Sprite_Number(), 3);

    const CSprite* star = Sprite_Data(0);
    EXPECT_EQ(star->m_type, SPRITE_TYPE_VECTOR);
    EXPECT_EQ(star->m_numFrames, 3);
    ASSERT_EQ(star->m_numShapes, 2);
    // Frames are indices into the shapes, so three frames share two shapes and the first frame
    // shows shape 1.
    EXPECT_EQ(star->m_pFrameShapes[0], 1);
    EXPECT_EQ(star->m_xOrigin, 2);
    const Vector_SubShape& square = star->m_ppShapes[0]->m_pStyleGroups[0].m_pSubShapes[0];
    EXPECT_EQ(square.m_numVertices, 4u);
    EXPECT_EQ(square.m_numTriangles, 2u);
    EXPECT_EQ(square.m_numLineTriangles, 8u);
    EXPECT_EQ(star->m_ppShapes[0]->m_numVerts, 3u * (2 + 8));
    // With feathering, every feather edge adds two triangles: 4 edges of the fill and 8 of the
    // outline, so 3 x (2 + 8 + 8 + 16) = 102 vertices against 30 without.
    EXPECT_EQ(star->m_ppShapes[0]->m_numAAVerts, 3u * (2 + 8 + 2 * 4 + 2 * 8));
    EXPECT_FALSE(star->m_ppShapes[0]->m_hasTexturedFill);
    // The art ends at 30 and half of the line width 2 lies outside it.
    EXPECT_EQ(star->m_bbox.right, 31) << "the box holds the outline";
    ASSERT_EQ(star->m_numMasks, 1);

    const CSprite* anim = Sprite_Data(1);
    EXPECT_EQ(anim->m_type, SPRITE_TYPE_SWF);
    EXPECT_EQ(anim->m_numFrames, 2);
    ASSERT_EQ(anim->m_numSWFItems, 2);
    ASSERT_EQ(anim->m_pSWFTimeline->m_pFrames[1].m_numObjects, 2);
    // Objects keep the manifest's order and get depths from 1, so a clip depth of 2 reaches the
    // second object, shape 0.
    EXPECT_EQ(anim->m_pSWFTimeline->m_pFrames[1].m_pObjects[0].m_clippingDepth, 2);
    EXPECT_EQ(anim->m_pSWFTimeline->m_pFrames[1].m_pObjects[0].m_index, 1);
    // The bounds stay in the manifest's units, while the vertices checked next are 20 times
    // larger.
    EXPECT_FLOAT_EQ(anim->m_pSWFTimeline->m_bounds.maxX, 16);
    const Vector_Shape& triangle = static_cast<const SWF_ShapeItem*>(anim->m_ppSWFItems[0])->m_shape;
    EXPECT_FLOAT_EQ(triangle.m_pStyleGroups[0].m_pSubShapes[0].m_pVertices[1].x, 16 * 20) << "SWF units";
    // The gradient spans the triangle: its corners map to the square's edges.
    auto* gradient = static_cast<const Vector_GradientFillStyleData*>(triangle.m_pStyleGroups[0].m_ppFillStyles[0]);
    ASSERT_EQ(gradient->m_type, VECTOR_FILL_GRADIENT);
    EXPECT_EQ(gradient->m_kind, 1);
    EXPECT_GE(gradient->m_textureID, 0) << "a radial gradient texture";
    const vxMatrix& m = gradient->m_matrix;
    // SWF gradients live on a square from -16384 to 16384. The triangle is 16 x 20 = 320 wide and
    // 12 x 20 = 240 high, so x is scaled by 32768 / 320 = 102.4 and then shifted by -16384.
    EXPECT_FLOAT_EQ(0 * m.at(0, 0) + m.at(3, 0), -16384);
    EXPECT_FLOAT_EQ(320 * m.at(0, 0) + m.at(3, 0), 16384);
    EXPECT_FLOAT_EQ(240 * m.at(1, 1) + m.at(3, 1), 16384);
    EXPECT_TRUE(triangle.m_hasTexturedFill);

    const CSprite* old = Sprite_Data(2);
    EXPECT_EQ(old->m_type, SPRITE_TYPE_SWF);
    EXPECT_EQ(old->m_numMasks, 0);
    // Without a "frames" list the sprite gets a single frame.
    EXPECT_EQ(old->m_pSWFTimeline->m_numFrames, 1);

    const std::string dump = kvpack::DumpImage(image);
    for (const char* line : {
             "  vector version 4 frames 3 (1,0,1) shapes 2\n",
             "    sub-shape 0 fill 0 line 0 vertices 4 colours 0 pairs 0 triangles 2 line vertices 8 line triangles 8 "
             "feather edges 4 offsets 4 line feather edges 8 offsets 8\n",
             "  swf version 6 jpeg tables 0 items 2\n",
             "    object 0 shape 1 item 1 depth 1 clip depth 2\n",
             "    object 1 shape 1 item 0 depth 2 clip depth 0\n",
             "      fill 0 gradient kind 1 stops 2\n",
             "  swf version 4 jpeg tables 0 items 1\n",
             "    sub-shape 0 fill 0 line -1 vertices 3 colours 0 pairs 0 triangles 1 line vertices 0 line triangles 0 "
             "feather edges 0 offsets 0 line feather edges 0 offsets 0\n",
         })
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    EXPECT_EQ(dump.find("error:"), std::string::npos) << dump;

    // The .vxs file beside the data file holds the SWF stream alone.
    ASSERT_EQ(game.sideFiles.size(), 1u);
    EXPECT_EQ(game.sideFiles[0].path, "art/ship.vxs");
    const std::vector<uint8_t>& vxs = game.sideFiles[0].bytes;
    CSprite ship;
    ASSERT_TRUE(ship.BuildSWFData(vxs.data(), vxs.size(), 0, 0));
    // No sprite header is read on this path, so the type is set by hand.
    ship.m_type = SPRITE_TYPE_SWF;
    EXPECT_EQ(ship.m_numFrames, 3);
    // kvpack --dump lists a .vxs file by its extension.
    char folder[] = "/tmp/kvvxsdumpXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Upper case on purpose: the extension must be recognised in either case.
    const std::string path = std::string(folder) + "/ship.VXS";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(vxs.data()), std::streamsize(vxs.size()));
    const std::string listing = kvtest::Shell(std::string(KV_BINARY_DIR) + "/tools/kvpack/kvpack --dump " + path);
    // 38 is the length of the expected line with its line break, so it has to be the first line
    // printed.
    EXPECT_EQ(listing.substr(0, 38), "  swf version 8 jpeg tables 0 items 1\n");
    // The shape runs from 0 to 12 both ways, and with both ends counted the mask is 13 x 13.
    EXPECT_NE(listing.find("  timeline frames 3 masks 1 (13x13)\n"), std::string::npos) << listing;
    // rmdir takes only an empty folder, so the file goes first.
    std::remove(path.c_str());
    rmdir(folder);
}

TEST(VectorDataKvpack, ArtTheStreamsCannotCarryIsAProblem) {
    const struct {
        const char* art;
        // A piece of the expected message, not the whole of it. With a single shape, frame index 1
        // is the first one out of range.
        const char* problem;
    } cases[] = {
        {R"({"format": "svg", "shapes": [[{"points": [[0,0],[1,0],[0,1]]}]]})", "\"format\""},
        {R"({"shapes": []})", "needs \"shapes\""},
        {R"({"shapes": [[{"points": [[0,0],[1,0]]}]]})", "not a simple polygon"},
        {R"({"shapes": [[{"points": [[0,0],[1,0],[0,1]]}]], "frames": [1]})", "names shape 1"},
        {R"({"format": "swf", "version": 9, "shapes": [[{"points": [[0,0],[1,0],[0,1]]}]]})", "SWF version"},
    };
    for (const auto& c : cases) {
        const std::string manifest = std::string(R"({"sprites": [{"name": "s", "vector": )") + c.art + "}]}";
        const std::vector<std::string> problems = kvtest::ManifestProblems(manifest);
        // Exactly one: a fault must not set off follow-up messages. The assertion also guards the
        // index below.
        ASSERT_EQ(problems.size(), 1u) << c.art;
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
    // The art here is well formed, so the one problem comes from the path that climbs out of the
    // folder.
    EXPECT_EQ(kvtest::ManifestProblems(R"({"vxs_files": [{"path": "../x.vxs", "vector": {"format": "swf",
        "shapes": [[{"points": [[0,0],[1,0],[0,1]]}]]}}]})").size(), 1u);
}

}  // namespace
