#pragma once
// STAND-IN for the running room and the pending lists of the step, until the
// rooms and frame-loop subjects take them; and the entry points of the
// collision trees' upkeep, which the room layer installs.
// It keeps the names and the fields that the instances and the script
// runtime use, so the code that uses it stays as it is when the real layer
// replaces this file. Instances are instance.h's; object definitions the
// data file's (game_objects.h).
//
//  G1. The room keeps its active instances in a doubly linked list through
//      each instance's m_pNextActive / m_pPrevActive, in creation order.
//  G2. Instance_Create_StandIn does what the room's instance creation does:
//      construct, keep alive for the collector, enter the id map and the
//      room's active list, and mark the create event started (0x4), which
//      makes the instance take part in iteration.
//  G3. Scripts are the data file's (game_scripts.h). The script layer
//      reaches them and the instances through its game services
//      (runtime/script/call/game_services.h), which InstallGameServices fills.
#include <cstdint>
#include <vector>

#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/object/object.h"

// ---------------------------------------------------------------------------
// The running room and the pending lists of the step
// ---------------------------------------------------------------------------

class CRoom {
public:
    void AddActive(CInstance* inst);  // at the end of the active list (G1)
    void RemoveActive(CInstance* inst);
    CInstance* m_pFirstActive = nullptr;
    CInstance* m_pLastActive = nullptr;
};

extern CRoom* Run_Room;  // null when no room runs

// Instances whose change to another object is pending in this step.
extern std::vector<CInstance*> g_InstanceChangeArray;
// Instances whose activation or deactivation is pending in this step (a set:
// each at most once, in the order first inserted).
extern std::vector<CInstance*> g_InstanceActivateDeactive;
// Instances whose depth change is pending in this step.
extern std::vector<CInstance*> g_InstanceChangeDepth;

// Takes an instance out of the pending activation set, the room's active and
// deactivated lists, the depth-change list and the object-change list.
void RemoveFromActiveLists(CInstance* inst);

// The room's instance creation (G2); also raises the highest id issued.
CInstance* Instance_Create_StandIn(float x, float y, int id, int objectIndex, bool addToObjectList);
// Frees every instance of the id map (tests and the end of the game).
void Instance_StandIn_DeleteAll();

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
