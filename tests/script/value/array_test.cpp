// Script arrays: growth, copy-on-write, element and variable access.
#include "runtime/script/value/array.h"
#include "runtime/script/gc/array_proxy.h"

#include <gtest/gtest.h>

#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/string.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/loaded_game.h"

namespace {

// Array code reads and writes global state: the current owner, the copy-on-write switch and the
// out-of-range report. The fixture resets these so that no test depends on the one before it.
class Arrays : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kvtest::EnsureGameLoaded());  // the variable tables and the slot names of a game
    }
    void SetUp() override {
        g_CurrentArrayOwner = 0;
        // Set again for each test, because one test turns copy-on-write off and does not restore
        // it.
        g_fCopyOnWriteEnabled = true;
        g_fIndexOutOfRange = false;
    }
    void TearDown() override {
        g_CurrentArrayOwner = 0;
        // Most tests drop their arrays without releasing them, so they are all freed here.
        // Property objects and structs are not arrays; the tests that make them free them by hand.
        FreeAllArrays();
    }

    // var[index] = value under the current owner.
    static void Set(RValue* var, int index, double value) {
        RValue v = RealRValue(value);
        SET_RValue(var, &v, nullptr, index);
    }
    // A plain read: the two false arguments ask for the value, not for an element to write to. It
    // expects success, so it suits only indexes inside the array.
    static double Get(RValue* var, int index) {
        RValue out{};
        EXPECT_TRUE(GET_RValue(&out, var, nullptr, index, false, false));
        return out.val;
    }
};

}  // namespace

TEST_F(Arrays, WriteBeyondEnd_GrowsExactly) {
    RValue var{};
    // Writing index 5 needs 6 cells. Without the grow flag the capacity becomes exactly 6, and the
    // skipped cells 0 to 4 are filled with the real 0.
    Set(&var, 5, 9);
    ASSERT_EQ(var.kind, VALUE_ARRAY);
    RefDynamicArrayOfRValue* a = var.pRefArray;
    EXPECT_EQ(a->length, 6);
    EXPECT_EQ(a->capacity, 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a->m_Array[i].kind, VALUE_REAL);
        EXPECT_EQ(a->m_Array[i].val, 0.0);
    }
    EXPECT_EQ(Get(&var, 5), 9.0);
}

TEST_F(Arrays, GrowByHalfFlag) {
    const struct {
        int capacity;
        int index;
        int expected;
    } cases[] = {{10, 10, 15}, {10, 20, 21}, {1, 1, 2}, {4, 4, 6}};
    for (const auto& c : cases) {
        RValue var{};
        // The flag is not set yet, so asking for the last index gives an array of exactly the
        // starting capacity.
        ASSERT_NE(ARRAY_LVAL_RValue(&var, c.capacity - 1), nullptr);  // exact growth
        RefDynamicArrayOfRValue* a = var.pRefArray;
        ASSERT_EQ(a->capacity, c.capacity);
        a->m_flags |= ARRAY_FLAG_GROW_HALF;
        ASSERT_NE(ARRAY_LVAL_RValue(&var, c.index), nullptr);
        EXPECT_EQ(a->capacity, c.expected) << c.capacity << " " << c.index;
        EXPECT_EQ(a->length, c.index + 1);
        EXPECT_EQ(a->m_Array[c.index - 1].kind, VALUE_REAL) << "new cells are the real 0";
    }
}

