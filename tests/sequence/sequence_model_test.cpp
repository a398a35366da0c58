// The object model of sequences: change stamps, track lists, tags and links,
// the tables, keyframe stores and their searches, and what the collector
// keeps alive through tables, lists and keys.
#include <gtest/gtest.h>

#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_stress.h"
#include "runtime/sequence/builtin_tracks.h"
#include "runtime/sequence/sequence.h"
#include "tests/sequence/sequence_test_support.h"

using namespace sequences;

namespace {

// Tests the sequence object model by driving the global managers and counters directly and
// comparing the resulting lists, indices, stamps and liveness with worked values. The static
// helpers build stores, root objects, flatten track lists and turn script errors into strings, so
// a test body is mostly a row of expectations. Sequences and pooled curves are held by their
// manager's table, while a loose object that must outlive a collection goes through Keep. Tests
// that expect slot 0 or a count of 0 need tables that are empty when they start.
class SequenceModel : public SequenceWorld {
public:
    // A store of keyframes at the given (frame, length) pairs.
    static CKeyFrameStore<CGraphicTrackKey>* Store(std::initializer_list<std::pair<float, float>> frames,
                                                   bool stretch = false) {
        // The store comes back without a root. A caller that needs it to outlast a collection
        // wraps the call in Keep.
        auto* s = new CKeyFrameStore<CGraphicTrackKey>();
        for (auto [f, l] : frames) {
            CKeyFrameStore<CGraphicTrackKey>::ChannelMap map;
            // The map stays empty because the index searches work on frames, lengths and the
            // stretch flag, not on keys. The expectation also catches a frame listed twice, since
            // a store refuses a second keyframe at a taken frame.
            EXPECT_TRUE(s->AddKeyframeCommon(f, l, stretch, false, map));
        }
        return s;
    }
    // Keeps an object alive for the test (a global root).
    template <class T>
    static T* Keep(T* o) {
        // Each Keep needs a matching RemoveGlobalObject before the test ends, or the object is
        // still rooted when the fixture checks that everything was freed.
        AddGlobalObject(o);
        return o;
    }
    // Walks forward links only, from first until null. A broken m_pPrev or a stale last does not
    // show in the result, so tests that care check those separately.
    static std::vector<CSequenceBaseTrack*> List(const STrackList& l) {
        std::vector<CSequenceBaseTrack*> out;
        for (CSequenceBaseTrack* t = l.first; t; t = t->m_pNext) out.push_back(t);
        return out;
    }
    // The script error a call raises ("" when none).
    template <class F>
    static std::string ErrorOf(F f) {
        // Only script exceptions are turned into text. An exception of another type passes through
        // and fails the test.
        try {
            f();
        } catch (const VXKVLException& e) {
            return e.Message();
        }
        return "";
    }
};

TEST_F(SequenceModel, ChangeStampsAndDirtiness) {
    // The counter holds the stamp that the next new or changed object will take, not the last one
    // given. If it reads 7, the point below is stamped 7 and the counter moves to 8.
    const int32_t before = GetCurrSeqObjChangeIndex();
    auto* p = Keep(new CCurvePoint());
    EXPECT_EQ(p->m_changeIndex, before);
    EXPECT_EQ(GetCurrSeqObjChangeIndex(), before + 1);
    // An object is dirty when its stamp is greater than the value asked about. An equal stamp
    // counts as already seen.
    EXPECT_FALSE(p->IsDirty(p->m_changeIndex));
    EXPECT_TRUE(p->IsDirty(p->m_changeIndex - 1));
    // A change takes the counter's present value and advances it. With before at 7, the point goes
    // from stamp 7 to 8 and the counter from 8 to 9.
    p->SignalChange();
    EXPECT_EQ(p->m_changeIndex, before + 1);
    EXPECT_EQ(GetCurrSeqObjChangeIndex(), before + 2);
    RemoveGlobalObject(p);
}

TEST_F(SequenceModel, TrackTypesAndIndices) {
    const int32_t first = g_CurrTrackID;
    // The sixteen types that can be constructed; 12, 15 and 16 are gaps. The count matters for the
    // check of g_CurrTrackID after the loop, so a type added here has to be added there too.
    for (int32_t type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 17, 18, 19}) {
        CSequenceBaseTrack* t = Keep(NewTrackOfType(type));
        ASSERT_NE(t, nullptr) << type;
        EXPECT_EQ(t->m_type, type);
        EXPECT_EQ(t->m_kind, OBJECT_KIND_SEQUENCE_TRACK);
        // Construction alone registers a track under its index, with no need to put it in a
        // sequence first.
        EXPECT_EQ(g_SequenceManager.m_trackMap.at(t->m_index), t);
        // Types 8 to 11 carry no keyframe store, so code that walks tracks of mixed types has to
        // expect null here.
        EXPECT_EQ(t->getKeyframeStore() == nullptr, type >= 8 && type <= 11) << type;
        // The place that holds the store: none without a store.
        IKeyframeStore** place = t->getKeyframeStoreRef();
        EXPECT_EQ(place == nullptr, t->getKeyframeStore() == nullptr) << type;
        if (place != nullptr) {
            EXPECT_EQ(*place, t->getKeyframeStore()) << type;
        }
        RemoveGlobalObject(t);
    }
    EXPECT_EQ(g_CurrTrackID, first + 16);
    // Both ends outside the range and the gaps inside it give null instead of an error, so the
    // caller has to test the result.
    for (int32_t type : {0, 12, 15, 16, 20}) EXPECT_EQ(NewTrackOfType(type), nullptr);
    // The first two characters are skipped whatever they are, and the rest has to match.
    // "xxClipMask_Subject" is therefore found, "ColourTrack" is looked up as "lourTrack" and gives
    // 0, and "K" is too short to have a rest.
    EXPECT_EQ(TrackTypeOfName("KVColourTrack"), eSTT_Color);
    EXPECT_EQ(TrackTypeOfName("xxClipMask_Subject"), eSTT_ClipMask_Subject);
    EXPECT_EQ(TrackTypeOfName("ColourTrack"), 0);
    EXPECT_EQ(TrackTypeOfName("K"), 0);
}

