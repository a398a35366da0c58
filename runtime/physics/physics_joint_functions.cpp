// The joint built-ins: nine creators, the motor switch, the value table and
// deletion by id.
#include <cstdio>

#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/physics/physics_functions.h"
#include "runtime/physics/physics_world.h"
#include "runtime/room/live_room.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

using rooms::Run_Room;

namespace {

// Script calls create, change and delete joints between two instances' bodies in the current
// room's world. Most creators go through Create, which resolves the two instances, checks their
// bodies and world, and hands them to a small callback that reads the remaining arguments and
// calls the world. The result is the value the world returns, or -1 after an error. Later calls
// find a joint again by its id through the joint factory, so they need no instances.
constexpr float kPi = 3.1415927f;
constexpr char kNoWorld[] = "The current room does not have a physics world representation";
constexpr char kNoJoint[] = "A joint does not exist";

// Raises no error itself, as its callers choose their own moment and text for that.
CPhysicsWorld* CurrentWorld() { return Run_Room ? Run_Room->m_pPhysicsWorld : nullptr; }

}  // namespace

// -1 the calling instance, -2 the other, an id of 100000 or more that
// instance, anything else an object's first instance (its own or a
// descendant's); null when there is none.
CInstance* Object_GetInstance(int value, CInstance* self, CInstance* other) {
    // The two negative markers are handled before the object lookup, and self or other is returned
    // as it stands, so either may come back null.
    if (value == -1) return self;
    if (value == -2) return other;
    if (value >= 100000) return CInstance::Find(value);
    const gamedata::CObjectKV* object = gamedata::Object_Data(value);
    // An unknown object and an object without instances give the same null, and the test for empty
    // must come before front().
    if (!object || object->m_InstancesRecursive.empty()) return nullptr;
    return object->m_InstancesRecursive.front();
}

namespace {

// The two instances' bodies, checked in the creators' order; false after an error.
bool JointBodies(const char* name, CInstance* self, CInstance* other, RValue* args, CPhysicsObject*& a,
                 CPhysicsObject*& b) {
    // Both instances are resolved before either body is looked at, so a bad second argument is
    // reported ahead of a first instance that has no body.
    CInstance* inst[2] = {};
    for (int k = 0; k < 2; ++k) {
        inst[k] = Object_GetInstance(VXGetInt32(args, k), self, other);
        if (!inst[k]) {
            char text[256];
            std::snprintf(text, sizeof text, "Unable to find instance: %d", VXGetInt32(args, k));
            VXError("%s", text);
            return false;
        }
    }
    CPhysicsWorld* world = CurrentWorld();
    const auto body = [world](CInstance* i) {
        CPhysicsObject* o = i->m_pPhysicsObject;
        // A body of another world cannot be joined to this world's.
        return o && o->m_pBody && o->m_pWorld == world ? o : nullptr;
    };
    // Both outputs are written even when the check below fails, so callers may use them just after
    // a true result.
    a = body(inst[0]);
    b = body(inst[1]);
    if (!a || !b) {
        // Without a world, no instance can have a usable body, so the missing world is named as
        // the cause instead of blaming the instances.
        if (world)
            VXError("%s: An instance does not have an associated physics representation", name);
        else
            VXError("%s", kNoWorld);
        return false;
    }
    return true;
}

// A creator: the result -1, the bodies, the world, then the constructor.
template <class Make>
void Create(const char* name, RValue& result, CInstance* self, CInstance* other, RValue* args, Make make) {
    // The failure value is stored first, so each early return below leaves -1 for the script.
    VXSetReal(&result, -1);
    CPhysicsObject *a = nullptr, *b = nullptr;
    if (!JointBodies(name, self, other, args, a, b)) return;
    CPhysicsWorld* world = CurrentWorld();
    // Still needed after JointBodies: that function compares world pointers, and an object whose
    // m_pWorld is null would match a null current world.
    if (!world) {
        VXError("%s", kNoWorld);
        return;
    }
    VXSetReal(&result, make(*world, a, b));
}

float F(RValue* args, int i) { return VXGetFloat(args, i); }
bool B(RValue* args, int i) { return VXGetBool(args, i); }

PHYSICS_FN(F_PhysicsCreateDistanceJoint) {
    // Arguments 0 and 1 name the instances and are used up by JointBodies, so the callback starts
    // at index 2. Coordinates go to the world as given; unlike the fixture functions, nothing is
    // scaled here.
    Create("physics_joint_distance_create", result, self, other, args, [args](CPhysicsWorld& w, auto a, auto b) {
        return w.CreateDistanceJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6));
    });
}
PHYSICS_FN(F_PhysicsCreateRopeJoint) {
    Create("physics_joint_rope_create", result, self, other, args, [args](CPhysicsWorld& w, auto a, auto b) {
        return w.CreateRopeJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), B(args, 7));
    });
}
PHYSICS_FN(F_PhysicsCreateRevoluteJoint) {
    Create("physics_joint_revolute_create", result, self, other, args, [args](CPhysicsWorld& w, auto a, auto b) {
        // The two angle limits come in degrees and are converted: -45 becomes about -0.785. The
        // later motor arguments are passed on unchanged.
        const float lower = F(args, 4) * kPi / 180.0f, upper = F(args, 5) * kPi / 180.0f;
        return w.CreateRevoluteJoint(a, b, F(args, 2), F(args, 3), lower, upper, B(args, 6), F(args, 7), F(args, 8),
                                     B(args, 9), B(args, 10));
    });
}
PHYSICS_FN(F_PhysicsCreatePrismaticJoint) {
    Create("physics_joint_prismatic_create", result, self, other, args, [args](CPhysicsWorld& w, auto a, auto b) {
        // The limits are passed as they are, with no conversion to radians as in the revolute
        // joint, because this joint slides and does not turn.
        return w.CreatePrismaticJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                                      B(args, 8), F(args, 9), F(args, 10), B(args, 11), B(args, 12));
    });
}
PHYSICS_FN(F_PhysicsCreatePulleyJoint) {
    Create("physics_joint_pulley_create", result, self, other, args, [args](CPhysicsWorld& w, auto a, auto b) {
        return w.CreatePulleyJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                                   F(args, 8), F(args, 9), F(args, 10), B(args, 11));
    });
}
PHYSICS_FN(F_PhysicsCreateWheelJoint) {
    Create("physics_joint_wheel_create", result, self, other, args, [args](CPhysicsWorld& w, auto a, auto b) {
        return w.CreateWheelJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6), F(args, 7),
                                  F(args, 8), F(args, 9), F(args, 10), B(args, 11));
    });
}
// Written out instead of using Create because two existing joints must be found between the body
// check and the world check. Both joints have to be made first, and their ids are arguments 2 and
// 3.
PHYSICS_FN(F_PhysicsCreateGearJoint) {
    VXSetReal(&result, -1);
    CPhysicsObject *a = nullptr, *b = nullptr;
    if (!JointBodies("physics_joint_gear_create", self, other, args, a, b)) return;
    CPhysicsJoint* j1 = CPhysicsJointFactory::FindJoint(VXGetInt32(args, 2));
    CPhysicsJoint* j2 = CPhysicsJointFactory::FindJoint(VXGetInt32(args, 3));
    // One missing joint is enough to stop, with -1 still in the result.
    if (!j1 || !j2) {
        VXError("%s", kNoJoint);
        return;
    }
    CPhysicsWorld* world = CurrentWorld();
    if (!world) {
        VXError("%s", kNoWorld);
        return;
    }
    VXSetReal(&result, world->CreateGearJoint(a, b, j1, j2, F(args, 4)));
}
PHYSICS_FN(F_PhysicsCreateWeldJoint) {
    Create("physics_joint_weld_create", result, self, other, args, [args](CPhysicsWorld& w, auto a, auto b) {
        return w.CreateWeldJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), B(args, 7));
    });
}
PHYSICS_FN(F_PhysicsCreateFrictionJoint) {
    Create("physics_joint_friction_create", result, self, other, args, [args](CPhysicsWorld& w, auto a, auto b) {
        return w.CreateFrictionJoint(a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6));
    });
}