TEST_F(Arrays, CopyOnWrite_OtherOwnerCopies) {
    g_CurrentArrayOwner = 0xA;
    RValue first{};
    Set(&first, 0, 1);
    Set(&first, 1, 2);
    RValue second{};
    // The copy shares the array and only raises its count to 2. The owner stays 0xA, the one that
    // was current when the array was made.
    COPY_RValue(&second, &first);
    RefDynamicArrayOfRValue* shared = first.pRefArray;
    ASSERT_EQ(shared->m_refCount, 2);
    ASSERT_EQ(shared->m_Owner, 0xA);

    g_CurrentArrayOwner = 0xB;
    // Owner 0xB writes to an array that 0xA owns and two variables hold, so second gets its own
    // copy first. The copy starts with count 1 and owner 0xB, and the shared array drops from 2 to
    // 1.
    Set(&second, 0, 100);
    ASSERT_NE(second.pRefArray, shared);
    EXPECT_EQ(second.pRefArray->m_refCount, 1);
    EXPECT_EQ(second.pRefArray->m_Owner, 0xB);
    EXPECT_EQ(shared->m_refCount, 1);
    EXPECT_EQ(Get(&first, 0), 1.0) << "the other holder keeps its values";
    EXPECT_EQ(Get(&second, 0), 100.0);
    EXPECT_EQ(Get(&second, 1), 2.0);

    // A second write under the same owner goes in place.
    RefDynamicArrayOfRValue* mine = second.pRefArray;
    Set(&second, 1, 200);
    EXPECT_EQ(second.pRefArray, mine);
}

TEST_F(Arrays, CopyOnWrite_OwnerWritesInPlaceWhateverCount) {
    g_CurrentArrayOwner = 0xA;
    RValue first{};
    Set(&first, 0, 1);
    RValue second{}, third{};
    COPY_RValue(&second, &first);
    COPY_RValue(&third, &first);
    ASSERT_EQ(first.pRefArray->m_refCount, 3);
    // The owner decides, not the count. The current owner is still 0xA, so the write goes into the
    // shared array and shows through first and third too, despite a count of 3.
    Set(&second, 0, 5);
    EXPECT_EQ(second.pRefArray, first.pRefArray);
    EXPECT_EQ(Get(&first, 0), 5.0);
}

TEST_F(Arrays, CopyOnWriteOff_SharesAndCountsNothing) {
    // With copy-on-write off, variables just share the pointer. The count stays 0 through the
    // copy, and a write under another owner changes the array for both holders.
    g_fCopyOnWriteEnabled = false;
    RValue first{};
    Set(&first, 0, 1);
    EXPECT_EQ(first.pRefArray->m_refCount, 0);
    RValue second{};
    COPY_RValue(&second, &first);
    g_CurrentArrayOwner = 0xB;
    Set(&second, 0, 7);
    EXPECT_EQ(second.pRefArray, first.pRefArray);
    EXPECT_EQ(first.pRefArray->m_refCount, 0);
}

TEST_F(Arrays, IndexingNonArray) {
    RValue real = RealRValue(3);
    RValue out{};
    // Reading an index of a plain number raises an error and leaves the number as it was; only
    // access for writing may convert it.
    EXPECT_EQ(kvtest::ErrorOf([&] { GET_RValue(&out, &real, nullptr, 0, false, false); }),
              "trying to index a variable which is not an array");
    EXPECT_EQ(real.kind, VALUE_REAL);

    // For writing the variable becomes an array and the element is handed out.
    ASSERT_TRUE(GET_RValue(&out, &real, nullptr, 2, true, true));
    ASSERT_EQ(real.kind, VALUE_ARRAY);
    EXPECT_EQ(real.pRefArray->length, 3);
    // out receives a pointer to the cell inside the array, not a copy. The clear owned flag marks
    // it as borrowed, and it is good only until the item block moves, for example when the array
    // grows.
    ASSERT_EQ(out.kind, VALUE_PTR);
    RValue* element = static_cast<RValue*>(out.ptr);
    EXPECT_EQ(element, &real.pRefArray->m_Array[2]);
    EXPECT_EQ(element->kind, VALUE_ARRAY) << "the element becomes an inner array";
    EXPECT_EQ(out.flags & RVALUE_FLAG_OWNED, 0u);
}

TEST_F(Arrays, ReadOutOfRange_Reports) {
    RValue var{};
    Set(&var, 1, 4);
    RValue out{};
    VXSetString(&out, "old");
    // A read past the end returns false instead of raising. The old string in out is replaced by
    // the real 0, and the globals keep the details: index 3 against length 2. The second pair
    // stays at 0 and -1, as only one dimension was indexed.
    EXPECT_FALSE(GET_RValue(&out, &var, nullptr, 3, false, false));
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.val, 0.0);
    EXPECT_TRUE(g_fIndexOutOfRange);
    EXPECT_EQ(g_nIndexOutOfRange1, 3);
    EXPECT_EQ(g_nMaxIndexRange1, 2);
    EXPECT_EQ(g_nIndexOutOfRange2, 0);
    EXPECT_EQ(g_nMaxIndexRange2, -1);

    // A negative index takes the same path and is reported as it was given.
    EXPECT_FALSE(GET_RValue(&out, &var, nullptr, -1, false, false));
    EXPECT_EQ(g_nIndexOutOfRange1, -1);
}

