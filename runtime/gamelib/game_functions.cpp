// The instance, room and game, and activation built-ins, the shared shape's
// helpers, and the registration of all one hundred game built-ins.
#include "runtime/gamelib/game_functions.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/timing.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_value.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_options.h"
#include "runtime/game/game_scripts.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/object_iterator.h"
#include "runtime/game/running_room.h"
#include "runtime/game/variable_access.h"
#include "runtime/kvl/kvl.h"
#include "runtime/room/collision_tree_domains.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_services.h"
#include "runtime/room/room_table.h"
#include "runtime/run/motion/collision_queries.h"
#include "runtime/gamelib/game_function_shapes.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/saves/saved_state.h"

// Implements the script-callable instance, room, game and activation built-ins, and enters them in
// the function table together with those of the sibling families. Built-ins turn arguments into
// target numbers with the gamefn helpers, then hand over to a Command_ function, a VXKVL_ twin or
// a walk over instances. Liveness is decided from instance flags, through this test and its
// relatives below, since flags change at once while an instance may still stand on its old room
// list. The activation calls share one region and two list buffers, so the region must be set
// before it is tested and a list copied before its instances are changed.
bool IsLive(const CInstance* inst) { return inst && !(inst->m_Instflags & 0x100003); }

namespace gamefn {

// Turns a script value into the plain number the walks and commands work with. The kinds are tried
// in order, so a reference gives its low 32 bits whatever its tag; callers that care about the tag
// must test it first, as VXKVL_instance_exists does.
int32_t TargetOf(const RValue& v) {
    if (IsKind(v, VALUE_REF)) return RefIndex(v);
    if (IsKind(v, VALUE_OBJECT)) {
        if (v.pObj && v.pObj->m_kind == OBJECT_KIND_INSTANCE) return static_cast<CInstance*>(v.pObj)->i_id;
        // A struct that is not an instance becomes noone instead of falling through to the number
        // conversion below.
        return kNoone;
    }
    return VXGetInt32(&v, 0);
}

// With a self whose id is 100005, target -1 becomes 100005. When self is not an instance, -1 is
// returned unchanged, so callers must still cope with a negative target.
int32_t ResolveSelfOther(int32_t target, CInstance* self, CInstance* other) {
    if (target == -1 && VXIsInstance(self)) return self->i_id;
    if (target == -2 && VXIsInstance(other)) return other->i_id;
    return target;
}

CDS_List* ListArgument(const RValue* args, int i) {
    // The cast on the null picks the VXGetRef overload that takes a check function; RoomArg uses
    // another one, which takes a count.
    return F_DsListGetCDS(VXGetRef(args, i, int(DS_TAG_LIST), static_cast<bool (*)(int)>(nullptr)));
}

int InstanceDomain(const CInstance* inst) { return int(CollisionDomainFromFlags(inst->m_Instflags)); }
int CallerDomain(CInstance* self) { return int(GetCollisionDomainForContext(self)); }

}  // namespace gamefn

using namespace gamefn;

namespace {

constexpr int kEventCreate = 0, kEventCleanUp = 12, kEventPreCreate = 14;
void RaiseEvent(CInstance* inst, int type) {
    // The object index is read at the time of the call, so an instance whose object has changed
    // raises the event of its present object.
    gamedata::Perform_Event_Object(inst, inst, inst->i_objectindex, type, 0, false);
}

// Walks the instances a target yields (the with-iteration order) until
// `visit` answers true; true when it did. Nothing may be created, destroyed
// or (de)activated while walking: TargetInstances is for that.
template <class Visit>
bool WalkTarget(CInstance* self, CInstance* other, int32_t target, Visit visit) {
    // Answered before an iterator is built: -5 yields no instances, and the visitor is not called.
    if (target == -5) return false;
    // The iterator hands out plain script objects, as a target may lead to a struct. The kind test
    // must come before the cast, because the visitors read instance fields.
    for (gamedata::WithObjIterator it(target, self, other, false); VXObjectBase* obj = *it; it.Next())
        if (obj->m_kind == OBJECT_KIND_INSTANCE && visit(static_cast<CInstance*>(obj))) return true;
    return false;
}

}  // namespace

std::vector<CInstance*> gamefn::TargetInstances(CInstance* self, CInstance* other, int32_t target) {
    std::vector<CInstance*> out;
    // The visitor stores the pointer and then answers false through the comma expression, so the
    // walk runs to its end. Live and dead instances are both gathered; callers filter by flags
    // when they act.
    WalkTarget(self, other, target, [&out](CInstance* inst) { return out.push_back(inst), false; });
    return out;
}

