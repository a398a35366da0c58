// The collector's stress mode at the facade's safe points: a complete young
// collection where the outermost compiled call ends, with what its caller
// holds kept alive, so a store that skipped the write barrier shows at once.
#include "tests/support/compiled_app_fixture.h"

#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_stress.h"

#include <cstdlib>
#include <string>

namespace app {

// Stores a new Point into arg0.x by copying into the cell without the
// write-context bracket: the barrier sees no container (the store the
// facade's variables used to make).
KVL_SCRIPT(sc_store_unbracketed) {
    KVL_ENTER_SCRIPT();
    VXRValue point = KVL_NEW(KVL_FUNCTION_INDEX(Point), 1.0, 2.0);
    COPY_RValue(KVL_ARG(0).pObj->InternalGetVXVarRefL(kvlv_x.id), &point);
    return result;
}

}  // namespace app

using namespace app;

namespace {

class StressMode : public CompiledApp {
protected:
    void SetUp() override {
        CompiledApp::SetUp();
        m_wasOn = g_GCStressMode;
        GCStressSetEnabled(true);
    }
    void TearDown() override {
        GCStressSetEnabled(m_wasOn);
        CompiledApp::TearDown();
    }
    // Whether the slot table still holds the object (the pointer is not
    // followed: the object may be gone).
    static bool IsLive(const void* obj) {
        for (int slot = 0; slot < g_slotObjects.Capacity(); ++slot)
            if (g_slotObjects.Get(slot) == obj) return true;
        return false;
    }
    // A struct kept by a global variable, older than the youngest generation.
    static VXObjectBase* OlderStruct() {
        VXObjectBase* s = VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
        ::kvl::Global(kvlv_y) = VXRValue(s);
        DoGenerationalGC(2);
        return s;
    }
    bool m_wasOn = false;
};

TEST_F(StressMode, AStoreWithoutTheBarrierLosesItsStructAtTheEndOfTheCall) {
    VXObjectBase* holder = OlderStruct();
    ASSERT_GT(holder->m_gen, 0);
    Run(kvl_GlobalScript_sc_store_unbracketed, {VXRValue(holder)});
    const RValue* cell = holder->InternalReadVXVar(kvlv_x.id);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(IsLive(cell->pObj)) << "collected at the safe point while still referenced";
    SetUndefined(holder->InternalGetVXVarRefL(kvlv_x.id));  // the cell points at nothing now

    // The same store through the facade keeps it (sc_store writes h.x).
    Run(kvl_GlobalScript_sc_store, {VXRValue(holder)});
    ASSERT_EQ(::kvl::Get(holder, kvlv_x).Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_TRUE(IsLive(::kvl::Get(holder, kvlv_x).pObj));
}

TEST_F(StressMode, OnlyTheOutermostCallEndingNormallyCollects) {
    int before = GCStressCollections();
    EXPECT_EQ(Run(kvl_GlobalScript_sc_twice, {VXRValue(5.0)}).AsReal(), 1006.0);
    EXPECT_EQ(GCStressCollections(), before + 1) << "the nested calls are no safe points";

    before = GCStressCollections();
    EXPECT_FALSE(ErrorOf([&] { Run(kvl_GlobalScript_sc_outer, {VXRValue("x")}); }).message.empty());
    EXPECT_EQ(GCStressCollections(), before) << "not while the error passes to the caller";
    EXPECT_EQ(Text(Run(kvl_GlobalScript_sc_catch, {VXRValue("x")})), "test_fail: x");
    EXPECT_EQ(GCStressCollections(), before + 1);

    GCStressSetEnabled(false);
    Run(kvl_GlobalScript_sc_add, {VXRValue(1.0), VXRValue(2.0)});
    EXPECT_EQ(GCStressCollections(), before + 1) << "off: no collection";
}

TEST_F(StressMode, TheCallersResultArgumentsAndSelfSurvive) {
    VXObjectBase* argument = VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    std::vector<VXRValue> values{VXRValue(argument)};
    std::vector<VXRValue*> pointers{&values[0]};
    VXRValue point;
    CInstance* g = AsCInstance(g_pGlobal);
    // Held only here: the result, the argument and the struct used as self.
    VXObjectBase* self = VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    VXRValue selfValue(self);
    kvl_GlobalScript_sc_argc(AsCInstance(self), g, point, 1, pointers.data());
    EXPECT_TRUE(IsLive(argument));
    EXPECT_TRUE(IsLive(self));

    point = Run(kvl_GlobalScript_sc_make_point, {VXRValue(3.0), VXRValue(4.0)});
    ASSERT_EQ(point.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_TRUE(IsLive(point.pObj));
    EXPECT_EQ(::kvl::Get(point.pObj, kvlv_y).AsReal(), 4.0);
}

}  // namespace

namespace {

// The gcstress registration of these programs sets KV_GC_STRESS=1: the mode
// is then on from the start.
TEST(StressSetting, FollowsTheEnvironment) {
    const char* value = std::getenv("KV_GC_STRESS");
    const bool on = value != nullptr && *value != '\0' && std::string(value) != "0";
    EXPECT_EQ(g_GCStressMode, on);
}

}  // namespace
