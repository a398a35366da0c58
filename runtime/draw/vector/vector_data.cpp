/*
 * Turns the two kinds of vector sprite stream, SWF and shape-only, into records that a CSprite
 * owns, and frees those records again. A bounds-checked reader walks the stream word by word and
 * throws a Refusal at the first bad count, index or length; the two Build methods catch it. Both
 * build into locals first and hand the records to the sprite after the whole stream has passed, so
 * a refused stream leaves the sprite's earlier data in place. The box and origin are then set
 * before the masks are expanded and the cull radius measured, because both depend on them.
 * Gradient and bitmap textures are made during reading and belong to their records, whose
 * destructors free them.
 */
#include "runtime/draw/vector/vector_data.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_draw.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/io/file_layer.h"

const float g_inv_SWF_twipscale = 20.0f;

// Called by Vector_Shape::FreeCache for each group of a shape's table. While it is null, FreeCache
// deletes the table alone, so it has to be set before groups exist.
void (*g_pVectorShapeCacheGroupFree)(VectorShapeCacheGroup* group) = nullptr;
KV_SEAM_POINTER(g_pVectorShapeCacheGroupFree);

// ---- the records -------------------------------------------------------------------------

Vector_GradientFillStyleData::~Vector_GradientFillStyleData() {
    delete[] m_pStops;
    // A negative id means that no texture was made, for instance because the gradient kind was
    // neither linear nor radial.
    if (m_textureID >= 0) GR_Texture_Free(m_textureID);
}

// The sub-shape owns these ten arrays. The reader leaves null for an array whose count is zero,
// and delete[] accepts null.
Vector_SubShape::~Vector_SubShape() {
    delete[] m_pVertices;
    delete[] m_pVertexColours;
    delete[] m_pIndexPairs;
    delete[] m_pTriangles;
    delete[] m_pLineVertices;
    delete[] m_pLineTriangles;
    delete[] m_pFeatherEdges;
    delete[] m_pFeatherOffsets;
    delete[] m_pLineFeatherEdges;
    delete[] m_pLineFeatherOffsets;
}

Vector_StyleGroup::~Vector_StyleGroup() {
    delete[] m_pSubShapes;
    // m_numFillStyles grows as styles are read, so a group abandoned halfway frees just the styles
    // it received. An entry may be null where the style's type was not known.
    for (uint32_t i = 0; i < m_numFillStyles; ++i) delete m_ppFillStyles[i];
    delete[] m_ppFillStyles;
    delete[] m_pLineColours;
}

Vector_Shape::~Vector_Shape() {
    // Must run while the shape still exists: cache groups point back to it, and their entries can
    // outlive it in the global list once detached.
    FreeCache();
    delete[] m_pStyleGroups;
}

void Vector_Shape::FreeCache() {
    if (!m_pCacheTable) return;
    // The groups are freed before the table that holds the pointers to them. Setting the table to
    // null afterwards makes a second call do nothing.
    if (g_pVectorShapeCacheGroupFree)
        for (auto& element : *m_pCacheTable) g_pVectorShapeCacheGroupFree(element.v);
    delete m_pCacheTable;
    m_pCacheTable = nullptr;
}

SWF_Bitmap::~SWF_Bitmap() {
    if (m_textureID >= 0) GR_Texture_Free(m_textureID);
}

SWF_TimelineFrame::~SWF_TimelineFrame() { delete[] m_pObjects; }

SWF_Timeline::~SWF_Timeline() { delete[] m_pFrames; }

// The stream gives a, b, tx, c, d, ty; the matrix stores the 2 x 2 part as a, c and b, d, with the
// translation in elements 12 and 13. For 2, 0, 5, 0, 3, 7 the scales are 2 and 3 and the
// translation is (5, 7).
vxMatrix Vector_MatrixFrom6(const float six[6]) {
    const float a = six[0], b = six[1], tx = six[2], c = six[3], d = six[4], ty = six[5];
    return vxMatrix{{a, c, 0, 0, b, d, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1}};
}

namespace {

// Run-time masks larger than this in all (bytes) refuse the stream: the
// runs of a short mask leave the rest clear, so its box, not its bytes,
// would decide the memory taken.
constexpr uint64_t kMaxMaskBytes = uint64_t(64) << 20;

// A float truncated toward zero into int32, saturating; NaN gives 0.
int32_t TruncInt(double v) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it and for
    // values outside the int32 range.
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

// Bytes of one run-time mask over `box` (rows of whole bytes).
uint64_t MaskBytesOver(const tagVXRECT& box) {
    // The box includes its right and bottom edges, hence the + 1. A box from 0 to 9 both ways is
    // 10 wide and 10 high: 2 bytes a row, 20 in all. An inverted box gives 0.
    const int64_t w = std::max(TruncInt(double(box.right) - double(box.left) + 1), 0);
    const int64_t h = std::max(TruncInt(double(box.bottom) - double(box.top) + 1), 0);
    return uint64_t((w + 7) / 8) * uint64_t(h);
}

// Thrown by the reader and caught in the Build methods. It carries the byte offset of the word at
// fault and a string literal, so there is nothing to free.
struct Refusal {
    uint64_t offset;
    const char* what;
};

// Words of one stream, every read checked against its length.
class StreamReader {
public:
    // Borrows the bytes. The caller keeps them alive as long as the reader and the pointers that
    // Block returned are in use.
    StreamReader(const uint8_t* data, uint64_t length) : m_data(data), m_length(length) {}

    uint64_t At() const { return m_at; }
    // Each advance is checked or clamped against this value first, so m_at stays at or below
    // m_length and the subtraction cannot wrap.
    uint64_t Left() const { return m_length - m_at; }
    [[noreturn]] static void Fail(uint64_t at, const char* what) { throw Refusal{at, what}; }

