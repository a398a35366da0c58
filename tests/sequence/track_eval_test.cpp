// Track evaluation, the loop modes, sprite-frame values, and what scripts
// see of evaluation nodes and sequence instances, against the cases of the
// evaluation's rules: defaults, later sub-tracks winning, evaluate-once holds,
// the matrix of a transform, the quoted messages of the properties.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/core/console.h"
#include "runtime/game/variable_access.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/arguments.h"
#include "runtime/sequence/builtin_tracks.h"
#include "runtime/sequence/seq_stack.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/sequence/track_eval.h"
#include "tests/sequence/sequence_test_support.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"

using namespace sequences;

namespace {

using V = kvtest::OwnedValue;
constexpr int kNone = ARRAY_INDEX_NO_INDEX;

// Tracks are built natively and evaluated directly, without a running sequence. Results are read
// from a TrackEval, whose m_paramsSet says which parameters the last evaluation wrote and whose
// m_heldMask says which ones are being held.
class TrackEvaluation : public SequenceWorld {
public:
    // A real sub-track of `kind` with one constant keyframe per (frame, values).
    static CSequenceBaseTrack* Real(int kind, std::vector<std::pair<float, std::vector<float>>> keys,
                                    bool once = false) {
        // The track isn't rooted here. It relies on the group from Parent to hold it, so it should
        // be handed over before a full collection runs.
        auto* t = static_cast<CSequenceRealTrack*>(NewTrackOfType(eSTT_Real));
        t->m_builtinName = kind;
        t->m_evaluateOnce = once;
        t->m_interpolation = 1;
        for (auto& [frame, values] : keys) {
            CKeyFrameStore<CRealTrackKey>::ChannelMap channels;
            for (size_t c = 0; c < values.size(); ++c) {
                auto* k = new CRealTrackKey();
                k->m_value = values[c];
                // The position in the list is the channel: {1, 2} for a position becomes x = 1 in
                // channel 0 and y = 2 in channel 1.
                channels[int32_t(c)] = k;
            }
            t->m_pKeyframeStore->AddKeyframeCommon(frame, 1, false, false, channels);
        }
        return t;
    }
    // Roots the group, which in turn holds its sub-tracks. They are appended in the given order,
    // and the tests on later sub-tracks depend on that order.
    CSequenceBaseTrack* Parent(std::vector<CSequenceBaseTrack*> subs) {
        CSequenceBaseTrack* g = Keep(NewTrackOfType(eSTT_Group));
        for (CSequenceBaseTrack* s : subs) g->AddTrack(s, true);
        return g;
    }
    static V Get(VXObjectBase* o, const char* name, int index = kNone) {
        V r;
        EXPECT_TRUE(Variable_GetValue_Direct(o, Code_Variable_FindAlloc_Slot_From_Name(o, name), index, &r.v)) << name;
        return r;
    }
    static void Set(VXObjectBase* o, const char* name, const V& value, int index = kNone) {
        V copy = value;
        Variable_SetValue_Direct(o, Code_Variable_FindAlloc_Slot_From_Name(o, name), index, &copy.v);
    }
    static std::string Error(const std::function<void()>& f) { return kvtest::ErrorOf(f); }
};

TEST_F(TrackEvaluation, ATrackWithoutParametersEvaluatesToTheDefaults) {
    TrackEval e;
    // The last argument is a mask with one bit per parameter kind. With its bits set a held value
    // may carry over from the previous evaluation; a cleared bit makes that kind apply again.
    EvaluateTrack(Parent({}), 5, 60, e, ~0u);
    EXPECT_EQ(e.m_posx, 0);
    EXPECT_EQ(e.m_scalex, 1);
    EXPECT_EQ(e.m_scaley, 1);
    EXPECT_EQ(e.m_rotation, 0);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(e.m_colorMultiply[c], 1);
        EXPECT_EQ(e.m_colorAdd[c], 0);
    }
    EXPECT_EQ(e.m_gain, 1);
    EXPECT_EQ(e.m_pitch, 1);
    EXPECT_EQ(e.m_falloffRef, 100);
    EXPECT_EQ(e.m_falloffMax, 10000);
    EXPECT_EQ(e.m_falloffFactor, 1);
    // Default values don't count as written, so no bit is set.
    EXPECT_EQ(e.m_paramsSet, 0u);
}

