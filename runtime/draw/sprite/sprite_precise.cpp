// Pixel-exact collision of a sprite's mask with another sprite, a point, a
// rectangle, an ellipse, a segment or a tile, in the current form (real
// positions, pixel-centre samples) and the legacy whole-pixel form; and the
// scaled box instances take as theirs.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/debug/profiler/profiler.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_mask.h"
#include "runtime/script/value/conversion.h"

namespace {

using sprite_mask::Truncatable;

// Angles below this (degrees) count as none in the point, legacy rectangle
// and ellipse tests.
constexpr float kSmallAngle = 0.0001f;

// Compared in double against the shared epsilon. The point, legacy rectangle and ellipse tests use
// kSmallAngle instead, so the two limits are not interchangeable.
bool Rotated(float angle) { return std::fabs(double(angle)) > g_KVLMathEpsilon; }

// Room point to sprite-local point for one placement of a sprite.
struct SLocal {
    // Here x and y are the room position of the sprite's origin, and ox and oy the same origin in
    // local pixels; c and s stay 1 and 0 unless the constructor is told to rotate.
    float x, y, xscale, yscale, ox, oy;
    bool rotated = false;
    float c = 1, s = 0;

    SLocal(const CSprite& sprite, float x_, float y_, float xscale_, float yscale_, float angle, bool rotated_)
        : x(x_),
          y(y_),
          xscale(xscale_),
          yscale(yscale_),
          ox(float(sprite.m_xOrigin)),
          oy(float(sprite.m_yOrigin)),
          rotated(rotated_) {
        if (rotated) {
            // The angle is negated to undo the sprite's turn. At 90 degrees c is about 0 and s
            // about -1, so at scale 1 the room offset (0, -10) maps to local (10, 0) from the
            // origin.
            const float theta = angle * -3.1415927f / 180.0f;
            c = std::cos(theta);
            s = std::sin(theta);
        }
    }
    // Unrotated, c = 1 and s = 0 give dx and dy exactly for finite values
    // (and no point in range for others), so one form serves both.
    float LocalX(float dx, float dy) const { return (c * dx + s * dy) / xscale + ox; }
    // The turn is undone before the scale, the reverse of placing the sprite. A zero scale gives
    // an infinite or NaN result, which the range comparisons and BitAt refuse.
    float LocalY(float dx, float dy) const { return (c * dy - s * dx) / yscale + oy; }
    void Map(float px, float py, float& lx, float& ly) const {
        // For a sprite at x 100 with origin 8 and xscale 2, unrotated, room 110.5 gives dx 10.5
        // and local 10.5 / 2 + 8 = 13.25.
        const float dx = px - x, dy = py - y;
        lx = LocalX(dx, dy);
        ly = LocalY(dx, dy);
    }
};

// The local range samples must fall in: the box's pixels, or the whole frame
// for an enabled nine-slice.
struct SRange {
    float l, t, r, b;
    explicit SRange(const CSprite& sprite) {
        if (sprite.NineSliceEnabled()) {
            // With a nine-slice the local point is still in stretched coordinates while the box is
            // in source pixels, so only the frame can be checked here. ColMaskSet applies the box
            // after mapping the point.
            l = 0, t = 0, r = float(sprite.m_width), b = float(sprite.m_height);
        } else {
            // The far edges are pixels of the box, so + 1 turns them into open ends: a box from 2
            // to 5 accepts 5.9 and refuses 6.
            l = sprite.m_bbox.left, t = sprite.m_bbox.top, r = sprite.m_bbox.right + 1, b = sprite.m_bbox.bottom + 1;
        }
    }
    // Any comparison with NaN is false, so a point that could not be mapped is out of range.
    bool InX(float x) const { return x >= l && x < r; }
    bool InY(float y) const { return y >= t && y < b; }
};

// A sprite's selected mask and its unfloored bit test: inline (the same
// answers as ColMaskSet) unless a nine-slice maps the point first.
struct SBits {
    // Holds a reference and a mask pointer for the length of one test. The sprite must outlive it,
    // and its masks must not be rebuilt meanwhile.
    CSprite& sprite;
    const uint8_t* mask;
    float xscale, yscale;
    bool nineSlice;
    int64_t stride, rows;
    // A whole, non-negative box and no nine-slice: a point of the valid
    // range (SRange) is a pixel of the box, read without further checks.
    bool direct;
    int left, top;