namespace {

// The target of args[i], as the instance built-ins read it (a struct that
// is not an instance names nothing).
int32_t TargetArg(const RValue* args, int i) { return TargetOf(args[i]); }

// ---- Creating ----------------------------------------------------------------------

// The optional initial struct of the creation built-ins.
VXObjectBase* InitialStruct(int argc, RValue* args) {
    // An undefined fifth argument counts as left out, so a script can pass it through without
    // raising the error below.
    if (!HasArg(argc, args, 4)) return nullptr;
    if (IsKind(args[4], VALUE_OBJECT) && args[4].pObj) return args[4].pObj;
    VXErrorC("argument 5 needs to be a struct");
    return nullptr;
}

GAME_FN(F_InstanceCreateDepth) {
    // Set first, so every early way out leaves an instance reference with index -1; the reference
    // is replaced only when an instance was made.
    VXSetRef(&result, kInstanceRefTag, -1);
    if (argc < 4) return VXErrorC("Insufficient arguments for instance_create_depth");
    VXObjectBase* initial = InitialStruct(argc, args);
    CInstance* inst = Command_Create_Depth(TargetArg(args, 3), VXGetFloat(args, 0), VXGetFloat(args, 1),
                                           VXGetFloat(args, 2), nullptr, initial);
    if (inst) SetInstanceRef(&result, inst);
}

GAME_FN(F_InstanceCreateLayer) {
    SetNoone(&result);
    if (argc < 4) return VXErrorC("Insufficient arguments for instance_create_layer");
    VXObjectBase* initial = InitialStruct(argc, args);
    // The object and position are read once here because both branches below need them.
    const int object = TargetArg(args, 3);
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    // A string names the layer and picks the overload taking text. Anything else goes through
    // TargetArg, so a layer reference and a plain number both end up as the layer's index.
    CInstance* inst = IsKind(args[2], VALUE_STRING)
                          ? Command_Create_Layer(object, x, y, VXGetString(args, 2), nullptr, initial)
                          : Command_Create_Layer(object, x, y, TargetArg(args, 2), nullptr, initial);
    if (inst) SetInstanceRef(&result, inst);
}

GAME_FN(F_InstanceCopy) {
    // The failure value is the plain number -1, not a reference. It stays when no room is running
    // or self is not an instance.
    VXSetReal(&result, -1);
    rooms::CRoom* room = rooms::Run_Room;
    if (!room) return;
    CInstance* source = RequireSelf(self, "instance_copy : source is not an instance");
    if (!source) return;
    // The new id is one above the highest so far: a maximum of 100010 gives 100011. It is recorded
    // before the copy is built, so instances created by the copy's own events start from the
    // raised maximum.
    const int32_t id = rooms::Room_Get_maxid() + 1;
    rooms::Room_Set_maxid(id);
    CInstance* copy = CInstance::Alloc(source->i_x, source->i_y, id, source->i_objectindex, true);
    copy->Assign(source, true);
    // Must follow Assign, so that the copy ends up with its own id whatever Assign took from the
    // source.
    copy->SetID(id, false);
    // Assign may bring over the source's on-layer flag, but the copy has not been put on a layer
    // itself. The flag is cleared before the room receives the instance.
    copy->m_Instflags &= ~INSTANCE_FLAG_ON_LAYER;
    // The copy joins the room before its events run, so script code in them already works on an
    // instance the room holds.
    room->AddInstance(copy);
    // The argument decides whether the creation events run; without them the copy just keeps the
    // assigned state.
    if (VXGetBool(args, 0)) {
        RaiseEvent(copy, kEventPreCreate);
        // Set between the two events. DoDestroy reads this flag to decide on the clean up event,
        // so a copy destroyed without its destroy event from inside its create event still gets
        // cleaned up.
        copy->m_Instflags |= INSTANCE_FLAG_CREATE_STARTED;
        RaiseEvent(copy, kEventCreate);
    }
    SetInstanceRef(&result, copy);
}

// ---- Destroying and changing ---------------------------------------------------------

GAME_FN(F_InstanceDestroy) { VXKVL_instance_destroy(self, other, argc, args); }

GAME_FN(F_InstanceChange) { VXKVL_instance_change(self, TargetArg(args, 0), VXGetBool(args, 1)); }

// ---- Finding and counting -------------------------------------------------------------

GAME_FN(F_InstanceFind) {
    SetNoone(&result);
    const int32_t n = VXGetInt32(args, 1);
    // A negative index could not match the count below; leaving here saves the whole walk and
    // keeps noone as the answer.
    if (n < 0) return;
    int seen = 0;
    WalkTarget(self, other, TargetArg(args, 0), [&](CInstance* inst) {
        // The short circuit keeps dead instances out of the count. With n = 1 and the order live,
        // dead, live, the first makes seen 1, the second is passed over, and the third matches.
        if (!IsLive(inst) || seen++ != n) return false;
        SetInstanceRef(&result, inst);
        return true;
    });
}

// The raw value is passed on, not a target number, because the twin has to see its kind and tag to
// refuse references to other things.
GAME_FN(F_InstanceExists) { VXSetBool(&result, VXKVL_instance_exists(self, other, args[0])); }

GAME_FN(F_InstanceNumber) { VXSetReal(&result, VXKVL_instance_number(self, other, TargetArg(args, 0))); }

GAME_FN(F_InstanceNearest) {
    // A null from the command becomes noone inside SetInstanceRef, so no test is needed here.
    SetInstanceRef(&result, Command_InstanceNearest(VXGetFloat(args, 0), VXGetFloat(args, 1), TargetArg(args, 2)));
}

GAME_FN(F_InstanceFurthest) {
    SetInstanceRef(&result, Command_InstanceFurthest(VXGetFloat(args, 0), VXGetFloat(args, 1), TargetArg(args, 2)));
}

GAME_FN(F_InstanceIdGet) {
    SetNoone(&result);
    const int32_t n = VXGetInt32(args, 0);
    rooms::CRoom* room = rooms::Run_Room;
    // Valid indexes run from 0 to the active count less one. Outside that range, or without a
    // running room, noone stays as the result.
    if (!room || n < 0 || n >= room->m_Active.m_Count) return;
    CInstance* inst = room->m_Active.m_pFirst;
    // The list has no random access, so the cost grows with n. The null test ends the walk if the
    // chain is shorter than the count, and SetInstanceRef then gives noone.
    for (int i = 0; i < n && inst; ++i) inst = inst->m_pNextActive;
    // The active list is read as it stands, with no liveness test: an instance deactivated earlier
    // in this step can still be returned.
    SetInstanceRef(&result, inst);
}

// ---- Rooms and the game ---------------------------------------------------------------

int RoomArg(const RValue* args) { return VXGetRef(args, 0, kRoomRefTag, rooms::Room_Number(), nullptr); }

GAME_FN(F_RoomGoto) {
    const int room = RoomArg(args);
    // Negative indexes are dropped silently, such as the -1 that room_next gives at the end of the
    // order.
    if (room >= 0) Command_GotoRoom(room);
}
GAME_FN(F_RoomGotoPrevious) { VXKVL_room_goto_previous(); }
GAME_FN(F_RoomGotoNext) { VXKVL_room_goto_next(); }
GAME_FN(F_RoomRestart) { VXKVL_room_restart(); }

// A neighbour of a room in room order, index -1 at the end of the order.
template <int (*End)(), int (*Step)(int)>
GAME_FN(F_RoomNeighbour) {
    // The default answer for an unknown room and for the last one in the chosen direction.
    VXSetRef(&result, kRoomRefTag, -1);
    const int room = RoomArg(args);
    // End is the room where stepping must stop. For room_previous it is the first room, so asking
    // for the first room's predecessor returns index -1 without calling Step.
    if (!rooms::Room_Exists(room) || room == End()) return;
    VXSetRef(&result, kRoomRefTag, Step(room));
}

GAME_FN(F_GameEnd) { VXKVL_game_end(argc, args); }
GAME_FN(F_GameRestart) { VXKVL_game_restart(); }
GAME_FN(F_GameSave) { Command_SaveGame(VXGetString(args, 0)); }
GAME_FN(F_GameLoad) { Command_LoadGame(VXGetString(args, 0)); }
int BufferArg(const RValue* args) { return VXGetRef(args, 0, 0x8000001, static_cast<bool (*)(int)>(nullptr)); }
GAME_FN(F_GameSaveBuffer) { Command_SaveGame(BufferArg(args)); }
GAME_FN(F_GameLoadBuffer) { Command_LoadGame(BufferArg(args)); }

GAME_FN(F_GameChange) {
    // Both texts are held as owned strings, so the first does not depend on what the second
    // VXGetString does and both outlive the call below.
    const std::string directory = VXGetString(args, 0);
    const std::string parameters = VXGetString(args, 1);
    File_Execute("", parameters.c_str(), directory.c_str());
}

// The scaling happens on the real number before the cast, so fractions count: 1.5 becomes 1500,
// not 1000.
GAME_FN(F_Sleep) { Timing_Sleep(int64_t(VXGetReal(args, 0) * 1000.0), false); }
GAME_FN(F_SchedulerResolutionSet) {}
GAME_FN(F_SchedulerResolutionGet) { VXSetReal(&result, -1); }

// ---- Activation -----------------------------------------------------------------------

// The domain argument at `i`, or the running instance's domain.
int DomainArg(CInstance* self, int argc, RValue* args, int i) {
    return HasArg(argc, args, i) ? VXGetInt32(args, i) : CallerDomain(self);
}

// Equality, not a simple bit test: an instance that is deactivated but also carries another bit of
// the mask fails here, so a destroyed one is not brought back by an activation call.
bool ExactlyDeactivated(const CInstance* inst) { return (inst->m_Instflags & 0x100003) == INSTANCE_FLAG_DEACTIVATED; }
// The mask of IsLive without bit 0x2, so this tells an instance that is gone from one that is
// merely not live.
bool Removed(const CInstance* inst) { return (inst->m_Instflags & 0x100001) != 0; }
// Domain 3 accepts instances of every domain; any other number must equal the instance's own.
bool InDomain(const CInstance* inst, int domain) { return domain == 3 || InstanceDomain(inst) == domain; }

// The region of the last region call.
struct SRegion {
    // Held as edges, though scripts pass a position and a size; SetRegion converts.
    float left, top, right, bottom;
    bool inside;
};
// Overwritten by both region built-ins. SetRegion must run before OutsideRegion in each call, or
// the previous call's rectangle is tested.
SRegion g_region;

// True when the instance lies wholly outside the region. Activation passes true for the flag and
// deactivation false, so only activation falls back on the position of an instance without a
// sprite and a mask.
bool OutsideRegion(CInstance* inst, bool byPositionWhenMaskless) {
    // Both must be missing: a mask alone, or a sprite alone, is enough to use the bounding box.
    if (byPositionWhenMaskless && !Sprite_Exists(inst->i_spriteindex) &&
        !Sprite_Exists(inst->i_maskindex))
        return inst->i_y < g_region.top || inst->i_y > g_region.bottom || inst->i_x < g_region.left ||
               inst->i_x > g_region.right;
    // The box may be stale after a move, so it is brought up to date before its edges are read.
    inst->Maybe_Compute_BoundingBox(true);
    const SInstanceBBox& b = inst->i_bbox;
    // The comparisons are strict, so touching counts as overlap: with the region's right edge at
    // 300, a box whose left is 300 is still inside and one at 301 is outside.
    return b.bottom < g_region.top || b.left > g_region.right || b.right < g_region.left || b.top > g_region.bottom;
}

void SetRegion(const RValue* args) {
    const float left = VXGetFloat(args, 0), top = VXGetFloat(args, 1);
    // Width and height are added to the corner: arguments 100, 50, 200, 80 give the edges 100, 50,
    // 300, 130. A negative size would put right before left, and it is not swapped here.
    g_region = {left, top, left + VXGetFloat(args, 2), top + VXGetFloat(args, 3), VXGetBool(args, 4)};
}

// Self activated again after a deactivation with notme.
void KeepSelf(CInstance* self, bool notme) {
    // A self that has been destroyed stays gone; only one that still exists is activated.
    if (notme && VXIsInstance(self) && !Removed(self)) self->Activate();
}

GAME_FN(F_InstanceDeactivateAll) {
    const bool notme = VXGetBool(args, 0);
    // Taken as a copy on purpose: the getter returns a shared buffer that its next call clears,
    // and the loop below changes the very flags the list was built from.
    const std::vector<CInstance*> live = GetActiveList(DomainArg(self, argc, args, 1));
    for (CInstance* inst : live) inst->Deactivate();
    // Self goes through the loop like the rest and is then activated again, so it is deactivated
    // for a moment even with notme.
    KeepSelf(self, notme);
}

GAME_FN(F_InstanceDeactivateObject) {
    const int domain = DomainArg(self, argc, args, 1);
    // The targets are gathered in full before the first change, as WalkTarget forbids deactivating
    // while it walks. There is no notme here, so a self that matches the target is deactivated as
    // well.
    for (CInstance* inst : TargetInstances(self, other, TargetArg(args, 0)))
        if (IsLive(inst) && InDomain(inst, domain)) inst->Deactivate();
}

GAME_FN(F_InstanceDeactivateRegion) {
    SetRegion(args);
    const bool notme = VXGetBool(args, 5);
    const std::vector<CInstance*> live = GetActiveList(DomainArg(self, argc, args, 6));
    // The inequality covers both modes. With inside true, an instance in the region gives false !=
    // true and is deactivated; with inside false, one outside gives true != false and is
    // deactivated.
    for (CInstance* inst : live)
        if (OutsideRegion(inst, false) != g_region.inside) inst->Deactivate();
    // The region may have spared self, so it is only activated again when it carries the
    // deactivated flag.
    if (VXIsInstance(self) && (self->m_Instflags & INSTANCE_FLAG_DEACTIVATED)) KeepSelf(self, notme);
}

GAME_FN(F_InstanceActivateAll) {
    // A copy for the same reason as in F_InstanceDeactivateAll: the flags that chose these
    // instances are about to change.
    const std::vector<CInstance*> dead = GetDeactiveList(DomainArg(self, argc, args, 0));
    for (CInstance* inst : dead) {
        if (!ExactlyDeactivated(inst)) continue;
        // An instance deactivated earlier in this step may already be queued for a move. The
        // search keeps it from being entered twice, at a cost that grows with the queue's length.
        if (std::find(g_InstanceActivateDeactive.begin(), g_InstanceActivateDeactive.end(), inst) ==
            g_InstanceActivateDeactive.end())
            g_InstanceActivateDeactive.push_back(inst);
        // Clears the flag directly after queueing. From here on IsLive can accept the instance
        // although it still stands on the deactivated list.
        inst->SetDeactivated(false);
    }
}

GAME_FN(F_InstanceActivateObject) {
    VXKVL_instance_activate_object(self, other, TargetArg(args, 0), DomainArg(self, argc, args, 1));
}

GAME_FN(F_InstanceActivateRegion) {
    SetRegion(args);
    // The domain sits at index 5, one earlier than in the deactivating form, because there is no
    // notme argument.
    const std::vector<CInstance*> dead = GetDeactiveList(DomainArg(self, argc, args, 5));
    // The same inequality as when deactivating: with inside true, the instances in the region are
    // the ones brought back.
    for (CInstance* inst : dead)
        if (OutsideRegion(inst, true) != g_region.inside && ExactlyDeactivated(inst)) inst->Activate();
}

// Result buffers of GetActiveList and GetDeactiveList, reused to save allocations. A returned
// reference changes with the next call of the same getter.
std::vector<CInstance*> g_ActiveList, g_DeactiveList;

// instance_number(object) > 0, stopping at the first: the object's and its
// descendants' instances not changed away in this step, then those changed
// into it or activated in this step.
bool AnyOfObject(int32_t object) {
    // An object index with no data has no instances, so the answer is false and not an error.
    const gamedata::CObjectKV* o = gamedata::Object_Data(object);
    if (!o) return false;
    // An instance with the changed flag is skipped, since it may still be filed under its former
    // object. The next loop finds it by what it matches now.
    for (const CInstance* inst : o->m_InstancesRecursive)
        if (!(inst->m_Instflags & (0x100003 | INSTANCE_FLAG_OBJECT_CHANGED))) return true;
    for (const CInstance* inst : g_InstanceChangeArray)
        if (IsLive(inst) && CollisionTargetMatches(inst, object)) return true;
    // The queue holds moves in both directions. The list flag picks instances still standing among
    // the deactivated, and IsLive keeps those that have been activated since.
    for (const CInstance* inst : g_InstanceActivateDeactive)
        if ((inst->m_Instflags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) && IsLive(inst) &&
            CollisionTargetMatches(inst, object))
            return true;
    return false;
}

}  // namespace

