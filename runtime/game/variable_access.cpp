#include "runtime/game/variable_access.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/game/builtin_variables.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/global_variables.h"
#include "runtime/game/instance.h"
#include "runtime/game/object_iterator.h"
#include "runtime/game/running_room.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"

bool g_enableManagedObjects = false;
int g_nManagedObjectGuard = 0;
const char* g_managedObjectGuardError = "No error";
bool g_fInstanceNotFound = false;

namespace {

constexpr int kLastBuiltinId = 9999;
constexpr uint32_t kInactiveFlags = 0x100003;    // VA3
constexpr uint32_t kSkippedById = 0x100001;      // VA3
constexpr uint32_t kManagedInstance = 0x200000;  // instance of a managed object

// ---------------------------------------------------------------------------
// The built-in variable table
// ---------------------------------------------------------------------------

bool BuiltinGet(VXObjectBase* object, int id, int index, RValue* out) {
    return Variable_GetBuiltIn_Direct(AsCInstance(object), id, index, out);
}

bool BuiltinSet(VXObjectBase* object, int id, int index, RValue* value) {
    return Variable_SetBuiltIn_Direct(AsCInstance(object), id, index, value);
}

bool BuiltinRegistered(int id) { return id >= 0 && id < builtin_numb && builtin_variables[id].f_getroutine != nullptr; }

bool BuiltinWritable(int id) { return BuiltinRegistered(id) && builtin_variables[id].f_setroutine != nullptr; }

// ---------------------------------------------------------------------------
// Instances
// ---------------------------------------------------------------------------

CInstance* AsInstance(VXObjectBase* object) {
    return object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

bool IsActive(const CInstance* inst) { return (inst->m_Instflags & kInactiveFlags) == 0; }

// The instance with that id unless it is marked or its destroy is deferred.
CInstance* FindById(int id) {
    CInstance* inst = CInstance::Find(id);
    return inst != nullptr && (inst->m_Instflags & kSkippedById) == 0 ? inst : nullptr;
}

// Whether the instance's object is objectIndex or one of its descendants.
bool OfObject(const CInstance* inst, int objectIndex) {
    if (inst->i_objectindex == objectIndex) return true;
    const CObjectKV* object = gamedata::Object_Data(inst->i_objectindex);
    return object != nullptr && object->IsDecendentOf(objectIndex);
}

CInstance* FirstActive(const std::vector<CInstance*>& list) {
    for (CInstance* inst : list)
        if (IsActive(inst)) return inst;
    return nullptr;
}

CInstance* FirstActiveOf(const std::vector<CInstance*>& list, int objectIndex) {
    for (CInstance* inst : list)
        if (IsActive(inst) && OfObject(inst, objectIndex)) return inst;
    return nullptr;
}

CInstance* FirstActiveInRoom() {
    if (g_pRunRoom == nullptr) return nullptr;
    for (CInstance* inst = g_pRunRoom->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNextActive)
        if (IsActive(inst)) return inst;
    return nullptr;
}

// The instance a read by object index uses: the first active one of the
// object and its descendants, else of the pending object changes, else of
// the pending activations.
CInstance* FirstInstanceOf(int objectIndex) {
    const CObjectKV* object = gamedata::Object_Data(objectIndex);
    CInstance* inst = object != nullptr ? FirstActive(object->m_InstancesRecursive) : nullptr;
    if (inst == nullptr) inst = FirstActiveOf(g_InstanceChangeArray, objectIndex);
    if (inst == nullptr) inst = FirstActiveOf(g_InstanceActivateDeactive, objectIndex);
    return inst;
}

// The common case of FirstInstanceOf without a call: the object's first
// listed instance, when it is active; else null.
inline CInstance* FirstListedActive(int objectIndex) {
    const CObjectKV* object = gamedata::Object_Data(objectIndex);
    if (object == nullptr || object->m_InstancesRecursive.empty()) return nullptr;
    CInstance* first = object->m_InstancesRecursive.front();
    return IsActive(first) ? first : nullptr;
}

// The active instances a write selects, gathered before any write runs
// (a setter may create or destroy instances). Sets *met when an instance of
// the object was seen at all, active or not.
std::vector<CInstance*> WriteTargets(int target, bool withActivations, bool* met) {
    std::vector<CInstance*> out;
    *met = false;
    if (target == -3) {
        if (g_pRunRoom != nullptr)
            for (CInstance* inst = g_pRunRoom->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNextActive)
                if (IsActive(inst)) out.push_back(inst);
        *met = !out.empty();
    } else if (target >= 100000) {
        if (CInstance* inst = FindById(target)) out.push_back(inst);
        *met = !out.empty();
    } else if (target >= 0) {
        if (const CObjectKV* object = gamedata::Object_Data(target)) {
            for (CInstance* inst : object->m_InstancesRecursive) {
                *met = true;
                if (IsActive(inst)) out.push_back(inst);
            }
        }
        auto pending = [&](const std::vector<CInstance*>& list) {
            for (CInstance* inst : list) {
                if (!OfObject(inst, target)) continue;
                *met = true;
                if (IsActive(inst)) out.push_back(inst);
            }
        };
        pending(g_InstanceChangeArray);
        if (withActivations) pending(g_InstanceActivateDeactive);
    }
    return out;
}

int InstanceIdOf(VXObjectBase* object) {
    const CInstance* inst = AsInstance(object);
    return inst != nullptr ? inst->i_id : 0;
}

const char* ObjectNameOrNull(int objectIndex) {
    const CObjectKV* object = gamedata::Object_Data(objectIndex);
    return object != nullptr && object->m_pName != nullptr ? object->m_pName : "(null)";
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

bool HoldsProperty(const RValue* cell) {
    return (cell->kind & KIND_MASK) == VALUE_OBJECT && cell->pObj != nullptr &&
           cell->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

// VA5: false (after the error) when the write must not happen.
bool ManagedWriteAllowed(CInstance* inst, int id, const RValue* value) {
    const CObjectKV* object = inst->m_pObject;
    if (object == nullptr || (object->m_Flags & gamedata::OBJECT_FLAG_MANAGED) == 0) return true;
    const char* objectName = object->m_pName != nullptr ? object->m_pName : "";
    if (g_nManagedObjectGuard > 0) {
        VXError("Writing to variable '%s' in managed object '%s' which is read-only. %s",
                Code_Variable_Find_Name(-1, id), objectName, g_managedObjectGuardError);
        return false;
    }
    if ((value->kind & KIND_MASK) == VALUE_REF && value->v32 >= 0) {
        const CInstance* referenced = CInstance::Find(value->v32);
        if (referenced != nullptr && (referenced->m_Instflags & kManagedInstance) == 0) {
            VXError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                    gamedata::Object_Name(referenced->i_objectindex), Code_Variable_Find_Name(-1, id), objectName);
            return false;
        }
    }
    return true;
}

void SetUnset(RValue* result) {
    FREE_RValue(result);
    result->kind = VALUE_UNSET;
}

// The error of a read that found nothing (the index, not-found or plain text).
void ReportReadFailure(int shown, int id, int index, const char* otherwise) {
    if (g_fIndexOutOfRange)
        VXError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_nIndexOutOfRange1, g_nMaxIndexRange1, shown,
                id, id, index);
    else if (g_fInstanceNotFound)
        VXError("Unable to find any instance for object index '%d' name '%s'", shown, gamedata::Object_Name(shown));
    else
        VXError("%s", otherwise);
}

}  // namespace

// ---------------------------------------------------------------------------
// On one object
// ---------------------------------------------------------------------------

void Variable_MakeArrayCell(VXObjectBase* holder, RValue* cell) {
    const uint32_t attrs = (cell->kind & KIND_MASK) == VALUE_UNSET ? PROPERTY_ATTRS_ALL : cell->flags;
    FREE_RValue(cell);
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    array->m_Owner = g_CurrentArrayOwner;
    cell->pRefArray = array;
    cell->kind = VALUE_ARRAY;
    cell->flags = attrs;
    DeterminePotentialRoot(holder, ArrayProxyObject(array->m_pProxy));
}

bool Variable_ReadCell(VXObjectBase* object, VXObjectBase* holder, RValue* cell, int index, RValue* result,
                       bool prepareArray, bool partOfSet) {
    VXObjectBase* previous = g_pGetRValueContainer;
    g_pGetRValueContainer = holder;
    const bool read = GET_RValue(result, cell, object, index, prepareArray, partOfSet);
    g_pGetRValueContainer = previous;
    return read;
}

bool Variable_WriteCell(VXObjectBase* object, int id, int index, RValue* value) {
    VXWriteContext container(object);
    RValue* cell = object->InternalReadVXVar(id);
    if (cell == nullptr && object->m_pPrototype != nullptr) {
        RValue* inherited = object->m_pPrototype->InternalReadVXVar(id);
        if (inherited != nullptr && HoldsProperty(inherited)) {
            SET_RValue(inherited, value, object, index);
            return true;
        }
    }
    const uint32_t attrs =
        cell != nullptr && (cell->kind & KIND_MASK) != VALUE_UNSET ? cell->flags : PROPERTY_ATTRS_ALL;
    if (cell == nullptr) cell = object->InternalGetVXVar(id);
    // An id no variable word can name has no cell (see name_tables.h).
    if (cell == nullptr) return false;
    SET_RValue(cell, value, object, index);
    if (!HoldsProperty(cell)) cell->flags = attrs;
    return true;
}

bool Variable_GetValue_Direct(VXObjectBase* object, int id, int index, RValue* result, bool prepareArray,
                              bool partOfSet) {
    if (object == nullptr || id < 0) {
        SetUnset(result);
        return false;
    }
    if (id <= kLastBuiltinId && id < g_nStartGlobalVariables && object->m_kind == OBJECT_KIND_INSTANCE)
        return BuiltinGet(object, id, index, result);
    VXObjectBase* holder = object;
    RValue* cell = object->InternalReadVXVar(id);
    if (cell == nullptr) {  // VA2
        VXObjectBase* next = object->m_pPrototype;
        if (next == nullptr && g_ObjectModelServices.currentCodeStatic != nullptr)
            next = g_ObjectModelServices.currentCodeStatic();
        for (; next != nullptr && cell == nullptr; next = next->m_pPrototype) {
            cell = next->InternalReadVXVar(id);
            holder = next;
        }
    }
    if (cell == nullptr) {
        if (!prepareArray) {
            SetUnset(result);
            return false;
        }
        holder = object;
        cell = object->InternalGetVXVar(id);
        Variable_MakeArrayCell(object, cell);
    }
    return Variable_ReadCell(object, holder, cell, index, result, prepareArray, partOfSet);
}

bool Variable_SetValue_Direct(VXObjectBase* object, int id, int index, RValue* value) {
    if (object == nullptr || id < 0) return false;
    CInstance* inst = AsInstance(object);
    if (inst != nullptr) {
        if (g_enableManagedObjects && !ManagedWriteAllowed(inst, id, value)) return true;
        if (id <= kLastBuiltinId) {
            const bool perInstance = id < g_nStartGlobalVariables;
            // VA4: a registered global built-in without a setter is refused
            // as well (argument_count), a writable one is an ordinary cell.
            if (perInstance || (BuiltinRegistered(id) && !BuiltinWritable(id))) {
                if (BuiltinWritable(id)) return BuiltinSet(object, id, index, value);
                VXError("unable to set built in variable %s\n", Code_Variable_Find_Name(-1, id));
                return false;
            }
        }
    }
    return Variable_WriteCell(object, id, index, value);
}

// ---------------------------------------------------------------------------
// By target number
// ---------------------------------------------------------------------------

bool Variable_GetValue_OBJTYPE(int objectIndex, int id, int index, RValue* result, bool prepareArray, bool partOfSet) {
    CInstance* inst = FirstInstanceOf(objectIndex);
    if (inst == nullptr) {
        g_fInstanceNotFound = true;
        return false;
    }
    return Variable_GetValue_Direct(inst, id, index, result, prepareArray, partOfSet);
}

namespace {

[[gnu::noinline]] bool GetValueByTarget(int target, int id, int index, RValue* result, bool prepareArray,
                                        bool partOfSet) {
    CInstance* inst = nullptr;
    if (target >= 0 && target < 100000)
        inst = FirstInstanceOf(target);
    else if (target == -3)
        inst = FirstActiveInRoom();
    else if (target >= 100000)
        inst = FindById(target);
    if (inst != nullptr) return Variable_GetValue_Direct(inst, id, index, result, prepareArray, partOfSet);
    g_fInstanceNotFound = true;
    return false;
}

}  // namespace

bool Variable_GetValue(int target, int id, int index, RValue* result, bool prepareArray, bool partOfSet) {
    g_fInstanceNotFound = false;
    // An object whose first listed instance is active: no further call.
    if (target >= 0 && target < 100000)
        if (CInstance* first = FirstListedActive(target))
            return Variable_GetValue_Direct(first, id, index, result, prepareArray, partOfSet);
    return GetValueByTarget(target, id, index, result, prepareArray, partOfSet);
}

bool VXKVL_Variable_GetValue(int target, int id, int index, RValue* result, VXObjectBase* self) {
    g_fInstanceNotFound = false;
    g_fIndexOutOfRange = false;
    if (target >= 100000) {
        CInstance* inst = FindById(target);
        // An instance that is gone reads as nothing at all, without error.
        if (inst == nullptr) return true;
        if (Variable_GetValue_Direct(inst, id, index, result)) return true;
    } else if (target == -5) {
        if (g_pGlobal != nullptr && Variable_GetValue_Direct(g_pGlobal, id, index, result)) return true;
    } else if (target == -4) {
        FREE_RValue(result);
        return true;
    } else if (target == -3) {
        if (g_pRunRoom == nullptr) return false;
        if (CInstance* inst = FirstActiveInRoom()) return Variable_GetValue_Direct(inst, id, index, result);
    } else if (target >= 0) {
        if (Variable_GetValue_OBJTYPE(target, id, index, result)) return true;
    }
    const int shown = target == -1 && AsInstance(self) != nullptr ? InstanceIdOf(self) : target;
    char text[96];
    std::snprintf(text, sizeof text, "Variable Get %d (%d, %d)", shown, id, index);
    ReportReadFailure(target, id, index, text);
    return false;
}

bool VXKVL_Variable_GetValue(const RValue& target, int id, int index, RValue* result) {
    if ((target.kind & KIND_MASK) != VALUE_OBJECT)
        return VXKVL_Variable_GetValue(INT32_RValue(&target), id, index, result);
    VXObjectBase* object = target.pObj;
    g_fInstanceNotFound = false;
    g_fIndexOutOfRange = false;
    if (Variable_GetValue_Direct(object, id, index, result)) return true;
    const CInstance* inst = AsInstance(object);
    const int shown = inst != nullptr ? inst->i_objectindex : -1;
    char text[160];
    std::snprintf(text, sizeof text, "Unable to get variable %s from object %p\n", Code_Variable_Find_Name(shown, id),
                  static_cast<void*>(object));
    ReportReadFailure(shown, id, index, text);
    return false;
}

void VXKVL_ErrCheck_Variable_GetValue(const RValue& target, int id, int index, RValue* result, VXObjectBase* self,
                                      VXObjectBase* other) {
    switch (target.kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        int n = INT32_RValue(&target);
        // Self and other that are not instances (structs) are read as objects.
        VXObjectBase* named = n == -1 ? self : n == -2 ? other : nullptr;
        if (named != nullptr && AsInstance(named) == nullptr) {
            Variable_GetValue_Direct(named, id, index, result);
            return;
        }
        if (named != nullptr) n = InstanceIdOf(named);
        VXKVL_Variable_GetValue(n, id, index, result, self);
        return;
    }
    case VALUE_OBJECT:
        Variable_GetValue_Direct(target.pObj, id, index, result);
        return;
    default:
        return;
    }
}

