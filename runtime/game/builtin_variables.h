#pragma once
// The table of built-in variables: values that no variable cell holds but a
// getter computes and a setter applies (an instance's x, the current room,
// mouse_x ...), numbered by registration and found by name.
//
//  B1. The id of a built-in is its position in registration order: the
//      per-instance ones first (0 .. g_nStartGlobalVariables - 1, read and
//      written on self), then the global ones (self ignored). Ids from
//      builtin_numb to 9999 name nothing; user variables number from 100000.
//  B2. An entry is writable exactly when it has a setter; the flag that
//      registration also receives has no effect.
//  B3. The name lookup compares whole names: a name that only shares a
//      built-in's 31-bit hash is not that built-in.
//  B4. The direct get and set answer false, calling nothing, for an id that
//      names no entry and (set) for an entry without a setter.
//  B5. A per-instance row whose self is not an instance (a struct bound as
//      self) reads and writes self's own variable cell of the row's id, as
//      any variable of a struct; only `id` answers -1 for a plain "Object".
//
//  B6. A per-instance row whose getter only widens a float field of the
//      instance names that field (f_floatField); the direct get reads it
//      itself, giving what the getter gives, without the call.
//
// The table is filled by INITIALIZE_Variable_BuiltIn (start-up,
// InstallRuntimeServices and Init), emptied by FINALIZE_Variable_Main at
// shutdown (Quit), and read on the main thread only.
#include <algorithm>
#include <cstdint>

#include "runtime/game/instance.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/value.h"

// Getter and setter of one built-in: self, the array index written in script
// (or ARRAY_INDEX_NO_INDEX) and the value read or applied; true when done.
using PFUNC_BUILTIN_VARIABLE = bool (*)(CInstance* self, int index, RValue* value);

struct RVariableRoutine {
    char* f_name;                         // owned copy, null for an empty entry
    PFUNC_BUILTIN_VARIABLE f_getroutine;  // null for an empty entry
    PFUNC_BUILTIN_VARIABLE f_setroutine;  // null: read-only
    bool f_canSet;                        // B2
    float CInstance::*f_floatField;       // B6, null for other rows
};

constexpr int VX_BUILTIN_VARIABLE_CAPACITY = 500;
// Ids below it are built-ins (B1).
constexpr int VX_BUILTIN_VARIABLE_LIMIT = 10000;

extern RVariableRoutine builtin_variables[VX_BUILTIN_VARIABLE_CAPACITY];
extern int builtin_numb;
extern int g_nStartGlobalVariables;

// Empties the table and the lookup, then registers every built-in in its
// order (per-instance rows, global rows, operating-system, rollback and
// live-wallpaper rows). Called again it starts over.
void INITIALIZE_Variable_BuiltIn();
// Frees every entry's name and empties the table and the lookup.
void FINALIZE_Variable_BuiltIn();
// Shutdown: the table and the declared-global flags.
void FINALIZE_Variable_Main();

// Appends an entry; past the capacity the entry is dropped with the message
// "INTERNAL ERROR: Adding too many variables". `canSet` is ignored (B2).
void Variable_BuiltIn_Add(const char* name, PFUNC_BUILTIN_VARIABLE getter, PFUNC_BUILTIN_VARIABLE setter, bool canSet);
// The id of a built-in, or -1 (B3).
int Variable_BuiltIn_Find(const char* name);
// The name, or "<unknown built-in variable>" for an id without an entry.
const char* Variable_BuiltIn_Find_Name(int id);

// B5: whether self is an instance, and the struct form of the per-instance
// rows (false for a null self or, on reads, a variable the struct lacks).
inline bool IsInstanceSelf(CInstance* self) {
    return self != nullptr && reinterpret_cast<VXObjectBase*>(self)->m_kind == OBJECT_KIND_INSTANCE;
}
bool Variable_GetBuiltIn_OfStruct(CInstance* self, int id, int index, RValue* result);
bool Variable_SetBuiltIn_OfStruct(CInstance* self, int id, int index, RValue* value);

// B6 by id, for the direct get's inline path: the float field of rows
// 0 .. g_nStartGlobalVariables - 1 that name one, null for every other id
// (the extra last entry stands for every id outside the table).
extern float CInstance::*g_builtinFloatField[VX_BUILTIN_VARIABLE_CAPACITY + 1];

// The direct get without the inline path (every row, any self and result).
bool Variable_GetBuiltIn_Routine(CInstance* self, int id, int index, RValue* result);

// Compiled code's access to built-ins of self by link-resolved id (B4). The
// result is released and made unset before the getter runs. A float field
// row of an instance, read into a result that holds nothing to release, is
// done here; the rest goes out of line.
inline bool Variable_GetBuiltIn_Direct(CInstance* self, int id, int index, RValue* result) {
    // An id outside the table reads its last entry (null) and a null self
    // the kind of no object, so the usual case runs one straight path.
    const unsigned row = std::min(static_cast<unsigned>(id), static_cast<unsigned>(VX_BUILTIN_VARIABLE_CAPACITY));
    float CInstance::*const field = g_builtinFloatField[row];
    constexpr int32_t kNoObject = -1;
    const int32_t* const selfKind = self != nullptr ? &reinterpret_cast<VXObjectBase*>(self)->m_kind : &kNoObject;
    const bool plain = (field != nullptr) & (*selfKind == OBJECT_KIND_INSTANCE) & !KIND_IS_MANAGED_OR_PTR(result->kind);
    if (__builtin_expect(plain, 1)) {
        result->val = self->*field;
        result->flags = 0;
        result->kind = VALUE_REAL;
        return true;
    }
    return Variable_GetBuiltIn_Routine(self, id, index, result);
}

inline bool Variable_SetBuiltIn_Direct(CInstance* self, int id, int index, RValue* value) {
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(builtin_numb)) return false;
    if (id < g_nStartGlobalVariables && !IsInstanceSelf(self))
        return Variable_SetBuiltIn_OfStruct(self, id, index, value);
    const PFUNC_BUILTIN_VARIABLE set = builtin_variables[id].f_setroutine;
    return set != nullptr && set(self, index, value);
}

// Registration of the row groups, in the order INITIALIZE_Variable_BuiltIn
// calls them (each file registers its own rows).
void InitLocalVariables();
void InitGlobalVariables();
void InitVexoBuiltInVariables();
void InitMultiplayerVariables();
void InitWallpaperVariables();

// Fills the script layer's seams (name lookup, get and set by id, the first
// global id) with this table, filling it first when it is empty.
void InstallBuiltinVariableServices();
