// SWF and vector streams written by kvpack's writers read back into the
// sprite's records, the streams' edge cases and the streams that must be
// refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_add.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/draw/vector/vector_data.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/save_and_game_folders.h"
#include "tools/kvpack/png_encode.h"
#include "tools/kvpack/vector_writer.h"

using namespace kvpack;

namespace {

// The corners run in order round the outline. Later numbers rest on these sizes: the square spans
// 0..40 by 0..30 and the arrow 0..20 by 0..30, so a mask over the square's inclusive box is 41 by
// 31 pixels.
const std::vector<VPoint> kSquare{{0, 0}, {40, 0}, {40, 30}, {0, 30}};
const std::vector<VPoint> kArrow{{10, 0}, {20, 10}, {14, 10}, {14, 30}, {6, 30}, {6, 10}, {0, 10}};

// A shape of two style groups: a solid filled and outlined square with
// vertex colours; a gradient arrow and a bitmap-filled square.
VShape TestShape(bool feathers, bool lineFeathers) {
    VShape shape;
    // The order is min x, max x, min y, max y, here 2 wider than the square on each side. The
    // automatic box, the sprite size and the cull radius of vector sprites are checked against
    // these numbers.
    shape.bounds = {-2, 42, -2, 32};
    VStyleGroup a;
    a.fills = {SolidFill(0xFF0000FF)};
    a.lineColours = {0xFF00FF00};
    // The first two numbers are indices into this group's own fills and line colours. The second
    // group passes -1 for the line and so has no outline.
    VSubShape square = PolygonSubShape(kSquare, 0, 0, 2);
    // Vertex colours are either absent or exactly one per vertex. The reader refuses a list that
    // is one short, so a change to the square's vertices has to resize this too.
    square.colours.assign(square.vertices.size(), 0x80112233);
    square.word0 = 7;
    // Index lists are flat: these four numbers are two pairs, and the reader's record counts 2,
    // not 4.
    square.indexPairs = {0, 1, 2, 3};
    a.subShapes.push_back(square);
    VStyleGroup b;
    VFill gradient = FillOfType(2);
    gradient.kind = 0;
    gradient.matrix = {2, 0, 5, 0, 2, 6};
    gradient.stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    VFill bitmap = FillOfType(3);
    bitmap.kind = 1;
    bitmap.bitmapId = 9;
    // Type 7 lies outside the known 1..3. It reads back as a null entry that keeps its place, so
    // the indices of the other fills hold, and the sub-shape using index 2 adds nothing to the
    // vertex totals.
    b.fills = {gradient, bitmap, FillOfType(7)};
    b.subShapes.push_back(PolygonSubShape(kArrow, 0, -1, 0));
    b.subShapes.push_back(PolygonSubShape(kSquare, 1, -1, 0));
    b.subShapes.push_back(PolygonSubShape(kSquare, 2, -1, 0));
    shape.groups = {a, b};
    for (VStyleGroup& g : shape.groups)
        for (VSubShape& s : g.subShapes) {
            // The comma keeps both clears under the one condition. Edges and offsets must go
            // together, since the reader refuses a stream whose offsets do not match.
            if (!feathers) s.featherEdges.clear(), s.featherOffsets.clear();
            if (!lineFeathers) s.lineFeatherEdges.clear(), s.lineFeatherOffsets.clear();
        }
    return shape;
}

std::vector<uint8_t> MaskRuns(int width, int height) {
    // Rasterises the arrow to packed rows of bits and then packs those into runs. The test that
    // decodes them rebuilds the same rows with MaskOfPolygons to compare against.
    return EncodeMaskRuns(MaskOfPolygons({kArrow}, 0, 0, width, height));
}

// An SWF stream of `version`: a bitmap (id 9), the shape (id 3), an empty
// item; two frames, the second with a clip mask; one run-length mask.
SWFStream TestSWF(int version) {
    SWFStream s;
    s.version = version;
    // Version 4 streams carry no version word. From 5 on, the top bit of the first word says that
    // one follows, and the remaining bits are the length of the shared JPEG tables.
    s.versionWord = version != 4;
    VItem bitmap;
    bitmap.type = 2;
    bitmap.id = 9;
    bitmap.bitmap.kind = 9;
    bitmap.bitmap.width = 2;
    bitmap.bitmap.height = 1;
    // Two pixels of four bytes each. Read as little-endian words they become the texels 0x04030201
    // and 0x08070605.
    bitmap.bitmap.data = {1, 2, 3, 4, 5, 6, 7, 8};
    VItem shape;
    shape.id = 3;
    // Sub-shape headers have room for fill feathers from version 5 and for line feathers from
    // version 6. Older streams must be given none, or the comparison after reading would expect
    // data that was not stored.
    shape.shape = TestShape(version >= 5, version >= 6);
    // SWF lengths are in twentieths of a pixel. The reader leaves shape bounds as they are stored,
    // so they compare equal to these scaled values, while the timeline's bounds come back divided:
    // 800 becomes 40.
    for (auto& v : shape.shape.bounds) v *= 20;
    VItem empty;
    empty.type = 5;
    empty.id = 4;
    s.items = {bitmap, shape, empty};
    s.header = 0x1234;
    s.bounds = {0, 800, 0, 600};
    // The mask size counts pixels of an inclusive box, so 0..40 by 0..30 gives 41 by 31. It also
    // becomes the sprite's size when the stream has masks.
    s.maskWidth = 41;
    s.maskHeight = 31;
    VObject object;
    // Index into the items, not an identifier: item 1 is the shape, whose identifier is 3.
    object.index = 1;
    object.depth = 2;
    object.mul = {256, 128, 64, 255};
    object.add = {-10, 0, 10, 255};
    object.bounds = {20, 400, 40, 500};
    object.matrix = {1, 0.5f, 100, -0.5f, 1, 200};
    VObject clip = object;
    // The clip is a copy of the object, so only its two depths differ. A clip depth above zero
    // tells it apart from the plain object in the same frame.
    clip.depth = 1;
    clip.clipDepth = 3;
    s.frames = {VFrame{{0, 800, 0, 600}, {object}}, VFrame{{20, 40, 60, 80}, {clip, object}}};
    s.masks = {MaskRuns(41, 31)};
    return s;
}

float Get(const vxMatrix& m, int row, int column) { return m.at(row, column); }

// The six numbers are stored as a, b, tx, c, d, ty. For {1, 0.5, 100, -0.5, 1, 200} the 0.5 lands
// in row 1 column 0, the -0.5 in row 0 column 1, and 100 and 200 in row 3. Translations are
// compared as written, with no division by 20.
void ExpectMatrix(const VMatrix& six, const vxMatrix& m) {
    // Rows (a, c, 0, 0), (b, d, 0, 0), (0, 0, 1, 0), (tx, ty, 0, 1).
    EXPECT_EQ(Get(m, 0, 0), six[0]);
    EXPECT_EQ(Get(m, 0, 1), six[3]);
    EXPECT_EQ(Get(m, 1, 0), six[1]);
    EXPECT_EQ(Get(m, 1, 1), six[4]);
    EXPECT_EQ(Get(m, 3, 0), six[2]);
    EXPECT_EQ(Get(m, 3, 1), six[5]);
    EXPECT_EQ(Get(m, 2, 2), 1);
    EXPECT_EQ(Get(m, 3, 3), 1);
}

// Works on whichever record type has x and y, so vertices and feather offsets share it. The values
// are compared exactly, because reading must not change them.
template <class T>
void ExpectPoints(const std::vector<VPoint>& want, uint32_t n, const T* got) {
    // A failed ASSERT leaves this helper before the loop can read past the shorter array. It does
    // not stop the calling test, which goes on to its next check.
    ASSERT_EQ(n, want.size());
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
    }
}

