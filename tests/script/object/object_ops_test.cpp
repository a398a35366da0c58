// Abstract operations of the object model: conversions, comparisons, result
// codes of method calls, the struct text form and the struct to JSON.
#include "runtime/script/object/object_ops.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/run/runtime_services.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"
#include "tests/support/rvalue_test_support.h"

namespace {

using rvtest::Int32;
using rvtest::Kind;
using rvtest::NewStruct;
using rvtest::ObjValue;
using rvtest::Real;
using rvtest::Text;

void ReturnThree(RValue& result, CInstance*, CInstance*, int, RValue*) { result = Real(3); }
// Answers an object, which is no primitive, so a conversion that calls it has no usable result.
void ReturnSelf(RValue& result, CInstance* self, CInstance*, int, RValue*) { result = ObjValue(AsObject(self)); }
// Imitates a method that throws: it raises the global unwind flag and then returns normally with
// undefined. A caller has to look at the flag, since the result value alone does not show the
// throw.
void Throwing(RValue& result, CInstance*, CInstance*, int, RValue*) {
    g_fDoExceptionUnwind = true;
    SetUndefined(&result);
}

class ObjectOps : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kvtest::LoadGame());  // the variable tables and the slot names of a game
    }
    static void TearDownTestSuite() { kvtest::UnloadGame(); }
    void SetUp() override {
        // The hook table is global. Emptying it before the runtime installs its own hooks removes
        // whatever an earlier test had put there.
        g_ObjectModelServices = SVXObjectModelServices{};
        InstallRuntimeServices();  // the runtime's own wiring of the hooks
        g_fDoExceptionUnwind = false;
    }
    void TearDown() override { g_fDoExceptionUnwind = false; }

    // Converts a text and expects code 0 even where the text is no number, because bad input is
    // reported as NaN and not as a failure.
    static RValue Number(const char* text, bool want64 = false) {
        VXRValue s(text);
        RValue out{};
        EXPECT_EQ(F_JS_ToNumber(&out, &s, want64), 0);
        return out;
    }
    // The out value holds a string reference of its own, so it is released once the text has been
    // copied.
    static std::string String(RValue v) {
        RValue out{};
        EXPECT_EQ(F_JS_ToString(&out, &v), 0);
        std::string s = Text(out);
        FREE_RValue(&out);
        return s;
    }
    static void AddMethod(VXObjectBase* o, const char* name, TNativeFunction fn) {
        o->Add(name, static_cast<VXObjectBase*>(JS_SetupFunction(fn, 0, false)), 7);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

TEST_F(ObjectOps, ToNumber_Texts) {
    // Whitespace around the number is skipped and hexadecimal digits are read: 0x1F is 31. A
    // prefix without digits, a lone sign or letters after the digits make the whole text NaN, so
    // no leading part such as 12 is accepted.
    EXPECT_EQ(Number("  0x1F  ").kind, VALUE_REAL);
    EXPECT_EQ(Number("  0x1F  ").val, 31);
    EXPECT_TRUE(std::isnan(Number("0x").val));
    EXPECT_TRUE(std::isnan(Number("12abc").val));
    // An empty or blank text counts as 0 and not as NaN, which is also JavaScript's rule.
    EXPECT_EQ(Number("").val, 0);
    EXPECT_EQ(Number(" \t\n").val, 0);
    EXPECT_EQ(Number("+Infinity").val, INFINITY);
    EXPECT_EQ(Number("-Infinity").val, -INFINITY);
    EXPECT_EQ(Number("\xC2\xA0 -2.5e3\xE2\x80\xA8").val, -2500);  // NBSP and line separator around
    EXPECT_TRUE(std::isnan(Number("abc").val));
    EXPECT_TRUE(std::isnan(Number("+").val));
    // Nine hexadecimal digits are 36 bits. The value 2^36 - 1 does not fit in 32 bits and comes
    // back as VALUE_INT64 without being asked for. 0x10 would fit, and is 64-bit below because the
    // caller passes true.
    RValue big = Number("0xFFFFFFFFF");
    EXPECT_EQ(big.kind, VALUE_INT64);
    EXPECT_EQ(big.v64, 68719476735LL);
    RValue small64 = Number("0x10", true);
    EXPECT_EQ(small64.kind, VALUE_INT64);
    EXPECT_EQ(small64.v64, 16);
}

TEST_F(ObjectOps, ToNumber_Kinds) {
    // The 9 is planted so that the 0 expected for undefined must have been written by the call.
    RValue out = Real(9);
    RValue u = Kind(VALUE_UNDEFINED);
    EXPECT_EQ(F_JS_ToNumber(&out, &u, false), 0);
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.val, 0);
    RValue n = Kind(VALUE_NULL);
    F_JS_ToNumber(&out, &n, false);
    EXPECT_EQ(out.val, 0);
    RValue i = Int32(-7);
    F_JS_ToNumber(&out, &i, false);
    EXPECT_EQ(out.val, -7);
    // Kinds without a number leave the out value alone.
    RValue arr = Kind(VALUE_ARRAY);
    out = Real(5);
    // The code is 0 although nothing was converted, so a caller cannot learn from it that the out
    // value is still the old one.
    EXPECT_EQ(F_JS_ToNumber(&out, &arr, false), 0);
    EXPECT_EQ(out.val, 5);
}

