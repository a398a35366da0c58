// The particle built-ins (physics_particle_create .. _set_gravity_scale), at
// their place in the physics table. Each first needs the current room's
// world; without one it raises its message and a result stays -1.
#include <vector>

#include "runtime/buffer/buffer_table.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/physics/physics_functions.h"
#include "runtime/physics/physics_world.h"
#include "runtime/room/live_room.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

namespace {

// Connects script calls to the particle side of the current room's CPhysicsWorld. A handler first
// asks World for that world and returns if there is none, then converts its arguments by index and
// forwards them. Settings go to the world's CPhysicsParticles instead, with the radius converted
// between caller and library units on the way. The group calls from begin to end work on state
// held by the world, so their order matters. InitPhysicsParticleFunctions registers the handlers
// under their script names.
constexpr float kPi = 3.1415927f;
constexpr char kNoWorld[] = "The current room does not have a physics world representation";

// The world, or null after "<name>() ..." (the plain text without a name).
CPhysicsWorld* World(RValue* result, const char* name) {
    // Written before the lookup, so the -1 is already there if no world is found. Handlers that
    // return nothing pass null for the result.
    if (result) VXSetReal(result, -1);
    // No current room and a room without a world are treated the same. The lookup is made on each
    // call, so nothing is kept across a room change.
    CPhysicsWorld* w = rooms::Run_Room ? rooms::Run_Room->m_pPhysicsWorld : nullptr;
    if (!w) {
        if (name)
            VXError("%s() %s", name, kNoWorld);
        else
            VXError("%s", kNoWorld);
    }
    return w;
}

IBuffer* BufferArg(RValue* args, int i) {
    // A negative index means the argument did not lead to a buffer, and GetIBuffer is then not
    // called.
    const int index = VXGetRef(args, i, int(BUFFER_REF_TAG), g_BufferCount, nullptr, true, true);
    IBuffer* buffer = index >= 0 ? GetIBuffer(index) : nullptr;
    // Shows the resolved index if there was one, otherwise the number the script passed. The
    // caller gets null and must stop.
    if (!buffer) VXError("Illegal Buffer Index %d", index >= 0 ? index : VXGetInt32(args, i));
    return buffer;
}

// ---- particles ------------------------------------------------------------------

PHYSICS_FN(F_PhysicsCreateParticle) {
    // Arguments are converted only once a world is found. C++ leaves the order of these
    // conversions open, so each reads its own index and none relies on another.
    if (CPhysicsWorld* w = World(&result, "physics_particle_create"))
        VXSetReal(&result, w->CreateParticle(VXGetUint32(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2),
                                             VXGetFloat(args, 3), VXGetFloat(args, 4), VXGetUint32(args, 5),
                                             VXGetFloat(args, 6), VXGetInt32(args, 7)));
}
PHYSICS_FN(F_PhysicsDestroyParticle) {
    if (CPhysicsWorld* w = World(nullptr, "physics_particle_delete")) w->DeleteParticle(VXGetInt32(args, 0));
}
PHYSICS_FN(F_PhysicsDestroyParticleRegionCircle) {
    if (CPhysicsWorld* w = World(nullptr, "physics_particle_delete_region_circle"))
        w->DeleteParticleCircleRegion(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2));
}
PHYSICS_FN(F_PhysicsDestroyParticleRegionBox) {
    if (CPhysicsWorld* w = World(nullptr, "physics_particle_delete_region_box"))
        w->DeleteParticleBoxRegion(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3));
}
PHYSICS_FN(F_PhysicsDestroyParticleRegionPoly) {
    CPhysicsWorld* w = World(nullptr, "physics_particle_delete_region_poly");
    if (!w) return;
    // Takes a list id, not coordinates. An id without a list, or an empty list, ends the call
    // without a message.
    CDS_List* list = F_DsListGetCDS(VXGetInt32(args, 0));
    if (!list || list->Empty()) return;
    // Whole x, y pairs: an odd last value is left out.
    std::vector<float> xy;
    // Testing i + 1 keeps the second read inside the list. Five values give the pairs 0,1 and 2,3,
    // and value 4 is not read.
    for (int i = 0; i + 1 < list->Size(); i += 2) {
        // The list element is handed over as an argument array of length one, hence index 0, so it
        // is converted like a direct argument.
        xy.push_back(VXGetFloat(list->GetValue(i), 0));
        xy.push_back(VXGetFloat(list->GetValue(i + 1), 0));
    }
    // A list with a single value gets past the Empty test but yields no pair.
    if (xy.empty()) return;
    // The count is in points, not floats: four floats are two points. The array lives only until
    // this call returns.
    w->DeleteParticlePolyRegion(xy.data(), int(xy.size() / 2));
}
PHYSICS_FN(F_PhysicsSetParticleFlags) {
    // Without a name, a missing world raises the plain text alone.
    if (CPhysicsWorld* w = World(nullptr, nullptr)) w->SetParticleFlags(VXGetInt32(args, 0), VXGetUint32(args, 1));
}
PHYSICS_FN(F_PhysicsSetParticleCategoryFlags) {
    if (CPhysicsWorld* w = World(nullptr, nullptr))
        w->SetParticleCategoryFlags(VXGetInt32(args, 0), VXGetUint32(args, 1));
}
PHYSICS_FN(F_PhysicsDrawParticles) {
    // Category 0 draws all categories, and a particle whose flags are 0 passes any type mask. A
    // null sprite draws nothing. The frame wraps round in both directions, so -1 in a sprite of 4
    // frames is frame 3.
    if (CPhysicsWorld* w = World(nullptr, "physics_particles_draw"))
        w->DrawParticles(VXGetUint32(args, 0), VXGetInt32(args, 1), Sprite_Data(VXGetInt32(args, 2)),
                         VXGetInt32(args, 3));
}
PHYSICS_FN(F_PhysicsDrawParticlesExt) {
    // The script's angle is in degrees and DrawParticlesExt feeds it to cos and sin, so it is
    // converted here: 90 becomes about 1.5708. Scales, colour and alpha pass through unchanged.
    if (CPhysicsWorld* w = World(nullptr, nullptr))
        w->DrawParticlesExt(VXGetUint32(args, 0), VXGetInt32(args, 1), Sprite_Data(VXGetInt32(args, 2)),
                            VXGetInt32(args, 3), VXGetFloat(args, 4), VXGetFloat(args, 5),
                            VXGetFloat(args, 6) * kPi / 180.0f, VXGetUint32(args, 7), VXGetFloat(args, 8));
}
PHYSICS_FN(F_PhysicsParticleCount) {
    // World has already put -1 in the result; the count replaces it.
    if (CPhysicsWorld* w = World(&result, "physics_particle_count")) VXSetReal(&result, w->Particles().Count());
}
PHYSICS_FN(F_PhysicsParticleData) {
    CPhysicsWorld* w = World(&result, "physics_particle_data");
    if (!w) return;
    // The data goes into the buffer and the result keeps the -1 from World. With a bad buffer,
    // BufferArg has raised its message and nothing is written.
    if (IBuffer* b = BufferArg(args, 0)) w->GetParticleData(b, VXGetUint32(args, 1));
}
PHYSICS_FN(F_PhysicsParticleDataParticle) {
    CPhysicsWorld* w = World(&result, "physics_particle_get_data_particle");
    if (!w) return;
    // The particle comes first here, so the buffer is argument 1 and the flags argument 2, one
    // later than in the call above.
    if (IBuffer* b = BufferArg(args, 1)) w->GetParticleDataParticle(VXGetInt32(args, 0), b, VXGetUint32(args, 2));
}

