// Method values, static structs and the shared prototypes of engine objects.
#include "runtime/script/object/method.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/script/call/error.h"
#include "runtime/script/object/shared_prototype.h"
#include "runtime/script/value/string.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/method_fixture.h"

using namespace methodfx;

namespace {

using kvtest::ErrorOf;

// A null from RValueText must not reach the std::string constructor, so it becomes a marker text
// that a failed comparison then prints.
std::string Text(const RValue& v) { return RValueText(&v) ? RValueText(&v) : "<not a string>"; }

class Method : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallScripts(); }
    // This global outlives a test. Setting it to 0 makes each test independent of the ones that
    // ran before it.
    void SetUp() override { g_VXCConstructorCalledFromNew = 0; }
};

TEST_F(Method, New_IsEmptyWithMethodPrototype) {
    RValue v{};
    VXSetScriptRef(&v);
    CScriptRef* m = AsRef(v);
    ASSERT_NE(m, nullptr);
    EXPECT_GE(m->m_slot, 0);
    EXPECT_EQ(m->m_extensionIndex, -1);
    EXPECT_EQ(m->m_callValue.kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(m->m_boundSelf.kind, uint32_t(VALUE_UNSET));
    EXPECT_FALSE(m->IsBound());
    EXPECT_EQ(m->m_pScript, nullptr);
    EXPECT_EQ(m->m_pCompiledFunc, nullptr);
    EXPECT_EQ(m->m_pStatic, nullptr);
    EXPECT_EQ(m->m_pClass, nullptr);

    // Methods share one prototype object, and that object has no prototype of its own, so a member
    // lookup on a method ends there.
    VXObjectBase* proto = m->m_pPrototype;
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto, GetMethodPrototype());
    EXPECT_STREQ(proto->m_pClass, "[[Method]]");
    EXPECT_EQ(proto->m_kind, OBJECT_KIND_OBJECT);
    EXPECT_EQ(proto->m_pPrototype, nullptr);
    const RValue* toString = proto->FindValue("toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->flags, uint32_t(RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE));
    CScriptRef* ts = AsRef(*toString);
    ASSERT_NE(ts, nullptr);

    // "toString" names the method it runs for.
    RValue text{};
    // The native function is called directly, so the caller prepares the result value and releases
    // the text after reading it.
    SetUndefined(&text);
    ts->m_pNativeFunc(text, AsCInstance(m), nullptr, 0, nullptr);
    EXPECT_EQ(Text(text), "function");
    FREE_RValue(&text);
    // Without a name the text was the bare word. The same call on the same object now appends the
    // name, so m_pName is read at call time and not when the method is made.
    m->m_pName = "kvl_GlobalScript_add";
    ts->m_pNativeFunc(text, AsCInstance(m), nullptr, 0, nullptr);
    EXPECT_EQ(Text(text), "function kvl_GlobalScript_add");
    FREE_RValue(&text);
}

// The third argument decides the binding: null leaves m_boundSelf at VALUE_UNSET, while an object
// is stored there as VALUE_OBJECT.
TEST_F(Method, SetScriptRef_BindsOnlyWhenSelfGiven) {
    VXObjectBase* s = NewStruct();
    RValue unbound{}, bound{};
    VXSetScriptRef(&unbound, Add, nullptr);
    VXSetScriptRef(&bound, Add, s);
    EXPECT_EQ(AsRef(unbound)->m_boundSelf.kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(AsRef(bound)->m_boundSelf.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(AsRef(bound)->m_boundSelf.pObj, s);
    EXPECT_EQ(AsRef(bound)->m_pCompiledFunc, &Add);
}

TEST_F(Method, SetScriptRef_ScriptFunction_GetsConstructorMarkAndOneStatic) {
    RValue a{}, b{}, plain{};
    VXSetScriptRef(&a, Vec, nullptr);
    VXSetScriptRef(&b, Vec, nullptr);
    VXSetScriptRef(&plain, Add, nullptr);
    EXPECT_TRUE(AsRef(a)->IsConstructor());
    EXPECT_FALSE(AsRef(plain)->IsConstructor());

    VXObjectBase* st = AsRef(a)->m_pStatic;
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st->m_pClass, "kvl_Script_Vec");
    EXPECT_EQ(AsRef(b)->m_pStatic, st);  // made once, shared by every method
    // The static struct can be reached through the method, the script, the script's code and the
    // lookup by index. All four must give the same pointer, or a static written through one path
    // would be missing on another.
    CScript* script = Script_Data(0);
    EXPECT_EQ(script->m_pStatic, st);
    EXPECT_EQ(script->GetCode()->m_pStatic, st);
    EXPECT_EQ(VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE + 0), st);
    EXPECT_NE(AsRef(plain)->m_pStatic, st);
}

// A method can hold a compiled function that belongs to no script. With no script there is no
// owner for a static struct, so both pointers stay null.
TEST_F(Method, SetScriptRef_FunctionOfNoScript_HasNoStatic) {
    RValue v{};
    VXSetScriptRef(&v, Loose, nullptr);
    EXPECT_EQ(AsRef(v)->m_pCompiledFunc, &Loose);
    EXPECT_EQ(AsRef(v)->m_pStatic, nullptr);
    EXPECT_EQ(AsRef(v)->m_pScript, nullptr);
    EXPECT_FALSE(AsRef(v)->IsConstructor());
}

TEST_F(Method, MarkChildren_MarksBoundSelfAndStatic) {
    VXObjectBase* s = NewStruct();
    RValue v{};
    // Binding s and using Vec gives the method three children to mark: the bound self, the static
    // struct and the prototype.
    VXSetScriptRef(&v, Vec, s);
    CScriptRef* m = AsRef(v);
    ++VXObjectBase::ms_currentCounter;  // a new marking pass
    // The mark table has one bit per slot. The added word covers a capacity that is not a multiple
    // of 32: 193 slots need 193 / 32 + 1 = 7 words.
    std::vector<uint32_t> bits(size_t(g_slotObjects.Capacity() / 32 + 1), 0);
    m->MarkOnlyChildren4GC(bits.data(), g_slotObjects.Capacity());
    // The slot number splits into a word and a bit: slot 70 is bit 6 (70 & 31) of word 2 (70 >>
    // 5).
    auto marked = [&](VXObjectBase* o) { return (bits[size_t(o->m_slot >> 5)] >> (o->m_slot & 31)) & 1u; };
    EXPECT_TRUE(marked(s));
    EXPECT_TRUE(marked(m->m_pStatic));
    EXPECT_TRUE(marked(m->m_pPrototype));
}

// An index that names neither a script nor a code block answers null and gets no struct made for
// it. Script 3 exists, so its first lookup creates the struct and stores it on the script.
TEST_F(Method, GetStaticObject_ByIndex) {
    EXPECT_EQ(VXKVL_GetStaticObject(99999), nullptr);
    EXPECT_EQ(VXKVL_GetStaticObject(-1), nullptr);
    VXObjectBase* first = VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE + 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE + 3), first);  // made once
    EXPECT_EQ(Script_Data(3)->m_pStatic, first);
    EXPECT_EQ(VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE + 777), nullptr);
}

