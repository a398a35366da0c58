// Sequence elements drawn on a real context from trees built by hand: the
// key look-up, the frame a graphic track shows, nodes used up by hidden but
// not by disabled or parameter tracks, the sequence origin and the element's
// transform, nested sequences, clip masks through the stencil, particle and
// text tracks. After every element the draw path is empty, the world matrix
// and the render states are as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/core/image_store.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/draw/scene/sequence_draw.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/sequence/seq_stack.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/sequence/track_eval.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/loaded_game.h"
#include "tests/support/sequence_test_support.h"
#include "tests/support/sprite_draw_fixture.h"
#include "tests/support/test_sprites.h"

namespace {

using namespace kvtest;
using namespace sequences;

constexpr uint32_t kColours[8] = {kRed, kGreen, kBlue, kWhite, 0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u, 0xFF808080u};

constexpr vxMatrix kIdentityMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// A node as an evaluation without parameters leaves it (the identity).
TrackEvalNode* NewNode() {
    auto* n = new TrackEvalNode();
    RebuildTrackMatrix(n->m_eval);
    return n;
}
TrackEvalNode* NodeAt(float x, float y) {
    TrackEvalNode* n = NewNode();
    n->m_eval.m_matrix.m[12] = x;
    n->m_eval.m_matrix.m[13] = y;
    return n;
}
// Appends a child node to the parent's children; the child.
TrackEvalNode* AddChild(TrackEvalNode* parent, TrackEvalNode* child) {
    TrackEvalNode** at = &parent->m_pSubtree;
    while (*at != nullptr) at = &(*at)->m_pNext;
    child->m_pParent = parent;
    return *at = child;
}

// A track with a keyframe per span, each with a key made by `make` in
// channel 0.
template <class Track, class Make>
Track* Keyed(std::vector<std::pair<float, float>> spans, Make make, bool stretch = false) {
    auto* t = new Track;
    for (auto [at, length] : spans) {
        typename CKeyFrameStore<typename Track::Key>::ChannelMap channels{{0, make()}};
        t->m_pKeyframeStore->AddKeyframeCommon(at, length, stretch, false, channels);
    }
    return t;
}
auto GraphicKey(int sprite) {
    return [sprite] {
        auto* k = new CGraphicTrackKey();
        k->m_spriteIndex = sprite;
        return k;
    };
}

CSequenceGraphicTrack* Graphic(int sprite, float at = 0, float length = 1000) {
    return Keyed<CSequenceGraphicTrack>({{at, length}}, GraphicKey(sprite));
}

class SequenceDrawGL : public SpriteDrawGL {
protected:
    void SetUp() override {
        SpriteDrawGL::SetUp();
        if (HasFatalFailure()) return;
        Sprite_Init();
        Font_Init();
        GR_Text_Set_Font(-1);
        seqtest::ClearSequences();
        // Eight 4 x 4 frames of distinct colours; the last column of frame 0
        // of the mask page is transparent.
        m_page = Page(32, 4, [](int x, int) { return kColours[x / 4]; });
        m_maskPage = Page(4, 4, [](int x, int) { return x < 2 ? kWhite : 0x00FFFFFFu; });
        m_identity = Graphics::GetMatrixPtr(eMT_World)[0];
    }
    void TearDown() override {
        for (int i = 0; i < Sprite_Number(); ++i)
            if (CSprite* s = Sprite_Data(i)) s->m_ppTPE = nullptr, s->m_numFrames = 0;
        Sprite_Init();
        Font_Init();
        seqtest::ClearSequences();
        SpriteDrawGL::TearDown();
    }

    // A table sprite of `frames` frames from `first` on the colour page.
    int Sprite(int frames, int first = 0, int page = -1) {
        auto& entries = m_entries.emplace_back();
        for (int i = 0; i < frames; ++i) entries.push_back(Entry(page < 0 ? m_page : page, 4 * (first + i), 0, 4, 4));
        auto& pointers = m_pointers.emplace_back();
        for (VXTPageEntry& e : entries) pointers.push_back(&e);
        CSprite& s = testsprites::Add();
        s.m_width = s.m_height = 4;
        s.m_numFrames = frames;
        s.m_ppTPE = pointers.data();
        s.m_cullRadius = 64;
        s.m_playbackSpeed = 60;
        s.m_playbackSpeedType = 0;
        return Sprite_Number() - 1;
    }

