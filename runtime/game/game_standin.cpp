// STAND-IN for the game layer's instances and running room (see
// game_standin.h).
#include "runtime/game/game_standin.h"

#include <algorithm>
#include <unordered_map>

#include "runtime/game/game_scripts.h"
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

namespace {

std::unordered_map<int, CInstance*>& IdLookup() {
    static std::unordered_map<int, CInstance*> lookup;
    return lookup;
}

// Highest instance id issued so far (below 100000 while none was).
int s_highestInstanceId = 99999;

void Erase(std::vector<CInstance*>& list, CInstance* inst) {
    list.erase(std::remove(list.begin(), list.end(), inst), list.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// Instances
// ---------------------------------------------------------------------------

CInstance::CInstance(double x, double y, int id, int objectIndex, bool addToObject)
    : VXObjectBase(0, VALUE_UNSET),
      m_InstFlags(VX_INSTANCE_FLAG_ACTIVE),
      m_ID(id),
      m_ObjectIndex(objectIndex),
      m_pObject(gamedata::Object_Data(objectIndex)),
      m_x(x),
      m_y(y),
      m_handled{&m_handled, &m_handled, nullptr, this},
      m_pNextActive(nullptr) {
    m_kind = OBJECT_KIND_INSTANCE;
    m_pClass = "instance";
    RegisterNew();
    // The game keeps its instances alive, not script variables.
    AddGlobalObject(this);
    IdLookup()[id] = this;
    s_highestInstanceId = std::max(s_highestInstanceId, id);
    if (addToObject && m_pObject) m_pObject->AddInstance(this);
    if (Run_Room) Run_Room->AddActive(this);
}

CInstance::~CInstance() {
    RemoveGlobalObject(this);
    auto it = IdLookup().find(m_ID);
    if (it != IdLookup().end() && it->second == this) IdLookup().erase(it);
    for (CObjectKV* obj : gamedata::g_ObjectSlots)
        if (obj) obj->RemoveInstance(this);
    if (Run_Room) Run_Room->RemoveActive(this);
    Erase(g_InstanceChangeArray, this);
    Erase(g_InstanceActivateDeactive, this);
    // Off the handled container, should it still be on it.
    if (m_handled.m_pList) {
        m_handled.m_pPrev->m_pNext = m_handled.m_pNext;
        m_handled.m_pNext->m_pPrev = m_handled.m_pPrev;
    }
}

CInstance* CInstance::Find(int id) {
    if (id < 0) return nullptr;
    auto it = IdLookup().find(id);
    return it == IdLookup().end() ? nullptr : it->second;
}

void Instance_StandIn_DeleteAll() {
    std::vector<CInstance*> all;
    for (auto& entry : IdLookup()) all.push_back(entry.second);
    for (CInstance* inst : all) delete inst;
}

// ---------------------------------------------------------------------------
// The running room
// ---------------------------------------------------------------------------

void CRoom::AddActive(CInstance* inst) {
    inst->m_pNextActive = nullptr;
    if (m_pLastActive)
        m_pLastActive->m_pNextActive = inst;
    else
        m_pFirstActive = inst;
    m_pLastActive = inst;
}

void CRoom::RemoveActive(CInstance* inst) {
    CInstance* prev = nullptr;
    for (CInstance* i = m_pFirstActive; i; prev = i, i = i->m_pNextActive) {
        if (i != inst) continue;
        if (prev)
            prev->m_pNextActive = i->m_pNextActive;
        else
            m_pFirstActive = i->m_pNextActive;
        if (m_pLastActive == i) m_pLastActive = prev;
        i->m_pNextActive = nullptr;
        return;
    }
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
    CObjectKV* object = inst ? gamedata::Object_Data(inst->m_ObjectIndex) : nullptr;
    return object ? object->m_pName : nullptr;
}

int64_t InstanceId(VXObjectBase* obj) {
    CInstance* inst = AsInstance(obj);
    return inst ? inst->m_ID : 0;
}

uint32_t InstanceFlags(VXObjectBase* obj) {
    CInstance* inst = AsInstance(obj);
    return inst ? inst->m_InstFlags : 0;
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