// ---- Bodies shared with the twins ------------------------------------------------------

void DoDestroy(CInstance* inst, bool runDestroyEvent, bool immediate) {
    if (!inst) return;
    // Comes before all state changes, so a refused destroy leaves the instance as it was.
    if (inst->m_pObject && (inst->m_Instflags & INSTANCE_FLAG_MANAGED) && g_nManagedObjectGuard)
        return VXErrorC(
            "Unable to destroy managed object during draw or destroy event and before the rollback start "
            "event.");
    // A repeated destroy does nothing, and neither does destroying a deactivated instance: it must
    // be activated first.
    if (inst->m_Instflags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED)) return;
    // A managed instance destroyed in a rollback game stays until its frame
    // is confirmed (a rollback may bring it back); the room frees it then,
    // running the destroy event when one was asked for.
    if ((inst->m_Instflags & INSTANCE_FLAG_MANAGED) && GetInRollbackMultiplayer() && !immediate) {
        // A second request during the wait keeps the first frame number and event choice, and does
        // not count the instance twice.
        if (inst->m_Instflags & INSTANCE_FLAG_ROLLBACK_DESTROY) return;
        inst->m_Instflags |= INSTANCE_FLAG_ROLLBACK_DESTROY;
        if (runDestroyEvent) inst->m_Instflags |= INSTANCE_FLAG_ROLLBACK_DESTROY_EVENT;
        inst->i_destroyFrame = GetCurrentRollbackFrame();
        ++CInstance::ms_provisionallyDeadCount;
        return;
    }
    // With the event asked for, Command_Destroy takes over the whole job, and the marking below is
    // only for the silent way.
    if (runDestroyEvent) return Command_Destroy(inst);
    // Only an instance whose creation had begun is cleaned up. This event runs even when the
    // destroy event was declined.
    if (inst->m_Instflags & INSTANCE_FLAG_CREATE_STARTED) RaiseEvent(inst, kEventCleanUp);
    // Tested again because the clean up event can run script that destroys this same instance.
    // Without it ms_markedCount would go up twice for one instance.
    if (inst->m_Instflags & INSTANCE_FLAG_MARKED) return;
    // Flag and counter change together, so the count stays equal to the number of instances marked
    // here.
    inst->m_Instflags |= INSTANCE_FLAG_MARKED;
    ++CInstance::ms_markedCount;
}

