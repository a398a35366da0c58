// The animation-curve and sequence built-ins over the sequence layer's
// tables: argument-count errors, curves and
// channels of the data file (look-up by name and index, evaluation), creating, testing and destroying sequences and curves
// (those of the game data stay), empty objects of each type, the objects a
// sequence uses and overriding an object in a playing sequence.
#include <string>
#include <vector>

#include "runtime/gamelib/resource_functions.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/arguments.h"
#include "runtime/sequence/anim_curve.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_instance.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/game_data_fixture.h"

namespace {

using V = kvtest::OwnedValue;
using kvtest::ErrorOf;
using sequences::g_SequenceManager;

// Type tags that Ref puts into a reference. They let a built-in tell sequence 0 from curve 0, and
// passing the wrong one raises a type error.
constexpr int kSequenceTag = 0x1000009, kCurveTag = 0x100000a, kObjectTag = 0x1000000;

V Call(const char* name, std::vector<V> args) { return kvtest::CallBuiltin(name, args); }
// Builds the reference form of an asset, as opposed to a plain number or a struct. The index is
// not checked here, so tests can also name assets that do not exist.
V Ref(int tag, int index) {
    V v;
    VXSetRef(&v.v, tag, index);
    return v;
}
V Obj(VXObjectBase* o) {
    V v;
    VXSetObject(&v.v, o);
    return v;
}
// The object kind and class of a struct result ("" for another value).
std::pair<int, std::string> ClassOf(const V& v) {
    // Any value that is not a struct, or is a null one, yields kind -1, so a comparison with a
    // real kind fails cleanly and nothing is dereferenced. A struct without a class name gives an
    // empty string.
    if (v.Kind() != VALUE_OBJECT || v.v.pObj == nullptr) return {-1, ""};
    return {v.v.pObj->m_kind, v.v.pObj->m_pClass ? v.v.pObj->m_pClass : ""};
}

// Objects "ob_a" (0) and "ob_b" (1); sequence "seq_intro" (index 0) and curve
// "curve_ease" (index 0) of the game data; the curve's channels "x" (0 to
// 100 over 0 to 1), "w" (no points) and "y" (one point, 5).
class ResourceSequence : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        InstallGameLibServices();
        rooms::InstallRoomServices();
        int index = -1;
        // The function table outlasts a single test, so finding sequence_create means the
        // built-ins were registered before and must not be registered again.
        if (!Code_Function_Find("sequence_create", &index)) InitResourceFunctions();
        ASSERT_TRUE(Load(R"({"objects": [{"name": "ob_a"}, {"name": "ob_b"}],
                             "curves": [{"name": "curve_ease", "channels": [
                                {"name": "x", "points": [[0, 0], [1, 100]]}, {"name": "w"},
                                {"name": "y", "points": [[0.3, 5]]}]}],
                             "sequences": [{"name": "seq_intro", "length": 30}],
                             "rooms": [{"name": "rm"}], "room_order": ["rm"]})"));
        // Clears playing instances left over from earlier, so each test starts without any.
        sequences::Sequence_FreeAllInstances();
    }
    // Instances are freed while the game data is still loaded. The two error flags are globals, so
    // a test that raised or suppressed an error would otherwise pass that state on to the next
    // one.
    void TearDown() override {
        sequences::Sequence_FreeAllInstances();
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        GameData::TearDown();
    }
};

