// Struct to JSON: the variables of a script object as a json-c object.
#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/core/seams.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

json_object* (*g_pEncodeValue)(const char* name, const RValue* value) = nullptr;
KV_SEAM_POINTER(g_pEncodeValue);

namespace {

// The JSON layer's converter, which start-up installs; without it the
// members are null.
json_object* EncodeNamedValue(const char* name, const RValue* value) {
    return g_pEncodeValue != nullptr ? g_pEncodeValue(name, value) : nullptr;
}

}  // namespace

json_object* EncodeValue(const RValue* value) { return EncodeNamedValue(nullptr, value); }

void ForEachEncodedVariable(VXObjectBase* obj, const std::function<void(const char*, const RValue*)>& visit) {
    if (obj == nullptr) return;
    const bool ownOnly = obj->m_kind == OBJECT_KIND_STRUCT || obj->m_kind == OBJECT_KIND_INSTANCE;
    std::vector<const char*> seen;  // names given so far, when prototypes add more
    const bool alreadyUnwinding = g_fDoExceptionUnwind;
    for (VXObjectBase* cur = obj; cur != nullptr; cur = cur->m_pPrototype) {
        if (StructVarsMap* map = cur->m_vxvarsMap) {
            for (int i = 0; i < map->Capacity(); ++i) {
                const StructVarsMap::Entry& e = map->Entries()[i];
                if (e.m_hash == 0 || e.m_key == g_staticSlotIndex) continue;
                if ((e.m_pValue->kind & KIND_MASK) == VALUE_UNSET) continue;
                const char* name = Code_Variable_Find_Name(-1, e.m_key);
                if (!ownOnly) {
                    // A nearer object's name wins.
                    const auto same = [name](const char* n) { return std::strcmp(n, name) == 0; };
                    if (std::find_if(seen.begin(), seen.end(), same) != seen.end()) continue;
                    seen.push_back(name);
                }
                RValue member;
                SetUndefined(&member);
                try {
                    // A property getter may throw a script exception.
                    GET_RValue(&member, e.m_pValue, obj, ARRAY_INDEX_NO_INDEX);
                    visit(name, &member);
                } catch (...) {
                    FREE_RValue(&member);
                    throw;
                }
                FREE_RValue(&member);
                // A script exception thrown by the visit stops the walk.
                if (g_fDoExceptionUnwind && !alreadyUnwinding) return;
            }
        }
        if (ownOnly) break;
    }
}

json_object* EncodeObject(VXObjectBase* obj) {
    json_object* out = json_object_new_object();
    try {
        ForEachEncodedVariable(obj, [out](const char* name, const RValue* member) {
            json_object_object_add(out, name, EncodeNamedValue(name, member));
        });
    } catch (...) {
        json_object_put(out);
        throw;
    }
    return out;
}
