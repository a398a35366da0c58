// The bytecode interpreter against Lua 5.4 on the same two programs:
// recursive fib(27), and a loop of 10^7 steps over two locals (sum += i).
// Goal: at most 1.5 times Lua's time for both.
//
// Both sides compute in floating point: fib's argument is the real 27 on
// both sides (lua_pushnumber pushes a float), and the loop's counter and sum
// are reals in the bytecode (its first add of the real 1 makes them reals)
// and floats in Lua (0.0). Lua's fib is a local function calling itself
// through its upvalue, as Lua code is written; a global entry calls it.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "bench/ratio_reporter.h"
#include "tests/support/game_tables.h"
#include "tests/support/vm_programs.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/vm/vm_internal.h"
#include "tools/kvasm/kvasm.h"

namespace {

const std::string kFib = ".entry fib args=1\n" + vmtest::kFibBody;

const char* const kLoop = R"(
.entry loop locals=2
    push.i 0
    conv.i.v
    pop.v.v local.0
    push.i 0
    conv.i.v
    pop.v.v local.1
top:
    pushloc 1
    pushloc 0
    add.v.v
    pop.v.v local.1
    pushloc 0
    push.d 1
    add.d.v
    pop.v.v local.0
    pushloc 0
    push.d 10000000
    set.d.v lt
    bt top
    pushloc 1
    ret.v
)";

const char* const kLua = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function fib_entry(n) return fib(n) end
function loop() local i, s = 0.0, 0.0 while i < 10000000 do s = s + i i = i + 1 end return s end
)";

std::vector<std::unique_ptr<std::vector<uint32_t>>> g_areas;
std::vector<CCode*> g_blocks;

// Assembles a listing into code blocks with scripts (named as the entries).
CCode* Load(const std::string& listing) {
    kvasm::Program p = kvasm::Assemble(listing);
    if (!p.ok()) std::abort();
    std::vector<CCode*> made;
    for (const auto& e : p.entries) {
        auto* code = new CCode(0x200000 + int(g_blocks.size()), false);
        code->m_pCodeName = strdup(e.name.c_str());
        gamedata::Script_Add(code->m_pCodeName, code->m_codeIndex, code, false);
        g_blocks.push_back(code);
        made.push_back(code);
    }
    kvasm::Link(
        p, [](const std::string&, int) { return -1; },
        [](const std::string& name, int) {
            int index = -1;
            return Code_Function_Find(name.c_str(), &index) ? index : -1;
        });
    g_areas.push_back(std::make_unique<std::vector<uint32_t>>(p.words));
    auto* words = g_areas.back().get();
    for (size_t i = 0; i < p.entries.size(); ++i) {
        CCode* code = made[i];
        code->m_pVM = new VMBuffer(reinterpret_cast<uint8_t*>(words->data()), int(words->size() * 4), 0, 0);
        code->m_offset = p.entries[i].offset;
        code->m_localsCount = p.entries[i].locals;
        code->m_argsCount = p.entries[i].args;
    }
    return made[0];
}

double RunVm(CCode* code, double arg, bool withArg) {
    RValue a = RealRValue(arg), r;
    SetUndefined(&r);
    VM::Exec(code, nullptr, nullptr, &r, nullptr, withArg ? 1 : 0, &a);
    return r.val;
}

void BM_Vm_Fib27(benchmark::State& state) {
    static CCode* fib = Load(kFib);
    for (auto _ : state) benchmark::DoNotOptimize(RunVm(fib, 27, true));
}
BENCHMARK(BM_Vm_Fib27)->Unit(benchmark::kMillisecond);

void BM_Vm_Loop1e7(benchmark::State& state) {
    static CCode* loop = Load(kLoop);
    for (auto _ : state) benchmark::DoNotOptimize(RunVm(loop, 0, false));
}
BENCHMARK(BM_Vm_Loop1e7)->Unit(benchmark::kMillisecond);

lua_State* Lua() {
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        if (luaL_dostring(s, kLua) != LUA_OK) std::abort();
        return s;
    }();
    return L;
}

double RunLua(const char* name, double arg, bool withArg) {
    lua_State* L = Lua();
    lua_getglobal(L, name);
    if (withArg) lua_pushnumber(L, arg);
    lua_call(L, withArg ? 1 : 0, 1);
    const double r = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return r;
}

void BM_Lua_Fib27(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(RunLua("fib_entry", 27, true));
}
BENCHMARK(BM_Lua_Fib27)->Unit(benchmark::kMillisecond);

void BM_Lua_Loop1e7(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(RunLua("loop", 0, false));
}
BENCHMARK(BM_Lua_Loop1e7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    testtables::LoadCompiledApp(nullptr, nullptr);
    InstallRuntimeServices();
    if (RunVm(Load(kFib), 20, true) != 6765 || RunLua("fib_entry", 20, true) != 6765) return 1;
    KvRatioReporter reporter("BM_Vm_", "BM_Lua_", "Bytecode interpreter time / Lua 5.4 time:", false, 1.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
