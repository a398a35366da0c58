#pragma once
// A small application written through the compiled-code facade, with its own
// link table, for the link, call, with-iteration and internal built-in tests.
#include "runtime/script/call/call.h"
#include "runtime/game/game_standin.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/kvl/kvl.h"
#include "runtime/script/call/link.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/object/method.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/method_functions.h"
#include "runtime/run/runtime_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace app {

// ---- built-ins the application calls -----------------------------------------

inline int g_add3Calls = 0;
inline void F_TestAdd3(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ++g_add3Calls;
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += VXGetReal(args, i);
    result.val = sum;
    result.flags = 0;
    result.kind = VALUE_REAL;
}
// Raises a runtime error naming its argument.
inline void F_TestFail(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    VXError("test_fail: %s", argc > 0 ? VXGetString(args, 0) : "");
}
// The kind the result had when the built-in was entered.
inline uint32_t g_resultKindOnEntry = 0;
inline void F_TestResultKind(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    g_resultKindOnEntry = result.kind;
}
// Self's object kind, or -1.
inline void F_TestSelfKind(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    result.val = self ? AsObject(self)->m_kind : -1;
    result.flags = 0;
    result.kind = VALUE_REAL;
}
inline void F_TestString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    VXCreateString(&result, argc > 0 ? VXGetString(args, 0) : "");
}

inline void RegisterOnce()
{
    static bool done = false;
    if (done) return;
    done = true;
    InstallRuntimeServices();
    Function_Add("test_add3", F_TestAdd3, 3, false);
    Function_Add("test_fail", F_TestFail, 1, false);
    Function_Add("test_result_kind", F_TestResultKind, 0, false);
    Function_Add("test_self_kind", F_TestSelfKind, 0, false);
    Function_Add("string", F_TestString, 1, false);
    InitJavaScriptFunctions();
    InitMethodFunctions();
}

// ---- the application ----------------------------------------------------------

KVL_VARIABLE(hits);
KVL_VARIABLE(x);
KVL_VARIABLE(y);
KVL_VARIABLE(total);
KVL_VARIABLE(visits);
KVL_BUILTIN(test_add3);
KVL_BUILTIN(test_fail);
KVL_BUILTIN(test_self_kind);
KVL_BUILTIN(no_such_builtin);

KVL_SCRIPT(sc_add);
KVL_SCRIPT(sc_sum3);
KVL_SCRIPT(sc_twice);
KVL_SCRIPT(sc_fail);
KVL_SCRIPT(sc_outer);
KVL_SCRIPT(sc_catch);
KVL_SCRIPT(sc_throw);
KVL_SCRIPT(sc_call_missing);
KVL_FUNCTION(Point);
KVL_SCRIPT(sc_make_point);
KVL_SCRIPT(sc_count_balls);
KVL_SCRIPT(sc_argc);
KVL_EVENT(obj_ball, Step, 0);

KVL_SCRIPT_RECORD(kvl_GlobalScript_sc_add);
KVL_SCRIPT_RECORD(kvl_GlobalScript_sc_sum3);
KVL_SCRIPT_RECORD(kvl_GlobalScript_sc_twice);
KVL_SCRIPT_RECORD(kvl_GlobalScript_sc_fail);
KVL_SCRIPT_RECORD(kvl_GlobalScript_sc_outer);
KVL_SCRIPT_RECORD(kvl_GlobalScript_sc_catch);
KVL_SCRIPT_RECORD(kvl_GlobalScript_sc_throw);
KVL_SCRIPT_RECORD(kvl_GlobalScript_sc_call_missing);
KVL_SCRIPT_RECORD(kvl_Script_Point);
KVL_SCRIPT_RECORD(kvl_GlobalScript_sc_make_point);
KVL_SCRIPT_RECORD(kvl_GlobalScript_sc_count_balls);
KVL_SCRIPT_RECORD(kvl_GlobalScript_sc_argc);

// a + b
KVL_SCRIPT(sc_add)
{
    KVL_ENTER_SCRIPT();
    KVL_RETURN(KVL_ARG(0) + KVL_ARG(1));
}

// test_add3(a, b, c) by built-in index
KVL_SCRIPT(sc_sum3)
{
    KVL_ENTER_SCRIPT();
    KVL_RETURN(KVL_CALL(test_add3, KVL_ARG(0), KVL_ARG(1), KVL_ARG(2)));
}

// sc_add(x, x) called directly plus sc_add(x, 1) called by script index
KVL_SCRIPT(sc_twice)
{
    KVL_ENTER_SCRIPT();
    VXRValue direct = KVL_CALL_SCRIPT(kvl_GlobalScript_sc_add, KVL_ARG(0), KVL_ARG(0));
    VXRValue byIndex = ::kvl::CallScriptIndex(self, other, kvlsr_kvl_GlobalScript_sc_add, KVL_ARG(0), 1.0);
    KVL_RETURN(direct * 100.0 + byIndex);
}

// Raises a runtime error on line 7.
KVL_SCRIPT(sc_fail)
{
    KVL_ENTER_SCRIPT();
    KVL_LINE(7);
    KVL_CALL(test_fail, KVL_ARG(0));
    KVL_RETURN(-1.0);
}

// Calls sc_fail on line 3.
KVL_SCRIPT(sc_outer)
{
    KVL_ENTER_SCRIPT();
    KVL_LINE(3);
    KVL_RETURN(KVL_CALL_SCRIPT(kvl_GlobalScript_sc_fail, KVL_ARG(0)));
}

// try { sc_outer(arg) } catch (e) { return e.message }
KVL_SCRIPT(sc_catch)
{
    KVL_ENTER_SCRIPT();
    try {
        KVL_LINE(2);
        KVL_CALL_SCRIPT(kvl_GlobalScript_sc_outer, KVL_ARG(0));
    } catch (const VXKVLException& e) {
        KVL_LINE(4);
        const RValue* message = e.GetExceptionObject().pObj->FindValue("message");
        KVL_RETURN(*message);
    }
    KVL_RETURN("no exception");
}