TEST_F(ResourceSequence, WrongArgumentCountsRaiseTheirMessages) {
    // The error text does not always repeat the function name: sequence_keyframe_new, for example,
    // reports as "sequencekeyframe_new()". The table therefore holds both.
    struct Case {
        const char* name;
        const char* error;
    } cases[] = {
        {"animcurve_get", "animcurve_get() - requires a curve ID"},
        {"animcurve_get_channel", "animcurve_get_channel() - wrong number of arguments"},
        {"animcurve_get_channel_index", "animcurve_get_channel_index() - wrong number of arguments"},
        {"animcurve_channel_evaluate", "animcurve_channel_evaluate() - wrong number of arguments"},
        {"sequence_destroy", "sequence_destroy() - requires a sequence ID or object"},
        {"sequence_get", "sequence_get() - requires a sequence ID"},
        {"sequence_exists", "sequence_exists() - requires a sequence ID or struct"},
        {"animcurve_destroy", "animcurve_destroy() - requires a curve ID or object"},
        {"animcurve_exists", "animcurve_exists() - requires an animcurve ID or struct"},
        {"sequence_keyframe_new", "sequencekeyframe_new() - requires a type parameter"},
        {"sequence_keyframedata_new", "sequencekeyframedata_new() - requires a type parameter"},
        {"sequence_track_new", "sequencetrack_new() - requires a type parameter"},
        {"sequence_get_objects", "sequence_get_objects() - wrong number of arguments"},
        {"sequence_instance_override_object", "sequence_instance_override_object() - wrong number of arguments"},
    };
    // A result of 0 from rfind with start position 0 means the raised text begins with the
    // expected one; whatever follows it is not compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four arguments suit none of them.
        EXPECT_EQ(ErrorOf([&] { Call(c.name, {0, 0, 0, 0}); }).rfind(c.error, 0), 0u);
    }
}

TEST_F(ResourceSequence, CurveChannelsByNameAndIndexEvaluateLinearly) {
    // The curve comes back as a struct, which is then used as an argument below. Other calls pass
    // the same curve as a reference or as the plain id 0, since the channel look-ups accept each
    // form.
    const V curve = Call("animcurve_get", {Ref(kCurveTag, 0)});
    EXPECT_EQ(ClassOf(curve), (std::pair<int, std::string>{OBJECT_KIND_ANIMCURVE, "AnimationCurve"}));
    const V x = Call("animcurve_get_channel", {curve, "x"});
    EXPECT_EQ(ClassOf(x).first, OBJECT_KIND_ANIMCURVE_CHANNEL);
    // Channel "x" runs from 0 at 0 to 100 at 1, so 0.25 gives 25. Positions outside the points are
    // clamped: -4 gives the first value, 0, and 50 gives the last, 100.
    for (auto [at, value] : {std::pair{0.25, 25.0}, {-4.0, 0.0}, {1.0, 100.0}, {50.0, 100.0}})
        EXPECT_DOUBLE_EQ(Call("animcurve_channel_evaluate", {x, at}).Real(), value) << at;
    // By index (a plain id as the curve), and by name of another channel.
    EXPECT_DOUBLE_EQ(Call("animcurve_channel_evaluate", {Call("animcurve_get_channel", {0, 2}), 0}).Real(), 5);
    // An unknown channel name is an ordinary miss and answers -1. An index out of range, tested
    // further down, raises an error instead.
    EXPECT_EQ(Call("animcurve_get_channel", {curve, "z"}).Real(), -1);
    // The index is the channel's position in the curve: "x" is 0, "w" is 1 and "y" is 2. A channel
    // without points, such as "w", still takes up a position.
    EXPECT_EQ(Call("animcurve_get_channel_index", {curve, "y"}).Real(), 2);
    EXPECT_EQ(Call("animcurve_get_channel_index", {Ref(kCurveTag, 0), "z"}).Real(), -1);
    // A channel made empty evaluates to 0.
    EXPECT_EQ(Call("animcurve_channel_evaluate", {Call("animcurve_channel_new", {}), 3}).Real(), 0);

    // Each call is stored as a function so that nothing is raised while the table is being built,
    // only when ErrorOf runs it.
    struct Case {
        std::function<void()> call;
        const char* error;
    } errors[] = {
        {[&] {
             // The curve has three channels, so 3 is the first index past the end.
             Call("animcurve_get_channel", {curve, 3});
         },
         "animcurve_get_channel() - specified channel index out of range"},
        {[&] {
             // A channel struct passed where a curve is expected: being a struct is not enough,
             // its kind is checked too.
             Call("animcurve_get_channel", {x, "x"});
         },
         "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
        {[&] {
             // The look-up goes from name to index, so a number is refused here although
             // animcurve_get_channel would take it.
             Call("animcurve_get_channel_index", {curve, 0});
         },
         "animcurve_get_channel_index() - second parameter must be a channel name"},
        {[&] {
             Call("animcurve_get_channel_index", {x, "x"});
         },
         "animcurve_get_channel_index() - specified curve not valid"},
        {[&] {
             // The reverse mix-up: a whole curve cannot be evaluated, only one of its channels.
             Call("animcurve_channel_evaluate", {curve, 1});
         },
         "animcurve_channel_evaluate() - first parameter is not valid animation curve channel"},
        {[&] { Call("animcurve_get", {Ref(kCurveTag, 99)}); }, "animcurve_get() - specified curve not valid"},
        {[&] { Call("animcurve_get", {Ref(kSequenceTag, 0)}); }, "animcurve_get argument 1 incorrect type"},
    };
    // When a check fails, the call runs a second time to print the full text, so the calls in this
    // table must be repeatable.
    for (const Case& c : errors) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ErrorOf(c.call).rfind(c.error, 0), 0u) << ErrorOf(c.call);
    }
    // A plain id naming no curve: -1 without error.
    EXPECT_EQ(ErrorOf([] { EXPECT_EQ(Call("animcurve_get_channel", {99, "x"}).Real(), -1); }), "");
    // A curve struct outside the curve table (one a key holds) is handed back.
    const V embedded = Obj(new sequences::CAnimCurve());
    // The same pointer has to come back, not a copy, and without an error, although this curve was
    // never entered in the table.
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(Call("animcurve_get", {embedded}).v.pObj, embedded.v.pObj); }), "");
}

