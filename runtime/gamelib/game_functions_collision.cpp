// The collision and position query built-ins: single and list forms over
// instances and tilemaps, the placement tests and the point built-ins.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "runtime/game/game_options.h"
#include "runtime/gamelib/game_function_shapes.h"
#include "runtime/kvl/kvl.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/run/motion/collision_queries.h"
#include "runtime/run/run_commands.h"

namespace gamefn {

// Finishes a list query: the entries from start to end are this query's hits, and entries below
// start were in the caller's list before and are neither counted nor moved. Pointer entries are
// rewritten in place as instance references, and an ordered query then sorts only the new part by
// distance to (rx, ry). With 3 old entries and 2 hits, start is 3, end is 5 and the result is 2.
void AppendCollisionResults(RValue* result, CDS_List* list, int start, bool ordered, float rx, float ry) {
    const int end = list->Size();
    VXSetReal(result, end - start);
    // Each hit as the reference it stays as, with its squared distance.
    std::vector<std::pair<double, RValue>> hits;
    if (ordered) hits.reserve(size_t(end - start));
    for (int i = start; i < end; ++i) {
        RValue* v = list->GetValue(i);
        // The reference point is the fallback position. An ordered entry whose tilemap cannot be
        // found keeps it, gets distance 0 and so sorts to the front.
        double px = rx, py = ry;
        // Instance hits arrive as raw CInstance pointers. The position has to be read before
        // VXSetRef, which overwrites the pointer in the same value.
        if (IsKind(*v, VALUE_PTR)) {
            const auto* inst = static_cast<const CInstance*>(v->ptr);
            px = inst->i_x;
            py = inst->i_y;
            VXSetRef(v, kInstanceRefTag, inst->i_id);  // a pointer value owns nothing
        } else if (ordered) {
            // A target room of -1 stands for the running room; any other value goes through
            // GetTargetRoomObj. The room may be null, in which case no element is looked up.
            rooms::CRoom* room = rooms::CLayerManager::m_nTargetRoom == -1 ? static_cast<rooms::CRoom*>(rooms::Run_Room)
                                                                           : rooms::GetTargetRoomObj();
            const rooms::CLayerElementBase* e =
                room ? rooms::CLayerManager::GetElementFromID(room, RefIndex(*v)) : nullptr;
            // The element type is checked before the cast, because the id lookup returns the base
            // type and only a tilemap element has the m_x and m_y read here.
            if (e && e->m_type == rooms::eLayerElementType_Tilemap) {
                px = static_cast<const rooms::CLayerTilemapElement*>(e)->m_x;
                py = static_cast<const rooms::CLayerTilemapElement*>(e)->m_y;
            }
        }
        // An unordered query still has to pass through the loop for the pointer conversion above,
        // but needs no distance.
        if (!ordered) continue;
        const double dx = px - rx, dy = py - ry;
        // Squared distances sort the same way as real ones, so no root is taken. From (0, 0), a
        // hit at (3, 4) gets 25 and one at (1, 1) gets 2, so the second goes first.
        hits.emplace_back(dx * dx + dy * dy, *v);
    }
    if (!ordered) return;
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The sorted copies are written back over the same slots. Hits at equal distance may come out
    // in either order, since std::sort is not stable.
    for (int i = start; i < end; ++i) *list->GetValue(i) = hits[size_t(i - start)].second;
}

}  // namespace gamefn

using namespace gamefn;

