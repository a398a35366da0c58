// What the node table keeps alive for the collector: a node's data struct
// and a method held only by the measure-function array.
#include <gtest/gtest.h>

#include "runtime/flex/flexpanel.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_stress.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/stdlib/method_functions.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/gc_test_support.h"

namespace {

using V = kvtest::OwnedValue;

V Call(const char* name, std::vector<V> args) { return kvtest::CallBuiltin(name, args); }

class FlexPanelCollection : public GCWorld {
protected:
    void SetUp() override {
        GCWorld::SetUp();
        int index = -1;
        if (!Code_Function_Find("flexpanel_create_node", &index)) InitYogaFunctions();
        if (!Code_Function_Find("method", &index)) InitMethodFunctions();
    }
    void TearDown() override {
        FreeAllFlexPanels();
        FINALIZE_Yoga();
        GCWorld::TearDown();
        // The built-ins go as at the end of a run: the next test, of either
        // fixture, registers its own.
        FINALIZE_Code_Function();
        g_pFunction = nullptr;
    }
};

int g_measured = 0;
void F_CountingMeasure(RValue& result, CInstance*, CInstance*, int, RValue*) {
    ++g_measured;
    FREE_RValue(&result);
    VXSetInstance(&result);
    JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    result.pObj->Add("width", 25.0, 0);
}

TEST_F(FlexPanelCollection, DataStructStaysWhileAttached) {
    V node = Call("flexpanel_create_node", {});
    VXObjectBase* held = nullptr;
    {
        V data = Call("flexpanel_node_get_data", {node});
        ASSERT_EQ(data.Kind(), uint32_t(VALUE_OBJECT));
        data.v.pObj->Add("kept", 7.0, 0);
        held = data.v.pObj;
        V again = Call("flexpanel_node_get_data", {node});
        EXPECT_EQ(again.v.pObj, held);               // made once
        Call("flexpanel_node_set_data", {node, 5});  // not a struct: ignored
    }
    for (int i = 0; i < 3; ++i) DoFullGC();
    V data = Call("flexpanel_node_get_data", {node});
    ASSERT_EQ(data.v.pObj, held);
    const RValue* kept = data.v.pObj->FindValue("kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->val, 7);
}

TEST_F(FlexPanelCollection, MeasureMethodIsARoot) {
    const double fn = kvtest::BuiltinIndex("test_counting_measure", F_CountingMeasure);
    V root = Call("flexpanel_create_node", {}), leaf = Call("flexpanel_create_node", {});
    Call("flexpanel_node_style_set_align_items", {root, 1});
    Call("flexpanel_node_insert_child", {root, leaf, 0});
    {
        // Bound to a struct of its own (unbound methods are cached for the run).
        V self;
        VXSetInstance(&self.v);
        JS_GenericObjectConstructor(self.v, nullptr, nullptr, 0, nullptr);
        V method = Call("method", {self, V(fn)});
        ASSERT_EQ(method.Kind(), uint32_t(VALUE_OBJECT));
        Call("flexpanel_node_set_measure_function", {leaf, method});
    }
    // The stress mode collects at every safe point (the end of each compiled call).
    GCStressSetEnabled(true);
    const int collections = GCStressCollections();
    for (int i = 0; i < 20; ++i) GCSafePoint(nullptr, nullptr);
    for (int i = 0; i < 3; ++i) DoFullGC();
    V stored = Call("flexpanel_node_get_measure_function", {leaf});
    ASSERT_EQ(stored.Kind(), uint32_t(VALUE_OBJECT));
    g_measured = 0;
    Call("flexpanel_calculate_layout", {root, 100, 100, 1});
    EXPECT_GT(g_measured, 0);
    V box = Call("flexpanel_node_layout_get_position", {leaf});
    EXPECT_GT(GCStressCollections(), collections);
    GCStressSetEnabled(false);
    EXPECT_EQ(box.v.pObj->FindValue("width")->val, 25);
}

}  // namespace