TEST_F(ResourceSequence, MadeAssetsLiveUntilDestroyedAndGameDataOnesStay) {
    // Sequences and curves follow the same rules of life and death, so one loop body serves both.
    // The id function hides that the index sits in a different struct for each kind.
    struct Kind {
        const char *create, *destroy, *exists, *get;
        int tag;
        const char* ideError;
        int (*id)(const V&);
        int againId;  // the released slot is taken again
    } kinds[] = {
        {"sequence_create", "sequence_destroy", "sequence_exists", "sequence_get", kSequenceTag,
         "sequence_destroy() - can't delete a sequence created in the IDE",
         [](const V& v) { return int(static_cast<const sequences::CSequence*>(v.v.pObj)->m_index); }, 1},
        {"animcurve_create", "animcurve_destroy", "animcurve_exists", "animcurve_get", kCurveTag,
         "animcurve_destroy() - can't delete a curve created in the IDE",
         [](const V& v) { return int(static_cast<const sequences::CAnimCurve*>(v.v.pObj)->m_index); }, 1},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.create);
        // made is held to the end of the pass, because the checks after the destroy still pass
        // this struct to the built-ins.
        const V made = Call(k.create, {});
        // The game data's asset occupies index 0, so the first one made gets 1.
        EXPECT_EQ(k.id(made), 1);
        EXPECT_EQ(Call(k.exists, {made}).Real(), 1);
        // The asset can be named by its struct or by a reference to its index, and both must
        // agree, here and again after the destroy.
        EXPECT_EQ(Call(k.exists, {Ref(k.tag, 1)}).Real(), 1);
        EXPECT_EQ(Call(k.exists, {Ref(k.tag, 7)}).Real(), 0);  // quiet
        // -1 is the success result. Destroying the same asset again raises an error instead.
        EXPECT_EQ(Call(k.destroy, {made}).Real(), -1);
        EXPECT_EQ(Call(k.exists, {made}).Real(), 0);
        EXPECT_EQ(Call(k.exists, {Ref(k.tag, 1)}).Real(), 0);
        // Nothing is left to destroy: not reported as done.
        EXPECT_NE(ErrorOf([&] { Call(k.destroy, {made}); }).find("not valid"), std::string::npos);
        // Its struct is still one of the kind: handed back as it is.
        EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(Call(k.get, {made}).v.pObj, made.v.pObj); }), "");
        // A struct of another kind is no asset of this one.
        EXPECT_NE(ErrorOf([&] { Call(k.get, {Call("animcurve_channel_new", {})}); }).find("not valid"),
                  std::string::npos);
        // The game data's asset stays.
        EXPECT_EQ(ErrorOf([&] { Call(k.destroy, {Ref(k.tag, 0)}); }), k.ideError);
        // The refused destroy must also have left the asset untouched, not merely have reported
        // the error.
        EXPECT_EQ(Call(k.exists, {Ref(k.tag, 0)}).Real(), 1);
        // A new one: the destroyed one's struct stays dead.
        const V again = Call(k.create, {});
        // Slot 1 was freed by the destroy and is handed out again, so an index alone does not
        // identify an asset over time.
        EXPECT_EQ(k.id(again), k.againId);
        // Slot 1 is occupied again, yet the old struct must not count as existing. The test for a
        // struct therefore has to go by the object itself and not by whether its index is in use.
        EXPECT_EQ(Call(k.exists, {made}).Real(), 0);
    }
    // Sequences are found by name by sequence_get, but not by sequence_exists.
    const V byName = Call("sequence_get", {"seq_intro"});
    // Look-up by name gives the very object in the manager's table, so changes made through the
    // result reach the loaded sequence.
    EXPECT_EQ(byName.v.pObj, g_SequenceManager.GetSequenceFromID(0));
    EXPECT_EQ(Call("sequence_exists", {"seq_intro"}).Real(), 0);
    EXPECT_EQ(ErrorOf([] { Call("sequence_get", {"nothing"}); }), "sequence_get() - specified sequence not valid");
}

