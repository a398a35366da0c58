// The instance's bounding box and the collision tests of a point, rectangle,
// ellipse, line segment or another instance against its mask.
//
// Boxes are floats with exclusive right and bottom edges; in collision
// compatibility mode they are whole numbers with inclusive edges and the
// legacy precise tests are used. Every test rejects on the box before any
// separating-axis or per-pixel work. An instance collides by skeleton when
// its mask (or, without a mask, its sprite) is a skeleton sprite of
// collision kind 3: its own collision skeleton for a mask, else its
// animation state, posed for each box and test.
#include <algorithm>
#include <cmath>

#include "runtime/debug/profiler/profiler.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_options.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/error.h"
#include "runtime/skeleton/skeleton_instance.h"
#include "runtime/skeleton/skeleton_sprite.h"

namespace {

// Script-side angles are in degrees. Turn them into radians with this before calling cos or sin.
constexpr double kDegToRad = M_PI / 180.0;

// While this holds, i_bbox has its far edges on the last covered pixel, so the shape tests add 1
// to right and bottom before comparing.
bool Compat() { return g_Collision_Compatibility_Mode; }

// Nearest whole number, half to even.
inline double Round(double v) { return std::nearbyint(v); }
inline int RoundInt(double v) { return Instance_TruncInt(std::nearbyint(v)); }

// The edges are not sorted: a negative scale leaves L greater than R or T greater than B, so users
// must take min and max or treat the values as plain corners.
struct SLocalRect {
    double L, T, R, B;
};

// The mask rectangle relative to the instance position before rotation.
SLocalRect LocalRect(const CInstance* inst, const CSprite* spr, bool rotated) {
    const double sx = inst->i_imagescalex, sy = inst->i_imagescaley;
    // Nine-slice sprites work out their own scaled rectangle, because the fixed borders do not
    // grow linearly with the scale.
    if (spr->NineSliceEnabled()) {
        float l, t, r, b;
        spr->GetScaledBoundingBox(inst->i_imagescalex, inst->i_imagescaley, l, t, r, b);
        // Compute_BoundingBox takes 1 off the right and bottom of a turned box in compatibility
        // mode. The extra pixel here offsets that for nine-slice sprites.
        const double extra = Compat() && rotated ? 1 : 0;
        return {l, t, r + extra, b + extra};
    }
    const double ox = spr->m_xOrigin, oy = spr->m_yOrigin;
    // The sprite's box names its last pixel, so 1 is added before scaling to reach the far edge.
    // With pixels 0 to 31, origin 16 and scale 2, L is -32 and R is (31 - 16 + 1) * 2 = 32, a
    // width of 64.
    return {(std::min(spr->m_bbox.left, spr->m_bbox.right) - ox) * sx,
            (std::min(spr->m_bbox.top, spr->m_bbox.bottom) - oy) * sy,
            (std::max(spr->m_bbox.left, spr->m_bbox.right) - ox + 1) * sx,
            (std::max(spr->m_bbox.top, spr->m_bbox.bottom) - oy + 1) * sy};
}

// Only an exact zero counts as unrotated. An angle of 360 takes the trigonometric path as well.
bool IsRotated(const CInstance* inst) { return inst->i_imageangle != 0 || std::isnan(inst->i_imageangle); }

bool Finite(const SInstanceBBox& b) {
    return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
}

tagVXRECT AsRect(const SInstanceBBox& b) { return {b.left, b.top, b.right, b.bottom}; }

// The sprite exists and has frames.
bool Usable(const CSprite* spr) { return spr && spr->m_numFrames > 0; }

// A new box: a non-finite one is a script error and stays out of the
// collision tree; a tracked instance's tree entry follows a finite one.
void StoreBoundingBox(CInstance* inst, const SInstanceBBox& previous, bool updateTree) {
    // The caller has already written the new box to the instance. The old one comes in as a
    // parameter because the tree update is given both states.
    const SInstanceBBox& b = inst->i_bbox;
    if (!Finite(b)) {
        if (inst->m_pObject)
            VXError(
                "Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top %f bottom %f "
                "left %f right %f\n",
                inst->i_id, inst->i_objectindex, inst->m_pObject->m_pName ? inst->m_pObject->m_pName : "", b.top,
                b.bottom, b.left, b.right);
        else
            VXError(
                "Attempting to set Instance id %d with Object Index %d with invalid bound top %f bottom %f left %f "
                "right %f\n",
                inst->i_id, inst->i_objectindex, b.top, b.bottom, b.left, b.right);
        // The dirty flag was cleared before this point, so the bad box stays in i_bbox until
        // something marks it dirty again or a skeleton's pose changes.
        return;
    }
    if (updateTree) CollisionUpdate(inst, previous);
}

// Accepts null. It looks at the collision kind alone and does not promise that the sprite carries
// skeleton data.
bool SkeletonKind(const CSprite* spr) { return spr && spr->m_colCheck == SPRITE_MASK_SKELETON; }

// The skeleton draw instance set for the length of a pose.
class DrawInstanceScope {
public:
    // The previous value is kept and put back, so scopes can nest. Null is a valid argument and is
    // what a mask's collision skeleton is posed with.
    explicit DrawInstanceScope(CInstance* instance) : m_saved(CSkeletonSprite::ms_drawInstance) {
        CSkeletonSprite::ms_drawInstance = instance;
    }
    ~DrawInstanceScope() { CSkeletonSprite::ms_drawInstance = m_saved; }
    // A copy would restore the saved pointer a second time, at the end of its own life, and could
    // overwrite a newer draw instance.
    DrawInstanceScope(const DrawInstanceScope&) = delete;
    DrawInstanceScope& operator=(const DrawInstanceScope&) = delete;

private:
    CInstance* m_saved;
};

// Reads i_imageindex directly, without the wrap total that CollisionImageIndex can add for
// skeleton poses.
int FrameNumber(const CInstance* inst) { return Instance_TruncInt(inst->i_imageindex); }

// ---- Separating axes --------------------------------------------------------

SVec2 Axis(const SVec2& a, const SVec2& b) {
    // Returns the edge turned by a quarter and scaled to length 1. The edge (0,0)-(3,4) has length
    // 5 and gives (-0.8, 0.6). Unit length matters to the ellipse test, which compares projections
    // with a radius.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // An edge without length, as from a zero scale, gives a zero axis. Everything projects to 0 on
    // it, so it never separates two shapes and the other axes decide.
    return length > 0 ? SVec2{-dy / length, dx / length} : SVec2{0, 0};
}

// The two axes of a quadrilateral: normals of its edges 0-1 and 1-2.
void sa_getAxes(const SVec2 points[4], SVec2 axes[2]) {
    // Two axes are enough for a rectangle, since its opposite sides share a normal.
    axes[0] = Axis(points[0], points[1]);
    axes[1] = Axis(points[1], points[2]);
}

struct SInterval {
    double min, max;
};

SInterval sa_getProjection(const SVec2* points, int count, const SVec2& axis) {
    // Starts inside out so that the first point sets both ends. The points (1,2) and (4,6) on the
    // axis (0,1) give the interval 2 to 6.
    SInterval in{HUGE_VAL, -HUGE_VAL};
    for (int i = 0; i < count; ++i) {
        const double p = points[i].x * axis.x + points[i].y * axis.y;
        in.min = std::min(in.min, p);
        in.max = std::max(in.max, p);
    }
    return in;
}

// Touching counts as overlapping.
bool Overlap(const SInterval& a, const SInterval& b) { return !(a.max < b.min || b.max < a.min); }

bool sa_checkCollision(const SVec2 a[4], const SVec2 b[4]) {
    SVec2 axes[4];
    sa_getAxes(a, axes);
    sa_getAxes(b, axes + 2);
    // One axis with a gap proves the shapes apart, so the loop stops there. A hit has to pass all
    // four.
    for (const SVec2& axis : axes)
        if (!Overlap(sa_getProjection(a, 4, axis), sa_getProjection(b, 4, axis))) return false;
    return true;
}

// Both ends are inclusive, so a point lying exactly on a side is a hit here.
bool sa_checkCollisionPoint(const SVec2 points[4], const SVec2& p) {
    SVec2 axes[2];
    sa_getAxes(points, axes);
    for (const SVec2& axis : axes) {
        const SInterval in = sa_getProjection(points, 4, axis);
        const double q = p.x * axis.x + p.y * axis.y;
        if (q < in.min || q > in.max) return false;
    }
    return true;
}

// The normal of a segment.
SVec2 sa_getAxisLine(const SVec2 line[2]) { return Axis(line[0], line[1]); }

SInterval sa_getProjectionLine(const SVec2 line[2], const SVec2& axis) { return sa_getProjection(line, 2, axis); }

// The segment's own normal is needed for lines that pass a corner. For a square from 0 to 10 and
// the segment (8,14)-(14,8), both side normals overlap, but on the diagonal axis the square ends
// at about 14.1 and the segment lies at about 15.6.
bool sa_checkCollisionLine(const SVec2 points[4], const SVec2 line[2]) {
    SVec2 axes[3];
    sa_getAxes(points, axes);
    axes[2] = sa_getAxisLine(line);
    for (const SVec2& axis : axes)
        if (!Overlap(sa_getProjection(points, 4, axis), sa_getProjectionLine(line, axis))) return false;
    return true;
}

// The corners are scaled in place so that the ellipse becomes a circle.
bool sa_checkCollisionEllipse(SVec2 points[4], SVec2 centre, double rx, double ry) {
    // Scaling x by ry / rx leaves a circle of radius ry. With rx 20, ry 10 and centre (40,30), k
    // is 0.5, the centre moves to (20,30) and r is 10. Needs a nonzero rx; Collision_Ellipse sends
    // flat ellipses to the rectangle test before coming here.
    const double k = std::fabs(ry / rx), r = std::fabs(ry);
    for (int i = 0; i < 4; ++i) points[i].x *= k;
    centre.x *= k;
    SVec2 axes[2];
    // Taken after the scaling, because stretching x changes the direction of slanted edges and so
    // their normals.
    sa_getAxes(points, axes);
    for (const SVec2& axis : axes) {
        // On a unit axis a circle covers its projected centre plus and minus the radius, so no
        // points of it need projecting.
        const double c = centre.x * axis.x + centre.y * axis.y;
        if (!Overlap(sa_getProjection(points, 4, axis), SInterval{c - r, c + r})) return false;
    }
    return true;
}

void getPointsLine(double x1, double y1, double x2, double y2, SVec2 line[2]) {
    line[0] = {x1, y1};
    line[1] = {x2, y2};
}

}  // namespace