// A store put in the place the reference gives is the track's store; one
// of another key class is the track's store too but no store of its keys.
TEST_F(SequenceModel, AStorePutThroughTheReferenceIsTheTracksStore) {
    auto* real = static_cast<CSequenceRealTrack*>(Keep(NewTrackOfType(eSTT_Real)));
    auto* replacement = new CKeyFrameStore<CRealTrackKey>();
    *real->getKeyframeStoreRef() = replacement;
    // Both readers see the new store at once, because the reference is the address of the track's
    // own slot and not of a copy.
    EXPECT_EQ(real->getKeyframeStore(), replacement);
    EXPECT_EQ(real->m_pKeyframeStore.get(), replacement);
    auto* graphic = new CKeyFrameStore<CGraphicTrackKey>();
    *real->getKeyframeStoreRef() = graphic;
    EXPECT_EQ(real->getKeyframeStore(), graphic);
    // The typed view checks the key class of what is in the slot. Here the slot holds a store of
    // graphic keys, so getKeyframeStore returns it while the view of real keys is null; code using
    // the typed view has to allow for that.
    EXPECT_EQ(real->m_pKeyframeStore.get(), nullptr);
    *real->getKeyframeStoreRef() = replacement;
    RemoveGlobalObject(real);
}

TEST_F(SequenceModel, TrackListsMoveReplaceAndRemove) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    CSequence* other = g_SequenceManager.GetNewSequence();
    auto* a = NewTrackOfType(eSTT_Group);
    auto* b = NewTrackOfType(eSTT_Group);
    auto* c = NewTrackOfType(eSTT_Group);
    // With false each track goes in at the front, so adding a, b, c leaves c, b, a.
    for (auto* t : {a, b, c}) s->AddTrack(t, false);
    EXPECT_EQ(List(s->m_tracks), (std::vector<CSequenceBaseTrack*>{c, b, a}));
    s->AddTrack(c, true);  // moved within the list: to the end
    EXPECT_EQ(List(s->m_tracks), (std::vector<CSequenceBaseTrack*>{b, a, c}));
    other->AddTrack(a, true);  // moved to another sequence: the old list's ends repaired
    EXPECT_EQ(List(s->m_tracks), (std::vector<CSequenceBaseTrack*>{b, c}));
    EXPECT_EQ(a->m_pParent, other);
    // List does not look at back links or the last pointer, so the ends of the list that lost its
    // middle entry are checked by hand.
    EXPECT_EQ(s->m_tracks.first->m_pPrev, nullptr);
    EXPECT_EQ(s->m_tracks.last->m_pNext, nullptr);
    s->ReplaceTrack(a, 2);  // no entry at 2: nothing
    EXPECT_EQ(List(s->m_tracks), (std::vector<CSequenceBaseTrack*>{b, c}));
    EXPECT_EQ(a->m_pParent, other);
    // Track b is both the entry at 0 and the replacement. Treating it as an ordinary replacement
    // would detach the very track being placed, so the list has to come out unchanged.
    s->ReplaceTrack(b, 0);  // put where it already is
    EXPECT_EQ(List(s->m_tracks), (std::vector<CSequenceBaseTrack*>{b, c}));
    // One call changes three things: a leaves the list of other, takes the place of c, and c ends
    // with no parent.
    s->ReplaceTrack(a, 1);
    EXPECT_EQ(List(s->m_tracks), (std::vector<CSequenceBaseTrack*>{b, a}));
    EXPECT_EQ(c->m_pParent, nullptr);
    EXPECT_EQ(other->GetNumTracks(), 0);
    s->RemoveTrack(c);  // not its list: nothing
    s->RemoveTrack(b);
    EXPECT_EQ(List(s->m_tracks), (std::vector<CSequenceBaseTrack*>{a}));
    EXPECT_EQ(s->GetNumTracks(), 1);
    // Replacing the only entry has to move both first and last to the new track, and a loses its
    // parent.
    s->ReplaceTrack(c, 0);
    EXPECT_EQ(s->m_tracks.first, c);
    EXPECT_EQ(s->m_tracks.last, c);
    EXPECT_EQ(a->m_pParent, nullptr);
}

