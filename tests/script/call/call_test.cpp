// The call protocol: scripts calling scripts and built-ins, method values,
// `new`, script exceptions through compiled frames.
#include "tests/support/compiled_app_fixture.h"

#include "runtime/script/gc/gc.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/conversion.h"
#include "tests/support/rvalue_test_support.h"

using namespace app;

namespace {

using Call = CompiledApp;

// A method value over a compiled function, bound to `self` when given.
VXRValue CompiledMethod(PFUNC_KVL_SCRIPT fn, VXObjectBase* self) {
    // v starts as undefined and is freed after `out` has been built from it, so the method object
    // stays reachable through the returned value alone. Pass a null `self` for an unbound method.
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v, fn, self);
    VXRValue out(v);
    FREE_RValue(&v);
    return out;
}

using rvtest::NewStruct;

// With 5 the first call gives 10 and the second gives 6, so 10 * 100 + 6 = 1006. The factor keeps
// the two results apart: an error in the first call shifts the hundreds, one in the second shifts
// the units.
TEST_F(Call, ScriptsCallScriptsDirectlyAndByIndex) {
    // sc_twice(5) = sc_add(5, 5) * 100 + sc_add(5, 1)
    EXPECT_EQ(Run(kvl_GlobalScript_sc_twice, {VXRValue(5.0)}).AsReal(), 1006.0);
    // The head of the call stack list is null again once the compiled frames have returned and
    // unlinked their records.
    EXPECT_EQ(SVXStackTrace::s_pStart, nullptr);
}

TEST_F(Call, BuiltinByIndexWithThreeArguments) {
    // The counter is global and other tests call test_add3 too, so the check compares against its
    // value before the call instead of against 1.
    const int before = g_add3Calls;
    // A double, an int and a numeric string go in, and the sum 1 + 2 + 3 = 6 shows that the
    // built-in converts its arguments.
    EXPECT_EQ(Run(kvl_GlobalScript_sc_sum3, {VXRValue(1.0), VXRValue(2), VXRValue("3")}).AsReal(), 6.0);
    EXPECT_EQ(g_add3Calls, before + 1);
    // Missing arguments read as undefined: the built-in refuses them.
    RaisedError e = ErrorOf([&] { Run(kvl_GlobalScript_sc_sum3, {VXRValue(1.0)}); });
    // Looks for the built-in's name alone, so the rest of the message can change without breaking
    // the test.
    EXPECT_NE(e.message.find("test_add3"), std::string::npos) << e.message;
}

TEST_F(Call, BuiltinCallResetsAStringResultFirst) {
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("test_result_kind", &index));
    // The result starts out as a string, so a call that skipped the reset would show the string
    // kind in g_resultKindOnEntry.
    VXRValue result("left over");
    VXKVL_CallLegacyFunction(nullptr, nullptr, result, 0, index, static_cast<VXRValue**>(nullptr));
    EXPECT_EQ(g_resultKindOnEntry, uint32_t(VALUE_UNDEFINED));
    EXPECT_TRUE(result.IsUndefined());
}

TEST_F(Call, StringConversionCallsTheStringBuiltin) {
    VXRValue arg(42);
    VXRValue* args[] = {&arg};
    VXRValue result;
    VXKVL_string(nullptr, nullptr, result, 1, args);
    EXPECT_EQ(Text(result), "42");
}

TEST_F(Call, MethodOfABuiltinIndexRunsUnbound) {
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("test_self_kind", &index));
    CInstance* g = AsCInstance(g_pGlobal);
    // A plain number works as a method here: the index found above is passed as a double and
    // selects the built-in.
    VXRValue result = ::kvl::CallMethod(g, g, VXRValue(double(index)));
    EXPECT_EQ(result.AsReal(), double(OBJECT_KIND_STRUCT)) << "self unchanged: the global struct";

    // A negative number gets as far as the index check, and the message quotes it. A string is
    // refused for its type, even though "sc_add" is the name of a script.
    RaisedError e = ErrorOf([&] { ::kvl::CallMethod(g, g, VXRValue(-5.0)); });
    EXPECT_EQ(e.message, "attempting to call invalid function with script index -5");
    e = ErrorOf([&] { ::kvl::CallMethod(g, g, VXRValue("sc_add")); });
    EXPECT_EQ(e.message, "argument is not a method, unable to call");
}