void DoInstanceDestroy(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool immediate) {
    // The list is complete before the first destroy, so instances created by an event during the
    // loop are not destroyed by this call.
    for (CInstance* inst : TargetInstances(self, other, target)) DoDestroy(inst, runDestroyEvent, immediate);
}

namespace {

// Rebuilds `list` from the instances of the room's active list and then its
// deactivated list (the first only when `activeFirst`, the second only when
// `deactivatedToo`) that `keeps` accepts.
template <class Keeps>
const std::vector<CInstance*>& BuildList(std::vector<CInstance*>& list, bool activeFirst, bool deactivatedToo,
                                         void (*callback)(CInstance*), Keeps keeps) {
    // Cleared before the room test, so that without a running room the caller gets an empty list
    // and not the previous result.
    list.clear();
    rooms::CRoom* room = rooms::Run_Room;
    if (!room) return list;
    auto walk = [&](CInstance* first) {
        // Both room lists are linked through the same field, so one walk serves either of them.
        for (CInstance* i = first; i; i = i->m_pNextActive)
            if (keeps(i)) {
                // Called while the list is still being walked, so a callback must not move or free
                // the instance: its next link is read afterwards.
                if (callback) callback(i);
                list.push_back(i);
            }
    };
    if (activeFirst) walk(room->m_Active.m_pFirst);
    if (deactivatedToo) walk(room->m_Deactive.m_pFirst);
    return list;
}

}  // namespace

