// What scripts see of sequences, tracks, keyframe stores, keyframes and the
// keys in their channels, read and written through the shared prototypes as
// script code does: classes, list rules, the quoted messages, and the
// structures the setters refuse.
#include <gtest/gtest.h>

#include "runtime/core/console.h"
#include "runtime/game/variable_access.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/sequence/sequence.h"
#include "tests/sequence/sequence_test_support.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"

using namespace sequences;

namespace {

using V = kvtest::OwnedValue;
// Stands for "no index", so a helper called without one addresses the property as a whole. It
// can't be swapped for -1, which reaches the setters as a real index: TrackLists expects -1 to be
// refused with the array index message.
constexpr int kNone = ARRAY_INDEX_NO_INDEX;

// The helpers go through the name-to-slot lookup and the direct get and set calls, so a test meets
// the same checks and messages as script code. Expected structure is mostly compared with the
// native fields, which keeps a getter and a setter that share a mistake from agreeing with each
// other.
class SequenceProperties : public SequenceWorld {
public:
    // The result isn't passed to Keep, because the manager's table holds it; the collector test at
    // the end relies on that. TearDown empties the table.
    CSequence* NewSequence() { return g_SequenceManager.GetNewSequence(); }
    // Rooted at once, so a track that a test later unlinks from its list can still be inspected
    // through its pointer.
    CSequenceBaseTrack* NewTrack(int32_t type = eSTT_Graphic) { return Keep(NewTrackOfType(type)); }