TEST_F(Arrays, NegativeIndexWritesNothing) {
    RValue var{};
    Set(&var, 0, 1);
    // A negative index yields no cell and leaves the length alone, so callers of ARRAY_LVAL_RValue
    // must check for null.
    EXPECT_EQ(ARRAY_LVAL_RValue(&var, -1), nullptr);
    EXPECT_EQ(var.pRefArray->length, 1);

    // Cleared so that the check below can only be met by the SET_RValue call, not by the
    // ARRAY_LVAL_RValue call above.
    g_fIndexOutOfRange = false;
    Set(&var, -3, 5);
    EXPECT_EQ(var.pRefArray->length, 1);
    EXPECT_TRUE(g_fIndexOutOfRange);
    EXPECT_EQ(g_nIndexOutOfRange1, -3);
}

TEST_F(Arrays, ImmutableRefusesWrites) {
    RValue var{};
    Set(&var, 0, 1);
    var.pRefArray->m_flags |= ARRAY_FLAG_IMMUTABLE;
    RValue v = RealRValue(2);
    // Both ways to write must refuse, since ARRAY_LVAL_RValue hands out a cell that could be
    // changed directly. Reading still works and finds the old value.
    EXPECT_THROW(SET_RValue(&var, &v, nullptr, 0), VXKVLException);
    EXPECT_THROW(ARRAY_LVAL_RValue(&var, 0), VXKVLException);
    EXPECT_EQ(Get(&var, 0), 1.0);
}

TEST_F(Arrays, RvalAccess) {
    RValue unset{};
    unset.kind = VALUE_UNSET;
    // An unset variable raises an error, while a set variable that is not an array gives null, as
    // an index outside the array does.
    EXPECT_THROW(ARRAY_RVAL_RValue(&unset, 0), VXKVLException);
    RValue var{};
    Set(&var, 1, 8);
    ASSERT_NE(ARRAY_RVAL_RValue(&var, 1), nullptr);
    EXPECT_EQ(ARRAY_RVAL_RValue(&var, 1)->val, 8.0);
    // The array has length 2, so index 2 is the first one past the end. Reading never grows the
    // array, unlike ARRAY_LVAL_RValue.
    EXPECT_EQ(ARRAY_RVAL_RValue(&var, 2), nullptr);
    EXPECT_EQ(ARRAY_RVAL_RValue(&var, -1), nullptr);
    RValue real = RealRValue(1);
    EXPECT_EQ(ARRAY_RVAL_RValue(&real, 0), nullptr);
}

TEST_F(Arrays, SetFromOwnElement_SurvivesGrowth) {
    RValue var{};
    RValue s{};
    VXSetString(&s, "elem");
    SET_RValue(&var, &s, nullptr, 0);
    // Drops the test's own hold on the string, so that the count checked at the end comes from the
    // two cells alone.
    FREE_RValue(&s);
    // a[1000] = a[0]: the source cell moves with the item block.
    SET_RValue(&var, &var.pRefArray->m_Array[0], nullptr, 1000);
    EXPECT_STREQ(RValueText(&var.pRefArray->m_Array[1000]), "elem");
    // Cells 0 and 1000 share one string, hence 2. A lower count would mean that the copy took no
    // reference of its own.
    EXPECT_EQ(var.pRefArray->m_Array[0].pRefString->refCount(), 2);
}

