// The data structures under the collector: what a structure holds lives as
// long as the structure, is collected once it is destroyed, and the
// collector's walk of a map does not race with another thread filling it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/game/game_standin.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/link.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/value/array.h"
#include "tests/support/ds_test_support.h"
#include "tests/support/game_tables.h"
#include "tests/support/loaded_game.h"

namespace {

using dstest::Call;
using dstest::Value;

// Drives the ds_ builtins through Call and checks after full collections which objects are still
// alive. The fixture collects before each test and takes a baseline, so counts are differences
// from that point. Most tests put a fresh struct or array into a structure, let go of other
// references, collect, then destroy the structure and collect again. Another calls the marking
// hook directly on a bit array, and the last collects while a second thread adds to a map under
// the lock.
bool IsLive(VXObjectBase* obj) { return obj->m_slot >= 0 && g_slotObjects.Get(obj->m_slot) == obj; }

// A value holding a new struct that nothing else refers to.
Value NewStructValue(VXObjectBase** obj) {
    *obj = VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    Value v;
    v.v.pObj = *obj;
    v.v.flags = 0;
    // The caller's bare pointer serves only to identify the struct. It does not keep it alive, so
    // the value stored in a structure is the sole reference once temporaries are gone.
    v.v.kind = VALUE_OBJECT;
    return v;
}

class DsCollector : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static, so the builtins are registered once per process even when the suite is set up
        // again, as with repeated runs.
        static bool registered = false;
        if (!registered) {
            InstallRuntimeServices();
            InitDataStructuresFunctions();
        }
        registered = true;
    }
    void SetUp() override {
        GC_RestoreDefaults();
        testtables::LoadCompiledApp(nullptr, nullptr);
        DoFullGC();
        // Taken after loading and a full collection, so objects the app itself keeps and leftovers
        // of earlier tests do not enter the differences.
        m_baseline = g_slotObjects.Count();
    }
    void TearDown() override {
        // The structures go first, while the game is still loaded. Emptying the tables also lets
        // the next test's handles start from 0 again.
        dstest::EmptyHandleTables();
        EndGame_StandIn();
    }

    // Full collection; the structures' detached proxies go with it.
    int LiveAfterCollection() {
        DoFullGC();
        return g_slotObjects.Count() - m_baseline;
    }

    int m_baseline = 0;
};

// One row per structure type. The store function hides the differing argument lists; its lambdas
// capture nothing, which is what lets them convert to a plain function pointer.
struct KindCase {
    const char* name;
    const char* create;
    const char* destroy;
    // Stores the value into the structure `handle`.
    void (*store)(const Value& handle, const Value& v);
};

const KindCase kKinds[] = {
    {"map", "ds_map_create", "ds_map_destroy",
     [](const Value& h, const Value& v) {
         Call("ds_map_add", {h, "k", v});
     }},
    {"list", "ds_list_create", "ds_list_destroy",
     [](const Value& h, const Value& v) {
         Call("ds_list_add", {h, v});
     }},
    {"stack", "ds_stack_create", "ds_stack_destroy",
     [](const Value& h, const Value& v) {
         Call("ds_stack_push", {h, v});
     }},
    {"queue", "ds_queue_create", "ds_queue_destroy",
     [](const Value& h, const Value& v) {
         Call("ds_queue_enqueue", {h, v});
     }},
    {"priority", "ds_priority_create", "ds_priority_destroy",
     [](const Value& h, const Value& v) {
         Call("ds_priority_add", {h, v, 1});
     }},
    {"grid", "ds_grid_create", "ds_grid_destroy",
     [](const Value& h, const Value& v) {
         // Cell (1, 1) needs a grid of at least 2 by 2; the test creates 3 by 3.
         Call("ds_grid_set", {h, 1, 1, v});
     }},
};

}  // namespace

// NonGenerationalPass calls through this pointer, so it relies on the setup having filled it.
TEST_F(DsCollector, MarkingHook_IsInstalledByStartUp) { EXPECT_NE(g_pGCMarkDataStructureChildren, nullptr); }

TEST_F(DsCollector, StructHeldOnlyByAStructure_LivesUntilTheStructureIsDestroyed) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.name);
        // Making a std::string compares the text; two const char pointers would compare addresses.
        // Only the grid needs sizes to be created.
        Value handle = k.name == std::string("grid") ? Call(k.create, {3, 3}) : Call(k.create);
        VXObjectBase* obj = nullptr;
        // The temporary value dies at the end of this statement, leaving the structure as the only
        // holder.
        k.store(handle, NewStructValue(&obj));
        EXPECT_EQ(LiveAfterCollection(), 2) << "the struct and the structure's proxy";
        EXPECT_TRUE(IsLive(obj));
        EXPECT_EQ(LiveAfterCollection(), 2) << "and again";

        Call(k.destroy, {handle});
        EXPECT_EQ(LiveAfterCollection(), 0) << "struct and detached proxy collected";
    }
}

