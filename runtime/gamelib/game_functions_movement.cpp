// The movement, motion planning and geometry test built-ins.
#include <algorithm>
#include <cmath>

#include "runtime/core/random.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/draw/sprite/sprite_draw.h"
#include "runtime/ds/ds_value.h"
#include "runtime/game/game_assets.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/kvl/kvl.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/run/motion/collision_queries.h"
#include "runtime/gamelib/game_function_shapes.h"
#include "runtime/run/motion/motion_grid.h"
#include "runtime/run/motion/motion_planners.h"
#include "runtime/run/motion/movement_commands.h"
#include "runtime/script/value/conversion.h"

using namespace gamefn;

namespace {

// Shared by move_wrap and, through PlannerSelf, by the planner built-ins that move or plan for
// self.
constexpr const char* kNotInstance = "current self is not an instance";

// The box of an instance, brought up to date.
const SInstanceBBox& Box(CInstance* inst) {
    // The box is recomputed if needed before it is read. The reference points into the instance,
    // so a caller that needs the values to last must copy them.
    inst->Maybe_Compute_BoundingBox(true);
    return inst->i_bbox;
}

// Squared gap between a box and a point or another box, per axis.
float Gap(float lo, float hi, float otherLo, float otherHi) {
    // The result is a plain length and never negative. A span of 10 to 20 against 25 to 30 gives
    // 5, against 2 to 4 gives 6, and spans that touch or overlap give 0.
    if (otherHi < lo) return lo - otherHi;
    if (otherLo > hi) return otherLo - hi;
    return 0;
}

// Whether `array` (an array value) holds `hit` already.
bool Holds(const RValue& array, const RValue& hit) {
    // Two values are the same hit when their masked kinds and their whole 64-bit payloads match. A
    // null array holds nothing.
    const RefDynamicArrayOfRValue* a = array.pRefArray;
    for (int i = 0; a && i < a->length; ++i)
        if ((a->m_Array[i].kind & KIND_MASK) == (hit.kind & KIND_MASK) && a->m_Array[i].v64 == hit.v64) return true;
    return false;
}
// Appends by writing at the index equal to the current length, and skips duplicates. The array
// must already be allocated, because its length is read without a null check.
void AddHit(RValue& array, RValue& hit) {
    if (!Holds(array, hit)) SET_RValue_Array(&array, &hit, nullptr, array.pRefArray->length);
}

}  // namespace

namespace gamefn {

// ---- Movement ------------------------------------------------------------------------

GAME_FN(F_MoveRandom) {
    CInstance* inst = RequireSelf(self, "move_random() can only be called from an instance\n");
    rooms::CRoom* room = rooms::Run_Room;
    if (!inst || !room) return;
    // Without a sprite or mask there is no box to keep inside, so the origin may land anywhere in
    // the room.
    double xlo = 0, xhi = room->m_width, ylo = 0, yhi = room->m_height;
    if (Sprite_Exists(inst->i_spriteindex) || Sprite_Exists(inst->i_maskindex)) {
        // The bounds are for the origin, shifted so that the box stays within the room. With the
        // origin 16 from each side of a 32 wide box and a room width of 640, xlo is 16 and xhi is
        // 640 - 16 = 624.
        const SInstanceBBox& b = Box(inst);
        xlo = std::round(inst->i_x - b.left);
        xhi = std::round(room->m_width + inst->i_x - b.right);
        ylo = std::round(inst->i_y - b.top);
        yhi = std::round(room->m_height + inst->i_y - b.bottom);
    }
    const double hsnap = VXGetReal(args, 0), vsnap = VXGetReal(args, 1);
    // A range of size 0 keeps its lower bound; a negative size counts by its
    // absolute value.
    auto pick = [](double lo, double hi) {
        // The cast drops any fraction, and the draw is always added upwards from lo, even when hi
        // is the smaller bound.
        const int32_t size = int32_t(std::fabs(hi - lo));
        return lo + (size > 0 ? VXRandom(size) : 0);
    };
    // The search is bounded, since a crowded room may have no free place. After 100 failed tries
    // the instance stays where it is.
    for (int attempt = 0; attempt < 100; ++attempt) {
        double x = pick(xlo, xhi), y = pick(ylo, yhi);
        // Snapping goes down to the grid line: with a snap of 32, x = 75 becomes 64. A snap below
        // 1 leaves the axis alone, which also keeps zero out of the division. The free test has to
        // follow, because snapping changes the position.
        if (hsnap >= 1) x = hsnap * std::floor(x / hsnap);
        if (vsnap >= 1) y = vsnap * std::floor(y / vsnap);
        if (Command_IsFree(inst, float(x), float(y))) return inst->SetPosition(float(x), float(y));
    }
}

GAME_FN(F_PlaceSnapped) {
    CInstance* inst = RequireSelf(self, "place_snapped() can only be called from an instance\n");
    VXSetReal(&result, 0);
    if (!inst) return;
    // Measures the distance to the nearest multiple of the snap, so small float errors on either
    // side are forgiven. With a snap of 32, 63.9995 is 0.0005 from 64 and counts as snapped, while
    // 40 is 8 from 32 and does not. A snap of 0 or less accepts any coordinate on that axis.
    auto on = [](double v, double snap) {
        if (snap <= 0) return true;
        const double r = v - snap * std::round(v / snap);
        return std::fabs(r) <= 0.001;
    };
    VXSetReal(&result, on(inst->i_x, VXGetReal(args, 0)) && on(inst->i_y, VXGetReal(args, 1)) ? 1 : 0);
}

GAME_FN(F_MoveSnap) { VXKVL_move_snap(self, VXGetFloat(args, 0), VXGetFloat(args, 1)); }

GAME_FN(F_MoveTowardsPoint) {
    Command_MoveTowards(self, VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2));
}