    uint32_t U32() {
        if (Left() < 4) Fail(m_at, "stream ends inside a word");
        uint32_t v;
        // Copied rather than read through a cast pointer, since the data need not be aligned for a
        // word. The bytes are taken in the machine's own order.
        std::memcpy(&v, m_data + m_at, 4);
        m_at += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32() {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    void Skip(uint64_t words) {
        // Divides what is left instead of multiplying the word count, which could overflow.
        if (Left() / 4 < words) Fail(m_at, "stream ends inside a record");
        m_at += 4 * words;
    }
    // A count of items that take at least `minBytes` each in the stream.
    uint32_t Count(uint64_t minBytes, const char* what) {
        const uint64_t at = m_at;
        const uint32_t n = U32();
        // Bounds a count before anyone allocates from it. With 100 bytes left and 8 per item, 12
        // passes and 13 is refused; the offset reported is that of the count itself.
        if (minBytes != 0 && n > Left() / minBytes) Fail(at, what);
        return n;
    }
    // `n` bytes and the padding after them (the stream may end before it).
    const uint8_t* Block(uint64_t n, uint64_t lengthAt, const char* what) {
        // The length is refused at lengthAt, where the caller read it, not at the block's start.
        if (n > Left()) Fail(lengthAt, what);
        const uint8_t* p = m_data + m_at;
        // Steps to the next multiple of four: 5 bytes advance by 8, or by 6 if that is all the
        // stream has left.
        m_at += std::min<uint64_t>((n + 3) & ~uint64_t(3), Left());
        return p;
    }
    Vector_Bounds Bounds(float scale) {
        Vector_Bounds b;
        // The stream order is minX, maxX, minY, maxY, unlike the left, top, right, bottom order of
        // tagVXRECT.
        b.minX = F32() * scale;
        b.maxX = F32() * scale;
        b.minY = F32() * scale;
        b.maxY = F32() * scale;
        return b;
    }
    vxMatrix Matrix() {
        float six[6];
        for (float& f : six) f = F32();
        return Vector_MatrixFrom6(six);
    }
    // Arrays are whole or not at all: a read that fails frees them.
    Vector_Point* Points(uint32_t n) {
        if (n == 0) return nullptr;
        std::unique_ptr<Vector_Point[]> p(new Vector_Point[n]);
        for (uint32_t i = 0; i < n; ++i) {
            p[i].x = F32();
            p[i].y = F32();
        }
        return p.release();
    }
    uint32_t* Words(uint32_t n) {
        if (n == 0) return nullptr;
        std::unique_ptr<uint32_t[]> p(new uint32_t[n]);
        for (uint32_t i = 0; i < n; ++i) p[i] = U32();
        return p.release();
    }
    // `n` indices kept to their low 16 bits, each below `limit` (no limit
    // when `limit` is above 65535).
    uint16_t* Indices(uint64_t n, uint32_t limit, const char* what) {
        if (n == 0) return nullptr;
        std::unique_ptr<uint16_t[]> p(new uint16_t[n]);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t at = m_at;
            // The cut to 16 bits comes before the test, so it is the stored value that is known to
            // be below the limit. A limit of 0 refuses the first index, which is how triangles
            // without vertices are caught.
            p[i] = uint16_t(U32());
            if (p[i] >= limit) Fail(at, what);
        }
        return p.release();
    }

private:
    const uint8_t* m_data;
    uint64_t m_length;
    uint64_t m_at = 0;
};

// What the shape reader needs of the stream around it.
struct ShapeContext {
    // Lends SetupGradientTexture to fills of SWF streams; the shape reader does not change the
    // sprite through it.
    CSprite* sprite;
    bool swf;
    int32_t version;  // SWF streams: the stream's version
    // SWF: the dictionary items read so far (bitmap fills look earlier ones up).
    const std::vector<std::unique_ptr<SWF_DictionaryItem>>* items;
    // Page-entry indices must be below this; see PageIndex.
    int32_t numTPE;
};

int32_t PageIndex(StreamReader& r, const ShapeContext& c) {
    const uint64_t at = r.At();
    const int32_t index = r.I32();
    // A negative index means no page entry, and all such values are folded into -1.
    if (index < 0) return -1;
    if (index >= c.numTPE) StreamReader::Fail(at, "page-entry index beyond the sprite's page entries");
    return index;
}

// The type word decides how many words follow. An unknown type consumes nothing more and gives
// null, which the group stores and the vertex count later treats as no fill. The caller owns the
// result.
Vector_FillStyleData* ReadFillStyle(StreamReader& r, const ShapeContext& c) {
    const int32_t type = r.I32();
    switch (type) {
    case VECTOR_FILL_SOLID: {
        std::unique_ptr<Vector_SolidFillStyleData> fill(new Vector_SolidFillStyleData);
        fill->m_type = type;
        fill->m_colour = r.U32();
        return fill.release();
    }
    case VECTOR_FILL_GRADIENT: {
        std::unique_ptr<Vector_GradientFillStyleData> fill(new Vector_GradientFillStyleData);
        fill->m_type = type;
        fill->m_kind = r.I32();
        // The page-entry word is present in shape-only streams and in SWF streams from version 8.
        // For older ones PageIndex must not run, as it would swallow the first word of the matrix.
        fill->m_tpe = !c.swf || c.version >= 8 ? PageIndex(r, c) : -1;
        fill->m_matrix = r.Matrix();
        r.Skip(3);
        // A stop takes 8 bytes, a ratio and a colour.
        const uint32_t n = r.Count(8, "gradient stop count beyond the stream");
        fill->m_numStops = int32_t(n);
        if (n) fill->m_pStops = new Vector_GradientStop[n];
        for (uint32_t i = 0; i < n; ++i) {
            fill->m_pStops[i].ratio = r.I32();
            fill->m_pStops[i].colour = r.U32();
        }
        // Samples the stops just read, so it has to follow the loop.
        if (c.swf) c.sprite->SetupGradientTexture(fill.get());
        return fill.release();
    }
    case VECTOR_FILL_BITMAP: {
        std::unique_ptr<Vector_BitmapFillStyleData> fill(new Vector_BitmapFillStyleData);
        fill->m_type = type;
        fill->m_kind = r.I32();
        fill->m_bitmapID = r.I32();
        fill->m_matrix = r.Matrix();
        r.Skip(3);
        // Finds the first earlier item with this id; with duplicates the lowest index wins. The
        // shape being read is not in the list yet. If nothing matches, m_dictIndex keeps its
        // initial value.
        if (c.swf)
            for (size_t i = 0; i < c.items->size(); ++i)
                if ((*c.items)[i]->m_id == fill->m_bitmapID) {
                    fill->m_dictIndex = int32_t(i);
                    break;
                }
        return fill.release();
    }
    default:
        return nullptr;
    }
}

// Reads the header, checks its counts against each other and against the stream, then reads the
// arrays in stream order. The sub-shape already belongs to its group, so arrays stored before a
// failure are freed with it.
void ReadSubShape(StreamReader& r, Vector_SubShape& s, int headerWords, uint32_t numFills, uint32_t numLines) {
    const uint64_t at = r.At();
    s.m_word0 = r.I32();
    s.m_fillStyle = r.I32();
    s.m_lineStyle = r.I32();
    // Counts that a shorter header lacks stay 0. A header of 9 words fills the first six, 11 words
    // fill eight, which adds the fill's feathering, and 13 fill all ten.
    uint32_t n[10] = {};
    for (int i = 0; i < headerWords - 3; ++i) n[i] = r.U32();
    s.m_numVertices = n[0];
    s.m_numVertexColours = n[1];
    s.m_numIndexPairs = n[2];
    s.m_numTriangles = n[3];
    s.m_numLineVertices = n[4];
    s.m_numLineTriangles = n[5];
    s.m_numFeatherEdges = n[6];
    s.m_numFeatherOffsets = n[7];
    s.m_numLineFeatherEdges = n[8];
    s.m_numLineFeatherOffsets = n[9];
    // Invariant V2 of vector_shapes.h, before any array is read.
    if (s.m_fillStyle >= 0 && uint32_t(s.m_fillStyle) >= numFills) r.Fail(at, "fill style index beyond the group");
    // A negative style means none and passes; the same holds for the fill style above.
    if (s.m_lineStyle >= 0 && uint32_t(s.m_lineStyle) >= numLines) r.Fail(at, "line colour index beyond the group");
    if (s.m_numVertexColours != 0 && s.m_numVertexColours != s.m_numVertices)
        r.Fail(at, "vertex colours not one per vertex");
    // Indices are 16 bits wide and reach 65535, so 65536 vertices is the most they can address.
    for (uint32_t count : {s.m_numVertices, s.m_numLineVertices, s.m_numFeatherOffsets, s.m_numLineFeatherOffsets})
        if (count > kVectorMaxVertices) r.Fail(at, "sub-shape of more than 65536 vertices");
    // Feather edges index the vertices, and the offsets run parallel to them, so an edge is usable
    // just when both arrays have the same length.
    if (s.m_numFeatherEdges != 0 && s.m_numFeatherOffsets != s.m_numVertices)
        r.Fail(at, "feather offsets not one per vertex");
    if (s.m_numLineFeatherEdges != 0 && s.m_numLineFeatherOffsets != s.m_numLineVertices)
        r.Fail(at, "line feather offsets not one per line vertex");
    // Added up in 64 bits, where 32-bit counts cannot overflow, and tested before allocating.
    // Indices take a whole word in the stream though they are kept in 16 bits: 4 vertices and 2
    // triangles need 32 + 24 = 56 bytes.
    const uint64_t bytes = 8ull * s.m_numVertices + 4ull * s.m_numVertexColours + 8ull * s.m_numIndexPairs +
                           12ull * s.m_numTriangles + 8ull * s.m_numLineVertices + 12ull * s.m_numLineTriangles +
                           8ull * s.m_numFeatherEdges + 8ull * s.m_numFeatherOffsets + 8ull * s.m_numLineFeatherEdges +
                           8ull * s.m_numLineFeatherOffsets;
    if (bytes > r.Left()) r.Fail(at, "sub-shape arrays run past the end of the stream");
    s.m_pVertices = r.Points(s.m_numVertices);
    s.m_pVertexColours = r.Words(s.m_numVertexColours);
    s.m_pIndexPairs = r.Indices(2ull * s.m_numIndexPairs, 0x10000, "");
    s.m_pTriangles = r.Indices(3ull * s.m_numTriangles, s.m_numVertices, "triangle index beyond the vertices");
    s.m_pLineVertices = r.Points(s.m_numLineVertices);
    s.m_pLineTriangles =
        r.Indices(3ull * s.m_numLineTriangles, s.m_numLineVertices, "line triangle index beyond the line vertices");
    s.m_pFeatherEdges = r.Indices(2ull * s.m_numFeatherEdges, s.m_numVertices, "feather edge beyond the vertices");
    s.m_pFeatherOffsets = r.Points(s.m_numFeatherOffsets);
    s.m_pLineFeatherEdges =
        r.Indices(2ull * s.m_numLineFeatherEdges, s.m_numLineVertices, "line feather edge beyond the line vertices");
    s.m_pLineFeatherOffsets = r.Points(s.m_numLineFeatherOffsets);
}

// Bounds, then the style groups; the shape's vertex counts.
void ReadShapeBody(StreamReader& r, Vector_Shape& shape, const ShapeContext& c, float boundsScale) {
    shape.m_bounds = r.Bounds(boundsScale);
    // Words in a sub-shape header: the three leading ones plus ten, eight or six counts. Reading
    // with the wrong length would shift everything after it.
    const int headerWords = !c.swf || c.version >= 6 ? 13 : c.version == 5 ? 11 : 9;
    // A group takes at least its three count words, 12 bytes.
    const uint32_t groups = r.Count(12, "style group count beyond the stream");
    shape.m_numStyleGroups = groups;
    // Stored in the shape at once, so that a refusal further on frees the groups through the
    // shape's destructor.
    if (groups) shape.m_pStyleGroups = new Vector_StyleGroup[groups];
    for (uint32_t g = 0; g < groups; ++g) {
        Vector_StyleGroup& group = shape.m_pStyleGroups[g];
        const uint64_t at = r.At();
        const uint32_t fills = r.U32(), lines = r.U32(), subs = r.U32();
        // The least the group can take: a type word per fill, a colour per line and a full header
        // per sub-shape. With 2 fills, 1 line and 3 sub-shapes of 13 words that is 8 + 4 + 156 =
        // 168 bytes.
        if (4ull * fills + 4ull * lines + 4ull * headerWords * subs > r.Left())
            r.Fail(at, "style group counts beyond the stream");
        if (fills) group.m_ppFillStyles = new Vector_FillStyleData*[fills]();
        // The count goes up after a style is stored, so the destructor sees just the styles that
        // were read if the next one fails.
        for (; group.m_numFillStyles < fills; ++group.m_numFillStyles)
            group.m_ppFillStyles[group.m_numFillStyles] = ReadFillStyle(r, c);
        group.m_pLineColours = r.Words(lines);
        group.m_numLineColours = lines;
        if (subs) group.m_pSubShapes = new Vector_SubShape[subs];
        group.m_numSubShapes = subs;
        for (uint32_t s = 0; s < subs; ++s) ReadSubShape(r, group.m_pSubShapes[s], headerWords, fills, lines);
    }
    shape.m_pCacheTable = nullptr;
    // Needs the fills and sub-shapes complete, hence last.
    CSprite::CalculateVectorShapeNumVerts(&shape);
}

// The mask count, size words and run-length masks at the end of both
// streams.
struct StreamMasks {
    // The size words become the sprite's width and height. The byte pointers lead into the stream
    // and hold while its buffer does.
    int32_t width = 0, height = 0;
    std::vector<const uint8_t*> bytes;
    std::vector<uint32_t> lengths;
};

// `count` masks: each a byte length, the run bytes and their padding.
void ReadMaskBlocks(StreamReader& r, StreamMasks& m, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = r.At();
        const uint32_t length = r.U32();
        m.bytes.push_back(r.Block(length, at, "mask runs past the end of the stream"));
        m.lengths.push_back(length);
    }
}

// Runs before the sprite is touched, so that oversized masks refuse the stream as a whole. Without
// masks or precise collision nothing would be allocated and there is nothing to check.
void CheckMaskSpace(const CSprite* s, const tagVXRECT& box, const StreamMasks& m, uint64_t at) {
    if (m.bytes.empty() || s->m_colCheck != SPRITE_MASK_PRECISE) return;
    const uint64_t each = MaskBytesOver(box);
    // Divides to avoid overflow. A box of 1000 x 1000 needs 125000 bytes a mask, so 536 masks fit
    // in the 64 MiB and 537 do not.
    if (each != 0 && m.bytes.size() > kMaxMaskBytes / each) StreamReader::Fail(at, "masks too large for their box");
}

// What both readers do once the records are the sprite's: a sprite not of
// the data file takes its box and origin first, so that its masks cover the
// box precise collision reads them over; then the masks, which give the
// size. False when there are none (the caller sizes the sprite).
bool TakeBoxAndMasks(CSprite* s, const tagVXRECT& box, int xOrigin, int yOrigin, StreamMasks& masks) {
    if (!s->m_fromGameData) {
        s->m_bboxMode = SPRITE_BBOX_AUTOMATIC;
        s->m_preload = true;
        s->m_bbox = box;
        s->m_xOrigin = xOrigin;
        s->m_yOrigin = yOrigin;
    }
    if (masks.bytes.empty()) {
        // With no masks to test against, collision falls back to the box.
        if (!s->m_fromGameData) s->m_colCheck = SPRITE_MASK_BOX;
        return false;
    }
    s->m_width = masks.width;
    s->m_height = masks.height;
    // Must precede the call below, which builds nothing unless the mode is precise.
    if (!s->m_fromGameData) s->m_colCheck = SPRITE_MASK_PRECISE;
    s->SetupSWFCollisionMasks(masks.bytes.data(), masks.lengths.data(), int(masks.bytes.size()));
    return true;
}

// An offset of (3, 4) gives 5 either way; (1, 1) gives 1 truncated and 2 rounded up.
int32_t CornerDistance(double dx, double dy, bool roundUp) {
    const double d = std::sqrt(dx * dx + dy * dy);
    return TruncInt(roundUp ? std::ceil(d) : d);
}

// The largest distance from the origin to a corner of `b` (left, top,
// right, bottom).
int32_t FarthestCorner(const CSprite* s, float left, float top, float right, float bottom, bool roundUp) {
    // Uses the sprite's origin, so it has to run after TakeBoxAndMasks. With origin (10, 10) and a
    // box from (0, 0) to (40, 50) the far corner is at (30, 40), giving 50.
    int32_t best = 0;
    for (float x : {left, right})
        for (float y : {top, bottom})
            best = std::max(best, CornerDistance(double(x) - s->m_xOrigin, double(y) - s->m_yOrigin, roundUp));
    return best;
}

void Fault(VectorStreamFault* fault, const Refusal& r) {
    // The caller may pass null when it does not want the reason.
    if (fault) *fault = VectorStreamFault{r.offset, r.what};
}

// Pixels of 4 bytes, rows from the top, into a texture on the bitmap.
void FillBitmap(SWF_Bitmap* bitmap, const void* pixels, int width, int height) {
    const int id = GR_Texture_Create_And_Fill(width, height, pixels, uint32_t(uint64_t(width) * height * 4), 6, 0);
    // On failure the bitmap is left without a texture, and the stream is still accepted.
    if (id < 0) return;
    bitmap->m_textureID = id;
    bitmap->m_pTexture = GR_Texture_Get_Surface(id);
    bitmap->m_width = width;
    bitmap->m_height = height;
}

}  // namespace

