#pragma once
// Reads and writes of a variable, named by its id, on one object or on the
// objects a target selects: an instance or struct value, an instance id, an
// object index (its instances and its descendants'), or a special target
// (-1 self, -2 other, -3 all, -4 noone, -5 global).
//
//  VA1. On an instance, ids 0 .. g_nStartGlobalVariables-1 are its built-in
//       variables (getter and setter); on any other object every id is an
//       ordinary cell (a struct's field named like a built-in included).
//  VA2. A read looks in the object's own cell, then along its prototype
//       chain; an object without a prototype continues with the running code
//       block's static struct and that struct's chain.
//  VA3. An instance is active when none of 0x100003 is set (marked for
//       removal, deactivated, destroy deferred); a lookup by instance id
//       skips one with 0x100001 set, so a deactivated instance is still
//       found by its id.
//  VA4. A read-only built-in is never shadowed by a cell of an instance:
//       writing one, per-instance or global (argument_count), raises "unable
//       to set built in variable %s\n" and changes nothing.
//  VA5. With managed objects enabled, writes into an instance of a managed
//       object are refused while the guard is raised, and so are references
//       to unmanaged instances stored into one.
#include <cstdint>

class CInstance;
class VXObjectBase;
class VXRValue;
struct RValue;

// Managed-object state, set by the rollback runtime.
extern bool g_enableManagedObjects;            // on while a rollback game is created or joined
extern int g_nManagedObjectGuard;              // above 0: managed state is read-only
extern const char* g_managedObjectGuardError;  // why ("No error" at start)

// Why the last read by target found nothing (valid during one access).
extern bool g_fInstanceNotFound;

// ---- On one object ---------------------------------------------------------

// True when a value was read into `result` (a built-in's getter answered, or
// a cell was found or, with prepareArray, made as a new empty array). False
// leaves the result unset.
bool Variable_GetValue_Direct(VXObjectBase* object, int id, int index, RValue* result, bool prepareArray = false,
                              bool partOfSet = false);
// Writes through a built-in's setter (VA1, VA4) or into the object's own
// cell; a missing cell whose prototype holds a property object writes
// through the property. The result of the setter, or whether the cell was
// written.
bool Variable_SetValue_Direct(VXObjectBase* object, int id, int index, RValue* value);

// Writes a user variable's own cell (made when missing) inside the write
// barrier, without built-ins or checks; a missing cell whose prototype holds
// a property object writes through the property. A new cell is an ordinary
// member (enumerable, configurable, writable); an existing one keeps its
// attributes. False, with nothing written, for an id that can have no cell.
bool Variable_WriteCell(VXObjectBase* object, int id, int index, RValue* value);

// Makes a cell of `holder` a new empty array (its old value released; a cell
// that was unset becomes an ordinary member, any other keeps its attributes).
void Variable_MakeArrayCell(VXObjectBase* holder, RValue* cell);
// Reads a cell that `holder` owns on behalf of `object` (GET_RValue, with
// `holder` as the copy-on-write container during the read).
bool Variable_ReadCell(VXObjectBase* object, VXObjectBase* holder, RValue* cell, int index, RValue* result,
                       bool prepareArray, bool partOfSet);

// ---- By target number ------------------------------------------------------

// The interpreter's read: -3 the room's first active instance, 0..99999 the
// first instance of the object (Variable_GetValue_OBJTYPE), from 100000 the
// instance with that id. No error; false (g_fInstanceNotFound set) when
// nothing was found and for every other target.
bool Variable_GetValue(int target, int id, int index, RValue* result, bool prepareArray = false,
                       bool partOfSet = false);
// The first instance of the object: active ones of it and its descendants,
// then pending object changes, then pending activations.
bool Variable_GetValue_OBJTYPE(int objectIndex, int id, int index, RValue* result, bool prepareArray = false,
                               bool partOfSet = false);

// Compiled code's read of another target, with the runtime's error texts. An
// instance id that no longer exists leaves the result as it was (true);
// noone gives undefined. `self` names target -1 in the error text.
bool VXKVL_Variable_GetValue(int target, int id, int index, RValue* result, VXObjectBase* self = nullptr);
bool VXKVL_Variable_GetValue(const RValue& target, int id, int index, RValue* result);
// The same from a target value, -1 and -2 meaning self and other.
void VXKVL_ErrCheck_Variable_GetValue(const RValue& target, int id, int index, RValue* result, VXObjectBase* self,
                                      VXObjectBase* other);

// Compiled code's write of a user variable on another target: the cells of
// every selected active instance, without built-ins and without errors.
bool VXKVL_Variable_SetValue(int target, int id, int index, RValue* value);
bool VXKVL_Variable_SetValue(const RValue& target, int id, int index, RValue* value);

// Writes through Variable_SetValue_Direct on every selected active instance
// (built-in setters run), raising "Unable to find any instance for object
// index ..." when none was met. The last write's result.
bool Variable_SetValue(int target, int id, int index, RValue* value);
bool Variable_SetValue(const RValue& target, int id, int index, RValue* value);

// The instance a dotted access designates in compiled code, or null after
// the error "Unable to find any instance for object index '%d' name '%s'".
CInstance* VXKVL_FindInstance(int target);

// A readable owner of a variable for error texts: "function", "accessor",
// the object's name of an instance, a struct's class ("struct" for the
// anonymous ones), "<unknown_object>" (g_fInstanceNotFound set) when the
// target selects nothing.
const char* Variable_GetObjectName(VXObjectBase* self, VXObjectBase* other, int target, int id);

// ---- Wiring ----------------------------------------------------------------

// Gives the script layer's game services (g_GameServices) this layer's
// variable access and global variables. Part of InstallRuntimeServices.
void InstallVariableAccessServices();
