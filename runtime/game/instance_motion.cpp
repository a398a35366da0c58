// Instance motion: position, the two velocity forms kept consistent,
// friction and gravity, the image transform setters and path following.
// Angles are degrees, counter-clockwise on the screen (vspeed = -speed *
// sin(direction)); arithmetic is done in double and stored as float.
#include <cmath>

#include "runtime/game/game_assets.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/error.h"

namespace {

constexpr double kDegToRad = M_PI / 180.0;

// A computed value within 1e-4 of a whole number becomes that number
// (nearest, half to even).
inline double Snap(double v) {
    const double n = std::nearbyint(v);
    // With direction 90 and speed 4, cos leaves about 2.4e-16 for hspeed, which becomes 0 here.
    // NaN fails the comparison and is returned as it is.
    return std::fabs(v - n) < 1e-4 ? n : v;
}

}  // namespace

// The flag caches this test, so any code that changes scale, angle, blend or alpha must call it
// again or bring a matching flag along. A NaN angle compares unequal to 0 and clears the flag.
void Instance_UpdatePlainDraw(CInstance* inst) {
    const bool plain = inst->i_imagescalex == 1 && inst->i_imagescaley == 1 && inst->i_imageangle == 0 &&
                       inst->i_imageblend == 0xFFFFFF && inst->i_imagealpha == 1;
    inst->m_Instflags =
        plain ? (inst->m_Instflags | INSTANCE_FLAG_PLAIN_DRAW) : (inst->m_Instflags & ~INSTANCE_FLAG_PLAIN_DRAW);
}

// ---------------------------------------------------------------------------
// Position and velocity
// ---------------------------------------------------------------------------

void CInstance::SetPosition(float x, float y) {
    // An unmoved instance keeps its bounding box, except that one with a skeleton animation has it
    // marked dirty even when the position is the same.
    if (x == i_x && y == i_y && !m_pSkeletonAnimation) return;
    i_x = x;
    i_y = y;
    MarkBBoxDirty();
}

// Rebuilds direction and speed from hspeed and vspeed, the reverse of Compute_Speed2. The speed
// comes from a square root, so a negative speed does not survive: speed -4 at direction 0 turns
// into 4 at 180.
void CInstance::Compute_Speed1() {
    const double h = i_hspeed, v = i_vspeed;
    double direction;
    if (h != 0 || std::isnan(h)) {
        const double a = std::atan2(v, h) / kDegToRad;
        // atan2 sees y growing downward, so its sign is turned: h 3, v -4 gives a = -53.13 and
        // direction 53.13, while v 4 gives 306.87.
        direction = a <= 0 ? -a : 360.0 - a;
    } else {
        // Straight up and down are set exactly. With both components 0 there is no angle to
        // compute, so the last direction is kept.
        direction = v > 0 ? 270.0 : (v < 0 ? 90.0 : double(i_direction));
    }
    // Snap can round 359.99995 up to 360; fmod then brings it back to 0.
    i_direction = float(std::fmod(Snap(direction), 360.0));
    i_speed = float(Snap(std::sqrt(h * h + v * v)));
    MarkBBoxDirty();
}

void CInstance::Compute_Speed2() {
    const double d = double(i_direction) * kDegToRad, s = i_speed;
    i_hspeed = float(Snap(s * std::cos(d)));
    i_vspeed = float(Snap(-s * std::sin(d)));
    MarkBBoxDirty();
}

void CInstance::SetDirection(float direction) {
    // fmod keeps the sign of its argument, so -90 stays -90 until 360 is added for 270; 450
    // becomes 90.
    float d = std::fmod(direction, 360.0f);
    if (d < 0) d += 360.0f;
    i_direction = d;
    Compute_Speed2();
}

void CInstance::SetSpeed(float speed) {
    if (speed == i_speed) return;
    i_speed = speed;
    Compute_Speed2();
}

void CInstance::SetHspeed(float hspeed) {
    if (hspeed == i_hspeed) return;
    i_hspeed = hspeed;
    Compute_Speed1();
}

void CInstance::SetVspeed(float vspeed) {
    if (vspeed == i_vspeed) return;
    i_vspeed = vspeed;
    Compute_Speed1();
}

