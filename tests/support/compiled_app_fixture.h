#pragma once
// A small application written through the compiled-code facade, with its own
// link table, for the link, call, with-iteration and internal built-in tests.
// Everything here is inline: several test files of one program include it.
#include "runtime/game/game_scripts.h"
#include "runtime/game/game_standin.h"
#include "runtime/kvl/kvl.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/link.h"
#include "runtime/script/object/method.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/method_functions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "tests/support/game_tables.h"

namespace app {

// ---- built-ins the application calls -----------------------------------------

inline int g_add3Calls = 0;
inline void F_TestAdd3(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ++g_add3Calls;
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += VXGetReal(args, i);
    result.val = sum;
    result.flags = 0;
    result.kind = VALUE_REAL;
}
// Raises a runtime error naming its argument.
inline void F_TestFail(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    VXError("test_fail: %s", argc > 0 ? VXGetString(args, 0) : "");
}
// The kind the result had when the built-in was entered.
inline uint32_t g_resultKindOnEntry = 0;
inline void F_TestResultKind(RValue& result, CInstance*, CInstance*, int, RValue*) {
    g_resultKindOnEntry = result.kind;
}
// Self's object kind, or -1.
inline void F_TestSelfKind(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    result.val = self ? AsObject(self)->m_kind : -1;
    result.flags = 0;
    result.kind = VALUE_REAL;
}
inline void F_TestString(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXCreateString(&result, argc > 0 ? VXGetString(args, 0) : "");
}

inline void RegisterOnce() {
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

#define APP_VARIABLES(X) X(hits) X(x) X(y) X(total) X(visits) X(list)
#define APP_BUILTINS(X) X(test_add3) X(test_fail) X(test_self_kind) X(no_such_builtin)
#define APP_CODE(SCRIPT, FUNCTION, EVENT)                                                                       \
    SCRIPT(sc_add)                                                                                              \
    SCRIPT(sc_sum3)                                                                                             \
    SCRIPT(sc_twice) SCRIPT(sc_fail) SCRIPT(sc_outer) SCRIPT(sc_catch) SCRIPT(sc_throw) SCRIPT(sc_call_missing) \
        FUNCTION(Point) SCRIPT(sc_make_point) SCRIPT(sc_count_balls) SCRIPT(sc_argc) SCRIPT(sc_store)           \
            SCRIPT(sc_store_nested) EVENT(obj_ball, Step, 0)
KVL_APPLICATION(APP_VARIABLES, APP_BUILTINS, APP_CODE);

// a + b
inline KVL_SCRIPT(sc_add) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(KVL_ARG(0) + KVL_ARG(1));
}

// test_add3(a, b, c) by built-in index
inline KVL_SCRIPT(sc_sum3) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(KVL_CALL(test_add3, KVL_ARG(0), KVL_ARG(1), KVL_ARG(2)));
}

// sc_add(x, x) called directly plus sc_add(x, 1) called by script index
inline KVL_SCRIPT(sc_twice) {
    KVL_ENTER_SCRIPT();
    VXRValue direct = KVL_CALL_SCRIPT(sc_add, KVL_ARG(0), KVL_ARG(0));
    VXRValue byIndex = KVL_CALL_SCRIPT_INDEX(sc_add, KVL_ARG(0), 1.0);
    KVL_RETURN(direct * 100.0 + byIndex);
}

// Raises a runtime error on its line 7 (lines count from KVL_ENTER_SCRIPT).
inline KVL_SCRIPT(sc_fail) {
    KVL_ENTER_SCRIPT();
    // 1
    // 2
    // 3  lines without a call
    // 4
    // 5
    // 6
    KVL_CALL(test_fail, KVL_ARG(0));  // 7
    KVL_RETURN(-1.0);
}

// Calls sc_fail on its line 3.
inline KVL_SCRIPT(sc_outer) {
    KVL_ENTER_SCRIPT();
    // 1
    // 2
    KVL_RETURN(KVL_CALL_SCRIPT(sc_fail, KVL_ARG(0)));  // 3
}

// try { sc_outer(arg) } catch (e) { return e.message }
inline KVL_SCRIPT(sc_catch) {
    KVL_ENTER_SCRIPT();
    try {
        KVL_CALL_SCRIPT(sc_outer, KVL_ARG(0));
    } catch (const VXKVLException& e) {
        const RValue* message = e.GetExceptionObject().pObj->FindValue("message");
        KVL_RETURN(*message);
    }
    KVL_RETURN("no exception");
}

// throw arg0
inline KVL_SCRIPT(sc_throw) {
    KVL_ENTER_SCRIPT();
    KVL_THROW(KVL_ARG(0));
}

// Calls a built-in that did not resolve at link time.
inline KVL_SCRIPT(sc_call_missing) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(KVL_CALL(no_such_builtin, 1.0));
}