// The entry replaced is the one at the index before the new track leaves
// its place, also when that place is in the same list.
TEST_F(SequenceModel, ReplacingWithATrackOfTheSameListTakesTheEntryAtTheIndex) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* a = NewTrackOfType(eSTT_Group);
    auto* b = NewTrackOfType(eSTT_Group);
    auto* c = NewTrackOfType(eSTT_Group);
    for (auto* t : {a, b, c}) s->AddTrack(t, true);
    // The entry at 1 is b, found while a is still at 0. If a were unlinked first, index 1 would
    // mean c and the list would end as b, a.
    s->ReplaceTrack(a, 1);
    EXPECT_EQ(List(s->m_tracks), (std::vector<CSequenceBaseTrack*>{a, c}));
    EXPECT_EQ(b->m_pParent, nullptr);
    EXPECT_EQ(a->m_pPrev, nullptr);
    EXPECT_EQ(c->m_pPrev, a);

    // A track's own child list follows the same rule as a sequence's list.
    auto* outer = NewTrackOfType(eSTT_Group);
    s->AddTrack(outer, true);
    auto* d = NewTrackOfType(eSTT_Group);
    auto* e = NewTrackOfType(eSTT_Group);
    for (auto* t : {d, e}) outer->AddTrack(t, true);
    outer->ReplaceTrack(e, 0);  // the last entry takes the first one's place
    EXPECT_EQ(List(outer->m_tracks), (std::vector<CSequenceBaseTrack*>{e}));
    EXPECT_EQ(d->m_pParent, nullptr);
    // The replacement stays with the same parent, so detaching d must not clear the parent of e as
    // well.
    EXPECT_EQ(e->m_pParent, outer);
}

TEST_F(SequenceModel, ATrackNeverContainsItself) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* outer = NewTrackOfType(eSTT_Group);
    auto* inner = NewTrackOfType(eSTT_Group);
    s->AddTrack(outer, true);
    outer->AddTrack(inner, true);
    // Finding the text at position 0 makes this a prefix test, so whatever the message says after
    // these words is left open. The first call covers a track put into itself, the second a track
    // put below its own child.
    EXPECT_EQ(ErrorOf([&] { outer->AddTrack(outer, true); }).rfind("Sequence track would contain itself", 0), 0u);
    EXPECT_EQ(ErrorOf([&] { inner->AddTrack(outer, true); }).rfind("Sequence track would contain itself", 0), 0u);
    // The missing index ends the call before the containment rule is reached, so a replacement
    // that could never be legal raises nothing here.
    EXPECT_EQ(ErrorOf([&] { inner->ReplaceTrack(outer, 0); }), "");  // inner has no entry 0
    // The refused calls must not have unlinked anything: outer is still in the sequence and inner
    // is still its only child.
    EXPECT_EQ(List(s->m_tracks), (std::vector<CSequenceBaseTrack*>{outer}));
    EXPECT_EQ(List(outer->m_tracks), (std::vector<CSequenceBaseTrack*>{inner}));
    EXPECT_EQ(inner->GetNumTracks(), 0);
}

TEST_F(SequenceModel, TagsAndLateLinks) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* t = NewTrackOfType(eSTT_Graphic);
    s->AddTrack(t, true);
    t->setVisible(true);
    // Shown is the state without a map, so a null m_pTags is normal and readers have to take it as
    // visible and enabled.
    EXPECT_EQ(t->m_pTags, nullptr) << "showing a shown track makes no map";
    t->setVisible(false);
    t->setVisible(false);
    ASSERT_NE(t->m_pTags, nullptr);
    // Hiding twice leaves one entry, so a repeated call does not pile up tags.
    EXPECT_EQ(t->m_pTags->size(), 1u);
    EXPECT_FALSE(t->visible());
    EXPECT_TRUE(t->enabled());
    // The two flags are separate tags. Showing the track again must not enable it, and disabling
    // it must not hide it.
    t->setEnabled(false);
    t->setVisible(true);
    EXPECT_TRUE(t->visible());
    EXPECT_FALSE(t->enabled());

    // A link to a track not constructed yet shows the track's own keys until it is.
    t->SetLink(g_CurrTrackID);
    // g_CurrTrackID is the index the next track will take, so the link names the target before it
    // exists. A track made between the link and the target would take that index and become the
    // target instead.
    EXPECT_EQ(t->getLinkedTrack(), nullptr);
    EXPECT_EQ(t->getKeyframes(), t->getKeyframeStore());
    auto* target = NewTrackOfType(eSTT_Graphic);
    s->AddTrack(target, true);
    // The link is stored as an index and resolved when asked for, so it starts to work once the
    // track exists, without a second SetLink.
    EXPECT_EQ(t->getLinkedTrack(), target);
    EXPECT_EQ(t->getKeyframes(), target->getKeyframeStore());
    // A chain that returns to its start ends there.
    target->SetLink(t->m_index);
    // The two tracks now link to each other. From t the walk goes to target, finds that the next
    // step is t again and stops, so each track shows the other's store and the walk does not run
    // forever.
    EXPECT_EQ(t->getKeyframes(), target->getKeyframeStore());
    EXPECT_EQ(target->getKeyframes(), t->getKeyframeStore());
    EXPECT_EQ(t->getKeyframeCount(), 0);
}

