// Polygons into the pre-triangulated, pre-feathered sub-shapes of vector
// streams, and masks of polygons.
#include <algorithm>
#include <cmath>

#include "tools/kvpack/vector_writer.h"

namespace kvpack {

namespace {

// Turns polygons into triangles, outline bands, feather edges and bit masks. PolygonSubShape
// combines the ear clipping of TriangulatePolygon with the corner offsets of OutwardOffsets, which
// serve both to widen the outline and to feather its rims. Both helpers take the winding from
// SignedArea, so either point order works. Coordinates are floats, but the tests compute in
// double.
double Cross(const VPoint& o, const VPoint& a, const VPoint& b) {
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// Twice the signed area (positive when counter-clockwise with y up).
double SignedArea(const std::vector<VPoint>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const VPoint& u = p[i];
        // The remainder closes the polygon. The square (0,0), (10,0), (10,10), (0,10) gives 200.
        const VPoint& v = p[(i + 1) % p.size()];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return a;
}

// Whether `p` lies inside or on the triangle (a, b, c) of orientation `sign`.
bool InTriangle(const VPoint& p, const VPoint& a, const VPoint& b, const VPoint& c, double sign) {
    // Multiplying by the orientation lets one comparison serve both windings. Points on an edge
    // count as inside, so a corner touching a candidate ear blocks it.
    return Cross(a, b, p) * sign >= 0 && Cross(b, c, p) * sign >= 0 && Cross(c, a, p) * sign >= 0;
}

bool Inside(const std::vector<VPoint>& polygon, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const VPoint& a = polygon[i];
        const VPoint& b = polygon[j];
        // Even-odd rule along a ray towards larger x. The one-sided comparison counts a corner
        // shared by two edges once and skips horizontal edges, which also keeps the divisor from
        // being zero.
        if ((a.y > y) != (b.y > y) && x < (double(b.x) - a.x) * (y - a.y) / (double(b.y) - a.y) + a.x) in = !in;
    }
    return in;
}

}  // namespace

// Ear clipping: cuts off one convex corner at a time and returns index triples into `polygon`, n -
// 2 triangles in all. The square 0, 1, 2, 3 gives (3, 0, 1) and then (1, 2, 3). The result is
// empty for fewer than 3 points or when no ear is found, which ReadShapes reports as a bad
// polygon.
std::vector<uint32_t> TriangulatePolygon(const std::vector<VPoint>& polygon) {
    std::vector<uint32_t> out;
    if (polygon.size() < 3) return out;
    const double sign = SignedArea(polygon) >= 0 ? 1 : -1;
    std::vector<uint32_t> left(polygon.size());
    for (size_t i = 0; i < left.size(); ++i) left[i] = uint32_t(i);
    while (left.size() > 3) {
        bool clipped = false;
        for (size_t i = 0; i < left.size() && !clipped; ++i) {
            const uint32_t a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
            const double turn = Cross(polygon[a], polygon[b], polygon[c]) * sign;
            if (turn <= 0) continue;  // reflex or straight: no ear
            bool empty = true;
            for (uint32_t k : left)
                if (k != a && k != b && k != c && InTriangle(polygon[k], polygon[a], polygon[b], polygon[c], sign)) {
                    empty = false;
                    break;
                }
            if (!empty) continue;
            out.insert(out.end(), {a, b, c});
            left.erase(left.begin() + std::ptrdiff_t(i));
            clipped = true;
        }
        // A full pass without an ear can't make progress, so the partial result is dropped.
        if (!clipped) return {};
    }
    out.insert(out.end(), {left[0], left[1], left[2]});
    return out;
}

std::vector<VPoint> OutwardOffsets(const std::vector<VPoint>& polygon) {
    const size_t n = polygon.size();
    std::vector<VPoint> out(n);
    // The zero offsets still number n, so PolygonSubShape can index them for a two-point line.
    if (n < 3) return out;
    const double sign = SignedArea(polygon) >= 0 ? 1 : -1;
    // Outward unit normal of the edge from i to i + 1.
    auto normal = [&](size_t i) {
        const VPoint& a = polygon[i];
        const VPoint& b = polygon[(i + 1) % n];
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, l = std::hypot(dx, dy);
        // A repeated point has no direction; with a zero normal the corner follows its other edge.
        if (l == 0) return std::pair<double, double>(0, 0);
        return std::pair<double, double>(sign * dy / l, -sign * dx / l);
    };
    for (size_t i = 0; i < n; ++i) {
        const auto [ax, ay] = normal((i + n - 1) % n);
        const auto [bx, by] = normal(i);
        // Dividing the summed normals by 1 + their dot product makes the offset reach distance 1
        // from both edges. At a square's corner (0,0) the normals (-1,0) and (0,-1) give (-1,-1).
        const double d = 1 + ax * bx + ay * by;
        double x = ax + bx, y = ay + by;
        // When the edges fold back on themselves the divisor nears 0, so the plain sum is kept.
        if (d > 1e-6) x /= d, y /= d;
        const double l = std::hypot(x, y);
        // Limits the spike at sharp corners to 4 times the offset distance.
        if (l > 4) x *= 4 / l, y *= 4 / l;
        out[i] = VPoint{float(x), float(y)};
    }
    return out;
}

// `fill` and `line` are indices into the style group's lists; -1 leaves that part's arrays empty.
VSubShape PolygonSubShape(const std::vector<VPoint>& polygon, int32_t fill, int32_t line, float lineWidth) {
    VSubShape s;
    s.fill = fill;
    s.line = line;
    const size_t n = polygon.size();
    const std::vector<VPoint> offsets = OutwardOffsets(polygon);
    if (fill >= 0) {
        s.vertices = polygon;
        s.triangles = TriangulatePolygon(polygon);
        for (size_t i = 0; i < n; ++i) s.featherEdges.insert(s.featherEdges.end(), {uint32_t(i), uint32_t((i + 1) % n)});
        s.featherOffsets = offsets;
    }
    if (line >= 0 && lineWidth > 0 && n >= 2) {
        // A band: outer vertex 2i, inner vertex 2i + 1 at each corner.
        const float h = lineWidth / 2;
        for (size_t i = 0; i < n; ++i) {
            const VPoint& p = polygon[i];
            const VPoint& o = offsets[i];
            s.lineVertices.push_back(VPoint{p.x + o.x * h, p.y + o.y * h});
            s.lineVertices.push_back(VPoint{p.x - o.x * h, p.y - o.y * h});
            s.lineFeatherOffsets.push_back(o);
            s.lineFeatherOffsets.push_back(VPoint{-o.x, -o.y});
        }
        for (size_t i = 0; i < n; ++i) {
            // Two triangles per side of the band. With 4 corners, side 3 joins 6, 7 back to 0, 1
            // as (6, 7, 0) and (7, 1, 0).
            const auto oi = uint32_t(2 * i), ii = oi + 1, oj = uint32_t(2 * ((i + 1) % n)), ij = oj + 1;
            s.lineTriangles.insert(s.lineTriangles.end(), {oi, ii, oj, ii, ij, oj});
            s.lineFeatherEdges.insert(s.lineFeatherEdges.end(), {oi, oj, ii, ij});
        }
    }
    return s;
}

std::vector<uint8_t> MaskOfPolygons(const std::vector<std::vector<VPoint>>& polygons, int left, int top, int width,
                                    int height) {
    // Rows are rounded up to whole bytes, so a width of 10 takes 2.
    const int row = (std::max(width, 0) + 7) / 8;
    std::vector<uint8_t> out(size_t(row) * size_t(std::max(height, 0)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (const std::vector<VPoint>& p : polygons)
                if (p.size() >= 3 && Inside(p, left + x + 0.5, top + y + 0.5)) {
                    // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1. One
                    // covering polygon is enough, so overlaps merge.
                    out[size_t(y) * row + x / 8] |= uint8_t(0x80 >> (x % 8));
                    break;
                }
    return out;
}

}  // namespace kvpack