TEST_F(DsCollector, ArrayHeldOnlyByAMap_LivesUntilTheMapIsDestroyed) {
    // Arrays are counted separately from slot objects, so this test keeps its own baseline.
    const int arrays = LiveArrayCount();
    Value map = Call("ds_map_create");
    {
        // The inner scope ends this reference before the collection, so the map alone holds the
        // array.
        Value array;
        // Stores 0, 10 and 20, so index 2 reads back as 20.
        for (int i = 0; i < 3; ++i) ARRAY_LVAL_RValue(&array.v, i)->val = i * 10.0;
        Call("ds_map_add", {map, "a", array});
    }
    DoFullGC();
    EXPECT_EQ(LiveArrayCount(), arrays + 1);
    Value found = Call("ds_map_find_value", {map, "a"});
    ASSERT_EQ(found.Kind(), VALUE_ARRAY);
    EXPECT_EQ(ARRAY_RVAL_RValue(&found.v, 2)->val, 20.0);
    // Drops the reference that the lookup returned. Otherwise `found` would keep the array alive
    // and the last count would be one too high.
    found = Value();

    Call("ds_map_destroy", {map});
    DoFullGC();
    EXPECT_EQ(LiveArrayCount(), arrays);
}

TEST_F(DsCollector, NestedMarks_DestroyEachStructureOnceAndFreeWhatTheyHeld) {
    Value outer = Call("ds_map_create");
    Value inner = Call("ds_map_create");
    Value list = Call("ds_list_create");
    // The self mark therefore names handle 0, which has to work as a real index and not as "none".
    ASSERT_EQ(outer.Index(), 0);
    VXObjectBase* a = nullptr;
    VXObjectBase* b = nullptr;
    Call("ds_map_add", {inner, "s", NewStructValue(&a)});
    Call("ds_list_add", {list, NewStructValue(&b)});
    // Two marks name the same inner map, one the list, one the outer map itself.
    Call("ds_map_add_map", {outer, "m1", inner});
    // Destroying outer now reaches inner twice, and through "self" reaches outer while its own
    // destruction is under way.
    Call("ds_map_add_map", {outer, "m2", inner});
    Call("ds_map_add_list", {outer, "l", list});
    Call("ds_map_add_map", {outer, "self", outer});
    // Three structures but only two proxies: outer holds handles to other structures and no struct
    // of its own.
    EXPECT_EQ(LiveAfterCollection(), 4) << "two structs, two proxies";
    EXPECT_TRUE(IsLive(a));
    EXPECT_TRUE(IsLive(b));

    Call("ds_map_destroy", {outer});
    EXPECT_EQ(Call("ds_exists", {inner, DS_TYPE_MAP}).Real(), 0.0);
    EXPECT_EQ(Call("ds_exists", {list, DS_TYPE_LIST}).Real(), 0.0);
    EXPECT_EQ(Call("ds_exists", {outer, DS_TYPE_MAP}).Real(), 0.0);
    EXPECT_EQ(LiveAfterCollection(), 0);
}

TEST_F(DsCollector, NonGenerationalPass_MarksWhatTheStructuresHold) {
    Value map = Call("ds_map_create");
    Value grid = Call("ds_grid_create", {2, 2});
    VXObjectBase* a = nullptr;
    VXObjectBase* b = nullptr;
    Call("ds_map_add", {map, NewStructValue(&a), 1});  // as a key
    Call("ds_grid_set", {grid, 0, 1, NewStructValue(&b)});
    // Capacity and not Count, because the bits are indexed by slot and a live object's slot can
    // lie beyond the number of live objects.
    const int count = g_slotObjects.Capacity();
    // One bit per slot, 32 to a word, with one extra word for the remainder: a capacity of 100
    // gives 4 words. All bits start clear, so a set bit comes from the hook.
    std::vector<uint32_t> bits(size_t(count / 32 + 1), 0);
    g_pGCMarkDataStructureChildren(bits.data(), count);
    EXPECT_TRUE(IsBitSet(bits.data(), a->m_slot));
    EXPECT_TRUE(IsBitSet(bits.data(), b->m_slot));
}

// Asynchronous events fill maps on their own thread under the lock while the
// main thread collects: the proxy's walk of the map takes the lock too.
TEST_F(DsCollector, CollectionWhileAnotherThreadFillsTheMap) {
    Value handle = Call("ds_map_create");
    VXObjectBase* obj = nullptr;
    // Added before the thread starts, so the collector has a struct to find in the map while it
    // grows.
    Call("ds_map_add", {handle, "s", NewStructValue(&obj)});
    CDS_Map* map = themaps.Get(handle.Index());
    ASSERT_NE(map, nullptr);

    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    constexpr int kEntries = 50000;
    // No fatal assertion may come between here and the join: returning early would destroy a
    // joinable thread, which ends the process. The lambda also borrows this function's locals by
    // reference.
    std::thread filler([&] {
        started = true;
        for (int i = 0; i < kEntries; ++i) {
            RValue key, value;
            key.val = i;
            key.flags = 0;
            key.kind = VALUE_REAL;
            value = key;
            // Taken anew for each entry and released at the end of the loop body, which lets
            // collections fall between two additions.
            DS_AutoMutex lock;
            map->Add(&key, &value);
        }
        done = true;
    });
    while (!started) std::this_thread::yield();
    int collections = 0;
    // Runs until the filler is finished and at least ten collections are done, so a filler that
    // ends quickly still leaves a minimum of work.
    while (!done || collections < 10) {
        DoFullGC();
        ++collections;
    }
    filler.join();
    EXPECT_TRUE(IsLive(obj));
    // The keys 0 to 49999 are distinct numbers and "s" is a string, so none replaces another:
    // 50000 + 1 entries.
    EXPECT_EQ(Call("ds_map_size", {handle}).Real(), kEntries + 1.0);
}