// Shared by the motor switch and the value functions; they do nothing more when it returns null.
CPhysicsJoint* JointOrError(RValue* args) {
    CPhysicsJoint* j = CPhysicsJointFactory::FindJoint(VXGetInt32(args, 0));
    if (!j) VXError("%s", kNoJoint);
    return j;
}

PHYSICS_FN(F_PhysicsJointEnableMotor) {
    if (CPhysicsJoint* j = JointOrError(args)) j->EnableMotor(B(args, 1));
}
PHYSICS_FN(F_PhysicsJointGetValue) {
    // An unknown joint reads as 0, so the script cannot tell it from a real value of 0 by the
    // result alone.
    VXSetReal(&result, 0);
    if (CPhysicsJoint* j = JointOrError(args)) VXSetReal(&result, j->GetValue(VXGetInt32(args, 1)));
}
// The second argument selects which value to change, using the same kind of index as the getter,
// and the third is the new value.
PHYSICS_FN(F_PhysicsJointSetValue) {
    if (CPhysicsJoint* j = JointOrError(args)) j->SetValue(VXGetInt32(args, 1), F(args, 2));
}
PHYSICS_FN(F_PhysicsDeleteJoint) {
    // A current world is required even though the deletion goes through the joint's own one. After
    // this check an unknown id is ignored without an error, so deleting the same joint twice is
    // quiet the second time.
    if (!CurrentWorld()) {
        VXError("%s", kNoWorld);
        return;
    }
    // The joint's own world (the current room's for every joint made in it).
    if (CPhysicsJoint* j = CPhysicsJointFactory::FindJoint(VXGetInt32(args, 0))) j->m_pWorld->DeleteJoint(j->m_id);
}

}  // namespace

// Each count is one more than the highest index the function reads, the two instance arguments
// included: the revolute creator reads up to index 10 and is given 11. A new argument in a
// callback needs its count raised here.
void InitPhysicsJointFunctions() {
    Function_Add("physics_joint_distance_create", F_PhysicsCreateDistanceJoint, 7, false);
    Function_Add("physics_joint_rope_create", F_PhysicsCreateRopeJoint, 8, false);
    Function_Add("physics_joint_revolute_create", F_PhysicsCreateRevoluteJoint, 11, false);
    Function_Add("physics_joint_prismatic_create", F_PhysicsCreatePrismaticJoint, 13, false);
    Function_Add("physics_joint_pulley_create", F_PhysicsCreatePulleyJoint, 12, false);
    Function_Add("physics_joint_wheel_create", F_PhysicsCreateWheelJoint, 12, false);
    Function_Add("physics_joint_gear_create", F_PhysicsCreateGearJoint, 5, false);
    Function_Add("physics_joint_weld_create", F_PhysicsCreateWeldJoint, 8, false);
    Function_Add("physics_joint_friction_create", F_PhysicsCreateFrictionJoint, 7, false);
    Function_Add("physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2, false);
    Function_Add("physics_joint_get_value", F_PhysicsJointGetValue, 2, false);
    Function_Add("physics_joint_set_value", F_PhysicsJointSetValue, 3, false);
    Function_Add("physics_joint_delete", F_PhysicsDeleteJoint, 1, false);
}