namespace {

// The %d takes the handle that was refused. Several built-ins share this general text, while the
// others build a text with their own name through BAD_TAG.
const char* const kCollisionTestTag =
    "Collision test being called with handle that isn't a tilemap, instance or object %d\n";
// Joins the name to the text by literal concatenation, so the argument must be a string literal
// and not a variable.
#define BAD_TAG(name) name " being called with handle that isn't a tilemap, instance or object %d\n"

// A single form: the first hit, else noone.
template <class Instances, class Tilemap>
void Single(RValue& result, CInstance* self, CInstance* other, const RValue& target, const char* badTag,
            Instances instances, Tilemap tilemap) {
    // The result is noone before the walk starts, so a miss needs no further step. The hit goes to
    // a local value first and is copied only when WalkTargets reports one; the local is released
    // on both paths.
    SetNoone(&result);
    RValue hit = NooneRef();
    if (WalkTargets(target, self, other, true, badTag, nullptr, &hit, instances, tilemap)) COPY_RValue(&result, &hit);
    FREE_RValue(&hit);
}

// A list form: every hit appended to the caller's list; the count of hits.
template <class Instances, class Tilemap>
void List(RValue& result, CInstance* self, CInstance* other, const RValue& target, const char* badTag, CDS_List* list,
          bool ordered, float rx, float ry, Instances instances, Tilemap tilemap) {
    VXSetReal(&result, 0);
    if (!list) return;
    // The size is taken before the walk appends anything; it is the only mark that separates the
    // new hits from what the list already held.
    const int start = list->Size();
    // The list is passed and the single-hit pointer is null, the reverse of Single. The return
    // value is not needed because the count comes from the growth of the list.
    WalkTargets(target, self, other, true, badTag, list, nullptr, instances, tilemap);
    AppendCollisionResults(&result, list, start, ordered, rx, ry);
}

// The shape of one query kind: its arguments before the target, the
// instance command and the tilemap test.
struct SPoint {
    float x, y;
    SPoint(const RValue* args) : x(VXGetFloat(args, 0)), y(VXGetFloat(args, 1)) {}
    // Index of the target argument. The flags follow it, so for a point precise is argument 3,
    // notme 4, list 5 and ordered 6.
    static constexpr int kTarget = 2;
    float RefX() const { return x; }
    float RefY() const { return y; }
    CInstance* Instances(CInstance* self, int32_t t, bool precise, bool notme, CDS_List* l) const {
        return Command_CollisionPoint(self, x, y, t, precise, notme, l);
    }
    // A point against a tilemap has no precise variant, so the flag is accepted only to give all
    // shapes the same signature.
    bool Tilemap(int map, CDS_List* l, bool) const { return Tilemap_PointPlace(x, y, map, l); }
};

// Four coordinates kept as passed, with no sorting of the corners. The middle of the box is the
// reference point for ordered lists unless a derived shape hides it with its own.
struct SBox {
    float x1, y1, x2, y2;
    float RefX() const { return (x1 + x2) / 2; }
    float RefY() const { return (y1 + y2) / 2; }
};

struct SRect : SBox {
    SRect(const RValue* args)
        : SBox{VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3)} {}
    static constexpr int kTarget = 4;
    // Here, as for the line, the caller's collision domain is worked out and handed to the
    // command; the point and ellipse commands get only self.
    CInstance* Instances(CInstance* self, int32_t t, bool precise, bool notme, CDS_List* l) const {
        return Command_CollisionRectangle(self, x1, y1, x2, y2, CallerDomain(self), t, precise, notme, l);
    }
    bool Tilemap(int map, CDS_List* l, bool precise) const {
        return Tilemap_CollisionRect(x1, y1, x2, y2, map, l, precise);
    }
};

struct SEllipse : SBox {
    SEllipse(float a, float b, float c, float d) : SBox{a, b, c, d} {}
    SEllipse(const RValue* args)
        : SEllipse(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3)) {}
    static constexpr int kTarget = 4;
    CInstance* Instances(CInstance* self, int32_t t, bool precise, bool notme, CDS_List* l) const {
        return Command_CollisionEllipse(self, x1, y1, x2, y2, t, precise, notme, l);
    }
    bool Tilemap(int map, CDS_List* l, bool precise) const {
        return Tilemap_CollisionEllipse(x1, y1, x2, y2, map, l, precise);
    }
};

