// The method built-ins: method (binding, the index cache, methods given as
// functions), method_get_index, method_get_self, method_call, and methods of
// constructors used with new.
#include "runtime/stdlib/method_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/game_tables.h"
#include "tests/support/loaded_game.h"
#include "tests/support/method_fixture.h"
#include "tests/support/rvalue_test_support.h"

using namespace methodfx;

namespace {

using kvtest::ErrorOf;

// Expected upper 32 bits of a reference value; the lower 32 bits hold the index or the instance
// id.
constexpr int kScriptRefTag = 0x1000005;
constexpr int kInstanceRefTag = 0x4000001;
constexpr int kInstanceId = 100050;

int g_testBuiltin = -1;
// Never run for its effect: the tests look only at its address and at the argument count it is
// registered with.
void F_TestNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

using rvtest::Real;

int RefTag(const RValue& v) { return int(uint64_t(v.v64) >> 32); }

// method(context, function) into a fresh value.
RValue Method(RValue context, RValue function, CInstance* self = nullptr) {
    RValue args[2] = {context, function};
    RValue result;
    // The result starts as undefined, so the tests for refused input can recognise a call that
    // produced no method.
    SetUndefined(&result);
    F_Method(result, self, nullptr, 2, args);
    return result;
}

// Tears down the shared instance and object tables once, from a static destructor, as the whole
// suite uses them.
struct Cleanup {
    ~Cleanup() {
        FINALIZE_Instance_Class();
        testtables::ClearObjects();
    }
};

// Scripts, built-ins and the instance are set up once and shared, and nothing is reset between
// tests. The method cache therefore keeps its entries, and a test may compare its size only with
// an earlier reading.
class MethodFunctions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool done = false;
        if (done) return;
        done = true;
        InstallScripts();
        // The next built-in takes the slot at the_numb, so the index has to be read before
        // Function_Add.
        g_testBuiltin = the_numb;
        Function_Add("test_nothing", F_TestNothing, 3, false);
        InitMethodFunctions();
        const int object = testtables::AddObject("obj_a", -1);
        testtables::CreateInstance(0, 0, kInstanceId, object, true);
        // Statics are destroyed in reverse order of construction. Being built last, this one runs
        // before the statics that were finished earlier go away.
        static Cleanup cleanup;
    }
};

// ---- method -------------------------------------------------------------------

TEST_F(MethodFunctions, Unbound_SameIndexGivesSameCachedMethod) {
    for (int index : {VX_SCRIPT_INDEX_BASE + 1, g_testBuiltin}) {
        RValue a = Method(g_undefinedRV, Real(index));
        RValue b = Method(g_undefinedRV, Real(index));
        ASSERT_NE(AsRef(a), nullptr) << index;
        EXPECT_EQ(a.pObj, b.pObj) << index;
        EXPECT_FALSE(AsRef(a)->IsBound());
    }
    // The loop above has already cached this script, so asking again must not add an entry.
    const int cached = MethodCacheCount();
    Method(g_undefinedRV, Real(VX_SCRIPT_INDEX_BASE + 1));
    EXPECT_EQ(MethodCacheCount(), cached);
}

TEST_F(MethodFunctions, ScriptMethod_Fields) {
    RValue m = Method(g_undefinedRV, Real(VX_SCRIPT_INDEX_BASE + 1));
    CScriptRef* ref = AsRef(m);
    ASSERT_NE(ref, nullptr);
    EXPECT_STREQ(ref->m_pClass, "method");
    EXPECT_STREQ(ref->m_pName, "kvl_GlobalScript_add");
    EXPECT_EQ(ref->m_pCompiledFunc, &Add);
    EXPECT_EQ(ref->m_pScript, nullptr);  // compiled, not interpreted
    EXPECT_EQ(ref->m_pPrototype, GetMethodPrototype());
    // The method does not get a static struct of its own; it points to the one held by the script.
    EXPECT_EQ(ref->m_pStatic, Script_Data(1)->m_pStatic);
    EXPECT_STREQ(ref->m_pStatic->m_pClass, "kvl_GlobalScript_add");
    EXPECT_FALSE(ref->IsConstructor());

    RValue b = Method(g_undefinedRV, Real(g_testBuiltin));
    EXPECT_EQ(AsRef(b)->m_pNativeFunc, &F_TestNothing);
    // A built-in's method carries its registered argument count as "length", 3 from the set-up.
    EXPECT_EQ(AsRef(b)->FindValue("length")->val, 3);  // the registered count
}