bool VXKVL_Variable_SetValue(int target, int id, int index, RValue* value) {
    if (target < 0 && target != -3) return false;
    bool met = false;
    for (CInstance* inst : WriteTargets(target, false, &met)) Variable_WriteCell(inst, id, index, value);
    return true;
}

bool VXKVL_Variable_SetValue(const RValue& target, int id, int index, RValue* value) {
    if ((target.kind & KIND_MASK) == VALUE_OBJECT) return Variable_SetValue_Direct(target.pObj, id, index, value);
    return VXKVL_Variable_SetValue(INT32_RValue(&target), id, index, value);
}

bool Variable_SetValue(int target, int id, int index, RValue* value) {
    if (target < 0 && target != -3) return false;
    bool met = false;
    bool result = false;
    for (CInstance* inst : WriteTargets(target, true, &met)) result = Variable_SetValue_Direct(inst, id, index, value);
    if (met) return result;
    if (target >= 0 && target < 100000)
        VXError("Unable to find any instance for object index '%d' name '%s'", target, ObjectNameOrNull(target));
    else
        VXError("Unable to find any instance for object index '%d'", target);
    return false;
}

bool Variable_SetValue(const RValue& target, int id, int index, RValue* value) {
    switch (target.kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        return Variable_SetValue(INT32_RValue(&target), id, index, value);
    case VALUE_OBJECT:
        return Variable_SetValue_Direct(target.pObj, id, index, value);
    default:
        return false;
    }
}