// A circle is tested as the ellipse of its bounding square, so both query functions are inherited.
// Centre (100, 50) with radius 10 gives the box 90, 40, 110, 60, whose middle is the centre again
// and serves as the reference point for ordering.
struct SCircle : SEllipse {
    static SEllipse Of(const RValue* args) {
        const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1), r = VXGetFloat(args, 2);
        return SEllipse(x - r, y - r, x + r, y + r);
    }
    SCircle(const RValue* args) : SEllipse(Of(args)) {}
    // Hides the 4 of SEllipse, because a circle takes three numbers. Without it the target and all
    // flags would be read one argument too late.
    static constexpr int kTarget = 3;
};

struct SLine : SBox {
    SLine(const RValue* args)
        : SBox{VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3)} {}
    static constexpr int kTarget = 4;
    // Ordered line hits are sorted from the start of the line, not from its middle. This hides the
    // SBox version without being virtual, which works because CollisionList calls it on the
    // concrete shape type.
    float RefX() const { return x1; }
    float RefY() const { return y1; }
    CInstance* Instances(CInstance* self, int32_t t, bool precise, bool notme, CDS_List* l) const {
        return Command_CollisionLine(self, x1, y1, x2, y2, CallerDomain(self), t, precise, notme, l);
    }
    bool Tilemap(int map, CDS_List* l, bool precise) const {
        return Tilemap_CollisionLine(x1, y1, x2, y2, map, l, precise);
    }
};

// collision_<shape>: shape args, target, precise, notme.
template <class Shape>
void CollisionSingle(RValue& result, CInstance* self, CInstance* other, RValue* args, const char* badTag) {
    // The shape and flags are read once here and captured by reference. That is enough because
    // Single finishes the walk before this function returns.
    const Shape shape(args);
    const int t = Shape::kTarget;
    const bool precise = VXGetBool(args, t + 1), notme = VXGetBool(args, t + 2);
    // notme reaches only the instance query, since a tilemap can never be the calling instance;
    // precise goes to both.
    Single(
        result, self, other, args[t], badTag,
        [&](int32_t target, CDS_List* l) { return shape.Instances(self, target, precise, notme, l); },
        [&](int map, CDS_List* l) { return shape.Tilemap(map, l, precise); });
}

// collision_<shape>_list: shape args, target, precise, notme, list, ordered.
template <class Shape>
void CollisionList(RValue& result, CInstance* self, CInstance* other, RValue* args, const char* badTag) {
    const int t = Shape::kTarget;
    // The list is resolved first. When there is none the result is 0 and neither the shape nor the
    // flags are read from the arguments.
    CDS_List* list = ListArgument(args, t + 3);
    VXSetReal(&result, 0);
    if (!list) return;
    const Shape shape(args);
    const bool precise = VXGetBool(args, t + 1), notme = VXGetBool(args, t + 2), ordered = VXGetBool(args, t + 4);
    List(
        result, self, other, args[t], badTag, list, ordered, shape.RefX(), shape.RefY(),
        [&](int32_t target, CDS_List* l) { return shape.Instances(self, target, precise, notme, l); },
        [&](int map, CDS_List* l) { return shape.Tilemap(map, l, precise); });
}

}  // namespace

