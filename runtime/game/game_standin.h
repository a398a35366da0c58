#pragma once
// STAND-IN for the game layer's instances, the running room and the pending
// object changes and (de)activations, until the instances, rooms and frame
// loop exist. It keeps the names and the fields that the script runtime
// reads, so the code that uses it stays as it is when the real layer replaces
// this file. Object definitions are the data file's (game_objects.h).
//
//  G1. An instance is a script object of object kind 1 (OBJECT_KIND_INSTANCE)
//      whose VXObjectBase part is at offset 0, so CInstance* and
//      VXObjectBase* convert with AsObject / AsCInstance.
//  G2. An instance takes part in with-iteration when its flags word masked
//      with 0x100007 equals 4 (VX_INSTANCE_ITERATE_MASK / _VALUE).
//  G3. An instance joins its object's lists through
//      gamedata::CObjectKV::AddInstance (own and inclusive, in the order
//      added).
//  G4. Scripts are the data file's (game_scripts.h). The script layer
//      reaches them and the instances through its game services
//      (runtime/script/call/game_services.h), which InstallGameServices fills.
#include <cstdint>
#include <vector>

#include "runtime/game/game_objects.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/object/object.h"

using gamedata::CObjectKV;

// ---------------------------------------------------------------------------
// Instances
// ---------------------------------------------------------------------------

// Instance flags word bits (only those the script runtime reads).
enum : uint32_t {
    VX_INSTANCE_FLAG_MARKED = 0x1,  // destroyed, removed at the end of the step
    VX_INSTANCE_FLAG_DEACTIVATED = 0x2,
    VX_INSTANCE_FLAG_ACTIVE = 0x4,  // created and in the room
    VX_INSTANCE_FLAG_NO_ITERATE = 0x100000,
};
constexpr uint32_t VX_INSTANCE_ITERATE_MASK = 0x100007;
constexpr uint32_t VX_INSTANCE_ITERATE_VALUE = 0x4;

// Node of the handled-instance container (with_iterator.h). Off the list it
// points at itself and its list is null.
struct SHandledNode {
    SHandledNode* m_pNext;
    SHandledNode* m_pPrev;
    SHandledNode* m_pList;  // the container's sentinel while on it, else null
    CInstance* m_pOwner;    // the instance holding this node (null for the sentinel)
};

class CInstance : public VXObjectBase {
public:
    // A live instance with the given id of object `objectIndex` (which must
    // exist), active; with addToObject it joins the object's instance lists,
    // and it always joins the running room when there is one. Registered in
    // the id lookup and kept alive by the object container until deleted.
    CInstance(double x, double y, int id, int objectIndex, bool addToObject);
    // Leaves the id lookup, the object's lists and the room.
    ~CInstance() override;

    // The instance with that id, or null (negative id or none).
    static CInstance* Find(int id);

    bool TakesPartInIteration() const { return (m_InstFlags & VX_INSTANCE_ITERATE_MASK) == VX_INSTANCE_ITERATE_VALUE; }
    void SetDeactivated(bool on) {
        m_InstFlags = on ? (m_InstFlags | VX_INSTANCE_FLAG_DEACTIVATED) : (m_InstFlags & ~VX_INSTANCE_FLAG_DEACTIVATED);
    }

    uint32_t m_InstFlags;  // VX_INSTANCE_FLAG_*
    int32_t m_ID;          // 100000 and up
    int32_t m_ObjectIndex;
    CObjectKV* m_pObject;
    double m_x, m_y;
    SHandledNode m_handled;    // node of the handled-instance container
    CInstance* m_pNextActive;  // next instance of the running room's active list
};

// Frees every stand-in instance (tests and the end of the game).
void Instance_StandIn_DeleteAll();

// ---------------------------------------------------------------------------
// The running room and the pending lists of the step
// ---------------------------------------------------------------------------

class CRoom {
public:
    void AddActive(CInstance* inst);  // at the end of the active list
    void RemoveActive(CInstance* inst);
    CInstance* m_pFirstActive = nullptr;  // the room's order, linked by m_pNextActive
    CInstance* m_pLastActive = nullptr;
};

extern CRoom* Run_Room;  // null when no room runs

// Instances whose change to another object is pending in this step.
extern std::vector<CInstance*> g_InstanceChangeArray;
// Instances whose activation or deactivation is pending in this step.
extern std::vector<CInstance*> g_InstanceActivateDeactive;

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