TEST_F(Arrays, SetWholeVariable_ReplacesArray) {
    RValue var{};
    Set(&var, 0, 1);
    RefDynamicArrayOfRValue* old = var.pRefArray;
    RValue r = RealRValue(3);
    // Without an index the write is aimed at the variable itself. The array loses its only holder
    // and its count falls to 0; old is still read after that, so the test relies on the array not
    // being deleted at once.
    SET_RValue(&var, &r, nullptr, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(var.kind, VALUE_REAL);
    EXPECT_EQ(old->m_refCount, 0);
}

TEST_F(Arrays, SetIndexOnStringVariable_ReleasesString) {
    RValue var{};
    VXSetString(&var, "was a string");
    RefString* holder = var.pRefString;
    // The extra reference keeps the string alive after the variable lets go, so its count can
    // still be read: 2 before the write, 1 after it.
    holder->inc();
    Set(&var, 0, 1);
    EXPECT_EQ(var.kind, VALUE_ARRAY);
    EXPECT_EQ(holder->refCount(), 1);
    holder->dec();

    // A value that is the variable itself survives its release.
    RValue self{};
    VXSetString(&self, "me");
    // Source and destination are the same variable. Turning it into an array releases its string,
    // so the value has to be secured before that, or element 1 would hold freed text.
    SET_RValue(&self, &self, nullptr, 1);
    ASSERT_EQ(self.kind, VALUE_ARRAY);
    EXPECT_STREQ(RValueText(&self.pRefArray->m_Array[1]), "me");
}

TEST_F(Arrays, GrowForWriteOnShared_CopiesBeforeGrowing) {
    g_CurrentArrayOwner = 0xA;
    RValue first{};
    Set(&first, 0, 1);
    RValue second{};
    COPY_RValue(&second, &first);
    g_CurrentArrayOwner = 0xB;
    RValue out{};
    // Asking for an element to write to counts as a write. Owner 0xB gets a copy of the one-cell
    // array, and only that copy grows to 5 cells for index 4.
    ASSERT_TRUE(GET_RValue(&out, &second, nullptr, 4, true, true));
    EXPECT_EQ(first.pRefArray->length, 1) << "the other holder's array never grows";
    EXPECT_EQ(second.pRefArray->length, 5);
    EXPECT_EQ(second.pRefArray->capacity, 5);
    EXPECT_EQ(second.pRefArray->m_Owner, 0xB);
}

TEST_F(Arrays, CopyRefArrayAndUnref_RangeAndCounts) {
    RValue var{};
    for (int i = 0; i < 5; ++i) Set(&var, i, i * 10);
    RefDynamicArrayOfRValue* src = var.pRefArray;
    src->m_refCount = 2;
    const struct {
        int start, count, length;
        double first;
    } cases[] = {{0, ARRAY_COUNT_ALL, 5, 0}, {1, 3, 3, 10}, {3, ARRAY_COUNT_ALL, 2, 30}, {4, 10, 1, 40}, {5, 1, 0, 0}};
    for (const auto& c : cases) {
        // Each call gives up one reference to the source. Going back to 2 lets every case end at 1
        // with the source still alive.
        src->m_refCount = 2;
        RefDynamicArrayOfRValue* copy = CopyRefArrayAndUnref(src, 0x77, c.start, c.count);
        EXPECT_EQ(src->m_refCount, 1);
        EXPECT_EQ(copy->m_Owner, 0x77);
        EXPECT_EQ(copy->m_refCount, 1);
        ASSERT_EQ(copy->length, c.length) << c.start;
        EXPECT_EQ(copy->capacity, c.length);
        if (c.length > 0) {
            EXPECT_EQ(copy->m_Array[0].val, c.first);
        }
    }
    EXPECT_EQ(CopyRefArrayAndUnref(nullptr, 0, 0, 1), nullptr);
}

TEST_F(Arrays, GetNoIndex_CopiesAndTakesOwner) {
    RValue var{};
    Set(&var, 0, 1);
    var.pRefArray->m_Owner = 0;
    g_CurrentArrayOwner = 0x5;
    RValue out{};
    // Reading without an index copies no cells: out shares the array, which now has count 2. The
    // read also hands the array, unowned until now, to the current owner 0x5.
    ASSERT_TRUE(GET_RValue(&out, &var, nullptr, ARRAY_INDEX_NO_INDEX, false, false));
    EXPECT_EQ(out.pRefArray, var.pRefArray);
    EXPECT_EQ(var.pRefArray->m_Owner, 0x5);
    EXPECT_EQ(var.pRefArray->m_refCount, 2);
}

namespace {

// The accessors are plain functions with no state of their own, so they record their calls here. A
// test that checks the log resets it first.
struct AccessorLog {
    int sets = 0;
    int gets = 0;
    double lastValue = 0;
    int64_t lastIndex = 0;
    CInstance* lastSelf = nullptr;
} g_log;

void TestGetter(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ++g_log.gets;
    g_log.lastSelf = self;
    // The getter receives the index as its one argument, read as a 64-bit integer. The value -99
    // marks a call with some other argument count.
    g_log.lastIndex = argc == 1 ? args[0].v64 : -99;
    result.val = 42;
    result.flags = 0;
    result.kind = VALUE_REAL;
}

void TestSetter(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    ++g_log.sets;
    g_log.lastSelf = self;
    EXPECT_EQ(argc, 1);
    g_log.lastValue = args[0].val;
    // The index sits right after the value, although argc counts only the value. Code that calls a
    // setter must therefore always supply two cells.
    g_log.lastIndex = args[1].v64;
}

}  // namespace

TEST_F(Arrays, PropertyCells_CallAccessors) {
    g_log = AccessorLog{};
    VXObjectBase* self = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    RValue cell{};
    // The null object makes the property dynamically bound: it acts on whatever self is passed
    // with each read or write.
    RValue_AssignProperty(&cell, nullptr, TestGetter, TestSetter);
    ASSERT_EQ(cell.kind, VALUE_OBJECT);
    EXPECT_EQ(cell.pObj->m_kind, OBJECT_KIND_PROPERTY);
    EXPECT_STREQ(cell.pObj->m_pClass, "Property");

    RValue v = RealRValue(7);
    // Writing to a cell that holds a property calls the setter with the value and does not replace
    // the cell.
    SET_RValue(&cell, &v, self, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(g_log.sets, 1);
    EXPECT_EQ(g_log.lastValue, 7.0);
    EXPECT_EQ(g_log.lastIndex, int64_t(ARRAY_INDEX_NO_INDEX));
    EXPECT_EQ(g_log.lastSelf, reinterpret_cast<CInstance*>(self));
    EXPECT_EQ(cell.kind, VALUE_OBJECT) << "the property stays";

    RValue out{};
    ASSERT_TRUE(GET_RValue(&out, &cell, self, ARRAY_INDEX_NO_INDEX));
    EXPECT_EQ(out.val, 42.0);
    EXPECT_EQ(g_log.gets, 1);

    // An array element that holds a property: the setter gets the index.
    RValue arr{};
    RValue* slot = ARRAY_LVAL_RValue(&arr, 3);
    // The element now refers to the same property object as cell, so the setter call below is
    // counted in the same log and brings sets to 2.
    COPY_RValue(slot, &cell);
    SET_RValue(&arr, &v, self, 3);
    EXPECT_EQ(g_log.sets, 2);
    EXPECT_EQ(g_log.lastIndex, 3);
    ASSERT_TRUE(GET_RValue(&out, &arr, self, 3));
    EXPECT_EQ(g_log.lastIndex, 3);

    // A bound property acts on its object whatever the self.
    VXObjectBase* bound = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    RValue boundCell{};
    RValue_AssignProperty(&boundCell, bound, TestGetter, TestSetter);
    // A null self is fine here because the property carries its own object. The unbound property
    // would raise an error, as PropertyCells_Errors checks.
    SET_RValue(&boundCell, &v, nullptr, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(g_log.lastSelf, reinterpret_cast<CInstance*>(bound));

    VXObjectBase::Free(boundCell.pObj, false);
    VXObjectBase::Free(cell.pObj, false);
    VXObjectBase::Free(bound, false);
    VXObjectBase::Free(self, false);
}

// A property object is a plain object of class "Property": the standard
// prototype and the default hooks, like any other plain object.
TEST_F(Arrays, PropertyObject_IsAPlainObjectWithTheStandardPrototype) {
    VXObjectBase* property = CreateProperty(nullptr, TestGetter, TestSetter);
    // Checked first, since otherwise the comparison below would also pass with two null pointers.
    ASSERT_NE(g_VXJSStandardBuiltInObjectPrototype, nullptr);
    EXPECT_EQ(property->m_pPrototype, g_VXJSStandardBuiltInObjectPrototype);
    EXPECT_STREQ(property->m_pClass, "Property");
    EXPECT_TRUE(property->IsExtensible());
    EXPECT_EQ(property->m_getOwnProperty, &JS_DefaultGetOwnProperty);
    EXPECT_EQ(property->m_deleteProperty, &JS_DeleteProperty);
    EXPECT_EQ(property->m_defineOwnProperty, &JS_DefineOwnProperty_Internal);
    VXObjectBase::Free(property, false);
}

TEST_F(Arrays, PropertyCells_Errors) {
    const struct {
        PropertyAccessorFunc getter, setter;
        bool write;
        VXObjectBase* self;
        const char* message;
    } cases[] = {
        {TestGetter, nullptr, true, nullptr, "Unable to set property"},
        {nullptr, TestSetter, false, nullptr, "Unable to get property"},
        {TestGetter, TestSetter, true, nullptr, "Dynamically bound property called with NULL self"},
        {TestGetter, TestSetter, false, nullptr, "Dynamically bound property called with NULL self"},
    };
    for (const auto& c : cases) {
        RValue cell{};
        RValue_AssignProperty(&cell, nullptr, c.getter, c.setter);
        RValue v = RealRValue(1), out{};
        EXPECT_EQ(kvtest::ErrorOf([&] {
                      if (c.write)
                          SET_RValue(&cell, &v, c.self, ARRAY_INDEX_NO_INDEX);
                      else
                          GET_RValue(&out, &cell, c.self, ARRAY_INDEX_NO_INDEX);
                  }),
                  c.message);
        VXObjectBase::Free(cell.pObj, false);
    }
}

TEST_F(Arrays, ProxyIsAnObjectOfKindArray) {
    RValue var{};
    Set(&var, 0, 1);
    // Each array has a proxy that stands for it as an object. The links must lead both ways: from
    // the array to its proxy, and from the proxy back to the same array.
    GCArrayThing* proxy = var.pRefArray->m_pProxy;
    VXObjectBase* obj = ArrayProxyObject(proxy);
    EXPECT_EQ(obj->m_kind, OBJECT_KIND_ARRAY);
    EXPECT_GE(obj->m_slot, 0);
    EXPECT_EQ(ArrayFromProxy(proxy), var.pRefArray);
}

TEST_F(Arrays, OneAtATimeGrowth_KeepsExactCapacityAndZeroCells) {
    RValue var{};
    for (int i = 0; i < 1000; ++i) {
        Set(&var, i, i);
        // Without the grow flag each new index adds exactly one cell, so the block is resized on
        // each write and the earlier values must survive every resize.
        ASSERT_EQ(var.pRefArray->capacity, i + 1);
    }
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(Get(&var, i), double(i));

    // Shrink (the caller releases the cells), then grow again: the cells come
    // back as the real 0, not as what they held.
    RefDynamicArrayOfRValue* a = var.pRefArray;
    // The length is lowered by hand before the capacity, so it never exceeds the block. The
    // dropped cells hold plain numbers, which need no release.
    a->length = 10;
    ARRAY_SetCapacity(a, 10);
    EXPECT_EQ(a->capacity, 10);
    // Growing to index 20 brings back cells 10 to 19, which held 10 to 19 before the shrink. They
    // must read as 0, so new cells have to be initialised even when the memory is reused.
    Set(&var, 20, 1);
    for (int i = 10; i < 20; ++i) {
        EXPECT_EQ(a->m_Array[i].kind, VALUE_REAL);
        EXPECT_EQ(a->m_Array[i].val, 0.0) << i;
    }
    // Capacity 0 gives up the item block altogether, yet the array stays usable: the next write
    // has to start again from a null block.
    ARRAY_SetCapacity(a, 0);
    a->length = 0;
    EXPECT_EQ(a->m_Array, nullptr);
    Set(&var, 0, 5);
    EXPECT_EQ(Get(&var, 0), 5.0);
}
