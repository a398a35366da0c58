// The text form of a struct: the inherited "toString" of every struct, and
// the conversion hook through which the value-to-text conversion reaches a
// struct's "toString".
#include <cstring>

#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

namespace {

bool IsInternalName(const char* name) { return name != nullptr && name[0] == '@' && name[1] == '@'; }

// Appends " name : value" for one cell; strings quoted when `quote` is set.
void AppendEntry(VXStrBuilder& out, VXObjectBase* self, const char* name, RValue* cell, bool quote) {
    out << name << " : ";
    if ((cell->kind & KIND_MASK) == VALUE_UNDEFINED) {
        out << "undefined";
        return;
    }
    if (cell->kind == VALUE_OBJECT && cell->pObj != nullptr && cell->pObj->m_kind != OBJECT_KIND_PROPERTY &&
        STRING_HasBeenVisited(cell->pObj)) {
        out << "\"Warning: recursive struct found\"";
        return;
    }
    RValue value;
    SetUndefined(&value);
    GET_RValue(&value, cell, self, ARRAY_INDEX_NO_INDEX);
    struct Release {
        RValue* v;
        ~Release() { FREE_RValue(v); }
    } release{&value};
    if (quote) ++g_incQuotesSTRING_RValue;
    struct Unquote {
        bool on;
        ~Unquote() {
            if (on) --g_incQuotesSTRING_RValue;
        }
    } unquote{quote};
    out << value;
}

}  // namespace

void F_KVL_Object_prototype_toString(RValue& result, CInstance* selfInstance, CInstance*, int, RValue*) {
    VXObjectBase* self = AsObject(selfInstance);
    VXStrBuilder out;
    out << "{ ";
    if (self != nullptr) {
        bool first = true;
        if (StructVarsMap* map = self->m_vxvarsMap) {
            // Entries may be added while getters run: walk by index and
            // re-read the table each time.
            for (int i = 0; i < map->Capacity(); ++i) {
                const StructVarsMap::Entry& e = map->Entries()[i];
                if (e.m_hash == 0 || e.m_key == g_staticSlotIndex) continue;
                if ((e.m_pValue->kind & KIND_MASK) == VALUE_UNSET) continue;
                const char* name = Code_Variable_Find_Name(-1, e.m_key);
                if (IsInternalName(name)) continue;
                if (!first) out << ", ";
                first = false;
                AppendEntry(out, self, name, e.m_pValue, true);
            }
        }
        for (VXObjectBase* proto = self->m_pPrototype; proto != nullptr; proto = proto->m_pPrototype) {
            StructVarsMap* map = proto->m_vxvarsMap;
            if (map == nullptr) continue;
            for (int i = 0; i < map->Capacity(); ++i) {
                const StructVarsMap::Entry& e = map->Entries()[i];
                if (e.m_hash == 0) continue;
                RValue* cell = e.m_pValue;
                if (cell->kind != VALUE_OBJECT || cell->pObj == nullptr || cell->pObj->m_kind != OBJECT_KIND_PROPERTY)
                    continue;
                const char* name = Code_Variable_Find_Name(-1, e.m_key);
                if (IsInternalName(name)) continue;
                if (!first) out << ", ";
                first = false;
                AppendEntry(out, self, name, cell, false);
            }
        }
    }
    out << " }";
    FREE_RValue(&result);
    VXSetString(&result, out.take());
    result.flags = 0;
}

// The "toString" of an object for the value-to-text conversion: the member
// read along the chain and called with the object as self and other.
bool JS_CallToString(VXObjectBase* obj, RValue* result) {
    RValue method;
    SetUndefined(&method);
    if (F_JS_Object_Get(obj, &method, "toString") != 0) {
        FREE_RValue(&method);
        return false;
    }
    const bool callable =
        method.kind == VALUE_OBJECT && method.pObj != nullptr && method.pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    bool called = false;
    if (callable) called = Call_RValue(obj, result, &method, 0, nullptr) == 0;
    FREE_RValue(&method);
    return called;
}
