// Runs of the interpreter: entry, the dispatch loop, the stack and its
// growth, errors and the meeting point with script exceptions.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "runtime/core/memory_manager.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/vm/vm_internal.h"

CBucket<32768, 1048576, false> stackPages;

VMExec* g_pCurrentExec = nullptr;
int g_execCount = 0, g_retCount = 0;
bool* g_pVMTraceSwitch = nullptr;

namespace {

constexpr int kPoolStack = 0x4000;  // bytes of a pooled block a run uses
constexpr int kGrowStep = 16384;
// Try records keep positions from a base this far below the block's top,
// so that a grown (moved) stack keeps them.
constexpr ptrdiff_t kVirtualBase = ptrdiff_t(1) << 30;
int s_blocksInUse = 0;

uint8_t* TakeBlock(int bytes, bool* fromPool) {
    ++s_blocksInUse;
    *fromPool = bytes <= kPoolStack;
    if (*fromPool) return static_cast<uint8_t*>(stackPages.Alloc(false));
    return static_cast<uint8_t*>(KV_ALLOC_NOCLEAR(size_t(bytes)));
}

void GiveBlock(uint8_t* block, bool fromPool) {
    --s_blocksInUse;
    if (fromPool)
        stackPages.Free(block);
    else
        KV_FREE(block);
}

bool Traced() { return g_pVMTraceSwitch && *g_pVMTraceSwitch; }

}  // namespace

int VM_StackBlocksInUse() { return s_blocksInUse; }

uint8_t* VMStackBase(VMExec* exec) { return exec->pStack + exec->stackSize - kVirtualBase; }

int VMContextDepth() { return GetContextStackDepth(); }

void VMFreeLocals(VXObjectBase* locals) {
    if (!locals) return;
    if (g_fGarbageCollection) RemoveGCRoot(locals);
    VXObjectBase::Free(locals, true);
}

void VMEndRun(VMExec* exec) {
    exec->offs = exec->bufferSize;
    exec->nextIndex = exec->pTables ? exec->pTables->count : 0;
    exec->errorEnded = true;
}

void VMError(VMExec* exec, const char* format, ...) {
    char text[VX_ERROR_MESSAGE_BYTES];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Code_Error_Occured = true;
    if (exec && exec->suppressed) {
        VMEndRun(exec);
        return;
    }
    if (exec) VMEndRun(exec);  // when the error is not thrown, the run still ends
    VXError("%s", text);
}

RValue VMWholeValue(const uint8_t* entry, int type) {
    RValue v{};
    switch (type) {
    case VMT_REAL:
        v = RealRValue(VMRead<double>(entry));
        break;
    case VMT_FLOAT:
        v = RealRValue(double(VMRead<float>(entry)));
        break;
    case VMT_LONG:
        v = Int64RValue(VMRead<int64_t>(entry));
        break;
    case VMT_BOOL:
        v = RealRValue(VMRead<int32_t>(entry) != 0 ? 1.0 : 0.0);
        v.kind = VALUE_BOOL;
        break;
    case VMT_STRING:
        v.pRefString = VMRead<RefString*>(entry);
        v.kind = VALUE_STRING;
        break;
    case VMT_VAR:
        std::memcpy(&v, entry, 16);
        break;
    default:  // 32-bit integers
        v = RealRValue(double(VMRead<int32_t>(entry)));
        break;
    }
    return v;
}

// ---- Stack growth -----------------------------------------------------------------

namespace {

void Grow(VMExec* exec, uint8_t*& sp, int growth) {
    const int g = std::max(kGrowStep, (growth + kGrowStep - 1) / kGrowStep * kGrowStep);
    const int newSize = exec->stackSize + g;
    bool fromPool = false;
    uint8_t* block = TakeBlock(newSize + kPoolStack + 1, &fromPool);  // never the pool
    std::memcpy(block + g, exec->pStack, size_t(exec->stackSize));
    const ptrdiff_t move = (block + g) - exec->pStack;
    auto moved = [&](auto* p) { return reinterpret_cast<decltype(p)>(reinterpret_cast<uint8_t*>(p) + move); };
    const uint8_t* oldLow = exec->pStack;
    const uint8_t* oldHigh = exec->pStack + exec->stackSize;
    if (reinterpret_cast<uint8_t*>(Argument) >= oldLow && reinterpret_cast<uint8_t*>(Argument) <= oldHigh)
        Argument = moved(Argument);
    exec->pBP = moved(exec->pBP);
    exec->pArgs = moved(exec->pArgs);
    sp = moved(sp);
    GiveBlock(exec->pStack, exec->fromPool);
    exec->pStack = block;
    exec->stackSize = newSize;
    exec->fromPool = false;
}

}  // namespace