// Instances activated or deactivated during this step still stand on their
// old list, so each list also reads the other one while moves are pending.
const std::vector<CInstance*>& GetActiveList(int domain, void (*callback)(CInstance*)) {
    // The second list is read only while moves are pending, which spares the walk in a quiet step.
    // The result is the shared buffer; copy it before changing instances or calling this again.
    return BuildList(g_ActiveList, true, !g_InstanceActivateDeactive.empty(), callback,
                     [domain](CInstance* i) { return IsLive(i) && InDomain(i, domain); });
}

// Live and exactly deactivated exclude each other, so an instance cannot be in both getters'
// results for the same state. While moves are pending, those still on the active list come first.
const std::vector<CInstance*>& GetDeactiveList(int domain, void (*callback)(CInstance*)) {
    return BuildList(g_DeactiveList, !g_InstanceActivateDeactive.empty(), true, callback,
                     [domain](CInstance* i) { return ExactlyDeactivated(i) && InDomain(i, domain); });
}

bool VXKVL_instance_exists(CInstance* self, CInstance* other, const RValue& target) {
    // An array is not searched for a living element; it simply does not exist as an instance.
    if (IsUndefined(target) || IsKind(target, VALUE_ARRAY)) return false;
    // The tag has to be tested before the index is taken: a room reference with index 3 would
    // otherwise be read as object 3.
    if (IsKind(target, VALUE_REF) && RefTag(target) != uint32_t(kInstanceRefTag) &&
        RefTag(target) != uint32_t(kObjectRefTag))
        return false;
    const int32_t t = TargetOf(target);
    if (t == kNoone) return false;
    // Numbers below the first instance id are objects and take the shortcut, which stops at the
    // first match. Instance ids and the negative targets other than noone go to the walk.
    if (t >= 0 && t < kQueryFirstInstanceId) return AnyOfObject(t);
    // For an instance id, finding it is not enough: a deactivated or marked one is visited but
    // fails IsLive, so the answer is false.
    return WalkTarget(self, other, t, [](CInstance* inst) { return IsLive(inst); });
}

