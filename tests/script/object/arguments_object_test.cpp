// Arguments objects, "Array" objects and array literals.
#include "runtime/script/object/arguments_object.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/loaded_game.h"
#include "tests/support/rvalue_test_support.h"

namespace {

using rvtest::ObjValue;
using rvtest::Real;

void Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

// A method whose "length" (declared argument count) is n.
CScriptRef* MethodOfLength(int n) { return JS_SetupFunction(Nothing, n, false); }

// The object's property as scripts read it (own reference; released here).
RValue Get(VXObjectBase* obj, const char* name) {
    RValue out;
    SetUndefined(&out);
    F_JS_Object_Get(obj, &out, name);
    RValue copy = out;
    FREE_RValue(&out);  // the tests look only at numbers, kinds and objects
    return copy;
}

class ArgumentsObject : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kvtest::LoadGame());  // the variable tables and the slot names of a game
    }
    static void TearDownTestSuite() { kvtest::UnloadGame(); }
};

TEST_F(ArgumentsObject, TwoArgumentsOfFour_LengthTwoMissingUndefined) {
    CScriptRef* method = MethodOfLength(4);
    RValue args[2] = {Real(10), Real(20)};
    RValue out{};
    CreateArgumentsObject(&out, method, 2, args, false);
    VXObjectBase* a = out.pObj;
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->m_pClass, "Arguments");
    EXPECT_EQ(a->m_getOwnProperty, &JS_Argument_Get);

    EXPECT_EQ(Get(a, "length").val, 2);
    EXPECT_EQ(a->FindValue("length")->flags, uint32_t(RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE));
    EXPECT_EQ(Get(a, "0").val, 10);
    EXPECT_EQ(Get(a, "1").val, 20);
    EXPECT_EQ(Get(a, "2").kind, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Get(a, "3").kind, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Get(a, "4").kind, uint32_t(VALUE_UNSET));  // beyond the storage: no such property

    const RValue* storage = a->InternalReadVXVar(ARGUMENTS_STORAGE_SLOT);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->pObj->m_numVars, 4u);
    EXPECT_EQ(storage->pObj->InternalReadVXVar(0)->flags, uint32_t(PROPERTY_ATTRS_ALL));

    RValue callee = Get(a, "callee");
    EXPECT_EQ(callee.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(callee.pObj, method);
}

TEST_F(ArgumentsObject, MoreArgumentsThanDeclared_AllKept) {
    RValue args[3] = {Real(1), Real(2), Real(3)};
    RValue out{};
    CreateArgumentsObject(&out, MethodOfLength(1), 3, args, true);
    EXPECT_EQ(Get(out.pObj, "2").val, 3);
    EXPECT_EQ(Get(out.pObj, "callee").kind, uint32_t(VALUE_UNSET));  // left out
}