TEST_F(SequenceModel, TableSlotsGrowAndAreReused) {
    CSequence* a = g_SequenceManager.GetNewSequence();
    EXPECT_EQ(a->m_index, 0);
    EXPECT_EQ(g_SequenceManager.SlotCount(), 1);
    CSequence* b = g_SequenceManager.GetNewSequence();
    EXPECT_EQ(g_SequenceManager.SlotCount(), 2);
    g_SequenceManager.GetNewSequence();
    // The table doubles when full: one slot, then two, then four for the third sequence. The
    // fourth fills the last slot without growth.
    EXPECT_EQ(g_SequenceManager.SlotCount(), 4);
    g_SequenceManager.GetNewSequence();
    g_SequenceManager.FreeSequence(a);
    EXPECT_FALSE(g_SequenceManager.IsLiveSequence(a));
    CSequence* again = g_SequenceManager.GetNewSequence();
    // The freed slot 0 is taken again while b stays at 1. An index kept after its sequence is
    // freed may therefore name a different sequence later.
    EXPECT_EQ(again->m_index, 0);
    EXPECT_EQ(g_SequenceManager.GetSequenceFromID(1), b);
    EXPECT_EQ(g_SequenceManager.GetSequenceFromID(-1), nullptr);
    // With four slots the valid indices are 0 to 3. Both -1 and 4 lie just outside and give null
    // instead of reading past the table.
    EXPECT_EQ(g_SequenceManager.GetSequenceFromID(4), nullptr);
    EXPECT_EQ(g_SequenceManager.Count(), 4);
    CAnimCurve* c = g_AnimCurveManager.GetNewCurve();
    EXPECT_EQ(c->m_index, 0);
    g_AnimCurveManager.FreeCurve(c);
    g_AnimCurveManager.FreeCurve(c);  // not in the table any more: nothing
    // The second free must not lower the count again.
    EXPECT_EQ(g_AnimCurveManager.Count(), 0);
}

TEST_F(SequenceModel, ObjectIdsOnceAndSelfNestingEnds) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    CSequence* nested = g_SequenceManager.GetNewSequence();
    auto addInstance = [](CSequence* q, std::initializer_list<int32_t> objects) {
        auto* t = static_cast<CSequenceInstanceTrack*>(NewTrackOfType(eSTT_Instance));
        q->AddTrack(t, true);
        float frame = 0;
        // Each key gets a frame of its own, 0, 1, 2 and so on, because the store refuses two
        // keyframes at one frame.
        for (int32_t o : objects) {
            auto* key = new CInstanceTrackKey();
            key->m_objectIndex = o;
            CKeyFrameStore<CInstanceTrackKey>::ChannelMap map{{0, key}};
            t->m_pKeyframeStore->AddKeyframeCommon(frame++, 1, false, false, map);
        }
    };
    auto addNesting = [](CSequence* q, CSequence* target) {
        auto* t = static_cast<CSequenceSequenceTrack*>(NewTrackOfType(eSTT_Sequence));
        // The nesting track sits inside a group, so GetObjectIDs has to go down into child lists
        // to find it.
        auto* group = NewTrackOfType(eSTT_Group);
        q->AddTrack(group, true);
        group->AddTrack(t, true);
        auto* key = new CSequenceTrackKey();
        key->m_sequenceIndex = target->m_index;
        CKeyFrameStore<CSequenceTrackKey>::ChannelMap map{{0, key}};
        t->m_pKeyframeStore->AddKeyframeCommon(0, 1, false, false, map);
    };
    addInstance(s, {3, 5, 3, -1});
    addInstance(nested, {7, 5});
    addNesting(s, nested);
    addNesting(nested, s);  // each nests the other
    addNesting(s, s);
    // Ids come in the order first met. For s, its own track gives 3 and 5, drops the second 3 and
    // the -1, and the nested sequence then adds only 7. Starting from nested, 7 and 5 come first
    // and s adds 3. A sequence already on the path is not entered again, which ends the mutual and
    // the direct nesting.
    EXPECT_EQ(s->GetObjectIDs(), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(nested->GetObjectIDs(), (std::vector<int32_t>{7, 5, 3}));
}