// All is fixed at compile time and passed straight to the command, so the solid and all variants
// of contact, outside and bounce each share one body and cannot drift apart.
template <bool All>
GAME_FN(F_MoveContact) {
    Command_MoveContact(self, VXGetFloat(args, 0), VXGetFloat(args, 1), All);
}
template <bool All>
GAME_FN(F_MoveOutside) {
    Command_MoveOutside(self, VXGetFloat(args, 0), VXGetFloat(args, 1), All);
}
template <bool All>
GAME_FN(F_MoveBounce) {
    Command_Bounce(self, VXGetBool(args, 0), All);
}
// Plain functions over the template instances, false for the solid variants and true for the all
// variants.
GAME_FN(F_MoveContactSolid) { F_MoveContact<false>(result, self, other, argc, args); }
GAME_FN(F_MoveContactAll) { F_MoveContact<true>(result, self, other, argc, args); }
GAME_FN(F_MoveOutsideSolid) { F_MoveOutside<false>(result, self, other, argc, args); }
GAME_FN(F_MoveOutsideAll) { F_MoveOutside<true>(result, self, other, argc, args); }
GAME_FN(F_MoveBounceSolid) { F_MoveBounce<false>(result, self, other, argc, args); }
GAME_FN(F_MoveBounceAll) { F_MoveBounce<true>(result, self, other, argc, args); }

GAME_FN(F_MoveWrap) {
    CInstance* inst = RequireSelf(self, kNotInstance);
    rooms::CRoom* room = rooms::Run_Room;
    if (!inst || !room) return;
    const float margin = VXGetFloat(args, 2);
    float x = inst->i_x, y = inst->i_y;
    // Shifts by the size plus both margins, so an instance leaving on one side reappears just as
    // far inside the other margin. With size 640 and margin 16, x = -20 becomes 652 and x = 660
    // becomes -12. One call shifts by one span at most in the usual case, so a position far
    // outside may need several calls.
    auto wrap = [margin](float& v, float size) {
        if (v < -margin) v += size + 2 * margin;
        if (v > size + margin) v -= size + 2 * margin;
    };
    if (VXGetBool(args, 0)) wrap(x, float(room->m_width));
    if (VXGetBool(args, 1)) wrap(y, float(room->m_height));
    // The position is set only when a coordinate really changed, which spares an instance inside
    // the bounds the work of a move.
    if (x != inst->i_x || y != inst->i_y) inst->SetPosition(x, y);
}

