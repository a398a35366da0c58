/*
 * Turns point lists into finished Vector_Shape objects for tests. Geometry helpers come first: a
 * polygon is triangulated and given a feathered boundary, and the result travels as a
 * SubShapeSpec, which holds plain vectors of flat indices. ShapeBuilder gathers such specs with
 * fill styles and line colours into groups; its style methods return the index a spec then refers
 * to, so styles are added before the sub-shapes that use them. Build copies everything into raw
 * arrays, works out the vertex totals and leaves the builder empty.
 */
#pragma once
// Vector shapes built in memory for drawing and cache tests: simple polygons
// cut into triangles by ear clipping, their boundary as feather edges with
// outward unit offsets, optional outlines, and the vertex counts drawing
// precomputes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "runtime/draw/vector/vector_shapes.h"

namespace kvtest {

// Index lists are flat: three entries a triangle, two a feather edge. Offsets run parallel to the
// vertices, one each. Styles are indices within the sub-shape's own group, and -1 means none.
struct SubShapeSpec {
    int fillStyle = -1, lineStyle = -1;
    std::vector<Vector_Point> vertices;
    std::vector<uint32_t> vertexColours;
    std::vector<uint16_t> triangles;
    std::vector<Vector_Point> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> featherEdges;
    std::vector<Vector_Point> featherOffsets;
    std::vector<uint16_t> lineFeatherEdges;
    std::vector<Vector_Point> lineFeatherOffsets;
};

template <class T>
T* CopyArray(const std::vector<T>& v, uint32_t* count) {
    *count = uint32_t(v.size());
    // The count is already written as 0 here, so an empty list becomes a null pointer with a
    // matching count. Otherwise the new array passes to the caller.
    if (v.empty()) return nullptr;
    T* out = new T[v.size()];
    for (size_t i = 0; i < v.size(); ++i) out[i] = v[i];
    return out;
}

// Twice the signed area (positive: counter-clockwise with y up).
inline double SignedArea2(const std::vector<Vector_Point>& p) {
    // The unit square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2; in the reverse order it
    // gives -2.
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector_Point &u = p[i], &v = p[(i + 1) % p.size()];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return a;
}

// Ear clipping of a simple polygon; triangles as index triples.
inline std::vector<uint16_t> Triangulate(const std::vector<Vector_Point>& p) {
    // Indices of the corners not yet cut off, still in boundary order. Output indices are 16 bits
    // wide, so the polygon may have at most 65536 corners.
    std::vector<int> left;
    for (size_t i = 0; i < p.size(); ++i) left.push_back(int(i));
    // Multiplying cross products by this sign makes a convex corner positive for either winding,
    // so callers need not order their points one way.
    const double orientation = SignedArea2(p) > 0 ? 1 : -1;
    const auto cross = [&](int a, int b, int c) {
        return (double(p[b].x) - p[a].x) * (double(p[c].y) - p[a].y) -
               (double(p[b].y) - p[a].y) * (double(p[c].x) - p[a].x);
    };
    std::vector<uint16_t> out;
    while (left.size() > 3) {
        bool clipped = false;
        for (size_t i = 0; i < left.size() && !clipped; ++i) {
            const int a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
            // A reflex or straight corner cannot be an ear.
            if (cross(a, b, c) * orientation <= 0) continue;
            bool empty = true;
            // A remaining corner inside the candidate triangle, or exactly on its edge, rules the
            // ear out; cutting it would cover area outside the polygon or skip past that corner.
            for (int k : left)
                if (k != a && k != b && k != c && cross(a, b, k) * orientation >= 0 &&
                    cross(b, c, k) * orientation >= 0 && cross(c, a, k) * orientation >= 0)
                    empty = false;
            if (!empty) continue;
            out.insert(out.end(), {uint16_t(a), uint16_t(b), uint16_t(c)});
            // One ear goes per pass and the scan restarts, since removing a corner changes its
            // neighbours' angles. Five corners give two ears plus the final three: n - 2 triangles
            // in all.
            left.erase(left.begin() + long(i));
            clipped = true;
        }
        if (!clipped) break;  // not simple: what is cut so far
    }
    if (left.size() == 3) out.insert(out.end(), {uint16_t(left[0]), uint16_t(left[1]), uint16_t(left[2])});
    return out;
}

// The boundary of a closed polygon as feather edges and per-vertex outward
// unit offsets (the normalised sum of the two edge normals).
inline void FeatherOutline(const std::vector<Vector_Point>& p, std::vector<uint16_t>* edges,
                           std::vector<Vector_Point>* offsets) {
    // The sign turns normals outward for either winding. On the counter-clockwise unit square the
    // bottom edge has dx = 1, dy = 0 and gets (0, -1). Neighbouring corners must differ, as each
    // normal is divided by its edge's length.
    const double sign = SignedArea2(p) > 0 ? 1 : -1;
    const size_t n = p.size();
    std::vector<Vector_Point> normals(n);
    for (size_t i = 0; i < n; ++i) {
        const Vector_Point &u = p[i], &v = p[(i + 1) % n];
        const double dx = v.x - u.x, dy = v.y - u.y, len = std::hypot(dx, dy);
        normals[i] = {float(sign * dy / len), float(-sign * dx / len)};
        edges->insert(edges->end(), {uint16_t(i), uint16_t((i + 1) % n)});
    }
    for (size_t i = 0; i < n; ++i) {
        const Vector_Point &a = normals[(i + n - 1) % n], &b = normals[i];
        const double x = a.x + b.x, y = a.y + b.y, len = std::hypot(x, y);
        // At corner (0,0) of that square the normals (-1,0) and (0,-1) give about (-0.71, -0.71).
        // Where the boundary folds straight back the normals cancel, and the previous edge's
        // normal stands in to avoid dividing by almost zero.
        offsets->push_back(len > 1e-6 ? Vector_Point{float(x / len), float(y / len)} : a);
    }
}

// A filled polygon sub-shape (fill style `fill`), feathered along its boundary.
inline SubShapeSpec PolygonFill(const std::vector<Vector_Point>& polygon, int fill) {
    SubShapeSpec s;
    s.fillStyle = fill;
    s.vertices = polygon;
    s.triangles = Triangulate(polygon);
    FeatherOutline(polygon, &s.featherEdges, &s.featherOffsets);
    return s;
}

// A random polygon star-shaped around (cx, cy), hence simple: corners in
// order of angle, no gap between them of half a turn or more.
inline std::vector<Vector_Point> RandomPolygon(std::mt19937& rng, float cx, float cy, float rMin, float rMax,
                                               int corners) {
    // Needs at least three corners: the gaps add up to a full turn, so one or two can never all be
    // under half a turn and the loop below would not end.
    std::uniform_real_distribution<float> angle(0, 6.2831853f), radius(rMin, rMax);
    std::vector<float> angles;
    for (bool star = false; !star;) {
        angles.clear();
        for (int i = 0; i < corners; ++i) angles.push_back(angle(rng));
        std::sort(angles.begin(), angles.end());
        // The gap that wraps past angle 0. Angles 0.5, 1 and 2 leave 0.5 + 6.28 - 2 = 4.78 here,
        // so the whole set is drawn again.
        star = angles.front() + 6.2831853f - angles.back() < 3.1415f;
        for (size_t i = 1; i < angles.size(); ++i) star = star && angles[i] - angles[i - 1] < 3.1415f;
    }
    std::vector<Vector_Point> p;
    for (float a : angles) {
        const float r = radius(rng);
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

// One style group at a time: fill styles, line colours and sub-shapes.
class ShapeBuilder {
public:
    struct Group {
        std::vector<Vector_FillStyleData*> fills;
        std::vector<uint32_t> lines;
        std::vector<SubShapeSpec> subShapes;
    };

    ShapeBuilder& NewGroup() {
        // Style indices start again at 0 in the new group.
        m_groups.emplace_back();
        return *this;
    }
    int Solid(uint32_t colour) {
        auto* f = new Vector_SolidFillStyleData;
        f->m_type = VECTOR_FILL_SOLID;
        f->m_colour = colour;
        return AddFill(f);
    }
    // A fill style of another type: null.
    int NullFill() { return AddFill(nullptr); }
    int Gradient(int kind, int tpe, const vxMatrix& matrix, Texture* texture) {
        auto* f = new Vector_GradientFillStyleData;
        f->m_type = VECTOR_FILL_GRADIENT;
        // Only the texture pointer is stored; the builder neither copies nor frees the texture.
        f->m_kind = kind, f->m_tpe = tpe, f->m_matrix = matrix, f->m_pTexture = texture;
        return AddFill(f);
    }
    int Bitmap(int kind, int dictIndex, const vxMatrix& matrix) {
        auto* f = new Vector_BitmapFillStyleData;
        f->m_type = VECTOR_FILL_BITMAP;
        f->m_kind = kind, f->m_dictIndex = dictIndex, f->m_matrix = matrix;
        return AddFill(f);
    }
    int Line(uint32_t colour) {
        Current().lines.push_back(colour);
        return int(Current().lines.size()) - 1;
    }
    ShapeBuilder& Sub(SubShapeSpec s) {
        Current().subShapes.push_back(std::move(s));
        return *this;
    }

    // Hands the fill style objects to the shape by pointer; the other data is copied.
    std::unique_ptr<Vector_Shape> Build() {
        auto shape = std::make_unique<Vector_Shape>();
        shape->m_numStyleGroups = uint32_t(m_groups.size());
        shape->m_pStyleGroups = new Vector_StyleGroup[m_groups.size()];
        // Triangles and the extra feather triangles, summed over all groups.
        uint32_t T = 0, E = 0;
        bool textured = false;
        for (size_t g = 0; g < m_groups.size(); ++g) {
            Group& in = m_groups[g];
            Vector_StyleGroup& out = shape->m_pStyleGroups[g];
            out.m_ppFillStyles = CopyArray(in.fills, &out.m_numFillStyles);
            out.m_pLineColours = CopyArray(in.lines, &out.m_numLineColours);
            out.m_numSubShapes = uint32_t(in.subShapes.size());
            out.m_pSubShapes = in.subShapes.empty() ? nullptr : new Vector_SubShape[in.subShapes.size()];
            for (size_t i = 0; i < in.subShapes.size(); ++i) {
                const SubShapeSpec& s = in.subShapes[i];
                Vector_SubShape& d = out.m_pSubShapes[i];
                d.m_fillStyle = s.fillStyle, d.m_lineStyle = s.lineStyle;
                d.m_pVertices = CopyArray(s.vertices, &d.m_numVertices);
                d.m_pVertexColours = CopyArray(s.vertexColours, &d.m_numVertexColours);
                d.m_pTriangles = CopyArray(s.triangles, &d.m_numTriangles);
                // CopyArray counted indices; the shape stores whole triangles, so a square's 6
                // become 2. Edge counts are halved likewise.
                d.m_numTriangles /= 3;
                d.m_pLineVertices = CopyArray(s.lineVertices, &d.m_numLineVertices);
                d.m_pLineTriangles = CopyArray(s.lineTriangles, &d.m_numLineTriangles);
                d.m_numLineTriangles /= 3;
                d.m_pFeatherEdges = CopyArray(s.featherEdges, &d.m_numFeatherEdges);
                d.m_numFeatherEdges /= 2;
                d.m_pFeatherOffsets = CopyArray(s.featherOffsets, &d.m_numFeatherOffsets);
                d.m_pLineFeatherEdges = CopyArray(s.lineFeatherEdges, &d.m_numLineFeatherEdges);
                d.m_numLineFeatherEdges /= 2;
                d.m_pLineFeatherOffsets = CopyArray(s.lineFeatherOffsets, &d.m_numLineFeatherOffsets);
                const Vector_FillStyleData* fill =
                    s.fillStyle >= 0 && size_t(s.fillStyle) < in.fills.size() ? in.fills[size_t(s.fillStyle)] : nullptr;
                // With a null or out-of-range fill, or no triangles, the fill adds nothing to the
                // totals, feather edges included.
                if (fill != nullptr && d.m_numTriangles != 0) {
                    T += d.m_numTriangles, E += 2 * d.m_numFeatherEdges;
                    // A gradient counts as textured only without vertex colours; a bitmap fill
                    // does in either case.
                    if ((fill->m_type == VECTOR_FILL_GRADIENT && d.m_numVertexColours == 0) ||
                        fill->m_type == VECTOR_FILL_BITMAP)
                        textured = true;
                }
                if (s.lineStyle >= 0 && d.m_numLineTriangles != 0)
                    T += d.m_numLineTriangles, E += 2 * d.m_numLineFeatherEdges;
            }
        }
        // Each feather edge is a quad of two triangles. A solid square has T = 2 and E = 8: 6
        // vertices plain, 30 with feathering.
        shape->m_numVerts = 3 * T;
        shape->m_numAAVerts = 3 * (T + E);
        shape->m_hasTexturedFill = textured;
        // The shape now holds the fill pointers, so the builder drops its own; a second shape
        // needs its styles added anew.
        m_groups.clear();
        return shape;
    }

private:
    Group& Current() {
        // Opens the first group on demand, so a shape with one group needs no NewGroup call.
        if (m_groups.empty()) m_groups.emplace_back();
        return m_groups.back();
    }
    int AddFill(Vector_FillStyleData* f) {
        Current().fills.push_back(f);
        return int(Current().fills.size()) - 1;
    }

    std::vector<Group> m_groups;
};

// A solid filled polygon as a whole shape.
inline std::unique_ptr<Vector_Shape> SolidPolygonShape(const std::vector<Vector_Point>& polygon, uint32_t colour) {
    ShapeBuilder b;
    const int fill = b.Solid(colour);
    b.Sub(PolygonFill(polygon, fill));
    return b.Build();
}

}  // namespace kvtest