TEST_F(SequenceModel, KeyframeInsertionOrderAndCapacity) {
    auto* s = Keep(new CKeyFrameStore<CGraphicTrackKey>());
    std::vector<int32_t> capacities;
    // The frames come out of order so that insertion has to happen at the end, the front and the
    // middle.
    for (float f : {10.0f, 0.0f, 5.0f, 7.0f, 1.0f}) {
        CKeyFrameStore<CGraphicTrackKey>::ChannelMap map{{0, new CGraphicTrackKey()}};
        const int32_t storeStamp = s->m_changeIndex;
        ASSERT_TRUE(s->AddKeyframeCommon(f, 1, false, f == 5, map));
        EXPECT_TRUE(map.empty()) << "the keyframe took the map";
        EXPECT_GT(s->m_changeIndex, storeStamp);
        capacities.push_back(s->m_capacity);
    }
    // Capacity doubles only when the store is full. After keyframes one to five it is 1, 2, 4, 4
    // and 8, so the fourth insertion reuses the free place.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    std::vector<float> frames;
    for (auto* k : s->m_keyframes) frames.push_back(k->m_key);
    EXPECT_EQ(frames, (std::vector<float>{0, 1, 5, 7, 10}));
    // Only the keyframe at 5 was added as disabled, and it has moved to index 2, so the flag has
    // to travel with its keyframe.
    EXPECT_TRUE(s->m_keyframes[2]->m_disabled);
    auto* refused = new CGraphicTrackKey();
    CKeyFrameStore<CGraphicTrackKey>::ChannelMap map{{0, refused}};
    const int32_t stamp = s->m_changeIndex;
    // Frame 5 is taken. A refusal leaves count, stamp and map as they were, so the caller still
    // has the keys and nothing looks dirty.
    EXPECT_FALSE(s->AddKeyframeCommon(5, 1, false, false, map));
    EXPECT_EQ(map.size(), 1u) << "a refused map stays the caller's";
    EXPECT_EQ(s->getKeyframeCount(), 5);
    EXPECT_EQ(s->m_changeIndex, stamp);
    RemoveGlobalObject(s);
}

// GetKeyframeIndexRange: from, to, direction, inclusive ends, limit ->
// first, last (or nothing).
TEST_F(SequenceModel, KeyframeRuns) {
    struct Case {
        std::vector<std::pair<float, float>> frames;
        float from, to, dir;
        bool incl;
        float limit;
        // First is the keyframe nearest the start of the movement. In a backward run it is
        // therefore the higher index, as in the row from 12 down to 2, which gives 2 and 0.
        int first, last;  // -1, -1: none
    };
    // In the first row the run from 5 to 10 touches only keyframe 0, since the other starts just
    // where the run ends. Backwards from 10 to 5 the start counts, so the result is 1 and then 0.
    // The gap rows are not symmetric: forwards from 5 to 8 still gives the keyframe that ends at
    // 5, while 8 back to 5 gives none.
    const std::vector<Case> cases = {
        {{{0, 10}, {10, 10}}, 5, 10, 1, false, 20, 0, 0},
        {{{0, 10}, {10, 10}}, 10, 12, 1, false, 20, 1, 1},
        {{{0, 10}, {10, 10}}, 12, 10, -1, false, 20, 1, 1},
        {{{0, 10}, {10, 10}}, 10, 5, -1, false, 20, 1, 0},
        {{{0, 5}, {10, 5}}, 5, 8, 1, false, 20, 0, 0},
        {{{0, 5}, {10, 5}}, 8, 5, -1, false, 20, -1, -1},
        {{{3, 1}}, 0, 2, 1, false, 10, -1, -1},
        {{{3, 1}}, 0, 3, 1, false, 10, -1, -1},
        {{{3, 1}}, 0, 3, 1, true, 3, 0, 0},
        {{{0, 5}, {5, 5}, {10, 5}}, 12, 2, -1, false, 20, 2, 0},
        {{}, 0, 10, 1, false, 10, -1, -1},
    };
    for (const Case& c : cases) {
        CKeyFrameStore<CGraphicTrackKey>* s = Store({});
        for (auto [f, l] : c.frames) {
            CKeyFrameStore<CGraphicTrackKey>::ChannelMap map;
            s->AddKeyframeCommon(f, l, false, false, map);
        }
        // The presets equal the marks for none, so a search without a hit may leave them alone or
        // write -1.
        int first = -1, last = -1;
        const bool found = s->GetKeyframeIndexRange(c.from, c.to, first, last, c.dir, c.incl, c.limit);
        EXPECT_EQ(found, c.first >= 0) << c.from << " -> " << c.to;
        EXPECT_EQ(first, c.first) << c.from << " -> " << c.to;
        EXPECT_EQ(last, c.last) << c.from << " -> " << c.to;
    }
}