    SBits(CSprite& s, int frame, float xscale_, float yscale_)
        : sprite(s),
          mask(s.GetMaskData(frame)),
          xscale(xscale_),
          yscale(yscale_),
          nineSlice(s.NineSliceEnabled()),
          stride(sprite_mask::Stride(s.m_bbox)),
          rows(sprite_mask::Rows(s.m_bbox)),
          left(0),
          top(0) {
        const tagVXRECT& b = s.m_bbox;
        // Stride and Rows are 0 unless every edge converts to an integer.
        direct = mask != nullptr && !nineSlice && stride > 0 && rows > 0 && b.left >= 0 && b.top >= 0 &&
                 b.left == std::floor(b.left) && b.top == std::floor(b.top) && b.right == std::floor(b.right) &&
                 b.bottom == std::floor(b.bottom);
        if (direct) left = int(b.left), top = int(b.top);
    }
    bool Set(float x, float y) const {
        // No mask means solid, the same answer ColMaskSet gives.
        if (mask == nullptr) return true;
        if (nineSlice) return sprite.ColMaskSet(x, y, mask, xscale, yscale, false);
        return sprite_mask::BitAt(mask, sprite.m_bbox, stride, rows, x, y);
    }
    // Set for a point already inside the valid range.
    bool SetInRange(float x, float y) const {
        if (!direct) return Set(x, y);
        // With left 2, x 12.7 gives dx 10, so byte 1 of the row and a shift of 7 - 2 = 5. Nothing
        // is bounds checked here, so the caller must have applied SRange first.
        const int dx = int(x) - left, dy = int(y) - top;
        return (mask[int64_t(dy) * stride + (dx >> 3)] >> (7 - (dx & 7))) & 1;
    }
};

// Whether a sprite placed by `local` covers the room point with a set bit
// (its valid range first, the bit without flooring).
inline bool Covers(const SBits& bits, const SLocal& local, const SRange& range, float px, float py) {
    float lx, ly;
    local.Map(px, py, lx, ly);
    // The order matters: both range checks must pass before SetInRange, which may index the mask
    // without checking.
    return range.InX(lx) && range.InY(ly) && bits.SetInRange(lx, ly);
}

// Pixel-centre samples of [lo, hi): from floor(lo) + 0.5 while below
// ceil(hi); an empty or non-finite span gives none.
struct SSpan {
    int64_t first = 0, end = 0;
    SSpan(float lo, float hi) {
        // Leaves first and end at 0, an empty span, for NaN, infinite or reversed ends. Callers
        // can therefore pass the max and min of two boxes without testing for overlap.
        if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo <= hi)) return;
        // Rounding goes outward: 10.2 to 12.1 gives pixels 10, 11 and 12, sampled at 10.5, 11.5
        // and 12.5. A sample can thus lie just outside the span, and a caller with exact limits
        // has to test them again. Equal whole ends give no sample.
        const double f = std::floor(double(lo)), e = std::ceil(double(hi));
        if (f < -1.0e9 || e > 1.0e9) return;
        first = int64_t(f), end = int64_t(e);
    }
    static float Sample(int64_t i) { return float(double(i) + 0.5); }
};

// The pixel centres of cols x rows, x outer, until `hit(px, py)` is true.
template <class Hit>
bool AnyCentre(const SSpan& cols, const SSpan& rows, Hit hit) {
    // The answer is only whether some sample hits, so the first true ends both loops; px is worked
    // out once a column.
    for (int64_t i = cols.first; i < cols.end; ++i) {
        const float px = SSpan::Sample(i);
        for (int64_t j = rows.first; j < rows.end; ++j)
            if (hit(px, SSpan::Sample(j))) return true;
    }
    return false;
}

// Whole-pixel range int(lo) .. int(hi), both ends included; empty when
// either end cannot be truncated.
struct SIntRange {
    // Starts as 1 to 0, which a loop with both ends included runs zero times.
    int64_t first = 1, last = 0;
    SIntRange(float lo, float hi) {
        if (!Truncatable(lo) || !Truncatable(hi)) return;
        // Both casts drop the fraction, so 3.9 to 7.2 covers pixels 3 to 7.
        first = int64_t(lo), last = int64_t(hi);
    }
};

// Unit legacy scale: within epsilon of 1.
bool NearOne(float scale) { return double(scale) >= 1 - g_KVLMathEpsilon && double(scale) <= 1 + g_KVLMathEpsilon; }

// ((px - cx) / rx)^2 + ((py - cy) / ry)^2 <= 1. A zero half-axis makes a
// term infinite or not a number, so a flat ellipse holds no point at all.
bool InsideEllipse(double px, double py, double cx, double cy, double rx, double ry) {
    if (rx == 0 || ry == 0) return false;
    const double u = (px - cx) / rx, v = (py - cy) / ry;
    // A point exactly on the outline counts as inside, unlike in the ellipse masks that FillShape
    // builds.
    return u * u + v * v <= 1;
}