// Builds the turned corners from position, scale and angle without reading i_bbox, so the result
// is right even while the box is dirty.
void getPoints(CInstance* inst, SVec2 points[4]) {
    const CSprite* spr = inst->CollisionSprite();
    // Without a sprite all four corners fall on the instance position.
    const SLocalRect r = spr ? LocalRect(inst, spr, true) : SLocalRect{0, 0, 0, 0};
    const double a = double(inst->i_imageangle) * kDegToRad, c = std::cos(a), s = std::sin(a);
    const double x = inst->i_x, y = inst->i_y;
    // The corners run around the rectangle, so edges 0-1 and 1-2 are neighbouring sides, as
    // sa_getAxes needs.
    const double u[4] = {r.L, r.R, r.R, r.L}, v[4] = {r.T, r.T, r.B, r.B};
    // Positive angles turn counter-clockwise on a screen whose y grows downwards: at 90 degrees
    // the local point (10,0) lands at (x, y - 10). Compute_BoundingBox relies on the same formula.
    for (int i = 0; i < 4; ++i) points[i] = {x + u[i] * c + v[i] * s, y + v[i] * c - u[i] * s};
}

bool SeparatingAxisCollision(CInstance* a, CInstance* b) {
    SVec2 pa[4], pb[4];
    getPoints(a, pa);
    getPoints(b, pb);
    return sa_checkCollision(pa, pb);
}