GAME_FN(F_MoveAndCollide) {
    // The result is made an empty array before anything can return, so the caller gets an array on
    // every exit, including the one after the error. AddHit relies on this too.
    FREE_RValue(&result);
    result.pRefArray = ARRAY_RefAlloc();
    result.kind = VALUE_ARRAY;
    CInstance* inst = RequireSelf(self, "Error:: move_and_collide::current self is not an instance");
    if (!inst) return;
    const double dx = VXGetReal(args, 0), dy = VXGetReal(args, 1);
    const int iterations = HasArg(argc, args, 3) ? VXGetInt32(args, 3) : 4;
    // A limit of -1 means none. The offset pair is looked at only from six arguments on and the
    // limit pair only from eight, so half a pair is ignored.
    double ox = 0, oy = 0, maxX = -1, maxY = -1;
    if (argc >= 6) {
        ox = HasArg(argc, args, 4) ? VXGetReal(args, 4) : 0;
        oy = HasArg(argc, args, 5) ? VXGetReal(args, 5) : 0;
    }
    if (argc >= 8) {
        maxX = HasArg(argc, args, 6) ? VXGetReal(args, 6) : -1;
        maxY = HasArg(argc, args, 7) ? VXGetReal(args, 7) : -1;
    }
    RValue target = args[2];
    // Arrays, references and objects are passed on as they are. Everything else is turned into a
    // number with self and other resolved once, before the loop; noone ends the call with an empty
    // array.
    if (!IsKind(target, VALUE_ARRAY) && !IsKind(target, VALUE_REF) && !IsKind(target, VALUE_OBJECT)) {
        const int32_t t = ResolveSelfOther(TargetOf(target), self, other);
        if (t == kNoone) return;
        target.kind = VALUE_REAL;
        target.val = t;
    }
    RValue hit = NooneRef();
    // On a collision this also leaves the touched target in hit, which the AddHit calls below
    // depend on. It must be called again before hit is read for another position.
    auto test = [&](double x, double y) { return PerformColTest(inst, other, float(x), float(y), target, &hit); };
    // An instance that already touches the target where it stands reports that hit and does not
    // move.
    if (test(inst->i_x, inst->i_y)) return AddHit(result, hit);
    if ((std::fabs(dx) < g_KVLMathEpsilon && std::fabs(dy) < g_KVLMathEpsilon) || iterations <= 0) return;
    // Only the direction of the offset matters, so it is scaled to length 1. A zero offset means
    // that both sides of the movement are tried instead.
    const double olen = std::sqrt(ox * ox + oy * oy);
    const bool offset = olen > 0;
    if (offset) ox /= olen, oy /= olen;
    const double x0 = inst->i_x, y0 = inst->i_y;
    // The limits are measured from the starting point, not from the current step. With x0 = 100
    // and maxX = 5 every step stays within 95 to 105; a limit of 0 pins the axis and a negative
    // one switches the clamp off.
    auto clampX = [&](double x) { return maxX >= 0 ? std::clamp(x, x0 - maxX, x0 + maxX) : x; };
    auto clampY = [&](double y) { return maxY >= 0 ? std::clamp(y, y0 - maxY, y0 + maxY) : y; };
    // The early return above guarantees a length greater than zero here. A move of (8, 0) in 4
    // iterations has length 8, direction (1, 0) and a step of 2.
    const double length = std::sqrt(dx * dx + dy * dy), ux = dx / length, uy = dy / length;
    const double step = length / iterations;
    double remaining = length;
    constexpr double kHalfRoot2 = 0.70710677;
    for (int i = 0; i < iterations && remaining > 0; ++i) {
        // The last step may be shorter, so that the instance does not go beyond the requested
        // length.
        const double s = std::min(step, remaining);
        const double x = inst->i_x, y = inst->i_y;
        const double cx = clampX(x + ux * s), cy = clampY(y + uy * s);
        if (!test(cx, cy)) {
            inst->SetPosition(float(cx), float(cy));
            // The full step is spent even if the clamp shortened it, so a clamped move still runs
            // out.
            remaining -= s;
            continue;
        }
        AddHit(result, hit);
        bool slid = false;
        // The straight step is blocked, so slanted ones are tried with a growing sideways share k.
        // The bound shrinks with i, so late iterations try fewer angles than early ones.
        for (int k = 1; k <= iterations - i && !slid; ++k) {
            auto attempt = [&](double px, double py) {
                px = clampX(px);
                py = clampY(py);
                // Whatever blocks a slanted attempt is recorded as well, so the result can name
                // targets beyond the one straight ahead. The comma expression makes the attempt
                // return false.
                if (test(px, py)) return AddHit(result, hit), false;
                inst->SetPosition(float(px), float(py));
                // A wider slide uses up more of the movement: with s = 2 and k = 2 it costs 4. The
                // outer loop ends once nothing remains.
                remaining -= s * k;
                return true;
            };
            // With an offset only its side is tried. Otherwise the perpendicular on one side comes
            // first, then the other. For direction (1, 0), s = 2 and k = 1 the attempts are about
            // (+1.41, -1.41) and (+1.41, +1.41); the factor keeps this first slant as long as the
            // straight step.
            if (offset)
                slid = attempt(x + (ux + k * ox) * kHalfRoot2 * s, y + (uy + k * oy) * kHalfRoot2 * s);
            else
                slid = attempt(x + (ux + k * uy) * kHalfRoot2 * s, y + (uy - k * ux) * kHalfRoot2 * s) ||
                       attempt(x + (ux - k * uy) * kHalfRoot2 * s, y + (uy + k * ux) * kHalfRoot2 * s);
        }
        // Nothing was moved in this iteration, so the next one would start from the same blocked
        // place; the rest of the movement is given up.
        if (!slid) break;
    }
    FREE_RValue(&hit);
}