TEST_F(TrackEvaluation, LaterSubTracksWinAndEvaluateOnceHolds) {
    // Two positions: the later wins, also over an earlier evaluate-once one.
    TrackEval e;
    // The first sub-track alone would put the position on hold. The ordinary one after it both
    // overwrites 1, 2 with 3, 4 and clears the hold.
    EvaluateTrack(Parent({Real(eT_Position, {{0, {1, 2}}}, true), Real(eT_Position, {{0, {3, 4}}})}), 0, 60, e, ~0u);
    EXPECT_EQ(e.m_posx, 3);
    EXPECT_EQ(e.m_posy, 4);
    EXPECT_EQ(e.m_heldMask, 0u);
    // Evaluate-once scale: applied once, then held (the bit stays clear).
    CSequenceBaseTrack* p = Parent({Real(eT_Scale, {{0, {2, 3}}}, true)});
    TrackEval held;
    EvaluateTrack(p, 0, 60, held, ~0u);
    EXPECT_EQ(held.m_scalex, 2);
    EXPECT_EQ(held.m_paramsSet, ParamBit(eT_Scale));
    held.m_scalex = 9;  // a script's value stays
    // Same TrackEval, next frame: the scale is on hold, so the 9 survives and the scale bit is
    // clear. Passing a fresh TrackEval would lose the hold.
    EvaluateTrack(p, 1, 60, held, ~0u);
    EXPECT_EQ(held.m_scalex, 9);
    EXPECT_EQ(held.m_paramsSet, 0u);
    // Left out of the inherit mask, it applies again.
    EvaluateTrack(p, 2, 60, held, ~uint32_t(ParamBit(eT_Scale)));
    EXPECT_EQ(held.m_scalex, 2);
    // The origin is never held.
    CSequenceBaseTrack* o = Parent({Real(eT_Origin, {{0, {5, 6}}}, true)});
    TrackEval origin;
    // The second pass is the one that matters: for a scale the bit would be clear by then, but the
    // origin is written and marked again.
    for (int i = 0; i < 2; ++i) {
        EvaluateTrack(o, float(i), 60, origin, ~0u);
        EXPECT_EQ(origin.m_xorigin, 5) << i;
        EXPECT_EQ(origin.m_paramsSet, ParamBit(eT_Origin)) << i;
    }
}

// A plain bool or string sub-track of a kind writes nothing but still ends
// the hold of an evaluate-once sub-track of that kind before it.
TEST_F(TrackEvaluation, APlainBoolOrStringSubTrackEndsAHold) {
    for (int32_t type : {eSTT_Bool, eSTT_String}) {
        CSequenceBaseTrack* plain = NewTrackOfType(type);
        plain->m_builtinName = eT_Scale;
        CSequenceBaseTrack* p = Parent({Real(eT_Scale, {{0, {2, 3}}}, true), plain});
        TrackEval e;
        // The real sub-track writes 2, then the plain one of the same kind lifts the hold without
        // changing the value.
        EvaluateTrack(p, 0, 60, e, ~0u);
        EXPECT_EQ(e.m_scalex, 2) << type;
        EXPECT_EQ(e.m_heldMask, 0u) << type;
        // In the evaluate-once case above the 9 stayed. Here nothing is held, so the next
        // evaluation writes 2 over it.
        e.m_scalex = 9;
        EvaluateTrack(p, 1, 60, e, ~0u);
        EXPECT_EQ(e.m_scalex, 2) << type;
        EXPECT_EQ(e.m_paramsSet, ParamBit(eT_Scale)) << type;
    }
}