// `n` counts groups and `per` the indices in one, while `want` is flat: two triangles are n = 2,
// per = 3 and six numbers. The records hold 16-bit indices, so values are compared after the
// writer's 32-bit ones have been narrowed.
void ExpectIndices(const std::vector<uint32_t>& want, uint32_t n, int per, const uint16_t* got) {
    ASSERT_EQ(size_t(n) * per, want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]);
}

// The records equal what the writer was given.
void ExpectShape(const VShape& want, const Vector_Shape& got, bool swf) {
    EXPECT_EQ(got.m_bounds.minX, want.bounds[0]);
    EXPECT_EQ(got.m_bounds.maxX, want.bounds[1]);
    EXPECT_EQ(got.m_bounds.minY, want.bounds[2]);
    EXPECT_EQ(got.m_bounds.maxY, want.bounds[3]);
    ASSERT_EQ(got.m_numStyleGroups, want.groups.size());
    // Totals gathered while walking the groups, in triangles. `edges` adds the flat size of an
    // edge list, which is twice its number of edges, so each feather edge counts as two triangles.
    uint64_t triangles = 0, edges = 0;
    for (size_t g = 0; g < want.groups.size(); ++g) {
        const VStyleGroup& wg = want.groups[g];
        const Vector_StyleGroup& gg = got.m_pStyleGroups[g];
        ASSERT_EQ(gg.m_numFillStyles, wg.fills.size());
        for (size_t f = 0; f < wg.fills.size(); ++f) {
            const VFill& wf = wg.fills[f];
            const Vector_FillStyleData* gf = gg.m_ppFillStyles[f];
            // An unknown type must leave a null pointer, and the loop has to move on before the
            // record is read through it.
            if (wf.type < 1 || wf.type > 3) {
                EXPECT_EQ(gf, nullptr);
                continue;
            }
            ASSERT_NE(gf, nullptr);
            EXPECT_EQ(gf->m_type, wf.type);
            if (wf.type == 1) {
                // The casts follow the type checked just above; the base record alone does not
                // hold the colour, matrix or stops.
                EXPECT_EQ(static_cast<const Vector_SolidFillStyleData*>(gf)->m_colour, wf.colour);
            }
            if (wf.type == 2) {
                auto* gr = static_cast<const Vector_GradientFillStyleData*>(gf);
                EXPECT_EQ(gr->m_kind, wf.kind);
                ExpectMatrix(wf.matrix, gr->m_matrix);
                ASSERT_EQ(size_t(gr->m_numStops), wf.stops.size());
                for (size_t k = 0; k < wf.stops.size(); ++k) {
                    EXPECT_EQ(gr->m_pStops[k].ratio, wf.stops[k].first);
                    EXPECT_EQ(gr->m_pStops[k].colour, wf.stops[k].second);
                }
                EXPECT_EQ(gr->m_textureID >= 0, swf) << "only SWF streams make gradient textures";
            }
            if (wf.type == 3) {
                auto* bf = static_cast<const Vector_BitmapFillStyleData*>(gf);
                EXPECT_EQ(bf->m_kind, wf.kind);
                EXPECT_EQ(bf->m_bitmapID, wf.bitmapId);
                ExpectMatrix(wf.matrix, bf->m_matrix);
            }
        }
        ASSERT_EQ(gg.m_numLineColours, wg.lineColours.size());
        for (size_t l = 0; l < wg.lineColours.size(); ++l) EXPECT_EQ(gg.m_pLineColours[l], wg.lineColours[l]);
        ASSERT_EQ(gg.m_numSubShapes, wg.subShapes.size());
        for (size_t s = 0; s < wg.subShapes.size(); ++s) {
            const VSubShape& w = wg.subShapes[s];
            const Vector_SubShape& x = gg.m_pSubShapes[s];
            EXPECT_EQ(x.m_word0, w.word0);
            EXPECT_EQ(x.m_fillStyle, w.fill);
            EXPECT_EQ(x.m_lineStyle, w.line);
            ExpectPoints(w.vertices, x.m_numVertices, x.m_pVertices);
            ASSERT_EQ(x.m_numVertexColours, w.colours.size());
            for (size_t k = 0; k < w.colours.size(); ++k) EXPECT_EQ(x.m_pVertexColours[k], w.colours[k]);
            ExpectIndices(w.indexPairs, x.m_numIndexPairs, 2, x.m_pIndexPairs);
            ExpectIndices(w.triangles, x.m_numTriangles, 3, x.m_pTriangles);
            ExpectPoints(w.lineVertices, x.m_numLineVertices, x.m_pLineVertices);
            ExpectIndices(w.lineTriangles, x.m_numLineTriangles, 3, x.m_pLineTriangles);
            ExpectIndices(w.featherEdges, x.m_numFeatherEdges, 2, x.m_pFeatherEdges);
            ExpectPoints(w.featherOffsets, x.m_numFeatherOffsets, x.m_pFeatherOffsets);
            ExpectIndices(w.lineFeatherEdges, x.m_numLineFeatherEdges, 2, x.m_pLineFeatherEdges);
            ExpectPoints(w.lineFeatherOffsets, x.m_numLineFeatherOffsets, x.m_pLineFeatherOffsets);
            // Sub-shapes whose fill index is -1 or names a null style draw no fill triangles. The
            // tests are in this order so that the fill array is not indexed with a negative or too
            // large number.
            const bool fills = w.fill >= 0 && size_t(w.fill) < wg.fills.size() && wg.fills[size_t(w.fill)].type >= 1 &&
                               wg.fills[size_t(w.fill)].type <= 3 && !w.triangles.empty();
            if (fills) triangles += w.triangles.size() / 3, edges += w.featherEdges.size();
            if (w.line >= 0 && !w.lineTriangles.empty())
                triangles += w.lineTriangles.size() / 3, edges += w.lineFeatherEdges.size();
        }
    }
    // Three vertices per triangle, with no sharing. With feathering, every edge adds a quad of two
    // triangles: a square of 2 triangles and 4 edges needs 6 plain vertices and 3 * (2 + 8) = 30
    // feathered ones.
    EXPECT_EQ(got.m_numVerts, 3 * triangles);
    EXPECT_EQ(got.m_numAAVerts, 3 * (triangles + edges));
    EXPECT_TRUE(got.m_hasTexturedFill) << "a gradient without vertex colours and a bitmap fill";
    EXPECT_EQ(got.m_pCacheTable, nullptr);
}

// The pixels a texture holds (CPU side: no GL context here).
std::vector<uint32_t> Texels(int id) {
    // A missing surface gives an empty list, so a comparison with the expected texels fails
    // instead of reading through null.
    Texture* t = GR_Texture_Get_Surface(id);
    std::vector<uint32_t> out;
    if (!t) return out;
    out.resize(t->pixels.size() / 4);
    // The copy keeps byte order, so on a little-endian machine the first byte of a pixel (red) is
    // the lowest byte of its word and alpha the highest.
    std::memcpy(out.data(), t->pixels.data(), out.size() * 4);
    return out;
}

