// Internal built-ins, the try/catch/finally protocol of bytecode, the
// unwinding of thrown values and error objects.
#include "runtime/script/call/internal_functions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/seams.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

RValue g_exceptionVar = {{0}, 0, VALUE_UNDEFINED};
// True from StartThrow until F_JSFinishCatch or LeaveUnhandled clears it. It stays true while a
// finally block runs, which is how F_JSFinishFinally knows that it must pass the exception on.
bool g_fThrownExceptionUnwinding = false;
// Raised by UnwindExceptionStack once a run has been redirected or given up; LeaveUnhandled lowers
// it again when no run takes the exception.
bool g_fDoExceptionUnwind = false;
uint8_t* g_pExceptionSP = nullptr;
// This and the three values below describe the run that took the exception: its arguments and
// context depth as they were when its try block was entered.
VMExec* g_caughtExec = nullptr;
uint8_t* g_caughtArg = nullptr;
int g_caughtArgCount = 0;
int g_caughtContextStackTop = 0;
SVXInterpreterServices g_InterpreterServices;
KV_SEAM(g_InterpreterServices, current, caller, exceptionBlock, stackBase, callDepth, performReturn, jump, setSelfOther,
        contextStackDepth, clearLookupFlags);

// Array literals of bytecode (defined with the array objects).
void F_NewKVLArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

namespace {

// The exception block of a run, checked (E2); null when the run has none.
SVXExceptionBlock* CheckedBlock(VMExec* exec) {
    const SVXInterpreterServices& vm = g_InterpreterServices;
    SVXExceptionBlock* block = vm.exceptionBlock ? vm.exceptionBlock(exec) : nullptr;
    // A wrong marker means the memory is not a usable block, so the process stops here before pTry
    // is followed or written.
    if (block && block->marker != VX_EXCEPTION_BLOCK_MARKER) {
        std::fprintf(stderr, "FATAL: corrupted exception block of an interpreter run\n");
        std::abort();
    }
    return block;
}

// Text of argument 0 ("" without one).
std::string ArgumentText(int argc, RValue* args) {
    if (argc < 1) return "";
    // Uses the value's own text when RValueText gives one; other values are converted by
    // VXValueText.
    if (const char* text = RValueText(&args[0])) return text;
    return VXValueText(args[0]).c_str();
}

// A throw that no interpreter run handles leaves as a C++ exception, or as
// a runtime error that returns when errors are suppressed (E1).
void LeaveUnhandled();

}  // namespace

// ---------------------------------------------------------------------------
// Special values
// ---------------------------------------------------------------------------

void F_JSThis(RValue& result, CInstance* self, CInstance*, int, RValue*) { VXSetObject(&result, AsObject(self)); }
void F_JSOther(RValue& result, CInstance*, CInstance* other, int, RValue*) { VXSetObject(&result, AsObject(other)); }
void F_JSGlobal(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetObject(&result, g_pGlobal); }
void F_JSGlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetObject(&result, g_pGlobal); }
void F_JSNullObject(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetObject(&result, nullptr); }

void F_JSNull(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetUndefined(&result);
    result.kind = VALUE_NULL;
}

VXObjectBase* VXKVL_GetObject(CInstance* self, CInstance* other, int id) {
    return VXKVL_GetObjectOf(self, other, VXRValue(id));
}

VXObjectBase* VXKVL_GetObjectOf(CInstance* self, CInstance* other, const VXRValue& target) {
    if (!g_GameServices.withBegin) return nullptr;
    SWithIterator it;
    VXObjectBase* s = AsObject(self);
    VXObjectBase* o = AsObject(other);
    // withBegin replaces s with the first target, so s has to be read before withEnd puts the
    // previous self back. withEnd is also called when there are no targets.
    VXObjectBase* first = g_GameServices.withBegin(&it, &s, &o, target) > 0 ? s : nullptr;
    g_GameServices.withEnd(&it, &s, &o);
    return first;
}

void F_JSGetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    VXSetObject(&result, argc >= 1 ? VXKVL_GetObjectOf(self, other, static_cast<const VXRValue&>(args[0])) : nullptr);
}

// ---------------------------------------------------------------------------
// Try blocks and throwing
// ---------------------------------------------------------------------------