namespace gamefn {

GAME_FN(F_CollisionPoint) { CollisionSingle<SPoint>(result, self, other, args, BAD_TAG("collision_point")); }
GAME_FN(F_CollisionPointList) { CollisionList<SPoint>(result, self, other, args, BAD_TAG("collision_point_list")); }
GAME_FN(F_CollisionRectangle) { CollisionSingle<SRect>(result, self, other, args, BAD_TAG("collision_rectangle")); }
GAME_FN(F_CollisionRectangleList) {
    CollisionList<SRect>(result, self, other, args, BAD_TAG("collision_rectangle_list"));
}
GAME_FN(F_CollisionCircle) { CollisionSingle<SCircle>(result, self, other, args, kCollisionTestTag); }
GAME_FN(F_CollisionCircleList) { CollisionList<SCircle>(result, self, other, args, kCollisionTestTag); }
GAME_FN(F_CollisionEllipse) { CollisionSingle<SEllipse>(result, self, other, args, kCollisionTestTag); }
GAME_FN(F_CollisionEllipseList) { CollisionList<SEllipse>(result, self, other, args, kCollisionTestTag); }
GAME_FN(F_CollisionLine) { CollisionSingle<SLine>(result, self, other, args, BAD_TAG("collision_line")); }
GAME_FN(F_CollisionLineList) { CollisionList<SLine>(result, self, other, args, BAD_TAG("collision_line_list")); }

// ---- Instance position and placement ----------------------------------------------------

namespace {
// The four helpers here build the pair of tests that WalkTargets calls for each target. They
// capture by value, so the returned lambda stays valid after the helper's own parameters are gone.
auto PositionInstances(CInstance* self, float x, float y) {
    return [self, x, y](int32_t t, CDS_List* l) { return Command_InstancePosition(x, y, CallerDomain(self), t, l); };
}
auto PositionTilemap(float x, float y) {
    return [x, y](int map, CDS_List* l) { return Tilemap_PointPlace(x, y, map, l); };
}
auto PlaceInstances(CInstance* self, float x, float y) {
    return [self, x, y](int32_t t, CDS_List* l) { return Command_InstancePlace(self, x, y, t, l); };
}
auto PlaceTilemap(CInstance* self, float x, float y) {
    return [self, x, y](int map, CDS_List* l) {
        // Placing needs an instance whose shape can be moved to (x, y). For a self that is not
        // one, the tilemap test is simply a miss and Tilemap_InstancePlace is not called.
        return VXIsInstance(self) && Tilemap_InstancePlace(self, x, y, map, l, true);
    };
}
}  // namespace

GAME_FN(F_InstancePosition) {
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    Single(result, self, other, args[2], BAD_TAG("instance_position"), PositionInstances(self, x, y),
           PositionTilemap(x, y));
}

// Registered with four arguments; ordered is read only when passed.
GAME_FN(F_InstancePositionList) {
    CDS_List* list = ListArgument(args, 3);
    VXSetReal(&result, 0);
    if (!list) return;
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    const bool ordered = HasArg(argc, args, 4) && VXGetBool(args, 4);
    List(result, self, other, args[2], BAD_TAG("instance_position_list"), list, ordered, x, y,
         PositionInstances(self, x, y), PositionTilemap(x, y));
}

GAME_FN(F_InstancePlace) {
    // Unlike the position tests, which ask what covers the point, this asks what self would touch
    // if it stood at (x, y).
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    Single(result, self, other, args[2], kCollisionTestTag, PlaceInstances(self, x, y), PlaceTilemap(self, x, y));
}

GAME_FN(F_InstancePlaceList) {
    CDS_List* list = ListArgument(args, 3);
    VXSetReal(&result, 0);
    if (!list) return;
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    List(result, self, other, args[2], BAD_TAG("instance_place_list"), list, VXGetBool(args, 4), x, y,
         PlaceInstances(self, x, y), PlaceTilemap(self, x, y));
}

GAME_FN(F_PlaceFree) { VXSetReal(&result, VXKVL_place_free(self, VXGetFloat(args, 0), VXGetFloat(args, 1))); }

GAME_FN(F_PlaceEmpty) {
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    // With two arguments any instance counts as an obstacle. With a target the answer is the
    // inverse of place_meeting for the same arguments.
    if (argc < 3) return VXSetReal(&result, Command_IsEmpty(self, kQueryAll, x, y) ? 1 : 0);
    RValue hit = NooneRef();
    VXSetReal(&result, PerformColTest(self, other, x, y, args[2], &hit) ? 0 : 1);
    FREE_RValue(&hit);
}

GAME_FN(F_PlaceMeeting) {
    // PerformColTest needs somewhere to write the hit. Only the yes or no is used, and the value
    // is released afterwards.
    RValue hit = NooneRef();
    VXSetReal(&result, PerformColTest(self, other, VXGetFloat(args, 0), VXGetFloat(args, 1), args[2], &hit) ? 1 : 0);
    FREE_RValue(&hit);
}

GAME_FN(F_PositionEmpty) {
    VXSetReal(&result,
              Command_ObjectAt(VXGetFloat(args, 0), VXGetFloat(args, 1), CallerDomain(self), kQueryAll) ? 0 : 1);
}

GAME_FN(F_PositionMeeting) {
    VXSetReal(&result, VXKVL_position_meeting(self, other, VXGetFloat(args, 0), VXGetFloat(args, 1), args[2]) ? 1 : 0);
}

GAME_FN(F_PositionDestroy) { Command_DestroyAt(VXGetFloat(args, 0), VXGetFloat(args, 1)); }

GAME_FN(F_PositionChange) {
    // The game option decides whether changing instances is allowed at all; when it is off the
    // error is raised before any argument is read.
    if (!gamedata::g_Options.allowInstanceChange)
        return VXErrorC("Calling position_change when it is marked as deprecated");
    Command_ChangeAt(VXGetFloat(args, 0), VXGetFloat(args, 1), TargetOf(args[2]), VXGetBool(args, 3));
}

}  // namespace gamefn