bool SeparatingAxisCollisionPoint(CInstance* inst, double x, double y) {
    SVec2 points[4];
    getPoints(inst, points);
    return sa_checkCollisionPoint(points, SVec2{x, y});
}

bool SeparatingAxisCollisionBox(CInstance* inst, double x1, double y1, double x2, double y2) {
    // These are the raw arguments, in whatever order the caller gave them. The projections find
    // their own minimum and maximum.
    SVec2 points[4], box[4] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}};
    getPoints(inst, points);
    return sa_checkCollision(points, box);
}

bool SeparatingAxisCollisionEllipse(CInstance* inst, double x1, double y1, double x2, double y2) {
    SVec2 points[4];
    getPoints(inst, points);
    return sa_checkCollisionEllipse(points, SVec2{(x1 + x2) / 2, (y1 + y2) / 2}, std::fabs(x1 - x2) / 2,
                                    std::fabs(y2 - y1) / 2);
}

bool SeparatingAxisCollisionLine(CInstance* inst, double x1, double y1, double x2, double y2) {
    SVec2 points[4], line[2];
    getPoints(inst, points);
    getPointsLine(x1, y1, x2, y2, line);
    return sa_checkCollisionLine(points, line);
}

// Scales the offset from the centre by the half sizes and compares with the unit circle, rim
// included. In a rectangle 0 to 20 by 0 to 10, the point (16,8) gives 0.36 + 0.36 = 0.72, inside;
// (19,9) gives 0.81 + 0.64 = 1.45, outside. The rectangle must have width and height.
bool InEll(const SInstanceBBox& rect, double x, double y) {
    const double cx = (double(rect.left) + rect.right) / 2, cy = (double(rect.top) + rect.bottom) / 2;
    const double hw = (double(rect.right) - rect.left) / 2, hh = (double(rect.bottom) - rect.top) / 2;
    const double dx = (x - cx) / hw, dy = (y - cy) / hh;
    return dx * dx + dy * dy <= 1;
}

// ---------------------------------------------------------------------------
// The bounding box
// ---------------------------------------------------------------------------

CSprite* CInstance::CollisionSprite() const { return Sprite_Data(i_maskindex >= 0 ? i_maskindex : i_spriteindex); }