int VXKVL_instance_number(CInstance* self, CInstance* other, int32_t object) {
    // Self and other are answered here, as 1 or 0, and do not reach the command. A self that is a
    // struct becomes null in SelfInstance and counts as 0.
    if (object == -1) return IsLive(SelfInstance(self)) ? 1 : 0;
    if (object == -2) return IsLive(SelfInstance(other)) ? 1 : 0;
    return Command_InstanceNumber(object);
}

void VXKVL_instance_destroy(CInstance* self, CInstance* other, int argc, RValue* args) {
    // No argument means self, and a missing second argument means the destroy event runs. So
    // instance_destroy() equals instance_destroy(self, true).
    const int32_t target = argc >= 1 ? TargetOf(args[0]) : -1;
    const bool run = argc >= 2 ? VXGetBool(args, 1) : true;
    DoInstanceDestroy(self, other, target, run, false);
}

void VXKVL_instance_change(CInstance* self, int32_t object, bool runEvents) {
    // The project option is tested before anything else, so with the feature off the call fails
    // whatever self is.
    if (!gamedata::g_Options.allowInstanceChange)
        return VXErrorC("Calling instance_change when it is marked as deprecated");
    CInstance* inst = RequireSelf(self, "instance_change() can only be called from an instance\n");
    if (!inst) return;
    if ((inst->m_Instflags & INSTANCE_FLAG_MANAGED) && g_nManagedObjectGuard)
        return VXError("Unable to change managed object: %s", g_managedObjectGuardError);
    Command_Change(inst, object, runEvents);
}

int VXKVL_instance_create(float x, float y, int32_t object) {
    CInstance* inst = Command_Create(object, x, y);
    // Gives the bare id, not a reference; -1 tells the caller that nothing was created.
    return inst ? inst->i_id : -1;
}

void VXKVL_instance_activate_object(CInstance* self, CInstance* other, int32_t target, int domain) {
    // Used for self and other, which may be structs or null, hence the instance test. It asks only
    // that the instance is not removed, and does not ask that it is deactivated.
    auto activateOne = [](CInstance* inst) {
        if (VXIsInstance(inst) && !Removed(inst)) inst->Activate();
    };
    if (target == -1) return activateOne(self);
    if (target == -2) return activateOne(other);
    // A single instance is looked up by id, and the domain is not consulted, nor is it for self
    // and other above.
    if (target >= kQueryFirstInstanceId) {
        CInstance* inst = CInstance::Find(target);
        if (inst && ExactlyDeactivated(inst)) inst->Activate();
        return;
    }
    // Of the negative numbers only the all target goes on; noone and the rest activate nothing.
    if (target != kQueryAll && target < 0) return;
    // Copied because Activate changes the state the shared buffer was chosen by, and a nested
    // getter call would clear it under the loop.
    const std::vector<CInstance*> dead = GetDeactiveList(domain);
    // The state is tested again for each instance, since activating an earlier one may have
    // altered a later one.
    for (CInstance* inst : dead)
        if (ExactlyDeactivated(inst) && (target == kQueryAll || CollisionTargetMatches(inst, target))) inst->Activate();
}

bool VXKVL_instance_waiting_for_activation(int32_t object) {
    // Looks only at the instances whose move is pending: one that is live and matches counts, one
    // queued by a deactivation fails IsLive.
    for (CInstance* inst : g_InstanceActivateDeactive)
        if (IsLive(inst) && CollisionTargetMatches(inst, object)) return true;
    return false;
}