// ---- the sprite side ---------------------------------------------------------------------

void CSprite::ClearSWFData() {
    // Deletes the items and the timeline and resets the count with the pointers, so it may be
    // called again or on a sprite that has none.
    for (int i = 0; i < m_numSWFItems; ++i) delete m_ppSWFItems[i];
    delete[] m_ppSWFItems;
    m_ppSWFItems = nullptr;
    delete m_pSWFTimeline;
    m_pSWFTimeline = nullptr;
    m_numSWFItems = 0;
}

// Deleting a shape also frees its cache groups, through Vector_Shape::FreeCache.
void CSprite::ClearVectorData() {
    for (int i = 0; i < m_numShapes; ++i) delete m_ppShapes[i];
    delete[] m_ppShapes;
    m_ppShapes = nullptr;
    m_numShapes = 0;
    delete[] m_pFrameShapes;
    m_pFrameShapes = nullptr;
}

// False means null data or a refused stream, and the sprite keeps what it had. The bytes may be
// freed once this returns, since the records hold copies and the masks have been expanded.
bool CSprite::BuildSWFData(const uint8_t* data, uint64_t length, int xOrigin, int yOrigin, VectorStreamFault* fault) {
    if (!data) return false;
    StreamReader r(data, length);
    std::vector<std::unique_ptr<SWF_DictionaryItem>> items;
    std::unique_ptr<SWF_Timeline> timeline(new SWF_Timeline);
    StreamMasks masks;
    tagVXRECT box;
    try {
        const uint32_t lead = r.U32();
        // The low 31 bits are the length of the JPEG tables; the top bit says that a version word
        // follows. 0x80000010 and then 8 means 16 bytes of tables and version 8; without the bit
        // the version is 4.
        const uint32_t tablesLength = lead & 0x7FFFFFFFu;
        const int32_t version = (lead & 0x80000000u) ? r.I32() : 4;
        // Kept for the bitmaps of kind 0, which are decoded behind these shared tables.
        const uint8_t* tables = r.Block(tablesLength, 0, "JPEG tables run past the end of the stream");
        const ShapeContext context{this, true, version, &items, m_numTPE};
        const uint32_t count = r.Count(8, "dictionary item count beyond the stream");
        items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = r.At();
            const int32_t type = r.I32(), id = r.I32();
            if (type == SWF_ITEM_SHAPE) {
                // Its fills look only at the items before it.
                std::unique_ptr<SWF_ShapeItem> item(new SWF_ShapeItem);
                item->m_type = type;
                item->m_id = id;
                // The item joins the list after this call, so its own fills cannot find it.
                ReadShapeBody(r, item->m_shape, context, 1.0f);
                items.emplace_back(item.release());
            } else if (type == SWF_ITEM_BITMAP) {
                auto* bitmap = new SWF_Bitmap;
                // The list takes ownership before the reads below, which may throw.
                items.emplace_back(bitmap);
                bitmap->m_type = type;
                bitmap->m_id = id;
                // From version 8 a bitmap is three skipped words and a page entry; before that its
                // image bytes are embedded and a texture is made from them here.
                if (version >= 8) {
                    r.Skip(3);
                    bitmap->m_tpe = PageIndex(r, context);
                } else {
                    const int32_t kind = r.I32(), width = r.I32(), height = r.I32();
                    const uint32_t dataLength = r.U32(), alphaLength = r.U32(), paletteLength = r.U32();
                    // Image, alpha and palette lie back to back with padding after the last:
                    // lengths 10, 3 and 0 consume 16 bytes. The sum is made in 64 bits so that it
                    // cannot wrap.
                    const uint8_t* bytes = r.Block(uint64_t(dataLength) + alphaLength + paletteLength, at,
                                                   "bitmap bytes run past the end of the stream");
                    SetupBitmapTexture(bitmap, kind, width, height, dataLength, alphaLength, paletteLength, bytes,
                                       bytes + dataLength, bytes + dataLength + alphaLength, tables, tablesLength);
                }
            } else {
                // An unknown type still takes a place, because fills and timeline objects refer to
                // items by position. Just its type and id words are consumed.
                items.emplace_back(new SWF_DictionaryItem);
            }
        }

        timeline->m_header = r.I32();
        const uint64_t framesAt = r.At();
        // A frame takes at least 20 bytes: its object count and four bounds.
        const uint32_t frames = r.Count(20, "frame count beyond the stream");
        timeline->m_bounds = r.Bounds(g_SWF_twipscale);
        const uint64_t masksAt = r.At();
        const uint32_t maskCount = r.Count(4, "mask count beyond the stream");
        masks.width = r.I32();
        masks.height = r.I32();
        // The count is kept in an int32.
        if (frames > uint32_t(std::numeric_limits<int32_t>::max())) r.Fail(framesAt, "frame count too large");
        if (frames) timeline->m_pFrames = new SWF_TimelineFrame[frames];
        timeline->m_numFrames = int32_t(frames);
        for (uint32_t f = 0; f < frames; ++f) {
            SWF_TimelineFrame& frame = timeline->m_pFrames[f];
            // An object is 25 words, 100 bytes, including the three skipped at its end.
            const uint32_t objects = r.Count(100, "object count beyond the stream");
            frame.m_bounds = r.Bounds(g_SWF_twipscale);
            if (objects) frame.m_pObjects = new SWF_TimelineObject[objects];
            frame.m_numObjects = int32_t(objects);
            for (uint32_t o = 0; o < objects; ++o) {
                SWF_TimelineObject& object = frame.m_pObjects[o];
                const uint64_t at = r.At();
                object.m_shapeFlag = r.I32();
                object.m_index = r.I32();
                // The index is checked when the shape flag is set. The test against the item count
                // covers later use of it as a position in m_ppSWFItems.
                if (object.m_shapeFlag != 0 && (object.m_index < 0 || uint32_t(object.m_index) >= count))
                    r.Fail(at, "timeline object names no dictionary item");
                object.m_depth = r.I32();
                object.m_clippingDepth = r.I32();
                for (int32_t& v : object.m_colMul) v = r.I32();
                for (int32_t& v : object.m_colAdd) v = r.I32();
                object.m_bounds = r.Bounds(g_SWF_twipscale);
                object.m_matrix = r.Matrix();
                r.Skip(3);
            }
        }
        ReadMaskBlocks(r, masks, maskCount);
        const Vector_Bounds& b = timeline->m_bounds;
        // A sprite of the data file keeps its own box; others take the timeline's. The masks are
        // checked over the same box they will later be expanded over.
        box = m_fromGameData ? m_bbox : tagVXRECT{b.minX, b.minY, b.maxX, b.maxY};
        CheckMaskSpace(this, box, masks, masksAt);
    } catch (const Refusal& refusal) {
        Fault(fault, refusal);
        return false;
    }

    // The stream has passed: from here on the old records go and the new ones move in, without
    // further refusals.
    ClearSWFData();
    m_numSWFItems = int32_t(items.size());
    // At least one element, so the pointer is not null even for an empty dictionary.
    m_ppSWFItems = new SWF_DictionaryItem*[items.empty() ? 1 : items.size()]();
    for (size_t i = 0; i < items.size(); ++i) m_ppSWFItems[i] = items[i].release();
    m_pSWFTimeline = timeline.release();
    if (!TakeBoxAndMasks(this, box, xOrigin, yOrigin, masks)) {
        const Vector_Bounds& b = m_pSWFTimeline->m_bounds;
        // Without masks the size comes from the right and bottom bounds alone, not from their
        // distance to the left and top.
        m_width = TruncInt(b.maxX);
        m_height = TruncInt(b.maxY);
    }
    m_numFrames = m_pSWFTimeline->m_numFrames;
    m_transparent = true;
    // Measured from m_bbox and the origin that TakeBoxAndMasks has just settled.
    m_cullRadius = FarthestCorner(this, m_bbox.left, m_bbox.top, m_bbox.right, m_bbox.bottom, false);
    return true;
}