// The whole pixels of the overlap of `box` and `rect` (ends included) that
// `keep` accepts, tested as the legacy rectangle and the ellipse tests do:
// at unit scale and no angle the pixel moved by `offset`, unfloored; else
// mapped with the half-pixel offset and floored.
template <class Keep>
bool AnyWholePixel(CSprite& sprite, const uint8_t* mask, const tagVXRECT& box, const tagVXRECT& rect, int x, int y,
                   float xscale, float yscale, float angle, float offsetX, float offsetY, Keep keep) {
    const SIntRange cols(std::max(box.left, rect.left), std::min(box.right, rect.right));
    const SIntRange rows(std::max(box.top, rect.top), std::min(box.bottom, rect.bottom));
    // The plain path needs scales of exactly 1, unlike the legacy sprite test, which allows an
    // epsilon.
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < kSmallAngle;
    // Moving the position back half a pixel makes a whole room pixel stand for its centre: with x
    // 100, origin 8 and scale 1, pixel 100 gives dx 0.5 and local 8.5. Rotation is requested even
    // for angle 0, where the cosine and sine are 1 and 0.
    const SLocal local(sprite, float(x) - 0.5f, float(y) - 0.5f, xscale, yscale, angle, true);
    for (int64_t i = cols.first; i <= cols.last; ++i)
        for (int64_t j = rows.first; j <= rows.last; ++j) {
            // The shape is tested first, so pixels outside an ellipse cost no mapping and no mask
            // read.
            if (!keep(i, j)) continue;
            if (plain) {
                if (sprite.ColMaskSet(float(i) + offsetX, float(j) + offsetY, mask, 1, 1, false)) return true;
                continue;
            }
            float lx, ly;
            local.Map(float(i), float(j), lx, ly);
            // Floored, so that a local point just below 0 becomes -1 and misses instead of
            // truncating into pixel 0.
            if (sprite.ColMaskSet(lx, ly, mask, xscale, yscale, true)) return true;
        }
    return false;
}

// The tile's map from room to tileset image, and its texture rectangle.
struct STileMap {
    // The change of u per room x and room y is in ax and ay, that of v in bx and by. The point
    // (x0, y0) is corner 0 of the tile and maps to (u0, v0).
    float x0, y0, ax, ay, bx, by, u0, v0;
    float uMin, uMax, vMin, vMax;
    STileMap(const ColVertPos& pos, const ColVertTex& tex) {
        x0 = pos.x[0], y0 = pos.y[0];
        u0 = tex.u[0], v0 = tex.v[0];
        // Corner 1 must lie across from corner 0 and corner 3 down from it, since only those
        // differences are used for the size.
        const float w = pos.x[1] - pos.x[0], h = pos.y[3] - pos.y[0];
        // For a tile at x 32 to 48 with u from 64 to 80 the slope is 1; mirrored, u runs from 80
        // to 64 and the slope is -1, so room 32.5 reads 79.5. In a turned tile u follows y, and ay
        // carries the slope. A tile without width gets slope 0 instead of a division by zero.
        ax = w != 0 ? (tex.u[1] - tex.u[0]) / w : 0;
        ay = h != 0 ? (tex.u[3] - tex.u[0]) / h : 0;
        bx = w != 0 ? (tex.v[1] - tex.v[0]) / w : 0;
        by = h != 0 ? (tex.v[3] - tex.v[0]) / h : 0;
        // Flips and turns change which corner has the smallest coordinate, so all four are
        // compared.
        uMin = std::min({tex.u[0], tex.u[1], tex.u[2], tex.u[3]});
        uMax = std::max({tex.u[0], tex.u[1], tex.u[2], tex.u[3]});
        vMin = std::min({tex.v[0], tex.v[1], tex.v[2], tex.v[3]});
        vMax = std::max({tex.v[0], tex.v[1], tex.v[2], tex.v[3]});
    }
    void Map(float px, float py, float& u, float& v) const {
        const float dx = px - x0, dy = py - y0;
        u = u0 + dx * ax + dy * ay;
        v = v0 + dx * bx + dy * by;
    }
    // The far sides are open: a point at uMax already belongs to the next column of the tileset
    // image.
    bool Inside(float u, float v) const { return u >= uMin && u < uMax && v >= vMin && v < vMax; }
};

// The tileset's bit under a room point of the tile (scale 1, no flooring).
bool TileBit(CSprite& tileset, const STileMap& map, const uint8_t* mask, float px, float py) {
    float u, v;
    map.Map(px, py, u, v);
    // The mask is that of the whole tileset image, so without the Inside test a point past the
    // tile's edge would read bits of a neighbouring tile.
    return map.Inside(u, v) && tileset.ColMaskSet(u, v, mask, 1, 1, false);
}

// The tile's axis-aligned room rectangle.
struct STileRect {
    float l, t, r, b;
    // Takes corners 0 and 2 as opposite ends, with corner 0 holding the smaller x and y. A tile
    // turned or mirrored through its texture coordinates keeps this rectangle.
    explicit STileRect(const ColVertPos& pos) : l(pos.x[0]), t(pos.y[0]), r(pos.x[2]), b(pos.y[2]) {}
};

