/*
 * Implements the script built-ins that test, read, write, remove, list and clone the variables of
 * the global object, instances and structs, and that get or set statics. A typical call resolves
 * its target with ResolveTarget, turns the name into a number with VariableNumber, and passes both
 * to ReadVariable or WriteVariable, which pick the built-in table, the global setter or the game
 * layer. The from-hash forms receive that number directly. Setters and F_VariableGetHash allocate
 * a slot for a new name, while reads, tests and removals do not. The shared service tables may
 * have empty entries: a read then finds nothing and a write does nothing.
 */
#include "runtime/stdlib/variable_functions.h"

#include <algorithm>
#include <cstring>

#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/deep_copy.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value_cells.h"

namespace {

constexpr int kBuiltinLimit = 10000;  // built-in variable numbers lie below
// An instance with any of these bits set is passed over when ExistsVisit looks through the targets
// of an id.
constexpr uint32_t kDispatchSkipFlags = 0x100003;
// IsListedName compares slot names with this text; a match keeps the member out of name lists and
// counts.
const char* const kUnknownName = "<unknown variable>";

inline uint32_t Kind(const RValue* v) { return v->kind & KIND_MASK; }

// ---------------------------------------------------------------------------
// Targets and variable numbers
// ---------------------------------------------------------------------------

VXObjectBase* ResolveTarget(const RValue* arg, CInstance* self, CInstance* other) {
    // The object pointer is handed on even when null, so callers must test the answer. Other kinds
    // are read as an id and resolved in the context of self and other.
    if (Kind(arg) == VALUE_OBJECT) return arg->pObj;
    return VXKVL_GetObject(self, other, INT32_RValue(arg));
}

int BuiltinNumber(const char* name) {
    // A negative number means that the name is no built-in, or that no lookup service is
    // installed.
    return g_NameServices.builtinVariableFind != nullptr ? g_NameServices.builtinVariableFind(name) : -1;
}

bool IsBuiltin(int var) { return var >= 0 && var < kBuiltinLimit; }

// A built-in number, else the name's slot (allocated when `alloc`), else -1.
int VariableNumber(const char* name, bool alloc) {
    // Built-in names are tried first, so a script variable cannot take the number of a built-in
    // name. With `alloc` false an unknown name gives -1 and the slot table does not grow.
    const int builtin = BuiltinNumber(name);
    if (builtin >= 0) return builtin;
    return alloc ? Code_Variable_FindAlloc_Slot_From_Name(nullptr, name)
                 : Code_Variable_Find_Slot_From_Local_Name(name);
}

// Whether a built-in number goes straight to the built-in table: global
// built-ins, read and written through any instance or the global object.
// Per-instance built-ins and the cells of every other object go through the
// game layer's access by object.
bool ThroughBuiltinTable(VXObjectBase* obj, int var) {
    // With startGlobalVariables at 300, number 299 on an instance goes to the game layer and 300
    // to the table; on a struct both go to the game layer. Apart from the global object, obj is
    // dereferenced and must not be null.
    return IsBuiltin(var) && var >= g_ObjectModelServices.startGlobalVariables &&
           (obj == g_pGlobal || obj->m_kind == OBJECT_KIND_INSTANCE);
}

// Reads a variable of one object (built-in getter; own cell, then the
// prototype chain; property objects through their getter). False when
// nothing is found or the value is unset.
bool ReadVariable(VXObjectBase* obj, int var, RValue* out) {
    // The getter's answer is returned as it stands, without the unset test made below for the
    // other route. Callers therefore test the kind again.
    if (ThroughBuiltinTable(obj, var)) {
        return g_ObjectModelServices.builtinGet != nullptr &&
               g_ObjectModelServices.builtinGet(obj, var, ARRAY_INDEX_NO_INDEX, out);
    }
    if (g_GameServices.variableGetDirect == nullptr ||
        !g_GameServices.variableGetDirect(obj, var, ARRAY_INDEX_NO_INDEX, out, false, false))
        return false;
    // On false `out` may already have been written, here with an unset value, so callers reset it
    // to undefined.
    return Kind(out) != VALUE_UNSET;
}

// Writes a variable of one object (built-in setter, or its own cell). A new
// cell is an ordinary member (enumerable, configurable, writable); an
// existing one keeps its attributes.
void WriteVariable(VXObjectBase* obj, int var, RValue* value) {
    if (ThroughBuiltinTable(obj, var)) {
        // Without a setter the write is dropped; it must not fall through and create an ordinary
        // cell under a built-in number.
        if (g_ObjectModelServices.builtinSet != nullptr)
            g_ObjectModelServices.builtinSet(obj, var, ARRAY_INDEX_NO_INDEX, value);
        return;
    }
    // The global object has its own setter, which needs no object. Without it the write takes the
    // general route below.
    if (obj == g_pGlobal && g_GameServices.globalSetVar != nullptr) {
        g_GameServices.globalSetVar(var, ARRAY_INDEX_NO_INDEX, value);
        return;
    }
    if (g_GameServices.variableSetDirect != nullptr)
        g_GameServices.variableSetDirect(obj, var, ARRAY_INDEX_NO_INDEX, value);
}

void RemoveVariable(VXObjectBase* obj, int var) {
    // Accepts a null object and a negative number, and callers rely on that. Only the object's own
    // map is searched, so a member of the same name on a prototype stays and becomes visible after
    // the removal.
    if (obj == nullptr || var < 0 || obj->m_vxvarsMap == nullptr) return;
    RValue* cell = obj->m_vxvarsMap->Find(var);
    if (cell == nullptr) return;
    // The entry leaves the map before the cell is freed, so the map never points to freed memory.
    // The value's contents are released before the cell itself.
    obj->m_vxvarsMap->DeleteCheckKey(var);
    FREE_RValue(cell);
    FreeRValue(cell, nullptr);
}

bool ObjectHasVariable(VXObjectBase* obj, int var) {
    // DoVariableInstanceExists dereferences obj at once, so null has to be stopped here.
    if (obj == nullptr || var < 0) return false;
    return DoVariableInstanceExists(obj, var);
}

// Carries the variable number through the untyped context pointer that With_AnyTarget passes to
// ExistsVisit.
struct ExistsContext {
    int var;
};

bool ExistsVisit(VXObjectBase* target, void* context) {
    // False means that this target does not count. The flags matter only for targets found through
    // an id; an object passed directly goes to ObjectHasVariable without this test.
    if (target->m_kind == OBJECT_KIND_INSTANCE && g_GameServices.instanceFlags != nullptr &&
        (g_GameServices.instanceFlags(target) & kDispatchSkipFlags) != 0)
        return false;
    return ObjectHasVariable(target, static_cast<ExistsContext*>(context)->var);
}

// Existence on argument 0's target (an object, or any target of an id).
bool TargetHasVariable(const RValue* arg, CInstance* self, CInstance* other, int var) {
    if (var < 0) return false;
    if (Kind(arg) == VALUE_OBJECT) return ObjectHasVariable(arg->pObj, var);
    // The context lives on this stack frame, so it is valid only while With_AnyTarget runs.
    ExistsContext context{var};
    return With_AnyTarget(INT32_RValue(arg), AsObject(self), AsObject(other), ExistsVisit, &context);
}

bool IsListedName(int slot, const RValue* cell, const char** name) {
    // Unset cells and the slot for statics are hidden. In that case `name` is not written, so
    // callers may use it only after a true answer.
    if (Kind(cell) == VALUE_UNSET || slot == g_staticSlotIndex) return false;
    *name = Code_Variable_Find_Name(-1, slot);
    return std::strcmp(*name, kUnknownName) != 0;
}

// Checks a name for the setters; false (after the error) when refused.
bool CheckSetName(const char* name, const char* emptyMessage) {
    // The message is passed as an argument to "%s", so it is not read as a format string.
    if (name == nullptr || *name == '\0') {
        VXError("%s", emptyMessage);
        return false;
    }
    // Only a double sign is refused: "@x" passes and "@@x" does not. The second character can be
    // read because the first is not the terminator.
    if (name[0] == '@' && name[1] == '@') {
        VXError("illegal to use internal names (names that start with @@)");
        return false;
    }
    return true;
}

// Set pre / post: `post` answers the value held before, otherwise the new one.
void SetPrePost(RValue& result, CInstance* self, CInstance* other, RValue* args, bool post) {
    // If a member holds 5 and is set to 7, `post` answers 5 and the other form answers 7.
    VXObjectBase* target = ResolveTarget(&args[0], self, other);
    const char* name = VXGetString(args, 1);
    if (!CheckSetName(name, "illegal to use empty names")) return;
    // The name is checked first, so a bad name raises its error even when there is no target. A
    // missing target is ignored without an error.
    if (target == nullptr) return;
    const int var = VariableNumber(name, true);
    // An ordinary member of anything but the global object is changed in its cell directly.
    // Built-ins and globals have their own getters and setters and take the route further down.
    if (target != g_pGlobal && !IsBuiltin(var)) {
        // Must be balanced by the pop at the end of this branch, so no return may be added between
        // the two.
        PushContextStack(target);
        // The cell is used without a null test, so this call has to deliver one for a new name
        // too, with kind unset.
        RValue* cell = target->InternalGetVXVar(var);
        // The old value has to be copied out before the cell is overwritten below.
        if (post) COPY_RValue(&result, cell);
        const bool fresh = Kind(cell) == VALUE_UNSET;
        // The attributes are taken before the copy and put back after it, so an existing member
        // keeps its own whatever the copy does to the flags. A new member starts with all of them.
        const uint32_t attrs = fresh ? PROPERTY_ATTRS_ALL : cell->flags;
        COPY_RValue(cell, &args[2]);
        cell->flags = attrs;
        if (!post) COPY_RValue(&result, cell);
        PopContextStack(1);
        // The attributes belong to the member and not to the value handed back, so they are
        // cleared from the result.
        result.flags = 0;
        return;
    }
    if (post) {
        FREE_RValue(&result);
        // Read before the write below, or the old value would be lost. A variable that was not
        // found answers undefined.
        if (!ReadVariable(target, var, &result)) VXSetUndefined(&result);
    }
    WriteVariable(target, var, &args[2]);
    // Answers the argument and does not read the variable back, so anything a built-in setter
    // makes of the value does not show here.
    if (!post) COPY_RValue(&result, &args[2]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine entry points
// ---------------------------------------------------------------------------

bool DoVariableInstanceExists(VXObjectBase* obj, int var) {
    // An instance is asked through a full read, which also reaches its built-ins, so a getter may
    // run. The temporary value must be released afterwards.
    if (obj->m_kind == OBJECT_KIND_INSTANCE) {
        RValue value;
        SetUndefined(&value);
        const bool ok = ReadVariable(obj, var, &value);
        const bool set = ok && Kind(&value) != VALUE_UNSET;
        FREE_RValue(&value);
        return set;
    }
    for (VXObjectBase* o = obj; o != nullptr; o = o->m_pPrototype) {
        const RValue* cell = o->InternalReadVXVar(var);
        // The first cell found decides: an unset one answers false and hides a set member of the
        // same name further up the chain. For these objects only cells are looked at, and no value
        // is copied.
        if (cell != nullptr) return Kind(cell) != VALUE_UNSET;
    }
    return false;
}

void VXKVL_variable_struct_set(CInstance* self, CInstance* other, const RValue* target, const char* name,
                               RValue* value) {
    // The name is checked before the target is resolved, and a slot is allocated only once there
    // is a target to write to.
    if (!CheckSetName(name, "variable_struct_set: illegal to use empty names")) return;
    VXObjectBase* obj = ResolveTarget(target, self, other);
    if (obj == nullptr) return;
    WriteVariable(obj, VariableNumber(name, true), value);
}

void VXKVL_variable_struct_remove(CInstance* self, CInstance* other, const RValue* target, const char* name) {
    VXObjectBase* obj = ResolveTarget(target, self, other);
    if (obj == nullptr || name == nullptr) return;
    // An unknown name gives -1, which RemoveVariable ignores, so removing a name never seen does
    // not create a slot.
    RemoveVariable(obj, VariableNumber(name, false));
}

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int var = VariableNumber(VXGetString(args, 0), false);
    bool exists = false;
    if (var >= 0 && g_pGlobal != nullptr) {
        RValue value;
        SetUndefined(&value);
        // The value is read only to see whether it is there, then released. The kind is tested
        // again because the built-in route may report an unset value as found.
        exists = ReadVariable(g_pGlobal, var, &value) && Kind(&value) != VALUE_UNSET;
        FREE_RValue(&value);
    }
    VXSetBool(&result, exists);
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int var = VariableNumber(VXGetString(args, 0), false);
    FREE_RValue(&result);
    if (var < 0 || g_pGlobal == nullptr) return;
    // Built-ins below startGlobalVariables belong to single instances and have no value on the
    // global object. The read ends here without one, and F_VariableGlobalSet ignores such a write.
    if (IsBuiltin(var) && var < g_ObjectModelServices.startGlobalVariables) return;
    if (!ReadVariable(g_pGlobal, var, &result) || Kind(&result) == VALUE_UNSET) VXSetUndefined(&result);
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // The slot is allocated before the tests below, so a new name gets its number even if nothing
    // is written.
    const int var = VariableNumber(VXGetString(args, 0), true);
    if (g_pGlobal == nullptr) return;
    if (IsBuiltin(var) && var < g_ObjectModelServices.startGlobalVariables) return;
    WriteVariable(g_pGlobal, var, &args[1]);
}

// ---------------------------------------------------------------------------
// Instance and struct variables
// ---------------------------------------------------------------------------

void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    // An unknown name becomes -1 and answers false for any target.
    VXSetBool(&result, TargetHasVariable(&args[0], self, other, VariableNumber(VXGetString(args, 1), false)));
}

void F_VariableInstanceExistsFromHash(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    // The hash is the variable number itself, as F_VariableGetHash returns it, so no name lookup
    // is needed.
    VXSetBool(&result, TargetHasVariable(&args[0], self, other, VXGetInt32(args, 1)));
}

void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    VXObjectBase* target = ResolveTarget(&args[0], self, other);
    const int var = VariableNumber(VXGetString(args, 1), false);
    FREE_RValue(&result);
    if (target == nullptr || var < 0) return;
    // A failed read may leave something behind in the result, so it is set to undefined
    // explicitly.
    if (!ReadVariable(target, var, &result) || Kind(&result) == VALUE_UNSET) VXSetUndefined(&result);
}