uint8_t* CheckForStackResize(uint8_t* sp, VMExec* exec, int growth) {
    if (sp - exec->pStack < kVMStackMargin) Grow(exec, sp, growth);
    return sp;
}

uint8_t* VMGrowStack(uint8_t* sp, VMExec* exec, int depth) {
    const ptrdiff_t need = ptrdiff_t(depth) + kVMStackMargin;
    if (sp - exec->pStack < need) Grow(exec, sp, int(need - (sp - exec->pStack)));
    return sp;
}

// ---- Exceptions ------------------------------------------------------------------------

namespace {

// Frame records of a run, innermost first.
template <class F>
void ForEachFrame(VMExec* exec, F f) {
    uint8_t* top = exec->pStack + exec->stackSize;
    uint8_t* bp = exec->pBP;
    while (bp) {
        auto* frame = reinterpret_cast<VMFrame*>(bp);
        if (!f(frame)) return;
        bp = frame->callerFrame < 0 || !frame->callerBuffer ? nullptr : top - frame->callerFrame;
    }
}

bool HasKVLExceptionHandler() {
    for (VMExec* e = g_pCurrentExec; e; e = e->pCaller) {
        bool found = false;
        ForEachFrame(e, [&](VMFrame* f) {
            VMCheckFrameMagic(f);
            found = f->tryBlock.pTry != nullptr;
            return !found;
        });
        if (found) return true;
    }
    return false;
}

}  // namespace

void CheckAllVMCallStackFrames() {
    for (VMExec* e = g_pCurrentExec; e; e = e->pCaller)
        ForEachFrame(e, [](VMFrame* f) {
            VMCheckFrameMagic(f);
            return true;
        });
}