// Takes the box from a skeleton pose if there is one, from the bare position if there is no
// sprite, and otherwise from the scaled and turned sprite rectangle. With updateTree false the
// collision tree is not touched.
void CInstance::Compute_BoundingBox(bool updateTree) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_Compute_BoundingBox);
    // Copied before any path overwrites i_bbox, since CollisionUpdate is handed the old box.
    const SInstanceBBox previous = i_bbox;
    CSprite* spr = CollisionSprite();
    // Cleared up front so that every exit, the early returns included, leaves the box marked as
    // current.
    m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    // Uses the mask skeleton as it stands. Creating or replacing it is the work of
    // MaskCollisionSkeleton, which Maybe_Compute_BoundingBox calls first.
    CSkeletonInstance* skeleton = m_pCollisionSkeleton;
    float frame = 0;
    CInstance* poser = nullptr;
    // The animation state stands in only when no mask is set; a mask always takes precedence over
    // the drawn sprite.
    if (!skeleton && i_maskindex < 0 && m_pSkeletonAnimation && SkeletonKind(spr)) {
        skeleton = m_pSkeletonAnimation;
        frame = CollisionImageIndex(true);
        poser = this;
    }
    if (skeleton) {
        float box[4];
        bool measured;
        {
            // The inner block ends the scope right after the measurement, so the former draw
            // instance is back before errors are raised or the tree is updated.
            DrawInstanceScope scope(poser);
            measured = skeleton->ComputeBoundingBox(box, frame, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle);
        }
        if (!measured) {
            // No bounding-box attachment in this pose: a point box, left out
            // of the collision tree.
            i_bbox = {i_x, i_y, i_x, i_y};
            m_Instflags &= ~INSTANCE_FLAG_PRECISE;
            return;
        }
        i_bbox = {box[0], box[1], box[2], box[3]};
        // For a skeleton this flag means the pose gave a box. The rectangle, ellipse and line
        // tests go on to the finer check only when it is set.
        m_Instflags |= INSTANCE_FLAG_PRECISE;
        StoreBoundingBox(this, previous, updateTree);
        return;
    }
    if (!spr) {
        // A point box; a tracked instance's tree entry moves to it too.
        i_bbox = {i_x, i_y, i_x, i_y};
        m_Instflags &= ~INSTANCE_FLAG_PRECISE;
        if (updateTree) CollisionUpdate(this, previous);
        return;
    }
    const bool compat = Compat();
    const double x = i_x, y = i_y;
    double left, top, right, bottom;
    if (IsRotated(this)) {
        const SLocalRect r = LocalRect(this, spr, true);
        const double a = double(i_imageangle) * kDegToRad, c = std::cos(a), s = std::sin(a);
        // A corner's x is u * c + v * s with u and v chosen independently, so the smallest sum is
        // the sum of the smallest terms. A 20 by 10 rectangle centred on the position and turned
        // by 90 degrees spans x - 5 to x + 5. Min and max also absorb the swapped edges of a
        // negative scale.
        left = std::min(r.L * c, r.R * c) + x + std::min(r.T * s, r.B * s);
        right = std::max(r.L * c, r.R * c) + x + std::max(r.T * s, r.B * s);
        // For y the u term is subtracted, so the top takes the largest u * s and the bottom the
        // smallest. The same 20 by 10 example gives y - 10 to y + 10.
        top = std::min(r.T * c, r.B * c) + y - std::max(r.L * s, r.R * s);
        bottom = std::max(r.T * c, r.B * c) + y - std::min(r.L * s, r.R * s);
        if (compat) {
            left = Round(left);
            // Rounding comes first, then the step from exclusive to inclusive: 4.6 to 20.4 becomes
            // 5 to 19.
            right = Round(right) - 1;
            top = Round(top);
            bottom = Round(bottom) - 1;
        }
    } else if (spr->NineSliceEnabled()) {
        const SLocalRect r = LocalRect(this, spr, false);
        left = r.L + x;
        top = r.T + y;
        right = r.R + x;
        bottom = r.B + y;
    } else {
        const double sx = i_imagescalex, sy = i_imagescaley;
        left = (double(spr->m_bbox.left) - spr->m_xOrigin) * sx + x;
        // Measured from left by the scaled width. Pixels 0 to 31 with origin 16, scale 1 and x 100
        // give 84 to 116, or 84 to 115 in compatibility mode.
        right = (double(spr->m_bbox.right) - spr->m_bbox.left + 1) * sx + left;
        top = (double(spr->m_bbox.top) - spr->m_yOrigin) * sy + y;
        bottom = (double(spr->m_bbox.bottom) - spr->m_bbox.top + 1) * sy + top;
        if (compat) {
            left = Round(left);
            right = Round(right);
            top = Round(top);
            bottom = Round(bottom);
        }
        // A negative scale produces the edges in reverse: scale -1 in that example gives left 116
        // and right 84. The swap must come before the 1 is taken off, or the result would be 83 to
        // 116 instead of 84 to 115.
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        if (compat) {
            right -= 1;
            bottom -= 1;
        }
    }
    i_bbox = {float(left), float(top), float(right), float(bottom)};
    // Written both ways, so a flag left over from an earlier sprite or skeleton does not survive a
    // change of mask.
    m_Instflags = spr->m_colCheck == SPRITE_MASK_PRECISE ? (m_Instflags | INSTANCE_FLAG_PRECISE)
                                                         : (m_Instflags & ~INSTANCE_FLAG_PRECISE);
    StoreBoundingBox(this, previous, updateTree);
}

void CInstance::Maybe_Compute_BoundingBox(bool updateTree) {
    // Must run before the dirty flag is read, because creating or dropping the mask skeleton marks
    // the box dirty.
    CSkeletonInstance* mask = MaskCollisionSkeleton();
    if (m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) {
        Compute_BoundingBox(updateTree);
        return;
    }
    // A skeleton's box follows its pose: recomputed when the pose changed.
    CSkeletonInstance* skeleton = mask;
    CSprite* spr = CollisionSprite();
    if (!skeleton && i_maskindex < 0 && SkeletonKind(spr)) skeleton = m_pSkeletonAnimation;
    if (!skeleton) return;
    // A mask skeleton is posed at frame 0. The animation state uses the image index, and this call
    // uses up the pending wrap total.
    const float frame = mask ? 0.0f : CollisionImageIndex(true);
    bool changed;
    {
        // Same draw instance as in Compute_BoundingBox: none for a mask skeleton, this instance
        // for its own animation state.
        DrawInstanceScope scope(mask ? nullptr : this);
        changed = skeleton->SetAnimationTransform(frame, i_imagescalex, i_imagescaley, i_imageangle, nullptr, spr);
    }
    if (changed) Compute_BoundingBox(updateTree);
}