TEST_F(ObjectOps, ToString_Numbers) {
    EXPECT_EQ(String(Real(0.1)), "0.1");
    // Negative zero loses its sign in the text, as in JavaScript.
    EXPECT_EQ(String(Real(-0.0)), "0");
    // 1e21 is the point where JavaScript's number text changes to the exponent form. The
    // twelve-digit number below is smaller and is written out in full.
    EXPECT_EQ(String(Real(1e21)), "1e+21");
    EXPECT_EQ(String(Real(123456789012.0)), "123456789012");
    EXPECT_EQ(String(Real(std::nan(""))), "NaN");
    EXPECT_EQ(String(Real(-INFINITY)), "-Infinity");
    EXPECT_EQ(String(Int32(5)), "5");
    EXPECT_EQ(String(Kind(VALUE_UNDEFINED)), "undefined");
    EXPECT_EQ(String(Kind(VALUE_NULL)), "null");
    RValue t = Kind(VALUE_BOOL);
    // A boolean keeps its truth in the real member val, so it is set to 1 and not to true.
    t.val = 1;
    EXPECT_EQ(String(t), "true");
    // A kind without a text form gives a placeholder and still answers code 0.
    EXPECT_EQ(String(Kind(VALUE_VEC3)), "[[unknown]]");
}

// Both conversions cut the fraction toward zero and then take the value modulo 2^32; they differ
// in how the top bit is read. 4294967295 is -1 as signed. -1.5 becomes -1, which is 4294967295 as
// unsigned. 2^32 + 3.7 leaves 3 in both. NaN and infinity give 0.
TEST_F(ObjectOps, ToInt32_ToUint32) {
    struct Case {
        double in;
        double int32;
        double uint32;
    } cases[] = {{4294967295.0, -1, 4294967295.0},
                 {2147483648.0, -2147483648.0, 2147483648.0},
                 {-1.5, -1, 4294967295.0},
                 {std::nan(""), 0, 0},
                 {INFINITY, 0, 0},
                 {4294967296.0 + 3.7, 3, 3}};
    for (const Case& c : cases) {
        RValue in = Real(c.in), out{};
        EXPECT_EQ(F_JS_ToInt32(&out, &in), 0);
        EXPECT_EQ(out.val, c.int32) << c.in;
        EXPECT_EQ(F_JS_ToUint32(&out, &in), 0);
        EXPECT_EQ(out.val, c.uint32) << c.in;
    }
    RValue in = Real(-2.5);
    // F_JS_ToInteger answers the number directly instead of through an out value. It cuts toward
    // zero, so -2.5 gives -2 and not -3.
    EXPECT_EQ(F_JS_ToInteger(&in), -2);
    in = Real(std::nan(""));
    EXPECT_EQ(F_JS_ToInteger(&in), 0);
}

