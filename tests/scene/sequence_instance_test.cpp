// Instance tracks of a sequence element: the instance the sequence system
// filed under the track's draw path (sequence, track, key, channel key) runs
// its draw event when it is visible and drawn by its sequence, and not when
// it is not, is gone (marked, deactivated, destroyed in a rollback game), is
// filed under another channel or the key is not active.
#include <gtest/gtest.h>

#include "runtime/draw/scene/sequence_draw.h"
#include "runtime/room/layers.h"
#include "runtime/sequence/track_eval.h"
#include "tests/support/game_data_fixture.h"  // links the data-file writer
#include "tests/support/run_room_fixture.h"
#include "tests/support/sequence_test_support.h"

using namespace sequences;

namespace {

using runtest::Entry;
using runtest::g_log;

const std::vector<std::string> kCode = {"kvl_Object_ob_Draw_0"};
constexpr const char* kGame = R"({
  "code_names": ["kvl_Object_ob_Draw_0"],
  "objects": [{"name": "ob", "visible": true, "events": [{"event": "Draw", "subtype": 0}]}],
  "rooms": [{"name": "rm", "width": 64, "height": 64, "instances": [{"object": "ob", "x": 1, "y": 1}]}],
  "room_order": ["rm"]
})";
constexpr int kId = 100001;

// A node as an evaluation leaves it with no parameters: the identity.
TrackEvalNode* NewNode() {
    auto* n = new TrackEvalNode();
    RebuildTrackMatrix(n->m_eval);
    return n;
}

class SequenceInstances : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        ASSERT_TRUE(LoadGame(kGame, kCode)) << gamedata::g_GameData.loadError;
        EnterRoom(0);
        seqtest::ClearSequences();
    }
    void TearDown() override {
        seqtest::ClearSequences();
        LeaveRoom();
        RunRoom::TearDown();
    }
};

// An instance track with one keyframe holding a key per channel.
template <class Track, class Fill>
Track* OneKeyframe(float length, std::initializer_list<int> channels, Fill fill) {
    auto* track = new Track;
    typename CKeyFrameStore<typename Track::Key>::ChannelMap map;
    for (int c : channels) {
        map[c] = new typename Track::Key();
        fill(map[c]);
    }
    track->m_pKeyframeStore->AddKeyframeCommon(0, length, false, false, map);
    return track;
}

TEST_F(SequenceInstances, TheInstanceFiledUnderTheChannelPathDrawsWhenSequenceVisible) {
    CInstance* inst = Inst(kId);
    ASSERT_NE(inst, nullptr);
    CSequence* s = sequences::g_SequenceManager.GetNewSequence();
    s->m_length = 60;
    auto* track = OneKeyframe<CSequenceInstanceTrack>(10, {0, 3}, [](CInstanceTrackKey* k) { k->m_objectIndex = 0; });
    s->AddTrack(track, true);
    CSequenceInstance* si = Sequence_GetNewInstance();
    si->m_sequenceIndex = s->m_index;
    si->m_pActiveTracks = NewNode();
    rooms::CLayerSequenceElement element;
    element.m_instanceIndex = si->m_id;
    element.m_x = 30;  // instances keep their own room positions
    rooms::CLayer layer;

    const auto* stored = track->m_pKeyframeStore->m_keyframes[0];
    auto file = [&](int channel, int id) {
        CSeqStack path;
        for (const void* item :
             {static_cast<const void*>(s), static_cast<const void*>(track), static_cast<const void*>(stored),
              static_cast<const void*>(stored->m_channels.at(channel))})
            path.push(item);
        si->m_trackInstances[CSeqStackSnapshot(path)].m_instanceID = id;
        path.release();
    };
    file(0, kId);
    file(3, 999999);  // no such instance
    auto draws = [&](float head) {
        si->m_headPosition = si->m_lastHeadPosition = head;
        g_log.clear();
        DrawLayerSequenceElement({0, 0, 64, 64}, &layer, &element);
        EXPECT_EQ(g_SeqStack.m_count, 0);
        return g_log;
    };
    const uint32_t flags = inst->m_Instflags;
    struct Case {
        uint32_t set, clear;
        float head;
        bool drawn;
    } cases[] = {
        {INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_DRAWN_BY_SEQUENCE, 0, 2, true},
        {INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_DRAWN_BY_SEQUENCE, 0, 10, false},  // key not active
        {INSTANCE_FLAG_VISIBLE, INSTANCE_FLAG_DRAWN_BY_SEQUENCE, 2, false},
        {INSTANCE_FLAG_DRAWN_BY_SEQUENCE, INSTANCE_FLAG_VISIBLE, 2, false},
        {INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_DRAWN_BY_SEQUENCE | INSTANCE_FLAG_DEACTIVATED, 0, 2, false},
        // Destroyed in a rollback game, waiting for its frame.
        {INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_DRAWN_BY_SEQUENCE | INSTANCE_FLAG_ROLLBACK_DESTROY, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.set << " head " << c.head);
        inst->m_Instflags = (flags | c.set) & ~c.clear;
        const runtest::Log expected = c.drawn ? runtest::Log{Entry{8, 0, kId}} : runtest::Log{};
        EXPECT_EQ(draws(c.head), expected);
    }
    inst->m_Instflags = flags;
}

