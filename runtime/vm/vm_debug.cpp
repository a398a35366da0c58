// Breakpoints, stepping and the debugger's keep-alive ticking of the
// debugging loop. The debugger itself is a hook table (g_VMDebugHooks).
#include <cstring>

#include "runtime/core/seams.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/script/call/error.h"
#include "runtime/vm/vm_internal.h"

SVMDebugHooks g_VMDebugHooks;
KV_SEAM(g_VMDebugHooks, serverExists, gameRunning, tickDebugger, messageLoop, executeBreakCondition, isConnected,
        timeMicros);
int g_DebugStepType = -1;
const char* g_SingleStepCurrentScript = nullptr;
int g_SingleStepCurrentLine = -1;
VXObjectBase* g_SingleStepSelf = nullptr;
int g_SingleStepRetCount = 0;
bool g_DoSingleStep = false;
int g_InstructionCount = 0;
int64_t g_DbgLastTickTime = 0;
bool g_DebuggerRestartingGame = false;
VMExec* g_pCrashExec = nullptr;

namespace {

uint32_t* const kFree = reinterpret_cast<uint32_t*>(~uintptr_t(0));
constexpr int kUsable = 255;
VMExec s_crashCopy;

// A table not yet reset (before VM::Init) holds null addresses: free too.
bool InUse(const VM::SBreakpoint& b) { return b.address != kFree && b.address != nullptr; }

bool ServerExists() { return g_VMDebugHooks.serverExists && g_VMDebugHooks.serverExists(); }

}  // namespace

namespace VM {

SBreakpoint m_breakpoints[256];

void ResetBreakpoints() {
    for (auto& b : m_breakpoints) b = {0, kFree, 0, nullptr};
}

SBreakpoint* GetBreakpoint(uint32_t* address) {
    for (int i = 0; i < kUsable; ++i)
        if (m_breakpoints[i].address == address) return &m_breakpoints[i];
    return nullptr;
}

bool SetBreakpoint(uint32_t* address, int conditionSize, const uint8_t* condition) {
    if (!VM_IsInstructionStart(reinterpret_cast<const uint8_t*>(address))) return false;
    if (GetBreakpoint(address)) return true;
    for (int i = 0; i < kUsable; ++i) {
        SBreakpoint& b = m_breakpoints[i];
        if (InUse(b)) continue;
        b.address = address;
        b.conditionSize = conditionSize;
        b.condition = condition;
        std::memcpy(&b.savedWord, address, 4);
        return true;
    }
    return false;
}

void ClearBreakpoint(uint32_t* address) {
    if (SBreakpoint* b = GetBreakpoint(address)) *b = {0, kFree, 0, nullptr};
}

void WriteBreakpointsToMemory() {
    if (g_DebuggerRestartingGame) return;
    for (int i = 0; i < kUsable; ++i)
        if (InUse(m_breakpoints[i])) std::memcpy(m_breakpoints[i].address, &VM_BREAKPOINT_WORD, 4);
}

void ClearBreakpointsFromMemory() {
    for (int i = 0; i < kUsable; ++i)
        if (InUse(m_breakpoints[i])) std::memcpy(m_breakpoints[i].address, &m_breakpoints[i].savedWord, 4);
}

}  // namespace VM

int VM_CallDepth() {
    int depth = 0;
    for (VMExec* e = g_pCurrentExec; e; e = e->pCaller) depth += e->retCount + 1;
    return depth;
}

uint32_t VMDebugStep(VMExec& exec, uint32_t word) {
    if (!ServerExists()) return word;
    if (g_VMDebugHooks.gameRunning && g_VMDebugHooks.gameRunning() && ++g_InstructionCount > 20000) {
        g_InstructionCount = 0;
        const int64_t now = g_VMDebugHooks.timeMicros ? g_VMDebugHooks.timeMicros() : 0;
        if (now - g_DbgLastTickTime > 500000 && g_VMDebugHooks.tickDebugger) {
            g_DbgLastTickTime = now;
            g_VMDebugHooks.tickDebugger();
        }
    }
    if (g_DebugStepType >= 0 && exec.pSource) {
        const int line = VM::DebugLineNumber(VM::DebugInfo(exec.pDebugInfo, exec.lastOffs), exec.pSource, nullptr);
        const int depth = VM_CallDepth();
        const bool sourceOrSelf = exec.pSource != g_SingleStepCurrentScript || exec.pSelf != g_SingleStepSelf;
        if (sourceOrSelf || line != g_SingleStepCurrentLine) {
            bool stop = false;
            switch (g_DebugStepType) {
            case 0:
                stop = true;
                break;
            case 1:
                stop = depth <= g_SingleStepRetCount;
                break;
            default:
                stop = depth <= g_SingleStepRetCount && sourceOrSelf;
                break;
            }
            if (stop) g_DoSingleStep = true;
        }
    }
    if (g_DoSingleStep) {
        g_DoSingleStep = false;
        g_DebugStepType = -1;
        return VM_STEP_WORD;
    }
    return word;
}

void VMKeepCrashState(const VMExec& exec) {
    s_crashCopy = exec;
    g_pCrashExec = g_VMDebugHooks.isConnected && g_VMDebugHooks.isConnected() ? &s_crashCopy : nullptr;
}

uint8_t* VMBreakpointHit(uint32_t op, uint8_t* sp, VMExec* exec) {
    (void)op;
    auto* address = reinterpret_cast<uint32_t*>(exec->pCode + exec->lastOffs);
    bool stop = true;
    if (VM::SBreakpoint* b = VM::GetBreakpoint(address); b && b->condition) {
        const bool wasError = Code_Error_Occured;
        Code_Error_Occured = false;
        const double answer = g_VMDebugHooks.executeBreakCondition
                                  ? g_VMDebugHooks.executeBreakCondition(b->condition, b->conditionSize)
                                  : 1.0;
        stop = Code_Error_Occured || answer > 0.5;
        Code_Error_Occured = wasError;
    }
    if (stop && g_bProfile) g_Profiler.Pause(true);
    exec->offs = exec->lastOffs;
    VM::ClearBreakpointsFromMemory();
    if (stop && ServerExists() && g_VMDebugHooks.messageLoop) g_VMDebugHooks.messageLoop();
    // The instruction the breakpoint stood for.
    const int index = exec->pOffsetToIndex[exec->offs >> 2];
    uint8_t* at = exec->pCode + exec->offs;
    const uint32_t w = VMRead<uint32_t>(at);
    exec->offs += VMInstructionLength(w);
    exec->nextIndex = index + 1;
    g_pCurrentExec = exec;
    sp = exec->pHandlers[index](w, sp, at + 4, exec);
    g_pCurrentExec = exec;
    VM::WriteBreakpointsToMemory();
    return sp;
}