// Streams from version 4 start with a table naming a shape for each frame, then the shape count.
// Older ones hold a single shape, shown by one frame. On false the sprite is unchanged, as with
// BuildSWFData.
bool CSprite::BuildVectorData(const uint8_t* data, uint64_t length, int xOrigin, int yOrigin, int version,
                              VectorStreamFault* fault) {
    if (!data) return false;
    StreamReader r(data, length);
    std::vector<std::unique_ptr<Vector_Shape>> shapes;
    std::vector<int32_t> frameShapes;
    StreamMasks masks;
    tagVXRECT box{0, 0, 0, 0};
    try {
        // With the SWF flag off, sub-shape headers have 13 words, gradients carry a page entry and
        // get no texture here, and the null item list is not looked at.
        const ShapeContext context{this, false, 0, nullptr, m_numTPE};
        uint32_t count = 1;
        uint64_t framesAt = 0;
        if (version >= 4) {
            framesAt = r.At();
            const uint32_t frames = r.Count(4, "frame count beyond the stream");
            if (frames > uint32_t(std::numeric_limits<int32_t>::max())) r.Fail(framesAt, "frame count too large");
            frameShapes.resize(frames);
            for (int32_t& f : frameShapes) f = r.I32();
            // A shape takes at least 24 bytes: a skipped word, four bounds and the group count.
            count = r.Count(24, "shape count beyond the stream");
        } else {
            frameShapes.push_back(0);
        }
        // Checked once the shape count is known, so that frames can index m_ppShapes directly. The
        // offset skips the count word: frame 2 is reported at framesAt + 12.
        for (size_t f = 0; f < frameShapes.size(); ++f)
            if (frameShapes[f] < 0 || uint32_t(frameShapes[f]) >= count)
                r.Fail(framesAt + 4 + 4 * f, "frame names no shape");
        shapes.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            shapes.emplace_back(new Vector_Shape);
            r.Skip(1);
            ReadShapeBody(r, *shapes.back(), context, 1.0f);
        }
        const uint64_t masksAt = r.At();
        const uint32_t maskCount = r.Count(4, "mask count beyond the stream");
        // Here the size words are present just when there are masks, whereas the SWF stream has
        // them in either case.
        if (maskCount != 0) {
            masks.width = r.I32();
            masks.height = r.I32();
        }
        ReadMaskBlocks(r, masks, maskCount);
        // Starts from the first shape instead of the zero box, which would stretch the union to
        // the point (0, 0).
        if (!shapes.empty()) {
            const Vector_Bounds& first = shapes[0]->m_bounds;
            box = tagVXRECT{first.minX, first.minY, first.maxX, first.maxY};
        }
        for (const auto& shape : shapes) {
            const Vector_Bounds& b = shape->m_bounds;
            box = tagVXRECT{std::min(box.left, b.minX), std::min(box.top, b.minY), std::max(box.right, b.maxX),
                            std::max(box.bottom, b.maxY)};
        }
        if (m_fromGameData) box = m_bbox;
        CheckMaskSpace(this, box, masks, masksAt);
    } catch (const Refusal& refusal) {
        Fault(fault, refusal);
        return false;
    }

    ClearVectorData();
    m_numShapes = int32_t(shapes.size());
    m_ppShapes = new Vector_Shape*[shapes.empty() ? 1 : shapes.size()]();
    for (size_t i = 0; i < shapes.size(); ++i) m_ppShapes[i] = shapes[i].release();
    m_pFrameShapes = new int32_t[frameShapes.empty() ? 1 : frameShapes.size()]();
    std::copy(frameShapes.begin(), frameShapes.end(), m_pFrameShapes);
    m_numFrames = int32_t(frameShapes.size());
    if (!TakeBoxAndMasks(this, box, xOrigin, yOrigin, masks)) {
        // The largest single shape gives the size, not the union. Shapes spanning 0 to 10 and 5 to
        // 25 give a width of 20, while the box runs from 0 to 25.
        int32_t width = 0, height = 0;
        for (int i = 0; i < m_numShapes; ++i) {
            const Vector_Bounds& b = m_ppShapes[i]->m_bounds;
            width = std::max(width, TruncInt(double(b.maxX) - b.minX));
            height = std::max(height, TruncInt(double(b.maxY) - b.minY));
        }
        m_width = width;
        m_height = height;
    }
    m_transparent = true;
    // The largest distance over the shapes' own bounds, rounded up, so that no corner lies outside
    // the radius by a fraction.
    int32_t radius = 0;
    for (int i = 0; i < m_numShapes; ++i) {
        const Vector_Bounds& b = m_ppShapes[i]->m_bounds;
        radius = std::max(radius, FarthestCorner(this, b.minX, b.minY, b.maxX, b.maxY, true));
    }
    m_cullRadius = radius;
    return true;
}

