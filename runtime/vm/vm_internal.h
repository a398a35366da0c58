#pragma once
// What the interpreter's files share: the converted tables with the proof of
// the stack (M2), the handlers and the helpers of stack entries.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/script/call/code.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "runtime/vm/vm.h"

// Entry types the proof tracks: the type codes 0-6 of the format, a
// with-record, and 32-bit integers known to be the targets -9 and -10
// (which make a variable access or with-block pop a container too).
enum : uint8_t {
    VMA_WITH = 9,
    VMA_TARGET9 = 10,
    VMA_TARGET10 = 11,
    VMA_ROOT = 0xFF,
};
inline int VMAbstractSize(int type) {
    constexpr int sizes[12] = {8, 4, 4, 8, 4, 16, 8, 0, 0, VM_WITH_RECORD, 4, 4};
    return type >= 0 && type < 12 ? sizes[type] : 0;
}

// One entry of a proved stack, linked to the entry below (persistent list).
struct VMStackNode {
    uint8_t type;
    int32_t below;  // node index, -1 under the root
    int32_t depth;  // bytes from the frame down to below this entry's bottom... i.e. stack bytes up to here
};

// A fused run with its operands decoded (vm_fused.cpp).
struct VMFusedRun {
    uint8_t kind;
    uint8_t op;         // the family member
    uint8_t compare;    // the comparison's kind
    bool onTrue;        // the branch is taken when the comparison holds
    uint8_t code;       // what the chain dispatches on: kind with op or compare
    bool nextAdjacent;  // the run at `next` is the next one in the table
    int32_t a, b, c;    // local ids (a: the argument's number for argument runs)
    double k;           // the constant
    int32_t next;       // offset after the run
    int32_t target;     // offset a taken branch goes to
    int32_t nextIndex, targetIndex;
    int32_t at, atIndex;         // the run's own first instruction
    int32_t nextRun, targetRun;  // the runs at next and target (into runs), -1 none
};

struct VMTables {
    int refs = 0;
    uint8_t* code = nullptr;
    int size = 0;
    int count = 0;                    // instructions
    std::vector<VMHandler> handlers;  // count + 1
    std::vector<VMHandler> fused;     // the release loop's: handlers with runs fused (vm_fused.cpp)
    std::vector<int32_t> fusedRun;    // the run starting at each instruction (into runs), -1 none
    std::vector<struct VMFusedRun> runs;
    std::vector<int32_t> offsetToIndex;  // words + 1, -1 off starts
    std::vector<int32_t> starts;         // offset of each instruction, size at [count]
    std::vector<int32_t> state;          // node before each instruction (and the end), -1 not proved
    std::vector<VMStackNode> nodes;      // node 0: the empty stack
    std::vector<int32_t> tryStates;      // stacks at try hooks, their arguments popped
    int maxDepth = 0;
    bool ok = true;
    std::string error;
    int errorOffset = -1;
    // Entry offset of the proof that refused the area; -1 when decoding
    // refused it before any entry was proved.
    int errorEntry = -1;
};

// Proves the instructions reachable from `index` with the stack `node`.
bool VM_Prove(VMTables& t, int index, int node);
// Builds the instruction tables (starts, handlers) of an area; false when an
// instruction is not whole.
bool VM_Decode(VMTables& t);
// Fills the release loop's table from the proved handlers.
void VM_Fuse(VMTables& t);
// The proved stack node of the end of a run that stopped at `offs`.
int VM_NodeAt(VMTables& t, int offs);
// Releases every entry of a proved stack from `sp` (its top) down.
void VM_ReleaseEntries(uint8_t* sp, const VMTables& t, int node);
// Releases the entries of a proved stack deeper than `downTo` bytes below bp.
void VM_ReleaseDown(uint8_t* bp, const VMTables& t, int node, int downTo);

// String table of DoPush type 6 (the data file's STRG, or a test's).
extern std::vector<std::string_view> g_VMStrings;
// The debugger's patch strings (DoPush type 7).
extern std::vector<std::string> g_ppDebugPatchStrings;