TEST_F(MethodFunctions, BoundToStruct_NewMethodEachTime) {
    VXObjectBase* s = NewStruct();
    RValue a = Method(ObjValue(s), Real(VX_SCRIPT_INDEX_BASE + 2));
    RValue b = Method(ObjValue(s), Real(VX_SCRIPT_INDEX_BASE + 2));
    ASSERT_NE(AsRef(a), nullptr);
    EXPECT_NE(a.pObj, b.pObj);
    EXPECT_EQ(AsRef(a)->m_boundSelf.pObj, s);
    RValue bi = Method(ObjValue(s), Real(g_testBuiltin));
    EXPECT_EQ(AsRef(bi)->m_boundSelf.pObj, s);
    // Asking for the unbound method after a bound one was made must not return the bound object.
    EXPECT_NE(bi.pObj, Method(g_undefinedRV, Real(g_testBuiltin)).pObj);  // the cache holds unbound only
}

TEST_F(MethodFunctions, GivenMethod_ScriptRebuiltBuiltinReturnedAsIs) {
    VXObjectBase* s = NewStruct();
    RValue bound = Method(ObjValue(s), Real(VX_SCRIPT_INDEX_BASE + 2));
    // A script method passed as the function is only a source for the code. The new method takes
    // its binding from the context, here undefined, and not from the method passed in.
    RValue rebuilt = Method(g_undefinedRV, bound);
    ASSERT_NE(AsRef(rebuilt), nullptr);
    EXPECT_NE(rebuilt.pObj, bound.pObj);
    EXPECT_FALSE(AsRef(rebuilt)->IsBound());
    EXPECT_EQ(AsRef(rebuilt)->m_pCompiledFunc, &SelfX);
    EXPECT_NE(rebuilt.pObj, Method(g_undefinedRV, Real(VX_SCRIPT_INDEX_BASE + 2)).pObj);  // never cached

    RValue builtin = Method(g_undefinedRV, Real(g_testBuiltin));
    // A context is given here, yet a built-in's method comes back as the same object, still
    // without a self.
    RValue same = Method(ObjValue(s), builtin);
    EXPECT_EQ(same.pObj, builtin.pObj);
    EXPECT_FALSE(AsRef(same)->IsBound());  // not rebound

    // A struct that is not a method leaves the result undefined.
    RValue notMethod = Method(g_undefinedRV, ObjValue(s));
    EXPECT_EQ(notMethod.kind, uint32_t(VALUE_UNDEFINED));
}

TEST_F(MethodFunctions, Context_IdsAndSpecialTargets) {
    CInstance* inst = CInstance::Find(kInstanceId);
    ASSERT_NE(inst, nullptr);
    RValue byId = Method(Real(kInstanceId), Real(VX_SCRIPT_INDEX_BASE + 2));
    EXPECT_EQ(AsRef(byId)->m_boundSelf.pObj, AsObject(inst));

    VXObjectBase* self = NewStruct();
    // -1 stands for the caller's self, which is why this call passes one.
    RValue bySelf = Method(Real(-1), Real(VX_SCRIPT_INDEX_BASE + 2), AsCInstance(self));
    EXPECT_EQ(AsRef(bySelf)->m_boundSelf.pObj, self);

    // -5 binds to the global object, and -16 further down still makes a method but leaves it
    // unbound.
    RValue byGlobal = Method(Real(-5), Real(VX_SCRIPT_INDEX_BASE + 2));
    EXPECT_EQ(AsRef(byGlobal)->m_boundSelf.pObj, g_pGlobal);

    RValue none = Method(Real(-16), Real(VX_SCRIPT_INDEX_BASE + 2));
    ASSERT_NE(AsRef(none), nullptr);
    EXPECT_FALSE(AsRef(none)->IsBound());

    // A positive id that matches no instance is an error, not an unbound method.
    EXPECT_EQ(ErrorOf([] { Method(Real(100999), Real(VX_SCRIPT_INDEX_BASE + 2)); }),
              "Unable to find instance for id 100999");
}