TEST_F(ObjectOps, ToBoolean_And_Callable) {
    // The address of a temporary cannot be taken directly. The cast to a const reference allows
    // it, and the temporary lives until the full expression ends.
    EXPECT_FALSE(JS_ToBoolean(&(const RValue&)Real(std::nan(""))));
    EXPECT_TRUE(JS_ToBoolean(&(const RValue&)Real(-1)));
    VXRValue empty(""), full("x");
    EXPECT_FALSE(JS_ToBoolean(&empty));
    EXPECT_TRUE(JS_ToBoolean(&full));
    RValue s = ObjValue(NewStruct());
    // An object counts as true even when it has no members.
    EXPECT_TRUE(JS_ToBoolean(&s));
    // A kind that has no truth value is reported with a C++ exception, not with the unwind flag
    // the method calls use.
    EXPECT_THROW(JS_ToBoolean(&(const RValue&)Kind(VALUE_VEC4)), VXKVLException);

    RValue method = ObjValue(JS_SetupFunction(ReturnThree, 0, false));
    EXPECT_TRUE(JS_IsCallable(&method));
    EXPECT_FALSE(JS_IsCallable(&s));
    EXPECT_FALSE(JS_IsCallable(&(const RValue&)Kind(VALUE_UNSET)));
    // A struct or an unset value is simply not callable, but an array throws. A caller that may
    // hold an array cannot treat this as a plain yes or no question.
    EXPECT_THROW(JS_IsCallable(&(const RValue&)Kind(VALUE_ARRAY)), VXKVLException);
}

TEST_F(ObjectOps, ValueOf_NumberHint) {
    VXObjectBase* o = NewStruct();
    RValue v = ObjValue(o), out{};
    // An object is first reduced to a primitive through its valueOf member. Without one the answer
    // is NaN with code 0; once the method is added, the same object converts to 3.
    EXPECT_EQ(F_JS_ToNumber(&out, &v, false), 0);
    EXPECT_TRUE(std::isnan(out.val));  // no valueOf
    AddMethod(o, "valueOf", ReturnThree);
    EXPECT_EQ(F_JS_ToNumber(&out, &v, false), 0);
    EXPECT_EQ(out.val, 3);
    // A valueOf that answers an object gives NaN under the number hint.
    VXObjectBase* p = NewStruct();
    AddMethod(p, "valueOf", ReturnSelf);
    RValue pv = ObjValue(p);
    EXPECT_EQ(F_JS_ToNumber(&out, &pv, false), 0);
    EXPECT_TRUE(std::isnan(out.val));
}

// The codes tell three outcomes apart: 0 is done, 1 means the value could not be converted or
// called, and 2 means the called method left the unwind flag raised. The 2 has to pass unchanged
// from the primitive conversion up through the number, text and comparison operations.
TEST_F(ObjectOps, ResultCodes_UnwindingPassesTwo) {
    VXObjectBase* o = NewStruct();
    AddMethod(o, "valueOf", Throwing);
    AddMethod(o, "toString", Throwing);
    RValue v = ObjValue(o), out{};
    EXPECT_EQ(F_JS_ToPrimitive(&out, &v, JS_HINT_NUMBER), 2);
    // Nothing lowers the flag after a throw here, so it is cleared by hand. Left raised, it could
    // make the next call answer 2 for a throw that was not its own.
    g_fDoExceptionUnwind = false;
    EXPECT_EQ(F_JS_ToNumber(&out, &v, false), 2);
    g_fDoExceptionUnwind = false;
    EXPECT_EQ(F_JS_ToString(&out, &v), 2);
    g_fDoExceptionUnwind = false;
    RValue one = Real(1);
    EXPECT_EQ(JS_Global_abstractRelationalComparison(&out, &v, &one, true), 2);
    g_fDoExceptionUnwind = false;

    // String hint without a usable toString: a primitive valueOf member is a failure (1).
    VXObjectBase* q = NewStruct();
    // The member exists under the right name but is a number, so it cannot be called.
    q->Add("toString", 1.0, 7);
    q->Add("valueOf", 2.0, 7);
    RValue qv = ObjValue(q);
    EXPECT_EQ(F_JS_ToPrimitive(&out, &qv, JS_HINT_STRING), 1);

    // Calling something that is not a method.
    RValue result{};
    // A number and a plain struct are both refused with 1, while a method answers 0 and writes its
    // result.
    EXPECT_EQ(CALL_RValue(nullptr, nullptr, &result, &one, 0, nullptr), 1);
    EXPECT_EQ(Call_RValue(o, &result, &qv, 0, nullptr), 1);
    RValue method = ObjValue(JS_SetupFunction(ReturnThree, 0, false));
    EXPECT_EQ(Call_RValue(o, &result, &method, 0, nullptr), 0);
    EXPECT_EQ(result.val, 3);
}