// Steps of a segment along its major axis, clipped to [lo, hi] on that
// axis: calls `visit(u, v)` (room point) until it answers true. Endpoints are
// ordered along the major axis here.
template <class Visit>
bool WalkSegment(float x1, float y1, float x2, float y2, float loX, float hiX, float loY, float hiY, Visit visit) {
    // Stepping along the longer axis keeps the other from moving more than one pixel a step. A tie
    // goes to x, and the tile line tests repeat this same comparison so that they check the
    // matching axis.
    const bool alongX = std::fabs(x2 - x1) >= std::fabs(y2 - y1);
    // The loop only counts upward, so the ends are swapped together, which leaves the slope
    // unchanged.
    if (alongX ? x1 > x2 : y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float a1 = alongX ? x1 : y1, a2 = alongX ? x2 : y2, b1 = alongX ? y1 : x1, b2 = alongX ? y2 : x2;
    // Only the major axis is clipped. On the other axis the visitor has to refuse points outside
    // the shape.
    const float from = std::max(alongX ? loX : loY, a1), to = std::min(alongX ? hiX : hiY, a2);
    // Limits the walk to fewer than 10^7 steps. A segment that misses the range has `to` below
    // `from`; it passes here and the loop then runs zero times.
    if (!std::isfinite(from) || !std::isfinite(to) || !(to - from < 1.0e7f)) return false;
    const double slope = a2 != a1 ? (double(b2) - b1) / (double(a2) - a1) : 0;
    // Steps start at the clipped position, not at the segment's end. From (0, 0) to (10, 5) with
    // loX 3.5, the points are (3.5, 1.75), (4.5, 2.25) and so on up to 9.5.
    for (double a = from; a <= to; a += 1) {
        const float b = float((a - a1) * slope + b1);
        if (alongX ? visit(float(a), b) : visit(b, float(a))) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Current tests
// ---------------------------------------------------------------------------

bool CSprite::PreciseCollision(int frame, const tagVXRECT& box, float x, float y, float xscale, float yscale,
                               float angle, CSprite* other, int otherFrame, const tagVXRECT& otherBox, float otherX,
                               float otherY, float otherXscale, float otherYscale, float otherAngle) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    // A zero scale leaves nothing to hit and would divide by zero in the mapping.
    if (xscale == 0 || yscale == 0 || otherXscale == 0 || otherYscale == 0 || other == nullptr) return false;
    // Only the overlap of the two room boxes is sampled, so each box must enclose its sprite as
    // placed; pixels beyond it are never looked at.
    const SSpan cols(std::max(box.left, otherBox.left), std::min(box.right, otherBox.right));
    const SSpan rows(std::max(box.top, otherBox.top), std::min(box.bottom, otherBox.bottom));
    // Leaves before any mask is looked up, so boxes that do not overlap cost little.
    if (cols.first >= cols.end || rows.first >= rows.end) return false;
    const SBits bitsA(*this, frame, xscale, yscale), bitsB(*other, otherFrame, otherXscale, otherYscale);
    const bool rotA = Rotated(angle), rotB = Rotated(otherAngle);
    const SLocal a(*this, x, y, xscale, yscale, angle, rotA);
    const SLocal b(*other, otherX, otherY, otherXscale, otherYscale, otherAngle, rotB);
    const SRange rangeA(*this), rangeB(*other);

    if (!rotA && !rotB) {
        // Each column's local x once; columns outside either sprite skipped.
        for (int64_t i = cols.first; i < cols.end; ++i) {
            const float px = SSpan::Sample(i);
            // Without rotation local x depends on the column alone, so it is computed once, and a
            // column outside either sprite skips all its rows.
            const float ax = (px - x) / xscale + a.ox, bx = (px - otherX) / otherXscale + b.ox;
            if (!rangeA.InX(ax) || !rangeB.InX(bx)) continue;
            for (int64_t j = rows.first; j < rows.end; ++j) {
                const float py = SSpan::Sample(j);
                const float ay = (py - y) / yscale + a.oy;
                // The second sprite's row is mapped only once the first has a set bit there.
                if (!rangeA.InY(ay) || !bitsA.SetInRange(ax, ay)) continue;
                const float by = (py - otherY) / otherYscale + b.oy;
                if (!rangeB.InY(by)) continue;
                // The bit reads truncate anyway, so the trunc matters only for an enabled
                // nine-slice, where the row is mapped from a whole local y while the column keeps
                // its fraction.
                if (bitsB.SetInRange(bx, std::trunc(by))) return true;
            }
        }
        return false;
    }
    // With a turn on either side local x changes along a column too, so each sample is mapped in
    // full for both sprites.
    return AnyCentre(cols, rows, [&](float px, float py) {
        return Covers(bitsA, a, rangeA, px, py) && Covers(bitsB, b, rangeB, px, py);
    });
}

bool CSprite::PreciseCollisionPoint(int frame, const tagVXRECT*, int x, int y, float xscale, float yscale, float angle,
                                    float px, float py) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    if (m_numFrames <= 0) return false;
    // The box is not used: BitAt refuses points outside the mask. If there is no mask, ColMaskSet
    // answers true wherever the point lies, so a box test has to come before this call.
    const SLocal local(*this, float(x), float(y), xscale, yscale, angle, std::fabs(angle) >= kSmallAngle);
    float lx, ly;
    local.Map(px, py, lx, ly);
    return ColMaskSet(lx, ly, GetMaskData(frame), xscale, yscale, true);
}

bool CSprite::PreciseCollisionRectangle(int frame, const tagVXRECT& box, float x, float y, float xscale, float yscale,
                                        float angle, const tagVXRECT& rect) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    const SBits bits(*this, frame, xscale, yscale);
    // With no mask the whole box is solid, so the answer is true without sampling. This comes
    // before the frame count, so a sprite with neither mask nor frames also answers true.
    if (bits.mask == nullptr) return true;
    if (m_numFrames <= 0) return false;
    const SSpan cols(std::max(box.left, rect.left), std::min(box.right, rect.right));
    const SSpan rows(std::max(box.top, rect.top), std::min(box.bottom, rect.bottom));
    const SLocal local(*this, x, y, xscale, yscale, angle, Rotated(angle));
    const SRange range(*this);
    return AnyCentre(cols, rows, [&](float px, float py) {
        // The spans round outward, so the centres are checked against the rectangle again: with
        // rect.left at 10.7 the first sample is 10.5 and must not count.
        return px >= rect.left && px <= rect.right && py >= rect.top && py <= rect.bottom &&
               Covers(bits, local, range, px, py);
    });
}

