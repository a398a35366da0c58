// Native modules and external calls: every plain signature called with its
// exact arguments, conversions by kind, refused definitions with their
// console lines, immediate binding, redefinition, the runner-style form,
// -ext, freeing, RegisterCallbacks, the init functions and the external_*
// built-ins.
#include "runtime/ext/dll.h"

#include <string>
#include <vector>

#include "runtime/async/async_request.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/ds/ds_value.h"
#include "runtime/ext/external_functions.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/ext_module_support.h"
#include "tests/support/loaded_game.h"

using exttest::kModule;
using exttest::ProgramFolder;
using exttest::SignatureName;
using V = kvtest::OwnedValue;

namespace {

// Fixture for the native call table with a game loaded. The member initializer of m_last loads the
// module and defines kvx_last before SetUp runs, so that entry has to outlive LoadGame. Keep
// m_console declared above m_last: members are built in that order, and the definition may print.
class Dll : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::LoadGame());  // the variable tables and the slot names of a game
        m_console.text.text.clear();      // the loader's own lines
        InstallRuntimeServices();
        InitDataStructuresFunctions();
        InitBufferLocks();
    }
    void TearDown() override {
        // Table, flag and hook are process globals that the next test would inherit. The callback
        // test leaves its hook installed and relies on the reset below.
        FINALIZATION_Support_DLL();
        ExtDisabled = false;
        g_pAsyncEventHook = nullptr;
        FINALIZE_AsyncRequests();
        FreeAllDataStructures();
        FreeAllBuffers();
        FINALIZE_Code_Function();
        kvtest::UnloadGame();
        Code_Variable_Shutdown();
    }

    // Returns the table index, or -1 when the definition is refused. A true in text marks a text
    // argument; positions past its end are numbers, so an empty list means all numbers.
    int Define(const char* name, int argc, std::vector<bool> text = {}, bool textResult = false,
               const char* module = kModule) {
        // vector<bool> packs its elements into bits and cannot lend a bool pointer, hence the
        // copy. Seventeen slots cover the 17-argument definition that must be refused.
        bool flags[17] = {};
        for (size_t i = 0; i < text.size() && i < 17; ++i) flags[i] = text[i];
        return DLL_Define(module, name, 0, argc, flags, textResult);
    }
    static V Call(int index, std::vector<V> args) {
        std::vector<RValue> block;
        for (V& a : args) block.push_back(a.v);
        // Starts as text so that a refused call which left the result untouched would fail the
        // checks for a real 0.
        V result("stale");
        DLL_Call(nullptr, nullptr, index, int(block.size()), block.data(), &result.v);
        return result;
    }
    // kvx_last answers the argument echo of the module's previous call. Functions with a number
    // result return just a sum, so this is how they show what they received.
    std::string Last() { return Call(m_last, {}).Text(); }
    exttest::ConsoleCapture m_console;
    int m_last = Define("kvx_last", 0, {}, true);
};

TEST_F(Dll, EverySignatureIsCalledWithItsExactArguments) {
    ASSERT_GE(m_last, 0) << m_console.text.text;
    for (int n = 0; n <= 16; ++n) {
        // Bit i of mask makes argument i text. Up to four arguments each mix is tried, 1 + 2 + 4 +
        // 8 + 16 = 31 of them; 5 to 16 arguments have one all-number form, 12 more. With both
        // result kinds that makes 86 signatures.
        for (unsigned mask = 0; mask < (n <= 4 ? 1u << n : 1u); ++mask) {
            for (const bool textResult : {false, true}) {
                const std::string name = SignatureName(n, mask, textResult);
                std::vector<bool> text;
                std::vector<V> args;
                std::string echo;
                double sum = 0;
                for (int i = 0; i < n; ++i) {
                    const bool isText = (mask >> i) & 1;
                    text.push_back(isText);
                    const std::string s = "s" + std::to_string(i);
                    args.push_back(isText ? V(s) : V(i + 0.5));
                    echo += (i ? "," : "") + (isText ? "t" + s : "d" + std::to_string(i) + ".5");
                    // The weight i + 1 lets swapped arguments change the sum. For n = 2 and mask =
                    // 1 the arguments are "s0" and 1.5: 1 * (100 + 2) + 2 * 1.5 = 105, with the
                    // echo "ts0,d1.5". The terms are multiples of 0.5, so an exact comparison
                    // works.
                    sum += (i + 1) * (isText ? 100.0 + double(s.size()) : i + 0.5);
                }
                const int index = Define(name.c_str(), n, text, textResult);
                ASSERT_GE(index, 0) << name << m_console.text.text;
                const V result = Call(index, args);
                if (textResult) {
                    EXPECT_EQ(result.Text(), echo) << name;
                } else {
                    EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL)) << name;
                    EXPECT_EQ(result.Num(), sum) << name;
                    // Has to follow the call directly: another echoing call in between would
                    // replace the text.
                    EXPECT_EQ(Last(), echo) << name;
                }
            }
        }
    }
}