TEST_F(MethodFunctions, Function_NamingNothing) {
    EXPECT_EQ(Method(g_undefinedRV, Real(-1)).kind, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Method(g_undefinedRV, Real(0x1000000 | 5)).kind, uint32_t(VALUE_UNDEFINED));
    // Here the kind is object and the pointer null, unlike the undefined results above. A caller
    // has to check the pointer and not only the kind.
    RValue nothing = Method(g_undefinedRV, Real(90000));  // no built-in, no script
    EXPECT_EQ(nothing.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(nothing.pObj, nullptr);
    RValue noScript = Method(g_undefinedRV, Real(VX_SCRIPT_INDEX_BASE + 40));
    EXPECT_EQ(noScript.pObj, nullptr);
}

TEST_F(MethodFunctions, Function_ExtensionIndex) {
    RValue ext = Method(g_undefinedRV, Real(VX_EXTENSION_INDEX_BASE + 3));
    ASSERT_NE(AsRef(ext), nullptr);
    // The base is taken off before storing, so the method keeps 3. No native function is set on
    // it.
    EXPECT_EQ(AsRef(ext)->m_extensionIndex, 3);
    EXPECT_EQ(AsRef(ext)->m_pNativeFunc, nullptr);
    EXPECT_EQ(Method(g_undefinedRV, Real(VX_EXTENSION_INDEX_BASE + 3)).pObj, ext.pObj);  // cached
}

TEST_F(MethodFunctions, ArgumentAccessor_MakesMethodsFromIndices) {
    ASSERT_NE(g_ArgumentServices.makeMethod, nullptr);
    RValue m;
    SetUndefined(&m);
    g_ArgumentServices.makeMethod(&m, VX_SCRIPT_INDEX_BASE + 1);
    // The same object as from method itself, so both ways go through one cache.
    EXPECT_EQ(m.pObj, Method(g_undefinedRV, Real(VX_SCRIPT_INDEX_BASE + 1)).pObj);
}

// ---- method_get_index / method_get_self ----------------------------------------

TEST_F(MethodFunctions, GetIndex_OfScriptBuiltinAndNonMethods) {
    RValue result;
    RValue m = Method(g_undefinedRV, Real(VX_SCRIPT_INDEX_BASE + 3));
    SetUndefined(&result);
    F_MethodGetIndex(result, nullptr, nullptr, 1, &m);
    EXPECT_EQ(result.kind, uint32_t(VALUE_REF));
    // The script function answers with a tagged reference, while MethodGetIndex returns the plain
    // number.
    EXPECT_EQ(RefTag(result), kScriptRefTag);
    EXPECT_EQ(result.v32, VX_SCRIPT_INDEX_BASE + 3);
    EXPECT_EQ(MethodGetIndex(&m), VX_SCRIPT_INDEX_BASE + 3);

    RValue b = Method(g_undefinedRV, Real(g_testBuiltin));
    F_MethodGetIndex(result, nullptr, nullptr, 1, &b);
    // A built-in's index carries the script tag as well, so the tag alone does not tell the two
    // apart.
    EXPECT_EQ(RefTag(result), kScriptRefTag);
    EXPECT_EQ(result.v32, g_testBuiltin);

    // A method made straight from a compiled function that no table lists has no index, hence -1.
    RValue loose;
    VXSetScriptRef(&loose, Loose, nullptr);
    EXPECT_EQ(MethodGetIndex(&loose), -1);

    RValue number = Real(3);
    // Cleared first, so that the reference from the call before cannot pass for this answer.
    SetUndefined(&result);
    F_MethodGetIndex(result, nullptr, nullptr, 1, &number);
    EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED));

    EXPECT_EQ(ErrorOf([] {
                  RValue array;
                  SetUndefined(&array);
                  RValue one = Real(1);
                  // Writing element 0 turns the undefined value into an array. An array raises an
                  // error where a plain number gives undefined.
                  SET_RValue(&array, &one, nullptr, 0);
                  RValue result;
                  SetUndefined(&result);
                  F_MethodGetIndex(result, nullptr, nullptr, 1, &array);
              }),
              "unhandled type for JS_IsCallable 2");
}

TEST_F(MethodFunctions, GetSelf_InstanceStructOrUndefined) {
    RValue result;
    RValue byInstance = Method(Real(kInstanceId), Real(VX_SCRIPT_INDEX_BASE + 2));
    SetUndefined(&result);
    F_MethodGetObject(result, nullptr, nullptr, 1, &byInstance);
    // An instance comes back as a reference holding its id, not as an object pointer. A struct has
    // no id and comes back as the object itself.
    EXPECT_EQ(result.kind, uint32_t(VALUE_REF));
    EXPECT_EQ(RefTag(result), kInstanceRefTag);
    EXPECT_EQ(result.v32, kInstanceId);

    VXObjectBase* s = NewStruct();
    RValue byStruct = Method(ObjValue(s), Real(VX_SCRIPT_INDEX_BASE + 2));
    F_MethodGetObject(result, nullptr, nullptr, 1, &byStruct);
    EXPECT_EQ(result.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(result.pObj, s);

    RValue unbound = Method(g_undefinedRV, Real(VX_SCRIPT_INDEX_BASE + 2));
    SetUndefined(&result);
    F_MethodGetObject(result, nullptr, nullptr, 1, &unbound);
    EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED));
}