namespace {

// Releases the entries a failed run still holds in its current function,
// down to `downTo` bytes (M2: the proved stack of the failing instruction;
// entries deeper than keepDepth were the arguments of a closed call).
void ReleaseCurrent(VMExec& exec, int downTo) {
    VMTables* t = exec.pTables;
    const int keep = exec.keepDepth;
    exec.keepDepth = -1;
    if (!t || exec.lastOffs < 0 || exec.lastOffs >= t->size) return;
    const int index = t->offsetToIndex[size_t(exec.lastOffs >> 2)];
    int node = index >= 0 ? t->state[size_t(index)] : -1;
    while (node > 0 && keep >= 0 && t->nodes[size_t(node)].depth > keep) node = t->nodes[size_t(node)].below;
    if (node > 0) VM_ReleaseDown(exec.pBP, *t, node, downTo);
}

// Closes one call of a failed run (its entries, then its frame); the
// caller's failing instruction is the call.
void UnwindCall(VMExec& exec) {
    ReleaseCurrent(exec, 0);
    uint8_t* callerSP = PerformReturn(exec.pBP, &exec);
    --exec.retCount;
    exec.lastOffs = exec.pTables->starts[size_t(exec.nextIndex - 1)];
    exec.keepDepth = int(exec.pBP - callerSP);
}

void ReleaseFailedStacks(VMExec& exec) {
    while (exec.retCount > 0) UnwindCall(exec);
    ReleaseCurrent(exec, 0);
}

// Continues the run at the handler the unwinder chose (thrown value pushed).
uint8_t* ResumeAtCatch(VMExec& exec) {
    g_fDoExceptionUnwind = false;
    uint8_t* at = g_pExceptionSP;
    VMTables& t = *exec.pTables;
    const int depth = int(exec.pBP - at);
    // The resume point is proved the first time it is reached, from the
    // stack of the try hook that named it.
    const int index = exec.nextIndex;
    bool ok = index >= 0 && index < t.count && depth >= 0;
    if (ok) {
        int seed = -1;
        for (int node : t.tryStates)
            if (t.nodes[size_t(node)].depth == depth) seed = node;
        ok = seed >= 0;
        if (ok) {
            t.nodes.push_back({VMT_VAR, seed, depth + 16});
            const int node = int(t.nodes.size() - 1);
            if (t.state[size_t(index)] < 0) {
                // A handler that cannot be proved leaves the area as it was
                // for its other paths; this resume is refused.
                const bool wasOk = t.ok;
                ok = VM_Prove(t, index, node);
                t.ok = wasOk;
            } else {
                ok = t.state[size_t(index)] == node || t.nodes[size_t(t.state[size_t(index)])].depth == depth + 16;
            }
        }
    }
    ReleaseCurrent(exec, depth);
    uint8_t* sp = at - 16;
    if (!ok) {
        // What lay above the handler's stack is released already.
        exec.keepDepth = depth;
        // No handler of this run may catch again what cannot resume.
        auto* frame = reinterpret_cast<VMFrame*>(exec.pBP);
        VMDropTryRecords(frame);
        VMError(&exec, "catch handler at offset %d is not a proved instruction start", exec.offs);
        return at;
    }
    sp = VMEnsureStack(sp, &exec, t.maxDepth);
    SetUndefined(VMValue(sp));
    COPY_RValue(VMValue(sp), &g_exceptionVar);
    Argument = reinterpret_cast<RValue*>(g_caughtArg);
    g_ArgumentCount = g_caughtArgCount;
    exec.pArgs = Argument;
    exec.argCount = g_ArgumentCount;
    const int depth0 = GetContextStackDepth();
    if (depth0 > g_caughtContextStackTop + 1) PopContextStack(depth0 - g_caughtContextStackTop - 1);
    return sp;
}

// The dispatch loop: returns at the end of the run, or when another run
// catches a throw. The debugging loop also serves the debugger and takes
// patched breakpoint words (VMDebugStep says which word runs).
template <bool kDebug>
uint8_t* RunLoop(VMExec& exec, uint8_t* sp) {
    for (;;) {
        while (exec.offs < exec.bufferSize) {
            const int32_t offs = exec.offs;
            const int32_t index = exec.nextIndex;
            exec.lastOffs = offs;
            uint8_t* at = exec.pCode + offs;
            uint32_t w = VMRead<uint32_t>(at);
            if constexpr (kDebug) {
                w = VMDebugStep(exec, w);
                g_pCurrentExec = &exec;
            }
            exec.offs = offs + VMInstructionLength(w);
            exec.nextIndex = index + 1;
            if constexpr (kDebug) {
                sp = (w >= 0xFF000000u && (w & 0xFFFF) == 0) ? DoBreak(w, sp, at + 4, &exec)
                                                             : exec.pHandlers[index](w, sp, at + 4, &exec);
                g_pCurrentExec = &exec;
            } else {
                sp = exec.pFused[index](w, sp, at + 4, &exec);
            }
            if (g_fDoExceptionUnwind) [[unlikely]] {
                if (g_caughtExec != &exec) {
                    exec.errorEnded = true;
                    return sp;
                }
                sp = ResumeAtCatch(exec);
            }
        }
        if (exec.errorEnded || exec.retCount <= 0) return sp;
        // Off the end of a called function: it returns the real 0.
        VM_ReleaseEntries(sp, *exec.pTables, VM_NodeAt(*exec.pTables, exec.bufferSize));
        sp = PerformReturn(sp, &exec) - 16;
        --exec.retCount;
        *VMValue(sp) = RealRValue(0.0);
    }
}

}  // namespace

// ---- The run --------------------------------------------------------------------

namespace {

// Moves the result out and releases the stack's entries (end of a run).
void FinishStack(VMExec& exec, uint8_t* sp, RValue* result, int endNode) {
    if (exec.errorEnded || exec.retCount > 0 || endNode <= 0) return;
    const VMTables& t = *exec.pTables;
    const VMStackNode& top = t.nodes[size_t(endNode)];
    if (result) {
        FREE_RValue(result);
        *result = VMWholeValue(sp, top.type);
        VM_ReleaseEntries(sp + VMAbstractSize(top.type), t, top.below);
    } else {
        VM_ReleaseEntries(sp, t, endNode);
    }
}

}  // namespace

