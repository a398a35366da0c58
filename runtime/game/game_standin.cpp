// The collision upkeep's entry points (see game_standin.h).
#include "runtime/game/game_standin.h"

#include "runtime/core/seams.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/game/object_iterator.h"
#include "runtime/game/running_room.h"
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

// The log is updated before each service is consulted, so calls count whether or not a service is
// installed. Its lastInstance is a borrowed pointer that may outlive the instance, so it is fit
// for comparing, not for following.
SCollisionStandInLog g_CollisionStandIn;
SCollisionServices g_CollisionServices;
SPhysicsInstanceServices g_PhysicsInstanceServices;
KV_SEAM(g_PhysicsInstanceServices, createBody, deleteBody, get, set);
KV_SEAM(g_CollisionServices, markDirty, remove, update);
bool g_fast_collision_add_all_objects = false;

// ---------------------------------------------------------------------------
// The collision trees
// ---------------------------------------------------------------------------

void CollisionMarkDirty(CInstance* inst) {
    ++g_CollisionStandIn.markDirty;
    g_CollisionStandIn.lastInstance = inst;
    // Without a service the request is only logged; no flag on the instance changes.
    if (g_CollisionServices.markDirty) g_CollisionServices.markDirty(inst);
}

void CollisionRemove(CInstance* inst) {
    ++g_CollisionStandIn.remove;
    g_CollisionStandIn.lastInstance = inst;
    // An installed service takes over the whole removal, including the flag. The fallback clears
    // the flag itself, so the instance does not go on claiming a place in a tree, and it needs a
    // non-null instance.
    if (g_CollisionServices.remove)
        g_CollisionServices.remove(inst);
    else
        inst->m_Instflags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
}

void CollisionUpdate(CInstance* inst, const SInstanceBBox& previous) {
    ++g_CollisionStandIn.update;
    g_CollisionStandIn.lastInstance = inst;
    // The box is copied, so the log stays valid after the caller's box changes.
    g_CollisionStandIn.lastPrevious = previous;
    if (g_CollisionServices.update) g_CollisionServices.update(inst, previous);
}

// ---------------------------------------------------------------------------
// The script layer's view of this layer
// ---------------------------------------------------------------------------

namespace {

CInstance* AsInstance(VXObjectBase* obj) {
    // The kind tag is what makes the downcast valid. Null and other kinds of object give null,
    // which the helpers below turn into their neutral answers.
    return obj && obj->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(obj) : nullptr;
}

const char* InstanceObjectName(VXObjectBase* obj) {
    CInstance* inst = AsInstance(obj);
    CObjectKV* object = inst ? inst->m_pObject : nullptr;
    // Hands out the object's own name pointer without copying it; null for a non-instance or an
    // instance without an object.
    return object ? object->m_pName : nullptr;
}

int64_t InstanceId(VXObjectBase* obj) {
    CInstance* inst = AsInstance(obj);
    // Zero is the answer for anything that is not an instance, so callers need no kind check of
    // their own.
    return inst ? inst->i_id : 0;
}

uint32_t InstanceFlags(VXObjectBase* obj) {
    CInstance* inst = AsInstance(obj);
    return inst ? inst->m_Instflags : 0;
}

void ForEachActiveInstance(void (*visit)(VXObjectBase*, void*), void* context) {
    // Without a running room there is nothing to visit, and the callback is not called.
    if (g_pRunRoom == nullptr) return;
    // The next link is read after the visit returns, so a callback must not free the instance it
    // is given or take it off the active list.
    for (CInstance* inst = g_pRunRoom->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNextActive)
        visit(inst, context);
}

::CScript* ScriptByNumber(int index) { return gamedata::Script_Data(index); }

::CScript* ScriptByFunction(PFUNC_KVL_SCRIPT fn) { return gamedata::Script_FindCallVXC(fn); }

}  // namespace

void InstallGameServices() {
    g_pSpriteMarkInstancesAsDirty = MarkInstancesAsDirty;
    g_GameServices.scriptData = ScriptByNumber;
    // The count includes empty slots, so scriptData can return null for a number below it.
    g_GameServices.scriptCount = gamedata::Script_Number;
    g_GameServices.scriptFindCallVXC = ScriptByFunction;
    g_GameServices.instanceFlags = InstanceFlags;
    g_GameServices.instanceObjectName = InstanceObjectName;
    g_GameServices.forEachActiveInstance = ForEachActiveInstance;
    g_GameServices.withBegin = VXKVL_NewWithIterator;
    g_GameServices.withNext = VXKVL_WithIteratorNext;
    g_GameServices.withEnd = VXKVL_DeleteWithIterator;
    // Uses the search that also strips compiled prefixes, so "kvl_Script_foo" resolves to the data
    // file's "foo" when the full name is absent.
    g_FunctionServices.scriptFind = gamedata::Script_FindCodeName;
    g_ConversionServices.instanceId = InstanceId;
}

// ---------------------------------------------------------------------------
// Loading and ending the game
// ---------------------------------------------------------------------------

void EndGame_StandIn() {
    // FINALIZE_Runner_Form calls this only while g_pGlobal is set. It is null by the end, so
    // finalizing again without a new load skips these steps.
    FINALIZE_Instance_Class();
    g_InstanceChangeArray.clear();
    g_InstanceActivateDeactive.clear();
    g_InstanceChangeDepth.clear();
    gamedata::FINALIZE_Object_Lists();
    gamedata::FINALIZE_Object_Main();
    // From here on the script count is 0 and script numbers resolve to null, also for dispose
    // methods run by the collections below.
    gamedata::Script_Free();
    VXKVL_ResetStaticObjectCache();
    // Every object goes while the code and the name tables still exist (a
    // dispose method may run); then the free thread stops and the
    // generations start again for the next game.
    FreeAllObjects();
    for (int i = 0; i < 3; ++i) DoFullGC();  // a dispose method abandons a collection
    ResetMethodValues();
    // The free thread must have stopped before the collector's state is reset, so that it does not
    // work on lists being started afresh.
    EndGCThread();
    ResetGC();
    // With collection off nothing was freed: forget the world all the same.
    g_pGlobal = nullptr;
    g_pGCObjectContainer = nullptr;
    // Freed only after the collections, since a dispose method run by them may still need its code
    // entry.
    Code_FreeEntries();
    LLVM_Free();
    Code_Variable_Shutdown();
}
