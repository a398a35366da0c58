#pragma once
// Internal built-ins (names between "@@" that compiled code and bytecode call
// like any built-in), the try/catch/finally protocol of bytecode, the
// unwinding of a thrown value through interpreter runs, and error objects.
//
//  E1. A throw stores the value in g_exceptionVar (owned) and sets
//      g_fThrownExceptionUnwinding; the unwinder then either finds a try
//      record of an interpreter run (g_fDoExceptionUnwind set, the run jumps
//      to the handler) or leaves as a C++ exception: a runtime-error struct
//      (class "VXKVLException") is thrown on as VXKVLException, any other
//      value raises "Unable to find a handler for exception ...". Leaving
//      as a C++ exception clears both flags, so no stale throw is resumed
//      by a later finally block.
//  E2. Every interpreter run's exception block starts with
//      VX_EXCEPTION_BLOCK_MARKER; any other value is a corrupted frame and
//      stops the program.
//  E3. Main thread only.
#include <cstddef>
#include <cstdint>

#include "runtime/script/value/value.h"

class CInstance;
class VMExec;
class VXRValue;

// ---------------------------------------------------------------------------
// Try records and the exception state
// ---------------------------------------------------------------------------

// One open try block of an interpreter run (48 bytes). Positions are byte
// offsets from the run's stack base.
struct SVXTryRecord {
    SVXTryRecord* pNext;  // the record below (a stack)
    VXObjectBase* pSelf;  // self and other at the time of the try
    VXObjectBase* pOther;
    int32_t stackPos;   // just above the try built-in's two arguments
    int32_t catchAddr;  // code offsets, -1 for none
    int32_t finallyAddr;
    int32_t argCount;      // the run's argument count
    int32_t argPos;        // the run's argument array
    int32_t contextDepth;  // write-barrier context-stack depth less one
};
static_assert(sizeof(SVXTryRecord) == 48);

inline constexpr uint32_t VX_EXCEPTION_BLOCK_MARKER = 0x4B564C54u;  // "KVLT"

struct SVXExceptionBlock {
    uint32_t marker = VX_EXCEPTION_BLOCK_MARKER;
    SVXTryRecord* pTry = nullptr;
};

extern RValue g_exceptionVar;             // the value being thrown (owned)
extern bool g_fThrownExceptionUnwinding;  // a throw is in progress
extern bool g_fDoExceptionUnwind;         // the interpreter must jump or leave its runs
extern uint8_t* g_pExceptionSP;           // where the catching run resumes ...
extern VMExec* g_caughtExec;
extern uint8_t* g_caughtArg;
extern int g_caughtArgCount;
extern int g_caughtContextStackTop;

// What the try built-ins and the unwinder need of the bytecode interpreter.
// Installed by the interpreter at start-up: with `current` null no
// bytecode runs, the try built-ins do nothing and a throw finds no handler.
struct SVXInterpreterServices {
    VMExec* (*current)() = nullptr;                                // the innermost run, or null
    VMExec* (*caller)(VMExec* exec) = nullptr;                     // the run that started it, or null
    SVXExceptionBlock* (*exceptionBlock)(VMExec* exec) = nullptr;  // null when none
    uint8_t* (*stackBase)(VMExec* exec) = nullptr;
    int (*callDepth)(VMExec* exec) = nullptr;       // bytecode calls open in the run
    void (*performReturn)(VMExec* exec) = nullptr;  // closes one call level
    // Sets the program counter and reloads the instruction word.
    void (*jump)(VMExec* exec, int address) = nullptr;
    void (*setSelfOther)(VMExec* exec, VXObjectBase* self, VXObjectBase* other) = nullptr;
    size_t stateBytes = 0;  // size of a VMExec (saved and restored whole)
    int (*contextStackDepth)() = nullptr;
    // Clears the index-out-of-range and instance-not-found flags.
    void (*clearLookupFlags)() = nullptr;
};
extern SVXInterpreterServices g_InterpreterServices;

// ---------------------------------------------------------------------------
// Registration and operations
// ---------------------------------------------------------------------------

// Registers the internal built-ins (start-up, once).
void InitJavaScriptFunctions();

// The first target of a with-iteration over `id`, or null.
VXObjectBase* VXKVL_GetObject(CInstance* self, CInstance* other, int id);
// The same for any with-target value (an object, an id, a special target).
VXObjectBase* VXKVL_GetObjectOf(CInstance* self, CInstance* other, const VXRValue& target);
// Throws a value from the interpreter (E1).
void VXThrow(const RValue& value);
// Finds the handler of the current throw (E1).
void UnwindExceptionStack();

// Throw a new error object of that kind with the message.
void JSThrowReferenceError(const char* text);
void JSThrowSyntaxError(const char* text);
void JSThrowRangeError(const char* text);
// A runtime error with the text (no error object).
void JSThrowTypeError(const char* text);

// An error object of kind `kind` ("ReferenceError" ...) whose message is
// argument 0's text ("" without arguments) into `out` (not released first).
void NativeErrorCall(const char* kind, VXObjectBase* prototype, RValue& out, CInstance* self, CInstance* other,
                     int argc, RValue* args);

#define VX_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_BUILTIN(F_JSReferenceErrorCall);
VX_BUILTIN(F_JSSyntaxErrorCall);
VX_BUILTIN(F_JSRangeErrorCall);
VX_BUILTIN(F_JSTypeErrorCall);
VX_BUILTIN(F_JSURIErrorCall);
VX_BUILTIN(JS_Global_unimplemented);
VX_BUILTIN(F_JSThis);
VX_BUILTIN(F_JSGlobal);
VX_BUILTIN(F_JSOther);
VX_BUILTIN(F_JSNull);
VX_BUILTIN(F_JSNullObject);
VX_BUILTIN(F_JSGlobalScope);
VX_BUILTIN(F_JSGetInstance);
VX_BUILTIN(F_JSTryHook);
VX_BUILTIN(F_JSTryUnHook);
VX_BUILTIN(F_JSThrow);
VX_BUILTIN(F_JSFinishCatch);
VX_BUILTIN(F_JSFinishFinally);
VX_BUILTIN(F_JSPrint);
VX_BUILTIN(F_JSError);
VX_BUILTIN(F_ExceptionUnhandledHandler);
#undef VX_BUILTIN