// A file in the save area takes precedence over one of the same name in the bundle. The type is
// set after a successful build, so a failed load does not change it.
bool CSprite::LoadFromVXSFile(const char* path, int xOrigin, int yOrigin) {
    if (!path) return false;
    size_t length = 0;
    char* bytes = nullptr;
    if (File_SaveFileExists(path))
        bytes = File_ReadSaveFile(path, &length);
    else if (File_BundleFileExists(path))
        bytes = File_ReadBundleFile(path, &length);
    if (!bytes) return false;
    const bool ok = BuildSWFData(reinterpret_cast<const uint8_t*>(bytes), length, xOrigin, yOrigin);
    KV_FREE(bytes);
    if (ok) m_type = SPRITE_TYPE_SWF;
    return ok;
}

// Colour at a position from 0 to 255, mixed between the two stops around it. Positions before the
// first stop or after the last take that stop's colour, and a fill without stops gives 0. The
// search expects ratios in rising order.
uint32_t CSprite::SampleGradient(const Vector_GradientFillStyleData* fill, int position) {
    if (!fill || fill->m_numStops <= 0 || !fill->m_pStops) return 0;
    const int p = std::clamp(position, 0, 255);
    const Vector_GradientStop* s = fill->m_pStops;
    if (p < s[0].ratio) return s[0].colour;
    int i = 1;
    while (i < fill->m_numStops && s[i].ratio < p) ++i;
    if (i >= fill->m_numStops) return s[fill->m_numStops - 1].colour;
    // In 64 bits because ratios are unchecked stream words. Two stops at the same ratio give a
    // span of 0, and the earlier colour is used instead of dividing by it.
    const int64_t span = int64_t(s[i].ratio) - s[i - 1].ratio;
    const int64_t t = span == 0 ? 0 : std::clamp<int64_t>((int64_t(p) - s[i - 1].ratio) * 256 / span, 0, 256);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t a = (s[i - 1].colour >> shift) & 0xFF, b = (s[i].colour >> shift) & 0xFF;
        // Weights are in 256ths and the halves are truncated separately: mixing 0 and 255 at t =
        // 128 gives 127, and 255 with 255 gives 254. The four bytes are treated alike, whatever
        // channel they hold.
        out |= uint32_t(((b * t) / 256 + (a * (256 - t)) / 256) & 0xFF) << shift;
    }
    return out;
}

