#pragma once
// The property model shared by structs, method values and the script-visible
// proxies of engine objects.
//
//  P1. A property is a variable cell of the object; its flags word holds the
//      attributes (RVALUE_FLAG_ENUMERABLE | CONFIGURABLE | WRITABLE = 7). An
//      unset cell is no property; an undefined one counts as absent when a
//      property is defined.
//  P2. A descriptor is one value: a data descriptor is the value itself with
//      its attributes in the flags word; an accessor descriptor is an object
//      value of an accessor object (m_kind 2) whose slot 0 holds the getter and
//      slot 1 the setter, each a method object stored with value kind 11; an
//      unset value is the generic (empty) descriptor.
//  P3. The hook used for an object is the first non-null one found on the
//      object or along its prototype chain; it is called on the object.
//  P4. Define results: 1 defined, 0 rejected, 2 rejected with the throw flag
//      set (the caller raises the error).
//  P5. Main thread only: every store goes through the write barrier.
#include <cstdint>

#include "runtime/script/call/call_state.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/value.h"

class CScriptRef;

constexpr uint32_t PROPERTY_ATTRS_ALL = 7;  // enumerable, configurable, writable
// The variable slot under which a struct keeps its statics; never listed as a
// variable.
inline constexpr int g_staticSlotIndex = 99999;

// ---------------------------------------------------------------------------
// Process-wide objects
// ---------------------------------------------------------------------------

// The standard object prototype (made on first use or when the global object
// is created; cleared by JS_ResetStandardPrototypes).
extern VXObjectBase* g_VXJSStandardBuiltInObjectPrototype;
// Prototype of "Object" structs made by JS_GenericObjectConstructor.
extern VXObjectBase* g_pKVLPrototype;
// The variable slot of "length": a method object's length variable (a real),
// which a call of the method takes as its least argument count.
extern int g_hashLength;
// Standard prototypes that this runtime never builds: they stay null, so
// method and error objects have no prototype.
extern VXObjectBase* JS_Standard_Builtin_Function_Prototype;
extern VXObjectBase* JS_Standard_Builtin_Array_Prototype;
extern VXObjectBase* JS_Standard_Builtin_Error_Prototype;
extern VXObjectBase* JS_Standard_Builtin_EvalError_Prototype;
extern VXObjectBase* JS_Standard_Builtin_RangeError_Prototype;
extern VXObjectBase* JS_Standard_Builtin_ReferenceError_Prototype;
extern VXObjectBase* JS_Standard_Builtin_SyntaxError_Prototype;
extern VXObjectBase* JS_Standard_Builtin_TypeError_Prototype;
extern VXObjectBase* JS_Standard_Builtin_URIError_Prototype;
// g_VXCConstructorCalledFromNew (positive while a constructor is entered on
// behalf of `new`) is in call_state.h.

// Forgets the prototypes above (all objects are being freed at shutdown).
void JS_ResetStandardPrototypes();

// ---------------------------------------------------------------------------
// Descriptors (P2)
// ---------------------------------------------------------------------------

bool JS_IsDataDescriptor(const RValue* d);
bool JS_IsAccessorDescriptor(const RValue* d);
bool JS_IsGenericDescriptor(const RValue* d);

// ---------------------------------------------------------------------------
// Lookup along the chain (names are UTF-8 texts)
// ---------------------------------------------------------------------------

// The default get-own-property hook: *out becomes a bitwise view of the own
// cell (no reference taken), unset when there is none. A name not seen
// before gets a slot number.
void JS_DefaultGetOwnProperty(VXObjectBase* obj, RValue* out, const char* name);
// The object's own property through its hook (P3); unset without a hook.
// *out is a view (no reference).
void JS_GetOwnProperty(VXObjectBase* obj, RValue* out, const char* name);
// The first set property along the chain (a view, no reference); unset when
// there is none.
void JS_GetProperty(VXObjectBase* obj, RValue* out, const char* name);
bool JS_HasProperty(VXObjectBase* obj, const char* name);
// The read of a property: data values as they are, an accessor through its
// getter (undefined without one), unset when not found. *out holds its own
// reference (release it with FREE_RValue); its old contents are not released.
// Returns the result code of the getter call (0, or 2 when an exception is
// unwinding).
int F_JS_Object_Get(VXObjectBase* obj, RValue* out, const char* name);