bool CSprite::PreciseCollisionEllipse(int frame, const tagVXRECT& box, int x, int y, float xscale, float yscale,
                                      float angle, const tagVXRECT& rect) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    const uint8_t* mask = GetMaskData(frame);
    if (mask == nullptr) return true;
    if (m_numFrames <= 0) return false;
    const double cx = (double(rect.left) + rect.right) / 2, cy = (double(rect.top) + rect.bottom) / 2;
    // The rectangle given is the ellipse's bounding box; half its sides are the half-axes, and a
    // side of 0 makes InsideEllipse refuse every pixel.
    const double rx = (double(rect.right) - rect.left) / 2, ry = (double(rect.bottom) - rect.top) / 2;
    // At unit scale the offset is a whole number, so pixel (i, j) is read at its corner. The
    // legacy rectangle test passes an offset half a pixel larger.
    return AnyWholePixel(*this, mask, box, rect, x, y, xscale, yscale, angle, float(m_xOrigin - x),
                         float(m_yOrigin - y),
                         [&](int64_t i, int64_t j) { return InsideEllipse(double(i), double(j), cx, cy, rx, ry); });
}

bool CSprite::PreciseCollisionLine(int frame, const tagVXRECT& box, float x, float y, float xscale, float yscale,
                                   float angle, float x1, float y1, float x2, float y2) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    const uint8_t* mask = GetMaskData(frame);
    if (mask == nullptr) return true;
    if (m_numFrames <= 0) return false;
    // A segment of no length becomes a point test. That test takes a whole position, so x and y
    // are truncated, and values that do not fit an int are refused first.
    if (x1 == x2 && y1 == y2) {
        if (!Truncatable(x) || !Truncatable(y)) return false;
        return PreciseCollisionPoint(frame, nullptr, int(x), int(y), xscale, yscale, angle, x1, y1);
    }
    const SLocal local(*this, x, y, xscale, yscale, angle, true);
    // The walk clips only the longer axis to the box. Points off the sprite on the other axis are
    // refused by the mask read.
    return WalkSegment(x1, y1, x2, y2, box.left, box.right, box.top, box.bottom, [&](float u, float v) {
        float lx, ly;
        local.Map(u, v, lx, ly);
        return ColMaskSet(lx, ly, mask, xscale, yscale, true);
    });
}

// ---------------------------------------------------------------------------
// Legacy whole-pixel tests
// ---------------------------------------------------------------------------

bool CSprite::OrigPreciseCollision(int frame, const tagVXRECT& box, int x, int y, float xscale, float yscale,
                                   float angle, CSprite* other, int otherFrame, const tagVXRECT& otherBox, int otherX,
                                   int otherY, float otherXscale, float otherYscale, float otherAngle) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    if (other == nullptr || m_numFrames <= 0 || other->m_numFrames <= 0) return false;
    if (xscale == 0 || yscale == 0 || otherXscale == 0 || otherYscale == 0) return false;
    // Both ends of the overlap are included here, while the current test takes half-open spans of
    // pixel centres.
    const SIntRange cols(std::max(box.left, otherBox.left), std::min(box.right, otherBox.right));
    const SIntRange rows(std::max(box.top, otherBox.top), std::min(box.bottom, otherBox.bottom));
    // Either mask may be null and then reads as solid, so a test between two sprites without masks
    // hits wherever their boxes share a pixel.
    const uint8_t* maskA = GetMaskData(frame);
    const uint8_t* maskB = other->GetMaskData(otherFrame);
    const bool rotA = Rotated(angle), rotB = Rotated(otherAngle);

    if (NearOne(xscale) && NearOne(yscale) && NearOne(otherXscale) && NearOne(otherYscale) && !rotA && !rotB) {
        // Local pixels come from plain integer differences: with x 100 and origin 8, room pixel
        // 105 reads local 13.
        for (int64_t i = cols.first; i <= cols.last; ++i)
            for (int64_t j = rows.first; j <= rows.last; ++j)
                if (ColMaskSet(float(i - x + m_xOrigin), float(j - y + m_yOrigin), maskA, 1, 1, false) &&
                    other->ColMaskSet(float(i - otherX + other->m_xOrigin), float(j - otherY + other->m_yOrigin), maskB,
                                      1, 1, false))
                    return true;
        return false;
    }
    // A negative scale moves that axis one pixel back first.
    const float ax = float(x) - (xscale < 0 ? 1 : 0), ay = float(y) - (yscale < 0 ? 1 : 0);
    // With scale -1, position 100 and origin 0, the position becomes 99, so room pixel 99 reads
    // local 0 and 98 reads local 1. Without the step the first local pixel would fall on room
    // pixel 100.
    const float bx = float(otherX) - (otherXscale < 0 ? 1 : 0), by = float(otherY) - (otherYscale < 0 ? 1 : 0);
    const bool rotated = rotA || rotB;
    // An angle within epsilon is passed as 0. If either sprite is turned, both use the rotating
    // form, which leaves an unturned one as it is.
    const SLocal a(*this, ax, ay, xscale, yscale, rotA ? angle : 0, rotated);
    const SLocal b(*other, bx, by, otherXscale, otherYscale, rotB ? otherAngle : 0, rotated);
    auto inFrame = [rotated](const CSprite& s, float lx, float ly) {
        // The masks are read unfloored below, so a turned point at -0.4 would truncate into pixel
        // 0. This check refuses it, and it also keeps a sprite without a mask solid only within
        // its frame.
        return !rotated || (lx >= 0 && lx < float(s.m_width) && ly >= 0 && ly < float(s.m_height));
    };
    for (int64_t i = cols.first; i <= cols.last; ++i)
        for (int64_t j = rows.first; j <= rows.last; ++j) {
            float lax, lay, lbx, lby;
            a.Map(float(i), float(j), lax, lay);
            // The second sprite is mapped only for pixels where the first is set.
            if (!inFrame(*this, lax, lay) || !ColMaskSet(lax, lay, maskA, xscale, yscale, false)) continue;
            b.Map(float(i), float(j), lbx, lby);
            if (inFrame(*other, lbx, lby) && other->ColMaskSet(lbx, lby, maskB, otherXscale, otherYscale, false))
                return true;
        }
    return false;
}

