// STAND-IN for the running room and the pending lists; the collision
// upkeep's entry points (see game_standin.h).
#include "runtime/game/game_standin.h"

#include <algorithm>

#include "runtime/game/game_scripts.h"
#include "runtime/game/object_iterator.h"
#include "runtime/game/with_iterator.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/link.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_free_thread.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/handles.h"
#include "runtime/stdlib/method_functions.h"

CRoom* Run_Room = nullptr;
std::vector<CInstance*> g_InstanceChangeArray;
std::vector<CInstance*> g_InstanceActivateDeactive;
std::vector<CInstance*> g_InstanceChangeDepth;
SCollisionStandInLog g_CollisionStandIn;
SCollisionServices g_CollisionServices;
bool g_fast_collision_add_all_objects = false;

namespace {

// Highest instance id issued so far (below 100000 while none was).
int s_highestInstanceId = 99999;

void Erase(std::vector<CInstance*>& list, CInstance* inst) {
    list.erase(std::remove(list.begin(), list.end(), inst), list.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// The running room
// ---------------------------------------------------------------------------

void CRoom::AddActive(CInstance* inst) {
    inst->m_pNextActive = nullptr;
    inst->m_pPrevActive = m_pLastActive;
    if (m_pLastActive)
        m_pLastActive->m_pNextActive = inst;
    else
        m_pFirstActive = inst;
    m_pLastActive = inst;
}

void CRoom::RemoveActive(CInstance* inst) {
    if (inst->m_pPrevActive == nullptr && m_pFirstActive != inst) return;  // not in this list
    if (inst->m_pPrevActive)
        inst->m_pPrevActive->m_pNextActive = inst->m_pNextActive;
    else
        m_pFirstActive = inst->m_pNextActive;
    if (inst->m_pNextActive)
        inst->m_pNextActive->m_pPrevActive = inst->m_pPrevActive;
    else
        m_pLastActive = inst->m_pPrevActive;
    inst->m_pNextActive = inst->m_pPrevActive = nullptr;
}

void RemoveFromActiveLists(CInstance* inst) {
    if (!g_InstanceActivateDeactive.empty()) Erase(g_InstanceActivateDeactive, inst);
    if (Run_Room) Run_Room->RemoveActive(inst);
    if (!gamedata::g_RoomDeactivated.empty()) Erase(gamedata::g_RoomDeactivated, inst);
    if (!g_InstanceChangeDepth.empty()) Erase(g_InstanceChangeDepth, inst);
    if (!g_InstanceChangeArray.empty()) Erase(g_InstanceChangeArray, inst);
}

CInstance* Instance_Create_StandIn(float x, float y, int id, int objectIndex, bool addToObjectList) {
    CInstance* inst = CInstance::Alloc(x, y, id, objectIndex, addToObjectList);
    // The game keeps its instances alive, not script variables.
    AddGlobalObject(inst);
    inst->AddToIDMap();
    s_highestInstanceId = std::max(s_highestInstanceId, id);
    if (Run_Room) Run_Room->AddActive(inst);
    inst->m_Instflags |= INSTANCE_FLAG_CREATE_STARTED;
    return inst;
}

void Instance_StandIn_DeleteAll() { FINALIZE_Instance_Class(); }

// ---------------------------------------------------------------------------
// The collision trees
// ---------------------------------------------------------------------------

void CollisionMarkDirty(CInstance* inst) {
    ++g_CollisionStandIn.markDirty;
    g_CollisionStandIn.lastInstance = inst;
    if (g_CollisionServices.markDirty) g_CollisionServices.markDirty(inst);
}

void CollisionRemove(CInstance* inst) {
    ++g_CollisionStandIn.remove;
    g_CollisionStandIn.lastInstance = inst;
    if (g_CollisionServices.remove)
        g_CollisionServices.remove(inst);
    else
        inst->m_Instflags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
}

void CollisionUpdate(CInstance* inst, const SInstanceBBox& previous) {
    ++g_CollisionStandIn.update;
    g_CollisionStandIn.lastInstance = inst;
    g_CollisionStandIn.lastPrevious = previous;
    if (g_CollisionServices.update) g_CollisionServices.update(inst, previous);
}

// ---------------------------------------------------------------------------
// The script layer's view of this layer
// ---------------------------------------------------------------------------

namespace {

CInstance* AsInstance(VXObjectBase* obj) {
    return obj && obj->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(obj) : nullptr;
}

const char* InstanceObjectName(VXObjectBase* obj) {
    CInstance* inst = AsInstance(obj);
    CObjectKV* object = inst ? inst->m_pObject : nullptr;
    return object ? object->m_pName : nullptr;
}

int64_t InstanceId(VXObjectBase* obj) {
    CInstance* inst = AsInstance(obj);
    return inst ? inst->i_id : 0;
}

uint32_t InstanceFlags(VXObjectBase* obj) {
    CInstance* inst = AsInstance(obj);
    return inst ? inst->m_Instflags : 0;
}

int HighestInstanceId() { return s_highestInstanceId; }

void ForEachActiveInstance(void (*visit)(VXObjectBase*, void*), void* context) {
    if (Run_Room == nullptr) return;
    for (CInstance* inst = Run_Room->m_pFirstActive; inst != nullptr; inst = inst->m_pNextActive) visit(inst, context);
}

::CScript* ScriptByNumber(int index) { return gamedata::Script_Data(index); }

::CScript* ScriptByFunction(PFUNC_KVL_SCRIPT fn) { return gamedata::Script_FindCallVXC(fn); }

}  // namespace

void InstallGameServices() {
    g_GameServices.scriptData = ScriptByNumber;
    g_GameServices.scriptCount = gamedata::Script_Number;
    g_GameServices.scriptFindCallVXC = ScriptByFunction;
    g_GameServices.instanceFlags = InstanceFlags;
    g_GameServices.instanceObjectName = InstanceObjectName;
    g_GameServices.forEachActiveInstance = ForEachActiveInstance;
    g_GameServices.withBegin = VXKVL_NewWithIterator;
    g_GameServices.withNext = VXKVL_WithIteratorNext;
    g_GameServices.withEnd = VXKVL_DeleteWithIterator;
    g_FunctionServices.scriptFind = gamedata::Script_FindCodeName;
    g_ConversionServices.instanceId = InstanceId;
    g_HandleServices.highestInstanceId = HighestInstanceId;
}

// ---------------------------------------------------------------------------
// Loading and ending the game
// ---------------------------------------------------------------------------

void EndGame_StandIn() {
    Instance_StandIn_DeleteAll();
    g_InstanceChangeArray.clear();
    g_InstanceActivateDeactive.clear();
    g_InstanceChangeDepth.clear();
    gamedata::FINALIZE_Object_Lists();
    gamedata::FINALIZE_Object_Main();
    gamedata::Script_Free();
    VXKVL_ResetStaticObjectCache();
    // Every object goes while the code and the name tables still exist (a
    // dispose method may run); then the free thread stops and the
    // generations start again for the next game.
    FreeAllObjects();
    for (int i = 0; i < 3; ++i) DoFullGC();  // a dispose method abandons a collection
    ResetMethodValues();
    EndGCThread();
    ResetGC();
    // With collection off nothing was freed: forget the world all the same.
    g_pGlobal = nullptr;
    g_pGCObjectContainer = nullptr;
    Code_FreeEntries();
    LLVM_Free();
    Code_Variable_Shutdown();
}