TEST_F(Call, MethodOfAScriptIndexAndACompiledMethod) {
    CInstance* g = AsCInstance(g_pGlobal);
    // The same compiled function is reached in two ways, first by its script index and then
    // through a method value. The arguments differ, 2 + 3 and 4 + 3, so one result cannot pass for
    // the other.
    VXRValue index = ::kvl::ScriptIndex(KVL_SCRIPT_RECORD(sc_add));
    EXPECT_EQ(::kvl::CallMethod(g, g, index, 2.0, 3.0).AsReal(), 5.0);
    VXRValue method = CompiledMethod(kvl_GlobalScript_sc_add, nullptr);
    EXPECT_EQ(::kvl::CallMethod(g, g, method, 4.0, 3.0).AsReal(), 7.0);
}

// A bound method runs with its struct as self; other is the caller's self
// under the strict option, else the caller's other.
VXObjectBase* s_seenSelf = nullptr;
VXObjectBase* s_seenOther = nullptr;
// Has the signature of a compiled script, so CompiledMethod can wrap it. It keeps the two pointers
// for comparison, and the next call overwrites them.
VXRValue& RecordSelfOther(CInstance* self, CInstance* other, VXRValue& result, int, VXRValue**) {
    s_seenSelf = AsObject(self);
    s_seenOther = AsObject(other);
    result = 1.0;
    return result;
}

TEST_F(Call, BoundMethodSelfAndOther) {
    // Three separate structs, so that a pointer comparison tells exactly which role a struct was
    // given in the call.
    VXObjectBase* bound = NewStruct();
    VXObjectBase* callerSelf = NewStruct();
    VXObjectBase* callerOther = NewStruct();
    VXRValue method = CompiledMethod(RecordSelfOther, bound);

    // Both settings of option bit 32 in one loaded app; the loader's default is put back below.
    g_strictMethodOther = true;
    ::kvl::CallMethod(AsCInstance(callerSelf), AsCInstance(callerOther), method);
    EXPECT_EQ(s_seenSelf, bound);
    EXPECT_EQ(s_seenOther, callerSelf);

    g_strictMethodOther = false;
    ::kvl::CallMethod(AsCInstance(callerSelf), AsCInstance(callerOther), method);
    EXPECT_EQ(s_seenSelf, bound);
    EXPECT_EQ(s_seenOther, callerOther);
    // The option is a global that outlives this test. The checks above are EXPECTs, which do not
    // leave the test when they fail, so this line is still reached after a failed one.
    g_strictMethodOther = true;

    // Unbound: self and other as given.
    VXRValue unbound = CompiledMethod(RecordSelfOther, nullptr);
    ::kvl::CallMethod(AsCInstance(callerSelf), AsCInstance(callerOther), unbound);
    EXPECT_EQ(s_seenSelf, callerSelf);
    EXPECT_EQ(s_seenOther, callerOther);
}

TEST_F(Call, NativeMethodGetsCopiesOfTheArguments) {
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("test_add3", &index));
    RValue m;
    SetUndefined(&m);
    // Builds the method value from the built-in's index through the services table, not from a
    // compiled function as CompiledMethod does.
    g_ArgumentServices.makeMethod(&m, index);
    VXRValue method(m);
    CInstance* g = AsCInstance(g_pGlobal);
    // The string is the argument whose reference count can be watched. The sum is 1 + 2 + 3 = 6,
    // and a count of 1 afterwards means that `text` is the string's sole holder again.
    VXRValue text("2");
    EXPECT_EQ(::kvl::CallMethod(g, g, method, 1.0, text, 3).AsReal(), 6.0);
    EXPECT_EQ(text.pRefString->refCount(), 1) << "the copy's reference was released";
}