// ---- groups -----------------------------------------------------------------------

PHYSICS_FN(F_PhysicsBeginParticleGroup) {
    // Opens a group on the world. The shape and point calls that follow name no group, so they
    // rely on what the world holds between begin and end.
    if (CPhysicsWorld* w = World(nullptr, "physics_particle_group_begin"))
        w->BeginParticleGroup(VXGetUint32(args, 0), VXGetUint32(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
                              VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6), VXGetFloat(args, 7),
                              VXGetUint32(args, 8), VXGetFloat(args, 9), VXGetFloat(args, 10), VXGetInt32(args, 11));
}
PHYSICS_FN(F_PhysicsParticleGroupSetCircle) {
    // Forwards the radius as the script gave it; no scaling is done at this level.
    if (CPhysicsWorld* w = World(nullptr, "physics_particle_group_circle")) w->ParticleGroupCircle(VXGetFloat(args, 0));
}
PHYSICS_FN(F_PhysicsParticleGroupSetBox) {
    if (CPhysicsWorld* w = World(nullptr, "physics_particle_group_box"))
        w->ParticleGroupBox(VXGetFloat(args, 0), VXGetFloat(args, 1));
}
PHYSICS_FN(F_PhysicsParticleGroupSetPoly) {
    // Takes no coordinates itself; the corners come one at a time through
    // F_PhysicsParticleGroupAddPoint.
    if (CPhysicsWorld* w = World(nullptr, "physics_particle_group_polygon")) w->ParticleGroupPoly();
}
PHYSICS_FN(F_PhysicsParticleGroupAddPoint) {
    if (CPhysicsWorld* w = World(nullptr, "physics_particle_group_add_point"))
        w->ParticleGroupAddPoint(VXGetFloat(args, 0), VXGetFloat(args, 1));
}
PHYSICS_FN(F_PhysicsEndParticleGroup) {
    // Closes the sequence and hands the world's return value to the script, which is how the
    // script learns the group's id for the calls below.
    if (CPhysicsWorld* w = World(&result, "physics_particle_group_end")) VXSetReal(&result, w->EndParticleGroup());
}
PHYSICS_FN(F_PhysicsJoinParticleGroups) {
    if (CPhysicsWorld* w = World(nullptr, "physics_particle_group_join"))
        w->JoinParticleGroups(VXGetInt32(args, 0), VXGetInt32(args, 1));
}
PHYSICS_FN(F_PhysicsDeleteParticleGroup) {
    if (CPhysicsWorld* w = World(nullptr, "physics_particle_group_delete")) w->DeleteParticleGroup(VXGetInt32(args, 0));
}
PHYSICS_FN(F_PhysicsParticleGroupCount) {
    // Counts for one group, chosen by the first argument, where F_PhysicsParticleCount covers the
    // whole world.
    if (CPhysicsWorld* w = World(&result, "physics_particle_group_count"))
        VXSetReal(&result, w->GetParticleGroupCount(VXGetInt32(args, 0)));
}
PHYSICS_FN(F_PhysicsParticleDataGroup) {
    CPhysicsWorld* w = World(&result, "physics_particle_group_get_data");
    if (!w) return;
    if (IBuffer* b = BufferArg(args, 1)) w->GetParticleDataGroup(VXGetInt32(args, 0), b, VXGetUint32(args, 2));
}