void F_VariableInstanceGetFromHash(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    VXObjectBase* target = ResolveTarget(&args[0], self, other);
    const int var = VXGetInt32(args, 1);
    FREE_RValue(&result);
    // The hash -1 that F_VariableGetHash gives for its reserved name stops here, before any read.
    if (target == nullptr || var < 0) return;
    if (!ReadVariable(target, var, &result) || Kind(&result) == VALUE_UNSET) VXSetUndefined(&result);
}

void F_VariableInstanceSet(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    // Shares the name checks and their messages with the engine's own entry point, so an error
    // names variable_struct_set whichever built-in was called.
    VXKVL_variable_struct_set(self, other, &args[0], VXGetString(args, 1), &args[2]);
}

void F_VariableInstanceSetFromHash(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    VXObjectBase* target = ResolveTarget(&args[0], self, other);
    const int var = VXGetInt32(args, 1);
    // A missing target or a negative number is ignored without an error.
    if (target == nullptr || var < 0) return;
    WriteVariable(target, var, &args[2]);
}

void F_VariableInstanceSetPre(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    SetPrePost(result, self, other, args, false);
}

void F_VariableInstanceSetPost(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    SetPrePost(result, self, other, args, true);
}

void F_VariableInstanceRemove(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    VXKVL_variable_struct_remove(self, other, &args[0], VXGetString(args, 1));
}