TEST_F(ResourceSequence, NewObjectsOfEachTypeCarryTheirClass) {
    // The three functions accept different sets of types. Types 8 and 19 make a track but no
    // keyframe, and 19 makes no keyframe data either. Some types have a class of their own, such
    // as 18 for keyframe data, while 16 gets the general one.
    struct Case {
        const char* name;
        int type;
        int kind;
        const char* cls;  // null: the unsupported error
    } cases[] = {
        {"sequence_track_new", 1, OBJECT_KIND_SEQUENCE_TRACK, "SequenceTrack"},
        {"sequence_track_new", 10, OBJECT_KIND_SEQUENCE_TRACK, "SequenceTrack"},
        {"sequence_track_new", 8, OBJECT_KIND_SEQUENCE_TRACK, "SequenceClipMaskTrack"},
        {"sequence_track_new", 19, OBJECT_KIND_SEQUENCE_TRACK, "SequenceAudioEffectTrack"},
        {"sequence_track_new", 12, 0, nullptr},
        {"sequence_keyframe_new", 13, OBJECT_KIND_KEYFRAME, "SequenceKeyframe"},
        {"sequence_keyframe_new", 8, 0, nullptr},
        {"sequence_keyframe_new", 19, 0, nullptr},
        {"sequence_keyframedata_new", 18, OBJECT_KIND_TRACK_KEY, "SequenceParticleKeyframeData"},
        {"sequence_keyframedata_new", 16, OBJECT_KIND_TRACK_KEY, "SequenceKeyframeData"},
        {"sequence_keyframedata_new", 0, 0, nullptr},
        {"sequence_keyframedata_new", 19, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.type);
        if (c.cls == nullptr) {
            // Keyframes and keyframe data share one error text, so only the track function needs
            // telling apart.
            const bool track = std::string(c.name) == "sequence_track_new";
            EXPECT_EQ(ErrorOf([&] { Call(c.name, {c.type}); }),
                      track ? "Unsupported track type" : "Unsupported keyframe type");
        } else {
            EXPECT_EQ(ClassOf(Call(c.name, {c.type})), (std::pair<int, std::string>{c.kind, c.cls}));
        }
    }
    // Curve points and channels have no subtypes, so these two take no argument.
    EXPECT_EQ(ClassOf(Call("animcurve_point_new", {})),
              (std::pair<int, std::string>{OBJECT_KIND_ANIMCURVE_POINT, "CurvePoint"}));
    EXPECT_EQ(ClassOf(Call("animcurve_channel_new", {})),
              (std::pair<int, std::string>{OBJECT_KIND_ANIMCURVE_CHANNEL, "AnimationCurveChannel"}));
}