TEST_F(Dll, ArgumentsConvertByKind) {
    const int index = Define("kvx_2_dt_t", 2, {false, true}, true);
    RValue pointer{};
    pointer.ptr = const_cast<char*>("raw");
    pointer.kind = VALUE_PTR;
    V int64;
    int64.v.v64 = 40;
    int64.v.kind = VALUE_INT64;
    const struct {
        V number, text;
        std::string echo;
    } cases[] = {
        {int64, V(pointer), "d40,traw"},                  // a pointer value passes its payload as text
        {V::Bool(true), V::Array({V(1)}), "d1,t(null)"},  // an array passes a null text
        {V("7"), V(3), "d0,t(null)"},                     // a string passes 0 as a number
    };
    for (const auto& c : cases) EXPECT_EQ(Call(index, {c.number, c.text}).Text(), c.echo);
}

TEST_F(Dll, RefusedDefinitionsAnswerMinusOneWithTheirLine) {
    // Rows with a plain file name expect this folder in front of it; rows whose name contains ".."
    // expect the bare name.
    const std::string dir = ProgramFolder();
    const struct {
        const char* module;
        const char* function;
        int argc;
        std::vector<bool> text;
        std::string line;  // the start of what the console shows
    } cases[] = {
        {kModule,
         "kvx_n16_d",
         17,
         {},
         "ERROR :: Extension function kvx_n16_d has too many parameters (limit 16) - has 17\n"},
        {kModule,
         "kvx_n5_d",
         5,
         {false, false, true},
         "ERROR :: Extension function kvx_n5_d has more than 4 parameters and they are not all numbers\n"},
        {kModule,
         "kvx_nothing",
         2,
         {true, false},
         "Could not find function \"kvx_nothing\" in \"" + dir + kModule + "\" with argument types [1, 0].\n"},
        {"kvx_none.so", "f", 0, {}, "dlopen(" + dir + "kvx_none.so) failed with error: \""},
        // Only the program's folder: no other folder, no system search.
        {"../tests/libkvexttest.so", "kvx_last", 0, {}, "dlopen(../tests/libkvexttest.so) failed with error: \""},
        {"a..b.so", "kvx_last", 0, {}, "dlopen(a..b.so) failed with error: \""},
        {"libc.so.6", "strlen", 0, {}, "dlopen(" + dir + "libc.so.6) failed with error: \""},
        // Immediate binding: the missing symbol fails the load.
        {exttest::kUnboundModule,
         "kvx_unbound",
         1,
         {},
         "dlopen(" + dir + exttest::kUnboundModule + ") failed with error: \""},
    };
    for (const auto& c : cases) {
        m_console.text.text.clear();
        EXPECT_EQ(Define(c.function, c.argc, c.text, false, c.module), -1) << c.module << " " << c.function;
        // Compares the start alone, because a dlopen line can go on with the system loader's own
        // wording.
        EXPECT_EQ(m_console.text.text.substr(0, c.line.size()), c.line) << m_console.text.text;
    }
    // Reads what the last row left on the console, so the unbound module has to stay the final
    // row.
    EXPECT_NE(m_console.text.text.find("undefined symbol: kvx_symbol_nobody_defines"), std::string::npos)
        << "the unbound module's reason";
    // A path that does not fit is refused, never cut.
    m_console.text.text.clear();
    // Folder and name together make exactly DLL_PATH_SIZE characters, with no place for a closing
    // zero. With a size of 100 and a folder of 20, 77 letters and ".so" give the 80 that do not
    // fit.
    const std::string longName = std::string(DLL_PATH_SIZE - dir.size() - 3, 'y') + ".so";
    EXPECT_EQ(Define("f", 0, {}, false, longName.c_str()), -1);
    EXPECT_EQ(m_console.text.text.rfind("dlopen(" + longName + ") failed with error: \"module path too long\"", 0), 0u)
        << m_console.text.text;
}