TEST_F(TrackEvaluation, ColoursTextAndDisabledSubTracks) {
    // A blend-add colour track without keyframes: all zero, marked.
    auto* add = NewTrackOfType(eSTT_Color);
    add->m_builtinName = eT_BlendAdd;
    TrackEval e;
    // Starts away from zero, so the zeros expected below can't be an untouched default.
    e.m_colorAdd[0] = 0.5f;
    EvaluateTrack(Parent({add}), 0, 60, e, ~0u);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(e.m_colorAdd[c], 0) << c;
    EXPECT_EQ(e.m_paramsSet, ParamBit(eT_BlendAdd));
    // Paragraph spacing writes only itself.
    TrackEval t;
    EvaluateTrack(Parent({Real(eT_ParagraphSpacing, {{0, {7}}})}), 0, 60, t, ~0u);
    EXPECT_EQ(t.m_paragraphSpacing, 7);
    EXPECT_EQ(t.m_lineSpacing, 0);
    EXPECT_EQ(t.m_paramsSet, ParamBit(eT_ParagraphSpacing));
    // A disabled sub-track and a bool track of a transform kind: skipped.
    CSequenceBaseTrack* off = Real(eT_Rotation, {{0, {45}}});
    off->setEnabled(false);
    auto* flag = NewTrackOfType(eSTT_Bool);
    // The bool track carries a transform kind, which it can't supply, so its bit must stay clear
    // just like that of the disabled rotation.
    flag->m_builtinName = eT_Position;
    TrackEval s;
    EvaluateTrack(Parent({off, flag}), 0, 60, s, ~0u);
    EXPECT_EQ(s.m_rotation, 0);
    EXPECT_EQ(s.m_paramsSet, 0u);
}

TEST_F(TrackEvaluation, TheMatrixMapsPointsAsTheTransformSays) {
    vxMatrix m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // Position 10, 20, scale 2, 3, a turn of 90 degrees and origin 1, 2, applied to an identity
    // matrix.
    MultiplyTrackMatrix(m, 10, 20, 2, 3, 90, 1, 2);
    // Points are row vectors, so the translation sits in elements 12 and 13 and the columns are
    // summed as written.
    auto map = [&](float px, float py) {
        return std::make_pair(px * m.m[0] + py * m.m[4] + m.m[12], px * m.m[1] + py * m.m[5] + m.m[13]);
    };
    // The origin 1, 2 lands on the position 10, 20. One step in x becomes 2 after scaling and
    // turns to point towards negative y, giving 10, 18. One step in y becomes 3 and turns to
    // positive x, giving 13, 20.
    const struct { float px, py, x, y; } cases[] = {{1, 2, 10, 20}, {2, 2, 10, 18}, {1, 3, 13, 20}};
    for (const auto& c : cases) {
        auto [x, y] = map(c.px, c.py);
        EXPECT_NEAR(x, c.x, 1e-4) << c.px << "," << c.py;
        EXPECT_NEAR(y, c.y, 1e-4) << c.px << "," << c.py;
    }
}

