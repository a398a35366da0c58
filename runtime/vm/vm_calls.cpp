// Calls and returns: built-ins, bytecode scripts, extension functions and
// method values; the frame record of a call and its closing.
#include <cstdio>
#include <cstdlib>

#include "runtime/debug/profiler/profiler.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/vm/vm_internal.h"

namespace {

// Carries out calls and returns for the interpreter. Built-in, native and extension functions run
// to their end inside the handler, while a script call only builds a frame record and switches the
// exec to the callee, whose instructions the loop then runs. DoCall chooses the route by the
// operand number, or hands calls typed as variable to CallMethod. A finished native call goes
// through Replace, which swaps the arguments for one 16-byte result; a script call delivers its
// value later, through ReturnWith.
bool Traced() { return g_pVMTraceSwitch && *g_pVMTraceSwitch; }

// Releases `argc` arguments at sp, pops them and pushes the result.
uint8_t* Replace(uint8_t* sp, int argc, int extra, RValue& result) {
    // `extra` is the distance in bytes from sp to the arguments: 32 for a method call, whose
    // callee and target the caller has already released, otherwise 0.
    auto* args = reinterpret_cast<RValue*>(sp + extra);
    for (int i = 0; i < argc; ++i) FREE_RValue(&args[i]);
    // Two arguments without extra move sp up by 16, while a call with no arguments moves it down
    // by 16 to open a slot. The result is copied in bitwise, so the stack now owns it and the
    // caller must not free it.
    sp += extra + 16 * argc - 16;
    *VMValue(sp) = result;
    if (g_fVMDebug) {
        VXValueText text(result);
        std::printf("result == %s\n", text.c_str());
    }
    return sp;
}

// Calls a native function with the protocol of a built-in call.
void CallNative(VMExec* exec, TRoutine fn, const char* name, RFunction* record, RValue& result, VXObjectBase* self,
                VXObjectBase* other, int argc, RValue* args) {
    // Starting from undefined gives a function that writes nothing a valid result, and lets the
    // catch block free it at any point.
    SetUndefined(&result);
    RFunction* previous = g_pFunction;
    if (record) g_pFunction = record;
    SVXStackTrace trace(name ? name : "", -1);
    if (g_fGarbageCollection) PushContextStack(nullptr);
    try {
        fn(result, AsCInstance(self), AsCInstance(other), argc, args);
    } catch (...) {
        // The handler undoes the same state as the normal path before rethrowing, so the context
        // stack stays balanced and g_pCurrentExec names this run again even if the function
        // started another.
        if (g_fGarbageCollection) PopContextStack(1);
        g_pFunction = previous;
        g_pCurrentExec = exec;
        FREE_RValue(&result);
        throw;
    }
    if (g_fGarbageCollection) PopContextStack(1);
    g_pFunction = previous;
    g_pCurrentExec = exec;
}

uint8_t* CallLibrary(int n, int argc, uint8_t* sp, VMExec* exec) {
    RFunction* f = &the_functions[n];
    RValue result;
    // The node is left however the call ends (a throw unwinds past it).
    struct ProfilerNode {
        // The flag is read once, so push and pop stay paired even if the called function switches
        // profiling on or off.
        bool on = g_bProfile;
        explicit ProfilerNode(int index) {
            if (on) g_Profiler.Push(0, index);
        }
        ~ProfilerNode() {
            if (on) g_Profiler.Pop();
        }
    } node(n);
    CallNative(exec, f->f_routine, f->f_name, f, result, exec->pSelf, exec->pOther, argc,
               reinterpret_cast<RValue*>(sp));
    // During an unwind the arguments stay on the stack and remain owned by it; only the result is
    // dropped here.
    if (g_fDoExceptionUnwind) {
        FREE_RValue(&result);
        return sp;
    }
    return Replace(sp, argc, 0, result);
}

uint8_t* CallExtension(int index, int argc, uint8_t* sp, int extra, VMExec* exec) {
    RValue result;
    SetUndefined(&result);
    // With no extension service installed the call still consumes its arguments and yields
    // undefined.
    if (g_ObjectModelServices.callExtension)
        g_ObjectModelServices.callExtension(AsCInstance(exec->pSelf), AsCInstance(exec->pOther), index, &result, argc,
                                            reinterpret_cast<RValue*>(sp + extra));
    g_pCurrentExec = exec;
    return Replace(sp, argc, extra, result);
}

gamedata::CScript* ScriptOf(int number) {
    // Accepts a script number with or without the base: VX_SCRIPT_INDEX_BASE + 3 and 3 both find
    // script 3.
    if (number >= VX_SCRIPT_INDEX_BASE) number -= VX_SCRIPT_INDEX_BASE;
    return gamedata::Script_Data(number);
}

}  // namespace