    // Fails the test, naming the property, when the read reports no value. A refused read leaves
    // through the error instead, which is why GetError can wrap this helper.
    static V Get(VXObjectBase* o, const char* name, int index = kNone) {
        V r;
        EXPECT_TRUE(Variable_GetValue_Direct(o, Code_Variable_FindAlloc_Slot_From_Name(o, name), index, &r.v)) << name;
        return r;
    }
    // The setter takes a pointer to a mutable value, so it is given a copy and the caller's
    // constant stays untouched.
    static void Set(VXObjectBase* o, const char* name, const V& value, int index = kNone) {
        V copy = value;
        Variable_SetValue_Direct(o, Code_Variable_FindAlloc_Slot_From_Name(o, name), index, &copy.v);
    }
    // Performs the write and hands back the text of the error it raised. Tests usually follow it
    // with a look at the stored state, since a refused write must also leave the old contents
    // alone.
    static std::string SetError(VXObjectBase* o, const char* name, const V& value, int index = kNone) {
        return kvtest::ErrorOf([&] { Set(o, name, value, index); });
    }
    static std::string GetError(VXObjectBase* o, const char* name, int index = kNone) {
        return kvtest::ErrorOf([&] { Get(o, name, index); });
    }
    // Converts through the runtime, for properties such as the text alignments that read back as
    // VALUE_INT32 and not as VALUE_REAL.
    static double Number(V v) { return REAL_RValue_Ex(&v.v); }
    static V Obj(VXObjectBase* o) {
        V v;
        VXSetObject(&v.v, o);
        return v;
    }
    // Builds a script array with the objects in the given order, for assigning a list property as
    // a whole. The returned value owns the array; the entries aren't made global roots here.
    static V Objects(std::vector<VXObjectBase*> items) {
        V a;
        RefDynamicArrayOfRValue* array = NewScriptArray(int(items.size()));
        for (size_t i = 0; i < items.size(); ++i) VXSetObject(&array->m_Array[i], items[i]);
        VXSetArray(&a.v, array);
        return a;
    }
    // The objects of an array value (null for an entry that is none).
    static std::vector<VXObjectBase*> Items(const V& a) {
        std::vector<VXObjectBase*> out;
        EXPECT_EQ(a.Kind(), uint32_t(VALUE_ARRAY));
        // The EXPECT above doesn't stop the function, so this return keeps a value of another kind
        // from being read as an array.
        if (a.Kind() != VALUE_ARRAY) return out;
        for (int i = 0; i < a.v.pRefArray->length; ++i) {
            const RValue& e = a.v.pRefArray->m_Array[i];
            // The kind is masked before the comparison because the field can carry flag bits
            // beside the kind itself.
            out.push_back((e.kind & KIND_MASK) == VALUE_OBJECT ? e.pObj : nullptr);
        }
        return out;
    }
    // Follows the native links from first through m_pNext and not the "tracks" property, so a
    // stale link shows up as extra or missing entries. A list that closed on itself would keep
    // this loop from ending.
    static std::vector<VXObjectBase*> List(const STrackList& l) {
        std::vector<VXObjectBase*> out;
        for (CSequenceBaseTrack* t = l.first; t; t = t->m_pNext) out.push_back(t);
        return out;
    }
    // Files keys under their m_channel, so of two keys with the same channel the later one stays.
    // The keyframe is added unstretched with length 1 and then looked up at its own frame, which
    // gives the caller the object that the store created.
    template <class K>
    static Keyframe<K>* AddKeyframe(CKeyFrameStore<K>* store, float frame, std::vector<K*> keys = {}) {
        typename CKeyFrameStore<K>::ChannelMap map;
        for (K* k : keys) map[k->m_channel] = k;
        EXPECT_TRUE(store->AddKeyframeCommon(frame, 1, false, false, map));
        return store->GetKeyframeAtFrame(frame, 1000);
    }
    // Expected text for an index that is neither an existing entry nor the one right after the
    // last. With 4 entries, 0 to 3 overwrite, 4 appends, and 5 or -1 gives this message.
    static std::string Overwrite(const char* name, int i) {
        return "Array index " + std::to_string(i) + " passed to " + name +
               " property is invalid\nYou can only overwrite an existing entry or add a new one just following the "
               "existing entries";
    }
};

// The class names are visible to scripts, so the uneven ones count too: graphic and group tracks
// share one class, and the colour prototype is named without the word "Track".
TEST_F(SequenceProperties, ClassesAndPrototypes) {
    struct Case {
        int32_t type;
        const char* className;
        const char* prototype;
    };
    const Case cases[] = {
        {eSTT_Graphic, "SequenceTrack", "SequenceTrackPrototype"},
        {eSTT_Group, "SequenceTrack", "SequenceTrackPrototype"},
        {eSTT_ClipMask, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype"},
        {eSTT_Real, "SequenceRealTrack", "SequenceRealTrackPrototype"},
        {eSTT_Color, "SequenceColourTrack", "SequenceColourPrototype"},
        {eSTT_AudioEffect, "SequenceAudioEffectTrack", "SequenceAudioEffectTrackPrototype"},
    };
    for (const Case& c : cases) {
        CSequenceBaseTrack* t = NewTrack(c.type);
        EXPECT_STREQ(t->m_pClass, c.className) << c.type;
        // Fatal, unlike the checks around it, because the next line reads through the pointer.
        ASSERT_NE(t->m_pPrototype, nullptr);
        EXPECT_STREQ(t->m_pPrototype->m_pClass, c.prototype) << c.type;
    }
    CSequence* s = NewSequence();
    EXPECT_STREQ(s->m_pClass, "Sequence");
    EXPECT_STREQ(s->m_pPrototype->m_pClass, "SequencePrototype");
    EXPECT_STREQ(s->m_pMomentKeyframes->m_pClass, "SequenceKeyframeStore");
    // An event without a handler reads as -1, and so do the unset references of the keys below.
    for (const char* event : kSequenceEventNames) EXPECT_EQ(Get(s, event).Real(), -1) << event;

    auto* particle = Keep(new CParticleTrackKey());
    EXPECT_STREQ(particle->m_pPrototype->m_pClass, "SequenceParticleKeyframeDataPrototype");
    EXPECT_EQ(Get(particle, "particleSystemIndex").Real(), -1);
    auto* moment = Keep(new CMomentEventKey());
    EXPECT_STREQ(moment->m_pClass, "SequenceKeyframeData");
    EXPECT_EQ(Get(moment, "channel").Real(), -1);
    EXPECT_EQ(Get(moment, "event").Real(), -1);
}

TEST_F(SequenceProperties, SequenceScalars) {
    CSequence* s = NewSequence();
    kvtest::CaptureConsole console;
    // The console pointer is global and the capturing console is a local, so the old pointer has
    // to be back before the test returns; otherwise later output would go to a destroyed object.
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    // An out-of-range mode is reported on the console and dropped without a script error, so the
    // mode stays at 0. The next write, 2, is within range and is taken.
    Set(s, "loopmode", 3);
    EXPECT_EQ(Get(s, "loopmode").Real(), 0);
    Set(s, "loopmode", 2);
    EXPECT_EQ(Get(s, "loopmode").Real(), 2);
    Set(s, "playbackSpeedType", 2);
    dbg_csol = saved;
    EXPECT_EQ(console.text,
              "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"
              "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n");

    struct Case {
        const char* name;
        double assigned, read;
    };
    // Negative lengths and volumes are raised to 0, while an origin may be negative. The rows run
    // in order on one sequence, so it ends with length 12.5 and volume 0.5, and the checks after
    // the loop build on both.
    for (const Case& c : {Case{"length", -5, 0}, Case{"length", 12.5, 12.5}, Case{"volume", -1, 0},
                          Case{"volume", 0.5, 0.5}, Case{"playbackSpeed", 24, 24}, Case{"xorigin", -3, -3}}) {
        Set(s, c.name, c.assigned);
        EXPECT_EQ(Get(s, c.name).Real(), c.read) << c.name << " " << c.assigned;
    }
    V nan(std::nan(""));
    // Volume held 0.5 before this, so reading 0 shows that NaN is turned into 0 and not merely
    // ignored.
    Set(s, "volume", nan);
    EXPECT_EQ(Get(s, "volume").Real(), 0);
    Set(s, "name", "walk");
    EXPECT_EQ(Get(s, "name").Text(), "walk");
    // Indexing a plain property is refused before the value is stored: the length is still 12.5
    // and not 4.
    EXPECT_EQ(SetError(s, "length", 4, 0), "trying to index a property which is not an array");
    EXPECT_EQ(Get(s, "length").Real(), 12.5);
    EXPECT_EQ(GetError(s, "name", 1), "trying to index a property which is not an array");
}

// The kinds are checked as well as the numbers, since type reads as a real and traits as an int32.
TEST_F(SequenceProperties, TrackScalarsAndTags) {
    CSequenceBaseTrack* t = NewTrack(eSTT_Real);
    EXPECT_EQ(Get(t, "type").Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(Get(t, "type").Real(), eSTT_Real);
    Set(t, "traits", 5);
    EXPECT_EQ(Get(t, "traits").Kind(), uint32_t(VALUE_INT32));
    Set(t, "name", "scale");
    // Nothing here writes subType itself; it is expected to match the track's name, and "scale"
    // gives 15.
    EXPECT_EQ(Get(t, "subType").Real(), 15);
    // The type can't be changed from a script. The wording of the refusal is left open here, so
    // the native field is checked to prove that nothing was written.
    EXPECT_NE(SetError(t, "type", 4), "");
    EXPECT_EQ(t->m_type, eSTT_Real);

    // Being hidden is stored as a tag on the track. Hiding it twice must leave one tag, or the
    // single write of 1 below wouldn't make it visible again with an empty tag set.
    Set(t, "visible", 0);
    Set(t, "visible", 0);
    EXPECT_EQ(t->m_pTags->size(), 1u);
    EXPECT_EQ(Get(t, "visible").Real(), 0);
    Set(t, "visible", 1);
    EXPECT_EQ(Get(t, "visible").Real(), 1);
    EXPECT_TRUE(t->m_pTags->empty());
    Set(t, "enabled", 0);
    EXPECT_EQ(Get(t, "enabled").Real(), 0);

    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    // 1 is accepted and 7 is reported on the console, so the value read afterwards is still 1.
    Set(t, "interpolation", 1);
    Set(t, "interpolation", 7);
    dbg_csol = saved;
    EXPECT_EQ(Get(t, "interpolation").Real(), 1);
    EXPECT_EQ(console.text, "Trying to set interpolation property of track to out-of-bounds value 7.000000\n");
}

// One group goes through a sequence of edits, and each block starts from the order the last one
// left, so inserting or moving a step changes the lists expected further down.
TEST_F(SequenceProperties, TrackLists) {
    CSequence* s = NewSequence();
    CSequenceBaseTrack* parent = NewTrack(eSTT_Group);
    s->AddTrack(parent, true);
    CSequenceBaseTrack *a = NewTrack(), *b = NewTrack(), *c = NewTrack(), *d = NewTrack(), *e = NewTrack();
    for (auto* t : {a, b, c}) parent->AddTrack(t, true);

    // Its own reading assigned back leaves the order.
    Set(parent, "tracks", Get(parent, "tracks"));
    Set(s, "tracks", Get(s, "tracks"));
    EXPECT_EQ(List(parent->m_tracks), (std::vector<VXObjectBase*>{a, b, c}));
    EXPECT_EQ(List(s->m_tracks), (std::vector<VXObjectBase*>{parent}));

    // Index 3 equals the current count, so d is appended and the list grows to four.
    Set(parent, "tracks", Obj(d), 3);
    EXPECT_EQ(List(parent->m_tracks), (std::vector<VXObjectBase*>{a, b, c, d}));
    // With four entries 5 would leave a gap and -1 lies before the start, so both are refused and
    // e stays outside the list.
    for (int bad : {5, -1}) EXPECT_EQ(SetError(parent, "tracks", Obj(e), bad), Overwrite("tracks", bad));
    // Overwriting swaps the track in that place: e takes b's position between a and c, and b loses
    // its parent link so that it can be added elsewhere later.
    Set(parent, "tracks", Obj(e), 1);
    EXPECT_EQ(List(parent->m_tracks), (std::vector<VXObjectBase*>{a, e, c, d}));
    EXPECT_EQ(b->m_pParent, nullptr);
    EXPECT_EQ(Get(parent, "tracks", 1).v.pObj, e);
    EXPECT_EQ(GetError(parent, "tracks", 4), "trying to access index 4 from an array with 4 elements");

    // Ignored, refused, or left as it is.
    Set(parent, "tracks", 3);
    auto* keyframe = Keep(new Keyframe<CGraphicTrackKey>());
    // The first entry is a valid track and the second isn't. The list must be unchanged
    // afterwards, so the entries have to be checked before any of them is linked.
    EXPECT_EQ(SetError(parent, "tracks", Objects({a, keyframe})),
              "Entry 1 in array passed to tracks property is not a track");
    EXPECT_EQ(SetError(parent, "tracks", 2, 0), "Parameter passed to tracks property is not a track");
    // Putting a track into the place it already holds must not unlink it as the "old" entry and
    // lose it.
    Set(parent, "tracks", Obj(e), 1);
    EXPECT_EQ(List(parent->m_tracks), (std::vector<VXObjectBase*>{a, e, c, d}));
    // From a, e, c, d the write drops a and takes c out of its old place, leaving c, e, d: three
    // entries, because a track can't stand in one list twice.
    Set(parent, "tracks", Obj(c), 0);  // a neighbour moved into the place before it
    EXPECT_EQ(List(parent->m_tracks), (std::vector<VXObjectBase*>{c, e, d}));

    // A track never comes to hold itself.
    e->AddTrack(b, true);
    // b now sits in e, which sits in parent. Taking in either the direct holder or the one above
    // it would close a ring, so the check has to climb the whole chain of parents, for an indexed
    // write as well as a whole array.
    for (auto* bad : {parent, e}) {
        EXPECT_EQ(SetError(b, "tracks", Obj(bad), 0), "Sequence track would contain itself");
        EXPECT_EQ(SetError(b, "tracks", Objects({bad})), "Sequence track would contain itself");
    }
    EXPECT_EQ(List(b->m_tracks), (std::vector<VXObjectBase*>{}));
    EXPECT_EQ(List(parent->m_tracks), (std::vector<VXObjectBase*>{c, e, d}));

    // Moving to another sequence takes it out of the first.
    CSequence* other = NewSequence();
    // A track has one parent, so storing it in the second sequence has to unlink it from the
    // first.
    Set(other, "tracks", Obj(parent), 0);
    EXPECT_TRUE(List(s->m_tracks).empty());
    EXPECT_EQ(parent->m_pParent, other);

    // Entries dropped by a whole assignment keep no links into the list, so
    // moving one later leaves the list whole.
    Set(parent, "tracks", Objects({e}));
    EXPECT_EQ(c->m_pParent, nullptr);
    EXPECT_EQ(c->m_pNext, nullptr);
    // c stood right before e in the old list. Had it kept its m_pNext, walking the sequence's list
    // from c could run on into e, which belongs to parent.
    s->AddTrack(c, true);
    s->AddTrack(d, true);
    EXPECT_EQ(List(parent->m_tracks), (std::vector<VXObjectBase*>{e}));
    EXPECT_EQ(List(s->m_tracks), (std::vector<VXObjectBase*>{c, d}));
}

// The mask and subject properties are views of the clip track's own child list, so what they store
// is checked there.
TEST_F(SequenceProperties, ClipMaskParts) {
    CSequenceBaseTrack* clip = NewTrack(eSTT_ClipMask);
    CSequenceBaseTrack *mask = NewTrack(eSTT_ClipMask_Mask), *mask2 = NewTrack(eSTT_ClipMask_Mask);
    CSequenceBaseTrack* subject = NewTrack(eSTT_ClipMask_Subject);
    // A part that hasn't been set reads as -1.
    EXPECT_EQ(Get(clip, "mask").Real(), -1);
    // Being a track isn't enough: the type must fit the part, so a subject track is refused as a
    // mask.
    EXPECT_EQ(SetError(clip, "mask", Obj(subject)), "Attempting to set mask track to an invalid value");
    EXPECT_EQ(SetError(clip, "subject", 3), "Attempting to set subject track to an invalid value");
    // The subject is stored first and the mask second, yet the list has the mask in front. The
    // order depends on the part and not on the order of the assignments.
    Set(clip, "subject", Obj(subject));
    Set(clip, "mask", Obj(mask));
    EXPECT_EQ(List(clip->m_tracks), (std::vector<VXObjectBase*>{mask, subject}));
    // A new mask replaces the old one and doesn't join it, and assigning the same mask again must
    // not drop or double it.
    Set(clip, "mask", Obj(mask2));
    Set(clip, "mask", Obj(mask2));
    EXPECT_EQ(List(clip->m_tracks), (std::vector<VXObjectBase*>{mask2, subject}));
    EXPECT_EQ(Get(clip, "subject").v.pObj, subject);
    // Clip mask tracks don't offer keyframes of their own: reading gives -1, and even an empty
    // array is refused.
    EXPECT_EQ(Get(clip, "keyframes").Real(), -1);
    EXPECT_EQ(SetError(clip, "keyframes", Objects({})), "Track data is corrupted");
}

TEST_F(SequenceProperties, KeyframeListsAndLinks) {
    auto* target = static_cast<CSequenceGraphicTrack*>(NewTrack());
    auto* linked = static_cast<CSequenceGraphicTrack*>(NewTrack());
    // Frame 10 is added before frame 0, and the read further down gives k0, k10, so adding
    // keyframes this way sorts them by frame.
    Keyframe<CGraphicTrackKey>* k10 = AddKeyframe(target->m_pKeyframeStore.get(), 10);
    Keyframe<CGraphicTrackKey>* k0 = AddKeyframe(target->m_pKeyframeStore.get(), 0);
    EXPECT_EQ(Get(linked, "linked").Real(), 0);
    EXPECT_EQ(Get(linked, "linkedTrack").Real(), -1);
    // Linking goes by track index. From here on the keyframes property of the linked track reads
    // and writes the target's store.
    linked->SetLink(target->m_index);
    EXPECT_EQ(Get(linked, "linked").Real(), 1);
    EXPECT_EQ(Get(linked, "linkedTrack").v.pObj, target);
    EXPECT_EQ(Items(Get(linked, "keyframes")), (std::vector<VXObjectBase*>{k0, k10}));

    // Assigned through the link, unsorted order kept.
    Set(linked, "keyframes", Objects({k10, k0}));
    EXPECT_EQ(Items(Get(target, "keyframes")), (std::vector<VXObjectBase*>{k10, k0}));
    EXPECT_TRUE(linked->m_pKeyframeStore->m_keyframes.empty());
    // The count is 2, so index 2 appends, and the same keyframe may be listed twice. The store
    // then has room for 4 but holds 3, and index 4 on the next write is refused because the limit
    // is the count, not the capacity.
    Set(target, "keyframes", Obj(k0), 2);
    EXPECT_EQ(target->m_pKeyframeStore->m_capacity, 4);
    EXPECT_EQ(SetError(target, "keyframes", Obj(k0), 4), Overwrite("keyframes", 4));

    // Only keyframes of the store's own class.
    auto* foreign = Keep(new Keyframe<CRealTrackKey>());
    // k0 is valid and stands first, but the foreign keyframe behind it makes the whole array fail.
    // The count of 3 below shows that neither write changed the store.
    EXPECT_EQ(SetError(target, "keyframes", Objects({k0, foreign})),
              "Invalid value found in keyframe array passed to keyframes property");
    EXPECT_EQ(SetError(target, "keyframes", Obj(foreign), 0),
              "Parameter passed to keyframes property is not a keyframe");
    EXPECT_EQ(target->m_pKeyframeStore->getKeyframeCount(), 3);

    // The store's own property.
    IKeyframeStore* store = target->m_pKeyframeStore;
    EXPECT_EQ(Items(Get(store, "keyframes")).size(), 3u);
    // A single element can be set through the track's property but not through the store's, where
    // the list can only be replaced as a whole.
    EXPECT_EQ(SetError(store, "keyframes", Obj(k0), 0),
              "Can't currently set an individual element of the keyframes property");
    Set(store, "keyframes", Objects({k0}));
    EXPECT_EQ(store->getKeyframeCount(), 1);

    // A sequence's event stores.
    CSequence* s = NewSequence();
    auto* message = Keep(new Keyframe<CMessageEventKey>());
    // On an empty store index 0 is the place after the last entry, so this adds the first
    // keyframe.
    Set(s, "messageEventKeyframes", Obj(message), 0);
    EXPECT_EQ(Items(Get(s, "messageEventKeyframes")), (std::vector<VXObjectBase*>{message}));
    // The value is a keyframe, but of the message class, so the moment store refuses it. The text
    // carries the name of the property that was assigned.
    EXPECT_EQ(SetError(s, "momentKeyframes", Obj(message), 0),
              "Parameter passed to momentKeyframes property is not a keyframe");
    EXPECT_EQ(SetError(s, "momentKeyframes", Objects({message})),
              "Invalid value found in keyframe array passed to momentKeyframes property");
    EXPECT_EQ(SetError(s, "messageEventKeyframes", Obj(message), 3), Overwrite("messageEventKeyframes", 3));
}

// Channels are a map from channel number to key, so their index rules differ from those of track
// and keyframe lists: gaps are allowed and the index is a channel, not a position.
TEST_F(SequenceProperties, KeyframeScalarsAndChannels) {
    auto* kf = Keep(new Keyframe<CGraphicTrackKey>());
    Set(kf, "frame", 12.25);
    Set(kf, "stretch", 1);
    EXPECT_EQ(Get(kf, "frame").Real(), 12.25);
    EXPECT_EQ(Get(kf, "stretch").Real(), 1);
    EXPECT_EQ(Get(kf, "disabled").Real(), 0);

    auto *k0 = Keep(new CGraphicTrackKey()), *k2 = Keep(new CGraphicTrackKey());
    k0->m_channel = 0;
    k2->m_channel = 2;
    // Given as k2, k0 and read back as k0, k2, because the map orders by channel. Index 2 finds k2
    // although there are just two keys, and index 1 fails because no key has that channel.
    Set(kf, "channels", Objects({k2, k0}));
    EXPECT_EQ(Items(Get(kf, "channels")), (std::vector<VXObjectBase*>{k0, k2}));
    EXPECT_EQ(Get(kf, "channels", 2).v.pObj, k2);
    EXPECT_EQ(GetError(kf, "channels", 1), "Channel with index 1 not found in keyframe");

    // The index decides the channel: the key's own m_channel is changed from 0 to 5 to match where
    // it is filed.
    Set(kf, "channels", Obj(k0), 5);
    EXPECT_EQ(k0->m_channel, 5);
    EXPECT_EQ(Get(kf, "channels", 5).v.pObj, k0);

    // A channel changed in place: the map keeps it where it was filed.
    Set(k2, "channel", -3);
    EXPECT_EQ(Get(kf, "channels", 2).v.pObj, k2);
    EXPECT_EQ(Items(Get(kf, "channels")).front(), k2);

    auto* twin = Keep(new CGraphicTrackKey());
    twin->m_channel = 0;
    auto* first = Keep(new CGraphicTrackKey());
    first->m_channel = 0;
    // Both keys claim channel 0, so the later one replaces the earlier and one entry is left.
    Set(kf, "channels", Objects({first, twin}));
    EXPECT_EQ(Items(Get(kf, "channels")), (std::vector<VXObjectBase*>{twin}));

    // Only keys of the keyframe's class.
    auto* real = Keep(new CRealTrackKey());
    EXPECT_EQ(SetError(kf, "channels", Obj(real), 1),
              "Parameter passed to channels property is not a keyframe channel");
    // A wrong class in the second entry refuses the array as a whole; the keyframe still holds
    // twin alone.
    EXPECT_EQ(SetError(kf, "channels", Objects({twin, real})),
              "Entry 1 in array passed to channels property is not an keyframe channel");
    EXPECT_EQ(Items(Get(kf, "channels")), (std::vector<VXObjectBase*>{twin}));
}

TEST_F(SequenceProperties, KeyDataDefaultsAndScalars) {
    auto* graphic = Keep(new CGraphicTrackKey());
    EXPECT_EQ(Get(graphic, "spriteIndex").Real(), -1);
    EXPECT_EQ(Get(graphic, "channel").Real(), -1);
    EXPECT_EQ(GetError(graphic, "spriteIndex", 0), "trying to index a property which is not an array");

    auto* text = Keep(new CTextTrackKey());
    // Written as 2 and read as 1: the property keeps just whether the value is non-zero.
    Set(text, "wrapMode", 2);
    EXPECT_EQ(Get(text, "wrapMode").Real(), 1);
    // Each alignment keeps the low eight bits: 258 is 256 + 2 and reads 2, and 257 reads 1.
    // Vertical is read again after horizontal is written, to show that one doesn't disturb the
    // other.
    Set(text, "alignmentV", 258);
    EXPECT_EQ(Number(Get(text, "alignmentV")), 2);
    Set(text, "alignmentH", 257);
    EXPECT_EQ(Number(Get(text, "alignmentH")), 1);
    EXPECT_EQ(Number(Get(text, "alignmentV")), 2);
    EXPECT_EQ(Get(text, "alignmentV").Kind(), uint32_t(VALUE_INT32));
    Set(text, "text", "hello");
    EXPECT_EQ(Get(text, "text").Text(), "hello");

    auto* string = Keep(new CStringTrackKey());
    EXPECT_EQ(Get(string, "value").Text(), "");
    auto* flag = Keep(new CBoolTrackKey());
    Set(flag, "value", 1);
    EXPECT_EQ(Get(flag, "value").Real(), 1);

    // The sequence key.
    auto* nested = Keep(new CSequenceTrackKey());
    CSequence* s = NewSequence();
    // The key stores the sequence's index, while reading gives the object back. Writing takes
    // either the object or its number, as the last assignment of this test shows.
    Set(nested, "sequence", Obj(s));
    EXPECT_EQ(Get(nested, "sequence").v.pObj, s);
    EXPECT_EQ(SetError(nested, "sequence", -1), "Invalid sequence passed to sequence property of keyframe channel");
    // An object that isn't a sequence is refused too, and the index stored before both failures
    // must survive them.
    EXPECT_NE(SetError(nested, "sequence", Obj(NewTrack())), "");
    EXPECT_EQ(nested->m_sequenceIndex, s->m_index);
    Set(nested, "sequence", double(s->m_index));
    EXPECT_EQ(Get(nested, "sequence").v.pObj, s);
}

TEST_F(SequenceProperties, ColourKeys) {
    auto* c = Keep(new CColorTrackKey());
    EXPECT_EQ(Get(c, "curve").Real(), -1);
    std::vector<double> components;
    // A new key is opaque white, read as an array of four numbers from 0 to 1.
    V white = Get(c, "color");
    for (int i = 0; i < 4; ++i) components.push_back(white.v.pRefArray->m_Array[i].val);
    EXPECT_EQ(components, (std::vector<double>{1, 1, 1, 1}));

    // Element 0 goes into the top byte, 1 into the lowest, 2 at bit 8 and 3 at bit 16. 0.5 * 255
    // is 127.5, cut to 127 or 0x7F, and the 1 in element 1 gives the 0xFF at the bottom. Both
    // spellings of the name reach the same colour.
    Set(c, "colour", V::Array({0.5, 1, 0, 0}));
    EXPECT_EQ(c->m_colour, 0x7F0000FFu);
    EXPECT_EQ(Get(c, "color", 0).Real(), 127 / 255.0);

    struct Case {
        int index;
        V value;
        // Bit position of the byte that this index writes.
        int shift;
    };
    // A component outside 0 to 1 is expected to fill its byte, on either side of the range: even
    // -0.5 gives 0xFF.
    const Case cases[] = {{1, V(2.0), 0}, {0, V(1.5), 24}, {3, V(-0.5), 16}};
    for (const Case& k : cases) {
        // Cleared first, so the comparison also proves that the other three bytes were left alone.
        c->m_colour = 0;
        Set(c, "colour", k.value, k.index);
        EXPECT_EQ(c->m_colour, 0xFFu << k.shift) << k.index;
    }
    c->m_colour = 0;
    V integer;
    // An int32 value follows the same limit: 300 at index 2 gives 0xFF at bit 8.
    VXSetInt32(&integer.v, 300);
    Set(c, "colour", integer, 2);
    EXPECT_EQ(c->m_colour, 0xFF00u);
    EXPECT_EQ(SetError(c, "colour", 1.0, 4),
              "Specified array index 4 out of range trying to set colour track key value");
    // A whole colour needs its four components, so three are refused. The text says "color"
    // although the write used the other spelling.
    EXPECT_EQ(SetError(c, "colour", V::Array({1, 1, 1})), "Invalid array passed to color property");
    EXPECT_EQ(GetError(c, "color", 4), "trying to access index 4 from an array with 4 elements");
}

TEST_F(SequenceProperties, CurveReferences) {
    CAnimCurve* pooled = g_AnimCurveManager.GetNewCurve();
    auto* real = Keep(new CRealTrackKey());
    EXPECT_EQ(Get(real, "value").Real(), 0);
    Set(real, "curve", Obj(pooled));
    EXPECT_EQ(Get(real, "curve").v.pObj, pooled);
    // A plain value and a curve exclude each other: storing 3 drops the curve, which then reads as
    // -1.
    Set(real, "value", 3);
    EXPECT_EQ(Get(real, "curve").Real(), -1);
    EXPECT_EQ(Get(real, "value").Real(), 3);

    // This curve isn't taken from the manager, so the key has to hold the object itself, marked by
    // m_embeddedCurve, and not an index.
    auto* loose = Keep(new CAnimCurve());
    Set(real, "curve", Obj(loose));
    EXPECT_EQ(Get(real, "curve").v.pObj, loose);
    EXPECT_TRUE(real->m_embeddedCurve);
    // A number selects a managed curve and takes the place of the embedded one.
    Set(real, "curve", double(pooled->m_index));
    EXPECT_EQ(Get(real, "curve").v.pObj, pooled);
    // The next index up has no curve, so the write is refused and the stored index stays as it
    // was.
    EXPECT_EQ(SetError(real, "curve", double(pooled->m_index + 1)),
              "Invalid curve passed to curve property of keyframe channel");
    EXPECT_EQ(real->m_curveIndex, pooled->m_index);
}

TEST_F(SequenceProperties, MessageEvents) {
    auto* m = Keep(new CMessageEventKey());
    Set(m, "events", V::Array({"a", "b"}));
    // Two strings are present, so index 2 appends the third; index 4 would then skip a place and
    // is refused.
    Set(m, "events", "c", 2);
    EXPECT_EQ(Get(m, "events", 2).Text(), "c");
    EXPECT_EQ(SetError(m, "events", "d", 4), Overwrite("events", 4));
    EXPECT_EQ(SetError(m, "events", 3, 0), "Parameter passed to events property is not a string");
    // The bad second entry must be found before the old strings are replaced, as the size of 3
    // below confirms.
    EXPECT_EQ(SetError(m, "events", V::Array({"x", 1})), "Entry 1 in array passed to events property is not a string");
    EXPECT_EQ(m->m_messages.size(), 3u);
    // A whole assignment replaces the list and doesn't add to it: three strings become two, so
    // index 2 no longer exists.
    Set(m, "events", V::Array({"x", "y"}));
    EXPECT_EQ(GetError(m, "events", 2), "Trying to access entry 2 in an array with 2 elements");
    V all = Get(m, "events");
    // Stops the test if the length is wrong, because entry 1 is read next.
    ASSERT_EQ(all.v.pRefArray->length, 2);
    EXPECT_STREQ(RValueText(&all.v.pRefArray->m_Array[1]), "y");
}

// What scripts hold and what the lists and keys refer to lives through full
// collections.
TEST_F(SequenceProperties, CollectorKeepsWhatPropertiesStored) {
    CSequence* s = NewSequence();
    // Made without the fixture's NewTrack, which would root it. The same holds for the keyframe
    // and key below, so what keeps them alive is the chain from the sequence through tracks,
    // keyframes and channels.
    auto* track = NewTrackOfType(eSTT_Sequence);
    Set(s, "tracks", Objects({track}));
    auto* kf = new Keyframe<CSequenceTrackKey>();
    Set(track, "keyframes", Objects({kf}));
    auto* key = new CSequenceTrackKey();
    Set(kf, "channels", Obj(key), 0);
    CSequence* nested = NewSequence();
    Set(key, "sequence", Obj(nested));
    // The chain has to be followed on repeated full collections. A link that the collector missed
    // would leave the object behind it dead in the checks below.
    for (int i = 0; i < 3; ++i) DoFullGC();
    EXPECT_TRUE(IsLive(track));
    EXPECT_TRUE(IsLive(kf));
    EXPECT_TRUE(IsLive(key));
    EXPECT_EQ(Get(key, "sequence").v.pObj, nested);
}

}  // namespace