bool CSprite::OrigPreciseCollisionPoint(int frame, const tagVXRECT*, int x, int y, float xscale, float yscale,
                                        float angle, int px, int py) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    if (m_numFrames <= 0) return false;
    // The half pixel taken off the position makes the whole room pixel (px, py) stand for its
    // centre, as in AnyWholePixel.
    const SLocal local(*this, float(x) - 0.5f, float(y) - 0.5f, xscale, yscale, angle, std::fabs(angle) >= kSmallAngle);
    float lx, ly;
    local.Map(float(px), float(py), lx, ly);
    return ColMaskSet(lx, ly, GetMaskData(frame), xscale, yscale, true);
}

bool CSprite::OrigPreciseCollisionRectangle(int frame, const tagVXRECT& box, int x, int y, const tagVXRECT& rect,
                                            float xscale, float yscale, float angle) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    const uint8_t* mask = GetMaskData(frame);
    if (mask == nullptr) return true;
    if (m_numFrames <= 0) return false;
    // The offset is origin minus position plus a half, so the unit-scale shortcut reads the same
    // pixel centre as the mapped path. The last argument accepts every pixel of the overlap.
    return AnyWholePixel(*this, mask, box, rect, x, y, xscale, yscale, angle, float(m_xOrigin) - (float(x) - 0.5f),
                         float(m_yOrigin) - (float(y) - 0.5f), [](int64_t, int64_t) { return true; });
}

bool CSprite::OrigPreciseCollisionLine(int frame, const tagVXRECT& box, int x, int y, float xscale, float yscale,
                                       float angle, int x1, int y1, int x2, int y2) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    const uint8_t* mask = GetMaskData(frame);
    if (mask == nullptr) return true;
    if (m_numFrames <= 0) return false;
    // A horizontal or vertical line, or a single point, is a rectangle one pixel thick. The ends
    // are sorted because SIntRange needs the smaller one first.
    if (x1 == x2 || y1 == y2) {
        const tagVXRECT rect{float(std::min(x1, x2)), float(std::min(y1, y2)), float(std::max(x1, x2)),
                             float(std::max(y1, y2))};
        return OrigPreciseCollisionRectangle(frame, box, x, y, rect, xscale, yscale, angle);
    }
    if (!Truncatable(box.left) || !Truncatable(box.right) || !Truncatable(box.top) || !Truncatable(box.bottom))
        return false;
    const SLocal local(*this, float(x) - 0.5f, float(y) - 0.5f, xscale, yscale, angle, true);
    // The endpoints are whole, and truncating the box edges makes them whole as well, so each step
    // along the major axis lands on a whole pixel.
    return WalkSegment(float(x1), float(y1), float(x2), float(y2), std::trunc(box.left), std::trunc(box.right),
                       std::trunc(box.top), std::trunc(box.bottom), [&](float u, float v) {
                           float lx, ly;
                           local.Map(u, v, lx, ly);
                           return ColMaskSet(lx, ly, mask, xscale, yscale, true);
                       });
}

// ---------------------------------------------------------------------------
// Tiles
// ---------------------------------------------------------------------------