void F_JSTryHook(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    // Pushes a record for the try block being entered onto the current run's pTry list, so the
    // innermost block is found first. Both arguments are read without a look at the count, which
    // is why the function is registered with two. Without a run or an exception block it does
    // nothing.
    const SVXInterpreterServices& vm = g_InterpreterServices;
    VMExec* exec = vm.current ? vm.current() : nullptr;
    if (!exec) return;
    SVXExceptionBlock* block = CheckedBlock(exec);
    if (!block) return;
    uint8_t* base = vm.stackBase ? vm.stackBase(exec) : nullptr;
    // The addresses first: a bad argument raises before anything is made.
    const int32_t catchAddr = VXGetInt32(args, 0);
    const int32_t finallyAddr = VXGetInt32(args, 1);
    auto* rec = new SVXTryRecord;
    rec->pNext = block->pTry;
    rec->pSelf = AsObject(self);
    rec->pOther = AsObject(other);
    // Positions are kept as offsets from the run's stack base, and UnwindExceptionStack adds the
    // base again. With args 200 bytes above the base, stackPos is 232, which is 32 bytes past the
    // first argument.
    rec->stackPos = int32_t(reinterpret_cast<uint8_t*>(args) - base) + 32;
    rec->catchAddr = catchAddr;
    rec->finallyAddr = finallyAddr;
    rec->argCount = g_ArgumentCount;
    rec->argPos = int32_t(reinterpret_cast<uint8_t*>(Argument) - base);
    // One less than the depth at this call; without the hook the result is -1.
    rec->contextDepth = (vm.contextStackDepth ? vm.contextStackDepth() : 0) - 1;
    block->pTry = rec;
}

// Leaves the innermost try block: puts back the self and other it was entered with, then unlinks
// and frees its record. With no open record it does nothing, so an extra call is harmless.
void F_JSTryUnHook(RValue&, CInstance*, CInstance*, int, RValue*) {
    const SVXInterpreterServices& vm = g_InterpreterServices;
    VMExec* exec = vm.current ? vm.current() : nullptr;
    if (!exec) return;
    SVXExceptionBlock* block = CheckedBlock(exec);
    if (!block || !block->pTry) return;
    SVXTryRecord* top = block->pTry;
    if (vm.setSelfOther) vm.setSelfOther(exec, top->pSelf, top->pOther);
    block->pTry = top->pNext;
    delete top;
}

namespace {

// Takes a copy in g_exceptionVar before any unwinding, because the thrown value may be an argument
// on the very stack that is about to be cut back.
void StartThrow(const RValue& value) {
    COPY_RValue(&g_exceptionVar, &value);
    g_fThrownExceptionUnwinding = true;
}

// Last step of a throw that no run handles. A runtime-error struct goes on as the C++ exception it
// stands for; any other value is turned into text and reported through VXError. The call returns
// only when VXError does.
void LeaveUnhandled() {
    // Both flags are lowered first, since the function can be left by a C++ exception further
    // down.
    g_fDoExceptionUnwind = false;
    g_fThrownExceptionUnwinding = false;
    const RValue& thrown = g_exceptionVar;
    if (thrown.kind == VALUE_OBJECT && thrown.pObj && thrown.pObj->m_pClass &&
        std::strcmp(thrown.pObj->m_pClass, VX_EXCEPTION_CLASS) == 0)
        throw VXKVLException(thrown);

    // F_JS_ToString takes a non-const pointer, so it works on a local value and not on
    // g_exceptionVar itself.
    RValue copy = thrown;
    VXRValue converted;
    std::string text;
    if (F_JS_ToString(&converted, &copy) == 0 && converted.Kind() == VALUE_STRING)
        text = RValueText(&converted);
    else if (thrown.kind == VALUE_OBJECT && thrown.pObj) {
        // An object without toString/valueOf (error objects): its struct text.
        VXRValue structText;
        F_KVL_Object_prototype_toString(structText, AsCInstance(thrown.pObj), nullptr, 0, nullptr);
        if (const char* t = RValueText(&structText)) text = t;
    } else {
        text = VXValueText(thrown).c_str();
    }
    const char* callstack = nullptr;
    // NativeErrorCall stores this member on error objects; for values without it the shorter
    // message is used.
    if (thrown.kind == VALUE_OBJECT && thrown.pObj)
        if (const RValue* member = thrown.pObj->FindValue("callstack")) callstack = RValueText(member);
    if (callstack)
        VXError("Unable to find a handler for exception %s\n%s\n", text.c_str(), callstack);
    else
        VXError("Unable to find a handler for exception %s\n", text.c_str());
}

}  // namespace

