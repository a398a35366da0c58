// The physics layer's services to the layers below it: the worlds of rooms,
// the bodies of instances, the phy_ instance variables, and the movement
// phase of a room with a world.
#include <cmath>

#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_data.h"
#include "runtime/game/instance.h"
#include "runtime/physics/physics_world.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/value/arguments.h"

namespace {

constexpr float kPi = 3.1415927f;

// The order of the rows matters, because the accessors below compare ranges. Rows from kCollisionX
// on are the indexed contact rows, the first two of them positions and the rest normals, and
// SetVariable takes kLinearVelocityX to kSpeedY as the velocity rows. A row added after kNormalY
// would be read as a contact normal and would index past the end of kNames.
enum ERow {
    kRotation,
    kPositionX,
    kPositionY,
    kAngularVelocity,
    kLinearVelocityX,
    kLinearVelocityY,
    kSpeedX,
    kSpeedY,
    kAngularDamping,
    kLinearDamping,
    kBullet,
    kFixedRotation,
    kActive,
    kMass,
    kInertia,
    kComX,
    kComY,
    kSpeed,
    kDynamic,
    kKinematic,
    kSleeping,
    kPositionXPrevious,
    kPositionYPrevious,
    kCollisionPoints,
    kCollisionX,
    kCollisionY,
    kNormalX,
    kNormalY,
};

CPhysicsWorld* CreateRoomWorld(const rooms::CRoom& room) {
    const float scale = room.m_physicsPixToMeters;
    // Written as a negation so that NaN, which fails every comparison, is refused together with
    // zero and negative scales.
    if (!(scale > 0) || !std::isfinite(scale)) return nullptr;  // a scale the positions can be divided by
    // The world steps at the game speed; a header speed no int can hold (NaN
    // included) gives a world that does not step.
    const float speed = gamedata::g_GameData.gameSpeed;
    // The cast drops the fraction, so 59.9 gives 59. The bound is tested first because converting
    // a float outside int's range is undefined; NaN fails the first test and ends up as 0.
    const int steps = speed >= 0 && speed < 2147483520.0f ? int(speed) : 0;
    auto* world = new CPhysicsWorld(scale, steps);
    world->SetGravity(float(room.m_physicsGravityX), float(room.m_physicsGravityY));
    return world;
}
CPhysicsWorld* CopyWorld(CPhysicsWorld* from) { return new CPhysicsWorld(from); }
void DestroyWorld(CPhysicsWorld* world) { delete world; }
// The cast is unchecked, so the object handed in has to be a CInstance.
void DestroyInstancePhysics(VXObjectBase* inst) { Physics_DeleteInstanceObject(static_cast<CInstance*>(inst)); }

double Fps() { return g_GameTimer.GetFPS(); }

// Returns false only for a negative index on a contact row. Where there is nothing to read, the
// result is undefined and the call still succeeds. The accessor changes nothing in the world.
bool GetVariable(CInstance* self, int row, int index, RValue* v) {
    CPhysicsWorld* world = RunningPhysicsWorld();
    // Without a running room a negative index raises no error: the world is null too, and the row
    // falls through to undefined.
    if (row >= kCollisionX && rooms::Run_Room && index < 0) {
        static const char* const kNames[] = {"phy_collision_x", "phy_collision_y", "phy_col_normal_x",
                                             "phy_col_normal_y"};
        VXError("Invalid index passed to %s %d", kNames[row - kCollisionX], index);
        return false;
    }
    if (row == kCollisionPoints) {
        if (world) VXSetReal(v, world->GetCurrentContactPointCount(self));
        else VXSetUndefined(v);
        return true;
    }
    // These rows read the contact being dispatched, so they are undefined outside a collision
    // event, for an instance that is not part of that contact, and for an index past the last
    // point.
    if (row >= kCollisionX) {
        float x, y;
        const bool found = world && (row <= kCollisionY ? world->GetCurrentContactPosition(self, index, x, y)
                                                        : world->GetCurrentContactNormal(self, index, x, y));
        if (found) VXSetReal(v, row == kCollisionX || row == kNormalX ? x : y);
        else VXSetUndefined(v);
        return true;
    }
    const CPhysicsObject* o = self->m_pPhysicsObject;
    const b2Body* b = o ? o->m_pBody : nullptr;
    if (!b || !world) {
        VXSetUndefined(v);
        return true;
    }
    // Body coordinates divided by the scale give room pixels: at a scale of 0.1, a body at 5 reads
    // as 50.
    const float s = world->Scale();
    const b2Vec2 vel = b->GetLinearVelocity();
    double r = 0;
    switch (row) {
    // Degrees in the body's own sense of rotation. The image angle written by
    // TransferPhysicalPositions has the opposite sign, so a body turned by 30 reads 30 here while
    // its image stands at -30.
    case kRotation: r = b->GetAngle() * 180.0f / kPi; break;
    case kPositionX: r = b->GetPosition().x / s; break;
    case kPositionY: r = b->GetPosition().y / s; break;
    case kAngularVelocity: r = b->GetAngularVelocity() * 180.0f / kPi; break;
    case kLinearVelocityX: r = vel.x / s; break;
    case kLinearVelocityY: r = vel.y / s; break;
    // Speed rows are pixels per game step, unlike the linear velocity rows, which are pixels per
    // second. At a scale of 0.1 and 60 steps a second, a velocity of 6 is 60 pixels a second and
    // reads as 1.
    case kSpeedX: r = vel.x / s / Fps(); break;
    case kSpeedY: r = vel.y / s / Fps(); break;
    case kSpeed: r = std::hypot(vel.x / s / Fps(), vel.y / s / Fps()); break;
    case kAngularDamping: r = b->GetAngularDamping(); break;
    case kLinearDamping: r = b->GetLinearDamping(); break;
    case kBullet: r = b->IsBullet(); break;
    case kFixedRotation: r = b->IsFixedRotation(); break;
    case kActive: r = b->IsEnabled(); break;
    case kMass: r = b->GetMass(); break;
    case kInertia: r = b->GetInertia(); break;
    case kComX: r = b->GetWorldCenter().x / s; break;
    case kComY: r = b->GetWorldCenter().y / s; break;
    case kDynamic: r = b->GetType() == b2_dynamicBody; break;
    case kKinematic: r = b->GetType() == b2_kinematicBody; break;
    case kSleeping: r = !b->IsAwake(); break;
    case kPositionXPrevious: r = o->m_previous.x / s; break;
    case kPositionYPrevious: r = o->m_previous.y / s; break;
    default: break;
    }
    VXSetReal(v, r);
    return true;
}

// The index is ignored. Rows without a case, such as kMass or kSleeping, are read-only and return
// false without raising an error of their own.
bool SetVariable(CInstance* self, int row, int, RValue* v) {
    CPhysicsWorld* world = RunningPhysicsWorld();
    // These rows are silently accepted when no room is running. The other rows have no such
    // exception and fail at the object test below with an error.
    const bool needsWorld = row == kPositionX || row == kPositionY || (row >= kLinearVelocityX && row <= kSpeedY);
    if (needsWorld && !world) {
        if (!rooms::Run_Room) return true;
        VXError("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    CPhysicsObject* o = self->m_pPhysicsObject;
    if (!o || !o->m_pBody || !world) {
        VXError("Can not set the physics property for object \"%s\", as physics have not been enabled for this "
                "object.",
                self->m_pObject && self->m_pObject->m_pName ? self->m_pObject->m_pName : "<undefined>");
        return false;
    }
    b2Body* b = o->m_pBody;
    const float s = world->Scale();
    // Flags are read as floats as well and count as set above 0.5, so exactly 0.5 clears them.
    const float value = VXGetFloat(v, 0);
    const b2Vec2 vel = b->GetLinearVelocity();
    switch (row) {
    case kRotation: o->SetRotation(value); break;
    // The setter takes both coordinates, so the axis that is not being written is passed back as
    // the body has it now. The velocity rows do the same with vel.
    case kPositionX: o->SetPosition(value * s, b->GetPosition().y); break;
    case kPositionY: o->SetPosition(b->GetPosition().x, value * s); break;
    case kAngularVelocity: o->SetAngularVelocity(value); break;
    case kLinearVelocityX: o->SetLinearVelocity(value * s, vel.y); break;
    case kLinearVelocityY: o->SetLinearVelocity(vel.x, value * s); break;
    // The inverse of the read: 1 pixel a step at a scale of 0.1 and 60 steps a second becomes a
    // velocity of 6.
    case kSpeedX: o->SetLinearVelocity(float(value * s * Fps()), vel.y); break;
    case kSpeedY: o->SetLinearVelocity(vel.x, float(value * s * Fps())); break;
    case kAngularDamping:
        // A refused value is not passed to the body, but the function still returns true, since
        // PhysicsCheck has already reported it.
        if (PhysicsCheckFinite(value) && PhysicsCheck(value >= 0, "Body damping must be 0 or more"))
            b->SetAngularDamping(value);
        break;
    case kLinearDamping:
        if (PhysicsCheckFinite(value) && PhysicsCheck(value >= 0, "Body damping must be 0 or more"))
            b->SetLinearDamping(value);
        break;
    case kBullet: b->SetBullet(value > 0.5f); break;
    case kFixedRotation: b->SetFixedRotation(value > 0.5f); break;
    case kActive: b->SetEnabled(value > 0.5f); break;
    default: return false;
    }
    return true;
}

}  // namespace

// The result tells whether the running room has a world, not whether it stepped: a paused world
// returns true as well. The frame rate is cut to an int, so a rate below 1 becomes 0 and Update
// returns at once.
bool Physics_HandleMovement(bool anyPath) {
    CPhysicsWorld* world = RunningPhysicsWorld();
    if (!world) return false;
    world->Update(int(g_GameTimer.GetFPS()), anyPath);
    return true;
}

// Lower layers reach physics through these function pointers and so need not link against it. Both
// deleteBody and the garbage collector's hook end in Physics_DeleteInstanceObject, so a body is
// released the same way on either path.
void InstallPhysicsServices() {
    rooms::g_RoomPhysicsServices.create = CreateRoomWorld;
    rooms::g_RoomPhysicsServices.copy = CopyWorld;
    rooms::g_RoomPhysicsServices.destroy = DestroyWorld;
    g_PhysicsInstanceServices.createBody = Physics_CreateInstanceBody;
    g_PhysicsInstanceServices.deleteBody = Physics_DeleteInstanceObject;
    g_PhysicsInstanceServices.get = GetVariable;
    g_PhysicsInstanceServices.set = SetVariable;
    g_pGCDestroyInstancePhysics = DestroyInstancePhysics;
}