bool CSprite::PreciseCollisionTilemap(int frame, const tagVXRECT& box, float x, float y, float xscale, float yscale,
                                      float angle, const ColVertPos& pos, const ColVertTex& tex,
                                      const uint8_t* tileMask, CSprite* tileset) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    if (xscale == 0 || yscale == 0) return false;
    SRange range(*this);
    // For this kind of check the range is also held to the frame, so a box reaching outside the
    // frame adds no samples, even when a missing mask reads as solid.
    if (m_colCheck == SPRITE_MASK_PRECISE) {
        range.l = std::max(range.l, 0.0f), range.t = std::max(range.t, 0.0f);
        range.r = std::min(range.r, float(m_width)), range.b = std::min(range.b, float(m_height));
    }
    const STileRect tile(pos);
    const STileMap map(pos, tex);
    const SSpan cols(std::max(box.left, tile.l), std::min(box.right, tile.r));
    const SSpan rows(std::max(box.top, tile.t), std::min(box.bottom, tile.b));
    const SBits bits(*this, frame, xscale, yscale);
    const SLocal local(*this, x, y, xscale, yscale, angle, Rotated(angle));
    return AnyCentre(cols, rows, [&](float px, float py) {
        if (!Covers(bits, local, range, px, py)) return false;
        // Without a tileset sprite the tile counts as solid over its texture rectangle. With one,
        // a null tileMask has the same effect, because ColMaskSet reads null as set.
        if (tileset != nullptr) return TileBit(*tileset, map, tileMask, px, py);
        float u, v;
        map.Map(px, py, u, v);
        return map.Inside(u, v);
    });
}

bool CSprite::PreciseCollisionTilemapRect(const uint8_t* tileMask, const ColVertPos& pos, const ColVertTex& tex,
                                          float left, float top, float right, float bottom) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    const STileRect tile(pos);
    const STileMap map(pos, tex);
    const SSpan cols(std::max(left, tile.l), std::min(right, tile.r));
    const SSpan rows(std::max(top, tile.t), std::min(bottom, tile.b));
    // Here the object itself is the tileset sprite. The samples are pixel centres of the area
    // shared by rectangle and tile, and the rectangle is not tested again for each of them.
    return AnyCentre(cols, rows, [&](float px, float py) { return TileBit(*this, map, tileMask, px, py); });
}

bool CSprite::CollisionTilemapEllipse(const ColVertPos& pos, float left, float top, float right, float bottom) {
    const STileRect tile(pos);
    const double cx = (double(left) + right) / 2, cy = (double(top) + bottom) / 2;
    const double rx = (double(right) - left) / 2, ry = (double(bottom) - top) / 2;
    // The casts below drop the half again: for positions of 0 or more, a shared range of 10.3 to
    // 20.2 visits whole pixels 10 to 21, both included.
    const float fromX = std::floor(std::max(left, tile.l)) + 0.5f, toX = std::ceil(std::min(right, tile.r));
    const float fromY = std::floor(std::max(top, tile.t)) + 0.5f, toY = std::ceil(std::min(bottom, tile.b));
    // Checked before the casts, so an infinite or NaN edge gives no hit instead of an undefined
    // conversion.
    if (!Truncatable(fromX) || !Truncatable(toX) || !Truncatable(fromY) || !Truncatable(toY)) return false;
    for (int64_t i = int64_t(fromX); i <= int64_t(toX); ++i)
        for (int64_t j = int64_t(fromY); j <= int64_t(toY); ++j)
            if (InsideEllipse(double(i), double(j), cx, cy, rx, ry)) return true;
    return false;
}

bool CSprite::PreciseCollisionTilemapEllipse(const uint8_t* tileMask, const ColVertPos& pos, const ColVertTex& tex,
                                             float left, float top, float right, float bottom) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    const STileRect tile(pos);
    const STileMap map(pos, tex);
    const double cx = (double(left) + right) / 2, cy = (double(top) + bottom) / 2;
    const double rx = (double(right) - left) / 2, ry = (double(bottom) - top) / 2;
    // The far edges are sampled too.
    const SSpan cols(std::max(left, tile.l), std::min(right, tile.r) + 1);
    const SSpan rows(std::max(top, tile.t), std::min(bottom, tile.b) + 1);
    return AnyCentre(cols, rows, [&](float px, float py) {
        // The extra pixel added to the spans can lie outside ellipse or tile; both tests refuse
        // it. The ellipse goes first because it needs no mask read.
        return InsideEllipse(px, py, cx, cy, rx, ry) && TileBit(*this, map, tileMask, px, py);
    });
}

bool CSprite::CollisionTilemapLine(const ColVertPos& pos, float x1, float y1, float x2, float y2) {
    const STileRect tile(pos);
    // A point uses half-open edges, so on the border between two adjoining tiles it belongs to
    // just one of them.
    if (x1 == x2 && y1 == y2) return tile.l <= x1 && x1 < tile.r && tile.t <= y1 && y1 < tile.b;
    const bool alongX = std::fabs(x2 - x1) >= std::fabs(y2 - y1);
    const float start = alongX ? std::min(x1, x2) : std::min(y1, y2);
    // A segment that begins past the tile's far edge on the major axis cannot reach it, since both
    // its ends lie at or beyond `start`.
    if (alongX ? start > tile.r : start > tile.b) return false;
    return WalkSegment(x1, y1, x2, y2, tile.l, tile.r, tile.t, tile.b, [&](float u, float v) {
        // The walk already keeps the major axis inside the tile, so only the other axis is left to
        // check. Both edges count here.
        return alongX ? v >= tile.t && v <= tile.b : u >= tile.l && u <= tile.r;
    });
}