void VXKVL_room_goto_previous() { Command_PreviousRoom(); }
void VXKVL_room_goto_next() { Command_NextRoom(); }
void VXKVL_room_restart() { Command_CurrentRoom(); }
void VXKVL_game_restart() { Command_RestartGame(); }

void VXKVL_game_end(int argc, RValue* args) {
    // Stored before the test for an ending already under way, so a second call with an argument
    // can still change the code but does not start the ending again. Without an argument the
    // former code stays.
    if (argc >= 1) g_ReturnCode = VXGetInt32(args, 0);
    if (g_InEndGame) return;
    Command_EndGame();
    rel_csol->Output("###game_end###%d\n", g_ReturnCode);
}

// ---- Registration ---------------------------------------------------------------------

// The other families' functions (game_functions_*.cpp).
#define GAME_FNS(X)                                                                                                    \
    X(F_MoveRandom)                                                                                                    \
    X(F_PlaceFree) X(F_PlaceEmpty) X(F_PlaceMeeting) X(F_PlaceSnapped) X(F_MoveSnap) X(F_MoveTowardsPoint)             \
        X(F_MoveContactSolid) X(F_MoveContactAll) X(F_MoveOutsideSolid) X(F_MoveOutsideAll) X(F_MoveAndCollide) X(     \
            F_MoveBounceSolid) X(F_MoveBounceAll) X(F_MoveWrap) X(F_MotionSet) X(F_MotionAdd) X(F_DistanceToPoint)     \
            X(F_DistanceToObject) X(F_SphereIsVisible) X(F_PathStart) X(F_PathEnd) X(F_MpLinearStep) X(F_MpLinearPath) \
                X(F_MpLinearStepObject) X(F_MpLinearPathObject) X(F_MpPotentialSettings) X(F_MpPotentialStep)          \
                    X(F_MpPotentialPath) X(F_MpPotentialStepObject) X(F_MpPotentialPathObject) X(F_MpGridCreate)       \
                        X(F_MpGridDestroy) X(F_MpGridClearAll) X(F_MpGridClearCell) X(F_MpGridClearRectangle)          \
                            X(F_MpGridAddCell) X(F_MpGridGetCell) X(F_MpGridAddRectangle) X(F_MpGridAddInstances)      \
                                X(F_MpGridPath) X(F_MpGridDraw) X(F_MpGridToDsGrid) X(F_CollisionPoint)                \
                                    X(F_CollisionPointList) X(F_CollisionRectangle) X(F_CollisionRectangleList)        \
                                        X(F_CollisionCircle) X(F_CollisionCircleList) X(F_CollisionEllipse)            \
                                            X(F_CollisionEllipseList) X(F_CollisionLine) X(F_CollisionLineList)        \
                                                X(F_InstancePosition) X(F_InstancePositionList) X(F_InstancePlace)     \
                                                    X(F_InstancePlaceList) X(F_PositionEmpty) X(F_PositionMeeting)     \
                                                        X(F_PositionDestroy) X(F_PositionChange) X(F_PointInRectangle) \
                                                            X(F_PointInTriangle) X(F_PointInCircle)                    \
                                                                X(F_RectangleInRectangle) X(F_RectangleInTriangle)     \
                                                                    X(F_RectangleInCircle)
namespace gamefn {
// Expands each name to a prototype in gamefn, which the using directive makes visible to the table
// below. Functions defined in this file must stay out of the list: the same name in gamefn and in
// the unnamed namespace would be ambiguous.
#define DECLARE_GAME_FN(name) GAME_FN(name);
GAME_FNS(DECLARE_GAME_FN)
}  // namespace gamefn