// Enters a script without running it: on success the returned pointer is the callee's empty stack,
// and the loop continues with its instructions. On an error the arguments are left on the stack.
uint8_t* DoCallScript(gamedata::CScript* script, int argc, uint8_t* sp, VMExec* exec, VXObjectBase* locals) {
    if (!script) {
        VMError(exec, "call to non-existent script\n");
        return sp;
    }
    CCode* code = script->m_pCode;
    if (!code || !code->m_pVM) {
        // No bytecode: the call yields undefined.
        RValue undefined;
        SetUndefined(&undefined);
        return Replace(sp, argc, 0, undefined);
    }
    // The top bit of m_index marks a constructor, which may be entered only while the counter is
    // above 0.
    if ((uint32_t(script->m_index) & 0x80000000u) && g_VXCConstructorCalledFromNew <= 0) {
        VXError("calling a constructor directly - constructors should only be called using new");
        if (exec->errorEnded) return sp;
    }
    // The first test is the cheap one, comparing with the last proved entry. Scripts can share one
    // bytecode area, so each is proved from its own m_offset.
    if (!VMBufferProved(code->m_pVM, code->m_offset) && !VMBuffer_ProveEntry(code->m_pVM, code->m_offset)) {
        VMError(exec, "bytecode of %s refused at offset %d: %s", code->m_pCodeName ? code->m_pCodeName : "",
                code->m_pVM->VerifyOffset(), code->m_pVM->VerifyError());
        return sp;
    }
    const int n = std::max(argc, code->m_argsCount);
    // One growth covers the padding, the frame record and the callee's greatest proved depth,
    // since pushes are not checked later. With 1 argument passed and 3 declared, the padding is 32
    // bytes. Addresses into the stack are worked out only from the sp returned here.
    sp = VMEnsureStack(sp, exec, (n - argc) * 16 + int(sizeof(VMFrame)) + code->m_pVM->pTables->maxDepth);
    auto* args = reinterpret_cast<RValue*>(sp - (n - argc) * 16);
    if (n > argc) {
        // Argument 0 has the lowest address, so the passed values slide down and the missing ones
        // are filled in above them. The ranges can overlap, and the bitwise move transfers
        // ownership; the old slots are overwritten, not freed.
        std::memmove(static_cast<void*>(args), sp, size_t(argc) * 16);
        for (int i = argc; i < n; ++i) SetUndefined(&args[i]);
    }
    if (!(reinterpret_cast<uint8_t*>(args) <= exec->pBP)) {
        VMError(exec, "pSP <= pVMExec->pBP");
        return sp;
    }
    auto* frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(args) - sizeof(VMFrame));
    // The current offs and nextIndex are handed over as the place to resume in the caller.
    VMEnterFrame(exec, code, frame, args, n, locals, exec->offs, exec->nextIndex);
    if (g_bProfile) g_Profiler.Push(1, code->m_codeIndex);
    if (Traced()) std::printf("script call = %s\n", code->m_pCodeName ? code->m_pCodeName : "");
    return exec->pBP;
}