GAME_FN(F_MotionSet) { VXKVL_motion_set(self, VXGetFloat(args, 0), VXGetFloat(args, 1)); }

GAME_FN(F_MotionAdd) {
    if (CInstance* inst = RequireSelf(self, "motion_add() can only be called from an instance\n"))
        inst->AddTo_Speed(VXGetFloat(args, 0), VXGetFloat(args, 1));
}

GAME_FN(F_DistanceToPoint) {
    VXSetReal(&result, 0);
    CInstance* inst = RequireSelf(self, "distance_to_point() can only be called from an instance\n");
    if (!inst) return;
    const SInstanceBBox& b = Box(inst);
    const double x = VXGetReal(args, 0), y = VXGetReal(args, 1);
    // Each axis gives the distance to the nearer edge, or 0 between the edges. For a box from (10,
    // 10) to (20, 20) the point (23, 24) gives 3 and 4, hence 5, and any point inside gives 0.
    const double gx = x < b.left ? b.left - x : (x > b.right ? x - b.right : 0);
    const double gy = y < b.top ? b.top - y : (y > b.bottom ? y - b.bottom : 0);
    VXSetReal(&result, std::sqrt(gx * gx + gy * gy));
}

GAME_FN(F_DistanceToObject) {
    // The start value is also what FindDist returns for self and for instances that are not live,
    // so these never win the minimum. It is the result when no target counts or self is not an
    // instance.
    float best = 1000000;
    if (CInstance* inst = SelfInstance(self))
        for (CInstance* c : TargetInstances(self, other, TargetOf(args[0]))) best = std::min(best, FindDist(c, inst));
    VXSetReal(&result, best);
}

// The sprites' frustum test.
GAME_FN(F_SphereIsVisible) { ::F_SphereIsVisible(result, self, other, argc, args); }

GAME_FN(F_PathStart) {
    const int path = VXGetRef(args, 0, kPathRefTag, gamedata::Path_Number(), nullptr);
    CInstance* inst =
        RequireSelf(self, "path_start :: function cannot be called from outside the scope of an instance");
    if (!inst || path < 0) return;
    // The arguments are not passed in their script order: the fourth goes in negated, and the
    // third goes last. A negative path has already been turned away.
    inst->Assign_Path(path, VXGetFloat(args, 1), 1, 0, !VXGetBool(args, 3), VXGetInt32(args, 2));
}

GAME_FN(F_PathEnd) {
    // Uses the same call as path_start, with path -1 and speed 0.
    if (CInstance* inst =
            RequireSelf(self, "path_end :: function cannot be called from outside the scope of an instance"))
        inst->Assign_Path(-1, 0, 1, 0, false, 0);
}

// ---- Motion planning -------------------------------------------------------------------