// Keeps the cached skeleton in step with the current mask and returns it, or null when the mask
// has none. The instance owns it, and a later call may delete it, so callers should not hold the
// pointer across a mask change.
CSkeletonInstance* CInstance::MaskCollisionSkeleton() {
    // The box was measured from the skeleton being deleted, hence the dirty mark. With nothing
    // cached it does nothing, so repeated calls do not force recomputation.
    auto drop = [this]() {
        if (!m_pCollisionSkeleton) return;
        delete m_pCollisionSkeleton;
        m_pCollisionSkeleton = nullptr;
        MarkBBoxDirty();
    };
    if (i_maskindex < 0) {
        drop();
        return nullptr;
    }
    CSprite* mask = Sprite_Data(i_maskindex);
    // A mask index that names no sprite is reported and then treated as having no skeleton.
    if (!mask) {
        Hash_ReportAssert("mask_sprite != NULL", __FILE__, __LINE__);
        drop();
        return nullptr;
    }
    const CSkeletonSprite* data = SkeletonKind(mask) ? mask->m_pSkeleton : nullptr;
    // Compares the skeleton data rather than the sprite, so switching between masks that share the
    // data keeps the existing object and its box.
    if (m_pCollisionSkeleton && data && m_pCollisionSkeleton->m_skeletonData == data->m_skeletonData)
        return m_pCollisionSkeleton;
    drop();
    // A mask with the skeleton kind but no data ends here with nothing cached, and the function
    // returns null.
    if (data && data->m_skeletonData) {
        m_pCollisionSkeleton = new CSkeletonInstance(data);
        MarkBBoxDirty();
    }
    return m_pCollisionSkeleton;
}

// Picks by the same precedence as CollisionSprite, mask first. Null is an ordinary answer and
// sends the shape tests on to their sprite checks.
CSkeletonInstance* CInstance::GetCollisionSkeleton() {
    if (i_maskindex >= 0) return MaskCollisionSkeleton();
    CSprite* spr = Sprite_Data(i_spriteindex);
    if (!spr) {
        if (m_pSkeletonAnimation) Hash_ReportAssert("sprite != NULL", __FILE__, __LINE__);
        return nullptr;
    }
    return SkeletonKind(spr) ? m_pSkeletonAnimation : nullptr;
}

// A kind-3 mask that is no skeleton sprite has no skeleton to collide by,
// and answers like a box mask.
bool CInstance::UseSkeletonCollision() {
    if (i_maskindex >= 0) return SkeletonKind(Sprite_Data(i_maskindex)) && MaskCollisionSkeleton() != nullptr;
    if (!m_pSkeletonAnimation) return false;
    CSprite* spr = Sprite_Data(i_spriteindex);
    // A skeleton sprite of another collision kind answers false but keeps its animation state.
    if (spr && spr->m_type == SPRITE_TYPE_SKELETON) return SkeletonKind(spr);
    // This query has a side effect: once the sprite is no longer a skeleton sprite, the leftover
    // animation state is deleted. Pointers to it taken earlier are invalid afterwards.
    delete m_pSkeletonAnimation;
    m_pSkeletonAnimation = nullptr;
    return false;
}

// Gives the frame at which to pose for collision. A skeleton mask stays at frame 0 and leaves the
// wrap total alone.
float CInstance::CollisionImageIndex(bool consume) {
    const CSprite* mask = Sprite_Data(i_maskindex);
    if (i_maskindex >= 0 && mask && mask->m_colCheck == SPRITE_MASK_SKELETON) return 0;
    float frame = i_imageindex;
    if (consume) {
        // The wrap total is handed out once. With an image index of 1.5 and a total of 8, the
        // first consuming call returns 9.5 and the next 1.5.
        frame += i_frameWrapTotal;
        i_frameWrapTotal = 0;
    }
    return frame;
}

// ---------------------------------------------------------------------------
// Shape tests
// ---------------------------------------------------------------------------

