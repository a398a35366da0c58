#pragma once
// Services of neighbouring layers that the struct object model, the variable
// built-ins and the deep copy call. Stand-in seam until those layers exist:
// every hook may be null, and then the documented fallback is used.
#include "runtime/script/value/value.h"

class CScriptRef;

struct SVXObjectModelServices {
    // Bytecode interpreter: runs a method that has a script record with self,
    // other and the arguments, writing *result. Null: the call does nothing.
    void (*runScript)(CScriptRef* method, VXObjectBase* self, VXObjectBase* other, RValue* result,
                      int argc, RValue* args) = nullptr;
    // Extension function call (index without the 500000 offset). Null: the
    // result stays undefined.
    void (*callExtension)(int index, RValue* result, int argc, RValue* args) = nullptr;
    // Whether a script exception is unwinding through bytecode frames.
    // Null: never.
    bool (*isUnwinding)() = nullptr;
    // Throws a ReferenceError object with the text. Null: a runtime error
    // with the same text (VXError).
    void (*throwReferenceError)(const char* text) = nullptr;
    // Compiled name of script `index` (without the 100000 offset,
    // "kvl_Script_..."), or null when there is no such script.
    const char* (*scriptName)(int index) = nullptr;
    // The running code block's static struct, made when missing. Null or a
    // null result: the static operations do nothing.
    VXObjectBase* (*currentCodeStatic)() = nullptr;
    // The static struct of script `index`'s code block (without the 100000
    // offset), or null.
    VXObjectBase* (*scriptCodeStatic)(int index) = nullptr;
    // With-iteration over an id: the first target, or null (WithObjIterator).
    VXObjectBase* (*firstTarget)(int id, VXObjectBase* self, VXObjectBase* other) = nullptr;
    // Every target of the id in turn, until visit returns true; returns
    // whether it did. Null: only the first target is visited.
    bool (*anyTarget)(int id, VXObjectBase* self, VXObjectBase* other,
                      bool (*visit)(VXObjectBase* target, void* context), void* context) = nullptr;
    // Built-in variables (numbers below 10000): read and write through their
    // getter and setter. Null: no built-in variable can be read or written.
    bool (*builtinGet)(VXObjectBase* object, int var, int index, RValue* out) = nullptr;
    bool (*builtinSet)(VXObjectBase* object, int var, int index, RValue* value) = nullptr;
    // First number of the global built-in variables (g_nStartGlobalVariables).
    int startGlobalVariables = 0;
    // Instance flags word (instances skipped by dispatch have bits of
    // 0x100003 set). Null: no instance is skipped.
    uint32_t (*instanceFlags)(VXObjectBase* instance) = nullptr;
};
extern SVXObjectModelServices g_ObjectModelServices;