TEST_F(Dll, AModuleNameRetriesThePatternsAndSharesItsModule) {
    // "kvexttest.dylib" finds libkvexttest.so; the entry keeps the name's path.
    const int index = Define("kvx_1_t_t", 1, {true}, true, "kvexttest.dylib");
    ASSERT_GE(index, 0) << m_console.text.text;
    EXPECT_EQ(std::string(DLL_GetFunc(index)->modulePath), ProgramFolder() + "kvexttest.dylib");
    EXPECT_EQ(DLL_GetFunc(index)->module, DLL_GetFunc(m_last)->module) << "one module for both names";
    EXPECT_EQ(Call(index, {"x"}).Text(), "tx");
}

TEST_F(Dll, RedefinitionKeepsTheIndexAndReplacesTheDescription) {
    const int index = Define("kvx_2_dd_t", 2, {}, true);
    EXPECT_EQ(Call(index, {1, 2}).Text(), "d1,d2");
    EXPECT_EQ(Define("kvx_2_dd_t", 1, {}, false), index);
    // A count other than the definition's: real 0 and no call.
    Call(Define("kvx_0__t", 0, {}, true), {});  // the echo is now empty
    const V wrong = Call(index, {1, 2});
    EXPECT_EQ(wrong.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(wrong.Num(), 0);
    // Had the function run, the echo would read "d1,d2"; the empty text left by kvx_0__t proves
    // that the count was refused before the call.
    EXPECT_EQ(Last(), "");
    EXPECT_EQ(DLL_GetFunc(index)->argCount, 1);
    EXPECT_EQ(DLL_GetFunc(index)->resultIsText, 0);
}

TEST_F(Dll, RunnerStyleTakesAnyCountAndMinusExtStopsOnlyPlainCalls) {
    // Twenty is beyond the 16 allowed to plain functions. A runner-style function is told its
    // argument count at the call, as the argc in its answers shows.
    const int runner = Define("kvx_runner", 20);
    ASSERT_GE(runner, 0) << "the limits do not apply to the runner-style form";
    EXPECT_EQ(DLL_GetFunc(runner)->callKind, DLL_CALL_RUNNER);
    exttest::HandTable();
    std::vector<V> twenty(20, V(1.5));
    EXPECT_EQ(Call(runner, twenty).Text(), "argc=20 sum=30");
    EXPECT_EQ(Call(runner, {1}).Text(), "argc=1 sum=1") << "its count is not compared";

    const int plain = Define("kvx_1_d_t", 1, {}, true);
    // The flag acts at call time, not at definition: plain was bound while it was false, and works
    // again once it is cleared.
    ExtDisabled = true;
    const V none = Call(plain, {4});
    EXPECT_EQ(none.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(none.Num(), 0);
    EXPECT_EQ(Call(runner, {2}).Text(), "argc=1 sum=2");
    ExtDisabled = false;
    EXPECT_EQ(Call(plain, {4}).Text(), "d4");
}

TEST_F(Dll, FreeClosesTheModuleOfEveryEntryAndCallsThenDoNothing) {
    const int a = Define("kvx_1_d_t", 1, {}, true);
    // Another name reaching the same module ("kvexttest.so" finds
    // libkvexttest.so): its own entry, cleared too when the module closes.
    const int b = Define("kvx_1_d_t", 1, {}, true, "kvexttest.so");
    ASSERT_NE(a, b);
    // The entries a, b and m_last share one module, so closing it by one name has to clear all
    // three; a handle left behind would refer to an unloaded module.
    DLL_Free(kModule);
    for (const int index : {a, b, m_last}) {
        EXPECT_EQ(DLL_GetFunc(index)->module, nullptr);
        const V result = Call(index, {1});
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
        EXPECT_EQ(result.Num(), 0);
    }
    EXPECT_EQ(DLL_GetFunc(b + 100), nullptr);
    EXPECT_EQ(DLL_GetFunc(-1), nullptr);
}

TEST_F(Dll, RegisterCallbacksGetsTheFourEntryPointsAtDefinition) {
    static std::string seen;
    g_pAsyncEventHook = [](int subtype, int map) {
        std::vector<V> args = {V(map), V("t")}, number = {V(map), V("n")};
        seen = std::to_string(subtype) + ":" + kvtest::CallBuiltin<V>("ds_map_find_value", args).Text() + ":" +
               std::to_string(kvtest::CallBuiltin<V>("ds_map_find_value", number).Num());
    };
    // No Call follows: defining this name is enough for the module to receive the entry points. It
    // uses them to fill a map and queue an event, which ProcessAsyncRequests delivers to the hook.
    ASSERT_GE(Define("kvx_RegisterCallbacks", 4), 0);
    ProcessAsyncRequests();
    EXPECT_EQ(seen, "70:four:3.000000");
}

TEST_F(Dll, InitFunctionsGetTheirTextFromTheFirstExistingCandidate) {
    const int text = Define("kvx_init_text", 0, {}, true);
    // Empty candidates and missing files are passed over, and the list ends at the first hit;
    // trying libkvextunbound.so would print its load error. The exact console check after the next
    // call proves that this one printed nothing.
    DLL_CallInitFunctionMulti("||kvx_none.so|libkvexttest.so|libkvextunbound.so", "PreGraphicsInitialisation", "arg");
    EXPECT_EQ(Call(text, {}).Text(), "arg");
    DLL_CallInitFunctionMulti("kvx_a.so|kvx_b.so", "PreGraphicsInitialisation", "x");
    EXPECT_EQ(m_console.text.text, "Failed to initialized extension, tried files: kvx_a.so|kvx_b.so.\n");
    m_console.text.text.clear();
    EXPECT_EQ(DLL_CallInitFunction(kModule, "kvx_nothing", "x"), -1);
    EXPECT_EQ(m_console.text.text, "Could not find function \"kvx_nothing\" in \"" + ProgramFolder() + kModule +
                                       "\" with argument types [1].\n");
    // The runner-style form gets the text as its one argument.
    exttest::HandTable();
    EXPECT_EQ(DLL_CallInitFunction(kModule, "kvx_runner_init", "go"), 0);
    EXPECT_EQ(Call(text, {}).Text(), "runner:1:go");
}

TEST_F(Dll, ExternalBuiltinsDefineCallAndFree) {
    auto invoke = [](TRoutine f, std::vector<V> args) {
        std::vector<RValue> block;
        for (V& a : args) block.push_back(a.v);
        V result;
        f(result.v, nullptr, nullptr, int(block.size()), block.data());
        return result;
    };
    // After the two names and a 0 come the result kind, the argument count and one kind per
    // argument, 1 for text and 0 for a number: here text and number in, text out.
    const V index = invoke(F_ExternalDefine, {kModule, "kvx_2_td_t", 0, 1, 2, 1, 0});
    ASSERT_GE(index.Num(), 0) << m_console.text.text;
    EXPECT_EQ(invoke(F_ExternalCall, {index, "a", 2}).Text(), "ta,d2");
    // An index that was never an entry answers -1, while the freed entry at the end answers 0.
    EXPECT_EQ(invoke(F_ExternalCall, {-1, "a", 2}).Num(), -1);
    // Where DLL_Define reports a refusal with -1, the built-in raises a script error.
    EXPECT_EQ(kvtest::ErrorOf([&] {
                  invoke(F_ExternalDefine, {"../x.so", "f", 0, 0, 0});
              }),
              "Error defining an external function.");
    invoke(F_ExternalFree, {kModule});
    EXPECT_EQ(invoke(F_ExternalCall, {index, "a", 2}).Num(), 0);
}

}  // namespace