// A group getter: the slot's value, -1 without a world.
template <float (CPhysicsWorld::*Get)(int) const>
void GroupGetter(RValue& result, RValue* args, const char* name) {
    // The getter is a template argument, so each built-in gets its own instance with the member
    // fixed at compile time. It must be a const member that takes an int and returns a float. The
    // name may be null, which selects the plain message.
    if (CPhysicsWorld* w = World(&result, name)) VXSetReal(&result, (w->*Get)(VXGetInt32(args, 0)));
}
// Each use defines one complete handler, so a new group getter needs one line here and one
// registration below. The macro is removed after the last use.
#define PARTICLE_GROUP_GETTER(fn, getter, name) \
    PHYSICS_FN(fn) { GroupGetter<&CPhysicsWorld::getter>(result, args, name); }
PARTICLE_GROUP_GETTER(F_PhysicsParticleGroupMass, GetParticleGroupMass, "physics_particle_group_get_mass")
PARTICLE_GROUP_GETTER(F_PhysicsParticleGroupInertia, GetParticleGroupInertia, "physics_particle_group_get_inertia")
PARTICLE_GROUP_GETTER(F_PhysicsParticleGroupCentreX, GetParticleGroupCentreX, "physics_particle_group_get_centre_x")
PARTICLE_GROUP_GETTER(F_PhysicsParticleGroupCentreY, GetParticleGroupCentreY, "physics_particle_group_get_centre_y")
PARTICLE_GROUP_GETTER(F_PhysicsParticleGroupVelX, GetParticleGroupVelocityX, "physics_particle_group_get_vel_x")
PARTICLE_GROUP_GETTER(F_PhysicsParticleGroupVelY, GetParticleGroupVelocityY, "physics_particle_group_get_vel_y")
PARTICLE_GROUP_GETTER(F_PhysicsParticleGroupAngVel, GetParticleGroupOmega, nullptr)
PARTICLE_GROUP_GETTER(F_PhysicsParticleGroupX, GetParticleGroupX, "physics_particle_group_get_x")
PARTICLE_GROUP_GETTER(F_PhysicsParticleGroupY, GetParticleGroupY, "physics_particle_group_get_y")
PARTICLE_GROUP_GETTER(F_PhysicsParticleGroupAngle, GetParticleGroupAngle, "physics_particle_group_get_angle")
#undef PARTICLE_GROUP_GETTER