TEST_F(ObjectOps, Call_BoundSelfBecomesSelf) {
    static VXObjectBase* seenSelf;
    static VXObjectBase* seenOther;
    // The lambda captures nothing and reports through statics. They are cleared first because
    // statics keep their values if the test is run again in the same process.
    seenSelf = seenOther = nullptr;
    CScriptRef* m = JS_SetupFunction(
        [](RValue&, CInstance* self, CInstance* other, int, RValue*) {
            seenSelf = AsObject(self);
            seenOther = AsObject(other);
        },
        0, false);
    VXObjectBase* bound = NewStruct();
    VXObjectBase* caller = NewStruct();
    // Binding shifts the roles. The bound object runs as self, and the caller, which would
    // otherwise be self, arrives as other.
    m->m_boundSelf = ObjValue(bound);
    RValue mv = ObjValue(m), r{};
    EXPECT_EQ(CALL_RValue(caller, nullptr, &r, &mv, 0, nullptr), 0);
    EXPECT_EQ(seenSelf, bound);
    EXPECT_EQ(seenOther, caller);
}

// ---------------------------------------------------------------------------
// Comparisons
// ---------------------------------------------------------------------------

TEST_F(ObjectOps, RelationalComparison) {
    // The result is a value and not a bool: 1 or 0, or undefined when a NaN makes the two sides
    // impossible to order.
    auto less = [](RValue x, RValue y) {
        RValue out{};
        EXPECT_EQ(JS_Global_abstractRelationalComparison(&out, &x, &y, true), 0);
        return out;
    };
    VXRValue ab("ab"), abc("abc"), b("b"), e("\xC3\xA9"), z("z");
    // A text that is a prefix of a longer one comes before it: "ab" is less than "abc", and the
    // reverse gives 0.
    EXPECT_EQ(less(ab, abc).val, 1);
    EXPECT_EQ(less(abc, ab).val, 0);
    EXPECT_EQ(less(abc, abc).val, 0);
    EXPECT_EQ(less(abc, b).val, 1);
    EXPECT_EQ(less(z, e).val, 1);  // U+007A < U+00E9
    EXPECT_EQ(less(Real(std::nan("")), Real(1)).kind, VALUE_UNDEFINED);
    // The two zeros are equal, so neither is less than the other.
    EXPECT_EQ(less(Real(-0.0), Real(0.0)).val, 0);
    EXPECT_EQ(less(Real(-INFINITY), Real(-1e308)).val, 1);
    EXPECT_EQ(less(Int32(2), VXRValue("10")).val, 1);  // numbers, not texts
}

