// Variable built-ins and the deep copy (variable_clone).
#include "runtime/stdlib/variable_functions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/run/runtime_services.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/deep_copy.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value_cells.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/rvalue_test_support.h"

namespace {

using rvtest::NewStruct;
using rvtest::ObjValue;
using rvtest::Real;

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Calls a built-in with the given arguments; the result is owned by the caller.
RValue Call(Builtin f, std::initializer_list<RValue> args) {
    // The fixed array holds at most four arguments, so enlarge it before passing a longer list;
    // the tests here pass up to three.
    RValue a[4];
    int n = 0;
    for (const RValue& v : args) a[n++] = v;
    RValue result{};
    // Starting as undefined lets a test see when a built-in leaves its result untouched.
    result.kind = VALUE_UNDEFINED;
    // Self and other are null, so the target must be given as an argument.
    f(result, nullptr, nullptr, n, a);
    return result;
}

std::string ErrorText(Builtin f, std::initializer_list<RValue> args) {
    // A raised error leaves the lambda before the release, so a result is freed only when the call
    // came to its end.
    return kvtest::ErrorOf([&] {
        RValue r = Call(f, args);
        FREE_RValue(&r);
    });
}

// Fixture for the variable built-ins, which are called directly as C++ functions and not by name.
// The game is loaded once for the whole suite, so its tables and the global object are shared: a
// global set in one test is still there in the next. Only the service hooks are renewed for each
// test.
class VariableFunctions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The variable tables and the slot names of a game, and the global
        // object the load's link steps make.
        ASSERT_TRUE(kvtest::LoadLinkedGame());
    }
    static void TearDownTestSuite() { kvtest::UnloadGame(); }
    void SetUp() override {
        // The table is emptied before it is wired, so that a hook changed by an earlier test
        // cannot survive if the wiring does not set it.
        g_ObjectModelServices = SVXObjectModelServices{};
        InstallRuntimeServices();  // the runtime's own wiring of the hooks
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Struct variables by name and slot
// ---------------------------------------------------------------------------

TEST_F(VariableFunctions, StructSetGetExistsRemove) {
    VXObjectBase* s = NewStruct();
    VXRValue name("points"), missing("not_there_at_all");
    Call(F_VariableInstanceSet, {ObjValue(s), name, Real(12)});
    RValue got = Call(F_VariableInstanceGet, {ObjValue(s), name});
    EXPECT_EQ(got.kind, VALUE_REAL);
    EXPECT_EQ(got.val, 12);
    EXPECT_EQ(s->FindValue("points")->flags, 7u);  // an ordinary member
    EXPECT_EQ(Call(F_VariableInstanceExists, {ObjValue(s), name}).val, 1.0);
    EXPECT_EQ(Call(F_VariableInstanceExists, {ObjValue(s), missing}).val, 0.0);
    EXPECT_EQ(Call(F_VariableInstanceGet, {ObjValue(s), missing}).kind, VALUE_UNDEFINED);

    // By slot number.
    RValue hash = Call(F_VariableGetHash, {name});
    // Slot numbers of names start at 100000. Name and slot lead to the same member: 13 is written
    // by slot and read back by name.
    EXPECT_GE(hash.val, 100000);
    EXPECT_EQ(Call(F_VariableInstanceGetFromHash, {ObjValue(s), hash}).val, 12);
    Call(F_VariableInstanceSetFromHash, {ObjValue(s), hash, Real(13)});
    EXPECT_EQ(Call(F_VariableInstanceGet, {ObjValue(s), name}).val, 13);
    // -1 is what variable_get_hash answers for a refused name. Passing it on must give "does not
    // exist" and no error.
    EXPECT_EQ(Call(F_VariableInstanceExistsFromHash, {ObjValue(s), Real(-1)}).val, 0.0);

    // Members found through the prototype chain exist and read.
    VXObjectBase* child = NewStruct();
    // The child has no members of its own, so both answers come from s, including the 13 written
    // last.
    child->m_pPrototype = s;
    EXPECT_EQ(Call(F_VariableInstanceExists, {ObjValue(child), name}).val, 1.0);
    EXPECT_EQ(Call(F_VariableInstanceGet, {ObjValue(child), name}).val, 13);

    Call(F_VariableInstanceRemove, {ObjValue(s), name});
    EXPECT_EQ(s->FindValue("points"), nullptr);
    EXPECT_EQ(Call(F_VariableInstanceExists, {ObjValue(s), name}).val, 0.0);
    Call(F_VariableInstanceRemove, {ObjValue(s), name});  // absent: no error
}

TEST_F(VariableFunctions, SetPreAndPost) {
    VXObjectBase* s = NewStruct();
    VXRValue name("counter");
    Call(F_VariableInstanceSet, {ObjValue(s), name, Real(1)});
    // The post form returns the value from before the write and the pre form the new one. With
    // counter at 1, writing 2 returns 1; writing 3 then returns 3.
    RValue post = Call(F_VariableInstanceSetPost, {ObjValue(s), name, Real(2)});
    EXPECT_EQ(post.val, 1);
    RValue pre = Call(F_VariableInstanceSetPre, {ObjValue(s), name, Real(3)});
    EXPECT_EQ(pre.val, 3);
    EXPECT_EQ(s->FindValue("counter")->val, 3);
}

TEST_F(VariableFunctions, SetRefusesEmptyAndInternalNames) {
    VXObjectBase* s = NewStruct();
    VXRValue empty(""), internal("@@secret");
    // The same refusal has two texts: the plain set puts its function name in front, the pre form
    // does not.
    EXPECT_EQ(ErrorText(F_VariableInstanceSet, {ObjValue(s), empty, Real(1)}),
              "variable_struct_set: illegal to use empty names");
    EXPECT_EQ(ErrorText(F_VariableInstanceSetPre, {ObjValue(s), empty, Real(1)}), "illegal to use empty names");
    EXPECT_EQ(ErrorText(F_VariableInstanceSet, {ObjValue(s), internal, Real(1)}),
              "illegal to use internal names (names that start with @@)");
    // The refusal comes before the write, so no member may be left behind.
    EXPECT_EQ(s->FindValue("@@secret"), nullptr);
    VXRValue dispose("@@Dispose@@");
    // Asking for the slot of an internal name raises nothing; -1 marks it as refused.
    EXPECT_EQ(Call(F_VariableGetHash, {dispose}).val, -1);
}

TEST_F(VariableFunctions, NamesAndCount) {
    VXObjectBase* s = NewStruct();
    s->Add("alpha", 1.0, 7);
    s->Add("beta", 2.0, 7);
    // Four members are added but only two may be listed. The entry in the static slot is internal,
    // and a member holding an unset value counts as absent, both for the names and for the count.
    s->Add(g_staticSlotIndex, 3.0, 7);
    RValue unset{};
    unset.kind = VALUE_UNSET;
    s->Add("gamma", unset, 7);
    RValue names = Call(F_VariableInstanceGetNames, {ObjValue(s)});
    ASSERT_EQ(names.kind, VALUE_ARRAY);
    // Collected in a set because the order of the names is not part of what is tested.
    std::set<std::string> got;
    for (int i = 0; i < names.pRefArray->length; ++i) got.insert(RValueText(&names.pRefArray->m_Array[i]));
    EXPECT_EQ(got, (std::set<std::string>{"alpha", "beta"}));
    EXPECT_EQ(Call(F_VariableInstanceNamesCount, {ObjValue(s)}).val, 2);

    // An id with no instance: no target.
    EXPECT_EQ(Call(F_VariableInstanceNamesCount, {Real(100123)}).val, -1);
    // The count answers -1 when there is no target, but the list of names is an empty array, so
    // its length can still be read.
    RValue none = Call(F_VariableInstanceGetNames, {Real(100123)});
    EXPECT_EQ(none.pRefArray->length, 0);
}

TEST_F(VariableFunctions, Foreach_VisitsEveryMember) {
    // The callback is a lambda without captures, passed as a plain function, so it can report only
    // through static variables. They outlive the test and are therefore cleared first.
    static std::set<std::string> seen;
    static double sum;
    seen.clear();
    sum = 0;
    VXObjectBase* s = NewStruct();
    s->Add("a", 1.0, 7);
    s->Add("b", 2.0, 7);
    // The callback gets the name of the member and then its value. The values 1 and 2 must add up
    // to 3, which also shows that no member is visited twice.
    CScriptRef* m = JS_SetupFunction(
        [](RValue&, CInstance*, CInstance*, int argc, RValue* args) {
            ASSERT_EQ(argc, 2);
            seen.insert(RValueText(&args[0]));
            sum += args[1].val;
        },
        2, false);
    Call(F_VariableInstanceForeach, {ObjValue(s), ObjValue(m)});
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(ErrorText(F_VariableInstanceForeach, {Real(1), ObjValue(m)}),
              "struct_foreach :: argument 0 should be of type struct");
}

TEST_F(VariableFunctions, Globals) {
    VXRValue name("g_test_value");
    // The name must not be used by another test of this suite, because the global object is shared
    // and this check needs it to be absent.
    EXPECT_EQ(Call(F_VariableGlobalExists, {name}).val, 0.0);
    Call(F_VariableGlobalSet, {name, Real(8)});
    EXPECT_EQ(Call(F_VariableGlobalExists, {name}).val, 1.0);
    EXPECT_EQ(Call(F_VariableGlobalGet, {name}).val, 8);
}

// ---------------------------------------------------------------------------
// Statics
// ---------------------------------------------------------------------------

TEST_F(VariableFunctions, StaticSetAndGet) {
    VXObjectBase* a = NewStruct();
    VXObjectBase* st = NewStruct();
    // The static struct is stored as the prototype, which is why the cycle checks below concern
    // the prototype chain.
    Call(F_StaticSet, {ObjValue(a), ObjValue(st)});
    EXPECT_EQ(a->m_pPrototype, st);
    EXPECT_EQ(Call(F_StaticGet, {ObjValue(a)}).pObj, st);
    // A loop through the chain (or the struct itself) is refused and changes nothing.
    EXPECT_EQ(ErrorText(F_StaticSet, {ObjValue(st), ObjValue(a)}),
              "static_set :: infinite loop detected, unable to set");
    EXPECT_EQ(ErrorText(F_StaticSet, {ObjValue(a), ObjValue(a)}),
              "static_set :: infinite loop detected, unable to set");
    EXPECT_EQ(a->m_pPrototype, st);
    EXPECT_NE(st->m_pPrototype, a);
    // A method answers its own static struct.
    CScriptRef* m = JS_SetupFunction(nullptr, 0, false);
    // For a method the answer is taken from m_pStatic, not from the prototype as for a struct.
    m->m_pStatic = st;
    EXPECT_EQ(Call(F_StaticGet, {ObjValue(m)}).pObj, st);
}

// ---------------------------------------------------------------------------
// Deep copy
// ---------------------------------------------------------------------------

TEST_F(VariableFunctions, Clone_DepthDecidesWhatIsShared) {
    // Three levels, top, mid and leaf, so that each depth cuts the copy at a different link.
    VXObjectBase* leaf = NewStruct();
    leaf->Add("v", 1.0, 7);
    VXObjectBase* mid = NewStruct();
    mid->Add("leaf", leaf, 7);
    VXObjectBase* top = NewStruct();
    top->Add("mid", mid, 7);
    top->Add("n", 5.0, 7);

    RValue shallow = Call(F_VariableClone, {ObjValue(top), Real(0)});
    ASSERT_EQ(shallow.kind, VALUE_OBJECT);
    EXPECT_NE(shallow.pObj, top);
    EXPECT_EQ(shallow.pObj->FindValue("mid")->pObj, mid);  // members shared at depth 0
    EXPECT_EQ(shallow.pObj->FindValue("n")->val, 5);

    // Depth 1 copies mid as well, but the copy of mid still points to the original leaf.
    RValue one = Call(F_VariableClone, {ObjValue(top), Real(1)});
    VXObjectBase* midCopy = one.pObj->FindValue("mid")->pObj;
    EXPECT_NE(midCopy, mid);
    EXPECT_EQ(midCopy->FindValue("leaf")->pObj, leaf);

    // Without a depth argument the copy goes all the way down, so leaf is new too.
    RValue deep = Call(F_VariableClone, {ObjValue(top)});
    VXObjectBase* leafCopy = deep.pObj->FindValue("mid")->pObj->FindValue("leaf")->pObj;
    EXPECT_NE(leafCopy, leaf);
    EXPECT_EQ(leafCopy->FindValue("v")->val, 1);
    // The prototype is not cloned: the copy points to the same one as the source.
    EXPECT_EQ(deep.pObj->m_pPrototype, top->m_pPrototype);
    EXPECT_STREQ(deep.pObj->m_pClass, top->m_pClass);

    // Negative depths count as 0.
    RValue neg = Call(F_VariableClone, {ObjValue(top), Real(-4)});
    EXPECT_EQ(neg.pObj->FindValue("mid")->pObj, mid);
}

TEST_F(VariableFunctions, Clone_StructHoldingItself) {
    VXObjectBase* s = NewStruct();
    s->Add("m", s, 7);
    RValue s1 = Call(F_VariableClone, {ObjValue(s)});
    ASSERT_EQ(s1.kind, VALUE_OBJECT);
    // The returned struct is not the one its member leads to. Three different structs are
    // involved: the source s, the returned s1, and s2 held in s1.m. The cycle closes only at s2,
    // whose m is s2 itself, so code that walks a clone must not expect s1.m to be s1.
    VXObjectBase* s2 = s1.pObj->FindValue("m")->pObj;
    EXPECT_NE(s1.pObj, s);
    EXPECT_NE(s2, s);
    EXPECT_NE(s2, s1.pObj);
    EXPECT_EQ(s2->FindValue("m")->pObj, s2);
}

TEST_F(VariableFunctions, Clone_CyclesThroughArraysAndStructsEnd) {
    // a = [ s ], s.arr = a, s.self = s
    VXObjectBase* s = NewStruct();
    RValue arr{};
    RValue sv = ObjValue(s);
    // Writing to index 0 of an empty value turns it into an array with s as its only element.
    SET_RValue(&arr, &sv, nullptr, 0);
    s->Add("arr", arr, 7);
    s->Add("self", s, 7);
    RValue copy = Call(F_VariableClone, {arr});
    ASSERT_EQ(copy.kind, VALUE_ARRAY);
    EXPECT_NE(copy.pRefArray, arr.pRefArray);
    RValue* element = &copy.pRefArray->m_Array[0];
    ASSERT_EQ(element->kind, VALUE_OBJECT);
    EXPECT_NE(element->pObj, s);
    // The copy holds no reference back into the source.
    VXObjectBase* sc = element->pObj;
    // Checks only that nothing leads back to the source. Which of the copies closes the cycle is
    // left open here.
    EXPECT_NE(sc->FindValue("self")->pObj, s);
    EXPECT_NE(sc->FindValue("arr")->pRefArray, arr.pRefArray);
    FREE_RValue(&arr);
}

TEST_F(VariableFunctions, Clone_RebindsMethodsBoundToTheSource) {
    VXObjectBase* s = NewStruct();
    CScriptRef* m = JS_SetupFunction(nullptr, 0, false);
    // Binding the method to the struct that holds it is what makes the clone rebind it.
    m->SetBoundSelf(s);
    s->Add("fn", static_cast<VXObjectBase*>(m), 7);

    RValue copy = Call(F_VariableClone, {ObjValue(s)});
    // A deep clone copies the method and binds the copy to the new struct, so that it works on the
    // clone and not on s.
    auto* mc = static_cast<CScriptRef*>(copy.pObj->FindValue("fn")->pObj);
    EXPECT_NE(mc, m);
    EXPECT_EQ(mc->m_boundSelf.pObj, copy.pObj);
    EXPECT_EQ(m->m_boundSelf.pObj, s);  // the source's method is untouched

    // At depth 0 the method object is shared. It cannot be rebound without changing the source, so
    // it still names s as its self.
    RValue flat = Call(F_VariableClone, {ObjValue(s), Real(0)});
    auto* shared = static_cast<CScriptRef*>(flat.pObj->FindValue("fn")->pObj);
    EXPECT_EQ(shared, m);
    EXPECT_EQ(shared->m_boundSelf.pObj, s);
}

TEST_F(VariableFunctions, Clone_ValuesAndErrors) {
    VXRValue text("hello");
    RValue t = Call(F_VariableClone, {text});
    EXPECT_STREQ(RValueText(&t), "hello");
    FREE_RValue(&t);
    RValue nul{};
    // A null member must stay null in the copy and not become undefined.
    nul.kind = VALUE_NULL;
    VXObjectBase* s = NewStruct();
    s->Add("nothing", nul, 7);
    RValue c = Call(F_VariableClone, {ObjValue(s)});
    EXPECT_EQ(c.pObj->FindValue("nothing")->kind, VALUE_NULL);

    RValue unset{};
    unset.kind = VALUE_UNSET;
    EXPECT_EQ(ErrorText(F_VariableClone, {unset}), "variable_clone :: argument is unset");
    RValue staticStruct{};
    VXSetInstance(&staticStruct);
    // The object kind is set by hand, since the clone must refuse an object of this kind with its
    // own message.
    staticStruct.pObj->m_kind = OBJECT_KIND_OBJECT;
    EXPECT_EQ(ErrorText(F_VariableClone, {staticStruct}), "variable_clone(): Unable to clone a static structure");
    // The map is global and holds the pairs of the clone in progress. Entries left over from a
    // failed call could be met by the next one.
    EXPECT_EQ(g_recursiveReferenceMap, nullptr);  // emptied also after an error
}

TEST_F(VariableFunctions, InstanceCopyAllVariables_ReplacesAndRebinds) {
    VXObjectBase* src = NewStruct();
    VXObjectBase* dst = NewStruct();
    // x is in both structs, y only in the target and fn only in the source. So x changes from 9 to
    // 1, y keeps its 2, and fn arrives bound to dst instead of src.
    src->Add("x", 1.0, 7);
    dst->Add("x", 9.0, 7);
    dst->Add("y", 2.0, 7);
    CScriptRef* m = JS_SetupFunction(nullptr, 0, false);
    m->SetBoundSelf(src);
    src->Add("fn", static_cast<VXObjectBase*>(m), 7);
    InstanceCopyAllVariables(dst, src, 1, GetRValue);
    EXPECT_EQ(dst->FindValue("x")->val, 1);
    EXPECT_EQ(dst->FindValue("y")->val, 2);
    auto* copied = static_cast<CScriptRef*>(dst->FindValue("fn")->pObj);
    EXPECT_EQ(copied->m_boundSelf.pObj, dst);
}

TEST_F(VariableFunctions, Registered_InOrder) {
    // The table may already hold functions, so the new entries are counted from here. Adding a
    // variable built-in changes the 31, and one registered at either end also changes the names
    // checked below.
    const int before = the_numb;
    InitVariableFunctions();
    ASSERT_EQ(the_numb - before, 31);
    EXPECT_STREQ(the_functions[before].f_name, "variable_global_exists");
    EXPECT_STREQ(the_functions[the_numb - 1].f_name, "static_set");
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("variable_clone", &index));
    // -1 stands for a variable number of arguments, as the depth of variable_clone may be left
    // out.
    EXPECT_EQ(the_functions[index].f_argnumb, -1);
}