PHYSICS_FN(F_PhysicsSetParticleGroupFlags) {
    if (CPhysicsWorld* w = World(nullptr, nullptr)) w->SetParticleGroupFlags(VXGetInt32(args, 0), VXGetUint32(args, 1));
}
PHYSICS_FN(F_PhysicsGetParticleGroupFlags) {
    // The flags are returned as a real, like the other numeric results.
    if (CPhysicsWorld* w = World(&result, nullptr)) VXSetReal(&result, w->GetParticleGroupFlags(VXGetInt32(args, 0)));
}

// ---- settings -----------------------------------------------------------------------

PHYSICS_FN(F_PhysicsParticleMaxCount) {
    if (CPhysicsWorld* w = World(&result, "physics_particle_max_count")) VXSetReal(&result, w->Particles().MaxCount());
}
PHYSICS_FN(F_PhysicsParticleRadius) {
    // The particles hold the radius in library units, so it is divided by the scale. With a scale
    // of 0.1, a stored 0.5 reads as 5.
    if (CPhysicsWorld* w = World(&result, "physics_particle_radius"))
        VXSetReal(&result, w->Particles().Radius() / w->Scale());
}
PHYSICS_FN(F_PhysicsParticleDensity) {
    if (CPhysicsWorld* w = World(&result, "physics_particle_density")) VXSetReal(&result, w->Particles().Density());
}
PHYSICS_FN(F_PhysicsParticleDamping) {
    if (CPhysicsWorld* w = World(&result, "physics_particle_damping")) VXSetReal(&result, w->Particles().Damping());
}
PHYSICS_FN(F_PhysicsParticleGravityScale) {
    if (CPhysicsWorld* w = World(&result, "physics_particle_gravity_scale"))
        VXSetReal(&result, w->Particles().GravityScale());
}
PHYSICS_FN(F_PhysicsParticleSetMaxCount) {
    // Passed on without a check at this level, unlike radius and density.
    if (CPhysicsWorld* w = World(nullptr, "physics_particle_set_max_count"))
        w->Particles().SetMaxCount(VXGetInt32(args, 0));
}
PHYSICS_FN(F_PhysicsParticleSetRadius) {
    CPhysicsWorld* w = World(nullptr, "physics_particle_set_radius");
    if (!w) return;
    // Scaled before the checks, so they see the value that will be stored, and one that overflows
    // in the multiplication is refused. With a scale of 0.1, 5 becomes 0.5, which
    // F_PhysicsParticleRadius turns back into 5.
    const float r = VXGetFloat(args, 0) * w->Scale();
    // Finite is tested first, so infinity never reaches the second check. A refused value leaves
    // the old radius in place.
    if (PhysicsCheckFinite(r) && PhysicsCheck(r > 0, "Particle radius must be greater than 0"))
        w->Particles().SetRadius(r);
}
PHYSICS_FN(F_PhysicsParticleSetDensity) {
    CPhysicsWorld* w = World(nullptr, nullptr);
    if (!w) return;
    const float d = VXGetFloat(args, 0);
    // Zero is refused as well as negatives. Density is not a length, so the world's scale plays no
    // part.
    if (PhysicsCheckFinite(d) && PhysicsCheck(d > 0, "Particle density must be greater than 0"))
        w->Particles().SetDensity(d);
}
PHYSICS_FN(F_PhysicsParticleSetDamping) {
    CPhysicsWorld* w = World(nullptr, "physics_particle_set_damping");
    if (!w) return;
    const float d = VXGetFloat(args, 0);
    // Any finite value is accepted, zero and negatives included.
    if (PhysicsCheckFinite(d)) w->Particles().SetDamping(d);
}
PHYSICS_FN(F_PhysicsParticleSetGravityScale) {
    CPhysicsWorld* w = World(nullptr, "physics_particle_set_gravity_scale");
    if (!w) return;
    const float g = VXGetFloat(args, 0);
    // Only finiteness is required, so 0 and negative factors are passed on too.
    if (PhysicsCheckFinite(g)) w->Particles().SetGravityScale(g);
}

}  // namespace