class VectorData : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        // The base fixture comes first and the texture table second; TearDown undoes them in
        // reverse.
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
    }
    void TearDown() override {
        // The sprite is a member and outlives TearDown, so it is cleared by hand while the texture
        // table its textures came from still exists.
        m_sprite.Clear();
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }
    bool ReadSWF(const std::vector<uint8_t>& bytes, VectorStreamFault* fault = nullptr) {
        m_bytes = bytes;  // exactly the stream, so a read past it is seen
        // The 3 and 4 are the origin, checked later as m_xOrigin and m_yOrigin and used in the
        // cull radius.
        const bool ok = m_sprite.BuildSWFData(m_bytes.data(), m_bytes.size(), 3, 4, fault);
        // The type is set here, after success alone, as the build call is being used without the
        // loader that would normally wrap it. LoadFromChunk, tested further down, needs no such
        // help.
        if (ok) m_sprite.m_type = SPRITE_TYPE_SWF;
        return ok;
    }
    bool ReadVector(const std::vector<uint8_t>& bytes, int version, VectorStreamFault* fault = nullptr) {
        m_bytes = bytes;
        // A vector stream does not hold its own version, unlike an SWF stream, so it comes in as
        // an argument. In a data file it is the first word ahead of the stream.
        const bool ok = m_sprite.BuildVectorData(m_bytes.data(), m_bytes.size(), 3, 4, version, fault);
        if (ok) m_sprite.m_type = SPRITE_TYPE_VECTOR;
        return ok;
    }
    CSprite m_sprite;
    std::vector<uint8_t> m_bytes;
};

TEST_F(VectorData, SWFStreamsOfEveryVersionReadBackAsWritten) {
    for (int version : {4, 5, 6, 7, 8}) {
        SCOPED_TRACE(version);
        const SWFStream s = TestSWF(version);
        ASSERT_TRUE(ReadSWF(WriteSWFStream(s)));
        ASSERT_EQ(m_sprite.m_numSWFItems, 3);
        auto* bitmap = static_cast<SWF_Bitmap*>(m_sprite.m_ppSWFItems[0]);
        EXPECT_EQ(bitmap->m_type, SWF_ITEM_BITMAP);
        EXPECT_EQ(bitmap->m_id, 9);
        // Version 8: six words, a page entry index and no texture; below, a
        // raw 2 x 1 image.
        EXPECT_EQ(bitmap->m_textureID >= 0, version < 8);
        EXPECT_EQ(bitmap->m_tpe, -1);
        if (version < 8) {
            EXPECT_EQ(Texels(bitmap->m_textureID), (std::vector<uint32_t>{0x04030201, 0x08070605}));
        }
        auto* shape = static_cast<SWF_ShapeItem*>(m_sprite.m_ppSWFItems[1]);
        EXPECT_EQ(shape->m_type, SWF_ITEM_SHAPE);
        EXPECT_EQ(shape->m_id, 3);
        ExpectShape(s.items[1].shape, shape->m_shape, true);
        // The bitmap fill found the earlier bitmap item.
        auto* fill = static_cast<Vector_BitmapFillStyleData*>(shape->m_shape.m_pStyleGroups[1].m_ppFillStyles[1]);
        // m_dictIndex is a position in the item list, not the identifier 9 that was looked up.
        EXPECT_EQ(fill->m_dictIndex, 0);
        EXPECT_EQ(m_sprite.m_ppSWFItems[2]->m_type, SWF_ITEM_EMPTY) << "an unknown type is an empty item";
        // The identifier 4 that was written is not kept for such an item.
        EXPECT_EQ(m_sprite.m_ppSWFItems[2]->m_id, 0);

        const SWF_Timeline* t = m_sprite.m_pSWFTimeline;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_header, 0x1234);
        EXPECT_FLOAT_EQ(t->m_bounds.maxX, 40);
        EXPECT_FLOAT_EQ(t->m_bounds.maxY, 30);
        ASSERT_EQ(t->m_numFrames, 2);
        ASSERT_EQ(t->m_pFrames[1].m_numObjects, 2);
        // Bounds of frames and objects are divided by 20 too: {20, 40, 60, 80} becomes 1..2 by
        // 3..4, and an object's 500 becomes 25.
        EXPECT_FLOAT_EQ(t->m_pFrames[1].m_bounds.minX, 1);
        EXPECT_FLOAT_EQ(t->m_pFrames[1].m_bounds.maxY, 4);
        const SWF_TimelineObject& clip = t->m_pFrames[1].m_pObjects[0];
        EXPECT_EQ(clip.m_clippingDepth, 3);
        EXPECT_EQ(clip.m_depth, 1);
        EXPECT_EQ(clip.m_index, 1);
        EXPECT_EQ(clip.m_colMul[2], 64);
        EXPECT_EQ(clip.m_colAdd[0], -10);
        EXPECT_FLOAT_EQ(clip.m_bounds.maxY, 25);
        ExpectMatrix(s.frames[1].objects[0].matrix, clip.m_matrix);

        // Not from the data file: box from the timeline, origin from the
        // arguments, precise masks decoded over that box.
        EXPECT_EQ(m_sprite.m_numFrames, 2);
        // The stream's mask size, 41 by 31, wins over the timeline's 40 by 30, which is used when
        // there are no masks.
        EXPECT_EQ(m_sprite.m_width, 41);
        EXPECT_EQ(m_sprite.m_height, 31);
        EXPECT_EQ(m_sprite.m_bbox.left, 0);
        EXPECT_EQ(m_sprite.m_bbox.right, 40);
        EXPECT_EQ(m_sprite.m_bbox.bottom, 30);
        EXPECT_EQ(m_sprite.m_xOrigin, 3);
        EXPECT_EQ(m_sprite.m_yOrigin, 4);
        EXPECT_EQ(m_sprite.m_colCheck, SPRITE_MASK_PRECISE);
        // Distance from the origin (3, 4) to the far corner (40, 30): the root of 37² + 26² = 2045
        // is 45.2, cut down to 45. Vector sprites round up instead.
        EXPECT_EQ(m_sprite.m_cullRadius, int(std::sqrt(37.0 * 37 + 26 * 26)));
        ASSERT_EQ(m_sprite.m_numMasks, 1);
        // Rows are packed to whole bytes, so 41 pixels take 6 bytes and the mask 6 * 31 = 186.
        const std::vector<uint8_t> rows = MaskOfPolygons({kArrow}, 0, 0, 41, 31);
        ASSERT_EQ(size_t(m_sprite.m_pMasks[0].size), rows.size());
        EXPECT_EQ(std::memcmp(m_sprite.m_pMasks[0].pMask, rows.data(), rows.size()), 0);
        // The sprite is used again for the next version and must start out empty.
        m_sprite.Clear();
    }
}