TEST_F(ArgumentsObject, EmptyName_ReadsElementZero) {
    RValue args[1] = {Real(7)};
    RValue out{};
    CreateArgumentsObject(&out, MethodOfLength(0), 1, args, false);
    RValue view;
    JS_Argument_Get(out.pObj, &view, "");
    EXPECT_EQ(view.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(view.val, 7);
}

TEST_F(ArgumentsObject, StringArgument_HeldByReference) {
    RValue text{};
    VXSetString(&text, "hello");
    const int before = text.pRefString->refCount();
    RValue out{};
    CreateArgumentsObject(&out, nullptr, 1, &text, false);
    EXPECT_EQ(text.pRefString->refCount(), before + 1);
    RValue view;
    JS_Argument_Get(out.pObj, &view, "0");
    EXPECT_STREQ(RValueText(&view), "hello");
    EXPECT_EQ(text.pRefString->refCount(), before + 1);  // a read is a view
    FREE_RValue(&text);
}

TEST_F(ArgumentsObject, Put_ElementReplacesAndNameDefinesWritableMember) {
    RValue args[2] = {Real(1), Real(2)};
    RValue out{};
    CreateArgumentsObject(&out, MethodOfLength(2), 2, args, false);
    VXObjectBase* a = out.pObj;
    RValue v = Real(99);
    JS_Argument_Put(a, &v, "1");
    EXPECT_EQ(Get(a, "1").val, 99);
    EXPECT_EQ(Get(a, "0").val, 1);

    RValue x1 = Real(5), x2 = Real(6);
    JS_Argument_Put(a, &x1, "x");
    EXPECT_EQ(Get(a, "x").val, 5);
    EXPECT_EQ(a->FindValue("x")->flags, uint32_t(PROPERTY_ATTRS_ALL));
    JS_Argument_Put(a, &x2, "x");  // a second write is not lost
    EXPECT_EQ(Get(a, "x").val, 6);

    // Through the object model's write.
    RValue y = Real(8);
    JS_Object_Put(a, &y, "0", false);
    EXPECT_EQ(Get(a, "0").val, 8);
}

// ---- "Array" objects --------------------------------------------------------

// An "Array" object with `count` elements 0, 10, 20 ...
VXObjectBase* NewArrayObject(int count) {
    RValue v{};
    JS_StandardBuiltInObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = v.pObj;
    obj->m_pClass = "Array";
    obj->m_getOwnProperty = JS_Array_GetOwnProperty;
    obj->m_defineOwnProperty = JS_Array_DefineOwnProperty;
    VXObjectBase* storage = VXObjectBase::Alloc(count, int(VALUE_UNDEFINED), OBJECT_KIND_STRUCT);
    for (int i = 0; i < count; ++i) storage->Add(i, double(i * 10), 7);
    obj->Add(ARGUMENTS_STORAGE_SLOT, storage, 0);
    return obj;
}

TEST_F(ArgumentsObject, ArrayGet_ByNumberWithinCount) {
    VXObjectBase* arr = NewArrayObject(3);
    RValue obj = ObjValue(arr);
    struct Case {
        RValue index;
        uint32_t kind;
        double value;
    } cases[] = {
        {Real(1), VALUE_REAL, 10},     {Real(2.9), VALUE_REAL, 20},         {Real(-1), VALUE_UNDEFINED, 0},
        {Real(3), VALUE_UNDEFINED, 0}, {g_undefinedRV, VALUE_UNDEFINED, 0},
    };
    for (const Case& c : cases) {
        RValue out = Real(-5);
        RValue index = c.index;
        JSArrayGet(&obj, &index, &out);
        EXPECT_EQ(out.kind, c.kind) << c.index.val;
        if (c.kind == VALUE_REAL) {
            EXPECT_EQ(out.val, c.value);
        }
    }
    RValue view;
    JS_Array_GetOwnProperty(arr, &view, "2");
    EXPECT_EQ(view.val, 20);
    JS_Array_GetOwnProperty(arr, &view, "7");
    EXPECT_EQ(view.kind, uint32_t(VALUE_UNDEFINED));
}

TEST_F(ArgumentsObject, ArrayPut_AcceptsWholeIndexAndKeepsNothing) {
    VXObjectBase* arr = NewArrayObject(2);
    RValue obj = ObjValue(arr);
    RValue value = Real(123);
    RValue whole = Real(1), fraction = Real(1.5), negative = Real(-1);
    EXPECT_TRUE(JSArrayPut(&obj, &whole, &value));
    EXPECT_FALSE(JSArrayPut(&obj, &fraction, &value));
    EXPECT_FALSE(JSArrayPut(&obj, &negative, &value));
    EXPECT_EQ(Get(arr, "1").val, 10);  // unchanged
    EXPECT_EQ(JS_Array_DefineOwnProperty(arr, "0", &value, false), 1);
    EXPECT_EQ(Get(arr, "0").val, 0);
    JS_Array_Put(arr, &value, "name");  // other names are ordinary members
    EXPECT_EQ(Get(arr, "name").val, 123);

    RValue notObject = Real(3);
    EXPECT_FALSE(JSArrayPut(&notObject, &whole, &value));
}

TEST_F(ArgumentsObject, ArrayGetPut_OtherObjectsByName) {
    RValue v{};
    JS_StandardBuiltInObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    RValue name{};
    VXSetString(&name, "k");
    RValue value = Real(4);
    EXPECT_TRUE(JSArrayPut(&v, &name, &value));
    RValue out = Real(0);
    JSArrayGet(&v, &name, &out);
    EXPECT_EQ(out.val, 4);
    FREE_RValue(&name);
}

TEST_F(ArgumentsObject, ArrayBuiltins_IsArrayLengthSetLength) {
    VXObjectBase* arr = NewArrayObject(3);
    RValue result{};
    RValue arg = ObjValue(arr);
    F_JS_Array_isArray(result, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(result.kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(result.val, 1.0);
    RValue plain = Real(1);
    F_JS_Array_isArray(result, nullptr, nullptr, 1, &plain);
    EXPECT_EQ(result.val, 0.0);
    F_JS_Array_isArray(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.val, 0.0);

    F_JS_Array_getLength(result, AsCInstance(arr), nullptr, 0, nullptr);
    EXPECT_EQ(result.val, 3);

    RValue one = Real(1);
    F_JS_Array_setLength(result, AsCInstance(arr), nullptr, 1, &one);
    F_JS_Array_getLength(result, AsCInstance(arr), nullptr, 0, nullptr);
    EXPECT_EQ(result.val, 1);
    EXPECT_EQ(Get(arr, "1").kind, uint32_t(VALUE_UNDEFINED));  // out of range now

    RValue five = Real(5);
    F_JS_Array_setLength(result, AsCInstance(arr), nullptr, 1, &five);
    F_JS_Array_getLength(result, AsCInstance(arr), nullptr, 0, nullptr);
    EXPECT_EQ(result.val, 5);
    EXPECT_EQ(Get(arr, "0").val, 0);
    EXPECT_EQ(Get(arr, "4").kind, uint32_t(VALUE_UNDEFINED));

    RValue s{};
    JS_StandardBuiltInObjectConstructor(s, nullptr, nullptr, 0, nullptr);
    F_JS_Array_getLength(result, AsCInstance(s.pObj), nullptr, 0, nullptr);
    EXPECT_EQ(result.val, 0);
}

// ---- array literals ---------------------------------------------------------

TEST_F(ArgumentsObject, NewKVLArray_ElementsInOrder) {
    RValue args[3] = {Real(1), Real(2), {}};
    VXSetString(&args[2], "three");
    RValue result{};
    SetUndefined(&result);
    F_NewKVLArray(result, nullptr, nullptr, 3, args);
    ASSERT_EQ(result.kind, uint32_t(VALUE_ARRAY));
    RefDynamicArrayOfRValue* a = result.pRefArray;
    ASSERT_EQ(a->length, 3);
    EXPECT_EQ(a->capacity, 3);  // sized once, from the last element
    EXPECT_EQ(a->m_Array[0].val, 1);
    EXPECT_EQ(a->m_Array[1].val, 2);
    EXPECT_STREQ(RValueText(&a->m_Array[2]), "three");
    EXPECT_EQ(a->m_refCount, 2);  // one more reference for the literal
    FREE_RValue(&args[2]);
    FREE_RValue(&result);

    F_NewKVLArray(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.kind, uint32_t(VALUE_ARRAY));
    EXPECT_EQ(result.pRefArray->length, 0);
    FREE_RValue(&result);
}

TEST_F(ArgumentsObject, CreateConstantArray_ElementsInOrderOwnerRestored) {
    g_CurrentArrayOwner = 77;
    VXRValue a(1.0), b("two"), c(3.0);
    VXRValue out;
    VXRValue& same = VXKVL_CreateConstantArray(out, nullptr, 3, &a, &b, &c);
    EXPECT_EQ(&same, &out);
    EXPECT_EQ(g_CurrentArrayOwner, 77);
    ASSERT_EQ(out.kind, uint32_t(VALUE_ARRAY));
    ASSERT_EQ(out.pRefArray->length, 3);
    EXPECT_EQ(out.pRefArray->m_refCount, 1);
    EXPECT_EQ(out.pRefArray->m_Array[0].val, 1);
    EXPECT_STREQ(RValueText(&out.pRefArray->m_Array[1]), "two");
    EXPECT_EQ(out.pRefArray->m_Array[2].val, 3);
    g_CurrentArrayOwner = 0;
}

}  // namespace