void CInstance::AddTo_Speed(float direction, float amount) {
    const double d = double(direction) * kDegToRad;
    // The sums are stored unsnapped; Compute_Speed1 snaps only the direction and speed it derives.
    // Direction 270 with amount 0.5 adds 0.5 to vspeed, which is downward.
    i_hspeed = float(double(i_hspeed) + std::cos(d) * amount);
    i_vspeed = float(double(i_vspeed) - std::sin(d) * amount);
    Compute_Speed1();
}

void CInstance::Adapt_Speed() {
    const float f = i_friction, s = i_speed;
    if (f != 0 && s != 0) {
        const float c = s > 0 ? s - f : s + f;
        // Friction that would carry the speed past 0 stops the instance instead: speed 0.3 with
        // friction 0.5 gives c = -0.2. The direction is left alone. Negative friction makes the
        // speed grow and does not come here.
        if ((s > 0 && c < 0) || (s < 0 && c > 0)) {
            i_speed = i_hspeed = i_vspeed = 0;
            MarkBBoxDirty();
        } else if (c != s) {
            i_speed = c;
            Compute_Speed2();
        }
    }
    // Gravity comes after friction and also acts on an instance that stands still or was just
    // stopped.
    if (i_gravity != 0) AddTo_Speed(i_gravitydir, i_gravity);
}

// ---------------------------------------------------------------------------
// Image transform
// ---------------------------------------------------------------------------

void CInstance::SetImageScaleX(float scale) {
    if (scale == i_imagescalex) return;
    i_imagescalex = scale;
    Instance_UpdatePlainDraw(this);
    MarkBBoxDirty();
}

void CInstance::SetImageScaleY(float scale) {
    if (scale == i_imagescaley) return;
    i_imagescaley = scale;
    Instance_UpdatePlainDraw(this);
    MarkBBoxDirty();
}