// Looks for a try record from the innermost run outwards. In each run it returns from calls until
// a record shows up or no calls are left, then moves to the caller. When it finds a handler it
// only sets the jump and the g_caught values and returns normally; the interpreter does the rest.
// With no run at all the throw goes straight to LeaveUnhandled.
void UnwindExceptionStack() {
    const SVXInterpreterServices& vm = g_InterpreterServices;
    VMExec* current = vm.current ? vm.current() : nullptr;
    if (!current) {
        LeaveUnhandled();
        return;
    }

    // The search changes the innermost run through performReturn, so its state is saved first and
    // put back if nothing handles the exception.
    std::vector<uint8_t> saved(vm.stateBytes);
    if (vm.stateBytes) std::memcpy(saved.data(), current, vm.stateBytes);

    for (VMExec* exec = current; exec; exec = vm.caller ? vm.caller(exec) : nullptr) {
        SVXTryRecord* rec = nullptr;
        for (;;) {
            SVXExceptionBlock* block = CheckedBlock(exec);
            if (block && block->pTry) {
                rec = block->pTry;
                break;
            }
            // Without a deeper call to return from, or without the hooks to do it, this run has no
            // handler.
            if (!vm.callDepth || vm.callDepth(exec) <= 0 || !vm.performReturn) break;
            vm.performReturn(exec);
        }
        uint8_t* base = vm.stackBase ? vm.stackBase(exec) : nullptr;
        // The catch block wins over the finally block, and -1 means the block is absent. Addresses
        // 120 and 240 give 120, -1 and 240 give 240; with both -1 the run is passed over like one
        // without a record.
        const int address = rec ? (rec->catchAddr != -1 ? rec->catchAddr : rec->finallyAddr) : -1;
        if (address != -1) {
            g_fDoExceptionUnwind = true;
            if (vm.jump) vm.jump(exec, address);
            // The record stays linked after its values are handed over; F_JSTryUnHook is what
            // unlinks it.
            g_caughtArgCount = rec->argCount;
            g_caughtContextStackTop = rec->contextDepth;
            g_pExceptionSP = base + rec->stackPos;
            g_caughtExec = exec;
            g_caughtArg = base + rec->argPos;
            return;
        }
        // This run is given up: its stack position falls back to the base while the search goes on
        // in the caller.
        g_pExceptionSP = base;
        g_fDoExceptionUnwind = true;
    }

    // Must come before LeaveUnhandled, which may report an error and return, after which this run
    // carries on from its saved state.
    if (vm.stateBytes) std::memcpy(static_cast<void*>(current), saved.data(), vm.stateBytes);
    LeaveUnhandled();
}

void F_JSThrow(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // A throw without an argument throws undefined.
    StartThrow(argc >= 1 ? args[0] : g_undefinedRV);
    UnwindExceptionStack();
}

void VXThrow(const RValue& value) {
    StartThrow(value);
    // Has to happen before the unwinding, which may leave by a C++ exception and never come back
    // here.
    if (g_InterpreterServices.clearLookupFlags) g_InterpreterServices.clearLookupFlags();
    UnwindExceptionStack();
}

void F_JSFinishCatch(RValue&, CInstance*, CInstance*, int, RValue*) {
    // The exception is dealt with. Were the flag left set, the next F_JSFinishFinally would throw
    // the old value again.
    g_fThrownExceptionUnwinding = false;
    g_caughtExec = nullptr;
}

void F_JSFinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // A finally block also ends this way when nothing was thrown; then there is nothing to pass
    // on.
    if (!g_fThrownExceptionUnwinding) return;
    // The result holds its own reference: the interpreter releases results.
    COPY_RValue(&result, &g_exceptionVar);
    // StartThrow is not needed again, as the value and the flag are still in place from the first
    // throw.
    UnwindExceptionStack();
}

// ---------------------------------------------------------------------------
// Error objects
// ---------------------------------------------------------------------------