// Safe to repeat on one frame, because the list head is cleared after the records are deleted.
void VMDropTryRecords(VMFrame* frame) {
    for (SVXTryRecord* r = frame->tryBlock.pTry; r;) {
        SVXTryRecord* next = r->pNext;
        delete r;
        r = next;
    }
    frame->tryBlock.pTry = nullptr;
}

void VMCheckFrameMagic(const VMFrame* frame) {
    // A return follows the pointers and distances in this record, so a damaged one stops the
    // program instead of being used.
    if (frame->magic == VM_FRAME_MAGIC) return;
    std::fprintf(stderr, "FATAL: bytecode frame record without its magic number\n");
    std::abort();
}

// The incoming sp is not needed: the frame record lies exactly at pBP.
uint8_t* PerformReturn(uint8_t* sp, VMExec* exec) {
    (void)sp;
    auto* frame = reinterpret_cast<VMFrame*>(exec->pBP);
    VMCheckFrameMagic(frame);
    // The outermost frame has no caller to restore, so the result is just the address above its
    // record.
    if (!frame->callerBuffer) return exec->pBP + sizeof(VMFrame);
    // Every closed call leaves its profiler node (returns, falling off the
    // end, unwinding).
    if (g_bProfile) g_Profiler.Pop();
    return VMLeaveFrame(exec, frame);
}

VM_HANDLER(DoCallLibrary) { return CallLibrary(VMRead<int32_t>(operand), int(op & 0xFFFF), sp, exec); }

VM_HANDLER(DoCallKVL) { return DoCallScript(ScriptOf(VMRead<int32_t>(operand)), int(op & 0xFFFF), sp, exec, nullptr); }

