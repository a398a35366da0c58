// Debug execution with a scripted fake debugger: breakpoints (conditions,
// re-arming, the table's limits and owners), stepping and ticking.
#include <functional>

#include "runtime/debug/profiler/profiler.h"
#include "tests/support/vm_fixture.h"

namespace vmtest {
namespace {

// The fake debugger: records each stop (code name and line) and answers
// conditions from a script.
struct FakeDebugger {
    static inline std::vector<std::pair<std::string, int>> stops;
    static inline double condition = 1.0;
    static inline bool conditionFails = false;
    static inline int ticks = 0;
    static inline int64_t clock = 0;
    static inline std::function<void()> onStop;

    static void Install() {
        stops.clear();
        condition = 1.0;
        conditionFails = false;
        ticks = 0;
        clock = 0;
        onStop = nullptr;
        g_VMDebugHooks.serverExists = [] { return true; };
        g_VMDebugHooks.gameRunning = [] { return true; };
        g_VMDebugHooks.messageLoop = [] {
            VMExec* e = g_pCurrentExec;
            const int line = VM::DebugLineNumber(VM::DebugInfo(e->pDebugInfo, e->offs), e->pSource, nullptr);
            stops.emplace_back(e->pName ? e->pName : "", line);
            if (onStop) onStop();
        };
        g_VMDebugHooks.executeBreakCondition = [](const uint8_t*, int) {
            if (conditionFails) Code_Error_Occured = true;
            return condition;
        };
        g_VMDebugHooks.tickDebugger = [] { ++ticks; };
        g_VMDebugHooks.timeMicros = [] { return clock; };
    }
};

class VmDebug : public Vm {
public:
    void SetUp() override {
        Vm::SetUp();
        FakeDebugger::Install();
    }
    uint32_t* At(CCode* c, int offset) { return reinterpret_cast<uint32_t*>(c->m_pVM->pCode + offset); }
};

// Counts to three; the loop body starts at offset 16 (pushloc).
const char* const kLoop = R"(
.entry loop locals=1
    pushi 0
    conv.i.v
    pop.v.v local.n
top:
    pushloc n
    pushi 1
    conv.i.v
    add.v.v
    pop.v.v local.n
    pushloc n
    pushi 3
    conv.i.v
    set.v.v lt
    bt top
    pushloc n
    ret.v
)";

TEST_F(VmDebug, BreakpointStaysArmedAcrossPasses) {
    CCode* c = Load(kLoop);
    ASSERT_TRUE(VM::SetBreakpoint(At(c, 16), 0, nullptr));
    VM::WriteBreakpointsToMemory();
    g_Profiler.Init(nullptr, 0, "t");
    g_Profiler.Enable(true);
    g_Profiler.BeginFrame();
    RValue r = Run(c);
    EXPECT_EQ(r.val, 3);
    EXPECT_EQ(FakeDebugger::stops.size(), 3u);
    EXPECT_TRUE(g_Profiler.Paused());  // a stop pauses the profiler
    EXPECT_FALSE(g_bProfile);
    g_Profiler.Clean();
    VM::ClearBreakpointsFromMemory();
}

TEST_F(VmDebug, ConditionsDecide) {
    CCode* c = Load(kLoop);
    static const uint8_t condition[] = {1, 2, 3};
    ASSERT_TRUE(VM::SetBreakpoint(At(c, 16), 3, condition));
    VM::WriteBreakpointsToMemory();
    FakeDebugger::condition = 0;  // never holds
    Run(c);
    EXPECT_TRUE(FakeDebugger::stops.empty());
    FakeDebugger::conditionFails = true;  // cannot be evaluated: stops
    Run(c);
    EXPECT_EQ(FakeDebugger::stops.size(), 3u);
    VM::ClearBreakpointsFromMemory();
}

TEST_F(VmDebug, TableLimitsAndOwners) {
    std::string listing;
    for (int i = 0; i < 300; ++i) listing += "pushi 1\npopz.i\n";
    CCode* c = Load(listing);
    // Not an instruction start, nor inside any known area.
    uint32_t elsewhere = 0;
    EXPECT_FALSE(VM::SetBreakpoint(&elsewhere, 0, nullptr));
    EXPECT_FALSE(VM::SetBreakpoint(reinterpret_cast<uint32_t*>(c->m_pVM->pCode + 2), 0, nullptr));
    // The same address twice is one entry; the 256th request finds no room.
    EXPECT_TRUE(VM::SetBreakpoint(At(c, 0), 0, nullptr));
    EXPECT_TRUE(VM::SetBreakpoint(At(c, 0), 0, nullptr));
    for (int i = 1; i < 255; ++i) EXPECT_TRUE(VM::SetBreakpoint(At(c, 8 * i), 0, nullptr));
    EXPECT_FALSE(VM::SetBreakpoint(At(c, 8 * 255), 0, nullptr));
    EXPECT_EQ(VM::m_breakpoints[255].address, reinterpret_cast<uint32_t*>(~uintptr_t(0)));
    // Freeing the area first takes its breakpoints out, words restored.
    VM::WriteBreakpointsToMemory();
    EXPECT_EQ(*At(c, 8), VM_BREAKPOINT_WORD);
    c->m_pVM->freeBuffer();
    EXPECT_EQ(*At(c, 8), 0x04000001u);
    EXPECT_EQ(VM::GetBreakpoint(At(c, 8)), nullptr);
}

// main calls helper on its line 2; each line is one statement.
const char* const kStep = R"(
.source "a = 1\nhelper()\nb = 2\nc = 3"
.entry main locals=1
.pos 0
    pushi 1
    popz.i
.pos 6
    call.i helper 0
    popz.v
.pos 15
    pushi 2
    popz.i
.pos 21
    pushi 3
    popz.i
    exit
.entry helper
.pos 0
    pushi 7
    popz.i
.pos 6
    pushi 8
    conv.i.v
    ret.v
)";