TEST_F(ObjectOps, Equality) {
    // The answer arrives as a real in the out value and the return code must be 0, so the lambda
    // checks the code and turns the value into a bool.
    auto eq = [](RValue a, RValue b) {
        RValue out{};
        EXPECT_EQ(JS_Global_abstractEqualityComparison(&out, &a, &b), 0);
        return out.val == 1.0;
    };
    VXRValue five("5"), x("x");
    RValue t = Kind(VALUE_BOOL);
    t.val = 1;
    EXPECT_TRUE(eq(Kind(VALUE_UNDEFINED), Kind(VALUE_NULL)));
    EXPECT_TRUE(eq(Real(5), five));
    EXPECT_TRUE(eq(five, Real(5)));
    // The text "x" converts to NaN, which equals nothing, so the comparison is false without being
    // an error.
    EXPECT_FALSE(eq(Real(5), x));
    EXPECT_TRUE(eq(t, Real(1)));
    EXPECT_TRUE(eq(Int32(3), Real(3)));
    EXPECT_FALSE(eq(Real(std::nan("")), Real(std::nan(""))));
    VXObjectBase* o = NewStruct();
    AddMethod(o, "valueOf", ReturnThree);
    // An object compared with a number is reduced through valueOf first, on either side. Two
    // objects are compared by identity instead, which is why the last case is false.
    EXPECT_TRUE(eq(Real(3), ObjValue(o)));
    EXPECT_TRUE(eq(ObjValue(o), Real(3)));
    EXPECT_FALSE(eq(ObjValue(o), ObjValue(NewStruct())));

    // Strict equality converts no text to a number, yet the numeric kinds count as one type: the
    // int 3 equals the real 3, while the text "5" differs from the real 5.
    EXPECT_TRUE(JS_Global_abstractStrictEqualityComparison(&(const RValue&)Int32(3), &(const RValue&)Real(3)));
    EXPECT_FALSE(JS_Global_abstractStrictEqualityComparison(&five, &(const RValue&)Real(5)));
    EXPECT_TRUE(JS_Global_abstractStrictEqualityComparison(&(const RValue&)Real(0.0), &(const RValue&)Real(-0.0)));
    // The name is negative: false means that the two kinds can be compared with each other.
    EXPECT_FALSE(IsNotCompatibleKind(VALUE_INT64, VALUE_BOOL));
    EXPECT_TRUE(IsNotCompatibleKind(VALUE_STRING, VALUE_REAL));
}

// ---------------------------------------------------------------------------
// Struct text form
// ---------------------------------------------------------------------------

TEST_F(ObjectOps, StructText) {
    auto text = [](VXObjectBase* o) {
        RValue r{};
        r.kind = VALUE_UNDEFINED;
        F_KVL_Object_prototype_toString(r, AsCInstance(o), nullptr, 0, nullptr);
        std::string s = Text(r);
        FREE_RValue(&r);
        return s;
    };
    VXObjectBase* empty = NewStruct();
    EXPECT_EQ(text(empty), "{  }");
    VXObjectBase* o = NewStruct();
    o->Add("x", 1.0, 7);
    o->Add("name", "Ann", 7);
    // Names that start with @@ and the slot of the statics must not appear in the text. The static
    // member is searched for by its value, 3, which no other member here has.
    o->Add("@@hidden", 2.0, 7);
    o->Add(g_staticSlotIndex, 3.0, 7);
    RValue u{};
    u.kind = VALUE_UNDEFINED;
    o->Add("u", u, 7);
    const std::string s = text(o);
    // The members are searched for one by one, so the test does not depend on the order in which
    // the map lists them.
    EXPECT_NE(s.find("x : 1"), std::string::npos) << s;
    EXPECT_NE(s.find("name : \"Ann\""), std::string::npos) << s;
    EXPECT_NE(s.find("u : undefined"), std::string::npos) << s;
    EXPECT_EQ(s.find("hidden"), std::string::npos) << s;
    EXPECT_EQ(s.find(" 3"), std::string::npos) << s;
    EXPECT_EQ(s.substr(0, 2), "{ ");
    EXPECT_EQ(s.substr(s.size() - 2), " }");

    // A struct that holds itself ends: the member is converted once (which
    // puts the struct on the visited list), and in there the warning stands
    // in its place. Through the value-to-text conversion the struct is on the
    // list from the start.
    VXObjectBase* self = NewStruct();
    self->Add("me", self, 7);
    EXPECT_EQ(text(self), "{ me : { me : \"Warning: recursive struct found\" } }");
    EXPECT_STREQ(VXValueText(ObjValue(self)).c_str(), "{ me : \"Warning: recursive struct found\" }");
    // Through the value-to-text conversion, nested structs print too.
    VXObjectBase* outer = NewStruct();
    VXObjectBase* inner = NewStruct();
    inner->Add("v", 2.0, 7);
    outer->Add("in", inner, 7);
    VXValueText vt(ObjValue(outer));
    EXPECT_STREQ(vt.c_str(), "{ in : { v : 2 } }");
}