namespace {

// The self a target value chooses; `chosen` false when it chooses nothing.
VXObjectBase* ChooseSelf(VMExec* exec, const RValue* target, bool* chosen, bool* missing) {
    *chosen = true;
    *missing = false;
    switch (KindOf(target)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        // A number as target chooses the caller's own self.
        return exec->pSelf;
    case VALUE_OBJECT:
    case VALUE_PTR:
        return target->pObj;
    case VALUE_REF:
        // A reference to an instance that no longer exists falls back to the caller's self and
        // sets `missing`. The script route ignores that flag, while the native and extension route
        // raises an error for it.
        if (CInstance* inst = CInstance::Find(target->v32)) return AsObject(inst);
        *missing = true;
        return exec->pSelf;
    default:
        *chosen = false;
        return nullptr;
    }
}

uint8_t* CallMethod(uint32_t op, uint8_t* sp, VMExec* exec) {
    const int argc = int(op & 0xFFFF);
    // From sp upward lie the callee, the target at 16 and the arguments at 32.
    RValue* callee = VMValue(sp);
    RValue* target = VMValue(sp + 16);
    bool plainNumber = false;
    RValue made;
    SetUndefined(&made);
    CScriptRef* method = nullptr;
    switch (KindOf(callee)) {
    case VALUE_OBJECT:
        if (callee->pObj && callee->pObj->m_kind == OBJECT_KIND_SCRIPTREF)
            method = static_cast<CScriptRef*>(callee->pObj);
        break;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        const int n = INT32_RValue(callee);
        if (!Function_IndexExists(n)) {
            VXError("attempting to call invalid function with script index %d", n);
            return sp;
        }
        // A plain number is wrapped in a method value so that it follows the same path as a real
        // one. If no method comes out, the error branch below handles it.
        if (g_ArgumentServices.makeMethod) g_ArgumentServices.makeMethod(&made, n);
        if (KindOf(&made) == VALUE_OBJECT && made.pObj && made.pObj->m_kind == OBJECT_KIND_SCRIPTREF)
            method = static_cast<CScriptRef*>(made.pObj);
        plainNumber = true;
        break;
    }
    default:
        break;
    }
    if (!method) {
        if (KindOf(callee) == VALUE_UNSET)
            JSThrowReferenceError("Invalid callv target");
        else if (!exec->suppressed)
            JSThrowTypeError("Invalid callv target #2");
        // The throw helpers may return. An error still under way leaves the stack as it is, and
        // only an ended or suppressed run consumes the entries and yields undefined.
        if (!exec->errorEnded && !exec->suppressed) return sp;
        // Bad references ignored: the call yields undefined.
        FREE_RValue(callee);
        FREE_RValue(target);
        RValue undefined;
        SetUndefined(&undefined);
        return Replace(sp, argc, 32, undefined);
    }
    bool chosen = false, missing = false;
    VXObjectBase* pick = ChooseSelf(exec, target, &chosen, &missing);
    const bool bound = method->IsBound();
    gamedata::CScript* script = static_cast<gamedata::CScript*>(method->m_pScript);
    if (script) {
        // A bound self wins over the target. An unbound method whose target chooses nothing runs
        // with a null self.
        VXObjectBase* self = bound ? method->m_boundSelf.pObj : (chosen ? pick : nullptr);
        VXObjectBase* other = exec->pOther;
        // In strict mode a bound method sees the chosen target as other, and an unbound one sees
        // the calling self. Plain numbers keep the caller's other.
        if (g_strictMethodOther && !plainNumber) other = bound ? (chosen ? pick : exec->pOther) : exec->pSelf;
        CCode* code = script->m_pCode;
        if (!code || !code->m_pVM) {
            FREE_RValue(callee);
            FREE_RValue(target);
            RValue undefined;
            SetUndefined(&undefined);
            return Replace(sp, argc, 32, undefined);
        }
        VXObjectBase* locals = VXAllocLocalStackNew(std::max(code->m_localsCount, 1));
        if (KindOf(&method->m_callValue) == VALUE_OBJECT) locals->m_pPrevLink = method->m_callValue.pObj;
        int count = argc;
        // The method's own length can raise the count: 1 argument passed and a length of 3 give 3.
        // It counts only as a real number below 65536.
        const RValue* length = method->InternalReadVXVar(g_hashLength);
        if (length && KindOf(length) == VALUE_REAL && length->val > count && length->val < 65536)
            count = int(length->val);
        // The method's fields are read before this point, because releasing the callee may drop
        // the last reference to it.
        FREE_RValue(callee);
        FREE_RValue(target);
        sp += 32;
        if (count > argc) {
            // Missing arguments are pushed as undefined below the passed ones.
            sp = VMEnsureStack(sp, exec, (count - argc) * 16);
            std::memmove(sp - (count - argc) * 16, sp, size_t(argc) * 16);
            sp -= (count - argc) * 16;
            for (int i = argc; i < count; ++i) SetUndefined(&reinterpret_cast<RValue*>(sp)[i]);
        }
        uint8_t* callee_sp = DoCallScript(script, count, sp, exec, locals);
        // exec->pLocals equals `locals` only once the script has really been entered. Otherwise
        // nobody took them over, and they are freed here.
        if (exec->errorEnded || exec->pLocals != locals) {
            VMFreeLocals(locals);
            return callee_sp;
        }
        exec->localsFromCaller = 0;
        // Self and other change only after entry, because the frame record has to save the
        // caller's pair first.
        exec->pSelf = self;
        exec->pOther = other;
        return callee_sp;
    }
    VXObjectBase* self;
    VXObjectBase* other;
    if (bound) {
        self = method->m_boundSelf.pObj;
        other = exec->pSelf;
    } else if (chosen) {
        if (missing) {
            VMError(exec, "Unable to get object for index %d\n", target->v32);
            return sp;
        }
        self = pick;
        other = exec->pSelf;
    } else {
        self = exec->pSelf;
        other = exec->pOther;
    }
    auto* args = reinterpret_cast<RValue*>(sp + 32);
    if (method->m_pNativeFunc) {
        RValue result;
        // Callee and target are released after the function returns, so the method and its bound
        // self stay alive while it runs.
        CallNative(exec, method->m_pNativeFunc, method->m_pName, nullptr, result, self, other, argc, args);
        if (g_fDoExceptionUnwind) {
            FREE_RValue(&result);
            return sp;
        }
        FREE_RValue(callee);
        FREE_RValue(target);
        return Replace(sp, argc, 32, result);
    }
    if (method->m_extensionIndex >= 0) {
        FREE_RValue(callee);
        FREE_RValue(target);
        return CallExtension(method->m_extensionIndex, argc, sp, 32, exec);
    }
    JSThrowTypeError("Invalid callv target #1");
    return sp;
}

}  // namespace