// constructor Point(x, y)
inline KVL_FUNCTION(Point) {
    KVL_ENTER_CONSTRUCTOR(Point);
    KVL_BUILTIN(x) = KVL_ARG(0);  // the struct's own x and y (builtin_variables.h B5)
    KVL_BUILTIN(y) = KVL_ARG(1);
    return result;
}

// new Point(a, b)
inline KVL_SCRIPT(sc_make_point) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(KVL_NEW(KVL_FUNCTION_INDEX(Point), KVL_ARG(0), KVL_ARG(1)));
}

// with (arg0) { visits += 1 } ; returns the number of visits
inline KVL_SCRIPT(sc_count_balls) {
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
inline KVL_SCRIPT(sc_argc) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(argc * 10 + (args ? 1 : 0) + g_ArgumentCount * 100);
}

// New structs stored in every form of store into the struct arg0 (older
// than them) and the global object (self and other are the global object):
//   h.x = new Point(1, 2); h.list[0] = new Point(3, 4);
//   global.list[0] = new Point(5, 6); global.total = new Point(7, 8);
//   self.visits = new Point(9, 10); other.hits = new Point(11, 12);
//   h.y = "n"; h.y += "1"; h.list[1] = 1; h.list[1] += 2; ++h.list[1];
inline KVL_SCRIPT(sc_store) {
    KVL_ENTER_SCRIPT();
    const VXRValue& h = KVL_ARG(0);
    KVL_FIELD(h, x) = KVL_NEW(KVL_FUNCTION_INDEX(Point), 1.0, 2.0);
    KVL_FIELD(h, list)[0] = KVL_NEW(KVL_FUNCTION_INDEX(Point), 3.0, 4.0);
    KVL_GLOBAL(list)[0] = KVL_NEW(KVL_FUNCTION_INDEX(Point), 5.0, 6.0);
    KVL_GLOBAL(total) = KVL_NEW(KVL_FUNCTION_INDEX(Point), 7.0, 8.0);
    KVL_SELF(visits) = KVL_NEW(KVL_FUNCTION_INDEX(Point), 9.0, 10.0);
    KVL_OTHER(hits) = KVL_NEW(KVL_FUNCTION_INDEX(Point), 11.0, 12.0);
    KVL_FIELD(h, y) = "n";
    KVL_FIELD(h, y) += "1";
    KVL_FIELD(h, list)[1] = 1;
    KVL_FIELD(h, list)[1] += 2;
    ++KVL_FIELD(h, list)[1];
    return result;
}

// New literals and structs stored at depth into the struct arg0 (older than
// them), each element store's arrays made on the way:
//   h.list[2][1] = {hits: [new Point(1, 2), {}]};
//   h.list[0] = [new Point(3, 4)]; h.list[0][1] = h.list[0][0];
//   if (!h.list[1] && h.list[0][0]) h.visits = [10]; h.visits[0] += 5;
inline KVL_SCRIPT(sc_store_nested) {
    KVL_ENTER_SCRIPT();
    const VXRValue& h = KVL_ARG(0);
    KVL_FIELD(h, list)[2][1] =
        ::kvl::Struct{{"hits", ::kvl::Array{KVL_NEW(KVL_FUNCTION_INDEX(Point), 1.0, 2.0), ::kvl::Struct{}}}};
    KVL_FIELD(h, list)[0] = ::kvl::Array{KVL_NEW(KVL_FUNCTION_INDEX(Point), 3.0, 4.0)};
    KVL_FIELD(h, list)[0][1] = KVL_FIELD(h, list)[0][0];
    if (!KVL_FIELD(h, list)[1] && KVL_FIELD(h, list)[0][0]) KVL_FIELD(h, visits) = ::kvl::Array{10};
    KVL_FIELD(h, visits)[0] += 5;
    return result;
}

// hits += 1
inline KVL_EVENT(obj_ball, Step, 0) {
    KVL_ENTER_EVENT();
    if (KVL_SELF(hits).Kind() != VALUE_REAL) KVL_SELF(hits) = 0.0;
    KVL_SELF(hits) += 1.0;
}

inline const char* const g_constructors[] = {"kvl_Script_Point", nullptr};

// Loads the application, the link included (EndGame_StandIn ends it).
inline SLinkReport LoadApplication() {
    RegisterOnce();
    for (SVXVariableRecord** v = kvl_variables; *v; ++v) (*v)->id = -1;
    return testtables::LoadCompiledApp(kvl_InitLLVM, g_constructors);
}

// Loads the application for each test and ends it after.
class CompiledApp : public ::testing::Test {
protected:
    void SetUp() override { report = LoadApplication(); }
    void TearDown() override { EndGame_StandIn(); }

    // Runs a script with plain arguments; self and other are the global object.
    VXRValue Run(PFUNC_KVL_SCRIPT fn, std::vector<VXRValue> values = {}) {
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
inline RaisedError ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VXKVLException& e) {
        return {e.Message(), e.StackTrace()};
    }
    return {};
}

inline std::string Text(const RValue& v) {
    const char* t = RValueText(&v);
    return t ? t : "<not a string>";
}

}  // namespace app