void NativeErrorCall(const char* kind, VXObjectBase* prototype, RValue& out, CInstance*, CInstance*, int argc,
                     RValue* args) {
    // Builds an error object in `out` without throwing it; ThrowError and the F_JS...ErrorCall
    // functions share it. The object gets its prototype, the text of argument 0, the kind as its
    // name and a call stack text.
    JS_StandardBuiltInObjectConstructor(out, nullptr, nullptr, 0, nullptr);
    VXObjectBase* error = out.pObj;
    error->m_pPrototype = prototype;
    if (prototype) DeterminePotentialRoot(error, prototype);
    // The class is "Error" for each kind and so differs from VX_EXCEPTION_CLASS. An unhandled one
    // is therefore reported as text by LeaveUnhandled and not rethrown as a VXKVLException.
    error->m_pClass = "Error";
    error->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    const std::string message = ArgumentText(argc, args);
    error->Add("message", message.c_str(), 0);
    error->Add("name", kind, 0);
    // vmGetCallStack gives the stack as last formatted for an error, so this can be empty or older
    // than the present call.
    error->Add("callstack", vmGetCallStack(), 0);

    // Slot 0 is what instanceof reads as a constructor's prototype.
    RValue proto;
    SetUndefined(&proto);
    JS_StandardBuiltInObjectConstructor(proto, nullptr, nullptr, 0, nullptr);
    proto.pObj->Add("constructor", error, 6);
    // The error and this object now refer to each other, through "constructor" and slot 0.
    error->Add(0, proto.pObj, 6);
}

namespace {

void ThrowError(const char* kind, VXObjectBase* prototype, const char* text) {
    RValue message{};
    VXSetString(&message, text ? text : "");
    RValue error;
    SetUndefined(&error);
    NativeErrorCall(kind, prototype, error, nullptr, nullptr, 1, &message);
    // NativeErrorCall has already copied the text, so the message can go before the throw.
    FREE_RValue(&message);
    RValue unused;
    SetUndefined(&unused);
    // F_JSThrow may leave by a C++ exception, so the local error is released by a destructor. The
    // thrown value lives on in g_exceptionVar.
    struct Release {
        RValue* v;
        ~Release() { FREE_RValue(v); }
    } release{&error};
    F_JSThrow(unused, nullptr, nullptr, 1, &error);
}

}  // namespace

void JSThrowReferenceError(const char* text) {
    ThrowError("ReferenceError", JS_Standard_Builtin_ReferenceError_Prototype, text);
}
void JSThrowSyntaxError(const char* text) {
    ThrowError("SyntaxError", JS_Standard_Builtin_SyntaxError_Prototype, text);
}
void JSThrowRangeError(const char* text) { ThrowError("RangeError", JS_Standard_Builtin_RangeError_Prototype, text); }
// Unlike its neighbours this raises a runtime error through VXError and builds no error object.
// The "%s" keeps percent signs in the text from being read as a format.
void JSThrowTypeError(const char* text) { VXError("%s", text ? text : ""); }

// This and the four functions below only build the error into `result`; script code has to throw
// it separately.
void F_JSReferenceErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    NativeErrorCall("ReferenceError", JS_Standard_Builtin_ReferenceError_Prototype, result, self, other, argc, args);
}
void F_JSSyntaxErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    NativeErrorCall("SyntaxError", JS_Standard_Builtin_SyntaxError_Prototype, result, self, other, argc, args);
}
void F_JSRangeErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    NativeErrorCall("RangeError", JS_Standard_Builtin_RangeError_Prototype, result, self, other, argc, args);
}
void F_JSTypeErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    NativeErrorCall("TypeError", JS_Standard_Builtin_TypeError_Prototype, result, self, other, argc, args);
}
void F_JSURIErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    NativeErrorCall("URIError", JS_Standard_Builtin_URIError_Prototype, result, self, other, argc, args);
}

void JS_Global_unimplemented(RValue&, CInstance*, CInstance*, int, RValue*) {
    JSThrowReferenceError("unimplemented function");
}

// ---------------------------------------------------------------------------
// Test-harness output and errors
// ---------------------------------------------------------------------------

void F_JSPrint(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    dbg_csol->Output("%s", ArgumentText(argc, args).c_str());
}

void F_JSError(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    VXError("%s", ArgumentText(argc, args).c_str());
}

// ---------------------------------------------------------------------------
// The unhandled-exception handler
// ---------------------------------------------------------------------------

