// What scripts see of curves: the "AnimationCurve", "AnimationCurveChannel"
// and "CurvePoint" properties, their index rules, list assignment and the
// messages they raise, and the stamps that make the next evaluation sample
// again.
#include <gtest/gtest.h>

#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/sequence/anim_curve.h"
#include "runtime/sequence/anim_curve_properties.h"
#include "runtime/sequence/sequence.h"
#include "tests/sequence/sequence_test_support.h"
#include "tests/support/builtin_call_support.h"

using namespace sequences;

namespace {

using V = kvtest::OwnedValue;
using Accessor = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Calls the script-facing accessors of curves directly, with no script running. SetUp attaches one
// channel with three points to a fresh curve, and the helpers wrap the accessors' calling form: a
// result slot, the object as both self and other, then an argument list. Tests write through Set
// and then look at the object's fields, a read through Get, or the channel's next evaluation,
// which shows whether the setter caused new sampling.
class CurveProperties : public SequenceWorld {
public:
    void SetUp() override {
        SequenceWorld::SetUp();
        m_curve = g_AnimCurveManager.GetNewCurve();
        m_channel = new CAnimCurveChannel();
        m_curve->m_channels.push_back(m_channel);
        for (float x : {0.0f, 0.5f, 1.0f}) {
            auto* p = new CCurvePoint();
            p->m_x = x;
            // The points are (0, 0), (0.5, 5) and (1, 10), all on one line, so a linear channel
            // gives 2.5 at 0.25.
            p->m_value = 10 * x;
            m_channel->m_points.push_back(p);
        }
    }
    static CInstance* Self(VXObjectBase* o) { return reinterpret_cast<CInstance*>(o); }
    // A getter takes the index as its only argument. The default ARRAY_INDEX_NO_INDEX stands for a
    // read without brackets, which yields the whole list for a list property.
    static V Get(VXObjectBase* o, Accessor get, int index = ARRAY_INDEX_NO_INDEX) {
        V result;
        V i{double(index)};
        get(result.v, Self(o), Self(o), 1, &i.v);
        return result;
    }
    // A setter takes the value first and the index second, so the index sits in another slot than
    // it does for a getter.
    static void Set(VXObjectBase* o, Accessor set, const V& value, int index = ARRAY_INDEX_NO_INDEX) {
        RValue args[2];
        args[0] = value.v;
        args[1].kind = VALUE_REAL;
        args[1].flags = 0;
        args[1].val = double(index);
        V result;
        set(result.v, Self(o), Self(o), 2, args);
    }
    // With withNumberAt1 the second entry becomes the number 3 and items[1] is dropped, so the
    // flag has an effect only with two or more items.
    static V Array(std::vector<VXObjectBase*> items, bool withNumberAt1 = false) {
        V a;
        RefDynamicArrayOfRValue* array = NewScriptArray(int(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            if (withNumberAt1 && i == 1)
                VXSetReal(&array->m_Array[i], 3);
            else
                VXSetObject(&array->m_Array[i], items[i]);
        }
        VXSetArray(&a.v, array);
        return a;
    }
    static V Obj(VXObjectBase* o) {
        V v;
        VXSetObject(&v.v, o);
        return v;
    }
    CAnimCurve* m_curve = nullptr;
    CAnimCurveChannel* m_channel = nullptr;
};

TEST_F(CurveProperties, ClassesAndScalars) {
    EXPECT_STREQ(m_curve->m_pClass, "AnimationCurve");
    EXPECT_STREQ(m_channel->m_pClass, "AnimationCurveChannel");
    EXPECT_STREQ(m_channel->m_points[0]->m_pClass, "CurvePoint");
    EXPECT_EQ(Get(m_curve, AnimCurve_prop_GetName).Text(), "");
    int32_t stamp = m_curve->m_changeIndex;
    Set(m_curve, AnimCurve_prop_SetName, V(12.5));
    // A number given as a name is turned into text with two decimals.
    EXPECT_EQ(Get(m_curve, AnimCurve_prop_GetName).Text(), "12.50");
    EXPECT_GT(m_curve->m_changeIndex, stamp);
    Set(m_channel, AnimCurveChannel_prop_SetName, V("x"));
    EXPECT_EQ(Get(m_channel, AnimCurveChannel_prop_GetName).Text(), "x");
    CCurvePoint* p = m_channel->m_points[1];
    stamp = p->m_changeIndex;
    // Text is converted to a number here, and 0.25 is exact in single precision, so the comparison
    // below needs no tolerance.
    Set(p, CurvePoint_prop_SetX, V("0.25"));
    EXPECT_EQ(p->m_x, 0.25f);
    EXPECT_GT(p->m_changeIndex, stamp);
    Set(p, CurvePoint_prop_SetValue, V(1.0 / 3));
    EXPECT_EQ(Get(p, CurvePoint_prop_GetValue).Real(), double(float(1.0 / 3))) << "kept in single precision";
    // Type 7 is accepted and samples like a linear channel.
    Set(m_channel, AnimCurveChannel_prop_SetType, V(7));
    EXPECT_EQ(Get(m_channel, AnimCurveChannel_prop_GetType).Real(), 7);
    // The middle point is now (0.25, 1/3), so the sample falls exactly on it and no interpolation
    // error enters.
    EXPECT_EQ(m_channel->Evaluate(0.25f), 1.0f / 3);
    // Scalars refuse an index, reading and writing alike.
    struct Case {
        VXObjectBase* o;
        Accessor get, set;
    };
    for (const Case& c :
         std::vector<Case>{{m_curve, AnimCurve_prop_GetName, AnimCurve_prop_SetName},
                           {m_channel, AnimCurveChannel_prop_GetType, AnimCurveChannel_prop_SetType},
                           {m_channel, AnimCurveChannel_prop_GetIterations, AnimCurveChannel_prop_SetIterations},
                           {p, CurvePoint_prop_GetX, CurvePoint_prop_SetX}}) {
        // Index 0 is refused too: what counts is that an index was given, not whether it is in
        // range.
        EXPECT_EQ(kvtest::ErrorOf([&] { Get(c.o, c.get, 0); }), "trying to index a property which is not an array");
        EXPECT_EQ(kvtest::ErrorOf([&] { Set(c.o, c.set, V(1), 0); }),
                  "trying to index a property which is not an array");
    }
    // The refused write carried the value 1, so an unchanged 0.25 shows that the error came before
    // the store.
    EXPECT_EQ(p->m_x, 0.25f);
}

TEST_F(CurveProperties, TypeAndIterationsResample) {
    // This first evaluation fills the cache, so the count below can change only if the setters
    // make the channel sample again.
    EXPECT_EQ(m_channel->Evaluate(0.25f), 2.5f);
    Set(m_channel, AnimCurveChannel_prop_SetIterations, V(4));
    Set(m_channel, AnimCurveChannel_prop_SetType, V(double(eACT_Bezier)));
    int count = 0;
    m_channel->GetCachedPoints(count);
    // Bezier takes twice the iterations per segment and adds the last point: 2 segments * 8
    // samples + 1 = 17.
    EXPECT_EQ(count, 17);
}

TEST_F(CurveProperties, ListsReadAndAssign) {
    auto* fresh = new CAnimCurveChannel();
    {
        // A channel without points still reads as an array, of length 0.
        V empty = Get(fresh, AnimCurveChannel_prop_GetPoints);
        ASSERT_EQ(empty.Kind(), VALUE_ARRAY);
        EXPECT_EQ(empty.v.pRefArray->length, 0);
        V points = Get(m_channel, AnimCurveChannel_prop_GetPoints);
        ASSERT_EQ(points.v.pRefArray->length, 3);
        // The array refers to the channel's own point objects, not to copies.
        EXPECT_EQ(points.v.pRefArray->m_Array[2].pObj, m_channel->m_points[2]);
        EXPECT_EQ(Get(m_channel, AnimCurveChannel_prop_GetPoints, 1).v.pObj, m_channel->m_points[1]);
        // Index 3 is one past the end: an error when read, yet the valid append position when
        // written, as used further down.
        EXPECT_EQ(kvtest::ErrorOf([&] { Get(m_channel, AnimCurveChannel_prop_GetPoints, 3); }),
                  "Trying to access entry 3 in an array with 3 elements");
    }  // the arrays read go before the collections below

    auto* extra = new CCurvePoint();
    extra->m_x = 2;
    extra->m_value = 30;
    struct Bad {
        // Each assignment is only stored here and runs later inside ErrorOf, so the locals it
        // captures by reference must still exist then.
        std::function<void()> assign;
        std::string message;
    };
    // A write index may run from 0 to the current size. With three points 5 and -1 fail, and with
    // one channel 2 fails. The type cases use a valid index or no index, so only the wrong object
    // can raise the message.
    const std::vector<Bad> bad = {
        {[&] { Set(m_channel, AnimCurveChannel_prop_SetPoints, Obj(extra), 5); },
         "Array index 5 passed to points property is invalid\nYou can only overwrite an existing entry or add a new "
         "one just following the existing entries"},
        {[&] { Set(m_channel, AnimCurveChannel_prop_SetPoints, Obj(extra), -1); },
         "Array index -1 passed to points property is invalid\nYou can only overwrite an existing entry or add a new "
         "one just following the existing entries"},
        {[&] { Set(m_channel, AnimCurveChannel_prop_SetPoints, Obj(fresh), 0); },
         "Parameter passed to points property is not a point"},
        {[&] {
             // Entry 0 is a proper point and entry 1 the number, so the message has to name the
             // position of the bad entry.
             Set(m_channel, AnimCurveChannel_prop_SetPoints, Array({extra, extra}, true));
         },
         "Entry 1 in array passed to points property is not a point"},
        {[&] { Set(m_curve, AnimCurve_prop_SetChannels, Array({extra})); },
         "Entry 0 in array passed to channels property is not an animation curve channel"},
        {[&] { Set(m_curve, AnimCurve_prop_SetChannels, Obj(extra), 0); },
         "Parameter passed to channels property is not an animation curve channel"},
        {[&] { Set(m_curve, AnimCurve_prop_SetChannels, Obj(fresh), 2); },
         "Array index 2 passed to channels property is invalid\nYou can only overwrite an existing entry or add a "
         "new one just following the existing entries"},
    };
    for (const Bad& b : bad) EXPECT_EQ(kvtest::ErrorOf(b.assign), b.message);
    Set(m_channel, AnimCurveChannel_prop_SetPoints, V(4));  // not an array: ignored
    // The mixed array began with a valid point, yet the list still holds three entries after its
    // failure.
    EXPECT_EQ(m_channel->m_points.size(), 3u);
    EXPECT_EQ(m_curve->m_channels.size(), 1u);

    // Appending just after the last point resamples at the next evaluation.
    EXPECT_EQ(m_channel->Evaluate(1), 10.0f);
    // Index 3 equals the size, so this appends.
    Set(m_channel, AnimCurveChannel_prop_SetPoints, Obj(extra), 3);
    ASSERT_EQ(m_channel->m_points.size(), 4u);
    int count = 0;
    m_channel->GetCachedPoints(count);
    // A linear channel caches one pair per point. The evaluation above cached three, so four
    // proves a rebuild.
    EXPECT_EQ(count, 4);
    // The whole list at once, and an empty one.
    Set(m_channel, AnimCurveChannel_prop_SetPoints, Array({extra}));
    // With a single point the channel is constant, whatever x is asked for.
    EXPECT_EQ(m_channel->Evaluate(0.5f), 30.0f);
    Set(m_curve, AnimCurve_prop_SetChannels, Obj(fresh), 1);
    EXPECT_EQ(m_curve->m_channels.size(), 2u);
    // An empty array clears the list, unlike the number above, which left it alone.
    Set(m_curve, AnimCurve_prop_SetChannels, Array({}));
    EXPECT_TRUE(m_curve->m_channels.empty());
    // Entries stored through the lists are held for the collector.
    Set(m_curve, AnimCurve_prop_SetChannels, Array({fresh}));
    Set(fresh, AnimCurveChannel_prop_SetPoints, Array({extra}));
    // The test registers neither object as global. They survive through the chain of lists: the
    // curve holds fresh, and fresh holds extra.
    for (int i = 0; i < 3; ++i) DoFullGC();
    EXPECT_TRUE(IsLive(fresh));
    EXPECT_TRUE(IsLive(extra));
}

}  // namespace
