#pragma once
// The call protocol of compiled code: calls of the string conversion, of
// method values and function indices, of scripts by index and of extension
// functions. Every call takes self and other first and writes `result`.
// (The built-in call by index, VXKVL_CallLegacyFunction, is in registry.h.)
//
//  P1. Callable numbers share the registry's index space: built-ins below
//      the_numb, scripts 100000 + number, extension functions 500000 + id.
//  P2. Arguments are passed as arrays of pointers to values that the caller
//      keeps alive for the call; the callee never releases them.
//  P3. Main thread only.
#include "runtime/script/value/value.h"

class CInstance;
class VXRValue;

// The string built-in ("string") by the built-in protocol. Raises a runtime
// error when no built-in of that name is registered.
void VXKVL_string(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
// Calls a method value, or a callable number as an unbound method. Raises
// "attempting to call invalid function with script index %d" for a number
// that names nothing, "argument is not a method, unable to call" for any
// other value.
void VXKVL_CallMethod(CInstance* self, CInstance* other, VXRValue& result, int argc, const VXRValue& method,
                      VXRValue** args);
// Calls script `index` (a script number, or 100000 + it). An index naming no
// script does nothing; otherwise result becomes the real 0 before the call.
void VXKVL_CallScriptFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int index,
                              VXRValue** args);
// Calls extension function `index` (500000 + id) with copies of the
// arguments; result is not reset first.
void VXKVL_CallExtensionFunction(CInstance* self, CInstance* other, VXRValue& result, int argc, int index,
                                 VXRValue** args);

// Whether a value is a method, or a number naming a built-in, an existing
// script or an existing extension function (P1).
bool RValue_IsCallable(const RValue* value);
// Whether function number `n` names a built-in, an existing script (100000
// and up) or an existing extension function (above 500000).
bool Function_IndexExists(int n);

// "function", followed by a space and the name when self is a named method.
void F_KVL_Method_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Compiled name of script `index` (without the 100000 offset,
// "kvl_Script_..."), or null when there is no such script.
const char* Script_CompiledName(int index);
// The static struct of script `index`'s code block (with or without the
// 100000 offset), or null.
VXObjectBase* Script_CodeStatic(int index);
// Every target of a with-statement over `id` in turn, until visit returns
// true; returns whether it did (false when there is no target).
bool With_AnyTarget(int id, VXObjectBase* self, VXObjectBase* other, bool (*visit)(VXObjectBase* target, void* context),
                    void* context);

// Calls the unhandled-exception handler with the global object as self and
// other and the thrown value as its one argument (clearing the unwinding flag
// first); its result into *result.
void VXCallUnhandledExceptionHandler(const RValue& handler, const RValue& thrown, RValue* result);

// Game option: a method bound to an object is called with the caller's self
// as other (on unless the game options say otherwise).
extern bool g_strictMethodOther;