// ---- Handlers ---------------------------------------------------------------

#define VM_HANDLER(name) uint8_t* name(uint32_t op, uint8_t* sp, uint8_t* operand, VMExec* exec)
VM_HANDLER(DoPush);
VM_HANDLER(DoPushDynTarget);
VM_HANDLER(DoPushLocal);
VM_HANDLER(DoPushGlobal);
VM_HANDLER(DoPushBuiltin);
VM_HANDLER(DoPushImmediate);
VM_HANDLER(DoPop);
VM_HANDLER(DoPopDynTarget);
VM_HANDLER(DoPopLocalVariable);
VM_HANDLER(DoDup);
VM_HANDLER(DoConv);
VM_HANDLER(DoConvIntToVariable);
VM_HANDLER(DoMul);
VM_HANDLER(DoDiv);
VM_HANDLER(DoRem);
VM_HANDLER(DoMod);
VM_HANDLER(DoAdd);
VM_HANDLER(DoSub);
VM_HANDLER(DoAnd);
VM_HANDLER(DoOr);
VM_HANDLER(DoXor);
VM_HANDLER(DoNeg);
VM_HANDLER(DoNot);
VM_HANDLER(DoShl);
VM_HANDLER(DoShr);
VM_HANDLER(DoSet);
VM_HANDLER(DoBranch);
VM_HANDLER(DoBranchTrue);
VM_HANDLER(DoBranchFalse);
VM_HANDLER(DoCall);
VM_HANDLER(DoCallLibrary);
VM_HANDLER(DoCallKVL);
VM_HANDLER(DoPushEnv);
VM_HANDLER(DoPushEnvDynTarget);
VM_HANDLER(DoPopEnv);
VM_HANDLER(DoRet);
// The release loop's DoRet of a return whose proved stack holds the returned
// variable alone (VM_Fuse): nothing to look up or release below it.
VM_HANDLER(DoRetVariable);
VM_HANDLER(DoExit);
VM_HANDLER(DoPopNull);
VM_HANDLER(DoBreak);

// Result type of a family member (opcode) for raw left and right types,
// -1 when the pair is not in its table.
int VMFamilyResult(int opcode, int left, int right);

// The family's arithmetic on two reals (add, subtract, multiply, divide).
inline double VMArith(int op, double l, double r) {
    return op == OP_ADD ? l + r : op == OP_SUB ? l - r : op == OP_MUL ? l * r : l / r;
}
// Whether a comparison of kind 1-6 (<, <=, ==, !=, >=, >) holds for the
// difference `d` of its operands within `eps`.
inline bool VMHolds(int kind, double d, double eps) {
    switch (kind) {
    case 1:
        return d < -eps;
    case 2:
        return d <= eps;
    case 3:
        return d >= -eps && d <= eps;
    case 4:
        return d > eps || d < -eps;
    case 5:
        return d >= -eps;
    case 6:
        return d > eps;
    default:
        return false;
    }
}

// ---- Stack entries ----------------------------------------------------------