TEST_F(Method, GetStaticObject_CodeBlockWithoutScript) {
    // A code block of index 9 that belongs to no script (an event, say).
    const int position = Code_CreateEntry(9, false);
    // Code_CreateEntry answers a position in the code table. That is a different number from the
    // index 9 under which the block is looked up below.
    CCode* code = Code_GetEntry(position);
    ASSERT_NE(code, nullptr);
    VXObjectBase* st = VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE + 9);
    ASSERT_NE(st, nullptr);
    // With no script to hold the struct, the code block keeps it, and the second lookup finds it
    // there.
    EXPECT_EQ(code->m_pStatic, st);
    EXPECT_EQ(VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE + 9), st);
}

TEST_F(Method, GetStaticObject_OfStructIsItsPrototype) {
    VXObjectBase* s = NewStruct();
    EXPECT_EQ(VXKVL_GetStaticObject(AsCInstance(s)), s->m_pPrototype);
    EXPECT_EQ(VXKVL_GetStaticObject(static_cast<CInstance*>(nullptr)), nullptr);
}

// Without a preceding VXKVL_PrepareInheritanceCall the setter raises. The message is compared
// whole, including its final newline.
TEST_F(Method, SetStaticObject_DirectCallRaises) {
    EXPECT_EQ(ErrorOf([] {
                  VXObjectBase* s = NewStruct();
                  VXKVL_SetStaticObject(AsCInstance(s), VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE));
              }),
              "calling a constructor directly - constructors should only be called using new\n");
}

TEST_F(Method, SetStaticObject_AfterPrepareInheritance_AcceptsExactlyOne) {
    VXObjectBase* st = VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE);
    VXObjectBase* s = NewStruct();
    // One prepare call admits one VXKVL_SetStaticObject. The first setter uses it up and stores st
    // as the prototype, so the second one below raises again.
    VXKVL_PrepareInheritanceCall();
    VXKVL_SetStaticObject(AsCInstance(s), st);
    EXPECT_EQ(s->m_pPrototype, st);
    EXPECT_NE(ErrorOf([] {
                  VXObjectBase* t = NewStruct();
                  VXKVL_SetStaticObject(AsCInstance(t), nullptr);
              }),
              "");
}

// The first name stays. A parent constructor that runs later on the same object therefore cannot
// replace the name of the child.
TEST_F(Method, SetObjectConstructorName_FirstCallOnly) {
    VXObjectBase* s = NewStruct();
    VXKVL_SetObjectConstructorName(AsCInstance(s), "Child");
    VXKVL_SetObjectConstructorName(AsCInstance(s), "Parent");
    EXPECT_STREQ(s->m_pClass, "Child");
    VXKVL_SetObjectConstructorName(nullptr, "Nobody");  // no effect, no crash
}

// ---- shared prototypes ------------------------------------------------------