void F_VariableInstanceRemoveFromHash(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    VXObjectBase* target = ResolveTarget(&args[0], self, other);
    const int var = VXGetInt32(args, 1);
    // The target is not tested here because RemoveVariable accepts null.
    if (var >= 0) RemoveVariable(target, var);
}

void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    VXObjectBase* target = ResolveTarget(&args[0], self, other);
    // Allocated before the target is looked at, so the script gets an array in every case, an
    // empty one when there is no target or no map.
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    StructVarsMap* map = target != nullptr ? target->m_vxvarsMap : nullptr;
    if (map != nullptr) {
        // Count is the upper bound for the names, so the writes below stay inside the array before
        // the final size is known.
        ARRAY_SetCapacity(array, map->Count());
        int n = 0;
        // Walks the positions of the hash table, not the members, and stops early once as many
        // names were found as the map has entries.
        for (int i = 0; i < map->Capacity() && n < map->Count(); ++i) {
            const StructVarsMap::Entry& e = map->Entries()[i];
            const char* name = nullptr;
            // A zero hash marks an empty position and must be tested first, before the value
            // pointer is used.
            if (e.m_hash == 0 || !IsListedName(e.m_key, e.m_pValue, &name)) continue;
            VXSetString(&array->m_Array[n], name);
            array->m_Array[n].flags = 0;
            ++n;
        }
        // Hidden members leave n below Count: five entries of which one is unset and one is the
        // static slot give three names. Length and capacity are both brought down to n.
        array->length = n;
        ARRAY_SetCapacity(array, n);
    }
    VXSetArray(&result, array);
}