namespace {

template <bool kDebug>
void Run(VMExec& exec, RValue* result) {
    uint8_t* sp = exec.pBP;
    g_pCurrentExec = &exec;
    for (;;) {
        try {
            sp = RunLoop<kDebug>(exec, sp);
            break;
        } catch (const VXKVLException& e) {
            if (exec.suppressed || !HasKVLExceptionHandler()) {
                if constexpr (kDebug) VMKeepCrashState(exec);
                throw;
            }
            g_pCurrentExec = &exec;
            VXThrow(e.GetValue());
            if (g_fDoExceptionUnwind && g_caughtExec == &exec) {
                sp = ResumeAtCatch(exec);
                continue;
            }
            exec.errorEnded = true;
            break;
        }
    }
    const int endNode = exec.endNode >= 0 ? exec.endNode : VM_NodeAt(*exec.pTables, exec.bufferSize);
    FinishStack(exec, sp, result, endNode);
}

}  // namespace

void VM::ExecRelease(VMExec& exec, RValue* result) { Run<false>(exec, result); }

void VM::ExecDebug(VMExec& exec, RValue* result, bool freeLocals) {
    // The debugger's own code is proved too; refused, it fails its
    // evaluation as a suppressed error does.
    if (exec.pBuffer && exec.pTables == nullptr) {
        const int entry = exec.offs;
        if (!VMBuffer_ProveEntry(exec.pBuffer, entry)) {
            Code_Error_Occured = true;
            return;
        }
        VMLoadBuffer(&exec, exec.pBuffer);
        exec.nextIndex = exec.pOffsetToIndex[entry >> 2];
    }
    Run<true>(exec, result);
    if (freeLocals && exec.localsFromCaller == 0) {
        VMFreeLocals(exec.pLocals);
        exec.pLocals = nullptr;
        exec.localsFromCaller = 1;
    }
}

void VM::Init() {
    ResetBreakpoints();
    g_InstructionCount = 0;
}

void VM::Quit() {}

namespace {

// Closes everything a run still holds (normal end or a leaving exception).
void CloseRun(VMExec& exec, RValue* outerArgs, int outerArgc, int savedCount, RValue* savedArgs, bool failed) {
    if (failed) ReleaseFailedStacks(exec);
    uint8_t* sp = exec.pBP;
    while (exec.retCount > 0) {
        sp = PerformReturn(sp, &exec);
        --exec.retCount;
    }
    auto* frame = reinterpret_cast<VMFrame*>(exec.pBP);
    VMDropTryRecords(frame);
    for (int i = 0; i < outerArgc; ++i) FREE_RValue(&outerArgs[i]);
    if (exec.localsFromCaller == 0) VMFreeLocals(exec.pLocals);
    exec.pLocals = nullptr;
    GiveBlock(exec.pStack, exec.fromPool);
    if (exec.pCaller) exec.pCaller->pCalled = nullptr;
    g_pCurrentExec = exec.pCaller;
    g_ArgumentCount = savedCount;
    Argument = savedArgs;
}

}  // namespace