void CSprite::SetupGradientTexture(Vector_GradientFillStyleData* fill) {
    if (!fill) return;
    std::vector<uint32_t> texels;
    int width = 0, height = 0;
    if (fill->m_kind == VECTOR_GRADIENT_LINEAR) {
        // One texel per gradient position, so the index is the position itself.
        width = 256, height = 1;
        for (int i = 0; i < 256; ++i) texels.push_back(SampleGradient(fill, i));
    } else if (fill->m_kind == VECTOR_GRADIENT_RADIAL) {
        width = height = 64;
        for (int row = 0; row < 64; ++row)
            for (int column = 0; column < 64; ++column) {
                // The centre is texel (31, 31) and the radius 31 texels. Column 62 of row 31 is at
                // position 255; column 63 would be at 263 and is clamped, so the corners take the
                // colour of position 255.
                const float dx = float(column - 31), dy = float(row - 31);
                const float p = std::sqrt(dx * dx + dy * dy) / 31.0f * 255.0f;
                texels.push_back(SampleGradient(fill, int(std::clamp(p, 0.0f, 255.0f))));
            }
    } else {
        return;
    }
    const int id = GR_Texture_Create_And_Fill(width, height, texels.data(), uint32_t(texels.size() * 4), 6, 0);
    if (id < 0) return;
    fill->m_textureID = id;
    fill->m_pTexture = GR_Texture_Get_Surface(id);
}

