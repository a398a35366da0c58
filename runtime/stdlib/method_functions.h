#pragma once
// Method built-ins: making method values from function indices and other
// methods (`method`), inspecting them and calling them with an array of
// arguments.
//
//  M1. Unbound methods made from a function index are cached by the full
//      32-bit index: the same index always gives the same method object.
//      Cached methods are global objects and never collected; entries are
//      never removed.
//  M2. A method given as the function is never cached: a script's method is
//      rebuilt (bound to the context), a built-in or extension method is
//      returned as it is.
//  M3. Main thread only.
//  M4. NewMethodFromIndex makes a method that no one else holds: an
//      unbound one is neither taken from the cache nor put in it, so what
//      its maker gives it (members, a self) stays its own.
#include "runtime/script/value/value.h"

class VXRValue;

// Registers method, method_get_index, method_get_self and method_call.
void InitMethodFunctions();
// Gives the argument readers their method maker (g_ArgumentServices.makeMethod:
// method(undefined, index)). Start-up calls it (InstallRuntimeServices).
void InstallMethodServices();

void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodGetIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodGetObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// `method`(bound or undefined, index) made new (M4); nothing when the index
// names no function.
void NewMethodFromIndex(RValue& result, int index, VXObjectBase* bound);
// Function index of a method value: 100000 + the script's slot, a built-in's
// index, or -1. The value must be a method.
int MethodGetIndex(const RValue* method);
// The direct-call form of `method` for compiled code: gives back its first
// value argument as it is and binds nothing.
const VXRValue& VXKVL_method(CInstance* self, const VXRValue& a, const VXRValue& b);

// Number of methods in the index cache (diagnostics and tests).
int MethodCacheCount();
// Forgets the method prototype and the cached unbound methods of built-ins:
// the end of a game frees them with every other object, and the next game
// makes its own.
void ResetMethodValues();