void VM::Exec(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* locals, int argc,
              RValue* args) {
    if (Traced()) std::printf("script = %s\n", code && code->m_pCodeName ? code->m_pCodeName : "");
    VMBuffer* buffer = code ? code->m_pVM : nullptr;
    if (!buffer) return;
    if (!VMBuffer_ProveEntry(buffer, code->m_offset)) {
        VMError(nullptr, "bytecode of %s refused at offset %d: %s", code->m_pCodeName ? code->m_pCodeName : "",
                buffer->VerifyOffset(), buffer->VerifyError());
        return;
    }
    ++g_execCount;
    const VMTables& t = *buffer->pTables;
    const int n = std::max(std::max(argc, 0), code->m_argsCount);

    VMExec exec{};
    bool fromPool = true;
    int blockBytes = kPoolStack;
    if (n * 16 >= 15345) blockBytes = n * 16 + 1024 + int(sizeof(VMFrame));
    exec.pStack = TakeBlock(blockBytes, &fromPool);
    exec.fromPool = fromPool;
    exec.stackSize = blockBytes;
    auto* argv = reinterpret_cast<RValue*>(exec.pStack + exec.stackSize - 16 - 16 * n);
    for (int i = 0; i < n; ++i) {
        SetUndefined(&argv[i]);
        if (i < argc) COPY_RValue(&argv[i], &args[i]);
    }
    const int savedCount = g_ArgumentCount;
    RValue* savedArgs = Argument;
    g_ArgumentCount = n;
    Argument = argv;
    g_CurrentArrayOwner = int64_t(reinterpret_cast<intptr_t>(self));

    auto* frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(argv) - sizeof(VMFrame));
    std::memset(static_cast<void*>(frame), 0, sizeof(VMFrame));
    frame->magic = VM_FRAME_MAGIC;
    frame->callerArgCount = n;
    frame->callerFrame = -1;
    frame->tryBlock.marker = VX_EXCEPTION_BLOCK_MARKER;
    exec.pBP = reinterpret_cast<uint8_t*>(frame);
    exec.pArgs = argv;
    exec.argCount = n;
    exec.pSelf = self;
    exec.pOther = other;
    exec.pCCode = code;
    exec.pName = code->m_pCodeName;
    exec.pDebugInfo = code->m_pVMDebugInfo;
    exec.pSource = code->m_pSource;
    exec.suppressed = g_fSuppressErrors;
    exec.endNode = -1;
    exec.keepDepth = -1;
    VMLoadBuffer(&exec, buffer);
    exec.offs = code->m_offset;
    exec.lastOffs = exec.offs;  // an entry's stack is empty (vm_roots.cpp)
    exec.nextIndex = exec.pOffsetToIndex[exec.offs >> 2];

    exec.pCaller = g_pCurrentExec;
    if (g_pCurrentExec) g_pCurrentExec->pCalled = &exec;
    g_pCurrentExec = &exec;

    if (locals) {
        exec.pLocals = locals;
        exec.localsFromCaller = 1;
    } else {
        exec.pLocals = code->m_localsCount > 0 ? VXAllocLocalStackNew(code->m_localsCount) : nullptr;
        exec.localsFromCaller = 0;
    }
    uint8_t* bp = VMEnsureStack(exec.pBP, &exec, t.maxDepth);
    (void)bp;
    // The run's own profiler node (the calls inside push theirs).
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_FUNCTION, code->m_codeIndex);
    try {
        if (g_VMDebugHooks.serverExists && g_VMDebugHooks.serverExists())
            ExecDebug(exec, result, false);
        else
            ExecRelease(exec, result);
    } catch (...) {
        CloseRun(exec, reinterpret_cast<RValue*>(exec.pStack + exec.stackSize - 16 - 16 * n), n, savedCount, savedArgs,
                 true);
        throw;
    }
    CloseRun(exec, reinterpret_cast<RValue*>(exec.pStack + exec.stackSize - 16 - 16 * n), n, savedCount, savedArgs,
             exec.errorEnded);
}

// ---- Interpreter services of the script layer -------------------------------------

namespace {

SVXExceptionBlock* ExceptionBlockOf(VMExec* exec) {
    return exec->pBP ? &reinterpret_cast<VMFrame*>(exec->pBP)->tryBlock : nullptr;
}

void JumpTo(VMExec* exec, int address) {
    const VMTables* t = exec->pTables;
    exec->offs = address;
    exec->nextIndex =
        (t && address >= 0 && address < t->size && !(address & 3)) ? t->offsetToIndex[size_t(address >> 2)] : -1;
}

void PerformReturnService(VMExec* exec) { UnwindCall(*exec); }

}  // namespace

void VM_InstallInterpreterServices() {
    SVXInterpreterServices& s = g_InterpreterServices;
    s.current = [] { return g_pCurrentExec; };
    s.caller = [](VMExec* e) { return e->pCaller; };
    s.exceptionBlock = ExceptionBlockOf;
    s.stackBase = VMStackBase;
    // Without a handler anywhere the unwinder closes nothing (it then leaves
    // as an exception and the runs close themselves).
    s.callDepth = [](VMExec* e) { return HasKVLExceptionHandler() ? e->retCount : 0; };
    s.performReturn = PerformReturnService;
    s.jump = JumpTo;
    s.setSelfOther = [](VMExec* e, VXObjectBase* self, VXObjectBase* other) {
        e->pSelf = self;
        e->pOther = other;
    };
    s.stateBytes = sizeof(VMExec);
    s.contextStackDepth = VMContextDepth;
    s.clearLookupFlags = [] { g_fIndexOutOfRange = false; };
}