// throw arg0
KVL_SCRIPT(sc_throw)
{
    KVL_ENTER_SCRIPT();
    KVL_THROW(KVL_ARG(0));
}

// Calls a built-in that did not resolve at link time.
KVL_SCRIPT(sc_call_missing)
{
    KVL_ENTER_SCRIPT();
    KVL_RETURN(KVL_CALL(no_such_builtin, 1.0));
}

// constructor Point(x, y)
KVL_FUNCTION(Point)
{
    KVL_ENTER_SCRIPT();
    ::kvl::EnterConstructor(self, kvlsr_kvl_Script_Point, "Point");
    KVL_SELF(x) = KVL_ARG(0);
    KVL_SELF(y) = KVL_ARG(1);
    return result;
}

// new Point(a, b)
KVL_SCRIPT(sc_make_point)
{
    KVL_ENTER_SCRIPT();
    KVL_RETURN(KVL_NEW(::kvl::ScriptIndex(kvlsr_kvl_Script_Point), KVL_ARG(0), KVL_ARG(1)));
}

// with (arg0) { visits += 1; total += self.hits } ; returns the number of visits
KVL_SCRIPT(sc_count_balls)
{
    KVL_ENTER_SCRIPT();
    int count = 0;
    KVL_WITH(KVL_ARG(0)) {
        ++count;
        if (KVL_SELF(visits).Kind() != VALUE_REAL) KVL_SELF(visits) = 0.0;
        KVL_SELF(visits) += 1.0;
    }
    KVL_RETURN(count);
}

// argc * 10 + (args given ? 1 : 0)
KVL_SCRIPT(sc_argc)
{
    KVL_ENTER_SCRIPT();
    KVL_RETURN(argc * 10 + (args ? 1 : 0) + g_ArgumentCount * 100);
}

// hits += 1
KVL_EVENT(obj_ball, Step, 0)
{
    KVL_ENTER_EVENT();
    if (KVL_SELF(hits).Kind() != VALUE_REAL) KVL_SELF(hits) = 0.0;
    KVL_SELF(hits) += 1.0;
}

inline SVXVariableRecord* g_vars[] = {&kvlv_hits, &kvlv_x, &kvlv_y, &kvlv_total, &kvlv_visits, nullptr};
inline SVXBuiltinRecord* g_funcs[] = {&kvlf_test_add3, &kvlf_test_fail, &kvlf_test_self_kind, &kvlf_no_such_builtin,
                                      nullptr};
inline SVXCodeEntry g_code[] = {
    KVL_SCRIPT_ENTRY(kvl_GlobalScript_sc_add),
    KVL_SCRIPT_ENTRY(kvl_GlobalScript_sc_sum3),
    KVL_SCRIPT_ENTRY(kvl_GlobalScript_sc_twice),
    KVL_SCRIPT_ENTRY(kvl_GlobalScript_sc_fail),
    KVL_SCRIPT_ENTRY(kvl_GlobalScript_sc_outer),
    KVL_SCRIPT_ENTRY(kvl_GlobalScript_sc_catch),
    KVL_SCRIPT_ENTRY(kvl_GlobalScript_sc_throw),
    KVL_SCRIPT_ENTRY(kvl_GlobalScript_sc_call_missing),
    KVL_SCRIPT_ENTRY(kvl_Script_Point),
    KVL_SCRIPT_ENTRY(kvl_GlobalScript_sc_make_point),
    KVL_SCRIPT_ENTRY(kvl_GlobalScript_sc_count_balls),
    KVL_SCRIPT_ENTRY(kvl_GlobalScript_sc_argc),
    KVL_EVENT_ENTRY(kvl_Object_obj_ball_Step_0),
};
inline constexpr int kCodeCount = int(sizeof(g_code) / sizeof(g_code[0]));
inline constexpr int kVarCount = 5;

inline void InitLLVM(SLLVMVars* vars)
{
    vars->nGlobalVariables = kVarCount;
    vars->nInstanceVariables = kVarCount;
    vars->nKVLCode = kCodeCount;
    vars->ppVars = g_vars;
    vars->ppFuncs = g_funcs;
    vars->pKVLFuncs = g_code;
    vars->ppStackTrace = &SVXStackTrace::s_pStart;
}

inline const char* const g_constructors[] = {"kvl_Script_Point", nullptr};

// Loads the application (the link included) for each test and ends it after.
class CompiledApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterOnce();
        for (SVXVariableRecord** v = g_vars; *v; ++v) (*v)->id = -1;
        report = LoadGame_StandIn(InitLLVM, g_constructors);
    }
    void TearDown() override { EndGame_StandIn(); }

    // Runs a script with plain arguments; self and other are the global object.
    VXRValue Run(PFUNC_KVL_SCRIPT fn, std::vector<VXRValue> values = {})
    {
        std::vector<VXRValue*> pointers;
        for (VXRValue& v : values) pointers.push_back(&v);
        VXRValue result;
        CInstance* g = AsCInstance(g_pGlobal);
        fn(g, g, result, int(values.size()), pointers.data());
        return result;
    }

    SLinkReport report;
};

// The runtime error `f` raises ("" when none), with its stack trace.
struct RaisedError {
    std::string message;
    std::vector<std::string> stack;
};
inline RaisedError ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const VXKVLException& e) {
        return {e.Message(), e.StackTrace()};
    }
    return {};
}

inline std::string Text(const RValue& v)
{
    const char* t = RValueText(&v);
    return t ? t : "<not a string>";
}

} // namespace app