namespace {
// The path at args[i]; null after the error when it does not exist.
gamedata::CPath* PathArg(const RValue* args, int i) {
    // Returns null once the error is raised, so callers only have to stop. The path forms check
    // this before self, which means a bad path raises the path error alone.
    const int path = VXGetInt32(args, i);
    if (gamedata::Path_Exists(path)) return gamedata::Path_Data(path);
    VXErrorC("Trying to assign to a non-existing path.");
    return nullptr;
}
CInstance* PlannerSelf(CInstance* self) { return RequireSelf(self, kNotInstance); }
// The step forms: (x, y, speed, checkall or obstacle).
template <bool (*Step)(CInstance*, float, float, float, int32_t, bool), bool Object>
GAME_FN(F_PlannerStep) {
    VXSetReal(&result, 0);
    CInstance* inst = PlannerSelf(self);
    if (!inst) return;
    // The fourth argument has two meanings. The object form reads it as the obstacle and fixes the
    // flag to true; the plain form reads it as the flag and takes every instance as a possible
    // obstacle.
    const int32_t obstacle = Object ? TargetOf(args[3]) : kQueryAll;
    const bool all = Object || VXGetBool(args, 3);
    VXSetReal(&result, Step(inst, VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), obstacle, all));
}
// The arguments sit one place later than in the step forms because the path comes first, so the
// flag or obstacle is argument 4. The result stays 0 if the path or self is refused.
template <bool Object>
GAME_FN(F_LinearPath) {
    VXSetReal(&result, 0);
    gamedata::CPath* path = PathArg(args, 0);
    CInstance* inst = path ? PlannerSelf(self) : nullptr;
    if (!inst) return;
    const int32_t obstacle = Object ? TargetOf(args[4]) : kQueryAll;
    const bool all = Object || VXGetBool(args, 4);
    VXSetReal(&result, Motion_Linear_Path(inst, path, VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
                                          obstacle, all));
}
// Like F_LinearPath, but with one more number before the flag or obstacle, which moves that to
// argument 5.
template <bool Object>
GAME_FN(F_PotentialPath) {
    VXSetReal(&result, 0);
    gamedata::CPath* path = PathArg(args, 0);
    CInstance* inst = path ? PlannerSelf(self) : nullptr;
    if (!inst) return;
    const int32_t obstacle = Object ? TargetOf(args[5]) : kQueryAll;
    const bool all = Object || VXGetBool(args, 5);
    VXSetReal(&result, Motion_Potential_Path(inst, path, VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
                                             VXGetFloat(args, 4), obstacle, all));
}
}  // namespace

GAME_FN(F_MpLinearStep) { F_PlannerStep<Motion_Linear_Step, false>(result, self, other, argc, args); }
GAME_FN(F_MpLinearStepObject) { F_PlannerStep<Motion_Linear_Step, true>(result, self, other, argc, args); }
GAME_FN(F_MpLinearPath) { F_LinearPath<false>(result, self, other, argc, args); }
GAME_FN(F_MpLinearPathObject) { F_LinearPath<true>(result, self, other, argc, args); }
GAME_FN(F_MpPotentialStep) { F_PlannerStep<Motion_Potential_Step, false>(result, self, other, argc, args); }
GAME_FN(F_MpPotentialStepObject) { F_PlannerStep<Motion_Potential_Step, true>(result, self, other, argc, args); }
GAME_FN(F_MpPotentialPath) { F_PotentialPath<false>(result, self, other, argc, args); }
GAME_FN(F_MpPotentialPathObject) { F_PotentialPath<true>(result, self, other, argc, args); }

GAME_FN(F_MpPotentialSettings) {
    Motion_Potential_Settings(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetBool(args, 3));
}

GAME_FN(F_MpGridCreate) {
    VXSetReal(&result, Motion_Grid_Create(VXGetReal(args, 0), VXGetReal(args, 1), VXGetReal(args, 2),
                                          VXGetReal(args, 3), VXGetReal(args, 4), VXGetReal(args, 5)));
}
GAME_FN(F_MpGridDestroy) { Motion_Grid_Destroy(VXGetInt32(args, 0)); }
GAME_FN(F_MpGridClearAll) { Motion_Grid_ClearAll(VXGetInt32(args, 0)); }
GAME_FN(F_MpGridClearCell) { Motion_Grid_ClearCell(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2)); }
GAME_FN(F_MpGridAddCell) { Motion_Grid_AddCell(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2)); }
GAME_FN(F_MpGridGetCell) {
    VXSetReal(&result, Motion_Grid_GetCell(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2)));
}
GAME_FN(F_MpGridClearRectangle) {
    Motion_Grid_ClearRectangle(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3),
                               VXGetInt32(args, 4));
}
GAME_FN(F_MpGridAddRectangle) {
    Motion_Grid_AddRectangle(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3),
                             VXGetInt32(args, 4));
}
GAME_FN(F_MpGridAddInstances) {
    const int grid = VXGetInt32(args, 0);
    const bool precise = VXGetBool(args, 2);
    // The target may yield instances that are not live. They are left out here so that they do not
    // block cells of the grid.
    for (CInstance* inst : TargetInstances(self, other, TargetOf(args[1])))
        if (IsLive(inst)) Motion_Grid_AddInstance(grid, inst, precise);
}
GAME_FN(F_MpGridPath) {
    VXSetReal(&result, 0);
    // The grid is the first argument and the path the second. A missing path leaves the result at
    // 0 and the grid is not searched.
    gamedata::CPath* path = PathArg(args, 1);
    if (!path) return;
    VXSetReal(&result, Motion_Grid_Path(VXGetInt32(args, 0), path, VXGetInt32(args, 2), VXGetInt32(args, 3),
                                        VXGetInt32(args, 4), VXGetInt32(args, 5), VXGetBool(args, 6)));
}
GAME_FN(F_MpGridDraw) { Motion_Grid_Draw(VXGetInt32(args, 0)); }
// Registered with one argument; the data grid is read only when passed.
GAME_FN(F_MpGridToDsGrid) {
    if (argc < 2) return VXErrorC("Invalid source or destination grid");
    Motion_Grid_to_dsGrid(VXGetInt32(args, 0),
                          VXGetRef(args, 1, int(DS_TAG_GRID), static_cast<bool (*)(int)>(nullptr)));
}

