// Variable access from bytecode: locals, arguments and outer scopes,
// members of self and of a struct on the stack, globals, the store's value
// kinds and its delete form.
#include <regex>

#include "runtime/game/builtin_variables.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "tests/support/vm_fixture.h"

namespace vmtest {
namespace {

using VmVariables = Vm;

RValue NewStruct() {
    RValue v{};
    VXSetInstance(&v);
    return v;
}

TEST_F(VmVariables, UnsetLocalNamesItself) {
    CCode* c = Load(".entry f locals=1\npushloc 0\nret.v\n");
    EXPECT_TRUE(std::regex_match(ErrorOf(c), std::regex("local variable .*\\(0\\) not set before reading it\\.")))
        << ErrorOf(c);
}

TEST_F(VmVariables, ArgumentScopePastTheCountIsUndefined) {
    // -15 with a numbered argument: 5 of 3 passed is undefined, 1 is read.
    const int five = g_nStartGlobalVariables + 2 + 5, one = g_nStartGlobalVariables + 2 + 1;
    CCode* c = Load(".entry f\npush.v args." + std::to_string(five) + "\nret.v\n");
    RValue r = Run(c, {RealRValue(1), RealRValue(2), RealRValue(3)});
    EXPECT_EQ(KindOf(&r), VALUE_UNDEFINED);
    c = Load(".entry g\npush.v args." + std::to_string(one) + "\nret.v\n");
    r = Run(c, {RealRValue(1), RealRValue(2), RealRValue(3)});
    EXPECT_EQ(r.val, 2);
}

TEST_F(VmVariables, OuterScopeReadsAndShortChains) {
    // Level 2: two parent links up from the locals, then variable 0 of that
    // scope, variable 1 of what it holds, and variable 5 there.
    VXObjectBase* target = VXAllocLocalStackNew(8);
    *target->InternalGetVXVar(5) = RealRValue(77);
    VXObjectBase* middle = VXAllocLocalStackNew(2);
    middle->InternalGetVXVar(1)->pObj = target;
    middle->InternalGetVXVar(1)->kind = VALUE_OBJECT;
    VXObjectBase* scope = VXAllocLocalStackNew(1);
    scope->InternalGetVXVar(0)->pObj = middle;
    scope->InternalGetVXVar(0)->kind = VALUE_OBJECT;
    VXObjectBase* up1 = VXAllocLocalStackNew(1);
    up1->m_pPrevLink = scope;
    VXObjectBase* locals = VXAllocLocalStackNew(1);
    locals->m_pPrevLink = up1;

    CCode* c = Load(".entry f\npush.v outer.0x205\nret.v\n");
    RValue r;
    SetUndefined(&r);
    VM::Exec(c, nullptr, nullptr, &r, locals, 0, nullptr);
    EXPECT_EQ(r.val, 77);
    // A chain one link short: the store's error, not a null followed.
    CCode* shortChain = Load(".entry g\npush.v outer.0x305\nret.v\n");
    try {
        VM::Exec(shortChain, nullptr, nullptr, &r, locals, 0, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const VXKVLException& e) {
        EXPECT_EQ(e.Message(), "Unable to find any instance for argument scope '3 / 5'");
    }
    for (VXObjectBase* o : {locals, up1, scope, middle, target}) VXObjectBase::Free(o, true);
}

TEST_F(VmVariables, StoresMakeWholeValues) {
    // A 32-bit integer stored into a member becomes a real; a bool stays a
    // bool; a string's holder moves into the member.
    RValue self = NewStruct();
    CCode* c = Load(R"(
.entry f
    push.i 7
    pop.v.i self.vmtest_a
    push.b 1
    pop.v.b self.vmtest_b
    push.s "text"
    pop.v.s self.vmtest_c
    push.v self.vmtest_a
    ret.v
)");
    RValue r = Run(c, {}, self.pObj);
    EXPECT_EQ(KindOf(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 7);
    const RValue* b = self.pObj->InternalReadVXVar(Code_Variable_Find("vmtest_b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(KindOf(b), VALUE_BOOL);
    const RValue* s = self.pObj->InternalReadVXVar(Code_Variable_Find("vmtest_c"));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(RValueText(s), "text");
}

TEST_F(VmVariables, StructOnTheStackAndGlobals) {
    // -9: the member of the struct below; globals written and read back.
    RValue s = NewStruct();
    CCode* c = Load(R"(
.entry f args=1
    push.d 4
    conv.d.v
    push.v outer.0
    pop.v.v struct.vmtest_m
    push.v outer.0
    push.v struct.vmtest_m
    pop.v.v global.vmtest_g
    pushglb vmtest_g
    ret.v
)");
    RValue r = Run(c, {s});
    EXPECT_EQ(r.val, 4);
}

bool s_deleteCalled = false;
void RefuseDelete(VXObjectBase*, RValue* out, const char*, bool) {
    s_deleteCalled = true;
    *out = RealRValue(0);
    out->kind = VALUE_BOOL;
}

TEST_F(VmVariables, DeleteFormAsksTheStruct) {
    RValue s = NewStruct();
    s.pObj->m_deleteProperty = RefuseDelete;
    CCode* c = Load(R"(
.entry f args=1
    push.s "member"
    conv.s.v
    push.v outer.0
    pop.v.8 key.0
    ret.v
)");
    RValue r = Run(c, {s});
    EXPECT_TRUE(s_deleteCalled);
    EXPECT_EQ(KindOf(&r), VALUE_BOOL);
    EXPECT_EQ(r.val, 0);
    // A local that was never set: the delete form answers true.
    r = Run(Load(".entry g locals=1\npop.v.8 local.x\nret.v\n"));
    EXPECT_EQ(r.val, 1);
}

double s_property = 0;
void PropertyGet(RValue& result, CInstance*, CInstance*, int, RValue*) { result = RealRValue(s_property + 1); }
void PropertySet(RValue&, CInstance*, CInstance*, int, RValue* args) { s_property = args[0].val; }

TEST_F(VmVariables, KeyedMembersGoThroughPropertiesAndKeepTheirReferences) {
    // A member that is a property object: the keyed store runs its setter
    // (the member stays the property) and the keyed read its getter.
    RValue s = NewStruct();
    JS_MakePlainStruct(s.pObj);
    s.pObj->SetProperty("vmtest_p", false, PropertyGet, PropertySet, 0);
    s.pObj->Add("vmtest_t", "text", PROPERTY_ATTRS_ALL);
    CCode* c = Load(R"(
.entry f args=1
    push.d 9
    conv.d.v
    push.s "vmtest_p"
    conv.s.v
    push.v outer.0
    pop.v.v key.0
    push.s "vmtest_p"
    conv.s.v
    push.v outer.0
    push.v key.0
    ret.v
.entry g args=1
    ; a string member read and dropped twice: each read holds its own reference
    push.s "vmtest_t"
    conv.s.v
    push.v outer.0
    push.v key.0
    popz.v
    push.s "vmtest_t"
    conv.s.v
    push.v outer.0
    push.v key.0
    ret.v
)");
    RValue r = Run(c, {s});
    EXPECT_EQ(s_property, 9);
    EXPECT_EQ(r.val, 10);
    const RValue* cell = s.pObj->FindValue("vmtest_p");
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(KindOf(cell), VALUE_OBJECT);
    EXPECT_EQ(cell->pObj->m_kind, OBJECT_KIND_PROPERTY);
    r = Run(Block("g"), {s});
    EXPECT_EQ(Text(r), "text");
    r = Run(Block("g"), {s});
    EXPECT_EQ(Text(r), "text");
    EXPECT_STREQ(RValueText(s.pObj->FindValue("vmtest_t")), "text");
}

TEST_F(VmVariables, PerInstanceBuiltinWithoutAnInstanceReadsZero) {
    // Built-in 0 is a per-instance one (its getter needs an instance).
    ASSERT_GT(g_nStartGlobalVariables, 0);
    RValue r = Run(Load(".entry f\npushbltn 0\nret.v\n"));
    EXPECT_EQ(KindOf(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 0);
}

TEST_F(VmVariables, ReadOfAMissingInstance) {
    CCode* c = Load(".entry f\npush.v 123456.vmtest_x\nret.v\n");
    EXPECT_NE(ErrorOf(c).find("Unable to find any instance for object index"), std::string::npos) << ErrorOf(c);
}

}  // namespace
}  // namespace vmtest