void F_ExceptionUnhandledHandler(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Installs a new handler and returns the previous one. A number is made into a method,
    // undefined removes the handler, and an object must be a script reference. After a rejected
    // argument VXError can return, so each such path leaves at once, with the old handler still
    // installed and `result` untouched.
    RValue handler;
    SetUndefined(&handler);
    const RValue& arg = argc >= 1 ? args[0] : g_undefinedRV;
    const uint32_t kind = KindOf(&arg);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        const int index = INT32_RValue(&arg);
        // The index must name an existing function, and the service that makes methods must be
        // installed.
        if (!Function_IndexExists(index) || !g_ArgumentServices.makeMethod) {
            VXError("attempting to call invalid function with script index %d", index);
            return;
        }
        g_ArgumentServices.makeMethod(&handler, index);
        break;
    }
    case VALUE_UNDEFINED:
        break;
    case VALUE_OBJECT:
        if (!arg.pObj || arg.pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
            VXError("argument needs to be callable");
            return;
        }
        COPY_RValue(&handler, &arg);
        break;
    case VALUE_STRING:
    case VALUE_NULL:
    case VALUE_UNSET:
        VXError("argument needs to be callable");
        return;
    default:
        VXError("unhandled type for JS_IsCallable %d", int(kind));
        // Reached only if the first VXError returned, that is, while errors are suppressed.
        VXError("argument needs to be callable");
        return;
    }

    // The old handler is removed from the global objects before the new one is added, so setting
    // the same object again still leaves it registered.
    if (g_unhandledException.kind == VALUE_OBJECT && g_unhandledException.pObj)
        RemoveGlobalObject(g_unhandledException.pObj);
    if (handler.kind == VALUE_OBJECT && handler.pObj) AddGlobalObject(handler.pObj);
    // The old handler must reach `result` before the next line overwrites it. The local reference
    // is released last, once g_unhandledException has its copy.
    COPY_RValue(&result, &g_unhandledException);
    COPY_RValue(&g_unhandledException, &handler);
    FREE_RValue(&handler);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void InitJavaScriptFunctions() {
    // The number is the argument count. It matters most for "@@try_hook@@", which reads two
    // arguments unchecked.
    Function_Add("@@NewKVLObject@@", F_JSNewKVLObject, 0, false);
    Function_Add("@@NewKVLArray@@", F_NewKVLArray, 0, false);
    Function_Add("@@This@@", F_JSThis, 0, false);
    Function_Add("@@Global@@", F_JSGlobal, 0, false);
    Function_Add("@@try_hook@@", F_JSTryHook, 2, false);
    Function_Add("@@try_unhook@@", F_JSTryUnHook, 0, false);
    Function_Add("@@throw@@", F_JSThrow, 1, false);
    Function_Add("@@finish_catch@@", F_JSFinishCatch, 0, false);
    Function_Add("@@finish_finally@@", F_JSFinishFinally, 0, false);
    Function_Add("$PRINT", F_JSPrint, 1, false);
    // Four names share F_JSError, so each of them raises its argument as a runtime error.
    Function_Add("$FAIL", F_JSError, 1, false);
    Function_Add("$ERROR", F_JSError, 1, false);
    Function_Add("ERROR", F_JSError, 1, false);
    Function_Add("testFailed", F_JSError, 1, false);
    Function_Add("@@typeof@@", F_JSTypeof, 1, false);
    Function_Add("@@new@@", F_JSNew, 1, false);
    Function_Add("@@delete@@", F_JSDelete, 1, false);
    Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1, false);
    Function_Add("@@instanceof@@", F_JSInstanceOf, 2, false);
    Function_Add("@@Null@@", F_JSNull, 0, false);
    Function_Add("@@NullObject@@", F_JSNullObject, 0, false);
    Function_Add("@@Other@@", F_JSOther, 0, false);
    Function_Add("@@GetInstance@@", F_JSGetInstance, 1, false);
    Function_Add("@@GlobalScope@@", F_JSGlobalScope, 0, false);
    Function_Add("@@NewObject@@", F_JSNewObject, 0, false);
    Function_Add("@@NewProperty@@", F_JSNewProperty, 0, false);
    Function_Add("@@CopyStatic@@", F_CopyStatic, 1, false);
    Function_Add("@@SetStatic@@", F_SetStatic, 1, false);
}