// ---------------------------------------------------------------------------
// Definition, writing and deletion
// ---------------------------------------------------------------------------

// Results per P4.
int JS_DefineOwnProperty(VXObjectBase* obj, const char* name, RValue* descriptor, bool throwOnReject);
int JS_DefineOwnPropertyRV(VXObjectBase* obj, RValue* name, RValue* descriptor, bool throwOnReject);
int JS_DefineOwnProperty_Internal(VXObjectBase* obj, const char* name, RValue* descriptor, bool throwOnReject);
// The default delete hook: *out becomes a bool.
void JS_DeleteProperty(VXObjectBase* obj, RValue* out, const char* name, bool strict);
bool JS_CanPut(VXObjectBase* obj, const char* name);
void JS_Object_Put(VXObjectBase* obj, RValue* value, const char* name, bool throwOnReject);

// Accessor calls with the object as self and other. Both return the result
// code of the call (0, or 2 when an exception is unwinding).
int Call_Accessor_Get(VXObjectBase* obj, RValue* out, RValue* accessor);
int Call_Accessor_Set(VXObjectBase* obj, RValue* value, RValue* accessor);

// 0 on success, 1 when the value is not a descriptor struct.
int F_JS_ToPropertyDescriptor(RValue* out, RValue* value);
void F_JS_FromPropertyDescriptor(RValue* out, RValue* descriptor);

bool JS_SameValue(const RValue* a, const RValue* b);

// ---------------------------------------------------------------------------
// Object creation (the constructors have the built-in shape)
// ---------------------------------------------------------------------------

VXObjectBase* Create_StandardBuiltInObjectPrototype();
// A new prototype struct (object kind 29) of that class above `parent` (may be
// null): extensible, the default get-own-property hook and no delete or
// define hook. The caller adds its members and keeps it alive (AddGlobalObject).
VXObjectBase* JS_NewPrototypeObject(const char* className, VXObjectBase* parent);
// Sets the default hooks, class name "struct", extensible, and the standard
// object prototype on an object (the part of a plain struct's construction
// that does not allocate).
void JS_MakePlainStruct(VXObjectBase* obj);
void JS_StandardBuiltInObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_GenericObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_StandardScriptRefConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
using TNativeFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A method object over a native function with the property "length" = argc.
CScriptRef* JS_SetupFunction(TNativeFunction fn, int argc, bool isConstructor);
// An accessor object whose getter and setter are method objects over the
// native functions (either may be null: that slot stays empty).
VXObjectBase* JS_SetupProperty(TNativeFunction getter, TNativeFunction setter);
// 1 when a prototype of the value is the constructor's prototype object
// (variable slot 0), 0 when not, 2 when that slot holds no object.
int HasInstance(VXObjectBase* constructor, RValue* value);

// Internal built-ins ("@@NewKVLObject@@", "@@new@@", "@@NewObject@@",
// "@@NewProperty@@", "@@SetStatic@@", "@@CopyStatic@@", "@@typeof@@",
// "@@instanceof@@", "@@delete@@").
void F_JSNewKVLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNew(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNewProperty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SetStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CopyStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSTypeof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSInstanceOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The compiled-code form of "@@CopyStatic@@".
void VXKVL_CopyStatic(CInstance* self, VXObjectBase* staticStruct, VXObjectBase* parentStatic);
// The instance id of an instance; otherwise a runtime error and -1.
int VXKVL_GetID(CInstance* instance);

// Objects are passed as self and other in the instance slot of the built-in
// shape; an instance is an object at offset 0 of its own class.
inline CInstance* AsCInstance(VXObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }
inline VXObjectBase* AsObject(CInstance* inst) { return reinterpret_cast<VXObjectBase*>(inst); }