// ---- method_call ----------------------------------------------------------------

// A script array of the values.
RValue ArrayOf(std::vector<double> values) {
    RValue array;
    SetUndefined(&array);
    // Filled from the last element down, so the first write already gives the array its full
    // length. For an empty list i starts at -1 and the loop does not run.
    for (int i = int(values.size()) - 1; i >= 0; --i) {
        RValue v = Real(values[size_t(i)]);
        SET_RValue(&array, &v, nullptr, i);
    }
    // With no element written the value would still be undefined, so an empty array is allocated
    // by hand.
    if (values.empty()) {
        array.pRefArray = ARRAY_RefAlloc();
        array.kind = VALUE_ARRAY;
    }
    return array;
}

// method_call(digits, array, offset?, count?): the digits script answers
// argc * 1000 + its arguments as digits, so the result shows what was passed.
double CallDigits(std::vector<double> array, std::vector<int> offsetCount, bool withArray = true) {
    RValue args[4];
    args[0] = Method(g_undefinedRV, Real(VX_SCRIPT_INDEX_BASE + 3));
    int argc = 1;
    if (withArray) args[argc++] = ArrayOf(array);
    for (int v : offsetCount) args[argc++] = Real(v);
    RValue result;
    SetUndefined(&result);
    F_MethodCall(result, nullptr, nullptr, argc, args);
    // The array was built for this call and is released here. Without an array, slot 1 was never
    // filled.
    if (withArray) FREE_RValue(&args[1]);
    return result.val;
}

TEST_F(MethodFunctions, Call_SelectionOfArguments) {
    const std::vector<double> abc = {1, 2, 3};
    // The digits stand in the hundreds, tens and ones: offset 1 passes 2 and 3, giving 2000 + 200
    // + 30 = 2230. A negative offset counts from the end and stops at the first element. A
    // negative count walks backwards, so offset -1 with count -2 passes 3, 2 and gives 2320.
    // Offset 5 passes nothing forwards, but with count -1 it starts at the last element and gives
    // 1300. Count 99 ends with the array.
    struct Case {
        std::vector<int> offsetCount;
        double expected;
    } cases[] = {
        {{}, 3123},       {{1}, 2230},       {{-1, -2}, 2320}, {{5}, 0},        {{5, -1}, 1300}, {{0, 2}, 2120},
        {{-10, 2}, 2120}, {{-10, -1}, 1100}, {{1, 0}, 0},      {{0, 99}, 3123}, {{2, -5}, 3321}, {{-2}, 2230},
    };
    for (const Case& c : cases) {
        std::string label;
        for (int v : c.offsetCount) label += std::to_string(v) + " ";
        EXPECT_EQ(CallDigits(abc, c.offsetCount), c.expected) << label;
    }
    EXPECT_EQ(CallDigits({}, {}, false), 0);  // only the method: nothing passed
    EXPECT_EQ(CallDigits({}, {0, -1}), 0);    // backwards on an empty array
}

TEST_F(MethodFunctions, Call_Errors) {
    EXPECT_EQ(ErrorOf([] {
                  RValue result;
                  SetUndefined(&result);
                  // The argument pointer is null as well, so the count has to be checked before
                  // anything is read.
                  F_MethodCall(result, nullptr, nullptr, 0, nullptr);
              }),
              "method_call : wrong number of arguments");
    EXPECT_EQ(ErrorOf([] {
                  RValue args[2] = {Method(g_undefinedRV, Real(VX_SCRIPT_INDEX_BASE + 3)), Real(4)};
                  RValue result;
                  SetUndefined(&result);
                  F_MethodCall(result, nullptr, nullptr, 2, args);
              }),
              "method_call : argument 1 must be an array");
}

TEST_F(MethodFunctions, Call_BoundMethodRunsWithItsSelf) {
    VXObjectBase* s = NewStruct();
    s->Add("x", 41.0, 7);
    RValue args[1] = {Method(ObjValue(s), Real(VX_SCRIPT_INDEX_BASE + 2))};
    RValue result;
    SetUndefined(&result);
    // The call itself passes no self, so 41 can come only from the struct the method is bound to.
    F_MethodCall(result, nullptr, nullptr, 1, args);
    EXPECT_EQ(result.val, 41);
}

