#pragma once
// SWF and vector streams as kvpack writes them: the stream model (values as
// they stand in the stream: SWF coordinates in twentieths of a pixel), the
// writers, the run-length mask coder, and sub-shapes built from polygons.
//
// Stream layout: 32-bit little-endian words; byte blocks padded to 4 bytes.
// Sub-shape headers carry 9 words in SWF streams of version 4 or less, 11 in
// version 5, 13 from version 6 and in every vector stream; arrays that the
// header has no count for are not written (they must be empty).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvpack {

struct VPoint {
    float x = 0, y = 0;
};

// Bounds4: minX, maxX, minY, maxY.
using VBounds = std::array<float, 4>;
// Matrix6: a, b, tx, c, d, ty (x' = a x + b y + tx, y' = c x + d y + ty).
using VMatrix = std::array<float, 6>;
constexpr VMatrix kVIdentity{1, 0, 0, 0, 1, 0};

struct VFill {
    int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap; any other: the type word alone
    uint32_t colour = 0xFFFFFFFF;  // solid, 0xAABBGGRR
    int32_t kind = 0;              // gradient: 0 linear, 1 radial; bitmap: 0/2 repeat, else clamp
    int32_t pageEntry = -1;        // gradient (SWF 8+, vector streams)
    int32_t bitmapId = 0;          // bitmap
    VMatrix matrix = kVIdentity;
    std::vector<std::pair<int32_t, uint32_t>> stops;  // gradient: (ratio, colour)
};

// A fill style of `type` (defaults for the rest), and a solid one.
inline VFill FillOfType(int32_t type) {
    VFill f;
    f.type = type;
    return f;
}
inline VFill SolidFill(uint32_t colour) {
    VFill f;
    f.colour = colour;
    return f;
}

// One sub-shape as it is stored: index arrays hold 2 (pairs, edges) or 3
// (triangles) values per element.
struct VSubShape {
    int32_t word0 = 0, fill = -1, line = -1;
    std::vector<VPoint> vertices;
    std::vector<uint32_t> colours;
    std::vector<uint32_t> indexPairs, triangles;
    std::vector<VPoint> lineVertices;
    std::vector<uint32_t> lineTriangles, featherEdges;
    std::vector<VPoint> featherOffsets;
    std::vector<uint32_t> lineFeatherEdges;
    std::vector<VPoint> lineFeatherOffsets;
};

struct VStyleGroup {
    std::vector<VFill> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VSubShape> subShapes;
};

struct VShape {
    int32_t word0 = 0;  // vector streams only
    VBounds bounds{0, 0, 0, 0};
    std::vector<VStyleGroup> groups;
};

struct VBitmap {
    int32_t kind = 3, width = 0, height = 0;
    int32_t pageEntry = -1;  // version 8 and above
    std::vector<uint8_t> data, alpha, palette;  // below version 8
};

struct VItem {
    int32_t type = 1;  // 1 shape, 2 bitmap, other: empty
    int32_t id = 0;
    VShape shape;
    VBitmap bitmap;
};

struct VObject {
    int32_t shapeFlag = 1, index = 0, depth = 1, clipDepth = 0;
    std::array<int32_t, 4> mul{256, 256, 256, 256}, add{0, 0, 0, 0};
    VBounds bounds{0, 0, 0, 0};
    VMatrix matrix = kVIdentity;
};

struct VFrame {
    VBounds bounds{0, 0, 0, 0};
    std::vector<VObject> objects;
};

struct SWFStream {
    int32_t version = 8;
    bool versionWord = true;  // false (version 4 only): the lead word's bit 31 clear
    std::vector<uint8_t> jpegTables;
    std::vector<VItem> items;
    int32_t header = 0;
    VBounds bounds{0, 0, 0, 0};
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<VFrame> frames;
    std::vector<std::vector<uint8_t>> masks;  // run-length bytes
};

struct VectorStream {
    int32_t version = 4;
    std::vector<int32_t> frameShapes;  // version 4 and above
    std::vector<VShape> shapes;        // exactly one below version 4
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks;
};

// The stream bytes. Throws std::invalid_argument for a model the layout
// cannot carry (feather arrays in an old SWF version, not one shape below
// vector version 4).
std::vector<uint8_t> WriteSWFStream(const SWFStream& s);
std::vector<uint8_t> WriteVectorStream(const VectorStream& s);

// Run-length bytes of `bits` (width x height, rows of (width + 7) / 8 bytes,
// most significant bit first, padding bits included): each byte holds the
// bit in bit 7 and the run length - 1 (0..127) below it.
std::vector<uint8_t> EncodeMaskRuns(const std::vector<uint8_t>& rows);
// Rows of a mask over the box (left, top) - (left + width - 1, top + height
// - 1) with the pixels whose centres lie inside any polygon set.
std::vector<uint8_t> MaskOfPolygons(const std::vector<std::vector<VPoint>>& polygons, int left, int top, int width,
                                    int height);

// Triangles (3 indices each) of a simple polygon, by ear clipping; empty for
// fewer than 3 points or a polygon that is not simple enough to clip.
std::vector<uint32_t> TriangulatePolygon(const std::vector<VPoint>& polygon);
// Per vertex, the outward offset that moves both neighbouring edges out by
// one unit (limited to 4 units at sharp corners).
std::vector<VPoint> OutwardOffsets(const std::vector<VPoint>& polygon);
// A filled (fill >= 0) and outlined (line >= 0, lineWidth > 0) polygon:
// triangles, boundary edges and outward offsets for feathering, and the
// outline as a band of lineWidth around the boundary.
VSubShape PolygonSubShape(const std::vector<VPoint>& polygon, int32_t fill, int32_t line, float lineWidth);

// Dump lines of a stream: shapes, sub-shapes and their counts. Throws
// std::runtime_error at a read past its end.
std::string DumpSWFStream(const std::vector<uint8_t>& bytes, uint64_t at, uint64_t end);
std::string DumpVectorStream(const std::vector<uint8_t>& bytes, uint64_t at, uint64_t end, int32_t version);

}  // namespace kvpack
