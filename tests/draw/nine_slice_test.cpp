// The nine-slice object as scripts see it: its shared prototype, the six
// properties read and written through their accessors, the tilemode array
// rules and the index errors.
#include <gtest/gtest.h>

#include "runtime/draw/sprite/nine_slice.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/loaded_game.h"

namespace {

using V = kvtest::OwnedValue;
using kvtest::ErrorOf;

// Every accessor call in these tests goes through Get and Set below, which lay out the arguments
// as the accessors expect them: the value first, then the array index. The console is swapped for
// a capturing one, so warnings can be compared as text.
class NineSlice : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::LoadGame());  // the variable tables and the slot names of a game
        InstallRuntimeServices();
        m_console = dbg_csol;
        dbg_csol = &m_capture;
        m_ns = new CNineSliceData();
        // The static cast comes first so that the pointer handed over is the address of the
        // object's VXObjectBase part; a direct reinterpret_cast would skip any base offset.
        m_self = reinterpret_cast<CInstance*>(static_cast<VXObjectBase*>(m_ns));
    }
    void TearDown() override {
        // The object goes first, while the game's tables and the capturing console are still in
        // place; FreeAll comes last.
        NineSlice_Delete(m_ns);
        dbg_csol = m_console;
        // Both flags are globals that outlive the fixture, so they are put back for the next test.
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        kvtest::UnloadGame();
        Code_Variable_Shutdown();
        VXObjectBase::FreeAll();
    }
    using Accessor = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
    // Only the index is passed. The default marker means a read without brackets, which for
    // tilemode gives the whole array and for the other properties the plain value.
    V Get(Accessor getter, int index = ARRAY_INDEX_NO_INDEX) {
        V i{double(index)}, result;
        getter(result.v, m_self, m_self, 1, &i.v);
        return result;
    }
    // The argument count stays 1 although two values are laid out: the accessor finds the index in
    // the second place.
    void Set(Accessor setter, const V& value, int index = ARRAY_INDEX_NO_INDEX) {
        V i{double(index)}, result;
        RValue args[2] = {value.v, i.v};
        setter(result.v, m_self, m_self, 1, args);
    }

    CNineSliceData* m_ns = nullptr;
    CInstance* m_self = nullptr;
    kvtest::CaptureConsole m_capture;

private:
    tagIConsole* m_console = nullptr;
};

TEST_F(NineSlice, NewObjectAndItsPrototype) {
    EXPECT_EQ(m_ns->m_kind, OBJECT_KIND_NINESLICE);
    EXPECT_STREQ(m_ns->m_pClass, "NineSlice");
    ASSERT_NE(m_ns->m_pPrototype, nullptr);
    EXPECT_STREQ(m_ns->m_pPrototype->m_pClass, "NineSlicePrototype");
    for (const char* name : {"left", "top", "right", "bottom", "enabled", "tilemode"})
        EXPECT_NE(m_ns->m_pPrototype->FindValue(name), nullptr) << name;
    EXPECT_TRUE(m_ns->cache.dirty);
    EXPECT_FALSE(m_ns->enabled);

    // A second object shares the prototype.
    CNineSliceData* other = NineSlice_Create(SNineSliceSettings{1, 2, 3, 4, true, {0, 1, 2, 3, 4}});
    EXPECT_EQ(other->m_pPrototype, m_ns->m_pPrototype);
    const SNineSliceSettings s = NineSlice_Settings(other);
    // Each border gets its own decimal digit: 1 + 2*10 + 3*100 + 4*1000 = 4321, so two borders
    // exchanged on the way in or out would change the sum.
    EXPECT_EQ(s.left + s.top * 10 + s.right * 100 + s.bottom * 1000, 4321);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.tileModes[4], 4);
    NineSlice_Delete(other);
}

