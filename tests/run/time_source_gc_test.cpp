// A time source keeps its method callback (with the object it is bound to)
// and its argument array alive through collections, and lets them go when
// it is destroyed, reconfigured or finalized.
#include <gtest/gtest.h>

#include <string>

#include "runtime/run/time/time_source.h"
#include "runtime/run/time/time_source_functions.h"
#include "runtime/script/call/registry.h"
#include "runtime/stdlib/method_functions.h"
#include "tests/support/gc_test_support.h"
#include "tests/support/loaded_game.h"

namespace {

// Raw pointers that the tests only compare with expected addresses. They hold no reference, so
// g_seenObject may go on naming an object that a later collection has freed; do not dereference it
// after that.
VXObjectBase* g_seenSelf = nullptr;
std::string g_seenText;
VXObjectBase* g_seenObject = nullptr;

// A method call hands its bound object over in the self parameter, hence the cast back to
// VXObjectBase. An argument that is absent or of another kind resets its record to "" or nullptr,
// so a value from an earlier call cannot pass for a new one.
void F_TestRecord(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    g_seenSelf = reinterpret_cast<VXObjectBase*>(self);
    g_seenText = argc > 0 && KindOf(&args[0]) == VALUE_STRING ? RValueText(&args[0]) : "";
    g_seenObject = argc > 1 && KindOf(&args[1]) == VALUE_OBJECT ? args[1].pObj : nullptr;
}

class TimeSourceCollection : public GCWorld {
protected:
    void SetUp() override {
        GCWorld::SetUp();
        // The function registry outlives a single test, while gtest builds a new fixture for each
        // one. The name is therefore added only when the lookup fails, but m_index has to be
        // filled every time.
        if (!Code_Function_Find("ts_test_record", &m_index)) {
            Function_Add("ts_test_record", F_TestRecord, -1, false);
            Code_Function_Find("ts_test_record", &m_index);
        }
        INITIALIZE_Time_Main();
        g_seenSelf = g_seenObject = nullptr;
        g_seenText.clear();
    }
    void TearDown() override {
        FINALIZE_Time_Main();
        GCWorld::TearDown();  // everything the test made must be freed now
    }

    // method(bound, ts_test_record)
    RValue BoundMethod(VXObjectBase* bound) {
        RValue args[2];
        args[0].pObj = bound;
        args[0].flags = 0;
        args[0].kind = VALUE_OBJECT;
        args[1] = RealRValue(m_index);
        RValue method;
        SetUndefined(&method);
        F_Method(method, nullptr, nullptr, 2, args);
        return method;
    }
    // A new array ["payload", object].
    static RValue Arguments(VXObjectBase* object) {
        RValue array;
        array.pRefArray = ARRAY_RefAlloc();
        array.flags = 0;
        array.kind = VALUE_ARRAY;
        RValue text;
        SetUndefined(&text);
        VXCreateString(&text, "payload");
        SET_RValue_Array(&array, &text, nullptr, 0);
        // Drops the local reference only; the callback still reads "payload" from the array later.
        FREE_RValue(&text);
        RValue obj;
        obj.pObj = object;
        obj.flags = 0;
        obj.kind = VALUE_OBJECT;
        SET_RValue_Array(&array, &obj, nullptr, 1);
        return array;
    }
    // Advances the sources by one frame, which is enough to fire those here, as they have a period
    // of 1 frame.
    static void Frame() {
        TimeSource_FrameStart(1000);
        HandleTimeSources();
    }

    int m_index = -1;
};

TEST_F(TimeSourceCollection, CallbackAndArgumentsLiveAsLongAsTheSource) {
    VXObjectBase* bound = NewStruct();
    VXObjectBase* passed = NewStruct();
    RValue method = BoundMethod(bound);
    VXObjectBase* methodObject = method.pObj;
    RValue args = Arguments(passed);
    const int32_t id = TimeSource_Create(eTS_Global, 1, eTSU_Frames, &method, &args, -1, eTSE_After);
    ASSERT_GE(id, 3);
    FREE_RValue(&args);  // only the source holds them now
    TimeSource_Start(id);

    DoFullGC();
    DoFullGC();
    EXPECT_TRUE(IsLive(bound));
    EXPECT_TRUE(IsLive(passed));
    EXPECT_TRUE(IsLive(methodObject));
    Frame();
    EXPECT_EQ(g_seenSelf, bound);
    EXPECT_EQ(g_seenText, "payload");
    EXPECT_EQ(g_seenObject, passed);

    // Reconfigured without arguments: the old array goes, the method stays.
    RValue again = BoundMethod(bound);
    // Both methods bind the same object, so only passed loses its last holder here.
    TimeSource_Reconfigure(id, 1, eTSU_Frames, &again, nullptr, -1, eTSE_After);
    DoFullGC();
    EXPECT_FALSE(IsLive(passed));
    EXPECT_TRUE(IsLive(again.pObj));

    TimeSource_Destroy(id);
    DoFullGC();
    // The locals method and again still point at their methods, yet bound is collected. Local
    // RValues are thus no roots, and the live checks above really depend on the source.
    EXPECT_FALSE(IsLive(bound));
}

TEST_F(TimeSourceCollection, CallLaterMethodGoesWithItsSource) {
    VXObjectBase* bound = NewStruct();
    RValue method = BoundMethod(bound);
    ASSERT_GE(CallLater(1, eTSU_Frames, &method, false), 3);
    DoFullGC();
    EXPECT_TRUE(IsLive(bound));
    Frame();
    EXPECT_EQ(g_seenSelf, bound);
    // With no explicit destroy, the source has left its parent after firing once, which releases
    // the method before the next collection.
    EXPECT_EQ(g_pSDTimeSourceParent->GetNumChildren(), 0);
    DoFullGC();
    EXPECT_FALSE(IsLive(bound));
}

}  // namespace