    // A sequence (speed 60 frames a second) and an element playing it.
    CSequence* Sequence(float length) {
        CSequence* s = sequences::g_SequenceManager.GetNewSequence();
        s->m_length = length;
        s->m_playbackSpeed = 60;
        return s;
    }
    rooms::CLayerSequenceElement* Element(CSequence* sequence, TrackEvalNode* root, float head) {
        CSequenceInstance* inst = Sequence_GetNewInstance();
        inst->m_sequenceIndex = sequence->m_index;
        inst->m_pActiveTracks = root;
        inst->m_headPosition = inst->m_lastHeadPosition = head;
        m_element.m_instanceIndex = inst->m_id;
        return &m_element;
    }
    CSequenceInstance* Instance() { return Sequence_GetInstanceFromID(m_element.m_instanceIndex); }

    // The element drawn onto black, read back; the draw path, world matrix
    // and stencil states checked.
    SImage Draw() {
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
        DrawLayerSequenceElement({0, 0, 64, 64}, &m_layer, &m_element);
        Graphics::Flush();
        EXPECT_EQ(g_SeqStack.m_count, 0);
        EXPECT_EQ(g_SeqClippingMaskDepth, 0);
        EXPECT_EQ(Graphics::GetMatrixPtr(eMT_World)[12], 0);
        EXPECT_EQ(Graphics::GetMatrixPtr(eMT_World)[0], m_identity);
        EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), 0u);
        EXPECT_NE(g_States.GetRenderState(eRS_ColorWriteEnable), 0u);
        return ReadBack();
    }
    // The colour of the frame a 4 x 4 sprite drawn at (x, y) shows, 0 for none.
    uint32_t ColourAt(int x, int y) {
        const uint32_t c = Draw().Pixel(x + 1, y + 1);
        return c == kBlack ? 0 : c;
    }

    // A sequence of one clip mask played by the element at head 0: its mask
    // part shows `maskSprite` under the node `maskAt`, its subject part
    // (none when `subjectAt` is null) `subjectSprite` under `subjectAt`.
    void ClipMask(int maskSprite, TrackEvalNode* maskAt, int subjectSprite = -1, TrackEvalNode* subjectAt = nullptr) {
        seqtest::ClearSequences();
        CSequence* s = Sequence(60);
        CSequenceBaseTrack* clip = sequences::NewTrackOfType(eSTT_ClipMask);
        CSequenceBaseTrack* maskPart = sequences::NewTrackOfType(eSTT_ClipMask_Mask);
        clip->AddTrack(maskPart, true);
        maskPart->AddTrack(Graphic(maskSprite), true);
        TrackEvalNode* root = NodeAt(0, 0);
        AddChild(AddChild(root, NewNode()), maskAt);
        if (subjectAt != nullptr) {
            CSequenceBaseTrack* subject = sequences::NewTrackOfType(eSTT_ClipMask_Subject);
            clip->AddTrack(subject, true);
            subject->AddTrack(Graphic(subjectSprite), true);
            AddChild(AddChild(root, NewNode()), subjectAt);
        }
        s->AddTrack(clip, true);
        Element(s, root, 0);
    }

    rooms::CLayer m_layer;
    rooms::CLayerSequenceElement m_element;
    int m_page = -1, m_maskPage = -1;
    float m_identity = 1;
    std::vector<std::vector<VXTPageEntry>> m_entries;
    std::vector<std::vector<VXTPageEntry*>> m_pointers;
};

// ---- the world of a track ----

// The node's matrix goes before the world it is pushed on: a node scaled by 2
// and moved by (3, 4), pushed on a world moved by (10, 20), scales by 2 and
// moves by (13, 24); the old world comes back in `saved`.
TEST_F(SequenceDrawGL, PushTrackMatrixPutsTheNodeBeforeTheWorld) {
    vxMatrix world = kIdentityMatrix;
    world.m[12] = 10, world.m[13] = 20;
    Graphics::SetMatrix(eMT_World, world.m);
    TrackEvalNode* node = NodeAt(3, 4);
    node->m_eval.m_matrix.m[0] = node->m_eval.m_matrix.m[5] = 2;
    vxMatrix saved{};
    PushTrackMatrix(&saved, node);
    const float* now = Graphics::GetMatrixPtr(eMT_World);
    EXPECT_EQ(now[0], 2);
    EXPECT_EQ(now[5], 2);
    EXPECT_EQ(now[12], 13);
    EXPECT_EQ(now[13], 24);
    EXPECT_EQ(saved.m[12], 10);
    EXPECT_EQ(saved.m[13], 20);
    EXPECT_EQ(saved.m[0], 1);
    Graphics::SetMatrix(eMT_World, kIdentityMatrix.m);
    delete node;
}