bool CSprite::PreciseCollisionTilemapLine(const uint8_t* tileMask, const ColVertPos& pos, const ColVertTex& tex,
                                          float x1, float y1, float x2, float y2) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PreciseCollision);
    const STileRect tile(pos);
    const STileMap map(pos, tex);
    auto hit = [&](float px, float py) {
        float u, v;
        map.Map(px, py, u, v);
        // The far edges are accepted here, unlike in STileMap::Inside, because a walk clipped to
        // the tile can land exactly on them.
        if (!(u >= map.uMin && u <= map.uMax && v >= map.vMin && v <= map.vMax)) return false;
        // A point on the far edge is moved to the tile's last pixel: with uMax 80 it reads column
        // 79, where 80 would read the neighbouring tile.
        if (u == map.uMax) u = map.uMax - 1;
        if (v == map.vMax) v = map.vMax - 1;
        return ColMaskSet(u, v, tileMask, 1, 1, false);
    };
    if (x1 == x2 && y1 == y2) return hit(x1, y1);
    const bool alongX = std::fabs(x2 - x1) >= std::fabs(y2 - y1);
    const float start = alongX ? std::min(x1, x2) : std::min(y1, y2);
    if (alongX ? start > tile.r : start > tile.b) return false;
    return WalkSegment(x1, y1, x2, y2, tile.l, tile.r, tile.t, tile.b, [&](float u, float v) {
        // The check across the walk comes before the mask read, so points beside the tile never
        // reach the mapping.
        return (alongX ? v >= tile.t && v <= tile.b : u >= tile.l && u <= tile.r) && hit(u, v);
    });
}

// ---------------------------------------------------------------------------
// Scaled box
// ---------------------------------------------------------------------------

void CSprite::GetScaledBoundingBox(float xscale, float yscale, float& left, float& top, float& right,
                                   float& bottom) const {
    const float sx = std::fabs(xscale), sy = std::fabs(yscale);
    const float ox = float(m_xOrigin), oy = float(m_yOrigin);
    // The far edges are moved past their last pixel, so the scaled values are edges of an area and
    // not pixel indices.
    float l = m_bbox.left, t = m_bbox.top, r = m_bbox.right + 1, b = m_bbox.bottom + 1;
    if (NineSliceEnabled()) {
        const SNineSliceSettings n = NineSlice_Settings(m_pNineSlice);
        // One axis: borders keep their size, the centre takes the rest.
        auto axis = [](float c, float size, float scale, float nearB, float farB) {
            // For size 32, borders of 8 and scale 2, the stretched size is 64 and the drawn centre
            // 48. Then c = 16 gives 8 / 16 * 48 + 8 = 32, and c = 28 gives 4 + 56 = 60.
            const float stretched = size * scale;
            const float drawnNear = std::min(nearB, stretched);
            // When the stretched size is smaller than both borders together, the centre shrinks to
            // nothing instead of turning negative.
            const float drawnCentre = std::max(0.0f, stretched - nearB - farB);
            float m;
            if (c <= nearB)
                m = c;
            else if (c >= size - farB)
                m = c - (size - farB) + (drawnNear + drawnCentre);
            else
                m = (c - nearB) / (size - nearB - farB) * drawnCentre + drawnNear;
            // Keeps every edge within the stretched size when the borders alone would exceed it.
            // The division above has a positive divisor, since c lies strictly between the borders
            // there.
            return std::min(m, stretched);
        };
        const float w = float(m_width), h = float(m_height);
        // The origin is not sent through the nine-slice mapping; it scales plainly, as the
        // position of the sprite does.
        l = axis(l, w, sx, float(n.left), float(n.right)) - ox * sx;
        r = axis(r, w, sx, float(n.left), float(n.right)) - ox * sx;
        t = axis(t, h, sy, float(n.top), float(n.bottom)) - oy * sy;
        b = axis(b, h, sy, float(n.top), float(n.bottom)) - oy * sy;
    } else {
        // The result is relative to the instance's position, so a box left of the origin has a
        // negative left edge.
        l = (l - ox) * sx, r = (r - ox) * sx;
        t = (t - oy) * sy, b = (b - oy) * sy;
    }
    // A negative scale mirrors the edges about the origin. Box 0 to 9 with origin 2 and xscale -2
    // gives -4 and 16, then 4 and -16; the min and max below put them back in order as -16 and 4.
    if (xscale < 0) l = -l, r = -r;
    if (yscale < 0) t = -t, b = -b;
    left = std::min(l, r), right = std::max(l, r);
    top = std::min(t, b), bottom = std::max(t, b);
    if (g_Collision_Compatibility_Mode) {
        // In this mode right and bottom name the last pixel covered instead of the edge after it:
        // a box from 0 to 9 at scale 1 and origin 0 gives 9, not 10.
        right -= 1;
        bottom -= 1;
    }
}

// CSprite::GetSkeletonSlotsAtPoint reads the instance: it lives with the instances
// (runtime/game/instance_skeleton.cpp).