CInstance* VXKVL_FindInstance(int target) {
    CInstance* found = nullptr;
    const CObjectKV* object = target >= 0 && target < 100000 ? gamedata::Object_Data(target) : nullptr;
    if (object != nullptr && (found = FirstActive(object->m_InstancesRecursive)) != nullptr) {
        if (CInstance* changing = FirstActiveOf(g_InstanceChangeArray, target)) found = changing;
        if (CInstance* activating = FirstActiveOf(g_InstanceActivateDeactive, target)) found = activating;
    }
    if (found == nullptr && target >= 0) found = CInstance::Find(target);
    if (found == nullptr)
        VXError("Unable to find any instance for object index '%d' name '%s'", target, ObjectNameOrNull(target));
    return found;
}

const char* Variable_GetObjectName(VXObjectBase* self, VXObjectBase* other, int target, int id) {
    if (target == -6 || target == -8) {
        if (Variable_Global_Declared(id))
            target = -5;
        else
            target = id >= 10000 || id < g_nStartGlobalVariables ? -1 : -5;
    }
    gamedata::WithObjIterator it(target, self, other, false);
    VXObjectBase* object = *it;
    const char* name = nullptr;
    if (object != nullptr) {
        if (object->m_kind == OBJECT_KIND_SCRIPTREF) return "function";
        if (object->m_kind == OBJECT_KIND_ACCESSOR) return "accessor";
        if (const CInstance* inst = AsInstance(object)) {
            name = inst->m_pObject != nullptr ? inst->m_pObject->m_pName : nullptr;
        } else if ((name = object->m_pClass) != nullptr) {
            if (std::strncmp(name, "kvl_Script_", 11) == 0) name += 11;
            if (std::strncmp(name, "___struct___", 12) == 0) name = "struct";
        }
    }
    if (name == nullptr) {
        g_fInstanceNotFound = true;
        return "<unknown_object>";
    }
    return name;
}

// ---------------------------------------------------------------------------
// Wiring
// ---------------------------------------------------------------------------

void InstallVariableAccessServices() {
    g_GameServices.variableGetDirect = Variable_GetValue_Direct;
    g_GameServices.variableSetDirect = Variable_SetValue_Direct;
    g_GameServices.globalSetVar = Variable_Global_SetVar;
}
