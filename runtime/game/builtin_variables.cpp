/*
 * Keeps the table of built-in variables and answers reads and writes by id. Registration appends
 * entries, so an id is an index into the table, and a hash map leads from a name back to that id.
 * Rows below g_nStartGlobalVariables depend on self: an instance goes through the float field or
 * the getter and setter, while a struct uses its own variable cells. INITIALIZE_Variable_BuiltIn
 * has to run the local rows before the global ones, then copies the float fields and checks the
 * result against the name list. InstallBuiltinVariableServices finally hands the table to the
 * script layer.
 */
#include "runtime/game/builtin_variables.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "runtime/core/console.h"
#include "runtime/core/hash_map.h"
#include "runtime/game/builtin_rows.h"
#include "runtime/game/builtin_variable_names.h"
#include "runtime/game/global_variables.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

RVariableRoutine builtin_variables[VX_BUILTIN_VARIABLE_CAPACITY];
int builtin_numb = 0;
int g_nStartGlobalVariables = 0;
// Holds a copy of the entries' f_floatField for the inline get. The extra last element stays null,
// which sends every id outside the table to the out-of-line routine.
float CInstance::*g_builtinFloatField[VX_BUILTIN_VARIABLE_CAPACITY + 1] = {};

namespace {

const char* const kUnknownBuiltin = "<unknown built-in variable>";
// The id of the `id` row (B5), found at registration.
int s_idRow = -1;

// Name -> id. Keys are the entries' own name copies (B3: CHashMap compares
// the texts of equal hashes).
CHashMap<const char*, int, 3>* g_builtinVarLookup = nullptr;

// The map's keys are the name copies freed here, so no lookup may happen between the loop and the
// deletion of the map.
void ClearTable() {
    for (RVariableRoutine& e : builtin_variables) {
        VXStrFree(e.f_name);
        e = RVariableRoutine{};
    }
    for (float CInstance::*& field : g_builtinFloatField) field = nullptr;
    builtin_numb = 0;
    g_nStartGlobalVariables = 0;
    delete g_builtinVarLookup;
    g_builtinVarLookup = nullptr;
}

void ReportInternal(const char* text) {
    if (g_ErrorServices.showMessage != nullptr)
        g_ErrorServices.showMessage(text);
    else
        dbg_csol->Output("%s\n", text);
}

// ---- the script layer's seams (VXObjectBase self) --------------------------

bool SeamGet(VXObjectBase* object, int id, int index, RValue* out) {
    // The object may be a plain struct despite the cast; the direct get checks its kind before
    // using any instance field.
    return Variable_GetBuiltIn_Direct(AsCInstance(object), id, index, out);
}

bool SeamSet(VXObjectBase* object, int id, int index, RValue* value) {
    return Variable_SetBuiltIn_Direct(AsCInstance(object), id, index, value);
}

}  // namespace

bool Variable_GetBuiltIn_Routine(CInstance* self, int id, int index, RValue* result) {
    FREE_RValue(result);
    result->kind = VALUE_UNSET;
    // Per-instance ids are the first g_nStartGlobalVariables entries (B1).
    if (static_cast<unsigned>(id) < static_cast<unsigned>(g_nStartGlobalVariables)) {
        // This test must come before the field read and the getter, since both treat self as a
        // full CInstance.
        if (!IsInstanceSelf(self)) return Variable_GetBuiltIn_OfStruct(self, id, index, result);
        const RVariableRoutine& e = builtin_variables[id];
        if (e.f_floatField != nullptr) {  // B6; the flags are 0 since the release
            result->val = self->*e.f_floatField;
            result->kind = VALUE_REAL;
            return true;
        }
        return e.f_getroutine != nullptr && e.f_getroutine(self, index, result);
    }
    // The unsigned compare also rejects negative ids: -1 becomes 4294967295, which fails the test
    // above and is refused here.
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(builtin_numb)) return false;
    const PFUNC_BUILTIN_VARIABLE get = builtin_variables[id].f_getroutine;
    return get != nullptr && get(self, index, result);
}

bool Variable_GetBuiltIn_OfStruct(CInstance* self, int id, int index, RValue* result) {
    VXObjectBase* obj = AsObject(self);
    if (obj == nullptr) return false;
    // Checked before the cells, so a plain "Object" reads -1 even if it has a cell of its own
    // under this id. Structs of other classes go on to the search below.
    if (id == s_idRow && obj->m_pClass != nullptr && std::strcmp(obj->m_pClass, "Object") == 0) {
        result->val = -1;
        result->flags = 0;
        result->kind = VALUE_REAL;
        return true;
    }
    // The nearest object on the prototype chain that has the cell wins. The read is still made on
    // behalf of obj, not of the prototype where the cell was found.
    for (VXObjectBase* o = obj; o != nullptr; o = o->m_pPrototype) {
        RValue* cell = o->InternalReadVXVar(id);
        if (cell == nullptr) continue;
        // An unset cell ends the search and fails the read, even if a prototype further up holds a
        // value.
        if (KindOf(cell) == VALUE_UNSET) return false;
        return GET_RValue(result, cell, obj, index);
    }
    return false;
}