// ---------------------------------------------------------------------------
// Struct to JSON, read back by Python's json module
// ---------------------------------------------------------------------------

namespace {

// Python's json module reads the text; returns what it printed.
std::string PythonJson(const std::string& json, const char* expression) {
    // The JSON goes to Python through standard input and is parsed there into d. A separate parser
    // judges the text, so json-c is not asked to confirm its own output.
    return kvtest::Python("import json,sys; d=json.load(sys.stdin); print(" + std::string(expression) + ")", json);
}

}  // namespace

TEST_F(ObjectOps, EncodeObject_IsJsonOfTheVariables) {
    VXObjectBase* o = NewStruct();
    o->Add("count", 3.0, 7);
    o->Add("title", "a \"quoted\" \xC3\xA9 text", 7);
    o->Add("flag", true, 7);
    o->Add(g_staticSlotIndex, 1.0, 7);
    VXObjectBase* inner = NewStruct();
    inner->Add("depth", 2.0, 7);
    o->Add("inner", inner, 7);
    json_object* j = EncodeObject(o);
    // json-c owns the returned text and frees it with the object, so it is copied into a
    // std::string before json_object_put.
    const std::string text = json_object_to_json_string_ext(j, JSON_C_TO_STRING_PLAIN);
    json_object_put(j);
    // The keys are sorted because their order is not fixed. The static slot is missing from them,
    // the count prints as 3.0 because it was stored as a real, and the flag arrives as a JSON
    // boolean.
    EXPECT_EQ(PythonJson(text, "sorted(d.keys()), d['count'], d['title'], d['flag'], d['inner']['depth']"),
              "['count', 'flag', 'inner', 'title'] 3.0 a \"quoted\" \xC3\xA9 text True 2.0")
        << text;

    // A struct holding itself still encodes (the inner reference is null).
    VXObjectBase* loop = NewStruct();
    loop->Add("me", loop, 7);
    loop->Add("n", 1.0, 7);
    RValue lv = ObjValue(loop);
    json_object* lj = EncodeValue(&lv);
    const std::string loopText = json_object_to_json_string_ext(lj, JSON_C_TO_STRING_PLAIN);
    json_object_put(lj);
    EXPECT_EQ(PythonJson(loopText, "d['me'], d['n']"), "None 1.0") << loopText;

    // Objects other than structs add their prototypes' members; nearer wins.
    RValue m{};
    // This makes a method object, whose kind is not a struct, so its prototype chain is encoded as
    // well. The name own stands on both levels and must come out as the object's 2.0.
    VXSetScriptRef(&m);
    VXObjectBase* proto = NewStruct();
    proto->Add("shared", 1.0, 7);
    proto->Add("own", 1.0, 7);
    m.pObj->m_pPrototype = proto;
    m.pObj->Add("own", 2.0, 7);
    json_object* mj = EncodeObject(m.pObj);
    const std::string mText = json_object_to_json_string_ext(mj, JSON_C_TO_STRING_PLAIN);
    json_object_put(mj);
    EXPECT_EQ(PythonJson(mText, "d['shared'], d['own']"), "1.0 2.0") << mText;

    // A null object encodes as an empty JSON object and not as JSON null, so a caller gets an
    // object to release in both cases.
    json_object* none = EncodeObject(nullptr);
    EXPECT_STREQ(json_object_to_json_string_ext(none, JSON_C_TO_STRING_PLAIN), "{}");
    json_object_put(none);
}