// ---- wrapping (no drawing) ----

TEST_F(SequenceDrawGL, WrappingFollowsTheLoopMode) {
    struct Case {
        int mode;
        float length, in, out, direction;
        bool wrapped, finished;
    } cases[] = {
        {eSLM_Clamp, 10, 5, 5, 1, false, false},    {eSLM_Clamp, 10, 12, 10, 1, true, true},
        {eSLM_Clamp, 10, -2, 0, 1, false, false},   {eSLM_Loop, 10, 12, 2, 1, true, false},
        {eSLM_Loop, 10, -2, 8, 1, true, false},     {eSLM_Loop, 10, 10, 0, 1, true, false},
        {eSLM_PingPong, 10, 12, 8, -1, true, false}, {eSLM_PingPong, 10, -3, 3, 1, true, false},
        {eSLM_PingPong, 10, 23, 3, 1, true, false}, {eSLM_Loop, 0, 7, 7, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " head " << c.in);
        CSequence* s = Sequence(c.length);
        s->m_loopMode = c.mode;
        float p = c.in, d = 1;
        bool wrapped = false, finished = true;
        HandleSequenceWrapping(s, p, d, finished, wrapped);
        EXPECT_FLOAT_EQ(p, c.out);
        EXPECT_EQ(d, c.direction);
        EXPECT_EQ(wrapped, c.wrapped);
        EXPECT_EQ(finished, c.finished);
    }
}

// ---- drawing ----

TEST_F(SequenceDrawGL, GraphicTracksShowTheFrameOfTheirKey) {
    const int eight = Sprite(8), one = Sprite(1, 2);
    struct Case {
        int sprite;
        float length, head;
        uint32_t flags;
        float imageIndex;
        uint32_t colour;  // 0: nothing drawn
    } cases[] = {
        {eight, 60, 15, 0, 0, kColours[5]},       // 5 frames into the key at speed 1
        {eight, 60, 30, 0, 0, 0},                 // past the key
        {eight, 30, 30, 0, 0, kColours[4]},       // the last frame belongs to the key ending there
        {eight, 60, 29, 0, 0, kColours[19 % 8]},  // frames wrap
        {eight, 60, 15, eEV_ImageIndex, 6.7f, kColours[6]},
        {eight, 60, 15, eEV_ImageIndex, 99, kColours[7]},
        {one, 60, 15, 0, 0, kColours[2]},  // one frame: always frame 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << c.head << " length " << c.length);
        seqtest::ClearSequences();
        CSequence* s = Sequence(c.length);
        s->AddTrack(Graphic(c.sprite, 10, 20), true);
        TrackEvalNode* node = NodeAt(8, 8);
        node->m_eval.m_flags = uint8_t(c.flags);
        node->m_eval.m_imageIndex = c.imageIndex;
        Element(s, node, c.head);
        EXPECT_EQ(ColourAt(8, 8), c.colour);
    }
    // Speeds other than the sequence's: positions before the first frame
    // wrap from the end, positions past 32 bits wrap as whole numbers.
    const int three = Sprite(3);
    const struct {
        float speed;
        uint32_t colour;
    } speeds[] = {{-60, kColours[3]},                 // -5 wraps to 3
                  {60 * 1073741824.0f, kColours[2]},  // 5 x 2^30 % 3 = 2
                  {60 * 1e15f, kColours[0]},          // past what any frame count reaches: frame 0
                  {std::nanf(""), kColours[0]}};
    for (const auto& c : speeds) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed);
        seqtest::ClearSequences();
        CSequence* s = Sequence(60);
        s->AddTrack(Graphic(c.speed < 0 ? eight : three, 10, 20), true);
        Sprite_Data(c.speed < 0 ? eight : three)->m_playbackSpeed = c.speed;
        Element(s, NodeAt(8, 8), 15);
        EXPECT_EQ(ColourAt(8, 8), c.colour);
    }
}

