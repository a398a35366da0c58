// Shared prototypes of engine-object proxies and their text form.
#include "runtime/script/object/shared_prototype.h"

#include <algorithm>
#include <vector>

#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

void AddGlobalObject(VXObjectBase* obj);

namespace {

// Every slot that has held a shared prototype: the prototypes are the
// game's objects, freed when it ends, so each slot is emptied then.
std::vector<VXObjectBase**>& SharedPrototypeSlots() {
    static std::vector<VXObjectBase**> s_slots;
    return s_slots;
}

}  // namespace

void JS_ForgetSharedPrototypes() {
    for (VXObjectBase** slot : SharedPrototypeSlots()) *slot = nullptr;
}

void JS_SharedPrototypeObjectConstructor(VXObjectBase* object, VXObjectBase** sharedPrototype, const char* className,
                                         const char* prototypeClassName, const PropListEntry* list, int count) {
    object->m_pClass = className;
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    object->m_getOwnProperty = JS_DefaultGetOwnProperty;
    object->m_deleteProperty = JS_DeleteProperty;
    object->m_defineOwnProperty = JS_DefineOwnProperty_Internal;
    if (sharedPrototype == nullptr) return;
    if (*sharedPrototype == nullptr) {
        if (g_VXJSStandardBuiltInObjectPrototype == nullptr) Create_StandardBuiltInObjectPrototype();
        VXObjectBase* proto = JS_NewPrototypeObject(prototypeClassName, g_VXJSStandardBuiltInObjectPrototype);
        for (int i = 0; i < count; ++i) proto->SetProperty(list[i].name, true, list[i].getter, list[i].setter, 0);
        AddGlobalObject(proto);
        *sharedPrototype = proto;
        std::vector<VXObjectBase**>& slots = SharedPrototypeSlots();
        if (std::find(slots.begin(), slots.end(), sharedPrototype) == slots.end()) slots.push_back(sharedPrototype);
    }
    object->m_pPrototype = *sharedPrototype;
    DeterminePotentialRoot(object, *sharedPrototype);
}

// Text form: "{ " then, for self and each prototype in turn, its set
// variables as "name : value" separated by ", ", each link to the next
// prototype adding ", " (also before a prototype without variables), then
// " }". Values are read with self as the object printed, so property getters
// run for it.
void F_Shared_prototype_toString(RValue& result, CInstance* selfInstance, CInstance*, int, RValue*) {
    VXObjectBase* self = AsObject(selfInstance);
    VXStrBuilder out;
    out << "{ ";
    for (VXObjectBase* obj = self; obj != nullptr; obj = obj->m_pPrototype) {
        if (StructVarsMap* map = obj->m_vxvarsMap) {
            bool first = true;
            // Getters may add variables: re-read the table at every step.
            for (int i = 0; i < map->Capacity(); ++i) {
                const StructVarsMap::Entry& e = map->Entries()[i];
                if (e.m_hash == 0) continue;
                RValue* cell = e.m_pValue;
                if ((cell->kind & KIND_MASK) == VALUE_UNSET) continue;
                if (!first) out << ", ";
                first = false;
                if (const char* name = Code_Variable_Find_Name(-1, e.m_key)) out << name;
                out << " : ";
                if ((cell->kind & KIND_MASK) == VALUE_UNDEFINED) {
                    out << "undefined";
                } else if (cell->kind == VALUE_OBJECT && STRING_HasBeenVisited(cell->pObj)) {
                    out << "\"Warning: recursive struct found\"";
                } else {
                    RValue temp;
                    SetUndefined(&temp);
                    GET_RValue(&temp, cell, self, ARRAY_INDEX_NO_INDEX);
                    out << temp;
                    FREE_RValue(&temp);
                }
            }
        }
        if (VXObjectBase* proto = obj->m_pPrototype) {
            proto->m_copyMark = obj->m_copyMark;
            out << ", ";
        }
    }
    out << " }";
    FREE_RValue(&result);
    VXSetString(&result, out.take());
    result.flags = 0;
}