// Fills the script function table from one list of rows. A new built-in needs its row here and,
// when its body is in another file of the family, its name in GAME_FNS as well.
void InitGameFunctions() {
    struct Row {
        const char* name;
        TRoutine fn;
        int argc;
    };
    // Each row holds the script name, the function and its argument count. The rows with -1 take a
    // varying number and look at argc themselves: instance_create_depth, for example, refuses
    // fewer than four and reads a fifth only when passed.
    static const Row rows[] = {
        {"move_random", F_MoveRandom, 2},
        {"place_free", F_PlaceFree, 2},
        {"place_empty", F_PlaceEmpty, 2},
        {"place_meeting", F_PlaceMeeting, 3},
        {"place_snapped", F_PlaceSnapped, 2},
        {"move_snap", F_MoveSnap, 2},
        {"move_towards_point", F_MoveTowardsPoint, 3},
        {"move_contact_solid", F_MoveContactSolid, 2},
        {"move_contact_all", F_MoveContactAll, 2},
        {"move_outside_solid", F_MoveOutsideSolid, 2},
        {"move_outside_all", F_MoveOutsideAll, 2},
        {"move_and_collide", F_MoveAndCollide, 5},
        {"move_bounce_solid", F_MoveBounceSolid, 1},
        {"move_bounce_all", F_MoveBounceAll, 1},
        {"move_wrap", F_MoveWrap, 3},
        {"motion_set", F_MotionSet, 2},
        {"motion_add", F_MotionAdd, 2},
        {"distance_to_point", F_DistanceToPoint, 2},
        {"distance_to_object", F_DistanceToObject, 1},
        {"sphere_is_visible", F_SphereIsVisible, 4},
        {"path_start", F_PathStart, 4},
        {"path_end", F_PathEnd, 0},
        {"mp_linear_step", F_MpLinearStep, 4},
        {"mp_linear_path", F_MpLinearPath, 5},
        {"mp_linear_step_object", F_MpLinearStepObject, 4},
        {"mp_linear_path_object", F_MpLinearPathObject, 5},
        {"mp_potential_settings", F_MpPotentialSettings, 4},
        {"mp_potential_step", F_MpPotentialStep, 4},
        {"mp_potential_path", F_MpPotentialPath, 6},
        {"mp_potential_step_object", F_MpPotentialStepObject, 4},
        {"mp_potential_path_object", F_MpPotentialPathObject, 6},
        {"mp_grid_create", F_MpGridCreate, 6},
        {"mp_grid_destroy", F_MpGridDestroy, 1},
        {"mp_grid_clear_all", F_MpGridClearAll, 1},
        {"mp_grid_clear_cell", F_MpGridClearCell, 3},
        {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
        {"mp_grid_add_cell", F_MpGridAddCell, 3},
        {"mp_grid_get_cell", F_MpGridGetCell, 3},
        {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
        {"mp_grid_add_instances", F_MpGridAddInstances, 3},
        {"mp_grid_path", F_MpGridPath, 7},
        {"mp_grid_draw", F_MpGridDraw, 1},
        {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 1},
        {"collision_point", F_CollisionPoint, 5},
        {"collision_point_list", F_CollisionPointList, 7},
        {"collision_rectangle", F_CollisionRectangle, 7},
        {"collision_rectangle_list", F_CollisionRectangleList, 9},
        {"collision_circle", F_CollisionCircle, 6},
        {"collision_circle_list", F_CollisionCircleList, 8},
        {"collision_ellipse", F_CollisionEllipse, 7},
        {"collision_ellipse_list", F_CollisionEllipseList, 9},
        {"collision_line", F_CollisionLine, 7},
        {"collision_line_list", F_CollisionLineList, 9},
        {"instance_find", F_InstanceFind, 2},
        {"instance_exists", F_InstanceExists, 1},
        {"instance_number", F_InstanceNumber, 1},
        {"instance_position", F_InstancePosition, 3},
        {"instance_position_list", F_InstancePositionList, 4},
        {"instance_nearest", F_InstanceNearest, 3},
        {"instance_furthest", F_InstanceFurthest, 3},
        {"instance_place", F_InstancePlace, 3},
        {"instance_place_list", F_InstancePlaceList, 5},
        {"instance_create_depth", F_InstanceCreateDepth, -1},
        {"instance_create_layer", F_InstanceCreateLayer, -1},
        {"instance_copy", F_InstanceCopy, 1},
        {"instance_change", F_InstanceChange, 2},
        {"instance_destroy", F_InstanceDestroy, -1},
        {"position_empty", F_PositionEmpty, 2},
        {"position_meeting", F_PositionMeeting, 3},
        {"position_destroy", F_PositionDestroy, 2},
        {"position_change", F_PositionChange, 4},
        {"instance_id_get", F_InstanceIdGet, 1},
        {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
        {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
        {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
        {"instance_activate_all", F_InstanceActivateAll, 0},
        {"instance_activate_object", F_InstanceActivateObject, 1},
        {"instance_activate_region", F_InstanceActivateRegion, 5},
        {"room_goto", F_RoomGoto, 1},
        {"room_goto_previous", F_RoomGotoPrevious, 0},
        {"room_goto_next", F_RoomGotoNext, 0},
        {"room_previous", F_RoomNeighbour<rooms::Room_First, rooms::Room_Previous>, 1},
        {"room_next", F_RoomNeighbour<rooms::Room_Last, rooms::Room_Next>, 1},
        {"room_restart", F_RoomRestart, 0},
        {"game_end", F_GameEnd, -1},
        {"game_restart", F_GameRestart, 0},
        {"game_load", F_GameLoad, 1},
        {"game_save", F_GameSave, 1},
        {"game_save_buffer", F_GameSaveBuffer, 1},
        {"game_load_buffer", F_GameLoadBuffer, 1},
        {"game_change", F_GameChange, 2},
        {"sleep", F_Sleep, 1},
        {"scheduler_resolution_set", F_SchedulerResolutionSet, 1},
        {"scheduler_resolution_get", F_SchedulerResolutionGet, 0},
        {"point_in_rectangle", F_PointInRectangle, 6},
        {"point_in_triangle", F_PointInTriangle, 8},
        {"point_in_circle", F_PointInCircle, 5},
        {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
        {"rectangle_in_triangle", F_RectangleInTriangle, 10},
        {"rectangle_in_circle", F_RectangleInCircle, 7},
    };
    for (const Row& row : rows) Function_Add(row.name, row.fn, row.argc, true);
}