// The speeds, key kinds and node settings a frame depends on, each drawn in
// a run of plain tracks and by the walk (a track with a child): the usual
// track's frame is its position in the key only while the sprite plays at
// the sequence's own finite, non-zero speed in frames per second.
TEST_F(SequenceDrawGL, FrameFollowsEverySpeedKeyAndNodeSetting) {
    const int eight = Sprite(8);
    const float inf = HUGE_VALF;
    const struct Case {
        const char* what;
        float sequenceSpeed, spriteSpeed;
        int speedType;
        bool stretch;
        float head;
        uint32_t flags;
        float imagePos;
        int frame;
    } cases[] = {
        {"the usual track", 60, 60, 0, false, 15, 0, 0, 5},
        {"both speeds 0", 0, 0, 0, false, 15, 0, 0, 0},
        {"a sequence speed of 0", 0, 60, 0, false, 15, 0, 0, 300 % 8},
        {"half the sprite's speed", 30, 60, 0, false, 15, 0, 0, 10 % 8},
        {"both speeds infinite", inf, inf, 0, false, 15, 0, 0, 0},
        {"frames per game frame", 60, 60, 1, false, 15, 0, 0, 300 % 8},
        {"a stretched key", 60, 60, 0, true, 40, 0, 0, 30 % 8},
        {"the node's image position", 60, 60, 0, false, 15, eEV_ImageSpeed, 3, 3},
        {"no image position yet", 60, 60, 0, false, 15, eEV_ImageSpeed, -1, 5},
    };
    for (const Case& c : cases) {
        for (const bool walked : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (walked ? ", walked" : ", in a run"));
            seqtest::ClearSequences();
            CSequence* s = Sequence(60);
            s->m_playbackSpeed = c.sequenceSpeed;
            CSequenceGraphicTrack* track = Keyed<CSequenceGraphicTrack>({{10, 20}}, GraphicKey(eight), c.stretch);
            if (walked) track->AddTrack(new CSequenceGraphicTrack, true);
            s->AddTrack(track, true);
            CSprite* sprite = Sprite_Data(eight);
            sprite->m_playbackSpeed = c.spriteSpeed;
            sprite->m_playbackSpeedType = c.speedType;
            TrackEvalNode* node = NodeAt(8, 8);
            node->m_eval.m_flags = uint8_t(c.flags);
            node->m_eval.m_animDistance = c.imagePos;
            Element(s, node, c.head);
            EXPECT_EQ(ColourAt(8, 8), kColours[c.frame]);
        }
    }
}

TEST_F(SequenceDrawGL, SpriteWithItsOwnSequenceShowsTheImageOfItsFramesKey) {
    const int sprite = Sprite(8);
    auto* own = new CSequence;
    own->m_length = 8;
    own->m_loopMode = eSLM_Loop;
    own->m_playbackSpeed = 60;
    auto* frames = new CSequenceSpriteFramesTrack;
    for (int i = 0; i < 4; ++i) {  // keys of 2 frames showing images 7, 6, 5, 4
        auto* key = new CSpriteFramesTrackKey();
        key->m_imageIndex = 7 - i;
        CKeyFrameStore<CSpriteFramesTrackKey>::ChannelMap channels{{0, key}};
        frames->m_pKeyframeStore->AddKeyframeCommon(float(2 * i), 2, false, false, channels);
    }
    own->AddTrack(frames, true);
    Sprite_Data(sprite)->SetSequence(own);  // a root while the sprite holds it, as its loader makes it
    CSequence* s = Sequence(60);
    s->AddTrack(Graphic(sprite), true);
    Element(s, NodeAt(8, 8), 11);  // 11 wraps to 3 in the sprite's own 8: the second key
    EXPECT_EQ(ColourAt(8, 8), kColours[6]);
}

