/*
 * Turns one sprite frame into the corner list of a convex hull by a Graham scan. GenConvHull
 * fetches the frame's bitmap, keeps at most two candidate points a row, sorts them by angle about
 * the first one and drops each point that does not turn the right way. Simplify then shortens the
 * list when a smaller corner count is asked for. F_SpriteGetConvexHull reads the script arguments
 * and flattens the corners to reals. The candidates' bottom-up, right-to-left order matters, since
 * the first one serves as the pivot.
 */
#include "runtime/draw/sprite/sprite_hull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/draw/sprite/asset_uvs.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"

namespace {

constexpr int kSpriteRef = 0x1000001;
constexpr uint32_t kOpaque = 0x01000000;  // lowest pixel value with alpha above 0
// Above any value of atan2, which ends at pi, so the pivot sorts first in descending order.
constexpr float kPivotAngle = 8.0f;
// Below any value of atan2, so the pivot row's left point sorts last. The atan2 of (0, negative)
// would give +pi and put it right after the pivot, at the wrong end of the turn.
constexpr float kPivotRowAngle = -6.2831855f;  // -2 pi as a float

// The frame's bitmap, generating the sprite's bitmaps when it has none yet.
const CBitmap32* FrameBitmap(CSprite* sprite, int frame) {
    if (sprite->m_ppBitmaps == nullptr) sprite->GenerateBitmapData();
    if (sprite->m_ppBitmaps == nullptr || frame < 0 || frame >= sprite->m_numBitmaps) return nullptr;
    return sprite->m_ppBitmaps[frame];
}

// Each row from the bottom up adds its rightmost opaque pixel, then its
// leftmost one when that is another pixel.
std::vector<HullPt> RowExtremes(const CBitmap32& bitmap, float xOrigin, float yOrigin) {
    std::vector<HullPt> points;
    int length = 0;
    uint32_t* pixels = nullptr;
    bitmap.GetData(&length, &pixels);
    const int width = bitmap.GetWidth(), height = bitmap.GetHeight();
    // The length counts bytes, four a pixel; the product is made in 64 bits so that large sizes
    // cannot overflow.
    if (pixels == nullptr || width <= 0 || height <= 0 || int64_t(length) < int64_t(width) * height * 4)
        return points;
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* row = pixels + size_t(y) * size_t(width);
        int first = 0;
        while (first < width && row[first] < kOpaque) ++first;
        if (first == width) continue;
        // Needs no lower bound: the row has an opaque pixel at `first`, where the search stops at
        // the latest.
        int last = width - 1;
        while (row[last] < kOpaque) --last;
        const float py = float(y) - yOrigin;
        if (last != first) points.push_back({float(last) - xOrigin, py, 0.0f});
        points.push_back({float(first) - xOrigin, py, 0.0f});
    }
    return points;
}

float SquaredLength(const HullPt& a, const HullPt& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

HullPt Midpoint(const HullPt& a, const HullPt& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, 0.0f}; }

// Merges the ends of the shortest edges until `target` points are left.
void Simplify(std::vector<HullPt>& hull, int target) {
    const size_t n = hull.size();
    std::vector<float> d(n);
    // d[i] is the edge from point i to the next, the last one closing back to point 0; the two
    // vectors must lose elements in step.
    for (size_t i = 0; i < n; ++i) d[i] = SquaredLength(hull[i], hull[(i + 1) % n]);
    while (hull.size() > size_t(target)) {
        const size_t k = size_t(find_min_dist(d));
        const size_t last = hull.size() - 1;
        size_t merged;
        // Edge k shrinks to its midpoint, kept at k; point k + 1 and its edge go.
        if (k < last) {
            hull[k] = Midpoint(hull[k], hull[k + 1]);
            hull.erase(hull.begin() + std::ptrdiff_t(k) + 1);
            d.erase(d.begin() + std::ptrdiff_t(k) + 1);
            merged = k;
        } else {
            // The closing edge joins the last point to point 0. Erasing the front moves the merged
            // point down by one, hence the new index.
            hull[last] = Midpoint(hull[last], hull[0]);
            hull.erase(hull.begin());
            d.erase(d.begin());
            merged = hull.size() - 1;
        }
        // Only the two edges that meet at the merged point have changed length.
        const size_t size = hull.size();
        const size_t before = merged == 0 ? size - 1 : merged - 1;
        d[before] = SquaredLength(hull[before], hull[merged]);
        d[merged] = SquaredLength(hull[merged], hull[(merged + 1) % size]);
    }
}

}  // namespace

float anglebetween(const HullPt& a, const HullPt& b, const HullPt& c) {
    // The cross product of both edges: (0,0), (1,0), (1,1) goes right, then down, and gives 1.
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

int find_min_dist(const std::vector<float>& values) {
    int best = 0;
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] < values[size_t(best)]) best = int(i);
    return best;
}

std::vector<HullPt> GenConvHull(int spriteIndex, int target, int frame) {
    CSprite* sprite = Sprite_Data(spriteIndex);
    if (sprite == nullptr) return {};
    const CBitmap32* bitmap = FrameBitmap(sprite, frame);
    if (bitmap == nullptr) return {};
    std::vector<HullPt> points = RowExtremes(*bitmap, float(sprite->m_xOrigin), float(sprite->m_yOrigin));
    if (points.empty()) return {};

    const HullPt pivot = points[0];
    points[0].angle = kPivotAngle;
    for (size_t i = 1; i < points.size(); ++i) {
        const float dy = points[i].y - pivot.y;
        points[i].angle = dy == 0.0f ? kPivotRowAngle : std::atan2(dy, points[i].x - pivot.x);
    }
    // Descending angle; points on one ray from the pivot nearest first, so
    // that the scan keeps the farthest (a zero turn drops the middle point).
    std::sort(points.begin(), points.end(), [&pivot](const HullPt& a, const HullPt& b) {
        if (a.angle != b.angle) return a.angle > b.angle;
        return SquaredLength(pivot, a) < SquaredLength(pivot, b);
    });

    std::vector<HullPt> hull;
    hull.reserve(points.size());
    for (const HullPt& p : points) {
        while (hull.size() >= 2 && anglebetween(hull[hull.size() - 2], hull.back(), p) >= 0.0f) hull.pop_back();
        hull.push_back(p);
    }
    // Simplify needs a target of at least 1, or it would empty the hull; the default -1 keeps
    // every corner.
    if (target > 0 && size_t(target) < hull.size()) Simplify(hull, target);
    return hull;
}

void F_SpriteGetConvexHull(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1 || argc > 3) return VXError("sprite_get_convex_hull takes 1,2 or 3 parameters, called with %d\n", argc);
    // An argument passed as undefined counts as left out and takes its default.
    auto given = [&](int i) { return i < argc && (args[i].kind & KIND_MASK) != VALUE_UNDEFINED; };
    const int sprite = VXGetRef(args, 0, kSpriteRef, 0, nullptr, true);
    const int target = given(1) ? VXGetInt32(args, 1) : -1;
    const int frame = given(2) ? VXGetInt32(args, 2) : 0;
    const std::vector<HullPt> hull = GenConvHull(sprite, target, frame);

    std::vector<double> flat;
    flat.reserve(hull.size() * 2);
    for (const HullPt& p : hull) flat.insert(flat.end(), {double(p.x), double(p.y)});
    SetRealArray(&result, flat.data(), int(flat.size()));
}
