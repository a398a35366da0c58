// Map and queue functions for native code.
#include <thread>

#include "runtime/ds/ds_native.h"
#include "tests/support/ds_test_support.h"
#include "tests/support/loaded_game.h"

using dstest::Call;
using dstest::ErrorOf;
using dstest::Value;

namespace {

// Tests the functions through which native code builds maps and queues by index and without script
// values. Maps are created or filled through these calls and then inspected as CDS_Map objects
// from GetDsMap, or through a built-in. The queue functions share the script queues' table and
// errors, so a bad index can raise the same error as ds_queue_size.
class DsNative : public dstest::DsTest {};

const RValue* ValueOf(CDS_Map* map, const char* key) {
    Value k(key);
    // The result points into the map's own entry, and an absent key gives null.
    MapStore* s = map->Find(&k.v);
    return s != nullptr ? &s->m_value : nullptr;
}

TEST_F(DsNative, CreateDsMap_TriplesFirstValueWins) {
    // Each triple is a key, a number and a text, and the number counts when the text is null. The
    // second "id" is dropped, so the three triples leave two entries.
    const int index = CreateDsMap(3, "id", 3.0, (const char*)nullptr, "url", 0.0, "x", "id", 9.0, (const char*)nullptr);
    CDS_Map* map = GetDsMap(index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(ValueOf(map, "id")->val, 3);
    EXPECT_STREQ(RValueText(ValueOf(map, "url")), "x");
    EXPECT_EQ(map->BucketCount(), 256);

    const int empty = CreateDsMap(0);
    EXPECT_EQ(empty, index + 1);
    EXPECT_EQ(GetDsMap(empty)->Size(), 0);
    EXPECT_EQ(GetDsMap(-1), nullptr);
    EXPECT_EQ(GetDsMap(50), nullptr);
}

TEST_F(DsNative, CreateDsMap_FromAnotherThread) {
    int index = -1;
    std::thread worker([&] { index = CreateDsMap(1, "status", 0.0, "done"); });
    // The join must come before index is read, as the worker writes it without a lock.
    worker.join();
    ASSERT_GE(index, 0);
    EXPECT_STREQ(RValueText(ValueOf(GetDsMap(index), "status")), "done");
}

TEST_F(DsNative, AddToDsMap_Kinds) {
    const int index = CreateDsMap(0);
    EXPECT_TRUE(AddToDsMap(index, "n", 1.5));
    EXPECT_TRUE(AddToDsMap(index, "n", 2.5));  // present: unchanged, still true
    EXPECT_TRUE(AddToDsMap(index, "t", (const char*)nullptr));
    EXPECT_TRUE(AddBoolToDsMap(index, "b", true));
    // A null key or an index without a map gives false, while a null text is accepted and stored
    // as an empty string.
    EXPECT_FALSE(AddToDsMap(index, nullptr, 1.0));
    EXPECT_FALSE(AddToDsMap(index + 5, "n", 1.0));
    CDS_Map* map = GetDsMap(index);
    EXPECT_EQ(ValueOf(map, "n")->val, 1.5);
    EXPECT_STREQ(RValueText(ValueOf(map, "t")), "");
    EXPECT_EQ(ValueOf(map, "b")->kind, VALUE_BOOL);
    EXPECT_EQ(ValueOf(map, "b")->val, 1.0);

    EXPECT_TRUE(F_DsMapAdd_Internal(index, "i64", int64_t(1) << 40, false));
    EXPECT_EQ(ValueOf(map, "i64")->kind, VALUE_INT64);
    // This form returns false for a key that is already present, where AddToDsMap returns true.
    EXPECT_FALSE(F_DsMapAdd_Internal(index, "i64", 2.0));
    EXPECT_TRUE(F_DsMapAdd_Internal(index, 4.0, "four"));
    EXPECT_EQ(Call("ds_map_find_value", {Value::Ref(DS_TAG_MAP, index), 4}).Text(), "four");
}

TEST_F(DsNative, DestroyDsMap_MessageUnlessQuiet) {
    const int index = CreateDsMap(0);
    DestroyDsMap(index, false);
    EXPECT_EQ(GetDsMap(index), nullptr);
    EXPECT_EQ(console, "");
    DestroyDsMap(index, true);
    EXPECT_EQ(console, "");
    // The true flag silenced the repeated destroy above; with false the message appears once, and
    // the exact comparison proves that nothing else was written.
    DestroyDsMap(index, false);
    EXPECT_EQ(console, "DestroyDsMap Attempting to destroy map that has already been destroyed 0\n");
}

TEST_F(DsNative, Queue_ThroughTheBuiltins) {
    EXPECT_EQ(DsQueueSize(-1), 0);
    const int q = DsQueueCreate();
    EXPECT_EQ(q, 0);
    // The count is followed by pairs of number and text, and a text that is not null replaces the
    // number. The pointer form below works the same way, so its 0.0 is ignored.
    DsQueueEnqueue(q, 2, 1.5, (const char*)nullptr, 0.0, "a");
    int marker = 0;
    DsQueueEnqueuePtr(q, 1, 0.0, static_cast<void*>(&marker));
    EXPECT_EQ(DsQueueSize(q), 3);
    Value out;
    DsQueueDequeue(q, &out.v);
    EXPECT_EQ(out.Real(), 1.5);
    DsQueueDequeue(q, &out.v);
    EXPECT_EQ(out.Text(), "a");
    DsQueueDequeue(q, &out.v);
    EXPECT_EQ(out.Kind(), VALUE_PTR);
    EXPECT_EQ(out.v.ptr, &marker);
    DsQueueEnqueue(q, 1, 2.0, (const char*)nullptr);
    DsQueueClear(q);
    EXPECT_EQ(DsQueueSize(q), 0);
    // Index -1 gave size 0 at the start, but an index past the table goes on to the built-in's
    // error.
    EXPECT_EQ(ErrorOf([] { DsQueueSize(4); }),
              "ds_queue_size argument 1 invalid reference to (ds_queue) - requested 4 max is 1");
}

}  // namespace