TEST_F(VectorData, VectorStreamsReadBackAsWritten) {
    VectorStream s;
    s.version = 5;
    s.shapes = {TestShape(true, true), TestShape(true, false)};
    // Chosen so that neither shape is the larger both ways: this one is 60 by 20, the other 44 by
    // 34.
    s.shapes[1].bounds = {10, 70, -5, 15};
    s.frameShapes = {1, 0, 1};
    ASSERT_TRUE(ReadVector(WriteVectorStream(s), 5));
    ASSERT_EQ(m_sprite.m_numShapes, 2);
    ExpectShape(s.shapes[0], *m_sprite.m_ppShapes[0], false);
    ExpectShape(s.shapes[1], *m_sprite.m_ppShapes[1], false);
    EXPECT_EQ(m_sprite.m_numFrames, 3);
    EXPECT_EQ(std::vector<int32_t>(m_sprite.m_pFrameShapes, m_sprite.m_pFrameShapes + 3), s.frameShapes);
    // No masks: the largest shape size, box the union, no precise collision.
    EXPECT_EQ(m_sprite.m_width, 60);
    EXPECT_EQ(m_sprite.m_height, 34);
    EXPECT_EQ(m_sprite.m_bbox.left, -2);
    EXPECT_EQ(m_sprite.m_bbox.top, -5);
    EXPECT_EQ(m_sprite.m_bbox.right, 70);
    EXPECT_EQ(m_sprite.m_bbox.bottom, 32);
    EXPECT_EQ(m_sprite.m_colCheck, SPRITE_MASK_BOX);
    // Cull radius: farthest corner of each shape, rounded up.
    EXPECT_EQ(m_sprite.m_cullRadius, int(std::ceil(std::hypot(70 - 3.0, 15 - 4.0))));
    tagVXRECT box;
    m_sprite.GetBoundingBoxImg(&box, 0);
    // Shape 0 would give 42, so the box follows the frame's shape index and not the frame number.
    EXPECT_EQ(box.right, 70) << "frame 0 draws shape 1";

    // Below version 4: one frame drawing shape 0, the shape at the first word.
    VectorStream old;
    old.version = 3;
    old.shapes = {TestShape(true, true)};
    old.maskWidth = 41;
    old.maskHeight = 31;
    // Two masks for one frame: the mask count is independent of the frame count.
    old.masks = {MaskRuns(41, 31), MaskRuns(41, 31)};
    m_sprite.Clear();
    ASSERT_TRUE(ReadVector(WriteVectorStream(old), 3));
    ASSERT_EQ(m_sprite.m_numShapes, 1);
    ASSERT_EQ(m_sprite.m_numFrames, 1);
    EXPECT_EQ(m_sprite.m_pFrameShapes[0], 0);
    ExpectShape(old.shapes[0], *m_sprite.m_ppShapes[0], false);
    EXPECT_EQ(m_sprite.m_numMasks, 2);
    EXPECT_EQ(m_sprite.m_width, 41);
}

TEST_F(VectorData, GradientsSampleAndMakeTheirTextures) {
    Vector_GradientFillStyleData g;
    // A, B and C at 0, 100 and 100.
    Vector_GradientStop stops[] = {{0, 0xFF0000FF}, {100, 0xFF00FF00}, {100, 0xFFFF0000}};
    g.m_pStops = stops;
    g.m_numStops = 3;
    const struct {
        // At 50, halfway between the first two stops, each stop's share is cut to a whole number
        // before adding: alpha is 127 + 127 = 0xFE and not 0xFF. At 100 the earlier of the two
        // equal stops wins, and from 101 on the last stop holds.
        int position;
        uint32_t colour;
    } cases[] = {
        {-5, 0xFF0000FF}, {0, 0xFF0000FF}, {50, 0xFE007F7F}, {100, 0xFF00FF00}, {101, 0xFFFF0000}, {300, 0xFFFF0000},
    };
    for (const auto& c : cases) EXPECT_EQ(CSprite::SampleGradient(&g, c.position), c.colour) << c.position;
    // With no stops, or no gradient at all, the sample is 0, fully transparent.
    g.m_numStops = 0;
    EXPECT_EQ(CSprite::SampleGradient(&g, 10), 0u);
    EXPECT_EQ(CSprite::SampleGradient(nullptr, 10), 0u);
    Vector_GradientStop late[] = {{40, 0xFF123456}};
    g.m_pStops = late;
    g.m_numStops = 1;
    EXPECT_EQ(CSprite::SampleGradient(&g, 10), 0xFF123456u) << "below the first stop";
    EXPECT_EQ(CSprite::SampleGradient(&g, 90), 0xFF123456u) << "past the last stop";

    g.m_pStops = stops;
    g.m_numStops = 3;
    for (int kind : {0, 1, 2}) {
        g.m_kind = kind;
        // Reset before each kind, so that -1 afterwards proves no texture was made and an earlier
        // kind's freed id is not mistaken for a new one.
        g.m_textureID = -1;
        m_sprite.SetupGradientTexture(&g);
        if (kind == 2) {
            EXPECT_EQ(g.m_textureID, -1) << "no texture for another kind";
            continue;
        }
        const std::vector<uint32_t> t = Texels(g.m_textureID);
        if (kind == 0) {
            // Kind 0 is a ramp of 256 texels, one for each gradient position from 0 to 255.
            ASSERT_EQ(t.size(), 256u);
            for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], CSprite::SampleGradient(&g, i));
        } else {
            // Kind 1 is a 64 by 64 image centred on texel (31, 31) with radius 31, so the position
            // is distance / 31 * 255. Corners lie beyond the radius and take the colour of
            // position 255.
            ASSERT_EQ(t.size(), 64u * 64);
            EXPECT_EQ(t[31 * 64 + 31], 0xFF0000FFu) << "the centre has the first stop";
            for (int corner : {0, 63, 63 * 64, 63 * 64 + 63}) EXPECT_EQ(t[corner], CSprite::SampleGradient(&g, 255));
            EXPECT_EQ(t[31 * 64 + 62], CSprite::SampleGradient(&g, int(31.0f / 31 * 255)));
        }
        GR_Texture_Free(g.m_textureID);
    }
    // The record points at arrays on this stack frame and at a texture already freed, so both
    // links are cut before it goes out of scope.
    g.m_textureID = -1;
    g.m_pStops = nullptr;
}

TEST_F(VectorData, BitmapFillsFindOnlyEarlierItemsOfTheirIdentifier) {
    // Takes an item position and returns the bitmap fill of that shape's second group. The item
    // must be a shape, as the cast is unchecked; the sprite is looked up at each call, so it
    // follows every new read.
    const auto fillOf = [&](int item) {
        auto* shape = static_cast<SWF_ShapeItem*>(m_sprite.m_ppSWFItems[item]);
        return static_cast<Vector_BitmapFillStyleData*>(shape->m_shape.m_pStyleGroups[1].m_ppFillStyles[1]);
    };
    // The first earlier item with the identifier, whatever its type; never
    // the shape itself.
    SWFStream first = TestSWF(8);
    // The items are now a shape with identifier 9, the bitmap with 9, the shape with 3 and the
    // empty item. The objects in the frames still name item 1, now the bitmap, so the timeline and
    // its masks are dropped below.
    first.items.insert(first.items.begin(), first.items[1]);
    first.items[0].id = 9;  // a shape with the bitmap's id, ahead of the bitmap
    first.frames.clear();
    first.masks.clear();
    ASSERT_TRUE(ReadSWF(WriteSWFStream(first)));
    // The first shape bears the identifier it looks for and the bitmap comes later; neither
    // counts. The shape at position 2 then finds position 0, ahead of the bitmap at 1.
    EXPECT_EQ(fillOf(0)->m_dictIndex, -1);
    EXPECT_EQ(fillOf(2)->m_dictIndex, 0);
    m_sprite.Clear();

    SWFStream s = TestSWF(8);
    std::swap(s.items[0], s.items[1]);  // the bitmap now follows the shape
    s.frames.clear();
    s.masks.clear();
    ASSERT_TRUE(ReadSWF(WriteSWFStream(s)));
    EXPECT_EQ(fillOf(0)->m_dictIndex, -1);
    // No masks: size from the timeline's far corner, box collision.
    EXPECT_EQ(m_sprite.m_width, 40);
    EXPECT_EQ(m_sprite.m_height, 30);
    EXPECT_EQ(m_sprite.m_colCheck, SPRITE_MASK_BOX);
    EXPECT_EQ(m_sprite.m_numMasks, 0);
}