TEST_F(ResourceSequence, ObjectsOfInstanceTracksAreListedOnceThroughEveryLevel) {
    namespace sq = sequences;
    sq::CSequence* s = g_SequenceManager.GetSequenceFromID(0);
    // Builds an instance track with a single keyframe at 0 that holds one channel per object.
    // Passing {0, 1} gives one keyframe with two keys, which shows that the search looks at every
    // channel and not just the first.
    auto instanceTrack = [](std::vector<int> objects) {
        auto* t = new sq::CSequenceInstanceTrack;
        sq::CKeyFrameStore<sq::CInstanceTrackKey>::ChannelMap channels;
        for (size_t i = 0; i < objects.size(); ++i) {
            channels[int(i)] = new sq::CInstanceTrackKey();
            channels[int(i)]->m_objectIndex = objects[i];
        }
        t->m_pKeyframeStore->AddKeyframeCommon(0, 1, false, false, channels);
        return t;
    };
    // A group track holds other tracks, so its objects are found only if the search goes down into
    // nested tracks.
    sq::CSequenceBaseTrack* group = sq::NewTrackOfType(sq::eSTT_Group);
    group->AddTrack(instanceTrack({0, 1}), true);
    // This track is added before the group, and that order fixes the expected list: object 1 is
    // met first, then 0 inside the group, and the second 1 is dropped. The result is {1, 0}.
    s->AddTrack(instanceTrack({1}), true);
    s->AddTrack(group, true);
    const V ids = Call("sequence_get_objects", {"seq_intro"});
    ASSERT_EQ(ids.Kind(), VALUE_ARRAY);
    ASSERT_EQ(ids.v.pRefArray->length, 2);
    for (int i = 0; i < 2; ++i) {
        const RValue& item = ids.v.pRefArray->m_Array[i];
        EXPECT_EQ(item.kind & KIND_MASK, VALUE_REF);
        // With two items in the order 1, 0, item i is object 1 - i. The object tag fills the upper
        // 32 bits, so the first item is 0x0100000000000001.
        EXPECT_EQ(uint64_t(item.v64), (uint64_t(kObjectTag) << 32) | uint32_t(1 - i));
    }
    // A reference to a sequence that is not loaded gives the number -1 in place of an array, and
    // no error.
    EXPECT_EQ(ErrorOf([] { EXPECT_EQ(Call("sequence_get_objects", {Ref(kSequenceTag, 5)}).Real(), -1); }), "");
}

