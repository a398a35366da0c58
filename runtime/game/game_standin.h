#pragma once
// The entry points of the collision trees' upkeep, which the
// room layer installs, counted so that the game layer's own tests see them;
// the script layer's view of this layer; and the end of the game until the
// frame loop ends it. The running room is running_room.h's.
//
//  G3. Scripts are the data file's (game_scripts.h). The script layer
//      reaches them and the instances through its game services
//      (runtime/script/call/game_services.h), which InstallGameServices fills.
#include <cstdint>

#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/object/object.h"

// ---------------------------------------------------------------------------
// The collision trees: calls go to g_CollisionServices (instance.h) and are
// counted, so the game layer's own tests see them without the room layer
// ---------------------------------------------------------------------------

struct SCollisionStandInLog {
    int markDirty = 0, remove = 0, update = 0;
    CInstance* lastInstance = nullptr;
    SInstanceBBox lastPrevious{};  // the previous box of the last update
};
extern SCollisionStandInLog g_CollisionStandIn;
// Keep every instance in the tree (set by the collision handling).
extern bool g_fast_collision_add_all_objects;

// CollisionMarkDirty is declared with the instance. Without installed
// services the calls are only counted (CollisionRemove still clears 0x8000).
// Takes the instance out of the tree and its lists; clears flag 0x8000.
void CollisionRemove(CInstance* inst);
// Moves the instance in the tree from the previous box to its current box.
void CollisionUpdate(CInstance* inst, const SInstanceBBox& previous);

// ---------------------------------------------------------------------------
// The script layer's view of this layer
// ---------------------------------------------------------------------------

// Fills the script layer's game services (g_GameServices, and the instance
// hooks of the conversions and the object model) with this layer's answers.
void InstallGameServices();

// ---------------------------------------------------------------------------
// Ending the game (until the frame loop ends it)
// ---------------------------------------------------------------------------

// Undoes the load (gamedata::LoadGameData with its link steps): instances,
// objects, scripts, every script object (freed by full collections once the
// global object is forgotten), the free thread, the generations, code
// blocks, the link record and the variable tables.
void EndGame_StandIn();