// ---- Geometry ----------------------------------------------------------------------------

GAME_FN(F_PointInRectangle) {
    // All four edges count as inside. The corners are not sorted, so a rectangle given with its
    // left and right or top and bottom swapped contains nothing unless the two are equal.
    const float px = VXGetFloat(args, 0), py = VXGetFloat(args, 1);
    VXSetReal(&result, px >= VXGetFloat(args, 2) && px <= VXGetFloat(args, 4) && py >= VXGetFloat(args, 3) &&
                               py <= VXGetFloat(args, 5)
                           ? 1
                           : 0);
}
GAME_FN(F_PointInCircle) {
    // A point exactly on the circle counts: offsets 3 and 4 with radius 5 give 1. The root is
    // compared with the radius itself, so a negative radius matches nothing.
    const float dx = VXGetFloat(args, 0) - VXGetFloat(args, 2), dy = VXGetFloat(args, 1) - VXGetFloat(args, 3);
    VXSetReal(&result, VXGetFloat(args, 4) >= std::sqrt(dx * dx + dy * dy) ? 1 : 0);
}
GAME_FN(F_PointInTriangle) {
    double v[8];
    for (int i = 0; i < 8; ++i) v[i] = VXGetReal(args, i);
    VXSetReal(&result, Point_In_Triangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]) ? 1 : 0);
}
GAME_FN(F_RectangleInRectangle) {
    float v[8];
    for (int i = 0; i < 8; ++i) v[i] = VXGetFloat(args, i);
    VXSetReal(&result, Rectangle_In_Rectangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
}
GAME_FN(F_RectangleInTriangle) {
    // Read as doubles, since the triangle test works on doubles, whereas the rectangle and circle
    // tests take floats.
    double v[10];
    for (int i = 0; i < 10; ++i) v[i] = VXGetReal(args, i);
    VXSetReal(&result, Rectangle_In_Triangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
}
GAME_FN(F_RectangleInCircle) {
    float v[7];
    for (int i = 0; i < 7; ++i) v[i] = VXGetFloat(args, i);
    VXSetReal(&result, Rectangle_In_Circle(v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
}

}  // namespace gamefn

float FindDist(CInstance* inst, CInstance* self) {
    // The large value stands for no distance, so callers can take a minimum without a separate
    // check.
    if (!inst || inst == self || !IsLive(inst)) return 1000000;
    const SInstanceBBox a = Box(self), b = Box(inst);
    const float gx = Gap(a.left, a.right, b.left, b.right), gy = Gap(a.top, a.bottom, b.top, b.bottom);
    // The axis gaps combine to the shortest distance between the boxes: gaps of 3 and 4 give 5.
    // Overlapping or touching boxes give 0.
    return std::sqrt(gx * gx + gy * gy);
}

void VXKVL_move_snap(CInstance* self, float hsnap, float vsnap) { Command_Snap(self, hsnap, vsnap); }

// Holds the body for both the script built-in and compiled code, so the check of self is made here
// rather than in F_MotionSet.
void VXKVL_motion_set(CInstance* self, float direction, float speed) {
    CInstance* inst = RequireSelf(self, "motion_set() can only be called from an instance\n");
    if (!inst) return;
    inst->SetDirection(direction);
    inst->SetSpeed(speed);
}

int Rectangle_In_Rectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2) {
    // Both rectangles are sorted first, so their corners may be given in any order. The result is
    // 1 when the first lies wholly in the second, 2 when they overlap or touch, and 0 otherwise.
    const float sl = std::min(sx1, sx2), sr = std::max(sx1, sx2), st = std::min(sy1, sy2), sb = std::max(sy1, sy2);
    const float dl = std::min(dx1, dx2), dr = std::max(dx1, dx2), dt = std::min(dy1, dy2), db = std::max(dy1, dy2);
    auto in = [&](float x, float y) { return x >= dl && x <= dr && y >= dt && y <= db; };
    const int corners = in(sl, st) + in(sr, st) + in(sr, sb) + in(sl, sb);
    if (corners == 4) return 1;
    if (corners > 0) return 2;
    // No corner inside does not mean no overlap: the first rectangle may surround the second or
    // cross it. A source of 0 to 10 by 4 to 6 and a target of 4 to 6 by 0 to 10 have no corner in
    // each other, but their spans meet on both axes, which gives 2.
    return sl <= dr && sr >= dl && st <= db && sb >= dt ? 2 : 0;
}

int Rectangle_In_Triangle(double sx1, double sy1, double sx2, double sy2, double x1, double y1, double x2, double y2,
                          double x3, double y3) {
    // The corners are listed in order around the rectangle. As in the other two tests, 1 means
    // wholly inside, 2 partly and 0 apart.
    const double cx[4] = {sx1, sx2, sx2, sx1}, cy[4] = {sy1, sy1, sy2, sy2};
    int inside = 0;
    for (int i = 0; i < 4; ++i) inside += Point_In_Triangle(cx[i], cy[i], x1, y1, x2, y2, x3, y3);
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    const float tx[3] = {float(x1), float(x2), float(x3)}, ty[3] = {float(y1), float(y2), float(y3)};
    // With no corner inside, the shapes are separated if their projections do not overlap on one
    // of five axes: the two rectangle directions set here and the normals of the three triangle
    // edges filled in below.
    float axes[5][2] = {{0, 1}, {1, 0}};
    for (int k = 0; k < 3; ++k) {
        const float ex = tx[(k + 1) % 3] - tx[k], ey = ty[(k + 1) % 3] - ty[k];
        axes[2 + k][0] = -ey;
        axes[2 + k][1] = ex;
    }
    for (const auto& axis : axes) {
        float tmin = INFINITY, tmax = -INFINITY, rmin = INFINITY, rmax = -INFINITY;
        for (int k = 0; k < 3; ++k) {
            const float p = tx[k] * axis[0] + ty[k] * axis[1];
            tmin = std::min(tmin, p);
            tmax = std::max(tmax, p);
        }
        for (int i = 0; i < 4; ++i) {
            const float p = float(cx[i]) * axis[0] + float(cy[i]) * axis[1];
            rmin = std::min(rmin, p);
            rmax = std::max(rmax, p);
        }
        // One separating axis is enough. For the triangle (0, 0), (10, 0), (0, 10) and a square
        // from 8 to 12, the slanted edge has the axis (-10, -10): the triangle spans -100 to 0 and
        // the square -240 to -160, so they are apart. Projections that only touch count as apart,
        // and so does an edge of zero length, where all projections are 0.
        if (rmax <= tmin || rmin >= tmax) return 0;
    }
    return 2;
}

int Rectangle_In_Circle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r) {
    // Clamping the centre to the rectangle gives the nearest point of the rectangle, which is the
    // centre itself when it lies inside. This needs sx1 <= sx2 and sy1 <= sy2, as the corners are
    // not sorted here.
    const float nx = std::min(sx2, std::max(sx1, cx)), ny = std::min(sy2, std::max(sy1, cy));
    const float r2 = r * r;
    auto d2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    if (d2(nx, ny) > r2) return 0;
    // A circle is convex, so four corners within it mean the whole rectangle is. For 0 to 10 on
    // both axes and a circle at (13, 5) with radius 5, the nearest point (10, 5) has 9 <= 25, but
    // the corner (0, 0) has 194, so the result is 2.
    return d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx2, sy2) <= r2 && d2(sx1, sy2) <= r2 ? 1 : 2;
}
