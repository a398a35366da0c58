// Random bytecode areas through the proof and, when proved, the interpreter
// (the debugging loop, whose ticks bound the run; then the release loop with
// its fused runs too, when nothing jumps back so that the run ends). Calls
// reach only a few internal built-ins; everything else is as the input says.
// The proof must never accept an area whose run breaks memory: ASan and UBSan
// watch the run.
#include <stdexcept>

#include "runtime/script/call/code.h"
#include "runtime/vm/vm_internal.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct OutOfTime : std::runtime_error {
    OutOfTime() : std::runtime_error("out of time") {}
};

int s_ticks = 0;
int64_t s_clock = 0;
std::vector<int> s_callable;
int s_tryHook = -1;

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    for (const char* name : {"@@NewKVLObject@@", "@@NewKVLArray@@", "@@try_hook@@", "@@throw@@", "@@try_unhook@@",
                             "@@finish_catch@@", "@@This@@", "@@Null@@", "@@Other@@"}) {
        int index = -1;
        if (Code_Function_Find(name, &index)) s_callable.push_back(index);
    }
    Code_Function_Find("@@try_hook@@", &s_tryHook);
    static const char* const strings[] = {"", "ab", "2.5", "true", "x"};
    for (const char* s : strings) g_VMStrings.emplace_back(s);
    // The debugging loop ticks every 20001 instructions: a run gets two (a
    // caught error in a loop makes an error struct each time round, slowly).
    g_VMDebugHooks.serverExists = [] { return true; };
    g_VMDebugHooks.gameRunning = [] { return true; };
    g_VMDebugHooks.timeMicros = [] { return s_clock += 1000000; };
    g_VMDebugHooks.tickDebugger = [] {
        if (++s_ticks > 2) throw OutOfTime();
    };
}

void Run(const uint8_t* data, size_t size) {
    Start();
    std::vector<uint32_t> words((size + 3) / 4 + 1, 0);
    std::memcpy(words.data(), data, size);
    words.pop_back();
    // Calls of built-ins go to the few internal ones. A run ends in the
    // release loop when no branch goes back and no catch point is set.
    bool ends = true;
    for (size_t i = 0; i < words.size();) {
        const uint32_t w = words[i];
        const size_t length = size_t(VMInstructionLength(w)) / 4;
        if (VMOpcode(w) == OP_CALL && VMType1(w) == VMT_INT && length == 2 && i + 1 < words.size() &&
            int32_t(words[i + 1]) < 100000) {
            words[i + 1] = uint32_t(s_callable[words[i + 1] % s_callable.size()]);
            if (int(words[i + 1]) == s_tryHook) ends = false;
        }
        const int op = VMOpcode(w);
        if ((op == OP_B || op == OP_BT || op == OP_BF || op == OP_POPENV) && VMBranchBytes(w) <= 0) ends = false;
        i += length;
    }
    CCode code(0x7000000, false);
    code.m_pVM = new VMBuffer(reinterpret_cast<uint8_t*>(words.data()), int(words.size() * 4), 2, 1);
    code.m_localsCount = 2;
    code.m_argsCount = 1;
    s_ticks = 0;
    if (VMBuffer_ProveEntry(code.m_pVM, 0)) {
        for (bool debugLoop : {true, false}) {
            if (!debugLoop && !ends) break;
            if (debugLoop) g_VMDebugHooks.serverExists = [] { return true; };
            else g_VMDebugHooks.serverExists = nullptr;
            RValue result;
            SetUndefined(&result);
            RValue arg = RealRValue(3);
            try {
                VM::Exec(&code, nullptr, nullptr, &result, nullptr, 1, &arg);
            } catch (const VXKVLException&) {
            } catch (const OutOfTime&) {
            }
            FREE_RValue(&result);
            g_fDoExceptionUnwind = g_fThrownExceptionUnwinding = false;
            KV_FUZZ_CHECK(g_pCurrentExec == nullptr);
            KV_FUZZ_CHECK(VM_StackBlocksInUse() == 0);
        }
        g_VMDebugHooks.serverExists = [] { return true; };
    }
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