TEST_F(VmDebug, StepOverStaysInTheCaller) {
    Load(kStep);
    CCode* main = Block("main");
    // Break at line 2 (the call), then step over: the next stop is line 3
    // of main, never inside helper.
    ASSERT_TRUE(VM::SetBreakpoint(At(main, 8), 0, nullptr));
    VM::WriteBreakpointsToMemory();
    FakeDebugger::onStop = [] {
        if (FakeDebugger::stops.size() != 1) return;
        VMExec* e = g_pCurrentExec;
        g_DebugStepType = 1;
        g_SingleStepCurrentScript = e->pSource;
        g_SingleStepCurrentLine = 2;
        g_SingleStepSelf = e->pSelf;
        g_SingleStepRetCount = VM_CallDepth();
    };
    Run(main);
    ASSERT_EQ(FakeDebugger::stops.size(), 2u);
    EXPECT_EQ(FakeDebugger::stops[1], std::make_pair(std::string("main"), 3));
    VM::ClearBreakpointsFromMemory();
}

TEST_F(VmDebug, StepIntoAndStepOut) {
    Load(kStep);
    CCode* main = Block("main");
    ASSERT_TRUE(VM::SetBreakpoint(At(main, 8), 0, nullptr));
    VM::WriteBreakpointsToMemory();
    // Step into from the call: helper's first line; then step out: back in
    // main after the call, not at helper's second line.
    FakeDebugger::onStop = [] {
        VMExec* e = g_pCurrentExec;
        g_SingleStepCurrentScript = e->pSource;
        g_SingleStepCurrentLine = VM::DebugLineNumber(VM::DebugInfo(e->pDebugInfo, e->offs), e->pSource, nullptr);
        g_SingleStepSelf = e->pSelf;
        g_SingleStepRetCount = VM_CallDepth();
        if (FakeDebugger::stops.size() == 1)
            g_DebugStepType = 0;
        else if (FakeDebugger::stops.size() == 2)
            g_DebugStepType = 2;
    };
    Run(main);
    ASSERT_GE(FakeDebugger::stops.size(), 3u);
    EXPECT_EQ(FakeDebugger::stops[1].first, "helper");
    EXPECT_EQ(FakeDebugger::stops[2].first, "main");
    VM::ClearBreakpointsFromMemory();
}

TEST_F(VmDebug, RefusedDebuggerCodeFailsItsEvaluation) {
    uint32_t words[] = {0x1E050000u};  // popz.v on an empty stack
    VMBuffer code(reinterpret_cast<uint8_t*>(words), 4, 0, 0);
    VMExec exec{};
    exec.pBuffer = &code;
    Code_Error_Occured = false;
    VM::ExecDebug(exec, nullptr, false);
    EXPECT_TRUE(Code_Error_Occured);
    Code_Error_Occured = false;
}

TEST_F(VmDebug, TicksAtMostEvery20001InstructionsAndHalfSecond) {
    // A long loop: 30000 passes of 9 instructions.
    CCode* c = Load(R"(
.entry long locals=1
    pushi 0
    conv.i.v
    pop.v.v local.n
top:
    pushloc n
    pushi 1
    conv.i.v
    add.v.v
    pop.v.v local.n
    pushloc n
    push.i 30000
    conv.i.v
    set.v.v lt
    bt top
)");
    Run(c);  // the clock stands still: no tick
    EXPECT_EQ(FakeDebugger::ticks, 0);
    g_VMDebugHooks.timeMicros = [] { return FakeDebugger::clock += 100000; };
    g_DbgLastTickTime = 0;
    Run(c);
    // ~270000 instructions: one check per 20001, a tick at most every
    // five checks (half a second in 0.1 s steps).
    EXPECT_GE(FakeDebugger::ticks, 1);
    EXPECT_LE(FakeDebugger::ticks, 270000 / 20001 / 5 + 1);
}

}  // namespace
}  // namespace vmtest
