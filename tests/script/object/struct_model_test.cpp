// The struct object model: descriptors, definition, deletion, writes along
// the prototype chain, accessors, construction with new, typeof, instanceof.
#include "runtime/script/object/struct_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/game/game_scripts.h"
#include "runtime/game/game_standin.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/loaded_game.h"
#include "tests/support/rvalue_test_support.h"

namespace {

using rvtest::NewStruct;
using rvtest::ObjValue;
using rvtest::Real;
using rvtest::Text;
using rvtest::Undef;

// The value arrives by copy, so the caller's own RValue keeps its flags. A definition carries its
// attribute bits in this same flags word, which is why one RValue can serve as a whole descriptor.
RValue Attr(RValue v, uint32_t flags) {
    v.flags = flags;
    return v;
}

// The own cell of a name, or null.
RValue* Own(VXObjectBase* o, const char* name) { return o->FindValue(name); }

// Native accessors counting their calls; the getter answers 42, the setter
// records its argument.
int g_getterCalls = 0;
double g_setterArg = 0;
// The object the last accessor ran on. When an accessor sits on a prototype, this tells the object
// that was addressed from the one that holds the property.
VXObjectBase* g_accessorSelf = nullptr;
void Getter(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    ++g_getterCalls;
    g_accessorSelf = AsObject(self);
    result = Real(42);
}
// Records -1 unless exactly one argument arrives, so a wrong argument count shows up as a wrong
// value in the tests that expect 9 or 3.
void Setter(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    g_accessorSelf = AsObject(self);
    g_setterArg = argc == 1 ? args[0].val : -1;
}

// The loaded game is shared by the whole suite, while the counters, the error switch and the
// object model hooks are reset before each test. Script globals and names that a test adds are not
// undone here, so a test that adds them must clean up after itself or use names of its own.
class StructModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The variable tables and the slot names of a game, and the global
        // object the load's link steps make.
        ASSERT_TRUE(kvtest::LoadLinkedGame());
    }
    static void TearDownTestSuite() { kvtest::UnloadGame(); }
    void SetUp() override {
        g_getterCalls = 0;
        g_setterArg = 0;
        g_accessorSelf = nullptr;
        g_fSuppressErrors = false;
        // The table is emptied before the install, so hooks left from an earlier test are gone. In
        // the other order the clearing would wipe whatever the install had just wired into it.
        g_ObjectModelServices = SVXObjectModelServices{};
        InstallRuntimeServices();  // the runtime's own wiring of the hooks
    }
    // The message of a runtime error, or of a thrown error object.
    static std::string ErrorOf(void (*f)()) {
        // Because f is a plain function pointer, the lambdas passed in cannot capture. Tests
        // therefore build their values inside the lambda or keep them in static variables. A
        // runtime error gives its bare message, a thrown object gives "name: message" with "?" for
        // a missing part, and a normal return gives "<no error>".
        try {
            f();
        } catch (const VXKVLException& e) {
            if (e.IsRuntimeError()) return e.Message();
            const RValue& v = e.GetValue();
            // A thrown value may be of any kind, so the kind is tested before pObj is followed.
            const RValue* m = v.kind == VALUE_OBJECT ? v.pObj->FindValue("message") : nullptr;
            const RValue* n = v.kind == VALUE_OBJECT ? v.pObj->FindValue("name") : nullptr;
            return std::string(n ? RValueText(n) : "?") + ": " + (m ? RValueText(m) : "?");
        }
        return "<no error>";
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Definition
// ---------------------------------------------------------------------------

TEST_F(StructModel, Define_AbsentProperty_TakesValueAndAttributes) {
    VXObjectBase* o = NewStruct();
    // Value 5 with the enumerable bit alone. The stored word must match it exactly, which shows
    // that a new property gets no writable or configurable bit by default.
    RValue d = Attr(Real(5), RVALUE_FLAG_ENUMERABLE);
    EXPECT_EQ(JS_DefineOwnProperty(o, "a", &d, false), 1);
    ASSERT_NE(Own(o, "a"), nullptr);
    EXPECT_EQ(Own(o, "a")->val, 5);
    EXPECT_EQ(Own(o, "a")->flags, uint32_t(RVALUE_FLAG_ENUMERABLE));
}

TEST_F(StructModel, Define_UndefinedCountsAsAbsent) {
    // Non-extensible: an undefined property cannot be redefined (0, or 2 with throw).
    VXObjectBase* sealed = NewStruct();
    sealed->Add("a", Undef(), 0);
    // The bit is cleared after the Add, so the undefined cell already exists when the object stops
    // being extensible.
    sealed->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    RValue d = Attr(Real(1), 7);
    EXPECT_EQ(JS_DefineOwnProperty(sealed, "a", &d, false), 0);
    // The result codes are 1 for a definition that was accepted, 0 for a quiet refusal and 2 for a
    // refusal with the throw argument set. The refusal is reported through the return value here,
    // and the cell stays undefined in both cases.
    EXPECT_EQ(JS_DefineOwnProperty(sealed, "a", &d, true), 2);
    EXPECT_EQ(Own(sealed, "a")->kind, VALUE_UNDEFINED);
    // Extensible: overwritten whatever the old attributes were.
    VXObjectBase* open = NewStruct();
    open->Add("a", Undef(), 0);
    EXPECT_EQ(JS_DefineOwnProperty(open, "a", &d, false), 1);
    EXPECT_EQ(Own(open, "a")->val, 1);
    EXPECT_EQ(Own(open, "a")->flags, 7u);
}

TEST_F(StructModel, Define_FrozenDataProperty) {
    VXObjectBase* o = NewStruct();
    o->Add("k", 3.0, RVALUE_FLAG_ENUMERABLE);  // neither configurable nor writable
    struct Case {
        double value;
        uint32_t attrs;
        int expected;
    } cases[] = {
        {3, RVALUE_FLAG_ENUMERABLE, 1},                             // same value and attributes: nothing changes
        {4, RVALUE_FLAG_ENUMERABLE, 0},                             // another value
        {3, RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_WRITABLE, 0},      // made writable
        {3, RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE, 0},  // made configurable
        {3, 0, 1},                                                  // same value, enumerable dropped
    };
    // The cases run in order against one property, so an accepted case must not disturb the later
    // ones. The value is read again each time and must still be 3. For example, asking for 4 with
    // unchanged attributes returns 0 and leaves 3 in place.
    for (const Case& c : cases) {
        RValue d = Attr(Real(c.value), c.attrs);
        EXPECT_EQ(JS_DefineOwnProperty(o, "k", &d, false), c.expected) << c.value << " " << c.attrs;
        EXPECT_EQ(Own(o, "k")->val, 3);
    }
}

TEST_F(StructModel, Define_NotEnumerableRejectsEnumerableUnlessConfigurable) {
    VXObjectBase* o = NewStruct();
    o->Add("k", 1.0, RVALUE_FLAG_WRITABLE);
    // This descriptor and the plain one below differ in the enumerable bit alone. Since the second
    // is accepted and writes 2, the refusal of the first comes from that bit and not from the new
    // value.
    RValue d = Attr(Real(2), RVALUE_FLAG_WRITABLE | RVALUE_FLAG_ENUMERABLE);
    EXPECT_EQ(JS_DefineOwnProperty(o, "k", &d, false), 0);
    RValue plain = Attr(Real(2), RVALUE_FLAG_WRITABLE);
    EXPECT_EQ(JS_DefineOwnProperty(o, "k", &plain, false), 1);
    EXPECT_EQ(Own(o, "k")->val, 2);
}

TEST_F(StructModel, Define_AccessorOverAccessor_RaisesThenReplacesWhenConfigurable) {
    // Static because the lambda given to ErrorOf cannot capture. Both are assigned in the body
    // rather than initialised here, so each run of the test starts with fresh objects.
    static VXObjectBase* o;
    static RValue second;
    o = NewStruct();
    RValue first = Attr(ObjValue(JS_SetupProperty(Getter, nullptr)), 7);
    ASSERT_EQ(JS_DefineOwnProperty(o, "p", &first, false), 1);
    second = Attr(ObjValue(JS_SetupProperty(nullptr, Setter)), 7);
    EXPECT_EQ(ErrorOf([] { JS_DefineOwnProperty(o, "p", &second, false); }), "these are both accessors i guess??");
    // Comparing pObj is enough to identify the accessor, since the getter and setter live together
    // in the one object that the property points to.
    EXPECT_EQ(Own(o, "p")->pObj, first.pObj) << "the raised error leaves the property as it was";

    // With errors suppressed the definition goes on: a configurable accessor
    // takes the new getter and setter.
    g_fSuppressErrors = true;
    EXPECT_EQ(JS_DefineOwnProperty(o, "p", &second, false), 1);
    // The property now points to the very object the descriptor carried. The pair is replaced as a
    // whole, so the old getter is not merged with the new setter.
    EXPECT_EQ(Own(o, "p")->pObj, second.pObj);

    // Now the getter is gone (undefined) and the setter runs.
    RValue out{};
    // An accessor without a getter reads as undefined. That differs from a name found nowhere on
    // the chain, which reads as unset.
    F_JS_Object_Get(o, &out, "p");
    EXPECT_EQ(out.kind, VALUE_UNDEFINED);
    EXPECT_EQ(g_getterCalls, 0);
    RValue v = Real(9);
    JS_Object_Put(o, &v, "p", false);
    EXPECT_EQ(g_setterArg, 9);
    EXPECT_EQ(g_accessorSelf, o);

    // A non-configurable accessor keeps its getter and setter.
    RValue frozen = Attr(ObjValue(JS_SetupProperty(Getter, nullptr)), RVALUE_FLAG_ENUMERABLE);
    ASSERT_EQ(JS_DefineOwnProperty(o, "q", &frozen, false), 1);
    RValue other = Attr(ObjValue(JS_SetupProperty(nullptr, Setter)), RVALUE_FLAG_ENUMERABLE);
    // Errors are still suppressed at this point, so the accessor-over-accessor error does not cut
    // the call short and the refusal can be read as code 2.
    EXPECT_EQ(JS_DefineOwnProperty(o, "q", &other, true), 2);
    EXPECT_EQ(Own(o, "q")->pObj, frozen.pObj);
    g_fSuppressErrors = false;
    // SetUp resets the suppression switch but not this flag, so it is cleared here to keep the
    // suppressed error from reaching later tests.
    Code_Error_Occured = false;
}

TEST_F(StructModel, Define_DataToAccessor_KeepsMissingAttributeBitsCleared) {
    VXObjectBase* o = NewStruct();
    o->Add("x", 1.0, RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
    // The old property was configurable and writable, while this descriptor has the configurable
    // bit alone. After the switch the word equals the descriptor's, so the writable bit is not
    // carried over from the data property.
    RValue acc = Attr(ObjValue(JS_SetupProperty(Getter, nullptr)), RVALUE_FLAG_CONFIGURABLE);
    EXPECT_EQ(JS_DefineOwnProperty(o, "x", &acc, false), 1);
    EXPECT_TRUE(JS_IsAccessorDescriptor(Own(o, "x")));
    EXPECT_EQ(Own(o, "x")->flags, uint32_t(RVALUE_FLAG_CONFIGURABLE));
    // Back to data on a non-configurable accessor: rejected.
    Own(o, "x")->flags = 0;
    RValue d = Attr(Real(2), 0);
    EXPECT_EQ(JS_DefineOwnProperty(o, "x", &d, false), 0);
}

TEST_F(StructModel, Descriptors_Classify) {
    RValue unset{};
    // A descriptor of the unset kind has no value and no accessor, which makes it generic: it can
    // speak about attributes alone.
    unset.kind = VALUE_UNSET;
    RValue data = Real(1);
    RValue acc = ObjValue(JS_SetupProperty(Getter, Setter));
    // An ordinary struct is also an object value, so the object kind by itself must not be taken
    // for an accessor. What counts is whether the object came from JS_SetupProperty.
    RValue plain = ObjValue(NewStruct());
    EXPECT_TRUE(JS_IsGenericDescriptor(&unset));
    EXPECT_FALSE(JS_IsDataDescriptor(&unset));
    EXPECT_TRUE(JS_IsDataDescriptor(&data));
    EXPECT_TRUE(JS_IsDataDescriptor(&plain));
    EXPECT_TRUE(JS_IsAccessorDescriptor(&acc));
    EXPECT_FALSE(JS_IsDataDescriptor(&acc));
}

// ---------------------------------------------------------------------------
// Reading, writing and deleting
// ---------------------------------------------------------------------------

TEST_F(StructModel, Get_WalksPrototypesAndRunsGetterWithFirstObjectAsSelf) {
    VXObjectBase* proto = NewStruct();
    VXObjectBase* o = NewStruct();
    o->m_pPrototype = proto;
    proto->Add("base", 7.0, 7);
    RValue acc = Attr(ObjValue(JS_SetupProperty(Getter, nullptr)), 7);
    JS_DefineOwnProperty(proto, "computed", &acc, false);

    RValue out{};
    EXPECT_EQ(F_JS_Object_Get(o, &out, "base"), 0);
    EXPECT_EQ(out.val, 7);
    EXPECT_EQ(F_JS_Object_Get(o, &out, "computed"), 0);
    EXPECT_EQ(out.val, 42);
    // The getter was found on proto, yet it ran with o as self. A shared getter can therefore read
    // the state of the object that was asked.
    EXPECT_EQ(g_accessorSelf, o);
    EXPECT_TRUE(JS_HasProperty(o, "base"));
    EXPECT_FALSE(JS_HasProperty(o, "nothing_here"));
    // out still holds 42 from the previous read. The unset kind afterwards shows that a failed
    // lookup overwrites the result instead of leaving the old value behind.
    F_JS_Object_Get(o, &out, "nothing_here");
    EXPECT_EQ(out.kind, VALUE_UNSET);
    // toString comes from the standard prototype.
    EXPECT_TRUE(JS_HasProperty(o, "toString"));
}

TEST_F(StructModel, Put_RespectsWritableAndExtensible) {
    VXObjectBase* o = NewStruct();
    o->Add("ro", 1.0, RVALUE_FLAG_ENUMERABLE);
    RValue v = Real(5);
    // The last argument chooses how a refused write ends: false drops it silently and leaves 1 in
    // place, true raises an exception for the same write.
    JS_Object_Put(o, &v, "ro", false);
    EXPECT_EQ(Own(o, "ro")->val, 1);
    EXPECT_THROW(JS_Object_Put(o, &v, "ro", true), VXKVLException);

    JS_Object_Put(o, &v, "fresh", false);
    EXPECT_EQ(Own(o, "fresh")->val, 5);
    // A property created by a plain write gets the attribute word 7, whereas a write to an
    // existing property, as with "rw" below, changes the value and leaves the word alone.
    EXPECT_EQ(Own(o, "fresh")->flags, 7u);

    // A writable own property keeps its attribute word.
    o->Add("rw", 1.0, RVALUE_FLAG_WRITABLE);
    JS_Object_Put(o, &v, "rw", false);
    EXPECT_EQ(Own(o, "rw")->val, 5);
    EXPECT_EQ(Own(o, "rw")->flags, uint32_t(RVALUE_FLAG_WRITABLE));

    // An inherited read-only property blocks the write; a non-extensible
    // object takes no new property.
    VXObjectBase* child = NewStruct();
    child->m_pPrototype = o;
    // The child has neither name itself, so both answers come from the properties of o: "ro" lacks
    // the writable bit and "rw" has it.
    EXPECT_FALSE(JS_CanPut(child, "ro"));
    EXPECT_TRUE(JS_CanPut(child, "rw"));
    child->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_FALSE(JS_CanPut(child, "other"));
}

TEST_F(StructModel, Put_InheritedAccessorCallsSetterOnTheObject) {
    VXObjectBase* proto = NewStruct();
    RValue acc = Attr(ObjValue(JS_SetupProperty(Getter, Setter)), 7);
    JS_DefineOwnProperty(proto, "p", &acc, false);
    VXObjectBase* o = NewStruct();
    o->m_pPrototype = proto;
    RValue v = Real(3);
    // The search for "p" passes o and finds the accessor on proto. The setter then takes the value
    // in place of a new own property, with o as self, so state it keeps there stays separate for
    // each object.
    JS_Object_Put(o, &v, "p", false);
    EXPECT_EQ(g_setterArg, 3);
    EXPECT_EQ(g_accessorSelf, o);
    EXPECT_EQ(Own(o, "p"), nullptr);  // nothing defined on the object itself
}

TEST_F(StructModel, Delete_ConfigurableOnly) {
    VXObjectBase* o = NewStruct();
    o->Add("c", 1.0, RVALUE_FLAG_CONFIGURABLE);
    o->Add("n", 1.0, 0);
    RValue r{};
    JS_DeleteProperty(o, &r, "c", false);
    EXPECT_EQ(r.kind, VALUE_BOOL);
    EXPECT_EQ(r.val, 1.0);
    // Deletion does not remove the cell: FindValue still returns a pointer, and the cell's kind is
    // unset. Code that tests for a missing property must look at the kind as well as for null.
    EXPECT_EQ(Own(o, "c")->kind, VALUE_UNSET);
    JS_DeleteProperty(o, &r, "n", false);
    EXPECT_EQ(r.val, 0.0);
    // Deleting a name that was never there counts as success, so a true result does not prove that
    // something was removed.
    JS_DeleteProperty(o, &r, "never_defined_name", false);
    EXPECT_EQ(r.val, 1.0);
    try {
        JS_DeleteProperty(o, &r, "n", true);
        ADD_FAILURE() << "no error";
    } catch (const VXKVLException& e) {
        EXPECT_EQ(e.Message(), "Trying to delete a non-configurable variable in a strict mode script.");
    }
}

TEST_F(StructModel, Delete_ArgumentsElement) {
    VXObjectBase* args = NewStruct();
    // An arguments object is imitated by its class name and by the storage placed in slot 1 below.
    // Element names such as "3" are then resolved in that storage, not among the named members.
    args->m_pClass = "Arguments";
    VXObjectBase* storage = VXObjectBase::Alloc(4, int(VALUE_UNDEFINED), OBJECT_KIND_STRUCT);
    // Elements 0 to 3 hold 10 to 13, so each value tells which element it came from: 12 belongs to
    // element 2.
    for (int i = 0; i < 4; ++i) storage->Add(i, double(i + 10), 7);
    args->Add(1, storage, 0);
    RValue r{};
    JS_DeleteProperty(args, &r, "3", false);
    EXPECT_EQ(r.val, 1.0);
    // A deleted element becomes undefined, unlike a deleted named member, which becomes unset. The
    // storage keeps its four slots, so "4" is the first name out of range and its deletion answers
    // false.
    EXPECT_EQ(storage->InternalReadVXVar(3)->kind, VALUE_UNDEFINED);
    JS_DeleteProperty(args, &r, "4", false);
    EXPECT_EQ(r.val, 0.0);
    EXPECT_EQ(storage->InternalReadVXVar(2)->val, 12);
    // Element names as the arguments object reads them: digits only, leading
    // zeros allowed, huge ones saturate (still an element, out of range);
    // anything else is an ordinary (here undefined, so deletable) member.
    struct Case {
        const char* name;
        double result;
    } cases[] = {
        {"99999999999", 0.0}, {"2147483648", 0.0}, {"-1", 1.0}, {"1a", 1.0}, {"", 1.0}, {"02", 1.0},
    };
    // "02" comes last because it is the case that really clears an element. 2147483648 is one
    // above the largest 32-bit signed integer: wrapped around, it would turn negative, while
    // saturated it stays a large index that is out of range.
    for (const Case& c : cases) {
        JS_DeleteProperty(args, &r, c.name, false);
        EXPECT_EQ(r.val, c.result) << c.name;
    }
    EXPECT_EQ(storage->InternalReadVXVar(2)->kind, VALUE_UNDEFINED) << "\"02\" is element 2";
    EXPECT_EQ(storage->InternalReadVXVar(1)->val, 11);
}

// ---------------------------------------------------------------------------
// Descriptors as structs
// ---------------------------------------------------------------------------

TEST_F(StructModel, PropertyDescriptor_RoundTrip) {
    VXObjectBase* desc = NewStruct();
    desc->Add("value", 8.0, 7);
    desc->Add("writable", true, 7);
    desc->Add("enumerable", true, 7);
    // The RValue points at desc and does not copy it, so the "get" member added further down is
    // seen through the same input.
    RValue in = ObjValue(desc);
    RValue d{};
    // Zero means the struct was a valid descriptor and 1 means it was refused. No "configurable"
    // member is given, and the missing attribute counts as false: its bit stays clear and comes
    // back as false after the round trip.
    ASSERT_EQ(F_JS_ToPropertyDescriptor(&d, &in), 0);
    EXPECT_EQ(d.val, 8);
    EXPECT_EQ(d.flags, uint32_t(RVALUE_FLAG_WRITABLE | RVALUE_FLAG_ENUMERABLE));

    RValue back{};
    F_JS_FromPropertyDescriptor(&back, &d);
    ASSERT_EQ(back.kind, VALUE_OBJECT);
    RValue m{};
    F_JS_Object_Get(back.pObj, &m, "value");
    EXPECT_EQ(m.val, 8);
    F_JS_Object_Get(back.pObj, &m, "writable");
    EXPECT_EQ(m.kind, VALUE_BOOL);
    EXPECT_EQ(m.val, 1.0);
    F_JS_Object_Get(back.pObj, &m, "configurable");
    EXPECT_EQ(m.val, 0.0);

    // get with value, or a non-method get: not a descriptor.
    CScriptRef* fn = JS_SetupFunction(Getter, 0, false);
    // desc now holds both "value" and "get", which would make it data and accessor at once, so the
    // conversion refuses it.
    desc->Add("get", static_cast<VXObjectBase*>(fn), 7);
    EXPECT_EQ(F_JS_ToPropertyDescriptor(&d, &in), 1);
    VXObjectBase* accDesc = NewStruct();
    accDesc->Add("get", static_cast<VXObjectBase*>(fn), 7);
    accDesc->Add("configurable", true, 7);
    RValue accIn = ObjValue(accDesc);
    ASSERT_EQ(F_JS_ToPropertyDescriptor(&d, &accIn), 0);
    EXPECT_TRUE(JS_IsAccessorDescriptor(&d));
    EXPECT_EQ(d.flags, uint32_t(RVALUE_FLAG_CONFIGURABLE));
    // The getter is still valid here. The number under "set" is enough on its own to have the
    // whole descriptor refused.
    accDesc->Add("set", 5.0, 7);
    EXPECT_EQ(F_JS_ToPropertyDescriptor(&d, &accIn), 1);
    RValue number = Real(1);
    EXPECT_EQ(F_JS_ToPropertyDescriptor(&d, &number), 1);
}

TEST_F(StructModel, SameValue) {
    RValue nan = Real(std::nan(""));
    RValue one = Real(1), otherOne = Real(1);
    RValue i{};
    i.v32 = 1;
    i.kind = VALUE_INT32;
    // NaN is not the same as itself here, as with ==, although the SameValue operation of
    // ECMAScript says otherwise. Code that relies on this function must not expect a NaN to match.
    EXPECT_FALSE(JS_SameValue(&nan, &nan));
    EXPECT_TRUE(JS_SameValue(&one, &otherOne));
    // The kinds are compared as well as the numbers: a real 1 and a 32-bit integer 1 count as
    // different, with no conversion between them.
    EXPECT_FALSE(JS_SameValue(&one, &i));  // different kinds
    VXRValue a("abc"), b("abc"), c("abd");
    EXPECT_TRUE(JS_SameValue(&a, &b));
    EXPECT_FALSE(JS_SameValue(&a, &c));
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

namespace {

VXObjectBase* g_ctorSelf = nullptr;
VXObjectBase* g_ctorOther = nullptr;
int g_ctorCalledFromNew = 0;
VXRValue& Ctor(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args) {
    g_ctorSelf = AsObject(self);
    g_ctorOther = AsObject(other);
    g_ctorCalledFromNew = g_VXCConstructorCalledFromNew;
    if (argc > 0) AsObject(self)->Add("first", *static_cast<RValue*>(args[0]), 7);
    return result;
}

// Builds a script method by hand. m_pCompiledFunc is what gets called, m_pStatic is the struct
// that new objects take as prototype, and without the constructor flag F_JSNewKVLObject refuses
// the method.
CScriptRef* NewConstructor(bool isConstructor) {
    RValue mv{};
    VXSetScriptRef(&mv);
    auto* m = static_cast<CScriptRef*>(mv.pObj);
    m->m_pCompiledFunc = Ctor;
    m->m_pStatic = NewStruct();
    if (isConstructor) m->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    return m;
}

}  // namespace

TEST_F(StructModel, New_CallsConstructorWithNewStructAndStaticPrototype) {
    CScriptRef* ctor = NewConstructor(true);
    VXObjectBase* caller = NewStruct();
    // The first entry names what to construct and the rest go on to the constructor, so 11 reaches
    // Ctor as args[0] and ends up in "first".
    RValue args[2] = {ObjValue(ctor), Real(11)};
    RValue result{};
    // 5 differs from both 0 and the 1 seen during the call, so finding it again afterwards proves
    // that the old value was saved and put back, not merely cleared.
    g_VXCConstructorCalledFromNew = 5;
    F_JSNewKVLObject(result, AsCInstance(caller), nullptr, 2, args);
    ASSERT_EQ(result.kind, VALUE_OBJECT);
    EXPECT_EQ(g_ctorSelf, result.pObj);
    EXPECT_EQ(g_ctorOther, caller);
    EXPECT_EQ(g_ctorCalledFromNew, 1);
    EXPECT_EQ(g_VXCConstructorCalledFromNew, 5);  // restored
    EXPECT_EQ(result.pObj->m_pPrototype, ctor->m_pStatic);
    EXPECT_EQ(Own(result.pObj, "first")->val, 11);

    // A bound self is passed as other.
    VXObjectBase* bound = NewStruct();
    ctor->m_boundSelf = ObjValue(bound);
    // With a count of 1 the constructor receives no arguments and adds no "first". The caller is
    // passed as before, so seeing bound as other shows that the bound self takes precedence.
    F_JSNewKVLObject(result, AsCInstance(caller), nullptr, 1, args);
    EXPECT_EQ(g_ctorOther, bound);
}

TEST_F(StructModel, New_Errors) {
    EXPECT_EQ(ErrorOf([] {
                  RValue args[1] = {ObjValue(NewConstructor(false))};
                  RValue r{};
                  F_JSNewKVLObject(r, nullptr, nullptr, 1, args);
              }),
              "target function for 'new' must be a constructor");
    EXPECT_EQ(ErrorOf([] {
                  RValue args[1] = {ObjValue(NewStruct())};
                  RValue r{};
                  F_JSNewKVLObject(r, nullptr, nullptr, 1, args);
              }),
              "Trying to construct something that isn't a function");
    // An unset constructor throws a ReferenceError object (reported by the
    // interpreter's throw when no script handler takes it).
    EXPECT_NE(ErrorOf([] {
                  RValue args[1] = {};
                  args[0].kind = VALUE_UNSET;
                  RValue r{};
                  F_JSNewKVLObject(r, nullptr, nullptr, 1, args);
              }),
              "<no error>");
    EXPECT_EQ(ErrorOf([] {
                  RValue args[1] = {Real(3)};
                  RValue r{};
                  F_JSNew(r, nullptr, nullptr, 1, args);
              }),
              "Trying to construct something which isn't an object");
    EXPECT_EQ(ErrorOf([] {
                  // A native function made with false as its last argument is an object, so it
                  // gets past the check that stopped the number 3 above and fails at the next one,
                  // for the missing constructor.
                  RValue args[1] = {ObjValue(JS_SetupFunction(Getter, 0, false))};
                  RValue r{};
                  F_JSNew(r, nullptr, nullptr, 1, args);
              }),
              "Trying to construct something that does not have a constructor");
}

TEST_F(StructModel, New_ScriptIndexStoresMethodAsGlobal) {
    // The replacement hook below captures nothing, so what it records must live in static
    // variables. They are reset by hand for repeated runs.
    static CScriptRef* made = nullptr;
    static int makes = 0;
    made = nullptr;
    makes = 0;
    // Script 7 is "kvl_Script_Shape".
    for (int i = 0; i < 8; ++i) gamedata::Script_Add("kvl_Script_Shape", -1, nullptr, false);
    auto savedMake = g_ArgumentServices.makeMethod;
    g_ArgumentServices.makeMethod = [](RValue* out, int index) {
        EXPECT_EQ(index, 100007);
        ++makes;
        made = NewConstructor(true);
        *out = ObjValue(made);
    };
    RValue args[1] = {Real(100007)};
    RValue r{};
    F_JSNewKVLObject(r, nullptr, nullptr, 1, args);
    // The second construction with the same number must find the method stored by the first. If it
    // built another, makes would be 2 and objects of one constructor would have different
    // prototypes.
    F_JSNewKVLObject(r, nullptr, nullptr, 1, args);
    // The hook is put back before the checks, since ASSERT_NE can leave the test early and SetUp
    // does not reset this table directly.
    g_ArgumentServices.makeMethod = savedMake;
    EXPECT_EQ(makes, 1);
    // The global is stored under the script's name without its "kvl_Script_" prefix, so
    // "kvl_Script_Shape" is found as "Shape".
    RValue* global = g_pGlobal->FindValue("Shape");
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->pObj, made);
    EXPECT_EQ(global->flags, 0u);
    EXPECT_EQ(r.pObj->m_pPrototype, made->m_pStatic);
    gamedata::Script_Free();
}

TEST_F(StructModel, NewObject_TakesNameValuePairs) {
    VXRValue name("k");
    // Names and values alternate, so two arguments make one member: "k" with the value 4.
    RValue args[2] = {name, Real(4)};
    RValue r{};
    F_JSNewObject(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(Own(r.pObj, "k")->val, 4);
    EXPECT_EQ(Own(r.pObj, "k")->flags, 7u);
    EXPECT_EQ(r.pObj->m_pPrototype, g_VXJSStandardBuiltInObjectPrototype);
    EXPECT_STREQ(r.pObj->m_pClass, "struct");
}

TEST_F(StructModel, GenericObject_SharesOneObjectPrototype) {
    RValue a{}, b{};
    // The constructor works on an object that already exists: VXSetInstance puts one into the
    // result, and JS_GenericObjectConstructor then gives it its class and prototype.
    VXSetInstance(&a);
    VXSetInstance(&b);
    JS_GenericObjectConstructor(a, nullptr, nullptr, 0, nullptr);
    JS_GenericObjectConstructor(b, nullptr, nullptr, 0, nullptr);
    EXPECT_STREQ(a.pObj->m_pClass, "Object");
    ASSERT_NE(a.pObj->m_pPrototype, nullptr);
    // Pointer equality matters here: a member placed on this prototype is visible through every
    // generic object that shares it.
    EXPECT_EQ(a.pObj->m_pPrototype, b.pObj->m_pPrototype);
    EXPECT_STREQ(a.pObj->m_pPrototype->m_pClass, "___struct___");
    EXPECT_TRUE(JS_HasProperty(a.pObj, "toString"));

    // Prototypes answer reads with the default hook and have no delete or
    // define hook of their own.
    VXObjectBase* parent = NewStruct();
    VXObjectBase* proto = JS_NewPrototypeObject("P", parent);
    EXPECT_STREQ(proto->m_pClass, "P");
    EXPECT_EQ(proto->m_kind, OBJECT_KIND_OBJECT);
    EXPECT_EQ(proto->m_pPrototype, parent);
    EXPECT_TRUE(proto->IsExtensible());
    EXPECT_EQ(proto->m_getOwnProperty, &JS_DefaultGetOwnProperty);
    EXPECT_EQ(proto->m_deleteProperty, nullptr);
    EXPECT_EQ(proto->m_defineOwnProperty, nullptr);
    EXPECT_EQ(a.pObj->m_pPrototype->m_getOwnProperty, &JS_DefaultGetOwnProperty);
}

// ---------------------------------------------------------------------------
// typeof, instanceof, delete
// ---------------------------------------------------------------------------

TEST_F(StructModel, Typeof_Table) {
    RValue arr{};
    arr.kind = VALUE_ARRAY;
    RValue nul{};
    nul.kind = VALUE_NULL;
    RValue boolean{};
    boolean.kind = VALUE_BOOL;
    RValue i64{};
    i64.kind = VALUE_INT64;
    RValue unset{};
    unset.kind = VALUE_UNSET;
    // An object value whose pointer is null. typeof must answer "object" without following the
    // pointer to look for a function.
    RValue nullObj = ObjValue(nullptr);
    VXRValue str("s");
    struct Case {
        RValue v;
        const char* text;
    } cases[] = {{Real(1), "number"},  {i64, "number"},
                 {str, "string"},      {Undef(), "undefined"},
                 {unset, "undefined"}, {ObjValue(NewStruct()), "object"},
                 {nullObj, "object"},  {ObjValue(JS_SetupFunction(Getter, 0, false)), "function"},
                 {nul, "object"},      {boolean, "boolean"},
                 {arr, "[[unknown]]"}};
    for (Case& c : cases) {
        RValue r{};
        r.kind = VALUE_UNDEFINED;
        // Each answer is written to r as a string value, so the loop frees it before the next
        // round.
        F_JSTypeof(r, nullptr, nullptr, 1, &c.v);
        EXPECT_EQ(Text(r), c.text);
        FREE_RValue(&r);
    }
}

TEST_F(StructModel, InstanceOf_WalksPrototypes) {
    CScriptRef* ctor = JS_SetupFunction(Getter, 0, true);
    VXObjectBase* protoObj = NewStruct();
    // Slot 0 of the constructor holds the prototype object that instanceof looks for. The last
    // check in this test uses a constructor with that slot left unfilled and gets an error instead
    // of false.
    ctor->Add(0, protoObj, 0);
    VXObjectBase* instance = NewStruct();
    instance->m_pPrototype = NewStruct();
    // The match lies two steps up: instance, then an unrelated struct, then protoObj. A test of
    // the direct prototype alone would answer false.
    instance->m_pPrototype->m_pPrototype = protoObj;
    // The constructor comes first and the value under test second, the reverse of the order in a
    // script's instanceof expression.
    RValue args[2] = {ObjValue(ctor), ObjValue(instance)};
    RValue r{};
    F_JSInstanceOf(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(r.kind, VALUE_BOOL);
    EXPECT_EQ(r.val, 1.0);
    args[1] = Real(4);  // not a struct: false, no error
    F_JSInstanceOf(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(r.val, 0.0);
    args[1] = ObjValue(NewStruct());
    F_JSInstanceOf(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(r.val, 0.0);
    // A constructor without a prototype object.
    EXPECT_EQ(ErrorOf([] {
                  RValue a[2] = {ObjValue(JS_SetupFunction(Getter, 0, true)), ObjValue(NewStruct())};
                  RValue res{};
                  F_JSInstanceOf(res, nullptr, nullptr, 2, a);
              }),
              "Left-hand side of instanceof is not an object");
}

TEST_F(StructModel, Delete_ReleasesArgument) {
    VXRValue s("text");
    RValue arg = s;
    // arg and s share one string, and this call counts the second reference by hand. The count
    // goes from 1 to 2 and F_JSDelete gives one back, which leaves 1 for s. Without it, the
    // release would take away the reference that s still owns.
    arg.pRefString->inc();
    // The result starts as 3 so that finding undefined afterwards shows the call really wrote to
    // it.
    RValue r = Real(3);
    F_JSDelete(r, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(arg.kind, VALUE_UNDEFINED);
    EXPECT_EQ(r.kind, VALUE_UNDEFINED);
    EXPECT_EQ(s.pRefString->refCount(), 1);
}