TEST_F(TrackEvaluation, SpriteFrameValuesAndKeysUnderAHead) {
    // Builds a track from (frame, length, stretch, image) rows, with the image key in channel 0.
    auto frames = [&](std::vector<std::tuple<float, float, bool, int>> keys) {
        auto* t = static_cast<CSequenceSpriteFramesTrack*>(Keep(NewTrackOfType(eSTT_SpriteFrames)));
        for (auto [frame, length, stretch, image] : keys) {
            auto* k = new CSpriteFramesTrackKey();
            k->m_imageIndex = image;
            CKeyFrameStore<CSpriteFramesTrackKey>::ChannelMap channels{{0, k}};
            t->m_pKeyframeStore->AddKeyframeCommon(frame, length, stretch, false, channels);
        }
        return t;
    };
    // Between two stretched keys the image is blended: 2 + (6 - 2) * 5 / 10 = 4.
    EXPECT_FLOAT_EQ(frames({{0, 0, true, 2}, {10, 0, true, 6}})->getValue(5), 4);
    CSequenceSpriteFramesTrack* single = frames({{0, 4, false, 3}});
    // An unstretched key moves on by one image over its length: 3 + 2 / 4 = 3.5. The end isn't
    // part of the key, so at 4 no image applies and the value is -1.
    EXPECT_FLOAT_EQ(single->getValue(2), 3.5f);
    EXPECT_FLOAT_EQ(single->getValue(4), -1);
    EXPECT_FLOAT_EQ(frames({{0, 0, true, 3}})->getValue(0.5f), 3.5f);
    EXPECT_FLOAT_EQ(frames({})->getValue(0), -1);
    // Stretched keys at 0, 10, 20; an unstretched last key ending with the sequence.
    const IKeyframeStore* stretched = frames({{0, 0, true, 0}, {10, 0, true, 0}, {20, 0, true, 0}})->getKeyframes();
    // A stretched key reaches up to the next one, and the last reaches on towards the end of the
    // sequence, so 25 still finds key 2. Before the first key there is none, hence -1.
    for (auto [head, index] : std::vector<std::pair<float, int>>{{5, 0}, {15, 1}, {25, 2}, {-1, -1}})
        EXPECT_EQ(stretched->GetKeyframeIndexAtFrame(head, 60), index) << head;
    const IKeyframeStore* last = frames({{50, 10, false, 0}})->getKeyframes();
    // This key ends at 50 + 10 = 60, exactly where the sequence ends, and there the end frame does
    // count. One frame further it is gone.
    EXPECT_EQ(last->GetKeyframeIndexAtFrame(60, 60), 0);
    EXPECT_EQ(last->GetKeyframeIndexAtFrame(61, 60), -1);
}

TEST_F(TrackEvaluation, WrappingByLoopMode) {
    // For a length of 10, mode 0 stops at the ends, but finishes only when the head is moving
    // outwards: 10.5 with direction -1 is set to 10 and goes on. Mode 1 wraps, so 10.5 becomes
    // 0.5. Mode 2 reflects: 25 turns at 10 to -5 and at 0 to 5, and two turns restore direction 1.
    // An unknown mode, 7, changes nothing.
    struct Case {
        int mode;
        float head, direction, out, outDirection;
        bool finished, wrapped;
    } cases[] = {
        {0, 10.5f, 1, 10, 1, true, true},    {0, 10.5f, -1, 10, -1, false, false}, {0, -1, -1, 0, -1, true, true},
        {0, 0, 1, 0, 1, false, false},       {0, 10, -1, 10, -1, false, false},    {1, 10.5f, 1, 0.5f, 1, false, true},
        {1, -0.5f, 1, 9.5f, 1, false, true}, {2, 10.5f, 1, 9.5f, -1, false, true}, {2, -0.5f, -1, 0.5f, 1, false, true},
        {2, 10, 1, 10, -1, false, true},     {2, 25, 1, 5, 1, false, true},        {7, 99, 1, 99, 1, false, false},
    };
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 10;
    for (const Case& c : cases) {
        s->m_loopMode = c.mode;
        float h = c.head, d = c.direction;
        // finished starts as true so that the rows expecting false prove that the call writes it.
        bool finished = true, wrapped = false;
        HandleSequenceWrapping(s, h, d, finished, wrapped);
        EXPECT_FLOAT_EQ(h, c.out) << c.mode << " " << c.head;
        EXPECT_EQ(d, c.outDirection) << c.mode << " " << c.head;
        EXPECT_EQ(finished, c.finished) << c.mode << " " << c.head;
        EXPECT_EQ(wrapped, c.wrapped) << c.mode << " " << c.head;
    }
}

