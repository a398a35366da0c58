// The tests' owned values keep what they hold from the collector while any
// copy of them lives, and leave the runtime's own roots as they found them.
#include <gtest/gtest.h>

#include "tests/support/builtin_call_support.h"
#include "tests/support/gc_test_support.h"

namespace {

using kvtest::OwnedValue;

class OwnedValueRoots : public GCWorld {};

OwnedValue StructValue(VXObjectBase* obj) {
    RValue raw{};
    raw.pObj = obj;
    raw.kind = VALUE_OBJECT;
    return OwnedValue(raw);
}

TEST_F(OwnedValueRoots, AnArrayAndAStructLiveUntilTheirLastHolderGoes) {
    OwnedValue array = OwnedValue::Array({1, "two"});
    OwnedValue object = StructValue(NewStruct());
    VXObjectBase* proxy = ArrayProxyObject(array.v.pRefArray->m_pProxy);
    VXObjectBase* obj = object.v.pObj;
    const OwnedValue arrayCopy = array;
    OwnedValue objectCopy;
    objectCopy = object;
    { const OwnedValue third = array; }  // one more holder, gone again
    array = OwnedValue();
    object = OwnedValue();
    DoFullGC();
    ASSERT_TRUE(IsLive(proxy)) << "held by the copy";
    ASSERT_TRUE(IsLive(obj)) << "held by the copy";
    EXPECT_EQ(arrayCopy.Texts().at(1), "two");
    // The last holders go with the test; its end checks that the collector
    // then frees both.
}

TEST_F(OwnedValueRoots, TheRuntimesOwnRootStaysWhenTheTestsValueGoes) {
    VXObjectBase* obj = NewStruct();
    AddGlobalObject(obj);
    { const OwnedValue held = StructValue(obj); }
    EXPECT_TRUE(g_pGCObjectContainer->Contains(obj));
    DoFullGC();
    EXPECT_TRUE(IsLive(obj));
    RemoveGlobalObject(obj);
}

}  // namespace