bool Variable_SetBuiltIn_OfStruct(CInstance* self, int id, int index, RValue* value) {
    VXObjectBase* obj = AsObject(self);
    if (obj == nullptr) return false;
    // Writes go to self's own cell and never walk the prototype chain, so a value read from a
    // prototype is shadowed, not changed.
    RValue* cell = obj->InternalGetVXVar(id);
    if (cell == nullptr) return false;  // not extensible
    // The push and the pop must stay paired; an early return between them would leave obj on the
    // context stack.
    PushContextStack(obj);
    SET_RValue(cell, value, obj, index);
    PopContextStack(1);
    return true;
}

namespace {

void ReportTooMany() { ReportInternal("INTERNAL ERROR: Adding too many variables"); }

// The registered rows against the name list of builtin_variable_names.h.
void CheckNameList() {
    const int listed = int(std::size(kBuiltinVariableNames));
    for (int id = 0; id < std::max(builtin_numb, listed); ++id) {
        const char* registered = id < builtin_numb ? builtin_variables[id].f_name : nullptr;
        const char* name = id < listed ? kBuiltinVariableNames[id] : nullptr;
        if (registered != nullptr && name != nullptr && std::strcmp(registered, name) == 0) continue;
        char text[160];
        std::snprintf(text, sizeof text, "INTERNAL ERROR: built-in variable %d is %s, the name list says %s", id,
                      registered ? registered : "<none>", name ? name : "<none>");
        ReportInternal(text);
        return;
    }
    // Reached only when all names match; it catches a local row registered among the globals or
    // the reverse, which the names alone can't show.
    if (g_nStartGlobalVariables != kBuiltinInstanceVariableCount)
        ReportInternal("INTERNAL ERROR: the name list's per-instance rows end elsewhere");
}

}  // namespace

void INITIALIZE_Variable_BuiltIn() {
    ClearTable();
    g_builtinVarLookup = new CHashMap<const char*, int, 3>();
    InitLocalVariables();
    // Needs the local rows to be registered already; the struct read compares ids with this value.
    s_idRow = Variable_BuiltIn_Find("id");
    InitGlobalVariables();
    // Copied only now because Variable_BuiltIn_Add nulls both the entry's field and this array's
    // slot. A row's float field can therefore be set only after its Add.
    for (int id = 0; id < g_nStartGlobalVariables; ++id) g_builtinFloatField[id] = builtin_variables[id].f_floatField;
    CheckNameList();
}

void FINALIZE_Variable_BuiltIn() { ClearTable(); }

void FINALIZE_Variable_Main() {
    FINALIZE_Variable_BuiltIn();
    Variable_Global_Free();
}

void InitGlobalVariables() {
    // Must be taken before the first global row is added: the count so far is the first global id.
    g_nStartGlobalVariables = builtin_numb;
    InitGameGlobalVariables();
    InitVexoBuiltInVariables();
    InitMultiplayerVariables();
    InitWallpaperVariables();
}

void Variable_BuiltIn_Add(const char* name, PFUNC_BUILTIN_VARIABLE getter, PFUNC_BUILTIN_VARIABLE setter, bool) {
    // A dropped row leaves builtin_numb at 500, so its name is not entered in the lookup.
    if (builtin_numb >= VX_BUILTIN_VARIABLE_CAPACITY) {
        ReportTooMany();
        return;
    }
    if (g_builtinVarLookup == nullptr) g_builtinVarLookup = new CHashMap<const char*, int, 3>();
    RVariableRoutine& e = builtin_variables[builtin_numb];
    VXStrFree(e.f_name);
    e.f_name = VXStrDup(name);
    e.f_getroutine = getter;
    e.f_setroutine = setter;
    e.f_canSet = setter != nullptr;
    e.f_floatField = nullptr;
    g_builtinFloatField[builtin_numb] = nullptr;
    // The key is the entry's own copy, so the caller's string need not outlive the call.
    g_builtinVarLookup->Insert(e.f_name, builtin_numb);
    ++builtin_numb;
}

int Variable_BuiltIn_Find(const char* name) {
    if (g_builtinVarLookup == nullptr || name == nullptr) return -1;
    int id = -1;
    return g_builtinVarLookup->Find(name, id) ? id : -1;
}

const char* Variable_BuiltIn_Find_Name(int id) {
    if (id < 0 || id >= builtin_numb || builtin_variables[id].f_name == nullptr) return kUnknownBuiltin;
    return builtin_variables[id].f_name;
}

void InstallBuiltinVariableServices() {
    // The table must be filled first, since the first global id is copied by value below; the seam
    // does not follow later changes to it.
    if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
    g_NameServices.builtinVariableFind = Variable_BuiltIn_Find;
    g_NameServices.builtinVariableName = Variable_BuiltIn_Find_Name;
    g_ObjectModelServices.builtinGet = SeamGet;
    g_ObjectModelServices.builtinSet = SeamSet;
    g_ObjectModelServices.startGlobalVariables = g_nStartGlobalVariables;
}