TEST_F(TrackEvaluation, NodePropertiesReadOverrideAndRefuseAsQuoted) {
    // Rooted by hand and not through Keep, so the removal at the end of the test has to stay
    // paired with it.
    auto* node = new TrackEvalNode();
    AddGlobalObject(node);
    RebuildTrackMatrix(node->m_eval);
    EXPECT_EQ(Error([&] { Get(node, "posx", 0); }), "trying to index a property which is not an array");
    // No rebuild is requested after the write, yet the matrix read next must already have the 10
    // in element 12.
    Set(node, "posx", V(10.0));
    const V m = Get(node, "matrix");
    ASSERT_EQ(m.Kind(), uint32_t(VALUE_ARRAY));
    const double want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.v.pRefArray->m_Array[i].val, want[i]) << i;
    EXPECT_EQ(node->m_eval.m_paramsSet & 0x4000u, 0x4000u);
    // Position goes back to 0 so that the rotation stands alone. At 90 degrees elements 1 and 4
    // are -1 and 1, the same turn direction as in the matrix test above.
    Set(node, "posx", V(0.0));
    Set(node, "rotation", V(90.0));
    EXPECT_NEAR(Get(node, "matrix", 1).Real(), -1, 1e-6);
    EXPECT_NEAR(Get(node, "matrix", 4).Real(), 1, 1e-6);
    EXPECT_EQ(Error([&] { Set(node, "matrix", V::Array({1, 2, 3})); }), "Invalid array passed to matrix property");
    EXPECT_EQ(Error([&] { Set(node, "matrix", V(1.0), 16); }),
              "Trying to access index 16 from an array with 16 elements");
    // As a number the colour is read from the top byte down: 0x40 is element 0, or 64 / 255, and
    // the low 0xFF is element 3. Colour keys order their bytes differently, with element 1 in the
    // lowest.
    Set(node, "colourmultiply", V(double(0x400000FF)));
    EXPECT_NEAR(Get(node, "colourmultiply", 0).Real(), 64 / 255.0, 1e-6);
    EXPECT_EQ(Get(node, "colourmultiply", 1).Real(), 0);
    EXPECT_EQ(Get(node, "colourmultiply", 3).Real(), 1);
    // The text names the property as colorAdd, whichever spelling the script used, so the two
    // differ here.
    EXPECT_EQ(Error([&] { Set(node, "colouradd", V::Array({1, 2, 3})); }), "Invalid array passed to colorAdd property");
    EXPECT_EQ(Error([&] { Get(node, "colourmultiply", 4); }), "trying to access index 4 from an array with 4 elements");
    EXPECT_EQ(Error([&] { Set(node, "colourmultiply", V(1.0), 4); }),
              "Trying to access index 4 from an array with 4 elements");
    // On a sprite track's node.
    node->m_pTrack = Keep(NewTrackOfType(eSTT_Graphic));
    node->m_eval.m_spriteIndex = 3;
    // Which properties answer depends on the type of the track behind the node. With a graphic
    // track the sprite index is live, and the sound, instance and frame size properties give their
    // "nothing" values.
    EXPECT_EQ(Get(node, "spriteIndex").Real(), 3);
    EXPECT_EQ(Get(node, "soundIndex").Real(), -1);
    // The comparison takes the low 32 bits of the value, where -4 is expected.
    EXPECT_EQ(Get(node, "instanceID").v.v64 & 0xFFFFFFFF, uint32_t(-4));
    EXPECT_EQ(Get(node, "frameSizeX").Real(), -1);
    EXPECT_EQ(Get(node, "thickness").Real(), 0);
    // A text property written on a graphic track's node is dropped without an error.
    Set(node, "lineSpacing", V(5.0));
    EXPECT_EQ(node->m_eval.m_lineSpacing, 0);
    // On a text track's node.
    node->m_pTrack = Keep(NewTrackOfType(eSTT_Text));
    // The top byte is kept apart from the colour: coreColour holds the lower 24 bits, and element
    // 0 still reads 127 / 255.
    Set(node, "coreColour", V(double(0x7F00FF00)));
    EXPECT_EQ(node->m_eval.m_fontEffects.coreColour, 0x00FF00u);
    EXPECT_NEAR(Get(node, "coreColour", 0).Real(), 127 / 255.0, 1e-6);
    EXPECT_EQ(Get(node, "coreColour", 2).Real(), 1);
    // Here an excess isn't limited but wraps: 1.5 * 255 is 382 after cutting, and 382 - 256 = 126
    // ends up in the low byte.
    Set(node, "coreColour", V::Array({1, 1.5, 0, 0}));
    EXPECT_EQ(node->m_eval.m_fontEffects.coreColour & 0xFF, 126u);
    // Unlike the dropped lineSpacing above, writing a sprite index on a text track's node raises
    // an error.
    EXPECT_EQ(Error([&] { Set(node, "spriteIndex", V(1.0)); }), "Unable to set property");
    EXPECT_EQ(Get(node, "activeTracks").v.pRefArray->length, 0);
    EXPECT_EQ(Get(node, "parent").Real(), -1);
    RemoveGlobalObject(node);
}