TEST_F(SequenceModel, KeyframeRunsOfAStep) {
    CKeyFrameStore<CGraphicTrackKey>* s = Keep(Store({{0, 5}, {50, 5}, {97, 2}}));
    struct Case {
        int mode;
        // The span is the size of one step, against which ping-pong measures the advance. From 2
        // to 2.5 is 0.5, below 0.99 of 1, so it counts as a turn; from 40 to 52 is 12 and counts
        // as plain movement.
        float span, length, previous, head, dir;
        bool incl, wrapped, found;
        // A step can split into two runs when the head wraps or turns. An unused run is marked -1,
        // -1.
        int first0, last0, first1, last1;
    };
    // In the first row the head goes from 95 to the end, meeting the keyframe at 97, and then from
    // 0 to 5, meeting the one at 0. Starting at 100 leaves nothing in the first run, yet the step
    // still counts as found through the second.
    const std::vector<Case> cases = {
        // loop: past the end, then from the start
        {1, 1, 100, 95, 5, 1, false, true, true, 2, 2, 0, 0},
        {1, 1, 100, 100, 5, 1, true, true, true, -1, -1, 0, 0},
        // loop backwards past the start
        {1, 1, 100, 3, 98, -1, false, true, true, 0, 0, 2, 2},
        // ping-pong: an advance below 99% of a step is a turn at the start
        {2, 1, 100, 2, 2.5f, 1, false, false, true, 0, 0, 0, 0},
        {2, 1, 100, 40, 52, 1, false, false, true, 1, 1, -1, -1},
        // play once
        {0, 1, 100, 40, 60, 1, false, false, true, 1, 1, -1, -1},
        // unknown mode
        {3, 1, 100, 0, 60, 1, false, false, false, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        // The arrays are left unset on purpose of the check: the call has to write all four
        // values, also when it returns false for an unknown mode.
        int first[2], last[2];
        EXPECT_EQ(s->GetKeyframeIndexRanges(c.mode, c.span, c.length, c.previous, c.head, c.dir, first, last, c.incl,
                                            c.wrapped),
                  c.found)
            << c.mode << " " << c.previous << " -> " << c.head;
        EXPECT_EQ((std::vector<int>{first[0], last[0], first[1], last[1]}),
                  (std::vector<int>{c.first0, c.last0, c.first1, c.last1}))
            << c.mode << " " << c.previous << " -> " << c.head;
    }
    RemoveGlobalObject(s);
}

// A nesting path's hash: item j's low 32 bits v as (v >> s) | (v << (31 - s))
// with s = (j + 7) mod 32, exclusive-or'ed, the top bit cleared.
TEST_F(SequenceModel, PathHashes) {
    // Makes a pointer out of a plain number so that the hash is predictable. Such a pointer must
    // never be followed.
    auto item = [](uintptr_t v) { return reinterpret_cast<const void*>(v); };
    EXPECT_EQ(CSeqStackSnapshot(g_SeqStack).m_hash, 0u);
    {
        // Item 0 shifts by 7, so 1 becomes 1 << 24, or 0x01000000. Item 1 shifts by 8, so 0x80
        // becomes 0x80 << 23, or 0x40000000. Together they give 0x41000000. The pushes are undone
        // at the end of the block, so the next block starts from an empty path.
        CSeqStackPush a(item(1)), b(item(0x80));
        EXPECT_EQ(CSeqStackSnapshot(g_SeqStack).m_hash, 0x41000000u);
    }
    {
        CSeqStackPush a(item(0xFFFFFFFFu));
        EXPECT_EQ(CSeqStackSnapshot(g_SeqStack).m_hash, 0x7FFFFFFFu);
        // The extra argument is hashed as if it were pushed after the present items, here as item
        // 1 with shift 8. 0x100 gives 0x80000001, and the exclusive-or with the clearing of the
        // top bit leaves 0x7FFFFFFE.
        EXPECT_EQ(CSeqStackSnapshot(g_SeqStack, item(0x100)).m_hash,
                  (0x7FFFFFFFu ^ (0x100u >> 8 | 0x100u << 23)) & 0x7FFFFFFFu);
    }
}

TEST_F(SequenceModel, KeyframeAtFrame) {
    CKeyFrameStore<CGraphicTrackKey>* plain = Keep(Store({{0, 10}, {20, 5}}));
    EXPECT_EQ(plain->GetKeyframeIndexAtFrame(5, 100), 0);
    EXPECT_EQ(plain->GetKeyframeIndexAtFrame(15, 100), -1);
    EXPECT_EQ(plain->GetKeyframeIndexAtFrame(25, 100), -1);
    // The keyframe at 20 with length 5 ends before 25, so frame 25 normally finds nothing. When
    // the sequence itself is 25 long, the same frame is its last and still finds index 1.
    EXPECT_EQ(plain->GetKeyframeIndexAtFrame(25, 25), 1) << "the last keyframe holds the final frame";
    CKeyFrameStore<CGraphicTrackKey>* stretched = Keep(Store({{10, 1}, {30, 5}}, true));
    // The keyframe at 10 has length 1 but is stretched, so it reaches up to the next one at 30.
    // The last one has no end, even far past the sequence length, and frames before the first
    // still find nothing.
    EXPECT_EQ(stretched->GetKeyframeIndexAtFrame(29, 100), 0);
    EXPECT_EQ(stretched->GetKeyframeIndexAtFrame(30, 100), 1);
    EXPECT_EQ(stretched->GetKeyframeIndexAtFrame(1e9f, 100), 1);
    EXPECT_EQ(stretched->GetKeyframeIndexAtFrame(5, 100), -1);
    RemoveGlobalObject(plain);
    RemoveGlobalObject(stretched);
}

// A real keyframe is dirty through its pooled curve's points, not through
// its key's own fields.
TEST_F(SequenceModel, KeyframeDirtyThroughPooledCurve) {
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    auto* channel = new CAnimCurveChannel();
    auto* point = new CCurvePoint();
    channel->m_points.push_back(point);
    curve->m_channels.push_back(channel);
    auto* track = Keep(static_cast<CSequenceRealTrack*>(NewTrackOfType(eSTT_Real)));
    auto* key = new CRealTrackKey();
    key->m_curveIndex = curve->m_index;
    CKeyFrameStore<CRealTrackKey>::ChannelMap map{{0, key}};
    ASSERT_TRUE(track->m_pKeyframeStore->AddKeyframeCommon(0, 1, false, false, map));
    Keyframe<CRealTrackKey>* keyframe = track->m_pKeyframeStore->m_keyframes[0];
    // The point was made before the keyframe, so its stamp is below this value and the keyframe
    // starts out clean.
    int32_t since = keyframe->m_changeIndex;
    ++g_CurrSeqObjChangeIndex;  // a later look
    EXPECT_FALSE(keyframe->IsDirty(since));
    key->m_value = 4;  // a key's field does not stamp it
    EXPECT_FALSE(keyframe->IsDirty(since));
    point->SignalChange();
    // The look goes down from the keyframe to its key, by m_curveIndex to the pooled curve, and on
    // to the channel and the point. Nothing is passed upwards when the point changes, so the
    // keyframe's own stamp says too little by itself.
    EXPECT_TRUE(keyframe->IsDirty(since));
    EXPECT_TRUE(track->m_pKeyframeStore->IsDirty(since));
    // The counter is ahead of every stamp given so far, so asking with it always starts clean.
    since = GetCurrSeqObjChangeIndex();
    EXPECT_FALSE(keyframe->IsDirty(since));
    RemoveGlobalObject(track);
}

// The real-key store's own add: as AddKeyframeCommon, and a refused
// keyframe leaves the map with the caller.
TEST_F(SequenceModel, RealStoresAddKeyframesNamingPooledCurves) {
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    auto* track = Keep(static_cast<CSequenceRealTrack*>(NewTrackOfType(eSTT_Real)));
    auto* key = new CRealTrackKey();
    key->m_curveIndex = curve->m_index;
    CKeyFrameStore<CRealTrackKey>::ChannelMap map{{0, key}};
    ASSERT_TRUE(track->m_pKeyframeStore->AddKeyframe(5, 2, true, false, map));
    ASSERT_EQ(track->m_pKeyframeStore->getKeyframeCount(), 1);
    const Keyframe<CRealTrackKey>* k = track->m_pKeyframeStore->m_keyframes[0];
    EXPECT_EQ(k->m_key, 5);
    EXPECT_TRUE(k->m_stretch);
    // The keyframe holds the very key object from the map, not a copy.
    EXPECT_EQ(k->FirstKey(), key);
    CKeyFrameStore<CRealTrackKey>::ChannelMap again{{0, new CRealTrackKey()}};
    EXPECT_FALSE(track->m_pKeyframeStore->AddKeyframe(5, 1, false, false, again));
    EXPECT_EQ(again.size(), 1u);
    EXPECT_EQ(track->m_pKeyframeStore->getKeyframeCount(), 1);
    // The curve was named by index and not given to the track with AddCurve, so the test takes it
    // out of the table itself.
    g_AnimCurveManager.FreeCurve(curve);
    RemoveGlobalObject(track);
}

// Tables, lists, stores and keys keep what they hold through collections;
// once let go, everything is freed (the fixture's end checks).
TEST_F(SequenceModel, CollectorKeepsWhatIsHeld) {
    // The table's hold on this sequence is the only root for the tracks, store and keys built
    // below; none of them goes through Keep.
    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* outer = NewTrackOfType(eSTT_Group);
    auto* real = static_cast<CSequenceRealTrack*>(NewTrackOfType(eSTT_Real));
    s->AddTrack(outer, true);
    outer->AddTrack(real, true);
    CAnimCurve* owned = g_AnimCurveManager.GetNewCurve();
    real->AddCurve(owned);
    auto* key = new CRealTrackKey();
    // An embedded curve has no slot in the curve table, so the key is all that keeps it alive.
    key->m_pEmbeddedCurve = new CAnimCurve();
    key->m_pEmbeddedCurve->m_channels.push_back(new CAnimCurveChannel());
    key->m_pEmbeddedCurve->m_channels[0]->m_points.push_back(new CCurvePoint());
    CKeyFrameStore<CRealTrackKey>::ChannelMap map{{0, key}};
    real->m_pKeyframeStore->AddKeyframeCommon(0, 1, false, false, map);
    std::vector<VXObjectBase*> held = {s,
                                       outer,
                                       real,
                                       owned,
                                       real->m_pKeyframeStore,
                                       real->m_pKeyframeStore->m_keyframes[0],
                                       key,
                                       key->m_pEmbeddedCurve,
                                       key->m_pEmbeddedCurve->m_channels[0],
                                       key->m_pEmbeddedCurve->m_channels[0]->m_points[0],
                                       s->m_pMessageEventKeyframes,
                                       s->m_pMomentKeyframes};
    for (int i = 0; i < 3; ++i) DoFullGC();
    for (VXObjectBase* o : held) EXPECT_TRUE(IsLive(o));
    // Read now, because the track may be gone after the collections that follow the free.
    const int32_t trackIndex = real->m_index;
    g_SequenceManager.FreeSequence(s);
    for (int i = 0; i < 3; ++i) DoFullGC();
    EXPECT_EQ(g_SequenceManager.m_trackMap.count(trackIndex), 0u) << "a freed track leaves the track map";
    // The table itself was holding the curve, so collection alone would not have emptied it; the
    // release of the track has to take its curves out.
    EXPECT_EQ(g_AnimCurveManager.Count(), 0) << "a freed track's curves leave the curve table";
}

// The kind a name selects: whole names, letter case ignored.
TEST_F(SequenceModel, BuiltinTrackNames) {
    auto* t = NewTrackOfType(eSTT_Real);
    const std::vector<std::pair<std::optional<std::string>, int32_t>> cases = {
        {"POSITION", eT_Position},
        {"position ", eT_None},
        {"TEXTEFFECT_THICKNESS", eT_TextEffect_Thickness},
        {"texteffect_Thickness", eT_TextEffect_Thickness},
        {"texteffect_shadowOffset", eT_TextEffect_ShadowOffset},
        {"frame_size", eT_FrameSize},
        {"frameSize", eT_FrameSize},
        {"image_angle", eT_Rotation},
        {"image_blend", eT_BlendMultiply},
        {"audioEffect_reverb1", eT_AudioEffect_Reverb1},
        {"x", eT_None},
        {std::nullopt, eT_None},
    };
    for (const auto& [name, kind] : cases) {
        // A value that is no expected kind, so the rows for eT_None pass only if the call writes
        // the field.
        t->m_builtinName = 99;
        t->m_name = name;
        t->AssignBuiltinTrackName();
        EXPECT_EQ(t->m_builtinName, kind) << name.value_or("(none)");
    }
    EXPECT_EQ(AudioEffectTypeFromTrackName(eT_AudioEffect_Bitcrusher), 0);
    EXPECT_EQ(AudioEffectTypeFromTrackName(eT_AudioEffect_Compressor), 11);
    EXPECT_EQ(AudioEffectTypeFromTrackName(eT_AudioEffect_Tremolo), 6);
    int32_t type = 0;
    EXPECT_EQ(ErrorOf([&] {
                  type = AudioEffectTypeFromTrackName(eT_AudioEffect_Bus);
              }).rfind("Unsupported audio effect track type", 0),
              0u);
    EXPECT_EQ(type, 0) << "the error ends the call";
}

// The stress mode's young collections after every store: what is stored
// into aged tables, lists, stores and keys survives through the write
// barrier alone.
TEST_F(SequenceModel, YoungCollectionsKeepStoresIntoOldObjects) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* group = NewTrackOfType(eSTT_Group);
    s->AddTrack(group, true);
    auto* real = static_cast<CSequenceRealTrack*>(NewTrackOfType(eSTT_Real));
    group->AddTrack(real, true);
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    // Young collections do not go through old objects again. Once these are aged, something new
    // stored in them is found only if the store was reported to the write barrier.
    for (int i = 0; i < 6; ++i) DoFullGC();  // all of it old now
    GCStressSetEnabled(true);
    auto collect = [] { GCStressCollect(nullptr, nullptr, nullptr, 0, nullptr); };
    std::vector<VXObjectBase*> young;
    auto* sub = NewTrackOfType(eSTT_Text);
    group->AddTrack(sub, false);
    young.push_back(sub);
    collect();
    auto* key = new CRealTrackKey();
    key->m_pEmbeddedCurve = new CAnimCurve();
    // The plain assignment above is unknown to the collector, so SeqStore has to report owner and
    // value after it.
    SeqStore(key, key->m_pEmbeddedCurve);
    CKeyFrameStore<CRealTrackKey>::ChannelMap map{{0, key}};
    real->m_pKeyframeStore->AddKeyframeCommon(0, 1, false, false, map);
    young.insert(young.end(), {key, key->m_pEmbeddedCurve, real->m_pKeyframeStore->m_keyframes[0]});
    collect();
    auto* channel = new CAnimCurveChannel();
    curve->m_channels.push_back(channel);
    // Adding to the vector does not tell the collector that an old curve now holds a young
    // channel. The report has to come before the next collection, or the channel could be freed
    // while still in the list.
    SeqStore(curve, channel);
    young.push_back(channel);
    auto* owned = g_AnimCurveManager.GetNewCurve();
    real->AddCurve(owned);
    young.push_back(owned);
    // Repeated collections make the new objects survive more than the one that directly follows
    // their store.
    for (int i = 0; i < 20; ++i) collect();
    GCStressSetEnabled(false);
    for (VXObjectBase* o : young) EXPECT_TRUE(IsLive(o));
    // Without this the test would also pass if the stress mode had never collected at all.
    EXPECT_GT(GCStressCollections(), 0);
}

}  // namespace