// For numbers the order of tests matters: below the script base is a built-in, then comes the one
// special number, then extensions above their base, and what remains is a script.
VM_HANDLER(DoCall) {
    const int argc = int(op & 0xFFFF);
    if (VMType1(op) == VMT_VAR) return CallMethod(op, sp, exec);
    const int32_t n = VMRead<int32_t>(operand);
    if (n < VX_SCRIPT_INDEX_BASE) return CallLibrary(n, argc, sp, exec);
    if (n == 499999) {
        // The script number lies on the stack as a 4-byte integer and is included in argc: with
        // argc 3 the script gets 2 arguments, starting at sp + 4.
        const int number = VMRead<int32_t>(sp);
        return DoCallScript(ScriptOf(number), argc - 1, sp + 4, exec, nullptr);
    }
    if (n > VX_EXTENSION_INDEX_BASE) return CallExtension(n - VX_EXTENSION_INDEX_BASE, argc, sp, 0, exec);
    return DoCallScript(ScriptOf(n), argc, sp, exec, nullptr);
}

// ---- Returns ------------------------------------------------------------------------

namespace {

// Closes a call whose returned value is `value`, releasing the rest of the
// callee's stack (proved `node` below the value).
uint8_t* ReturnWith(uint8_t* sp, VMExec* exec, RValue value, int node) {
    // The leftovers must go while exec->pTables still describes the callee, because PerformReturn
    // switches back to the caller. Node 0 is the empty stack.
    if (node > 0) VM_ReleaseEntries(sp, *exec->pTables, node);
    --exec->retCount;
    sp = PerformReturn(sp, exec) - 16;
    *VMValue(sp) = value;
    return sp;
}

// The outermost function ends the run with its stack (the result on top).
bool EndsRun(VMExec* exec, int node) {
    if (exec->retCount > 0) return false;
    // Besides recording the final stack for the result, this moves the position to the end of the
    // code so that the loop finds nothing more to run.
    exec->endNode = node;
    exec->offs = exec->bufferSize;
    exec->nextIndex = exec->pTables->count;
    return true;
}

}  // namespace

VM_HANDLER(DoRet) {
    (void)operand;
    VMTables& t = *exec->pTables;
    // nextIndex already points past this instruction, so its own proved stack is one entry back.
    const int node = t.state[size_t(exec->nextIndex - 1)];
    if (EndsRun(exec, node)) return sp;
    // Both type fields are read as one number, so a nonzero second type gives at least 16 and the
    // call returns undefined.
    const int type = int((op >> 16) & 0xFF);
    RValue value;
    SetUndefined(&value);
    if (type <= VMT_STRING && node > 0) {
        const VMStackNode& top = t.nodes[size_t(node)];
        if (top.type == VMT_VAR)
            std::memcpy(&value, sp, sizeof value);
        else
            value = VMWholeValue(sp, top.type);
        // The top entry was moved into `value`, so releasing starts at the entry below it.
        return ReturnWith(sp + VMAbstractSize(top.type), exec, value, top.below);
    }
    return ReturnWith(sp, exec, value, node);
}

VM_HANDLER(DoExit) {
    (void)op, (void)operand;
    // An exit has no value to save, so the callee's whole stack is released and the caller gets
    // undefined.
    const int node = exec->pTables->state[size_t(exec->nextIndex - 1)];
    if (EndsRun(exec, node)) return sp;
    RValue value;
    SetUndefined(&value);
    return ReturnWith(sp, exec, value, node);
}
