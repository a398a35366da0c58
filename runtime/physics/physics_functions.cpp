// The physics built-ins: worlds, fixtures, bodies and forces, raycasts and
// debug drawing, registered in their fixed order (the joints' in
// physics_joint_functions.cpp).
#include "runtime/physics/physics_functions.h"

#include <cmath>
#include <vector>

#include "runtime/game/builtin_game_state.h"
#include "runtime/game/instance.h"
#include "runtime/game/object_iterator.h"
#include "runtime/physics/physics_world.h"
#include "runtime/room/live_room.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"

using rooms::CRoom;
using rooms::Run_Room;

namespace {

// Script calls arrive in the PHYSICS_FN functions, which turn untyped arguments into calls on the
// current room's world, on a fixture found by id, or on the calling instance's body. Small lookups
// do the checking: they raise the script error and return null, and the caller then leaves without
// doing its work. Shape sizes, and the positions given with forces, are multiplied by the world's
// scale, so the world has to exist first. A fixture is created, given a shape and then bound to
// instances, whose bodies the force, overlap and raycast functions use.
constexpr float kPi = 3.1415927f;
constexpr char kNoWorld[] = "The current room does not have a physics world representation";
constexpr char kNoRoom[] = "No room is available to create a physics world for";
constexpr char kNoFixture[] = "The physics fixture does not exist";
constexpr char kNoBody[] = "The instance does not have an associated physics representation";
constexpr char kNoBindWorld[] = "Cannot bind a fixture if no physics world exists for the current room";
// Tested with a bitwise and, so one of these flags is enough to leave an instance out.
constexpr uint32_t kSkipped = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_ROLLBACK_DESTROY;

// The world checks: no room, or a room without a world.
CPhysicsWorld* WorldOrError(const char* noRoom, const char* noWorld) {
    // The two cases take separate texts because some built-ins tell a missing room from a missing
    // world, while others pass the same text twice.
    if (!Run_Room) {
        VXError("%s", noRoom);
        return nullptr;
    }
    // No return is needed after this error: the null pointer itself is the answer, and callers
    // test for it.
    if (!Run_Room->m_pPhysicsWorld) VXError("%s", noWorld);
    return Run_Room->m_pPhysicsWorld;
}
CPhysicsWorld* WorldOrError() { return WorldOrError(kNoWorld, kNoWorld); }

// The fixture id is argument 0 by convention, so a built-in that uses this lookup has to keep the
// id first.
CPhysicsFixture* FixtureOrError(RValue* args) {
    CPhysicsFixture* f = CPhysicsFixtureFactory::FindFixture(VXGetInt32(args, 0));
    if (!f) VXError(kNoFixture);
    return f;
}

CPhysicsObject* BodyOrError(CInstance* self) {
    // The instance test comes before m_pPhysicsObject is read, since self may be null or an object
    // that is not an instance. A physics object whose m_pBody is null counts as no body, so
    // callers may use the body without a further test.
    CPhysicsObject* o = self && VXIsInstance(self) ? self->m_pPhysicsObject : nullptr;
    if (!o || !o->m_pBody) {
        VXError(kNoBody);
        return nullptr;
    }
    return o;
}

// Each target instance, skipping destroyed, deactivated and removed ones.
template <class Visit>
void ForEachTarget(int target, CInstance* self, CInstance* other, uint32_t skip, Visit visit) {
    // The iterator resolves the target relative to self and other. The callback returns true to go
    // on and false to end the walk early.
    for (gamedata::WithObjIterator it(target, self, other, false); VXObjectBase* obj = *it; it.Next()) {
        // The iterator yields plain VXObjectBase pointers, so this kind test is what makes the
        // cast below valid.
        if (obj->m_kind != OBJECT_KIND_INSTANCE) continue;
        auto* inst = static_cast<CInstance*>(obj);
        // A mask of 0 lets every instance through, which the raycast uses to apply a rule of its
        // own.
        if (inst->m_Instflags & skip) continue;
        if (!visit(inst)) break;
    }
}

// ---- world ------------------------------------------------------------------

PHYSICS_FN(F_PhysicsCreateWorld) {
    if (!Run_Room) {
        VXError(kNoRoom);
        return;
    }
    const float scale = VXGetFloat(args, 0);
    // Written as a negated comparison so that NaN is refused too, as NaN > 0 is false. Infinity
    // passes that half and is caught by isfinite. Later code divides by the scale, so zero must
    // not get in here.
    if (!(scale > 0) || !std::isfinite(scale)) {
        VXError("physics_world_create() scale must be greater than 0");
        return;
    }
    // The cast drops the fraction: a rate of 59.9 becomes 59.
    const int speed = int(g_GameTimer.GetFPS());
    // A second call in the same room keeps the existing world and changes its scale and speed in
    // place. Building a new one would leave the bodies' pointers to the old world behind.
    if (CPhysicsWorld* world = Run_Room->m_pPhysicsWorld) {
        world->SetScale(scale);
        world->m_updateSpeed = speed;
        return;
    }
    Run_Room->SetPhysicsWorld(new CPhysicsWorld(scale, speed));
}

// Gravity is passed on without the scale factor, and the world keeps its former gravity when the
// finite check fails.
PHYSICS_FN(F_PhysicsSetGravity) {
    if (CPhysicsWorld* w = WorldOrError(kNoRoom, kNoWorld)) {
        const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
        if (PhysicsCheckFinite(x, y)) w->SetGravity(x, y);
    }
}
// The value is stored as given, with no range check. It replaces the speed that
// physics_world_create took from the game timer.
PHYSICS_FN(F_PhysicsSetUpdateSpeed) {
    if (CPhysicsWorld* w = WorldOrError(kNoRoom, kNoWorld)) w->m_updateSpeed = VXGetInt32(args, 0);
}
PHYSICS_FN(F_PhysicsSetUpdateIterations) {
    if (CPhysicsWorld* w = WorldOrError(kNoRoom, kNoWorld)) w->m_iterations = VXGetInt32(args, 0);
}
// The text names the built-in and serves both failures, so a missing room is reported as a missing
// world.
PHYSICS_FN(F_PhysicsPause) {
    constexpr char kText[] = "physics_pause_enable() The current room does not have a physics world representation";
    if (CPhysicsWorld* w = WorldOrError(kText, kText)) w->m_paused = VXGetBool(args, 0);
}
PHYSICS_FN(F_PhysicsDebugRenderAll) {
    if (CPhysicsWorld* w = WorldOrError()) w->DebugRender(VXGetUint32(args, 0));
}
PHYSICS_FN(F_PhysicsDebugRender) {
    // The world is needed for its scale even though just the caller's own object is drawn. Without
    // a world this is an error, but a caller without a physics object is passed over silently.
    CPhysicsWorld* w = WorldOrError();
    if (!w) return;
    // The inverse scale turns world units back into room units: with a scale of 0.1, a length of 5
    // is drawn as 50.
    if (self && VXIsInstance(self) && self->m_pPhysicsObject) self->m_pPhysicsObject->DebugRender(1.0f / w->Scale());
}
// The debug mode is static, shared by all worlds, so this works with no room or world present.
PHYSICS_FN(F_PhysicsDebug) { CPhysicsWorld::SetDebugMode(VXGetBool(args, 0)); }

// ---- fixtures -----------------------------------------------------------------

PHYSICS_FN(F_PhysicsCreateFixture) { VXSetReal(&result, CPhysicsFixtureFactory::CreateFixture()->m_id); }

// Runs the callback just when the fixture exists. The callbacks read their own argument, so
// nothing past argument 0 is read for an unknown id.
template <class Apply>
void WithFixture(RValue* args, Apply apply) {
    if (CPhysicsFixture* f = FixtureOrError(args)) apply(*f);
}

// Takes no flag: the change goes one way, and no function here sets the member back to false.
PHYSICS_FN(F_PhysicsFixtureSetKinematic) {
    WithFixture(args, [](CPhysicsFixture& f) { f.m_kinematic = true; });
}
PHYSICS_FN(F_PhysicsFixtureSetAwake) {
    WithFixture(args, [args](CPhysicsFixture& f) { f.m_awake = VXGetBool(args, 1); });
}
PHYSICS_FN(F_PhysicsFixtureSetDensity) {
    WithFixture(args, [args](CPhysicsFixture& f) { f.SetDensity(VXGetFloat(args, 1)); });
}
PHYSICS_FN(F_PhysicsFixtureSetRestitution) {
    WithFixture(args, [args](CPhysicsFixture& f) { f.SetRestitution(VXGetFloat(args, 1)); });
}
PHYSICS_FN(F_PhysicsFixtureSetFriction) {
    // Negative friction becomes 0, so -0.5 is stored as 0. The order of the max arguments matters:
    // with 0 first, a NaN compares false and also gives 0.
    WithFixture(args, [args](CPhysicsFixture& f) { f.SetFriction(std::max(0.0f, VXGetFloat(args, 1))); });
}
PHYSICS_FN(F_PhysicsFixtureSetCollisionGroup) {
    WithFixture(args, [args](CPhysicsFixture& f) { f.SetCollisionGroup(VXGetInt32(args, 1)); });
}
PHYSICS_FN(F_PhysicsFixtureSetSensor) {
    WithFixture(args, [args](CPhysicsFixture& f) { f.SetSensor(VXGetBool(args, 1)); });
}
PHYSICS_FN(F_PhysicsFixtureLinearDamping) {
    WithFixture(args, [args](CPhysicsFixture& f) { f.SetLinearDamping(VXGetFloat(args, 1)); });
}
PHYSICS_FN(F_PhysicsFixtureAngularDamping) {
    WithFixture(args, [args](CPhysicsFixture& f) { f.SetAngularDamping(VXGetFloat(args, 1)); });
}
PHYSICS_FN(F_PhysicsFixtureSetCircleShape) {
    // The fixture is checked before the world, so when both are missing the script hears about the
    // fixture.
    CPhysicsFixture* f = FixtureOrError(args);
    if (!f) return;
    // The radius is scaled at the time of the call, using the world of the current room. With a
    // scale of 0.1, a radius of 50 reaches the fixture as 5; a later change of scale does not come
    // back to this line.
    if (CPhysicsWorld* w = WorldOrError()) f->SetCircleShape(VXGetFloat(args, 1) * w->Scale());
}
PHYSICS_FN(F_PhysicsFixtureSetBoxShape) {
    CPhysicsFixture* f = FixtureOrError(args);
    if (!f) return;
    if (CPhysicsWorld* w = WorldOrError())
        f->SetBoxShape(VXGetFloat(args, 1) * w->Scale(), VXGetFloat(args, 2) * w->Scale());
}
PHYSICS_FN(F_PhysicsFixtureSetEdgeShape) {
    CPhysicsFixture* f = FixtureOrError(args);
    if (!f) return;
    if (CPhysicsWorld* w = WorldOrError()) {
        // Both end points, four coordinates in all, use the same factor, so the edge keeps its
        // direction.
        const float s = w->Scale();
        f->SetEdgeShape(VXGetFloat(args, 1) * s, VXGetFloat(args, 2) * s, VXGetFloat(args, 3) * s,
                        VXGetFloat(args, 4) * s);
    }
}
// No world is needed here because no lengths are given yet; they arrive with the points, and
// physics_fixture_add_point does ask for a world.
PHYSICS_FN(F_PhysicsFixtureSetPolygonShape) {
    if (CPhysicsFixture* f = FixtureOrError(args)) f->SetPolygonShape();
}
PHYSICS_FN(F_PhysicsFixtureSetChainShape) {
    if (CPhysicsFixture* f = FixtureOrError(args)) f->SetChainShape(VXGetBool(args, 1));
}
PHYSICS_FN(F_PhysicsFixtureAddShapePoint) {
    CPhysicsFixture* f = FixtureOrError(args);
    if (!f) return;
    CPhysicsWorld* w = WorldOrError();
    if (!w) return;
    const float x = VXGetFloat(args, 1) * w->Scale(), y = VXGetFloat(args, 2) * w->Scale();
    // Checked after scaling, so a product that overflows to infinity is caught as well as an
    // argument that was not finite.
    if (!PhysicsCheckFinite(x, y)) return;
    // The shape and the point count are read before the call, so a refusal is judged by the state
    // the new point met and not by what the call left behind.
    const CPhysicsFixture::EShape shape = f->m_shape;
    const bool full =
        shape == CPhysicsFixture::kPolygon && int(f->m_points.size()) >= CPhysicsFixture::kMaxPolygonPoints;
    // A refusal falls through to the error below just for a full polygon or for a shape that is
    // not built from points. Other refusals return without an error from this function.
    if (f->AddShapePoint(x, y)) return;
    if (full || shape == CPhysicsFixture::kCircle || shape == CPhysicsFixture::kEdge || shape == CPhysicsFixture::kBox)
        VXError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// Shared by both bind built-ins. The offsets go to CreateBody as given, without the scale factor
// used for shape points.
void f_physics_bind_fixture_helper(RValue& result, CInstance* self, RValue* args, float ox, float oy) {
    // Set first, so that an error or a target with no instances leaves -1 as the result.
    VXSetReal(&result, -1);
    CPhysicsFixture* f = CPhysicsFixtureFactory::FindFixture(VXGetInt32(args, 0));
    if (!f) {
        VXError(kNoFixture);
        return;
    }
    CPhysicsWorld* w = Run_Room ? Run_Room->m_pPhysicsWorld : nullptr;
    if (!w) {
        VXError(kNoBindWorld);
        return;
    }
    const int target = VXGetInt32(args, 1);
    int r = -1;
    // Self is passed as other too, so a target that means the other instance resolves to the
    // caller. Each match gets its own CreateBody call, and r keeps the last value: binding to an
    // object with three instances returns the third one's.
    ForEachTarget(target, self, self, kSkipped, [&](CInstance* inst) {
        r = w->CreateBody(f, inst, ox, oy, false);
        return true;
    });
    VXSetReal(&result, r);
}
PHYSICS_FN(F_PhysicsBindFixture) { f_physics_bind_fixture_helper(result, self, args, 0, 0); }
PHYSICS_FN(F_PhysicsBindFixtureExt) {
    f_physics_bind_fixture_helper(result, self, args, VXGetFloat(args, 2), VXGetFloat(args, 3));
}
// An unknown id raises no error here, unlike in the functions that change a fixture.
PHYSICS_FN(F_PhysicsDeleteFixture) { CPhysicsFixtureFactory::DestroyFixture(VXGetInt32(args, 0)); }

// ---- bodies and forces ----------------------------------------------------------

// The caller's body, then the world; null after the error.
template <class Apply>
void WithBodyAndWorld(CInstance* self, Apply apply) {
    // The body is checked before the world, and the callback receives the scale and not the world,
    // as that is all its conversions need.
    CPhysicsObject* o = BodyOrError(self);
    if (!o) return;
    if (CPhysicsWorld* w = WorldOrError()) apply(*o, w->Scale());
}

PHYSICS_FN(F_PhysicsSetMass) {
    WithBodyAndWorld(self, [args](CPhysicsObject& o, float s) {
        // Arguments 1 and 2 are positions and get scaled; the mass and the last value do not.
        o.SetMass(VXGetFloat(args, 0), VXGetFloat(args, 1) * s, VXGetFloat(args, 2) * s, VXGetFloat(args, 3));
    });
}
PHYSICS_FN(F_PhysicsApplyForce) {
    WithBodyAndWorld(self, [args](CPhysicsObject& o, float s) {
        // The first pair is a position and is scaled; the second pair is the force itself and goes
        // through unchanged. With a scale of 0.1, (100, 50, 0, 20) is passed as (10, 5, 0, 20).
        // The impulse and local variants keep this split.
        o.ApplyForce(VXGetFloat(args, 0) * s, VXGetFloat(args, 1) * s, VXGetFloat(args, 2), VXGetFloat(args, 3));
    });
}
PHYSICS_FN(F_PhysicsApplyImpulse) {
    WithBodyAndWorld(self, [args](CPhysicsObject& o, float s) {
        o.ApplyImpulse(VXGetFloat(args, 0) * s, VXGetFloat(args, 1) * s, VXGetFloat(args, 2), VXGetFloat(args, 3));
    });
}
PHYSICS_FN(F_PhysicsApplyLocalForce) {
    WithBodyAndWorld(self, [args](CPhysicsObject& o, float s) {
        o.ApplyLocalForce(VXGetFloat(args, 0) * s, VXGetFloat(args, 1) * s, VXGetFloat(args, 2), VXGetFloat(args, 3));
    });
}
PHYSICS_FN(F_PhysicsApplyLocalImpulse) {
    WithBodyAndWorld(self, [args](CPhysicsObject& o, float s) {
        o.ApplyLocalImpulse(VXGetFloat(args, 0) * s, VXGetFloat(args, 1) * s, VXGetFloat(args, 2), VXGetFloat(args, 3));
    });
}
PHYSICS_FN(F_PhysicsApplyAngularImpulse) {
    // The scale is unused, but going through this helper still makes a missing world an error.
    WithBodyAndWorld(self, [args](CPhysicsObject& o, float) { o.ApplyAngularImpulse(VXGetFloat(args, 0)); });
}
PHYSICS_FN(F_PhysicsApplyTorque) {
    // Needs the body alone, so unlike the angular impulse it does not ask for the room's world.
    if (CPhysicsObject* o = BodyOrError(self)) o->ApplyTorque(VXGetFloat(args, 0));
}

PHYSICS_FN(F_PhysicsTestOverlap) {
    // The result is 0 before any check, so errors and an empty target both read as no overlap.
    VXSetReal(&result, 0);
    CPhysicsObject* o = BodyOrError(self);
    if (!o) return;
    int target = VXGetInt32(args, 3);
    // Target -1 is replaced by the caller's own id before the walk starts. Self is known to be a
    // live pointer here because BodyOrError has accepted it.
    if (target == -1) target = self->i_id;
    CPhysicsWorld* w = WorldOrError();
    if (!w) return;
    const float x = VXGetFloat(args, 0) * w->Scale(), y = VXGetFloat(args, 1) * w->Scale();
    // The angle comes in degrees and is tested in radians: 90 becomes about 1.5708.
    const float a = VXGetFloat(args, 2) * kPi / 180.0f;
    ForEachTarget(target, self, other, kSkipped, [&](CInstance* inst) {
        if (!w->TestOverlap(self, inst, x, y, a)) return true;
        VXSetReal(&result, 1);
        // One overlap settles the answer, so the walk ends here and later instances are not
        // tested.
        return false;
    });
}

PHYSICS_FN(F_PhysicsRemoveFixture) {
    VXSetReal(&result, -1);
    if (!Run_Room || !Run_Room->m_pPhysicsWorld) {
        VXError(kNoBindWorld);
        return;
    }
    const int target = VXGetInt32(args, 0), index = VXGetInt32(args, 1);
    ForEachTarget(target, self, other, kSkipped, [&](CInstance* inst) {
        // Instances without a physics object leave the result alone. The last one that has an
        // object decides between 1 and 0, and -1 remains if none had one.
        if (inst->m_pPhysicsObject) VXSetReal(&result, inst->m_pPhysicsObject->RemoveFixture(index) ? 1 : 0);
        return true;
    });
}

// A fixture value of the caller's body: -1 without a body.
template <float (CPhysicsObject::*Get)(int) const>
void GetFixtureValue(RValue& result, CInstance* self, RValue* args) {
    VXSetReal(&result, -1);
    // The getter is a template argument, so each built-in is one instantiation. The fixture index
    // is passed on unchecked.
    if (CPhysicsObject* o = BodyOrError(self)) VXSetReal(&result, (o->*Get)(VXGetInt32(args, 0)));
}
// Writes one; the result is 0.
template <void (CPhysicsObject::*Set)(int, float), bool NotNegative>
void SetFixtureValue(RValue& result, CInstance* self, RValue* args) {
    VXSetReal(&result, 0);
    CPhysicsObject* o = BodyOrError(self);
    if (!o) return;
    float v = VXGetFloat(args, 1);
    // The clamp is chosen at compile time and is on for friction alone; density and restitution
    // keep negative values.
    if (NotNegative && v < 0) v = 0;
    (o->*Set)(VXGetInt32(args, 0), v);
}
PHYSICS_FN(F_PhysicsGetFriction) { GetFixtureValue<&CPhysicsObject::GetFriction>(result, self, args); }
PHYSICS_FN(F_PhysicsGetDensity) { GetFixtureValue<&CPhysicsObject::GetDensity>(result, self, args); }
PHYSICS_FN(F_PhysicsGetRestitution) { GetFixtureValue<&CPhysicsObject::GetRestitution>(result, self, args); }
PHYSICS_FN(F_PhysicsSetFriction) { SetFixtureValue<&CPhysicsObject::SetFriction, true>(result, self, args); }
PHYSICS_FN(F_PhysicsSetDensity) { SetFixtureValue<&CPhysicsObject::SetDensity, false>(result, self, args); }
PHYSICS_FN(F_PhysicsSetRestitution) { SetFixtureValue<&CPhysicsObject::SetRestitution, false>(result, self, args); }

// ---- raycast -------------------------------------------------------------------

struct SHit {
    // The normal and the fraction are filled in by the body's Raycast; the fraction places the hit
    // along the ray, 0 at its start and 1 at its end.
    double nx, ny, fraction;
    int32_t id;
};

// The hit struct of one body's hit on the ray from (x1, y1) to (x2, y2), into `slot`.
void RaycastAddHit(RValue& slot, double x1, double y1, double x2, double y2, const SHit& h) {
    VXObjectBase* s = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    s->Add("normalX", h.nx, 0);
    s->Add("normalY", h.ny, 0);
    // The hit point is interpolated from the ray's ends in the caller's own coordinates, so no
    // scale is involved. From x1 = 10 to x2 = 110 with fraction 0.25 it is 10 + 100 * 0.25 = 35.
    s->Add("hitpointX", x1 + (x2 - x1) * h.fraction, 0);
    s->Add("hitpointY", y1 + (y2 - y1) * h.fraction, 0);
    s->Add("fraction", h.fraction, 0);
    s->Add("instance", double(h.id), 0);
    VXSetObject(&slot, s);
}

PHYSICS_FN(F_PhysicsRaycast) {
    constexpr char kText[] = "physics_raycast() The current room does not have a physics world representation";
    if (!Run_Room || !Run_Room->m_pPhysicsWorld) {
        VXError(kText);
        return;
    }
    // The count is checked before any argument is read, since the lines below index up to args[4]
    // directly.
    if (argc < 5) {
        VXError("physics_raycast() :: must have at least 5 parameters");
        return;
    }
    const double x1 = VXGetReal(args, 0), y1 = VXGetReal(args, 1), x2 = VXGetReal(args, 2), y2 = VXGetReal(args, 3);
    bool all = false;
    double maxFraction = 1.0;
    // Each optional argument needs both tests: the count guards the array access, and an explicit
    // undefined keeps the default, so a script can skip the sixth and still give the seventh.
    if (argc >= 6 && KindOf(&args[5]) != VALUE_UNDEFINED) all = VXGetBool(args, 5);
    if (argc >= 7 && KindOf(&args[6]) != VALUE_UNDEFINED) maxFraction = VXGetReal(args, 6);
    std::vector<int> targets;
    if (KindOf(&args[4]) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = args[4].pRefArray;
        // An empty target list ends the call with the result left unset, the same outcome as a ray
        // that hits nothing.
        if (!array || array->length <= 0 || !array->m_Array) return;
        for (int i = 0; i < array->length; ++i) targets.push_back(VXGetInt32(array->m_Array, i));
    } else {
        targets.push_back(VXGetInt32(args, 4));
    }
    std::vector<SHit> hits;
    // The best hit is kept across the whole target list, not per target, so the nearest mode
    // returns at most one entry.
    bool haveBest = false;
    SHit best{};
    for (int target : targets) {
        ForEachTarget(target, self, other, 0, [&](CInstance* inst) {
            // With a mask of 0 above, this is the flag test for raycasts: an instance is left out
            // when both flags are set, and one flag alone does not exclude it.
            if ((inst->m_Instflags & INSTANCE_FLAG_MARKED) && (inst->m_Instflags & INSTANCE_FLAG_ROLLBACK_DESTROY))
                return true;
            if (!inst->m_pPhysicsObject || !inst->m_pPhysicsObject->m_pBody) return true;
            SHit h{0, 0, 0, inst->i_id};
            if (!inst->m_pPhysicsObject->Raycast(x1, y1, x2, y2, maxFraction, &h.nx, &h.ny, &h.fraction)) return true;
            if (all) {
                // Hits are kept in visiting order, not sorted by distance. An instance reached
                // through two entries of the target list, such as its id and its object, is listed
                // twice.
                hits.push_back(h);
            } else if (!haveBest || h.fraction < best.fraction) {
                haveBest = true;
                // The strict comparison keeps the earlier of two equal hits: fractions 0.4, 0.25,
                // 0.25 leave the second one. The walk has to go on, as a nearer hit may still
                // follow.
                best = h;
            }
            return true;
        });
    }
    // The nearest hit joins the same vector, so both modes share the conversion below.
    if (haveBest) hits.push_back(best);
    if (hits.empty()) return;
    RefDynamicArrayOfRValue* array = NewScriptArray(int(hits.size()));
    for (size_t i = 0; i < hits.size(); ++i) RaycastAddHit(array->m_Array[i], x1, y1, x2, y2, hits[i]);
    VXSetArray(&result, array);
}

}  // namespace

// The number given with each name covers the highest argument index its function reads:
// physics_apply_force reads args 0 to 3 and is given 4. Change the two together. The raycast is
// given 5, reads up to two more, and checks argc itself.
void InitPhysicsFunctions() {
    Function_Add("physics_world_create", F_PhysicsCreateWorld, 1, false);
    Function_Add("physics_world_gravity", F_PhysicsSetGravity, 2, false);
    Function_Add("physics_world_update_speed", F_PhysicsSetUpdateSpeed, 1, false);
    Function_Add("physics_world_update_iterations", F_PhysicsSetUpdateIterations, 1, false);
    Function_Add("physics_world_draw_debug", F_PhysicsDebugRenderAll, 1, false);
    Function_Add("physics_pause_enable", F_PhysicsPause, 1, false);
    Function_Add("physics_fixture_create", F_PhysicsCreateFixture, 0, false);
    Function_Add("physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1, false);
    Function_Add("physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2, false);
    Function_Add("physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2, false);
    Function_Add("physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2, false);
    Function_Add("physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2, false);
    Function_Add("physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2, false);
    Function_Add("physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2, false);
    Function_Add("physics_fixture_set_linear_damping", F_PhysicsFixtureLinearDamping, 2, false);
    Function_Add("physics_fixture_set_angular_damping", F_PhysicsFixtureAngularDamping, 2, false);
    Function_Add("physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2, false);
    Function_Add("physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3, false);
    Function_Add("physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5, false);
    Function_Add("physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1, false);
    Function_Add("physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2, false);
    Function_Add("physics_fixture_add_point", F_PhysicsFixtureAddShapePoint, 3, false);
    Function_Add("physics_fixture_bind", F_PhysicsBindFixture, 2, false);
    Function_Add("physics_fixture_bind_ext", F_PhysicsBindFixtureExt, 4, false);
    Function_Add("physics_fixture_delete", F_PhysicsDeleteFixture, 1, false);
    Function_Add("physics_apply_force", F_PhysicsApplyForce, 4, false);
    Function_Add("physics_apply_impulse", F_PhysicsApplyImpulse, 4, false);
    Function_Add("physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1, false);
    Function_Add("physics_apply_local_force", F_PhysicsApplyLocalForce, 4, false);
    Function_Add("physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4, false);
    Function_Add("physics_apply_torque", F_PhysicsApplyTorque, 1, false);
    Function_Add("physics_mass_properties", F_PhysicsSetMass, 4, false);
    Function_Add("physics_draw_debug", F_PhysicsDebugRender, 0, false);
    Function_Add("physics_test_overlap", F_PhysicsTestOverlap, 4, false);
    Function_Add("physics_remove_fixture", F_PhysicsRemoveFixture, 2, false);
    Function_Add("physics_get_friction", F_PhysicsGetFriction, 1, false);
    Function_Add("physics_get_density", F_PhysicsGetDensity, 1, false);
    Function_Add("physics_get_restitution", F_PhysicsGetRestitution, 1, false);
    Function_Add("physics_set_friction", F_PhysicsSetFriction, 2, false);
    Function_Add("physics_set_density", F_PhysicsSetDensity, 2, false);
    Function_Add("physics_set_restitution", F_PhysicsSetRestitution, 2, false);
    // These two calls sit between the setters and the raycast because their names belong at this
    // place in the order; moving them shifts the entries that follow.
    InitPhysicsJointFunctions();
    InitPhysicsParticleFunctions();
    Function_Add("physics_raycast", F_PhysicsRaycast, 5, false);
    Function_Add("physics_debug", F_PhysicsDebug, 1, false);
}
