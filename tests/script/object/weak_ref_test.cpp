// Weak references: "ref" while the target lives and after it is freed, the
// target's list, retargeting and the faults that stop the program.
#include "runtime/script/object/weak_ref.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/loaded_game.h"

namespace {

// The caller owns the struct: it is returned as a bare pointer, and a test that frees it passes it
// to VXObjectBase::Free itself.
VXObjectBase* NewStruct() {
    RValue v{};
    JS_StandardBuiltInObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    return v.pObj;
}

// A weak reference made the way weak_ref_create makes one.
CWeakRef* WeakTo(VXObjectBase* target) {
    // A weak link has two halves that must agree: the reference points at its target, and the
    // target lists the reference. Freeing a target asserts that each listed reference points back,
    // so one half without the other stops the program.
    auto* ref = new CWeakRef();
    ref->SetReference(target);
    target->AddWeakReference(ref);
    return ref;
}

// "ref" read as scripts read it (through the property object's getter).
RValue ReadRef(CWeakRef* ref, int index = ARRAY_INDEX_NO_INDEX) {
    // The cell holds a property object, so GET_RValue calls its getter with ref as self. A missing
    // cell also ends as undefined; the first test checks separately that the cell exists.
    RValue* cell = ref->FindValue("ref");
    RValue out;
    SetUndefined(&out);
    if (cell != nullptr) GET_RValue(&out, cell, ref, index);
    return out;
}

// Only the first m_numWeakRefs entries count, and the order is ignored because removing an entry
// can move the last one into its place.
bool Lists(VXObjectBase* target, CWeakRef* ref) {
    for (uint32_t i = 0; i < target->m_numWeakRefs; ++i)
        if (target->m_pWeakRefs[i] == ref) return true;
    return false;
}

class WeakRef : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kvtest::EnsureGameLoaded());  // the variable tables and the slot names of a game
    }
};

TEST_F(WeakRef, New_IsWeakRefStructWithReadOnlyHiddenRef) {
    CWeakRef* ref = new CWeakRef();
    EXPECT_EQ(ref->m_kind, OBJECT_KIND_WEAKREF);
    EXPECT_GE(ref->m_slot, 0);
    EXPECT_STREQ(ref->m_pClass, "WeakRef");
    RValue* cell = ref->FindValue("ref");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->flags, 0u);  // not enumerable, configurable or writable
    // A reference that never got a target reads as undefined, the same as one whose target was
    // freed.
    EXPECT_EQ(ReadRef(ref).kind, uint32_t(VALUE_UNDEFINED));
    VXObjectBase::Free(ref, false);
}

