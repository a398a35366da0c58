#pragma once
class CInstance;
struct RValue;

// A physics built-in: result, self, other, argument count and arguments.
#define PHYSICS_FN(name)                                                                                          \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// The physics built-ins (physics_world_create .. physics_debug), registered
// in their order.
void InitPhysicsFunctions();
// The thirteen joint built-ins, at their place in that order.
void InitPhysicsJointFunctions();
// The forty-four particle built-ins, likewise.
void InitPhysicsParticleFunctions();
// The instance a joint creator's argument names: -1 the calling instance,
// -2 the other, an instance id, or an object's first instance; null if none.
CInstance* Object_GetInstance(int value, CInstance* self, CInstance* other);