TEST_F(ResourceSequence, OverrideObjectFilesTheReplacementUnderEachKeyOfTheObject) {
    sequences::CSequence* s = g_SequenceManager.GetSequenceFromID(0);
    auto* track = new sequences::CSequenceInstanceTrack;
    sequences::CKeyFrameStore<sequences::CInstanceTrackKey>::ChannelMap channels;
    auto* key = new sequences::CInstanceTrackKey();
    // The key shows object 1, so overriding object 1 is what matches it.
    key->m_objectIndex = 1;
    channels[0] = key;
    track->m_pKeyframeStore->AddKeyframeCommon(0, 10, false, false, channels);
    s->AddTrack(track, true);
    // The playing instance is tied to the sequence by index only. Setting that index to 0 lets the
    // override find the track added above; further down the index is changed to cut the tie.
    sequences::CSequenceInstance* playing = sequences::Sequence_GetNewInstance();
    playing->m_sequenceIndex = 0;
    const V instance = Obj(playing);
    // An instance id (10000 and above): filed as it is, not owned.
    EXPECT_EQ(Call("sequence_instance_override_object", {instance, Ref(kObjectTag, 1), 100005}).Real(), -1);
    // One key uses the object, so exactly one record is filed.
    ASSERT_EQ(playing->m_trackInstances.size(), 1u);
    const sequences::CSeqTrackInstanceInfo& info = playing->m_trackInstances.begin()->second;
    // 100005 is not below 10000, so it is taken as the id of an existing instance: it goes into
    // m_instanceID, the object stays -1, and the sequence does not own it.
    EXPECT_EQ(info.m_instanceID, 100005);
    EXPECT_EQ(info.m_object, -1);
    EXPECT_FALSE(info.m_owned);
    // The path: sequence, track, keyframe, key.
    const std::vector<const void*> path = {s, track, track->m_pKeyframeStore->m_keyframes[0], key};
    // Records are keyed by the pointers met on the way down to the key, so the order of this list
    // matters, and the same key always leads to the same record.
    EXPECT_EQ(playing->m_trackInstances.begin()->first.m_items, path);
    // The stack must be back to zero after each walk, or leftover entries would become part of the
    // next path.
    EXPECT_EQ(sequences::g_SeqStack.m_count, 0);
    // An object index (below 10000): an owned record waiting for its instance.
    Call("sequence_instance_override_object", {instance, Ref(kObjectTag, 1), 9999});
    // Still one record: the second override has the same path and takes the place of the first.
    ASSERT_EQ(playing->m_trackInstances.size(), 1u);
    EXPECT_EQ(playing->m_trackInstances.begin()->second.m_object, 9999);
    EXPECT_EQ(playing->m_trackInstances.begin()->second.m_instanceID, -1);
    EXPECT_TRUE(playing->m_trackInstances.begin()->second.m_owned);

    // The struct of a sequence is not a playing instance of it, so it is refused even though it is
    // a valid sequence.
    EXPECT_EQ(ErrorOf([&] {
                  Call("sequence_instance_override_object", {Call("sequence_get", {0}), 0, 0});
              }),
              "sequence_instance_override_object() - specified sequence instance is not valid");
    // Only objects 0 and 1 exist, so 9 names nothing. The test asks for some error and leaves the
    // wording open.
    EXPECT_NE(ErrorOf([&] { Call("sequence_instance_override_object", {instance, Ref(kObjectTag, 9), 0}); }), "");
    // Its sequence gone: nothing set up.
    playing->m_sequenceIndex = 4;
    // The earlier record is removed first. Otherwise the empty check below could not tell that the
    // call added nothing.
    playing->m_trackInstances.clear();
    Call("sequence_instance_override_object", {instance, Ref(kObjectTag, 1), 0});
    EXPECT_TRUE(playing->m_trackInstances.empty());
    EXPECT_EQ(sequences::g_SeqStack.m_count, 0);

    // Errors switched off: an object naming nothing reads as -1, which no
    // key has, and the tracks' instances are set up with none overridden.
    InstallRuntimeServices();  // the program's instance maker
    // The index is valid again and the record map is still empty, so a record found after the next
    // call was made by that call.
    playing->m_sequenceIndex = 0;
    // Suppression is limited to this one call, so that errors in the checks below are not hidden.
    g_fSuppressErrors = true;
    Call("sequence_instance_override_object", {instance, Ref(kObjectTag, 9), 0});
    g_fSuppressErrors = false;
    // The override matched no key, yet there is a record: the call set up the track's own instance
    // as it would have been without a replacement.
    ASSERT_EQ(playing->m_trackInstances.size(), 1u);
    const sequences::CSeqTrackInstanceInfo& made = playing->m_trackInstances.begin()->second;
    EXPECT_TRUE(made.m_owned);
    const CInstance* inst = CInstance::Find(made.m_instanceID);
    ASSERT_NE(inst, nullptr);
    // The instance is of the key's own object 1, not of the replacement 0, which proves that
    // nothing was overridden.
    EXPECT_EQ(inst->i_objectindex, 1);
    EXPECT_EQ(sequences::g_SeqStack.m_count, 0);
    // Done last, since the checks above read records that belong to this playing instance.
    sequences::Sequence_FreeInstance(playing);
}

}  // namespace