bool CInstance::Collision_Point(float px, float py, bool precise) {
    // Brings i_bbox up to date first, since the rejection below reads it directly.
    Maybe_Compute_BoundingBox(true);
    // Turns inclusive edges back into exclusive ones: for a box from 10 to 19 in compatibility
    // mode, a point at 19.5 is still inside and 20 is not.
    const float d = Compat() ? 1 : 0;
    if (px >= i_bbox.right + d || px < i_bbox.left || py >= i_bbox.bottom + d || py < i_bbox.top) return false;
    if (IsGone()) return false;
    CSprite* spr = CollisionSprite();
    if (!Usable(spr)) return false;
    // For a turned rectangle the upright box is too large, so the axis test decides even when
    // precise is false. A precise hit carries on to the checks below.
    if (spr->m_colCheck == SPRITE_MASK_ROTATED_RECT) {
        const bool hit = SeparatingAxisCollisionPoint(this, px, py);
        if (!(precise && hit)) return hit;
    } else if (!precise) {
        return true;
    }
    if (CSkeletonInstance* skeleton = GetCollisionSkeleton())
        return skeleton->PointCollision(CollisionImageIndex(true), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle,
                                        px, py);
    // Other kinds have no per-pixel step, so passing the earlier tests is already a hit.
    if (spr->m_colCheck != SPRITE_MASK_PRECISE) return true;
    const tagVXRECT box = AsRect(i_bbox);  // not read by the point tests
    if (Compat())
        return spr->OrigPreciseCollisionPoint(FrameNumber(this), &box, RoundInt(i_x), RoundInt(i_y), i_imagescalex,
                                              i_imagescaley, i_imageangle, RoundInt(px), RoundInt(py));
    return spr->PreciseCollisionPoint(FrameNumber(this), &box, Instance_TruncInt(i_x), Instance_TruncInt(i_y),
                                      i_imagescalex, i_imagescaley, i_imageangle, px, py);
}

bool CInstance::Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise) {
    Maybe_Compute_BoundingBox(true);
    const float d = Compat() ? 1 : 0;
    // The corners may come in any order; the sorted copies serve the box comparisons.
    const float minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (minx >= i_bbox.right + d || i_bbox.left > maxx || miny >= i_bbox.bottom + d || i_bbox.top > maxy) return false;
    if (IsGone()) return false;
    CSprite* spr = CollisionSprite();
    if (!Usable(spr)) return false;
    // Applies whether or not precise was asked for. A hit here does not return yet; the remaining
    // tests still have to agree.
    if (spr->m_colCheck == SPRITE_MASK_ROTATED_RECT && !SeparatingAxisCollisionBox(this, x1, y1, x2, y2)) return false;
    if (precise && (m_Instflags & INSTANCE_FLAG_PRECISE)) {
        if (CSkeletonInstance* skeleton = GetCollisionSkeleton())
            return skeleton->RectangleCollision(CollisionImageIndex(true), i_x, i_y, i_imagescalex, i_imagescaley,
                                                i_imageangle, x1, y1, x2, y2);
        if (Compat()) {
            const tagVXRECT rect{float(Round(minx)), float(Round(miny)), float(Round(maxx)), float(Round(maxy))};
            return spr->OrigPreciseCollisionRectangle(FrameNumber(this), AsRect(i_bbox), RoundInt(i_x), RoundInt(i_y),
                                                      rect, i_imagescalex, i_imagescaley, i_imageangle);
        }
        return spr->PreciseCollisionRectangle(FrameNumber(this), AsRect(i_bbox), i_x, i_y, i_imagescalex, i_imagescaley,
                                              i_imageangle, tagVXRECT{minx, miny, maxx, maxy});
    }
    // Outside this mode the final test compares floor(edge + 0.5) at both ends of the overlap.
    // From 10.4 to 10.6 gives 10 and 11, a hit on the centre at 10.5; from 10.6 to 11.4 gives 11
    // twice, a miss.
    if (Compat()) return true;
    // The overlap must cover a pixel centre on both axes.
    return std::floor(std::max(minx, i_bbox.left) + 0.5) != std::floor(std::min(maxx, i_bbox.right) + 0.5) &&
           std::floor(std::max(miny, i_bbox.top) + 0.5) != std::floor(std::min(maxy, i_bbox.bottom) + 0.5);
}