void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    VXObjectBase* target = ResolveTarget(&args[0], self, other);
    if (target == nullptr) {
        // -1 tells a missing target from an object without members, which gives 0.
        VXSetReal(&result, -1.0);
        return;
    }
    int count = 0;
    if (StructVarsMap* map = target->m_vxvarsMap) {
        map->ForEach([&count](int slot, RValue* cell) {
            const char* name = nullptr;
            // Uses the same filter as F_VariableInstanceGetNames; if the two differed, the count
            // would not match the length of the name array.
            if (IsListedName(slot, cell, &name)) ++count;
        });
    }
    VXSetReal(&result, double(count));
}

void F_VariableInstanceForeach(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    // Takes only an object, with the whole kind word compared. An id, which ResolveTarget would
    // accept, raises the error.
    if (args[0].kind != VALUE_OBJECT || args[0].pObj == nullptr) {
        VXError("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    VXObjectBase* obj = args[0].pObj;
    RValue* method = VXGetMethod(args, 1, self, other);
    // Without a method to call, the loop does not start.
    if (method == nullptr) return;
    // The loop remembers a table position and not a member. Map and capacity are tested on every
    // pass, so it ends cleanly when a call removes the map or makes it smaller.
    for (int i = 0; obj->m_vxvarsMap != nullptr && i < obj->m_vxvarsMap->Capacity(); ++i) {
        // The map is read again after every call: the method may change it.
        const StructVarsMap::Entry& e = obj->m_vxvarsMap->Entries()[i];
        // The hash has to be tested before the value is touched, since an empty position has no
        // member to read.
        if (e.m_hash == 0 || Kind(e.m_pValue) == VALUE_UNSET) continue;
        RValue callArgs[2];
        SetUndefined(&callArgs[0]);
        VXSetString(&callArgs[0], Code_Variable_Find_Name(-1, e.m_key));
        callArgs[1] = *e.m_pValue;  // passed as stored
        RValue ret;
        SetUndefined(&ret);
        const int code = CALL_RValue(AsObject(self), AsObject(other), &ret, method, 2, callArgs);
        FREE_RValue(&ret);
        // The name string and the return value were made for this call and are released on each
        // pass. The second argument is the member's own value, which the struct still holds, so it
        // must not be freed here.
        FREE_RValue(&callArgs[0]);
        // A call result of 2 ends the loop; any other goes on to the next member. The test comes
        // after the releases, so leaving early loses nothing.
        if (code == 2) return;
    }
}

void F_VariableGetHash(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* name = VXGetString(args, 0);
    if (std::strcmp(name, "@@Dispose@@") == 0) {
        // This one name gets no slot. The from-hash functions treat the negative number as no
        // variable: a read ends without a value, and a write or removal does nothing.
        VXSetReal(&result, -1.0);
        return;
    }
    // Allocates a slot for a new name, so the number can be used to set a member that does not
    // exist yet.
    VXSetReal(&result, double(Code_Variable_FindAlloc_Slot_From_Name(nullptr, name)));
}

// ---------------------------------------------------------------------------
// Deep copy and statics
// ---------------------------------------------------------------------------

void F_VariableClone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc < 1) return;
    // The depth is 128 unless given, and a negative one counts as 0: -5 becomes 0. It is read
    // before the result is released.
    const int depth = argc < 2 ? 128 : std::max(0, VXGetInt32(args, 1));
    FREE_RValue(&result);
    VariableCloneTop(&result, AsObject(self), AsObject(other), &args[0], depth);
}