VXObjectBase* Plain() {
    VXObjectBase* o = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    // Clearing the prototype makes the text form of such an object show just the members a test
    // adds.
    o->m_pPrototype = nullptr;
    return o;
}

std::string TextForm(VXObjectBase* o) {
    RValue out{};
    SetUndefined(&out);
    F_Shared_prototype_toString(out, AsCInstance(o), nullptr, 0, nullptr);
    // The text is copied out before FREE_RValue drops the string it came from.
    std::string text = Text(out);
    FREE_RValue(&out);
    return text;
}

TEST_F(Method, SharedToString_Forms) {
    VXObjectBase* empty = Plain();
    EXPECT_EQ(TextForm(empty), "{  }");

    VXObjectBase* one = Plain();
    one->Add("x", 1.0, 7);
    EXPECT_EQ(TextForm(one), "{ x : 1 }");

    VXObjectBase* chained = Plain();
    chained->Add("x", 1.0, 7);
    chained->m_pPrototype = Plain();
    // The separator is written whenever a prototype follows, even an empty one: "{ ", "x : 1", ",
    // ", nothing, " }" gives the two spaces before the brace.
    EXPECT_EQ(TextForm(chained), "{ x : 1,  }");

    VXObjectBase* two = Plain();
    two->Add("u", g_undefinedRV, 7);
    two->m_pPrototype = one;
    EXPECT_EQ(TextForm(two), "{ u : undefined, x : 1 }");
}

TEST_F(Method, SharedToString_SelfReference_IsWarnedWhenVisited) {
    VXObjectBase* o = Plain();
    o->Add("me", o, 7);
    // The object is put on the visited list by hand, as if its conversion were already under way,
    // and taken off again so that a later conversion does not find it.
    STRING_AddVisited(o);
    EXPECT_EQ(TextForm(o), "{ me : \"Warning: recursive struct found\" }");
    STRING_RemoveVisited(o);
}

// Stays null until the first constructor call fills it through its address. Later calls find it
// set and reuse it.
VXObjectBase* g_sharedProto = nullptr;
int g_getterCalls = 0;
VXObjectBase* g_getterSelf = nullptr;
// Counts its calls and records its self, so a test can tell a getter call from a plain read and
// see for which object it ran.
void GetWidth(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    ++g_getterCalls;
    g_getterSelf = AsObject(self);
    result.val = 64;
    result.flags = 0;
    result.kind = VALUE_REAL;
}

TEST_F(Method, SharedPrototype_MadeOnceAndReadWithProxyAsSelf) {
    static const PropListEntry props[] = {{"width", GetWidth, nullptr}};
    VXObjectBase* a = Plain();
    VXObjectBase* b = Plain();
    JS_SharedPrototypeObjectConstructor(a, &g_sharedProto, "Sprite", "SpritePrototype", props, 1);
    // The pointer is saved between the two calls, so a prototype made anew by the second call
    // would show up as a difference.
    VXObjectBase* proto = g_sharedProto;
    JS_SharedPrototypeObjectConstructor(b, &g_sharedProto, "Sprite", "SpritePrototype", props, 1);
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(g_sharedProto, proto);
    EXPECT_EQ(a->m_pPrototype, proto);
    EXPECT_EQ(b->m_pPrototype, proto);
    EXPECT_STREQ(a->m_pClass, "Sprite");
    EXPECT_STREQ(proto->m_pClass, "SpritePrototype");
    EXPECT_EQ(proto->m_kind, OBJECT_KIND_OBJECT);
    EXPECT_EQ(proto->m_pPrototype, g_VXJSStandardBuiltInObjectPrototype);
    EXPECT_EQ(proto->FindValue("width")->flags, 0u);

    // Reading through b runs the getter with b as self.
    const int slot = Code_Variable_Find_Slot_From_Name(nullptr, "width");
    RValue* cell = b->InternalGetVXVarRef(slot);
    EXPECT_EQ(cell->val, 64);
    EXPECT_EQ(g_getterSelf, b);

    // The text form walks the chain: a's own nothing, then the prototype's
    // property read with a as self, then the standard prototype.
    g_getterCalls = 0;
    const std::string text = TextForm(a);
    // The object a has no members, so the text starts with an empty part and a separator. Just the
    // beginning is compared, because the standard prototype's members follow it.
    EXPECT_EQ(text.rfind("{ , width : 64, ", 0), 0u) << text;
    EXPECT_EQ(g_getterCalls, 1);
    EXPECT_EQ(g_getterSelf, a);

    VXObjectBase* bare = Plain();
    // Without a place to keep a shared prototype, the object still gets its class name and
    // property hook, but its prototype stays null.
    JS_SharedPrototypeObjectConstructor(bare, nullptr, "Bare", "unused", nullptr, 0);
    EXPECT_EQ(bare->m_pPrototype, nullptr);
    EXPECT_STREQ(bare->m_pClass, "Bare");
    EXPECT_EQ(bare->m_getOwnProperty, &JS_DefaultGetOwnProperty);
}

}  // namespace
