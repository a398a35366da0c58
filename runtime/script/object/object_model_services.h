#pragma once
// Services of layers not written yet (the bytecode interpreter, extensions,
// built-in variables) that the struct object model, the variable built-ins
// and the deep copy call: every hook may be null, and then the documented
// fallback is used.
#include "runtime/script/value/value.h"

class CScriptRef;

struct SVXObjectModelServices {
    // Bytecode interpreter: runs a method that has a script record with self,
    // other and the arguments, writing *result. Null: the call does nothing.
    void (*runScript)(CScriptRef* method, VXObjectBase* self, VXObjectBase* other, RValue* result, int argc,
                      RValue* args) = nullptr;
    // Extension function call by id (the index without the 500000 offset),
    // with the caller's self and other: how compiled code, method values and
    // the bytecode interpreter call extension functions. Null: the result
    // stays undefined.
    void (*callExtension)(CInstance* self, CInstance* other, int id, RValue* result, int argc, RValue* args) = nullptr;
    // The running code block's static struct, made when missing. Null or a
    // null result: the static operations do nothing.
    VXObjectBase* (*currentCodeStatic)() = nullptr;
    // The self of the current execution context (the interpreter's innermost
    // run): the instance or other object whose code is running. Null, or a
    // null result: no script code is running.
    VXObjectBase* (*currentSelf)() = nullptr;
    // Built-in variables (numbers below 10000): read and write through their
    // getter and setter. Null: no built-in variable can be read or written.
    bool (*builtinGet)(VXObjectBase* object, int var, int index, RValue* out) = nullptr;
    bool (*builtinSet)(VXObjectBase* object, int var, int index, RValue* value) = nullptr;
    // First number of the global built-in variables (g_nStartGlobalVariables).
    int startGlobalVariables = 0;
};
extern SVXObjectModelServices g_ObjectModelServices;