// The handlers are local to this unit, so these registrations are the only way to reach them. The
// number is the argument count and must cover the highest index its handler reads:
// physics_particle_create reads 0 to 7 and so has 8. Changing a handler's arguments means changing
// its line here.
void InitPhysicsParticleFunctions() {
    Function_Add("physics_particle_create", F_PhysicsCreateParticle, 8, false);
    Function_Add("physics_particle_delete", F_PhysicsDestroyParticle, 1, false);
    Function_Add("physics_particle_delete_region_circle", F_PhysicsDestroyParticleRegionCircle, 3, false);
    Function_Add("physics_particle_delete_region_box", F_PhysicsDestroyParticleRegionBox, 4, false);
    Function_Add("physics_particle_delete_region_poly", F_PhysicsDestroyParticleRegionPoly, 1, false);
    Function_Add("physics_particle_set_flags", F_PhysicsSetParticleFlags, 2, false);
    Function_Add("physics_particle_set_category_flags", F_PhysicsSetParticleCategoryFlags, 2, false);
    Function_Add("physics_particle_draw", F_PhysicsDrawParticles, 4, false);
    // Indices 0 to 8: the four of the plain draw, then two scales, the angle, the colour and the
    // alpha.
    Function_Add("physics_particle_draw_ext", F_PhysicsDrawParticlesExt, 9, false);
    Function_Add("physics_particle_count", F_PhysicsParticleCount, 0, false);
    Function_Add("physics_particle_get_data", F_PhysicsParticleData, 2, false);
    Function_Add("physics_particle_get_data_particle", F_PhysicsParticleDataParticle, 3, false);
    // The longest call, reading indices 0 to 11.
    Function_Add("physics_particle_group_begin", F_PhysicsBeginParticleGroup, 12, false);
    Function_Add("physics_particle_group_circle", F_PhysicsParticleGroupSetCircle, 2, false);
    Function_Add("physics_particle_group_box", F_PhysicsParticleGroupSetBox, 3, false);
    Function_Add("physics_particle_group_polygon", F_PhysicsParticleGroupSetPoly, 1, false);
    Function_Add("physics_particle_group_add_point", F_PhysicsParticleGroupAddPoint, 3, false);
    Function_Add("physics_particle_group_end", F_PhysicsEndParticleGroup, 0, false);
    Function_Add("physics_particle_group_join", F_PhysicsJoinParticleGroups, 2, false);
    Function_Add("physics_particle_group_delete", F_PhysicsDeleteParticleGroup, 1, false);
    Function_Add("physics_particle_group_count", F_PhysicsParticleGroupCount, 1, false);
    Function_Add("physics_particle_group_get_data", F_PhysicsParticleDataGroup, 3, false);
    Function_Add("physics_particle_group_get_mass", F_PhysicsParticleGroupMass, 1, false);
    Function_Add("physics_particle_group_get_inertia", F_PhysicsParticleGroupInertia, 1, false);
    Function_Add("physics_particle_group_get_centre_x", F_PhysicsParticleGroupCentreX, 1, false);
    Function_Add("physics_particle_group_get_centre_y", F_PhysicsParticleGroupCentreY, 1, false);
    Function_Add("physics_particle_group_get_vel_x", F_PhysicsParticleGroupVelX, 1, false);
    Function_Add("physics_particle_group_get_vel_y", F_PhysicsParticleGroupVelY, 1, false);
    // Its handler has no name for the message, so without a world it raises the plain text, unlike
    // the other group getters made by the macro.
    Function_Add("physics_particle_group_get_ang_vel", F_PhysicsParticleGroupAngVel, 1, false);
    Function_Add("physics_particle_group_get_x", F_PhysicsParticleGroupX, 1, false);
    Function_Add("physics_particle_group_get_y", F_PhysicsParticleGroupY, 1, false);
    Function_Add("physics_particle_group_get_angle", F_PhysicsParticleGroupAngle, 1, false);
    Function_Add("physics_particle_set_group_flags", F_PhysicsSetParticleGroupFlags, 2, false);
    Function_Add("physics_particle_get_group_flags", F_PhysicsGetParticleGroupFlags, 1, false);
    Function_Add("physics_particle_get_max_count", F_PhysicsParticleMaxCount, 0, false);
    Function_Add("physics_particle_get_radius", F_PhysicsParticleRadius, 0, false);
    Function_Add("physics_particle_get_density", F_PhysicsParticleDensity, 0, false);
    Function_Add("physics_particle_get_damping", F_PhysicsParticleDamping, 0, false);
    Function_Add("physics_particle_get_gravity_scale", F_PhysicsParticleGravityScale, 0, false);
    Function_Add("physics_particle_set_max_count", F_PhysicsParticleSetMaxCount, 1, false);
    // Set and get must keep opposite conversions, or a script would not read back the radius it
    // wrote.
    Function_Add("physics_particle_set_radius", F_PhysicsParticleSetRadius, 1, false);
    Function_Add("physics_particle_set_density", F_PhysicsParticleSetDensity, 1, false);
    Function_Add("physics_particle_set_damping", F_PhysicsParticleSetDamping, 1, false);
    Function_Add("physics_particle_set_gravity_scale", F_PhysicsParticleSetGravityScale, 1, false);
}