TEST_F(SequenceDrawGL, DisabledAndParameterTracksHaveNoNodeAndHiddenOnesUseTheirs) {
    const int red = Sprite(1, 0), green = Sprite(1, 1), blue = Sprite(1, 2), white = Sprite(1, 3);
    CSequence* s = Sequence(60);
    CSequenceBaseTrack* disabled = Graphic(red);
    s->AddTrack(disabled, true);
    disabled->setEnabled(false);
    CSequenceBaseTrack* hidden = Graphic(green);
    hidden->setVisible(false);
    s->AddTrack(hidden, true);
    s->AddTrack(Graphic(blue), true);
    s->AddTrack(sequences::NewTrackOfType(eSTT_Real), true);
    s->AddTrack(sequences::NewTrackOfType(eSTT_AudioEffect), true);
    s->AddTrack(Graphic(white), true);
    // Nodes for the hidden, blue and white tracks.
    TrackEvalNode* root = NodeAt(0, 0);
    root->m_pNext = NodeAt(20, 0);
    root->m_pNext->m_pNext = NodeAt(40, 0);
    Element(s, root, 5);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(20, 0, 24, 4, kBlue);
    expected.FillRect(40, 0, 44, 4, kWhite);
    CompareImages(Draw(), expected, 0, false);
}

TEST_F(SequenceDrawGL, OriginAndElementTransformPlaceTheTracks) {
    CSequence* s = Sequence(60);
    s->m_xorigin = s->m_yorigin = 4;
    s->AddTrack(Graphic(Sprite(1, 1)), true);
    TrackEvalNode* root = NodeAt(2, 0);
    // A group with a child graphic: the child's node multiplies onto the group's.
    CSequenceBaseTrack* group = sequences::NewTrackOfType(eSTT_Group);
    group->AddTrack(Graphic(Sprite(1, 2)), true);
    s->AddTrack(group, true);
    root->m_pNext = NodeAt(0, 6);
    AddChild(root->m_pNext, NodeAt(4, 0));
    Element(s, root, 0);
    m_element.m_x = m_element.m_y = 20;
    m_element.m_imageScaleX = m_element.m_imageScaleY = 2;
    m_layer.m_xoffset = 1;  // moves the sprites in track space
    // Track point p lands on (p - origin) x 2 + 20.
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(12 + 6, 12, 20 + 6, 20, kGreen);             // (2 + 1, 0)
    expected.FillRect(12 + 10, 12 + 12, 20 + 10, 20 + 12, kBlue);  // (4 + 1, 6)
    CompareImages(Draw(), expected, 0, false);
}

TEST_F(SequenceDrawGL, TurnedNodesDrawAsTheSpriteTurnedWithTheDeviceWorldOrWithout) {
    // Left half red, right half green: the turn shows.
    const int half = Sprite(1, 0, Page(4, 4, [](int x, int) { return x < 2 ? kRed : kGreen; }));
    CSequence* s = Sequence(60);
    s->AddTrack(Graphic(half), true);
    TrackEvalNode* node = NewNode();
    vxMatrix::SetZRotation(node->m_eval.m_matrix, 90);
    for (int c = 0; c < 2; ++c) node->m_eval.m_matrix.m[c] *= 2, node->m_eval.m_matrix.m[4 + c] *= 3;
    node->m_eval.m_matrix.m[12] = 30;
    node->m_eval.m_matrix.m[13] = 20;
    Element(s, node, 0);
    auto expected = [&](float x, float y) {
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
        Sprite_Data(half)->Draw(0, x, y, 2, 3, 90, 0xFFFFFF, 1);
        Graphics::Flush();
        return ReadBack();
    };
    const SImage plain = expected(30, 20);
    CompareImages(Draw(), plain, 0, false);
    // Under a moved device world the node goes through it: the same sprite, moved.
    vxMatrix moved{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 6, 0, 1}};
    Graphics::SetMatrix(eMT_World, moved.m);
    Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
    DrawLayerSequenceElement({0, 0, 64, 64}, &m_layer, &m_element);
    Graphics::Flush();
    EXPECT_EQ(Graphics::GetMatrixPtr(eMT_World)[12], 4);
    const SImage throughWorld = ReadBack();
    Graphics::SetMatrix(eMT_World, kIdentityMatrix.m);
    CompareImages(throughWorld, expected(34, 26), 0, false);
}

