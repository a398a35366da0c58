#pragma once
// Typed argument accessors: the only way built-ins read their arguments; and
// the result setters, the only way they write their results.
//
// Each reads args[i] with the conversion rules of its type. A wrongly typed
// argument raises a runtime error naming the running built-in (g_pFunction,
// "Unknown Function" when none) and the argument number i + 1 (the array
// and method accessors print i itself); when the error returns (errors
// suppressed) the accessor returns its default: 0, false, "", null or -1.
#include <cstdint>

#include "runtime/script/value/string.h"  // VXCreateString, the string setter
#include "runtime/script/value/value.h"

struct RefDynamicArrayOfRValue;

double VXGetReal(const RValue* args, int i);
float VXGetFloat(const RValue* args, int i);
int32_t VXGetInt32(const RValue* args, int i);
uint32_t VXGetUint32(const RValue* args, int i);
int64_t VXGetInt64(const RValue* args, int i);
bool VXGetBool(const RValue* args, int i);
// Texts of non-string arguments live in the string nursery until the next
// frame starts; a string argument's own text lives as long as the argument.
const char* VXGetString(const RValue* args, int i);
void* VXGetPtr(const RValue* args, int i);
int64_t VXGetPtrOrInt(const RValue* args, int i);
// A struct: an object value whose kind word is exactly 6, not an instance.
VXObjectBase* VXGetStruct(const RValue* args, int i);
RefDynamicArrayOfRValue* VXGetArray(const RValue* args, int i, bool refuseImmutable);
// A method value as it is, or a function index wrapped into a new unbound
// method value held in nursery memory.
RValue* VXGetMethod(RValue* args, int i, CInstance* self, CInstance* other);

// Index of a run-time resource of one reference type (`tag`, e.g. 0x2000002
// for ds_map). Undefined, a struct or method, or a reference of another type
// is refused (quietly with `quiet`: -1, no error); other kinds are read as
// numbers. Unless noCheck, an index that is negative, not below `count`, or
// whose `table` entry is null (when a table is given) raises the
// invalid-reference error. Returns the index, -1 after an error.
int VXGetRef(const RValue* args, int i, int tag, int count, void** table, bool noCheck = false, bool quiet = false);
// The same with a validity callback in place of the count and table.
int VXGetRef(const RValue* args, int i, int tag, bool (*valid)(int), bool noCheck = false, bool quiet = false);

// Result setters: the only way built-ins write their results. Each first
// releases what the value held (string and array references, an owned
// pointee: V3/V5) and leaves the flags word 0. Strings are set with
// VXCreateString (string.h), which copies the text and releases the same way.
inline void VXSetUndefined(RValue* v) { FREE_RValue(v); }

inline void VXSetReal(RValue* v, double d) {
    FREE_RValue(v);
    v->val = d;
    v->kind = VALUE_REAL;
}

// Kind 13 holding 1.0 or 0.0.
inline void VXSetBool(RValue* v, bool b) {
    FREE_RValue(v);
    v->val = b ? 1.0 : 0.0;
    v->kind = VALUE_BOOL;
}

inline void VXSetInt32(RValue* v, int32_t i) {
    FREE_RValue(v);
    v->v32 = i;  // the upper half stays 0
    v->kind = VALUE_INT32;
}

inline void VXSetInt64(RValue* v, int64_t i) {
    FREE_RValue(v);
    v->v64 = i;
    v->kind = VALUE_INT64;
}

// A reference to run-time resource `index` of type `tag` (e.g. 0x2000002).
inline void VXSetRef(RValue* v, int tag, int index) {
    FREE_RValue(v);
    v->v64 = int64_t((uint64_t(uint32_t(tag)) << 32) | uint32_t(index));
    v->kind = VALUE_REF;
}

// A pointer the value does not own.
inline void VXSetPtr(RValue* v, void* p) {
    FREE_RValue(v);
    v->ptr = p;
    v->kind = VALUE_PTR;
}

// A pointer that owns its pointee (V5): releasing the value destroys it.
void VXSetOwnedPtr(RValue* v, VXOwnedPointee* p);

// An object value; the collector owns the object (V4), so no reference is
// taken and no barrier runs: results are fresh cells of the caller.
inline void VXSetObject(RValue* v, VXObjectBase* obj) {
    FREE_RValue(v);
    v->pObj = obj;
    v->kind = VALUE_OBJECT;
}

// An array value taking over the caller's reference to `array`.
inline void VXSetArray(RValue* v, RefDynamicArrayOfRValue* array) {
    FREE_RValue(v);
    v->pRefArray = array;
    v->kind = VALUE_ARRAY;
}

// Whether a self/other pointer is an instance (object kind 1). Self may be
// any script object (a struct bound as self), as the call protocol passes it.
bool VXIsInstance(const CInstance* self);

// What the accessors need of the general built-ins: the maker of a method
// from a function index (F_Method(undefined, index)), installed at start-up
// (InstallRuntimeServices). Null: no function index becomes a method.
// Instance ids come from the conversions' instanceId hook (conversion.h);
// without it an instance is refused like any struct.
struct SVXArgumentServices {
    void (*makeMethod)(RValue* result, int functionIndex) = nullptr;
};
extern SVXArgumentServices g_ArgumentServices;

// Argument n read with VXGetReal while errors are suppressed; the runtime's
// error flags are restored afterwards (NaN-free callers get 0 on failure).
double VXGetRealNoErr(const RValue* args, int n);
// The is_nan rule for one value.
bool IsNan(const RValue* value);