// The instance table doubles its slots when it is full (one slot at first),
// and a released slot is the next one taken.
TEST_F(TrackEvaluation, TheInstanceTableDoublesWhenFull) {
    // The ids and slot counts below are those of an empty table, so whatever earlier tests left
    // has to go first.
    Sequence_FreeAllInstances();
    std::vector<CSequenceInstance*> made;
    // The third instance finds two full slots and grows the table to 4, the fourth still fits, and
    // the fifth grows it to 8.
    const std::vector<int32_t> slots = {1, 2, 4, 4, 8};
    for (int32_t expected : slots) {
        made.push_back(Sequence_GetNewInstance());
        EXPECT_EQ(made.back()->m_id, int32_t(made.size()) - 1);
        EXPECT_EQ(Sequence_InstanceSlotCount(), expected);
    }
    // Id 1 comes back although higher slots are free too, and the table doesn't grow.
    Sequence_FreeInstance(made[1]);
    EXPECT_EQ(Sequence_GetNewInstance()->m_id, 1);
    EXPECT_EQ(Sequence_InstanceSlotCount(), 8);
    Sequence_FreeAllInstances();
}

TEST_F(TrackEvaluation, SequenceInstancePropertiesReadAndClampAsQuoted) {
    CSequenceInstance* I = Sequence_GetNewInstance();
    EXPECT_EQ(Get(I, "sequence").Real(), -1);
    EXPECT_EQ(Get(I, "headDirection").Real(), 1);
    EXPECT_EQ(Get(I, "speedScale").Real(), 1);
    EXPECT_EQ(Get(I, "volume").Real(), 1);
    EXPECT_EQ(Get(I, "paused").Real(), 0);
    EXPECT_EQ(Get(I, "activeTracks").v.pRefArray->length, 0);
    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    // An unknown sequence index is reported on the console and not raised as an error, and the
    // instance stays without a sequence.
    Set(I, "sequence", V(42.0));
    EXPECT_EQ(console.text, "sequence property - specified sequence does not exist\n");
    EXPECT_EQ(Get(I, "sequence").Real(), -1);
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 60;
    V obj;
    VXSetObject(&obj.v, s);
    Set(I, "sequence", obj);
    dbg_csol = saved;
    EXPECT_EQ(Get(I, "sequence").v.pObj, s);
    // The head is limited to 0 up to the sequence's length of 60, so a sequence has to be assigned
    // first. The last position is moved along with it.
    for (auto [in, out] : std::vector<std::pair<double, float>>{{100, 60}, {-3, 0}}) {
        Set(I, "headPosition", V(in));
        EXPECT_EQ(I->m_headPosition, out);
        EXPECT_EQ(I->m_lastHeadPosition, out);
    }
    // Only the sign counts: 0 is taken as forwards and -0.5 becomes -1.
    Set(I, "headDirection", V(0.0));
    EXPECT_EQ(I->m_headDirection, 1);
    Set(I, "headDirection", V(-0.5));
    EXPECT_EQ(I->m_headDirection, -1);
    Set(I, "volume", V(-2.0));
    EXPECT_EQ(I->m_volume, 0);
    // Scripts can read paused but not write it; the state changes through Pause and Play below.
    EXPECT_EQ(Error([&] { Set(I, "paused", V(1.0)); }), "Unable to set property");
    EXPECT_EQ(Get(I, "elementID").Real(), -1);
    // Pause twice, play once: not paused; playing an unpaused one does nothing.
    I->Pause();
    // Pausing sets a flag and doesn't count, so the single Play below is enough to undo both
    // calls.
    I->Pause();
    I->Play();
    EXPECT_FALSE(I->m_paused);
    Sequence_FreeInstance(I);
}

}  // namespace