// Tracks under the identity device world place a sprite's corners by the
// node's world themselves; every planar world draws the pixels the device
// draws with that world, near the view's edges too (no track culled that
// shows), skewed and degenerate ones included; a run of such tracks goes
// on past tinted and hidden ones.
TEST_F(SequenceDrawGL, NodeWorldsDrawAsTheDeviceDrawsTheSpriteUnderThem) {
    // Left half red, right half green, origin (1, 2): turns and mirrors show.
    const int half = Sprite(1, 0, Page(4, 4, [](int x, int) { return x < 2 ? kRed : kGreen; }));
    Sprite_Data(half)->m_xOrigin = 1, Sprite_Data(half)->m_yOrigin = 2;
    Sprite_Data(half)->m_cullRadius = 4;  // its farthest corner is 3.6 from the origin
    m_layer.m_xoffset = 2, m_layer.m_yoffset = 1;
    const struct Case {
        const char* name;
        float a, b, c, d, x, y;  // rows (a, b), (c, d), then the move
    } cases[] = {
        {"moved", 1, 0, 0, 1, 20, 20},
        {"scaled", 2, 0, 0, 3, 10, 12},
        {"mirrored", -2, 0, 0, 1, 40, 20},
        {"turned a quarter, scaled", 0, 2, -3, 0, 30, 20},
        {"turned a half", -1, 0, 0, -1, 30, 30},
        {"sheared", 1, 0, 1, 1, 20, 10},
        {"mirrored and sheared", 2, 1, 0, -2, 30, 30},
        // The origin (3, 3) outside the view, a part of the sprite inside.
        {"over the left edge", 3, 0, 0, 3, -13, 10},
        {"turned over the right edge", 0, -3, 3, 0, 58, 40},
        {"sheared over the bottom edge", 2, 0, 2, 2, 10, 56},
        {"out of the view", 2, 0, 0, 2, -40, 90},
        {"degenerate", 0, 0, 0, 3, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seqtest::ClearSequences();
        CSequence* s = Sequence(60);
        s->AddTrack(Graphic(half), true);
        TrackEvalNode* node = NewNode();
        float* m = node->m_eval.m_matrix.m;
        m[0] = c.a, m[1] = c.b, m[4] = c.c, m[5] = c.d, m[12] = c.x, m[13] = c.y;
        Element(s, node, 0);
        const SImage drawn = Draw();
        Graphics::SetMatrix(eMT_World, node->m_eval.m_matrix.m);
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
        Sprite_Data(half)->Draw(0, 1 + 2, 2 + 1, 1, 1, 0, 0xFFFFFF, 1);
        Graphics::Flush();
        const SImage expected = ReadBack();
        Graphics::SetMatrix(eMT_World, kIdentityMatrix.m);
        CompareImages(drawn, expected, 0, false);
    }
    // A run: plain, tinted, hidden, plain again; the tinted one is blue only.
    seqtest::ClearSequences();
    const int white = Sprite(1, 3);
    CSequence* s = Sequence(60);
    for (int i = 0; i < 4; ++i) s->AddTrack(Graphic(white), true);
    s->m_tracks.first->m_pNext->m_pNext->setVisible(false);
    TrackEvalNode* root = NodeAt(0, 0);
    TrackEvalNode* last = root;
    for (int i = 1; i < 4; ++i) last = last->m_pNext = NodeAt(float(10 * i), 0);
    root->m_pNext->m_eval.m_colorMultiply[0] = root->m_pNext->m_eval.m_colorMultiply[1] = 0;
    Element(s, root, 0);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(2, 1, 6, 5, kWhite);
    expected.FillRect(12, 1, 16, 5, kBlue);
    expected.FillRect(32, 1, 36, 5, kWhite);
    CompareImages(Draw(), expected, 0, false);
    m_layer.m_xoffset = m_layer.m_yoffset = 0;
}

// A run of plain tracks writes the very vertices the walk writes for the
// same tracks (a track with a child is walked), bit for bit, under the
// identity world and under an element's own: signed zeros, mirrors, turns,
// a layer offset and an infinite scale included.
TEST_F(SequenceDrawGL, RunsWriteTheVerticesTheWalkWrites) {
    const int sprite = Sprite(2);
    Sprite_Data(sprite)->m_xOrigin = 1, Sprite_Data(sprite)->m_yOrigin = -2;
    m_layer.m_xoffset = 0.5f, m_layer.m_yoffset = -1.25f;
    const float turn = 0.3f, cosine = std::cos(turn), sine = std::sin(turn);
    const struct Case {
        const char* name;
        float a, b, c, d, x, y;
    } nodes[] = {
        {"moved", 1, 0, 0, 1, 20.25f, 19.5f},
        {"signed zeros", -0.0f, 1, 1, -0.0f, -0.0f, 7},
        {"zeros signed the other way", 1, -0.0f, -0.0f, 1, 3, -0.0f},
        {"mirrored and scaled", -2, 0, 0, 3, 40, 20},
        {"turned", cosine, -sine, sine, cosine, 30.75f, 20.125f},
        {"sheared", 1.5f, 0.25f, 1, 1, 20, 10},
        {"infinite", HUGE_VALF, 0, 0, 1, 10, 10},
    };
    const struct { float x, y, angle, scale; } elements[] = {{0, 0, 0, 1}, {3, -4, 30, 1.5f}};
    auto written = [&](const Case& n, bool walked, int e) {
        seqtest::ClearSequences();
        CSequence* s = Sequence(60);
        CSequenceGraphicTrack* track = Graphic(sprite);
        if (walked) track->AddTrack(new CSequenceGraphicTrack, true);
        s->AddTrack(track, true);
        auto* node = NewNode();
        float* m = node->m_eval.m_matrix.m;
        m[0] = n.a, m[1] = n.b, m[4] = n.c, m[5] = n.d, m[12] = n.x, m[13] = n.y;
        rooms::CLayerSequenceElement* element = Element(s, node, 1);
        element->m_x = elements[e].x, element->m_y = elements[e].y;
        element->m_imageAngle = elements[e].angle;
        element->m_imageScaleX = element->m_imageScaleY = elements[e].scale;
        Graphics::Flush();
        DrawLayerSequenceElement({0, 0, 64, 64}, &m_layer, element);
        std::vector<uint8_t> bytes(SrcVerts, SrcVerts + size_t(g_CurrentVertexCount) * 24);
        Graphics::Flush();
        return bytes;
    };
    for (const Case& n : nodes)
        for (int e = 0; e < 2; ++e) {
            SCOPED_TRACE(testing::Message() << n.name << (e ? ", under the element's world" : ""));
            const std::vector<uint8_t> run = written(n, false, e);
            if (std::isfinite(n.a)) {
                EXPECT_EQ(run.size(), 6u * 24);
            }
            EXPECT_TRUE(run == written(n, true, e));
        }
    m_element = rooms::CLayerSequenceElement{};
    m_layer.m_xoffset = m_layer.m_yoffset = 0;
}

TEST_F(SequenceDrawGL, NestedSequencesPlayInsideTheirKey) {
    CSequence* inner = Sequence(100);
    inner->AddTrack(Graphic(Sprite(8)), true);
    CSequence* outer = Sequence(60);
    outer->AddTrack(Keyed<CSequenceSequenceTrack>({{5, 10}},
                                                  [inner] {
                                                      auto* k = new CSequenceTrackKey();
                                                      k->m_sequenceIndex = inner->m_index;
                                                      return k;
                                                  }),
                    true);
    struct Case {
        float head, imageSpeed;
        uint32_t colour;
    } cases[] = {
        {8, 0, kColours[3]}, {14.5f, 0, kColours[1]},  // 9 wraps to 1
        {4.9f, 0, 0},        {15, 0, 0},               // the head truncated lies outside
        {8, 2, kColours[6]},                           // the track's image speed doubles it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << c.head);
        TrackEvalNode* root = NodeAt(8, 8);
        if (c.imageSpeed != 0) root->m_eval.m_flags = eEV_ImageSpeed, root->m_eval.m_imageSpeed = c.imageSpeed;
        AddChild(root, NewNode());
        Element(outer, root, c.head);
        EXPECT_EQ(ColourAt(8, 8), c.colour);
    }
}

TEST_F(SequenceDrawGL, ClipMaskShowsTheSubjectWhereTheMaskDrewAndLeavesTheStencilClear) {
    const int mask = Sprite(1, 0, m_maskPage);  // left half opaque
    // Twice over, the mask moved: marks left in the stencil would show the
    // second subject where the first mask was.
    for (auto [colour, maskX] : {std::pair{1, 8}, std::pair{2, 14}}) {
        TrackEvalNode* subjectAt = NodeAt(6, 8);
        subjectAt->m_eval.m_matrix.m[0] = 4;  // 16 x 4 from (6, 8)
        ClipMask(mask, NodeAt(float(maskX), 8), Sprite(1, colour), subjectAt);
        SImage expected(kWidth, kHeight, kBlack);
        expected.FillRect(maskX, 8, maskX + 2, 12, kColours[colour]);
        CompareImages(Draw(), expected, 0, false);
    }
    // Without a subject nothing is drawn.
    ClipMask(mask, NodeAt(8, 8));
    CompareImages(Draw(), SImage(kWidth, kHeight, kBlack), 0, false);
}

// The passes only record their states: a clip mask whose parts draw
// nothing leaves every state as it found it, and OpenGL sees none of them.
TEST_F(SequenceDrawGL, AClipMaskWhosePartsDrawNothingSendsNoState) {
    ClipMask(Sprite_Number() + 5, NodeAt(8, 8), Sprite_Number() + 6, NodeAt(8, 8));  // no such sprites
    Graphics::Flush();
    GLCallLog log;
    DrawLayerSequenceElement({0, 0, 64, 64}, &m_layer, &m_element);
    Graphics::Flush();
    for (const char* call : {"glStencilFunc", "glStencilOp", "glColorMask", "glDepthMask", "glDrawArrays"})
        EXPECT_EQ(log.Count(call), 0) << call;
    EXPECT_FALSE(log.Saw("glEnable", {GL_STENCIL_TEST}));
    EXPECT_EQ(g_States.StackDepth(), 0);
    EXPECT_EQ(g_States.m_AnyDirty, 0u);
}

TEST_F(SequenceDrawGL, ParticleTracksDrawTheSystemFiledUnderTheirPath) {
    CSequence* s = Sequence(60);
    auto* track = new CSequenceParticleTrack;
    s->AddTrack(track, true);
    TrackEvalNode* node = NodeAt(8, 8);
    Element(s, node, 0);
    // A system with a burst of one-pixel particles at its origin.
    RomDisk::Init(g_RomDisk);
    Part_CreateTextures();
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t type = ParticleType_Create();
    ParticleType_Shape(type, 2);
    ParticleType_Size(type, 0.25f, 0.25f, 0, 0);
    ParticleType_Life(type, 100, 100);
    const int32_t emitter = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Burst(ps, emitter, type, 1);
    CSeqStack path;
    for (const void* item :
         {static_cast<const void*>(s), static_cast<const void*>(track), static_cast<const void*>(track)})
        path.push(item);
    Instance()->m_trackParticles[CSeqStackSnapshot(path)].m_ps = ps;
    path.release();
    EXPECT_NE(Draw().Pixel(8, 8), kBlack);
    // Filed under another path: nothing drawn.
    Instance()->m_trackParticles.clear();
    EXPECT_EQ(Draw().Pixel(8, 8), kBlack);
    Graphics::Flush();
    FINALIZE_Particle_Main();
}

TEST_F(SequenceDrawGL, TextTracksDrawTheirKeyTextInTheTrackColour) {
    CSequence* s = Sequence(60);
    s->AddTrack(Keyed<CSequenceTextTrack>({{0, 10}},
                                          [] {
                                              auto* k = new CTextTrackKey();
                                              k->m_text = "WW";
                                              return k;
                                          }),
                true);
    TrackEvalNode* node = NodeAt(8, 8);
    node->m_eval.m_colorMultiply[2] = 0;  // white becomes yellow
    Element(s, node, 2);
    const SImage image = Draw();
    int yellow = 0, other = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t c = image.Pixel(x, y);
            if (c == kBlack) continue;
            // Filtering may spread the glyphs' edges by a pixel.
            ((c & 0xFF0000) == 0 && x >= 7 && y >= 7 ? yellow : other)++;
        }
    EXPECT_GT(yellow, 10);
    EXPECT_EQ(other, 0);
    // Past the key: nothing.
    Instance()->m_headPosition = 10;
    EXPECT_EQ(ColourAt(8, 8), 0u);
}

TEST_F(SequenceDrawGL, MissingInstanceTreeOrSequenceDrawsNothing) {
    CSequence* s = Sequence(60);
    s->AddTrack(Graphic(Sprite(1)), true);
    Element(s, nullptr, 0);  // no tree
    EXPECT_EQ(ColourAt(0, 0), 0u);
    Instance()->m_pActiveTracks = NewNode();
    Instance()->m_sequenceIndex = 99;
    EXPECT_EQ(ColourAt(0, 0), 0u);
    m_element.m_instanceIndex = 42;
    EXPECT_EQ(ColourAt(0, 0), 0u);
}

}  // namespace
