#pragma once
// Arguments objects, objects of class "Array", and array literals.
//
//  A1. An arguments object is a plain struct of class "Arguments" whose
//      variable slot 1 refers to an element storage object (object kind 0):
//      element k is the storage's variable slot k; the storage's slot count
//      (m_numVars) is the element count. "length" (attributes 6) is the
//      number of arguments passed, "callee" (attributes 6) the method called.
//  A2. An element name is a non-empty text of ASCII digits; its index is its
//      decimal value. Reading an arguments object, the empty name is index 0.
//  A3. An "Array" object keeps its elements the same way (slot 1), but this
//      layer stores no element writes: they are accepted and dropped.
//  A4. Hook reads give views (no reference taken), like every get-own-property
//      hook of the struct model.
//  A5. Main thread only.
#include <cstdint>

#include "runtime/script/object/object.h"

class VXRValue;

// Variable slot of the element storage object.
inline constexpr int ARGUMENTS_STORAGE_SLOT = 1;

// Index of an element name (A2), saturated to INT_MAX; -1 when the name is
// not one (or null). With emptyIsZero the empty name is element 0.
int ElementIndexOf(const char* name, bool emptyIsZero);
// The element storage object (slot 1) of an arguments or "Array" object, or null.
VXObjectBase* ElementStorage(const VXObjectBase* obj);

// Makes *out a new arguments object for a call of `method` with `argc`
// arguments; the storage holds max(argc, method's "length") slots, the
// missing ones undefined. The arguments are copied (references taken).
void CreateArgumentsObject(RValue* out, VXObjectBase* method, int argc, const RValue* args, bool leaveOutCallee);

// Get-own-property hook of arguments objects (A2, A4).
void JS_Argument_Get(VXObjectBase* obj, RValue* out, const char* name);
// Element write of an arguments object; other names are defined through the
// object's define hook (no throw).
void JS_Argument_Put(VXObjectBase* obj, RValue* value, const char* name);

// Hooks of "Array" objects.
void JS_Array_GetOwnProperty(VXObjectBase* obj, RValue* out, const char* name);
int JS_Array_DefineOwnProperty(VXObjectBase* obj, const char* name, RValue* descriptor, bool throwOnReject);
void JS_Array_Put(VXObjectBase* obj, RValue* value, const char* name);

// Element read of an object value: for an "Array", by number (undefined out
// of range); for any other object, by name (the index must be a string).
// *out receives a copy with its own reference.
void JSArrayGet(RValue* object, RValue* index, RValue* out);
// Element write of an object value: for an "Array", a whole non-negative real
// index is accepted and nothing stored (A3); for any other object the member
// of that name is set. False when the value is not an object.
bool JSArrayPut(RValue* object, RValue* index, RValue* value);
// Stores nothing; reports success.
bool SetArrayEntry(VXObjectBase* obj, int index, RValue* value);

void F_JS_Array_isArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_Array_getLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_Array_setLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// "@@NewKVLArray@@": a new array of the arguments in order.
void F_NewKVLArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Compiled array literal: *out becomes a new array of the `count` values
// whose pointers (const VXRValue*) follow; returns out.
VXRValue& VXKVL_CreateConstantArray(VXRValue& out, CInstance* self, int count, ...);