// Shared by place_empty, place_meeting and move_and_collide. The null list together with the hit
// pointer selects the single-hit form of the walk.
bool PerformColTest(CInstance* self, CInstance* other, float x, float y, const RValue& target, RValue* hit) {
    return WalkTargets(target, self, other, true, kCollisionTestTag, nullptr, hit, PlaceInstances(self, x, y),
                       PlaceTilemap(self, x, y));
}

bool VXKVL_place_free(CInstance* self, float x, float y) { return Command_IsFree(self, x, y); }

namespace {

// The instance of one resolved target covering the point, as the target's
// query mode says: a scan of the caller's domain, or a search of its domain
// tree at the point (whole pixels in the collision compatibility mode) that
// ends at the first live instance of the target whose mask covers the
// exact point.
CInstance* InstanceMeetingPoint(CInstance* self, float x, float y, int32_t target) {
    // Mode 1 goes on to the tree search below, mode 2 scans with the position command, and any
    // other mode means that nothing can be hit.
    switch (ShouldUseFastCollision(target)) {
    case 1:
        break;
    case 2:
        return Command_InstancePosition(x, y, CallerDomain(self), target, nullptr);
    default:
        return nullptr;
    }
    // Must come before the search, which sees only what the tree holds at that moment.
    UpdateTree();
    // Rounding applies to the tree lookup alone; the mask test further down still gets the
    // unrounded x and y. In the default rounding mode halves go to the even number, so 2.5 becomes
    // 2 and 3.5 becomes 4.
    const float px = g_Collision_Compatibility_Mode ? std::nearbyint(x) : x;
    const float py = g_Collision_Compatibility_Mode ? std::nearbyint(y) : y;
    CollisionTree* tree = GetCollisionTreeForDomain(CallerDomain(self));
    // Lives until the function returns, so it covers the whole search including the callback.
    RTreeSearchGuard guard(*tree);
    CInstance* hit = nullptr;
    int32_t count = 0;
    // The point is searched as a box of zero size. The callback returns true to go on with the
    // next candidate and false to stop. The flag, kind and target checks come before
    // Collision_Point, so the mask is tested only for candidates that could count.
    tree->Search({px, py, px, py}, count, [&](CInstance* found) {
        if (CollisionIsRemoved(found) || (found->m_Instflags & collision_flags::kExcluded) ||
            found->m_kind != OBJECT_KIND_INSTANCE || !CollisionTargetMatches(found, target) ||
            !found->Collision_Point(x, y, true))
            return true;
        hit = found;
        return false;
    });
    return hit;
}

}  // namespace

// Uses its own instance test instead of PositionInstances, because one match is enough for a yes
// or no and the tree search can stop there. Tilemaps are tested as in instance_position.
bool VXKVL_position_meeting(CInstance* self, CInstance* other, float x, float y, const RValue& target) {
    RValue hit = NooneRef();
    const bool met = WalkTargets(
        target, self, other, true, BAD_TAG("position_meeting"), nullptr, &hit,
        [self, x, y](int32_t t, CDS_List*) { return InstanceMeetingPoint(self, x, y, t); }, PositionTilemap(x, y));
    FREE_RValue(&hit);
    return met;
}
