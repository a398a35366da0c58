// Stores the application writes through the facade reach the collector's
// write barrier: young structs stored into older objects survive young
// collections, in every form of store.
#include "tests/support/compiled_app_fixture.h"

#include "runtime/script/gc/gc.h"
#include "runtime/script/object/object.h"

using namespace app;

namespace {

using FacadeStore = CompiledApp;

bool IsLive(VXObjectBase* obj) { return obj->m_slot >= 0 && g_slotObjects.Get(obj->m_slot) == obj; }

VXObjectBase* NewStruct() { return VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT); }

// Young collections that free what no root or older object is known to hold.
void CollectYoung() {
    for (int i = 0; i < 3; ++i) DoGenerationalGC(0);
}

// An existing struct, kept by a global variable and promoted past the
// youngest generation.
VXObjectBase* OlderStruct() {
    VXObjectBase* holder = NewStruct();
    ::kvl::Set(g_pGlobal, kvlv_y, VXRValue(holder));
    DoGenerationalGC(2);
    return holder;
}

TEST_F(FacadeStore, YoungStructStoredIntoAnOlderStructSurvivesYoungCollections) {
    VXObjectBase* holder = OlderStruct();
    ASSERT_TRUE(IsLive(holder));
    ASSERT_GT(holder->m_gen, 0);

    VXObjectBase* fresh = NewStruct();
    ::kvl::Var(holder, kvlv_x) = VXRValue(fresh);
    CollectYoung();
    EXPECT_TRUE(IsLive(fresh)) << "the struct is still referenced by the older one";
}

TEST_F(FacadeStore, EveryFormOfStoreKeepsItsStruct) {
    VXObjectBase* holder = OlderStruct();
    ASSERT_GT(holder->m_gen, 0);
    Run(kvl_GlobalScript_sc_store, {VXRValue(holder)});
    CollectYoung();

    // The Point each store made, by the x it was given.
    auto point = [](const VXRValue& v, double x) {
        ASSERT_EQ(v.Kind(), uint32_t(VALUE_OBJECT)) << x;
        EXPECT_TRUE(IsLive(v.pObj)) << x;
        EXPECT_EQ(::kvl::Get(v.pObj, kvlv_x).AsReal(), x);
    };
    const ::kvl::Var global_list = ::kvl::Global(kvlv_list);
    point(::kvl::Get(holder, kvlv_x), 1.0);
    point(::kvl::Get(holder, kvlv_list)[0], 3.0);
    point(global_list[0], 5.0);
    point(::kvl::Global(kvlv_total), 7.0);
    point(::kvl::Global(kvlv_visits), 9.0);
    point(::kvl::Global(kvlv_hits), 11.0);
    EXPECT_EQ(Text(::kvl::Get(holder, kvlv_y)), "n1");
    EXPECT_EQ(::kvl::Get(holder, kvlv_list)[1].AsReal(), 4.0);
    EXPECT_EQ(GetContextStackTop(), nullptr) << "every store left the write-context stack";
}

// Compound assignments and steps keep the language's kinds, on numbers in
// place and on anything else through the store.
TEST_F(FacadeStore, CompoundAssignmentsAndSteps) {
    ::kvl::Var v(g_pGlobal, kvlv_x);
    v = 1;
    v += 2;
    EXPECT_EQ(v.Kind(), uint32_t(VALUE_INT32));
    EXPECT_EQ(v.AsInt32(), 3);
    v *= 2.5;
    EXPECT_EQ(v.AsReal(), 7.5);
    EXPECT_EQ((v++).AsReal(), 7.5);
    EXPECT_EQ((--v).AsReal(), 7.5);
    v = "12";
    ++v;  // a string steps as a number
    EXPECT_EQ(v.AsReal(), 13.0);
    v = "a";
    v += "b";
    EXPECT_EQ(Text(v), "ab");
    RaisedError e = ErrorOf([&] { v += 1; });
    EXPECT_EQ(e.message, "unable to add a number to string");
    EXPECT_EQ(v + "c", VXRValue("abc"));
    EXPECT_TRUE(v == "ab");

    ::kvl::Var list(g_pGlobal, kvlv_list);
    list[2] = 1;
    list[2] += 1;
    ++list[2];
    EXPECT_EQ(list.ArrayLength(), 3);
    EXPECT_EQ(list[2].AsReal(), 3.0);
    e = ErrorOf([&] { list[-1] += 1; });
    EXPECT_EQ(e.message, "index out of bounds request -1 maximum size is 3");
    EXPECT_EQ(GetContextStackTop(), nullptr) << "popped also when the store raised";

    // A field of a value that is not a struct, an instance or a number.
    e = ErrorOf([&] { ::kvl::Var(::kvl::ObjectOf(VXRValue("2"), kvlv_x), kvlv_x) = 1; });
    EXPECT_EQ(e.message, "unable to access variable x of a value that is not a struct or instance");
}

}  // namespace