// Kinds 0 to 4 are encoded images, the rest raw pixels. On bad input it returns early and leaves
// the bitmap without a texture; the stream reader does not treat that as a refusal.
void CSprite::SetupBitmapTexture(SWF_Bitmap* bitmap, int kind, int width, int height, uint32_t dataLength,
                                 uint32_t alphaLength, uint32_t paletteLength, const uint8_t* data,
                                 const uint8_t* alpha, const uint8_t* palette, const uint8_t* jpegTables,
                                 uint32_t jpegTablesLength) {
    if (!bitmap || kind < 0 || kind > 9) return;
    if (kind <= 4) {
        // An encoded image: JPEG (kind 0 behind the shared tables, kind 2
        // with an alpha block), PNG or GIF.
        std::vector<uint8_t> joined;
        const uint8_t* image = data;
        uint64_t imageLength = dataLength;
        if (kind == 0 && jpegTables && jpegTablesLength > 0) {
            // The decoder takes one contiguous buffer, so the tables and the image are copied
            // together.
            joined.assign(jpegTables, jpegTables + jpegTablesLength);
            joined.insert(joined.end(), data, data + dataLength);
            image = joined.data();
            imageLength = joined.size();
        }
        int w = 0, h = 0;
        uint8_t* pixels = DecodeImageRGBA(image, int64_t(imageLength), &w, &h);
        if (!pixels) return;
        // The decoded pixels must reach FreeDecodedImage below, so failures from here on clear
        // this flag instead of returning.
        bool ok = true;
        if (kind == 2) {
            // One alpha byte per pixel, inflated into at most that many.
            const uint64_t count = uint64_t(w) * uint64_t(h);
            std::vector<uint8_t> alphas(count);
            z_stream z{};
            ok = alpha && inflateInit(&z) == Z_OK;
            if (ok) {
                z.next_in = const_cast<Bytef*>(alpha);
                z.avail_in = alphaLength;
                z.next_out = alphas.data();
                z.avail_out = uInt(count);
                const int rc = inflate(&z, Z_FINISH);
                // The output buffer holds exactly one byte per pixel and may fill before zlib
                // reports the end, so those codes pass too. What decides is that the full count
                // came out; a short alpha block drops the bitmap.
                ok = (rc == Z_STREAM_END || rc == Z_OK || rc == Z_BUF_ERROR) && z.total_out == count;
                inflateEnd(&z);
            }
            for (uint64_t k = 0; ok && k < count; ++k) pixels[4 * k + 3] = alphas[k];
        }
        if (ok) FillBitmap(bitmap, pixels, w, h);
        FreeDecodedImage(pixels);
        return;
    }
    // The size comes straight from the stream, so it is tested before the pixel buffer is
    // allocated from it.
    if (!ImageSizeAllowed(width, height) || !data) return;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    std::vector<uint32_t> pixels(count);
    if (kind == 5 || kind == 8) {
        // 8-bit indices into the palette, rows padded to 4 bytes; an index
        // the palette does not hold is transparent.
        const uint64_t stride = (uint64_t(width) + 3) & ~uint64_t(3);
        // A width of 5 has a stride of 8, so 5 x 3 pixels need 24 bytes. Checking once here keeps
        // the reads in the loop inside the data.
        if (uint64_t(dataLength) < stride * uint64_t(height)) return;
        // Whole 4-byte entries, at most the 256 an 8-bit index can reach; without a palette it is
        // 0 and the pixels stay clear.
        const uint32_t colours = palette ? std::min<uint32_t>(paletteLength / 4, 256) : 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t index = data[uint64_t(y) * stride + uint64_t(x)];
                uint32_t colour = 0;
                if (index < colours) std::memcpy(&colour, palette + 4 * index, 4);
                pixels[uint64_t(y) * uint64_t(width) + uint64_t(x)] = colour;
            }
    } else if (kind == 6 || kind == 7 || kind == 9) {
        // As many whole pixels as the data holds, up to the image's; the
        // rest stay clear.
        std::memcpy(pixels.data(), data, std::min<uint64_t>(dataLength / 4, count) * 4);
    }
    FillBitmap(bitmap, pixels.data(), width, height);
}