template <class T>
inline T VMRead(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void VMWrite(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
inline RValue* VMValue(uint8_t* p) { return reinterpret_cast<RValue*>(p); }
// Copies a value in two 8-byte halves: values are mostly written so (a
// real's payload, then its flags and kind), and one 16-byte read of halves
// still being stored waits until both are written out.
inline void VMCopyHalves(void* dst, const void* src) {
    uint64_t lo, hi;
    std::memcpy(&lo, src, 8);
    std::memcpy(&hi, static_cast<const uint8_t*>(src) + 8, 8);
    // Kept apart: the compiler would join the halves into one wide move.
    asm("" : "+r"(lo), "+r"(hi));
    std::memcpy(dst, &lo, 8);
    std::memcpy(static_cast<uint8_t*>(dst) + 8, &hi, 8);
}
// A variable's cell of a locals object (or any struct), null when it has
// none: InternalReadVXVar, inline for the handlers of locals.
inline RValue* VMVarCell(const VXObjectBase* holder, int id) {
    const StructVarsMap* map = holder->m_vxvarsMap;
    return map ? map->Find(id) : nullptr;
}

// Moves execution to `offs` (an instruction start, M2).
inline void VMJump(VMExec* exec, int offs) {
    exec->offs = offs;
    exec->nextIndex = exec->pOffsetToIndex[offs >> 2];
}
// Loads the current buffer's tables into the state.
inline void VMLoadBuffer(VMExec* exec, VMBuffer* buffer) {
    exec->pBuffer = buffer;
    exec->pCode = buffer->pCode;
    exec->bufferSize = buffer->size;
    exec->pHandlers = buffer->pHandlers;
    exec->pFused = buffer->pFused;
    exec->pOffsetToIndex = buffer->pOffsetToIndex;
    exec->pTables = buffer->pTables;
}
// VMLoadBuffer when the state holds another buffer's tables (a call within
// one area, recursion above all, keeps them).
inline void VMSwitchBuffer(VMExec* exec, VMBuffer* buffer) {
    if (exec->pBuffer != buffer || exec->pTables != buffer->pTables) VMLoadBuffer(exec, buffer);
}
// Whether the buffer is converted and proved from this entry already (the
// common case of VMBuffer_ProveEntry, inline).
inline bool VMBufferProved(const VMBuffer* buffer, int entryOffset) {
    const VMTables* t = buffer->pTables;
    return t && buffer->provedEntry == entryOffset && t->ok;
}
// Deletes the try records a frame owns.
void VMDropTryRecords(VMFrame* frame);
// A frame record without its magic number is a corrupt stack: the program
// stops.
void VMCheckFrameMagic(const VMFrame* frame);
// The run's locals object goes (unrooted first).
void VMFreeLocals(VXObjectBase* locals);

// Enters `code` (proved) as a call: writes the frame record at `frame`,
// directly below the `n` arguments at `args`, and makes the callee the
// running function at its entry. `returnOffs` and `returnIndex` say where
// the caller goes on. What DoCallScript does once its checks passed, and
// what the fused chain's calls do (vm_fused.cpp).
inline void VMEnterFrame(VMExec* exec, CCode* code, VMFrame* frame, RValue* args, int n, VXObjectBase* locals,
                         int32_t returnOffs, int32_t returnIndex) {
    uint8_t* top = exec->pStack + exec->stackSize;
    frame->magic = VM_FRAME_MAGIC;
    frame->returnOffs = returnOffs;
    frame->returnIndex = returnIndex;
    frame->callerArgCount = exec->argCount;
    frame->callerFrame = exec->pBP ? int32_t(top - exec->pBP) : -1;
    frame->callerLocalsFlag = exec->localsFromCaller;
    frame->callerArgs = int32_t(top - reinterpret_cast<uint8_t*>(exec->pArgs));
    frame->callerSelf = exec->pSelf;
    frame->callerOther = exec->pOther;
    frame->callerCode = exec->pCCode;
    frame->callerBuffer = exec->pBuffer;
    frame->callerDebugInfo = exec->pDebugInfo;
    frame->callerSource = exec->pSource;
    frame->callerName = exec->pName;
    frame->tryBlock = SVXExceptionBlock{};
    frame->callerLocals = exec->pLocals;

    exec->pCCode = code;
    VMSwitchBuffer(exec, code->m_pVM);
    exec->pDebugInfo = code->m_pVMDebugInfo;
    exec->pSource = code->m_pSource;
    exec->pName = code->m_pCodeName;
    exec->pBP = reinterpret_cast<uint8_t*>(frame);
    exec->pArgs = args;
    exec->argCount = n;
    VMJump(exec, code->m_offset);
    Argument = args;
    g_ArgumentCount = n;
    g_CurrentArrayOwner = int64_t(reinterpret_cast<intptr_t>(exec->pSelf));
    if (locals) {
        exec->pLocals = locals;
        exec->localsFromCaller = 1;
    } else {
        exec->pLocals = code->m_localsCount > 0 ? VXAllocLocalStackNew(code->m_localsCount) : nullptr;
        exec->localsFromCaller = 0;
    }
    ++exec->retCount;
}

// Closes the call whose frame record is `frame` (written by VMEnterFrame):
// the callee's locals and arguments are released and the caller runs again
// at its return position. Answers the caller's stack top (the arguments
// popped). PerformReturn's common case, without the profiler.
inline uint8_t* VMLeaveFrame(VMExec* exec, VMFrame* frame) {
    uint8_t* top = exec->pStack + exec->stackSize;
    RValue* calleeArgs = exec->pArgs;
    const int calleeCount = exec->argCount;
    uint8_t* callerSP = reinterpret_cast<uint8_t*>(calleeArgs) + 16 * calleeCount;
    if (exec->localsFromCaller == 0 && exec->pLocals) VMFreeLocals(exec->pLocals);
    exec->pSelf = frame->callerSelf;
    exec->pOther = frame->callerOther;
    exec->pCCode = frame->callerCode;
    VMSwitchBuffer(exec, frame->callerBuffer);
    exec->pDebugInfo = frame->callerDebugInfo;
    exec->pSource = frame->callerSource;
    exec->pName = frame->callerName;
    exec->pBP = frame->callerFrame < 0 ? nullptr : top - frame->callerFrame;
    exec->pLocals = frame->callerLocals;
    exec->localsFromCaller = frame->callerLocalsFlag;
    exec->offs = frame->returnOffs;
    exec->nextIndex = frame->returnIndex;
    if (frame->tryBlock.pTry) VMDropTryRecords(frame);
    for (int i = 0; i < calleeCount; ++i) FREE_RValue(&calleeArgs[i]);
    exec->pArgs = reinterpret_cast<RValue*>(top - frame->callerArgs);
    exec->argCount = frame->callerArgCount;
    Argument = exec->pArgs;
    g_ArgumentCount = exec->argCount;
    g_CurrentArrayOwner = int64_t(reinterpret_cast<intptr_t>(exec->pSelf));
    ++g_retCount;
    return callerSP;
}
// Ends the run after an error (no result).
void VMEndRun(VMExec* exec);
// Makes a raw entry of `type` a whole value (as the conversion to a
// variable makes it).
RValue VMWholeValue(const uint8_t* entry, int type);
// Bytes kept free below the deepest entry a function may push.
inline constexpr int kVMStackMargin = 1024;
uint8_t* VMGrowStack(uint8_t* sp, VMExec* exec, int depth);
// Entering a function: the stack is grown so that `depth` more bytes fit.
inline uint8_t* VMEnsureStack(uint8_t* sp, VMExec* exec, int depth) {
    if (sp - exec->pStack >= ptrdiff_t(depth) + kVMStackMargin) return sp;
    return VMGrowStack(sp, exec, depth);
}
// Offset of the stack block's virtual base (positions of try records).
uint8_t* VMStackBase(VMExec* exec);
// The write-barrier context stack's depth.
int VMContextDepth();

// The debugging loop's step before an instruction: ticks the debugger,
// follows stepping and answers the word to execute (the stepping word when
// a step breaks here).
uint32_t VMDebugStep(VMExec& exec, uint32_t word);
// A run that a script exception leaves keeps a copy for the debugger.
void VMKeepCrashState(const VMExec& exec);
// Breakpoint instruction (break code 0).
uint8_t* VMBreakpointHit(uint32_t op, uint8_t* sp, VMExec* exec);
// Whether `at` starts an instruction of a live converted area.
bool VM_IsInstructionStart(const uint8_t* at);
// The collector's hook: every object the running interpreters' stacks hold
// (entries, arguments, locals objects, selves) as a dynamic root.
class CGCGeneration;
void VM_AddStackRoots(CGCGeneration* generation);