TEST_F(NineSlice, BordersAndEnabled) {
    const struct {
        Accessor get, set;
        int32_t CNineSliceData::*field;
    } borders[] = {
        {NineSlice_prop_GetLeft, NineSlice_prop_SetLeft, &CNineSliceData::left},
        {NineSlice_prop_GetTop, NineSlice_prop_SetTop, &CNineSliceData::top},
        {NineSlice_prop_GetRight, NineSlice_prop_SetRight, &CNineSliceData::right},
        {NineSlice_prop_GetBottom, NineSlice_prop_SetBottom, &CNineSliceData::bottom},
    };
    for (const auto& b : borders) {
        // Cleared in each round, so that the flag checked below can only come from this border's
        // setter.
        m_ns->cache.dirty = false;
        Set(b.set, 7.9);  // truncated
        EXPECT_EQ(m_ns->*b.field, 7);
        EXPECT_TRUE(m_ns->cache.dirty);
        EXPECT_EQ(Get(b.get).Real(), 7);
        // Index 0 is refused like any other index; only the no-index marker is accepted for a
        // single value.
        EXPECT_EQ(ErrorOf([&] { Get(b.get, 0); }), "trying to index a property which is not an array");
        EXPECT_EQ(ErrorOf([&] { Set(b.set, 1, 0); }), "trying to index a property which is not an array");
    }
    m_ns->cache.dirty = false;
    // The limit lies between 0.4 and 0.6: 0.6 and 1.0 turn the slices on, 0.4 turns them off, and
    // a read gives back exactly 1 or 0. The dirty flag is cleared once before the loop, so the
    // check after it covers all three writes.
    for (double value : {0.6, 0.4, 1.0}) {
        Set(NineSlice_prop_SetEnabled, value);
        EXPECT_EQ(m_ns->enabled, value > 0.5) << value;
        EXPECT_EQ(Get(NineSlice_prop_GetEnabled).Real(), value > 0.5 ? 1 : 0);
    }
    EXPECT_FALSE(m_ns->cache.dirty) << "enabled keeps the layout";
    EXPECT_EQ(ErrorOf([&] { Get(NineSlice_prop_GetEnabled, 2); }), "trying to index a property which is not an array");
}

TEST_F(NineSlice, TilemodeAsAWholeArray) {
    Set(NineSlice_prop_SetTilemode, V::Array({0, 1, 7, 2, 3, 9}));  // the sixth is ignored
    // The text must match in full, so the 9 in sixth place caused no second message. The 7 costs
    // only its own element, which is stored as 0, and the elements after it are still taken.
    EXPECT_EQ(m_capture.text,
              "Invalid mode (7) passed to tilemode property in nineslice, defaulting to stretch mode\n");
    const V read = Get(NineSlice_prop_GetTilemode);
    ASSERT_EQ(read.Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(read.v.pRefArray->length, 5);
    const double stored[5] = {0, 1, 0, 2, 3};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(read.v.pRefArray->m_Array[i].val, stored[i]) << i;

    EXPECT_EQ(ErrorOf([&] { Set(NineSlice_prop_SetTilemode, V::Array({1, 1, 1})); }),
              "Array passed to tilemode property is too small - should have 5 elements");
    EXPECT_EQ(ErrorOf([&] { Set(NineSlice_prop_SetTilemode, V::Array({})); }),
              "Array passed to tilemode property is too small - should have 5 elements");
    m_ns->cache.dirty = false;
    Set(NineSlice_prop_SetTilemode, 2.0);  // not an array: nothing
    // The element still holds the 1 from the first array; the rejected number would have made it
    // 2.
    EXPECT_EQ(m_ns->tilemode[1], 1);
    EXPECT_FALSE(m_ns->cache.dirty);
}

TEST_F(NineSlice, TilemodeByIndex) {
    // A write by index skips the check that turned 7 into 0 in the whole-array write: 9 is kept
    // and read back.
    Set(NineSlice_prop_SetTilemode, 9, 4);  // stored as it is
    EXPECT_EQ(m_ns->tilemode[4], 9);
    EXPECT_TRUE(m_ns->cache.dirty);
    EXPECT_EQ(Get(NineSlice_prop_GetTilemode, 4).Real(), 9);
    // These are the first index past the end and the first below the start. -1 is reported as a
    // bad index here and is not taken for the no-index marker.
    for (int index : {5, -1}) {
        const std::string message = "trying to access index " + std::to_string(index) + " from an array with 5 elements";
        EXPECT_EQ(ErrorOf([&] { Get(NineSlice_prop_GetTilemode, index); }), message);
        EXPECT_EQ(ErrorOf([&] { Set(NineSlice_prop_SetTilemode, 1, index); }), message);
    }
}

TEST_F(NineSlice, CacheGrowsByDoubling) {
    CNineSliceCacheData& c = m_ns->cache;
    // Reset takes the size of the new layout as given, sign included, and leaves the cache marked
    // as up to date.
    c.Reset(10, -20, 3, 1);
    EXPECT_FALSE(c.dirty);
    EXPECT_EQ(c.height, -20);
    for (int i = 0; i < 5; ++i) c.AddVert(float(i), 0, 0, 0);
    EXPECT_EQ(c.count, 5);
    // Five vertices do not fit in 4, and the next doubling gives 8.
    EXPECT_EQ(c.capacity, 8);
    // Positions hold two floats per vertex, so element 8 is the x of the fifth vertex, added with
    // i = 4.
    EXPECT_EQ(c.positions[8], 4);
    // Reset drops the vertices but keeps the storage, so a rebuild of similar size need not grow
    // it again.
    c.Reset(1, 1, 0, 0);
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.capacity, 8);
}

}  // namespace