bool CInstance::Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise) {
    Maybe_Compute_BoundingBox(true);
    const bool compat = Compat();
    // Outside compatibility mode the far edges are drawn in by a hair, so an ellipse starting
    // practically on the edge misses.
    const double e = compat ? 1 : -1e-5;
    const float minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (minx >= i_bbox.right + e || i_bbox.left > maxx || miny >= i_bbox.bottom + e || i_bbox.top > maxy) return false;
    if (IsGone()) return false;
    // An ellipse whose sides round to the same number, such as 3.6 and 4.4, is handled as a
    // rectangle. This also keeps zero half sizes out of the divisions in InEll and the axis test.
    if (Round(x1) == Round(x2) || Round(y1) == Round(y2)) return Collision_Rectangle(x1, y1, x2, y2, precise);

    SInstanceBBox ellipse{minx, miny, maxx, maxy};
    if (compat) ellipse = {float(Round(minx)), float(Round(miny)), float(Round(maxx)), float(Round(maxy))};
    const double cx = (double(ellipse.left) + ellipse.right) / 2, cy = (double(ellipse.top) + ellipse.bottom) / 2;
    // When the centre lies diagonally off the box, the box's nearest point is a corner, so a hit
    // needs a corner inside the ellipse. A circle in 0 to 20 and a box starting at (18,18) overlap
    // as rectangles, but the corner gives 0.64 + 0.64 = 1.28, a miss.
    const bool outsideX = cx < i_bbox.left || cx > i_bbox.right, outsideY = cy < i_bbox.top || cy > i_bbox.bottom;
    if (outsideX && outsideY && !InEll(ellipse, i_bbox.left, i_bbox.top) && !InEll(ellipse, i_bbox.right, i_bbox.top) &&
        !InEll(ellipse, i_bbox.left, i_bbox.bottom) && !InEll(ellipse, i_bbox.right, i_bbox.bottom))
        return false;

    CSprite* spr = CollisionSprite();
    if (!Usable(spr)) return false;
    if (spr->m_colCheck == SPRITE_MASK_ROTATED_RECT) {
        const bool hit = SeparatingAxisCollisionEllipse(this, x1, y1, x2, y2);
        if (!(precise && hit)) return hit;
    } else if (!precise) {
        return true;
    }
    // Without the flag there is no finer shape to ask, and the tests passed so far settle it.
    if (!(m_Instflags & INSTANCE_FLAG_PRECISE)) return true;
    // The finer ellipse tests get whole-number bounds and positions in both modes.
    const tagVXRECT rect{float(Round(minx)), float(Round(miny)), float(Round(maxx)), float(Round(maxy))};
    if (CSkeletonInstance* skeleton = GetCollisionSkeleton()) {
        const float r[4] = {rect.left, rect.top, rect.right, rect.bottom};
        return skeleton->EllipseCollision(r, CollisionImageIndex(true), float(RoundInt(i_x)), float(RoundInt(i_y)),
                                          i_imagescalex, i_imagescaley, i_imageangle);
    }
    return spr->PreciseCollisionEllipse(FrameNumber(this), AsRect(i_bbox), RoundInt(i_x), RoundInt(i_y), i_imagescalex,
                                        i_imagescaley, i_imageangle, rect);
}

bool CInstance::Collision_Line(float x1, float y1, float x2, float y2, bool precise) {
    Maybe_Compute_BoundingBox(true);
    const bool compat = Compat();
    const float l = i_bbox.left, t = i_bbox.top, r = i_bbox.right, b = i_bbox.bottom;
    const float minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (compat) {
        if (minx >= r + 1 || l > maxx || miny >= b + 1 || t > maxy) return false;
    } else if (r <= minx || l > maxx || b <= miny || t > maxy) {
        return false;
    }
    if (IsGone()) return false;

    // Clip to the box's columns, the end points ordered by x.
    double ax = x1, ay = y1, bx = x2, by = y2;
    // End points are swapped as pairs, so the segment stays the same and only its direction
    // changes. The clipping below relies on ax being the left end.
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    // Slides the left end along the line to the box's left edge. With l at 0, the line
    // (-10,0)-(10,20) is cut to start at (0,10). The inequality guards the division for vertical
    // lines.
    if (ax < l && bx != ax) {
        ay += (by - ay) * (l - ax) / (bx - ax);
        ax = l;
    }
    // The right limit: one past the inclusive edge in compatibility mode, otherwise just short of
    // the exclusive edge so that the cut end stays within the box.
    const double rr = compat ? double(r) + 1 : double(r) - 1e-5;
    // Starts from the possibly moved left end, which still lies on the same line. The new y has to
    // be worked out before bx is overwritten, as it uses the old bx.
    if (bx > rr && bx != ax) {
        by = ay + (by - ay) * (rr - ax) / (bx - ax);
        bx = rr;
    }
    // After clipping, both ends on one side mean the line passes the box by. For a box from 0 to
    // 10, the line (8,-10)-(18,10) is cut at x near 10, where y is about -6, so it passes above
    // although the bounds overlap.
    if (ay < t && by < t) return false;
    if (compat ? (ay >= b + 1.0 && by >= b + 1.0) : (ay > b && by > b)) return false;

    CSprite* spr = CollisionSprite();
    if (!Usable(spr)) return false;
    if (spr->m_colCheck == SPRITE_MASK_ROTATED_RECT) {
        // From here on the clipped segment is used, not the caller's end points.
        const bool hit = SeparatingAxisCollisionLine(this, ax, ay, bx, by);
        if (!(precise && hit)) return hit;
    } else if (!precise) {
        return true;
    }
    if (!(m_Instflags & INSTANCE_FLAG_PRECISE)) return true;
    if (CSkeletonInstance* skeleton = GetCollisionSkeleton())
        return skeleton->LineCollision(CollisionImageIndex(true), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle,
                                       float(ax), float(ay), float(bx), float(by));
    if (compat)
        return spr->OrigPreciseCollisionLine(FrameNumber(this), AsRect(i_bbox), RoundInt(i_x), RoundInt(i_y),
                                             i_imagescalex, i_imagescaley, i_imageangle, RoundInt(ax), RoundInt(ay),
                                             RoundInt(bx), RoundInt(by));
    return spr->PreciseCollisionLine(FrameNumber(this), AsRect(i_bbox), i_x, i_y, i_imagescalex, i_imagescaley,
                                     i_imageangle, float(ax), float(ay), float(bx), float(by));
}