TEST_F(WeakRef, Ref_YieldsTargetWhileAliveThenUndefined) {
    VXObjectBase* target = NewStruct();
    CWeakRef* ref = WeakTo(target);
    RValue alive = ReadRef(ref);
    EXPECT_EQ(alive.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(alive.pObj, target);
    EXPECT_TRUE(ref->IsAlive());

    VXObjectBase::Free(target, false);  // the collector frees the target
    // Freeing the target walks its list and clears the back links, so the reference never keeps a
    // pointer to freed memory.
    EXPECT_FALSE(ref->IsAlive());
    EXPECT_EQ(ReadRef(ref).kind, uint32_t(VALUE_UNDEFINED));
    // The weak reference itself stays valid and can be freed normally.
    EXPECT_STREQ(ref->m_pClass, "WeakRef");
    VXObjectBase::Free(ref, false);
}

TEST_F(WeakRef, Ref_ReadWithIndex_RaisesError) {
    VXObjectBase* target = NewStruct();
    CWeakRef* ref = WeakTo(target);
    // Index 0 is a real index, unlike ARRAY_INDEX_NO_INDEX, so the read asks for ref[0] and must
    // raise an error even though the target is alive.
    const std::string message = kvtest::ErrorOf([&] { ReadRef(ref, 0); });
    EXPECT_NE(message.find("trying to index a property which is not an array"), std::string::npos) << message;
    // Here the reference goes first, the reverse of the test above. It must leave the target's
    // list, or freeing the target next would touch a freed object.
    VXObjectBase::Free(ref, false);
    VXObjectBase::Free(target, false);
}

TEST_F(WeakRef, SetReference_SecondTargetLeavesFirstList) {
    VXObjectBase* first = NewStruct();
    VXObjectBase* second = NewStruct();
    CWeakRef* ref = WeakTo(first);
    ref->SetReference(second);
    second->AddWeakReference(ref);
    // The test never calls DetachWeakReference, so retargeting itself has to take the reference
    // off the old list.
    EXPECT_FALSE(Lists(first, ref));
    EXPECT_TRUE(Lists(second, ref));

    // If first still listed ref, this call would fail the back link check, since ref now points at
    // second.
    VXObjectBase::Free(first, false);  // no longer its target: untouched
    EXPECT_EQ(ref->GetReference(), second);
    VXObjectBase::Free(second, false);
    EXPECT_EQ(ref->GetReference(), nullptr);
    VXObjectBase::Free(ref, false);
}

TEST_F(WeakRef, ManyRefs_OneTarget_ListKeepsOthersWhenOneIsFreed) {
    VXObjectBase* target = NewStruct();
    CWeakRef* a = WeakTo(target);
    CWeakRef* b = WeakTo(target);
    CWeakRef* c = WeakTo(target);
    EXPECT_EQ(target->m_numWeakRefs, 3u);
    VXObjectBase::Free(a, false);  // the first entry goes, the last moves in
    EXPECT_EQ(target->m_numWeakRefs, 2u);
    EXPECT_TRUE(Lists(target, b));
    EXPECT_TRUE(Lists(target, c));
    VXObjectBase::Free(target, false);
    // One free has to clear all the references still listed, not just the first.
    EXPECT_FALSE(b->IsAlive());
    EXPECT_FALSE(c->IsAlive());
    VXObjectBase::Free(b, false);
    VXObjectBase::Free(c, false);
}

TEST_F(WeakRef, DetachWeakReference_AbsentDoesNothing) {
    VXObjectBase* target = NewStruct();
    CWeakRef* listed = WeakTo(target);
    CWeakRef* other = new CWeakRef();
    // other was never listed, so the count stays at 1 and the entry for listed is kept.
    target->DetachWeakReference(other);
    EXPECT_EQ(target->m_numWeakRefs, 1u);
    VXObjectBase::Free(other, false);
    VXObjectBase::Free(listed, false);
    // Freeing the listed reference took it off the list, from 1 entry to 0, so the target has
    // nothing left to clear.
    EXPECT_EQ(target->m_numWeakRefs, 0u);
    VXObjectBase::Free(target, false);
}

TEST_F(WeakRef, WeakRefToWeakRef_FreeingEitherIsSafe) {
    CWeakRef* inner = new CWeakRef();
    CWeakRef* outer = WeakTo(inner);
    // A weak reference is itself an object and can be a target. Freeing inner clears outer, so the
    // later free of outer has no old target to detach from.
    VXObjectBase::Free(inner, false);
    EXPECT_FALSE(outer->IsAlive());
    VXObjectBase::Free(outer, false);
}

using WeakRefDeathTest = WeakRef;

TEST_F(WeakRefDeathTest, AddTwice_StopsProgram) {
    // The block runs in a child process that dies on the assertion, so the objects made in it need
    // no cleanup. The string is matched against what the child writes to stderr.
    EXPECT_DEATH(
        {
            VXObjectBase* target = NewStruct();
            CWeakRef* ref = WeakTo(target);
            target->AddWeakReference(ref);
        },
        "Assertion failed: false");
}

TEST_F(WeakRefDeathTest, BrokenBackLink_StopsProgramWhenTargetFreed) {
    // The target still lists ref, but ref no longer points back. Freeing the target compares the
    // two and stops instead of clearing a reference that belongs elsewhere.
    EXPECT_DEATH(
        {
            VXObjectBase* target = NewStruct();
            CWeakRef* ref = WeakTo(target);
            ref->m_pTarget = nullptr;  // back link broken behind the list's back
            VXObjectBase::Free(target, false);
        },
        "_pRef == pWeakRef");
}

}  // namespace
