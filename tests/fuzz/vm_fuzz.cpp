// Random bytecode areas through the proof and, when proved, the interpreter
// (the debugging loop, whose ticks bound the run). Calls reach only a few
// internal built-ins; everything else is as the input says. The proof must
// never accept an area whose run breaks memory: ASan and UBSan watch the run.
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

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    for (const char* name : {"@@NewKVLObject@@", "@@NewKVLArray@@", "@@try_hook@@", "@@throw@@", "@@try_unhook@@",
                             "@@finish_catch@@", "@@This@@", "@@Null@@", "@@Other@@"}) {
        int index = -1;
        if (Code_Function_Find(name, &index)) s_callable.push_back(index);
    }
    static const char* const strings[] = {"", "ab", "2.5", "true", "x"};
    for (const char* s : strings) g_VMStrings.emplace_back(s);
    // The debugging loop ticks every 20001 instructions: a run gets fifty.
    g_VMDebugHooks.serverExists = [] { return true; };
    g_VMDebugHooks.gameRunning = [] { return true; };
    g_VMDebugHooks.timeMicros = [] { return s_clock += 1000000; };
    g_VMDebugHooks.tickDebugger = [] {
        if (++s_ticks > 50) throw OutOfTime();
    };
}

void Run(const uint8_t* data, size_t size) {
    Start();
    std::vector<uint32_t> words((size + 3) / 4 + 1, 0);
    std::memcpy(words.data(), data, size);
    words.pop_back();
    // Calls of built-ins go to the few internal ones.
    for (size_t i = 0; i < words.size();) {
        const uint32_t w = words[i];
        const size_t length = size_t(VMInstructionLength(w)) / 4;
        if (VMOpcode(w) == OP_CALL && VMType1(w) == VMT_INT && length == 2 && i + 1 < words.size() &&
            int32_t(words[i + 1]) < 100000)
            words[i + 1] = uint32_t(s_callable[words[i + 1] % s_callable.size()]);
        i += length;
    }
    CCode code(0x7000000, false);
    code.m_pVM = new VMBuffer(reinterpret_cast<uint8_t*>(words.data()), int(words.size() * 4), 2, 1);
    code.m_localsCount = 2;
    code.m_argsCount = 1;
    s_ticks = 0;
    if (VMBuffer_ProveEntry(code.m_pVM, 0)) {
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
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