bool CInstance::Collision_Instance(CInstance* other, bool recompute) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_Collision_Instance);
    // An instance never collides with itself, and a gone one on either side ends the test before
    // any box is refreshed.
    if (other == this || IsGone() || other->IsGone()) return false;
    // The side with a skeleton runs the test, with the roles exchanged if only the other has one.
    // Once past these two lines, neither instance collides by skeleton.
    if (UseSkeletonCollision()) return Collision_Skeleton(other, true);
    if (other->UseSkeletonCollision()) return other->Collision_Skeleton(this, true);
    // Checking the dirty flag is enough, as no pose can have changed the boxes here. With
    // recompute false the boxes are used as they stand.
    if (recompute) {
        if (other->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) other->Compute_BoundingBox(true);
        if (m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(true);
    }
    const float d = Compat() ? 1 : 0;
    const SInstanceBBox& a = i_bbox;
    const SInstanceBBox& o = other->i_bbox;
    // Boxes that merely touch do not collide: a right edge of 20 against a left edge of 20 is a
    // miss, as is 19 against 20 with inclusive edges.
    if (o.left >= a.right + d || a.left >= o.right + d || o.top >= a.bottom + d || a.top >= o.bottom + d) return false;

    CSprite* spr = CollisionSprite();
    CSprite* ospr = other->CollisionSprite();
    if (!Usable(spr) || !Usable(ospr)) return false;
    const bool eitherPrecise = spr->m_colCheck == SPRITE_MASK_PRECISE || ospr->m_colCheck == SPRITE_MASK_PRECISE;
    const bool eitherRotatedRect =
        spr->m_colCheck == SPRITE_MASK_ROTATED_RECT || ospr->m_colCheck == SPRITE_MASK_ROTATED_RECT;
    // Unturned rectangles are already described exactly by their boxes, so precise masks need the
    // axis test only when one of the pair is rotated. There it saves the costlier pixel
    // comparison.
    if ((eitherRotatedRect || (eitherPrecise && (IsRotated(this) || IsRotated(other)))) &&
        !SeparatingAxisCollision(this, other))
        return false;
    // One precise mask is enough to require the pixel test, which receives both sprites.
    if (eitherPrecise) {
        if (Compat())
            return spr->OrigPreciseCollision(FrameNumber(this), AsRect(a), RoundInt(i_x), RoundInt(i_y), i_imagescalex,
                                             i_imagescaley, i_imageangle, ospr, FrameNumber(other), AsRect(o),
                                             RoundInt(other->i_x), RoundInt(other->i_y), other->i_imagescalex,
                                             other->i_imagescaley, other->i_imageangle);
        return spr->PreciseCollision(FrameNumber(this), AsRect(a), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle,
                                     ospr, FrameNumber(other), AsRect(o), other->i_x, other->i_y, other->i_imagescalex,
                                     other->i_imagescaley, other->i_imageangle);
    }
    // The test below uses 0.49999 for the start of the overlap so that a start exactly on a pixel
    // centre counts: 10.5 to 11 gives 10 and 11, a hit, where a full 0.5 would give 11 twice.
    if (Compat()) return true;
    return std::floor(std::max(a.left, o.left) + 0.49999) != std::floor(std::min(a.right, o.right) + 0.5) &&
           std::floor(std::max(a.top, o.top) + 0.49999) != std::floor(std::min(a.bottom, o.bottom) + 0.5);
}

// Expects this instance to have a collision skeleton, which Collision_Instance establishes through
// UseSkeletonCollision. The other may be of any kind.
bool CInstance::Collision_Skeleton(CInstance* other, bool precise) {
    CSkeletonInstance* skeleton = GetCollisionSkeleton();
    if (skeleton == nullptr) {
        Hash_ReportAssert("this->GetCollisionSkeleton() != NULL", __FILE__, __LINE__);
        return false;
    }
    // Both boxes are refreshed here because Collision_Instance comes straight to this method
    // without doing so.
    Maybe_Compute_BoundingBox(true);
    other->Maybe_Compute_BoundingBox(true);
    const float e = Compat() ? 1 : -1e-5f;
    const SInstanceBBox& a = i_bbox;
    const SInstanceBBox& o = other->i_bbox;
    if (o.left >= a.right + e || a.left >= o.right + 1 || o.top >= a.bottom + e || a.top >= o.bottom + 1) return false;
    CSprite* ospr = other->CollisionSprite();
    if (!Usable(ospr)) return false;
    if (!precise) return true;
    // Two skeletons are compared directly, each with its own frame and transform.
    if (other->UseSkeletonCollision()) {
        CSkeletonInstance* theirs = other->GetCollisionSkeleton();
        const float frame = CollisionImageIndex(true);
        return skeleton->SkeletonCollision(frame, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, theirs,
                                           other->CollisionImageIndex(true), other->i_x, other->i_y,
                                           other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
    }
    // Against a mask without per-pixel data the overlap of the boxes is the answer.
    if (ospr->m_colCheck != SPRITE_MASK_PRECISE) return true;
    const tagVXRECT orect = AsRect(o);
    // This side's wrap total is used up for its pose, while the other's frame is read with consume
    // false so that its total stays pending.
    return skeleton->SpriteCollision(CollisionImageIndex(true), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle,
                                     ospr, &orect, Instance_TruncInt(other->CollisionImageIndex(false)), other->i_x,
                                     other->i_y, other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
}