void F_StaticGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXObjectBase* found = nullptr;
    const RValue* x = &args[0];
    // Numbers, null objects and instances are all converted to an index, for which the engine
    // looks up the static object.
    if (x->kind != VALUE_OBJECT || x->pObj == nullptr || x->pObj->m_kind == OBJECT_KIND_INSTANCE) {
        found = VXKVL_GetStaticObject(INT32_RValue(x));
    } else if (x->pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
        // A method answers the static object of the function it refers to, not its own prototype.
        found = static_cast<CScriptRef*>(x->pObj)->m_pStatic;
    } else {
        // For a struct the statics are its prototype, the same link that F_StaticSet replaces.
        found = x->pObj->m_pPrototype;
    }
    if (found == nullptr)
        VXSetUndefined(&result);
    else
        VXSetObject(&result, found);
}

void F_StaticSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
    VXObjectBase* target = VXGetStruct(args, 0);
    VXObjectBase* newStatic = VXGetStruct(args, 1);
    if (target == nullptr) return;
    // Follows the new chain to its end before anything is changed. If B is already the prototype
    // of A, setting A as the static of B meets B on the second step and is refused. Such a ring
    // would make every walk up the prototypes endless, the one in DoVariableInstanceExists
    // included.
    for (VXObjectBase* p = newStatic; p != nullptr; p = p->m_pPrototype) {
        if (p == target) {
            VXError("static_set :: infinite loop detected, unable to set");
            return;
        }
    }
    // A null new static is allowed and cuts the target off from its chain.
    target->m_pPrototype = newStatic;
    // Tells the garbage collector about the new link from target to newStatic; with null there is
    // no link to report.
    if (newStatic != nullptr) DeterminePotentialRoot(target, newStatic);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void InitVariableFunctions() {
    // Many rows share one function: the variable_instance, variable_struct and struct forms of
    // get, set, exists and the name lists differ only in their script names. A change to one of
    // these functions therefore reaches all of them.
    Function_Add("variable_global_exists", F_VariableGlobalExists, 1, false);
    Function_Add("variable_global_get", F_VariableGlobalGet, 1, false);
    Function_Add("variable_global_set", F_VariableGlobalSet, 2, false);
    Function_Add("variable_instance_exists", F_VariableInstanceExists, 2, false);
    Function_Add("variable_instance_get", F_VariableInstanceGet, 2, false);
    Function_Add("variable_instance_set", F_VariableInstanceSet, 3, false);
    Function_Add("variable_instance_get_names", F_VariableInstanceGetNames, 1, false);
    Function_Add("variable_instance_names_count", F_VariableInstanceNamesCount, 1, false);
    Function_Add("variable_struct_exists", F_VariableInstanceExists, 2, false);
    Function_Add("variable_struct_get", F_VariableInstanceGet, 2, false);
    Function_Add("variable_struct_set", F_VariableInstanceSet, 3, false);
    Function_Add("variable_struct_set_pre", F_VariableInstanceSetPre, 3, false);
    Function_Add("variable_struct_set_post", F_VariableInstanceSetPost, 3, false);
    Function_Add("variable_struct_get_names", F_VariableInstanceGetNames, 1, false);
    Function_Add("variable_struct_names_count", F_VariableInstanceNamesCount, 1, false);
    Function_Add("variable_struct_remove", F_VariableInstanceRemove, 2, false);
    // -1 stands in place of a fixed count, since the depth is optional; F_VariableClone looks at
    // argc itself.
    Function_Add("variable_clone", F_VariableClone, -1, false);
    Function_Add("variable_get_hash", F_VariableGetHash, 1, false);
    Function_Add("struct_exists", F_VariableInstanceExists, 2, false);
    Function_Add("struct_exists_from_hash", F_VariableInstanceExistsFromHash, 2, false);
    Function_Add("struct_get", F_VariableInstanceGet, 2, false);
    Function_Add("struct_get_from_hash", F_VariableInstanceGetFromHash, 2, false);
    Function_Add("struct_set", F_VariableInstanceSet, 3, false);
    Function_Add("struct_set_from_hash", F_VariableInstanceSetFromHash, 3, false);
    Function_Add("struct_get_names", F_VariableInstanceGetNames, 1, false);
    Function_Add("struct_names_count", F_VariableInstanceNamesCount, 1, false);
    Function_Add("struct_remove", F_VariableInstanceRemove, 2, false);
    Function_Add("struct_remove_from_hash", F_VariableInstanceRemoveFromHash, 2, false);
    Function_Add("struct_foreach", F_VariableInstanceForeach, 2, false);
    Function_Add("static_get", F_StaticGet, 1, false);
    Function_Add("static_set", F_StaticSet, 2, false);
}