// A compiled function that grows the array it was called over before it
// reads its arguments.
RValue g_growArray;
VXRValue& GrowThenRead(CInstance*, CInstance*, VXRValue& result, int argc, VXRValue** args) {
    RValue v = Real(0);
    // Writes indices 3 to 5002, enough to make the array's storage move. The argument pointers
    // must still lead to 7 and 8 afterwards.
    for (int i = 0; i < 5000; ++i) SET_RValue(&g_growArray, &v, nullptr, 3 + i);
    result = VXRValue(argc > 1 ? args[0]->val * 10 + args[1]->val : -1);
    return result;
}

TEST_F(MethodFunctions, Call_CalleeMayGrowTheArray) {
    g_growArray = ArrayOf({7, 8, 9});
    RValue args[2];
    VXSetScriptRef(&args[0], GrowThenRead, nullptr);
    // Passes the array that the callee will grow, so the arguments are drawn from storage that
    // changes during the call.
    args[1] = g_growArray;
    RValue result;
    SetUndefined(&result);
    F_MethodCall(result, nullptr, nullptr, 2, args);
    // 7 * 10 + 8 = 78, read after the growth; the length is then 3 + 5000.
    EXPECT_EQ(result.val, 78);
    EXPECT_EQ(g_growArray.pRefArray->length, 5003);
    FREE_RValue(&g_growArray);
}

// ---- constructors ----------------------------------------------------------------

TEST_F(MethodFunctions, Constructor_NewAcceptsAndSharesStatic) {
    RValue ctor = Method(g_undefinedRV, Real(VX_SCRIPT_INDEX_BASE + 0));
    ASSERT_NE(AsRef(ctor), nullptr);
    EXPECT_TRUE(AsRef(ctor)->IsConstructor());

    // The constructor comes first and its own arguments follow, so 5 ends up in x.
    RValue args[2] = {ctor, Real(5)};
    RValue a, b;
    SetUndefined(&a);
    SetUndefined(&b);
    F_JSNewKVLObject(a, nullptr, nullptr, 2, args);
    args[1] = Real(6);
    F_JSNewKVLObject(b, nullptr, nullptr, 2, args);
    ASSERT_EQ(a.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(a.pObj->FindValue("x")->val, 5);
    EXPECT_EQ(b.pObj->FindValue("x")->val, 6);
    EXPECT_STREQ(a.pObj->m_pClass, "Vec");
    VXObjectBase* st = VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE + 0);
    EXPECT_EQ(a.pObj->m_pPrototype, st);
    // Both objects have the constructor's one static struct as their prototype, the same struct
    // the method refers to.
    EXPECT_EQ(b.pObj->m_pPrototype, st);
    EXPECT_EQ(AsRef(ctor)->m_pStatic, st);

    EXPECT_EQ(ErrorOf([] {
                  // Script 1 is an ordinary function, which new has to refuse.
                  RValue args[1] = {Method(g_undefinedRV, Real(VX_SCRIPT_INDEX_BASE + 1))};
                  RValue r;
                  SetUndefined(&r);
                  F_JSNewKVLObject(r, nullptr, nullptr, 1, args);
              }),
              "target function for 'new' must be a constructor");
}

TEST_F(MethodFunctions, DirectCallForm_ReturnsFirstValue) {
    VXRValue a(1.0), b(2.0);
    // Compares addresses: the form returns a reference to its first argument, not a copy and not a
    // new method.
    EXPECT_EQ(&VXKVL_method(nullptr, a, b), &a);
}

TEST_F(MethodFunctions, Registered_InOrderWithCounts) {
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("method", &index));
    EXPECT_EQ(the_functions[index].f_argnumb, 2);
    // The four rows have to follow one another directly, since each is found by its distance from
    // "method".
    EXPECT_STREQ(the_functions[index + 1].f_name, "method_get_index");
    EXPECT_STREQ(the_functions[index + 2].f_name, "method_get_self");
    EXPECT_STREQ(the_functions[index + 3].f_name, "method_call");
    // method_call is registered with -1, not a fixed count; the tests above pass it from none to
    // four arguments.
    EXPECT_EQ(the_functions[index + 3].f_argnumb, -1);
}

}  // namespace