TEST_F(Call, IsCallable) {
    struct Case {
        VXRValue value;
        bool callable;
    };
    VXObjectBase* plain = NewStruct();
    // The rows test both ends of the two callable ranges: built-ins run from 0 to the_numb - 1,
    // scripts from 100000 to 100000 + Script_Main_number - 1. The other rows show how bools,
    // strings, structs, methods and undefined are treated.
    const Case cases[] = {
        {VXRValue(0.0), true},  // built-in 0
        {VXRValue(double(the_numb - 1)), true},
        {VXRValue(double(the_numb)), false},  // between the built-ins and the scripts
        {VXRValue(99999.0), false},
        {VXRValue(100000.0), true},                                        // script 0
        {VXRValue(double(100000 + gamedata::Script_Main_number)), false},  // no such script
        {VXRValue(-1.0), false},
        {VXRValue(true), true},  // bool 1: built-in 1
        {VXRValue("0"), false},
        {VXRValue(plain), false},  // a struct that is not a method
        {CompiledMethod(kvl_GlobalScript_sc_add, nullptr), true},
        {VXRValue(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(RValue_IsCallable(&c.value), c.callable) << VXValueText(c.value).c_str();
}

TEST_F(Call, ScriptFunctionByIndex) {
    VXRValue a(2.0), b(40.0);
    VXRValue* args[] = {&a, &b};
    VXRValue result("untouched");
    // Base plus the number of scripts is one past the last script. The call then does nothing and
    // leaves the result as it was, without an error.
    VXKVL_CallScriptFunction(nullptr, nullptr, result, 2, VX_SCRIPT_INDEX_BASE + gamedata::Script_Main_number, args);
    EXPECT_EQ(Text(result), "untouched");
    // The base itself is script 0, which adds its two arguments: 2 + 40 = 42.
    VXKVL_CallScriptFunction(nullptr, nullptr, result, 2, VX_SCRIPT_INDEX_BASE, args);
    EXPECT_EQ(result.AsReal(), 42.0);
    VXKVL_CallScriptFunction(nullptr, nullptr, result, 2, 0, args);  // without the offset
    EXPECT_EQ(result.AsReal(), 42.0);
}

TEST_F(Call, ExtensionFunctionGetsCopiesAndKeepsTheResult) {
    // The lambda below captures nothing, so what it sees has to leave through statics.
    static int seenIndex = -1;
    static std::string seenText;
    g_ObjectModelServices.callExtension = [](CInstance*, CInstance*, int index, RValue* result, int argc,
                                             RValue* args) {
        seenIndex = index;
        seenText = argc > 0 && RValueText(&args[0]) ? RValueText(&args[0]) : "";
        // One reference belongs to the caller's `text` and one to the copy in args. After the call
        // the count is back to 1, so the copies have been released.
        EXPECT_EQ(args[0].pRefString->refCount(), 2) << "a copy with its own reference";
        // The result was set to 7.0 before the call and is still a real here, whereas
        // VXKVL_CallLegacyFunction resets its result to undefined first.
        EXPECT_EQ(KindOf(result), uint32_t(VALUE_REAL)) << "not reset first";
    };
    VXRValue text("abc");
    VXRValue* args[] = {&text};
    VXRValue result(7.0);
    // The base is taken off before the hook is called, so base + 3 arrives as index 3.
    VXKVL_CallExtensionFunction(nullptr, nullptr, result, 1, VX_EXTENSION_INDEX_BASE + 3, args);
    EXPECT_EQ(seenIndex, 3);
    EXPECT_EQ(seenText, "abc");
    EXPECT_EQ(text.pRefString->refCount(), 1);
    // The services table is global, so the hook is removed before other tests run.
    g_ObjectModelServices.callExtension = nullptr;
}

TEST_F(Call, NewBuildsAStructWithTheCompiledConstructor) {
    VXRValue point = Run(kvl_GlobalScript_sc_make_point, {VXRValue(3.0), VXRValue(4.0)});
    // ASSERT rather than EXPECT, because pObj is read next and is an object pointer only for this
    // kind.
    ASSERT_EQ(point.Kind(), uint32_t(VALUE_OBJECT));
    VXObjectBase* obj = point.pObj;
    EXPECT_EQ(obj->m_kind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(::kvl::Get(obj, kvlv_x).AsReal(), 3.0);
    EXPECT_EQ(::kvl::Get(obj, kvlv_y).AsReal(), 4.0);
    EXPECT_STREQ(obj->m_pClass, "Point");
    ASSERT_NE(obj->m_pPrototype, nullptr);
    EXPECT_EQ(obj->m_pPrototype, VXKVL_GetStaticObject(KVL_FUNCTION_RECORD(Point).id))
        << "the constructor's static struct";

    // A constructor called directly, not through new, is refused.
    RaisedError direct = ErrorOf([&] { Run(kvl_Script_Point, {VXRValue(1.0), VXRValue(2.0)}); });
    EXPECT_EQ(direct.message, "calling a constructor directly - constructors should only be called using new\n");

    // A script that is not a constructor is refused.
    CInstance* g = AsCInstance(g_pGlobal);
    RaisedError e = ErrorOf([&] { ::kvl::New(g, g, ::kvl::ScriptIndex(KVL_SCRIPT_RECORD(sc_argc))); });
    EXPECT_EQ(e.message, "target function for 'new' must be a constructor");
}

TEST_F(Call, MethodText) {
    RValue result;
    SetUndefined(&result);
    VXRValue method = CompiledMethod(kvl_GlobalScript_sc_add, nullptr);
    // The test gives the method its name by hand. The text form is "function " followed by the
    // name, or just "function" when there is none, as the second half shows.
    static_cast<CScriptRef*>(method.pObj)->m_pName = "sc_add";
    F_KVL_Method_toString(result, AsCInstance(method.pObj), nullptr, 0, nullptr);
    EXPECT_EQ(Text(result), "function sc_add");
    // Releases the first string before `result` is used again for the second call.
    FREE_RValue(&result);
    RValue anonymous;
    SetUndefined(&anonymous);
    VXSetScriptRef(&anonymous);
    F_KVL_Method_toString(result, AsCInstance(anonymous.pObj), nullptr, 0, nullptr);
    EXPECT_EQ(Text(result), "function");
    FREE_RValue(&result);
}

// A second game of the same run makes its own method values: the first
// game's constructor method and method prototype were freed with it.
TEST(GameRestart, MethodValuesAreMadeAgain) {
    // A plain TEST without the fixture, because the loop itself loads and ends each game. The
    // second round has to succeed with nothing left over from the first.
    for (int game = 0; game < 2; ++game) {
        LoadApplication();
        CInstance* g = AsCInstance(g_pGlobal);
        VXRValue point = ::kvl::CallScript(kvl_GlobalScript_sc_make_point, g, g, 1.0, 2.0);
        EXPECT_EQ(::kvl::Get(point.pObj, kvlv_x).AsReal(), 1.0) << game;
        // Emptied before the collection and the end of the game, so that this local does not go on
        // referring to a struct of a game that is gone.
        point = VXRValue();
        DoGenerationalGC(0);  // marks what the game holds
        EndGame_StandIn();
    }
}

// ---- script exceptions through compiled frames ----------------------------------

TEST_F(Call, RuntimeErrorCarriesTheCompiledCallStack) {
    // Declared outside the try so that the thrown struct can still be examined after the exception
    // object is gone.
    VXRValue thrown;
    try {
        Run(kvl_GlobalScript_sc_outer, {VXRValue("bad value")});
        FAIL() << "no exception";
    } catch (const VXKVLException& e) {
        EXPECT_TRUE(e.IsRuntimeError());
        EXPECT_EQ(e.Message(), "test_fail: bad value");
        EXPECT_EQ(e.Script(), "kvl_GlobalScript_sc_fail");
        // The innermost call comes first. vmGetCallStack below gives the same entries as one text,
        // with a line break after each.
        EXPECT_EQ(e.StackTrace(), (std::vector<std::string>{"kvl_GlobalScript_sc_fail (line 7)",
                                                            "kvl_GlobalScript_sc_outer (line 3)"}));
        EXPECT_STREQ(vmGetCallStack(), "kvl_GlobalScript_sc_fail (line 7)\nkvl_GlobalScript_sc_outer (line 3)\n");
        thrown = e.GetExceptionObject();
    }
    EXPECT_EQ(SVXStackTrace::s_pStart, nullptr) << "every record unlinked";
    // The argument count has to be put back on the way out through an exception as well as on a
    // normal return.
    EXPECT_EQ(g_ArgumentCount, 0);
    EXPECT_STREQ(thrown.pObj->m_pClass, VX_EXCEPTION_CLASS);
}

TEST_F(Call, CompiledCatchSeesTheErrorAndGoesOn) {
    // sc_catch returns the text of the error it caught, so a normal result here means that the
    // exception did not leave the script.
    EXPECT_EQ(Text(Run(kvl_GlobalScript_sc_catch, {VXRValue("oops")})), "test_fail: oops");
    EXPECT_EQ(SVXStackTrace::s_pStart, nullptr);
}

TEST_F(Call, ThrownValuesTravelUnchanged) {
    try {
        Run(kvl_GlobalScript_sc_throw, {VXRValue(5.0)});
        FAIL() << "no exception";
    } catch (const VXKVLException& e) {
        // A number thrown by a script stays a number and is not wrapped in the runtime-error
        // struct.
        EXPECT_FALSE(e.IsRuntimeError());
        EXPECT_EQ(e.GetExceptionObject().AsReal(), 5.0);
    }
    VXObjectBase* payload = NewStruct();
    try {
        Run(kvl_GlobalScript_sc_throw, {VXRValue(payload)});
    } catch (const VXKVLException& e) {
        // Compares pointers, so the struct that arrives must be the one thrown and not a copy.
        EXPECT_EQ(e.GetExceptionObject().pObj, payload);
    }
    EXPECT_EQ(SVXStackTrace::s_pStart, nullptr);
}

}  // namespace