void CInstance::SetImageAngle(float angle) {
    if (angle == i_imageangle) return;
    // Stored all the same when errors are suppressed.
    if (std::isnan(angle)) VXError("Attempting to set image angle to NaN");
    i_imageangle = angle;
    Instance_UpdatePlainDraw(this);
    MarkBBoxDirty();
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

namespace {

struct SPoint {
    double x, y;
};

SPoint PathPoint(const gamedata::CPath* path, double t, float* speed = nullptr) {
    float x, y, s;
    path->GetPosition(float(t), x, y, s);
    if (speed) *speed = s;
    return {x, y};
}

// The path's offset from its point at 0 to its point at t, rotated by the
// orientation and scaled.
SPoint PathOffset(const gamedata::CPath* path, double t, double orientation, double scale) {
    const SPoint origin = PathPoint(path, 0), p = PathPoint(path, t);
    const double dx = p.x - origin.x, dy = p.y - origin.y;
    const double c = std::cos(orientation * kDegToRad), s = std::sin(orientation * kDegToRad);
    // y grows downward, so this turns counter-clockwise on the screen: orientation 90 takes an
    // offset of (10, 0) to (0, -10), which is up.
    return {scale * (dx * c + dy * s), scale * (dy * c - dx * s)};
}

}  // namespace

void CInstance::Assign_Path(int path, float speed, float scale, float orientation, bool relative, int endAction) {
    SInstancePathTimeline* block = PathBlock();
    block->i_pathindex = path;
    if (path < 0) return;
    const gamedata::CPath* p = gamedata::Path_Data(path);
    // Adapt_Path divides by the length, so a path without one is dropped here.
    if (!p || p->GetPathLength() <= 0) {
        block->i_pathindex = -1;
        return;
    }
    block->i_pathspeed = speed;
    // A negative speed runs the path backward and therefore starts at its end.
    block->i_pathposition = block->i_pathpositionprevious = speed >= 0 ? 0.0f : 1.0f;
    block->i_pathscale = scale;
    if (scale < 0) {
        block->i_pathindex = -1;
        return;
    }
    block->i_pathorientation = orientation;
    block->i_pathend = endAction;
    if (relative) {
        block->i_pathxstart = i_x;
        block->i_pathystart = i_y;
        return;
    }
    // The instance jumps to where it starts, which is the end for a negative speed, but the anchor
    // is the point at 0, because PathOffset measures from there.
    const SPoint at = PathPoint(p, block->i_pathposition);
    SetPosition(float(at.x), float(at.y));
    const SPoint start = PathPoint(p, 0);
    block->i_pathxstart = float(start.x);
    block->i_pathystart = float(start.y);
}

// Advances one step along the path and places the instance there. Returns true when the clamped
// position is at 0 or 1 and the speed is not 0.
bool CInstance::Adapt_Path() {
    SInstancePathTimeline* block = pPath;
    if (!block) return false;
    const gamedata::CPath* path = gamedata::Path_Data(block->i_pathindex);
    if (!path) return false;
    const double length = path->GetPathLength();
    if (length <= 0) return false;

    const double p = block->i_pathposition, theta = block->i_pathorientation, k = block->i_pathscale;
    const double v = block->i_pathspeed;
    float factor = 100;
    PathPoint(path, p, &factor);
    // The path's own speed at this point is a percentage. Speed 4, factor 50, scale 2 and length
    // 200 give 0.005, which is 2 units along the scaled length of 400.
    double step = v * (factor / (k * 100.0)) / length;
    if (std::isnan(step)) step = 0;  // scale 0 and speed 0: 0 x infinity; stay put
    double w = step + p;
    w = w < 0 ? 0 : (w > 1 ? 1 : w);
    block->i_pathposition = float(w);

    bool result = false;
    if (w >= 1 || w <= 0) {
        result = v != 0;
        // An end counts only when the speed points at it, so a walk that was just reversed at 1 is
        // not turned round again.
        const bool atStart = w <= 0 && v < 0, atEnd = w >= 1 && v > 0;
        switch (block->i_pathend) {
        case 0:
            if (atStart || atEnd) {
                block->i_pathposition = atStart ? 0.0f : 1.0f;
                block->i_pathindex = -1;
            }
            break;
        case 1:
            if (atStart || atEnd) block->i_pathposition = atStart ? 1.0f : 0.0f;
            break;
        case 2:
            if (atStart || atEnd) {
                // The anchor moves by the whole path's offset, so the next run begins where this
                // one finished: offset (100, 0) forward adds 100 to the start while the position
                // returns to 0.
                const SPoint d = PathOffset(path, 1, theta, k);
                const double sign = atStart ? -1 : 1;
                block->i_pathxstart = float(block->i_pathxstart + sign * d.x);
                block->i_pathystart = float(block->i_pathystart + sign * d.y);
                block->i_pathposition = atStart ? 1.0f : 0.0f;
            }
            break;
        case 3:
            if (atStart) {
                block->i_pathposition = float(-w);
                block->i_pathspeed = float(std::fabs(v));
            } else if (atEnd) {
                block->i_pathposition = float(2 - w);
                block->i_pathspeed = float(-v);
            }
            break;
        default:
            block->i_pathindex = -1;
            block->i_pathposition = 1;
            break;
        }
    }

    // Even when the index was just set to -1, the local path still places the instance on its
    // final point.
    const SPoint offset = PathOffset(path, block->i_pathposition, theta, k);
    const float tx = float(block->i_pathxstart + offset.x), ty = float(block->i_pathystart + offset.y);
    // After both tests hspeed and vspeed equal this step's displacement, so Compute_Speed1 turns
    // i_direction along the travel.
    if (tx - i_x != i_hspeed) {
        i_hspeed = tx - i_x;
        Compute_Speed1();
    }
    if (ty - i_y != i_vspeed) {
        i_vspeed = ty - i_y;
        Compute_Speed1();
    }
    // The speeds served only to find the direction; they are cleared because the position is set
    // directly below.
    if (i_speed != 0) {
        i_speed = i_hspeed = i_vspeed = 0;
        MarkBBoxDirty();
    }
    if (i_x == tx && i_y == ty && !m_pSkeletonAnimation) return result;
    i_x = tx;
    i_y = ty;
    MarkBBoxDirty();
    return result;
}