TEST_F(VectorData, RunLengthMasksFillRowsAndStopAtTheirEnd) {
    // Box 12 x 2: rows of 2 bytes, padding bits included in the runs.
    m_sprite.m_bbox = tagVXRECT{0, 0, 11, 1};
    m_sprite.m_colCheck = SPRITE_MASK_PRECISE;
    const struct {
        // One run per byte: the top bit is the value and the low seven bits the length minus one.
        // 0x85 is six 1-bits, 0x00 one 0-bit and 0x81 two 1-bits, filled from the highest bit
        // down: 11111101 1000 0000, or 0xFD 0x80.
        std::vector<uint8_t> runs;
        std::vector<uint8_t> rows;
    } cases[] = {
        {{0x85, 0x00, 0x81}, {0xFD, 0x80, 0, 0}},  // six 1-bits, one 0-bit, two 1-bits; then clear
        {{0x00}, {0, 0, 0, 0}},
        {{0x9F}, {0xFF, 0xFF, 0xFF, 0xFF}},        // 32 bits
        {{0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},  // more runs than bits
        {{0x07, 0x87}, {0x00, 0xFF, 0, 0}},
        {{}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Each mask in a block of its own size, so a read past it is seen.
        std::vector<uint8_t> runs = c.runs;
        // For the case without runs this pointer may be null with a length of 0; a mask is still
        // made, all clear.
        const uint8_t* masks[] = {runs.data()};
        const uint32_t lengths[] = {uint32_t(runs.size())};
        m_sprite.SetupSWFCollisionMasks(masks, lengths, 1);
        ASSERT_EQ(m_sprite.m_numMasks, 1);
        ASSERT_EQ(m_sprite.m_pMasks[0].size, 4);
        EXPECT_EQ(std::vector<uint8_t>(m_sprite.m_pMasks[0].pMask, m_sprite.m_pMasks[0].pMask + 4), c.rows);
    }
    // Only precise collision gets masks; null arrays change nothing.
    m_sprite.SetupSWFCollisionMasks(nullptr, nullptr, 1);
    // The masks from the last case are still there.
    EXPECT_EQ(m_sprite.m_numMasks, 1);
    m_sprite.m_colCheck = SPRITE_MASK_BOX;
    const uint8_t run = 0x80;
    const uint8_t* one[] = {&run};
    const uint32_t length[] = {1};
    m_sprite.SetupSWFCollisionMasks(one, length, 1);
    // Unlike null arrays, a box-collision sprite loses the masks it had, and with them the mark
    // that it owns any.
    EXPECT_EQ(m_sprite.m_numMasks, 0);
    EXPECT_FALSE(m_sprite.m_ownMasks);
}

TEST_F(VectorData, InlineBitmapsOfEveryKind) {
    // 3 x 2 red-green image: PNG from our encoder, JPEGs from Pillow.
    const uint32_t pixels[] = {0xFF0000FF, 0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0xFF0000FF, 0xFF00FF00};
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePngRGBA(reinterpret_cast<const uint8_t*>(pixels), 3, 2, png));
    const std::string jpegHex = kvtest::RunPython(R"(
import io, sys
from PIL import Image
b = io.BytesIO()
Image.new('RGB', (3, 2), (200, 10, 10)).save(b, 'JPEG', quality=95)
sys.stdout.write(b.getvalue().hex())
)")
                                    .out;
    std::vector<uint8_t> jpeg;
    for (size_t i = 0; i + 1 < jpegHex.size(); i += 2)
        jpeg.push_back(uint8_t(std::stoi(jpegHex.substr(i, 2), nullptr, 16)));
    // If Python or Pillow is missing the output is too short, and the test stops here, before the
    // iterator arithmetic below would run past the end.
    ASSERT_GT(jpeg.size(), 100u);
    // Kind 0 splits the file: shared tables, then the rest.
    const std::vector<uint8_t> tables(jpeg.begin(), jpeg.begin() + 20), rest(jpeg.begin() + 20, jpeg.end());
    const std::vector<uint8_t> alpha6{1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> alpha(64);
    // Holds the room available going in and the bytes used coming out, which is why the buffer is
    // cut to it afterwards.
    uLongf alphaLength = alpha.size();
    compress(alpha.data(), &alphaLength, alpha6.data(), alpha6.size());
    alpha.resize(alphaLength);
    std::vector<uint8_t> shortAlpha(64);
    uLongf shortLength = shortAlpha.size();
    // Five alpha bytes where 3 x 2 pixels need six. The block itself is valid zlib, so it is the
    // length that rules it out.
    compress(shortAlpha.data(), &shortLength, alpha6.data(), 5);
    shortAlpha.resize(shortLength);
    // Kinds 5 and 8: rows of 3 indices padded to 4; a palette of 2 colours.
    const std::vector<uint8_t> indices{0, 1, 2, 9, 1, 0, 255, 9};
    const std::vector<uint8_t> palette{1, 2, 3, 255, 4, 5, 6, 255};
    const std::vector<uint8_t> raw(reinterpret_cast<const uint8_t*>(pixels),
                                   reinterpret_cast<const uint8_t*>(pixels) + 24);
    std::vector<uint8_t> rawLong = raw;
    rawLong.insert(rawLong.end(), {9, 9, 9, 9});

    const struct {
        const char* name;
        int kind;
        std::vector<uint8_t> data, alpha, palette;
        // Whether a texture is expected. Data that cannot be decoded leaves its item without one,
        // yet the stream as a whole is still accepted.
        bool texture;
        std::vector<uint32_t> texels;  // checked when given
    } cases[] = {
        {"png", 3, png, {}, {}, true, std::vector<uint32_t>(pixels, pixels + 6)},
        {"jpeg", 1, jpeg, {}, {}, true, {}},
        {"jpeg behind tables", 0, rest, {}, {}, true, {}},
        {"jpeg without its tables", 0, std::vector<uint8_t>(rest.begin() + 5, rest.end()), {}, {}, false, {}},
        {"jpeg with alpha", 2, jpeg, alpha, {}, true, {}},
        {"alpha block too short", 2, jpeg, shortAlpha, {}, false, {}},
        {"alpha block not zlib", 2, jpeg, {1, 2, 3}, {}, false, {}},
        {"palette", 5, indices, {}, palette, true, {0xFF030201, 0xFF060504, 0, 0xFF060504, 0xFF030201, 0}},
        {"palette kind 8", 8, indices, {}, palette, true, {0xFF030201, 0xFF060504, 0, 0xFF060504, 0xFF030201, 0}},
        {"palette rows short", 5, std::vector<uint8_t>(indices.begin(), indices.end() - 1), {}, palette, false, {}},
        {"raw", 6, raw, {}, {}, true, std::vector<uint32_t>(pixels, pixels + 6)},
        {"raw kind 7", 7, raw, {}, {}, true, {}},
        // The pixels the data holds; the rest of the image clear.
        {"raw short",
         9,
         std::vector<uint8_t>(raw.begin(), raw.end() - 2),
         {},
         {},
         true,
         {pixels[0], pixels[1], pixels[2], pixels[3], pixels[4], 0}},
        {"raw long", 6, rawLong, {}, {}, true, std::vector<uint32_t>(pixels, pixels + 6)},
        {"kind above 9", 10, raw, {}, {}, false, {}},
        {"not an image", 3, raw, {}, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SWFStream s;
        // Below version 8, so the image bytes are in the stream; version 8 holds a page entry
        // index in their place.
        s.version = 7;
        // The kind 0 cases get the same shared tables, so the one that fails does so because its
        // own data begins five bytes late.
        if (c.kind == 0) s.jpegTables = tables;
        VItem item;
        item.type = 2;
        item.id = 1;
        item.bitmap.kind = c.kind;
        item.bitmap.width = 3;
        item.bitmap.height = 2;
        item.bitmap.data = c.data;
        item.bitmap.alpha = c.alpha;
        item.bitmap.palette = c.palette;
        s.items = {item};
        ASSERT_TRUE(ReadSWF(WriteSWFStream(s)));
        auto* b = static_cast<SWF_Bitmap*>(m_sprite.m_ppSWFItems[0]);
        EXPECT_EQ(b->m_textureID >= 0, c.texture);
        if (c.texture) {
            EXPECT_EQ(b->m_width, 3);
            EXPECT_EQ(b->m_height, 2);
            EXPECT_NE(b->m_pTexture, nullptr);
        }
        if (!c.texels.empty()) {
            EXPECT_EQ(Texels(b->m_textureID), c.texels);
        }
        if (c.kind == 2 && c.texture) {
            const std::vector<uint32_t> t = Texels(b->m_textureID);
            ASSERT_EQ(t.size(), 6u);
            // JPEG colours are lossy and go unchecked; the alpha comes from the zlib block and
            // must be exact.
            for (int k = 0; k < 6; ++k) EXPECT_EQ(t[k] >> 24, alpha6[k]);
        }
        m_sprite.Clear();
    }
}

// A fault written into an otherwise good stream, and what it breaks.
struct Damage {
    const char* name;
    // A plain function pointer, which a lambda converts to only while it captures nothing.
    void (*apply)(SWFStream&);
};

// The outlined square, reached by TestSWF's order of items: the shape must stay at position 1. Of
// the sub-shapes it is the one with vertex colours and an outline to damage.
VSubShape& FirstSub(SWFStream& s) { return s.items[1].shape.groups[0].subShapes[0]; }

TEST_F(VectorData, StreamsThatBreakTheirInvariantsAreRefused) {
    // Most of the bad indices are the first one out of range: 4 for a square of four vertices, 1
    // where there is one fill or line colour, 3 for a timeline over three items. Page entry 0
    // fails as well, since the stream is read here without page entries.
    const Damage damages[] = {
        {"triangle index", [](SWFStream& s) { FirstSub(s).triangles[4] = 4; }},
        {"line triangle index", [](SWFStream& s) { FirstSub(s).lineTriangles[0] = 8; }},
        {"feather edge", [](SWFStream& s) { FirstSub(s).featherEdges[1] = 9; }},
        {"line feather edge", [](SWFStream& s) { FirstSub(s).lineFeatherEdges[3] = 8; }},
        {"vertex colours", [](SWFStream& s) { FirstSub(s).colours.pop_back(); }},
        {"feather offsets", [](SWFStream& s) { FirstSub(s).featherOffsets.pop_back(); }},
        {"line feather offsets", [](SWFStream& s) { FirstSub(s).lineFeatherOffsets.push_back({}); }},
        {"fill style index", [](SWFStream& s) { FirstSub(s).fill = 1; }},
        {"line colour index", [](SWFStream& s) { FirstSub(s).line = 1; }},
        {"timeline object", [](SWFStream& s) { s.frames[1].objects[1].index = 3; }},
        {"negative timeline object", [](SWFStream& s) { s.frames[0].objects[0].index = -1; }},
        {"page entry", [](SWFStream& s) { s.items[0].bitmap.pageEntry = 0; }},
        {"gradient page entry", [](SWFStream& s) { s.items[1].shape.groups[1].fills[0].pageEntry = 2; }},
        {"too many vertices",
         [](SWFStream& s) {
             VSubShape& sub = FirstSub(s);
             // Emptied first, so that no list is left that indexes the vertices or has to match
             // their number. 65537 is one more than 16-bit indices can tell apart.
             sub = VSubShape{};
             sub.vertices.resize(65537);
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        // Version 8 has the line feathers and the page entry words that the damages above touch.
        SWFStream s = TestSWF(8);
        d.apply(s);
        VectorStreamFault fault;
        EXPECT_FALSE(ReadSWF(WriteSWFStream(s), &fault));
        EXPECT_GT(fault.offset, 0u);
        // m_bytes still holds the damaged stream from ReadSWF, so the offset is checked against
        // what was read.
        EXPECT_LT(fault.offset, m_bytes.size());
        EXPECT_STRNE(fault.what, "");
        EXPECT_EQ(m_sprite.m_ppSWFItems, nullptr) << "nothing is kept";
        EXPECT_EQ(m_sprite.m_numFrames, 0);
    }
    // An object without a shape may name anything.
    SWFStream s = TestSWF(8);
    s.frames[0].objects[0].shapeFlag = 0;
    s.frames[0].objects[0].index = 77;
    EXPECT_TRUE(ReadSWF(WriteSWFStream(s)));
}

TEST_F(VectorData, EveryShortenedStreamIsRefused) {
    SWFStream s = TestSWF(6);
    // Mask bytes are padded to a multiple of four. With three runs the last byte would be padding,
    // and cutting it off would lose no data; with four, every byte of the tail matters.
    s.masks = {{0x85, 0x00, 0x81, 0x7F}};  // the stream ends on a whole word
    const std::vector<uint8_t> swf = WriteSWFStream(s);
    for (size_t n = 0; n < swf.size(); ++n) {
        VectorStreamFault fault;
        ASSERT_FALSE(ReadSWF(std::vector<uint8_t>(swf.begin(), swf.begin() + std::ptrdiff_t(n)), &fault)) << n;
        EXPECT_LE(fault.offset, n);
    }
    VectorStream v;
    // The last shape ends on fills and line colours that a cut can leave
    // half read (their counts fit the bytes left): nothing read may leak.
    VShape tail;
    VStyleGroup group;
    VFill gradient = FillOfType(2);
    gradient.stops = {{0, 1}, {9, 2}};
    group.fills = {gradient, SolidFill(5), SolidFill(6)};
    group.lineColours = {1, 2, 3};
    tail.groups = {group};
    v.shapes = {TestShape(true, true), tail};
    v.frameShapes = {0};
    v.maskWidth = v.maskHeight = 1;
    v.masks = {{0x80, 1, 2, 3}};
    const std::vector<uint8_t> vector = WriteVectorStream(v);
    for (size_t n = 0; n < vector.size(); ++n)
        ASSERT_FALSE(ReadVector(std::vector<uint8_t>(vector.begin(), vector.begin() + std::ptrdiff_t(n)), 4)) << n;
    // The whole stream must load, otherwise the refusals above would prove nothing about the cuts.
    ASSERT_TRUE(ReadVector(vector, 4));

    // Counts far beyond the bytes: refused before anything is allocated.
    std::vector<uint8_t> huge = vector;
    // The first word is the frame count, stored low byte first, so these bytes make it 0x7FFFFFFF.
    huge[0] = huge[1] = huge[2] = 0xFF;
    huge[3] = 0x7F;
    EXPECT_FALSE(ReadVector(huge, 4));
    // There are two shapes, so 2 is the first index out of range.
    v.frameShapes = {0, 2};
    EXPECT_FALSE(ReadVector(WriteVectorStream(v), 4)) << "a frame naming no shape";
    EXPECT_FALSE(m_sprite.BuildSWFData(nullptr, 10, 0, 0));
}

// A sprite entry of the data file (extended header version 1) holding `lead`
// and then the stream.
std::vector<uint8_t> SpriteEntry(int kind, const std::vector<uint32_t>& lead, const std::vector<uint8_t>& stream) {
    // A zeroed header of 76 bytes. The lead words follow at once, so a stream behind one lead word
    // starts at byte 80, which the offset check further down relies on.
    std::vector<uint8_t> e(76, 0);
    auto put = [&](size_t at, int32_t v) { std::memcpy(&e[at], &v, 4); };
    put(4, 50);   // width
    put(8, 40);   // height
    put(16, 40);  // right
    put(20, 30);  // bottom
    put(28, 1);
    put(36, 1);
    put(44, 1);  // precise collision
    put(48, 5);
    put(52, 6);
    put(56, -1);
    put(60, 1);
    put(64, kind);
    for (uint32_t w : lead) {
        // A position and not a pointer, because the resize may move the buffer.
        const size_t at = e.size();
        e.resize(at + 4);
        std::memcpy(&e[at], &w, 4);
    }
    e.insert(e.end(), stream.begin(), stream.end());
    return e;
}

TEST_F(VectorData, DataFileEntriesLoadBothKindsOrFailNamingTheOffset) {
    SWFStream s = TestSWF(7);
    std::vector<uint8_t> entry = SpriteEntry(SPRITE_TYPE_SWF, {7}, WriteSWFStream(s));
    // The entry is passed both as the file's start and as the chunk, so reported offsets count
    // from the entry's first byte.
    ASSERT_TRUE(m_sprite.LoadFromChunk(entry.data(), entry.data(), uint32_t(entry.size())));
    EXPECT_EQ(m_sprite.m_type, SPRITE_TYPE_SWF);
    EXPECT_EQ(m_sprite.m_numSWFItems, 3);
    EXPECT_EQ(m_sprite.m_numFrames, 2);
    // The entry's box and origin stay; the masks are decoded over that box.
    EXPECT_EQ(m_sprite.m_bbox.right, 40);
    EXPECT_EQ(m_sprite.m_xOrigin, 5);
    ASSERT_EQ(m_sprite.m_numMasks, 1);
    // The entry's box is 0..40 by 0..30 as well, so rows are 6 bytes and there are 31 of them.
    EXPECT_EQ(m_sprite.m_pMasks[0].size, 6 * 31);

    VectorStream v;
    v.shapes = {TestShape(true, true)};
    v.frameShapes = {0, 0};
    v.shapes[0].groups[1].fills[0].pageEntry = 1;
    // The lead is the version and the number of page entries, here none, so any index into them is
    // out of range.
    entry = SpriteEntry(SPRITE_TYPE_VECTOR, {4, 0}, WriteVectorStream(v));
    EXPECT_THROW(m_sprite.LoadFromChunk(entry.data(), entry.data(), uint32_t(entry.size())), SpriteChunkError)
        << "a page-entry index the entry has no page entry for";
    v.shapes[0].groups[1].fills[0].pageEntry = 0;
    // Now one page entry follows its count, and index 0 is valid.
    entry = SpriteEntry(SPRITE_TYPE_VECTOR, {4, 1, 0}, WriteVectorStream(v));
    ASSERT_TRUE(m_sprite.LoadFromChunk(entry.data(), entry.data(), uint32_t(entry.size())));
    EXPECT_EQ(m_sprite.m_type, SPRITE_TYPE_VECTOR);
    EXPECT_EQ(m_sprite.m_numFrames, 2);
    EXPECT_EQ(m_sprite.m_numShapes, 1);
    // Version 0: no page entries in the lead, one shape, one frame.
    VectorStream v0;
    v0.version = 0;
    v0.shapes = {TestShape(true, true)};
    std::vector<uint8_t> entry0 = SpriteEntry(SPRITE_TYPE_VECTOR, {0}, WriteVectorStream(v0));
    CSprite first;
    ASSERT_TRUE(first.LoadFromChunk(entry0.data(), entry0.data(), uint32_t(entry0.size())));
    EXPECT_EQ(first.m_numTPE, 0);
    EXPECT_EQ(first.m_numFrames, 1);
    EXPECT_EQ(first.m_numShapes, 1);
    m_sprite.SetBoundingBoxMode(SPRITE_BBOX_AUTOMATIC == m_sprite.m_bboxMode ? SPRITE_BBOX_FULL : 0);
    // The entry gave a box of 0..40 by 0..30. Automatic mode replaces it with TestShape's bounds,
    // -2..42 by -2..32.
    m_sprite.SetBoundingBoxMode(SPRITE_BBOX_AUTOMATIC);
    EXPECT_EQ(m_sprite.m_bbox.left, -2) << "the automatic box of a vector sprite is its shapes' union";
    EXPECT_EQ(m_sprite.m_bbox.bottom, 32);

    // A broken stream fails the load at the offset of the word at fault.
    s.frames[1].objects[1].index = 9;
    const std::vector<uint8_t> good = WriteSWFStream(TestSWF(7)), bad = WriteSWFStream(s);
    // Both streams have the same length and differ in a single index, 1 against 9, so the loop is
    // sure to stop, at that index's low byte.
    size_t differs = 0;
    while (good[differs] == bad[differs]) ++differs;
    entry = SpriteEntry(SPRITE_TYPE_SWF, {7}, bad);
    // Caught by hand, since the offset inside the exception is what matters.
    try {
        m_sprite.LoadFromChunk(entry.data(), entry.data(), uint32_t(entry.size()));
        ADD_FAILURE() << "loaded";
    } catch (const SpriteChunkError& e) {
        // 76 bytes of header and one lead word make 80. The index is the object's second word, and
        // the error names the first, 4 bytes earlier.
        EXPECT_EQ(e.offset, 80 + differs - 4) << "the object's first word";
    }
    // After a failed load the sprite is an empty bitmap sprite, with nothing left of the vector
    // sprite it held before.
    EXPECT_EQ(m_sprite.m_numSWFItems, 0);
    EXPECT_EQ(m_sprite.m_type, SPRITE_TYPE_BITMAP);
}

TEST_F(VectorData, VxsFilesLoadFromTheSaveAreaFirst) {
    kvtest::SaveAndGameFolders folders;
    ASSERT_TRUE(folders.CreateFolders("kvvectordata"));
    Sprite_Init();
    SWFStream one = TestSWF(8), three = TestSWF(8);
    // The frame count tells the files apart: three frames for the save area's copy, two for the
    // game folder's.
    three.frames.push_back(three.frames[0]);
    auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    write(folders.save + "art.vxs", WriteSWFStream(three));
    write(folders.game + "art.vxs", WriteSWFStream(one));
    // Found in the game folder alone, so loading it also covers the fall back from the save area.
    write(folders.game + "ART2.VXS", WriteSWFStream(one));
    write(folders.game + "broken.vxs", std::vector<uint8_t>(10, 0xFF));

    EXPECT_TRUE(m_sprite.LoadFromVXSFile("art.vxs", 1, 2));
    EXPECT_EQ(m_sprite.m_type, SPRITE_TYPE_SWF);
    EXPECT_EQ(m_sprite.m_numFrames, 3);
    EXPECT_FALSE(m_sprite.LoadFromVXSFile("missing.vxs", 0, 0));
    const int index = Sprite_Add("art.vxs", 1, false, false, false, false, 7, 8, false);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Sprite_Data(index)->m_numFrames, 3);
    EXPECT_EQ(Sprite_Data(index)->m_xOrigin, 7);
    const int upper = Sprite_Add("ART2.VXS", 1, false, false, false, false, 0, 0, false);
    ASSERT_GE(upper, 0) << "the extension in any case";
    EXPECT_EQ(Sprite_Data(upper)->m_type, SPRITE_TYPE_SWF);
    EXPECT_EQ(Sprite_Add("broken.vxs", 1, false, false, false, false, 0, 0, false), -1);
    // The added sprites live in a shared table, which is set up afresh while the fixture's
    // textures still exist.
    Sprite_Init();
    folders.RemoveFolders();
}

// Python's struct module walks a written vector stream by the layout alone
// and reports its counts.
TEST_F(VectorData, PythonReadsWrittenVectorStreams) {
    VectorStream v;
    v.shapes = {TestShape(true, true), TestShape(true, false)};
    v.frameShapes = {1, 0};
    v.maskWidth = 41;
    v.maskHeight = 31;
    v.masks = {MaskRuns(41, 31)};
    const std::vector<uint8_t> bytes = WriteVectorStream(v);
    // Each sub-shape has 13 header words, the last ten being counts that give the length of what
    // follows. One wrong count would shift every number read after it, so matching the summary
    // checks the whole layout.
    const std::string out = kvtest::RunPython(R"(
import struct, sys
b = sys.stdin.buffer.read()
at = 0
def u(n=1):
    global at
    v = struct.unpack_from('<%dI' % n, b, at); at += 4 * n; return v
frames = u()[0]; shapes_of = u(frames); count = u()[0]
out = ['frames', *map(str, shapes_of), 'shapes', str(count)]
for s in range(count):
    u(); bounds = struct.unpack_from('<4f', b, at); at += 16
    groups = u()[0]
    for g in range(groups):
        fills, lines, subs = u(3)
        for f in range(fills):
            t = u()[0]
            if t == 1: u()
            elif t == 2: u(1 + 1 + 6 + 3); n = u()[0]; u(2 * n)
            elif t == 3: u(2 + 6 + 3)
        u(lines)
        for k in range(subs):
            h = u(13); n = h[3:]
            out.append('sub %d %d %d' % (n[0], n[3], n[6]))
            u(2 * n[0] + n[1] + 2 * n[2] + 3 * n[3] + 2 * n[4] + 3 * n[5] + 2 * n[6] + 2 * n[7] + 2 * n[8] + 2 * n[9])
masks = u()[0]; w, h = u(2)
out.append('masks %d %dx%d' % (masks, w, h))
for m in range(masks):
    n = u()[0]; at += (n + 3) // 4 * 4
out.append('end %d %d' % (at, len(b)))
print(' '.join(out))
)",
                                              std::string(bytes.begin(), bytes.end()))
                                .out;
    std::string want = "frames 1 0 shapes 2";
    for (const VShape& shape : v.shapes)
        for (const VStyleGroup& g : shape.groups)
            for (const VSubShape& s : g.subShapes)
                want += " sub " + std::to_string(s.vertices.size()) + " " + std::to_string(s.triangles.size() / 3) +
                        " " + std::to_string(s.featherEdges.size() / 2);
    // The two equal numbers are where the walk stopped and the stream's length, so leftover or
    // missing bytes show up here.
    want += " masks 1 41x31 end " + std::to_string(bytes.size()) + " " + std::to_string(bytes.size()) + "\n";
    EXPECT_EQ(out, want);
}

// The same for SWF streams of each sub-shape header length and both bitmap
// forms.
TEST_F(VectorData, PythonReadsWrittenSWFStreams) {
    // Sub-shape headers take 9, 11 or 13 words by version; the missing counts are filled with
    // zeros so that one formula gives the length for all. Version 8 adds a word to each gradient
    // and replaces a bitmap's three lengths and bytes with one word.
    const char* const program = R"(
import struct, sys
b = sys.stdin.buffer.read()
at = 0
def u(n=1):
    global at
    v = struct.unpack_from('<%dI' % n, b, at); at += 4 * n; return v
def block(n):
    global at
    at += (n + 3) // 4 * 4
lead = u()[0]
version = u()[0] if lead & 0x80000000 else 4
block(lead & 0x7FFFFFFF)
words = 13 if version >= 6 else 11 if version == 5 else 9
out = ['v%d' % version]
for i in range(u()[0]):
    t, ident = u(2)
    if t == 1:
        u(4)
        for g in range(u()[0]):
            fills, lines, subs = u(3)
            for f in range(fills):
                k = u()[0]
                if k == 1: u()
                elif k == 2: u(1 + (1 if version >= 8 else 0) + 6 + 3); n = u()[0]; u(2 * n)
                elif k == 3: u(2 + 6 + 3)
            u(lines)
            for k in range(subs):
                n = list(u(words)[3:]) + [0] * (13 - words)
                out.append('sub%d/%d/%d' % (n[0], n[3], n[6]))
                u(2 * n[0] + n[1] + 2 * n[2] + 3 * n[3] + 2 * n[4] + 3 * n[5] + 2 * n[6] + 2 * n[7] + 2 * n[8] + 2 * n[9])
    elif t == 2:
        u(3)
        if version >= 8: u()
        else: d, a, p = u(3); block(d + a + p)
    out.append('item%d' % t)
u()
frames = u()[0]; u(4); masks = u()[0]; u(2)
for f in range(frames):
    objects = u()[0]; u(4)
    clips = [u(25)[3] for o in range(objects)]
    out.append('frame%s' % clips)
for m in range(masks):
    block(u()[0])
out.append('end%d' % (len(b) - at))
print(' '.join(out))
)";
    for (int version : {4, 5, 7, 8}) {
        const SWFStream s = TestSWF(version);
        const std::vector<uint8_t> bytes = WriteSWFStream(s);
        std::string want = "v" + std::to_string(version) + " item2";
        for (const VSubShape& sub : s.items[1].shape.groups[0].subShapes)
            want += " sub" + std::to_string(sub.vertices.size()) + "/" + std::to_string(sub.triangles.size() / 3) +
                    "/" + std::to_string(sub.featherEdges.size() / 2);
        for (const VSubShape& sub : s.items[1].shape.groups[1].subShapes)
            want += " sub" + std::to_string(sub.vertices.size()) + "/" + std::to_string(sub.triangles.size() / 3) +
                    "/" + std::to_string(sub.featherEdges.size() / 2);
        // An item is printed after its contents, so the sub-shapes come before item1. The frames
        // list their objects' clip depths as Python prints a list, and end0 means no bytes were
        // left over.
        want += " item1 item5 frame[0] frame[3, 0] end0\n";
        EXPECT_EQ(kvtest::RunPython(program, std::string(bytes.begin(), bytes.end())).out, want) << version;
    }
}

}  // namespace