// Gives the next pixel of a run-length mask. A run byte has the value in its top bit and the
// number of further pixels in the low seven: 0x85 is six set pixels. Cursor, value and remaining
// belong to the caller and must be started afresh for each mask.
bool GetValFromRLE(const uint8_t*& cursor, bool& value, int& remaining, const uint8_t* data, int length) {
    if (remaining > 0) {
        --remaining;
        return value;
    }
    // Past the end, and for an empty mask, pixels read as clear and the cursor stays put, so
    // further calls give the same.
    if (!data || length <= 0 || cursor < data || cursor >= data + length) return value = false;
    value = (*cursor & 0x80) != 0;
    remaining = *cursor & 0x7F;
    ++cursor;
    return value;
}

void CSprite::SetupSWFCollisionMasks(const uint8_t* const* masks, const uint32_t* lengths, int count) {
    if (!masks || !lengths) return;
    // The old masks go before the checks, so a call that stops at one of them leaves the sprite
    // without masks.
    FreeMask();
    if (count <= 0 || m_colCheck != SPRITE_MASK_PRECISE) return;
    // The same inclusive size as MaskBytesOver, taken from the sprite's own box, which must
    // already be set.
    const int32_t width = std::max(TruncInt(double(m_bbox.right) - double(m_bbox.left) + 1), 0);
    const int32_t height = std::max(TruncInt(double(m_bbox.bottom) - double(m_bbox.top) + 1), 0);
    const uint64_t row = (uint64_t(width) + 7) / 8, bytes = row * uint64_t(height);
    // A mask's size is an int32, and the total keeps to the limit that CheckMaskSpace applies
    // while reading.
    if (bytes > uint64_t(std::numeric_limits<int32_t>::max()) || uint64_t(count) * bytes > kMaxMaskBytes) return;
    m_pMasks = new CMask[size_t(count)];
    m_numMasks = count;
    m_ownMasks = true;
    for (int i = 0; i < count; ++i) {
        CMask& mask = m_pMasks[i];
        mask.size = int32_t(bytes);
        // Zeroed, so that stopping early leaves clear pixels; at least one byte, so that an empty
        // box still gets a valid array.
        mask.pMask = new uint8_t[std::max<uint64_t>(bytes, 1)]();
        const int length = int(std::min<uint32_t>(lengths[i], uint32_t(std::numeric_limits<int>::max())));
        const uint8_t* cursor = masks[i];
        bool value = false;
        int remaining = 0;
        for (uint64_t k = 0; k < bytes; ++k) {
            uint8_t b = 0;
            // The top bit is the leftmost pixel, and runs continue across bytes and rows, padding
            // bits included. The runs 0x82 0x04 are three set and five clear pixels, giving the
            // byte 0xE0.
            for (int bit = 7; bit >= 0; --bit)
                if (GetValFromRLE(cursor, value, remaining, masks[i], length)) b |= uint8_t(1u << bit);
            mask.pMask[k] = b;
            if (cursor == masks[i] + length && remaining == 0) break;  // the rest stays clear
        }
    }
}

// Works out how many vertices the shape takes as separate triangles, plain and feathered, and
// whether a fill needs texture coordinates. It follows the same null and range rules as the
// reader, so a missing fill counts for nothing.
bool CSprite::CalculateVectorShapeNumVerts(Vector_Shape* shape) {
    if (!shape) return false;
    uint64_t triangles = 0, edges = 0;
    bool textured = false;
    for (uint32_t g = 0; g < shape->m_numStyleGroups; ++g) {
        const Vector_StyleGroup& group = shape->m_pStyleGroups[g];
        for (uint32_t s = 0; s < group.m_numSubShapes; ++s) {
            const Vector_SubShape& sub = group.m_pSubShapes[s];
            const Vector_FillStyleData* fill = sub.m_fillStyle >= 0 && uint32_t(sub.m_fillStyle) < group.m_numFillStyles
                                                   ? group.m_ppFillStyles[sub.m_fillStyle]
                                                   : nullptr;
            if (fill && sub.m_numTriangles != 0 && fill->m_type >= VECTOR_FILL_SOLID &&
                fill->m_type <= VECTOR_FILL_BITMAP) {
                triangles += sub.m_numTriangles;
                // A feathered edge adds a quad, which is two triangles.
                edges += 2ull * sub.m_numFeatherEdges;
                // A gradient with colours per vertex needs no texture; one without them does, as
                // does a bitmap.
                if (fill->m_type == VECTOR_FILL_BITMAP ||
                    (fill->m_type == VECTOR_FILL_GRADIENT && sub.m_numVertexColours == 0))
                    textured = true;
            }
            if (sub.m_lineStyle >= 0 && sub.m_numLineTriangles != 0) {
                triangles += sub.m_numLineTriangles;
                edges += 2ull * sub.m_numLineFeatherEdges;
            }
        }
    }
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    // Three vertices per triangle, none shared, capped at the uint32 maximum instead of wrapping.
    // Two triangles with four feather edges give 6 plain vertices and 3 x (2 + 8) = 30 feathered
    // ones.
    shape->m_numVerts = uint32_t(std::min(3 * triangles, kMax));
    shape->m_numAAVerts = uint32_t(std::min(3 * (triangles + edges), kMax));
    shape->m_hasTexturedFill = textured;
    return true;
}