// Inside a nested sequence the path runs through the outer sequence, its
// sequence track, key and channel key, and the inner sequence.
TEST_F(SequenceInstances, NestedInstanceTracksAreFiledUnderThePathThroughTheOuterKey) {
    CInstance* inst = Inst(kId);
    ASSERT_NE(inst, nullptr);
    inst->m_Instflags |= INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
    CSequence* inner = sequences::g_SequenceManager.GetNewSequence();
    inner->m_length = 60;
    auto* instanceTrack =
        OneKeyframe<CSequenceInstanceTrack>(60, {0}, [](CInstanceTrackKey* k) { k->m_objectIndex = 0; });
    inner->AddTrack(instanceTrack, true);
    CSequence* outer = sequences::g_SequenceManager.GetNewSequence();
    outer->m_length = 60;
    outer->m_playbackSpeed = inner->m_playbackSpeed = 60;
    auto* sequenceTrack = OneKeyframe<CSequenceSequenceTrack>(
        60, {0}, [inner](CSequenceTrackKey* k) { k->m_sequenceIndex = inner->m_index; });
    outer->AddTrack(sequenceTrack, true);

    CSequenceInstance* si = Sequence_GetNewInstance();
    si->m_sequenceIndex = outer->m_index;
    TrackEvalNode* root = NewNode();  // the sequence track's node
    root->m_pSubtree = NewNode();     // the instance track's node
    si->m_pActiveTracks = root;
    si->m_headPosition = si->m_lastHeadPosition = 5;
    const auto* outerKey = sequenceTrack->m_pKeyframeStore->m_keyframes[0];
    const auto* innerKey = instanceTrack->m_pKeyframeStore->m_keyframes[0];
    CSeqStack path;
    for (const void* item : {static_cast<const void*>(outer), static_cast<const void*>(sequenceTrack),
                             static_cast<const void*>(outerKey), static_cast<const void*>(outerKey->m_channels.at(0)),
                             static_cast<const void*>(inner), static_cast<const void*>(instanceTrack),
                             static_cast<const void*>(innerKey), static_cast<const void*>(innerKey->m_channels.at(0))})
        path.push(item);
    si->m_trackInstances[CSeqStackSnapshot(path)].m_instanceID = kId;
    path.release();

    rooms::CLayerSequenceElement element;
    element.m_instanceIndex = si->m_id;
    rooms::CLayer layer;
    g_log.clear();
    DrawLayerSequenceElement({0, 0, 64, 64}, &layer, &element);
    EXPECT_EQ(g_log, (runtest::Log{Entry{8, 0, kId}}));
    EXPECT_EQ(g_SeqStack.m_count, 0);
}

}  // namespace
