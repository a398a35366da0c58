// Position events (outside the room and its latch, the room boundary,
// outside a view and its boundary with unrotated, rotated and camera-less
// views) and the animation of instances (wrap, animation end, per-second
// rates, frame sequences).
#include <gtest/gtest.h>

#include "runtime/draw/camera.h"
#include "runtime/run/other_events.h"
#include "tests/support/run_room_fixture.h"

using runtest::Entry;
using runtest::g_log;
using runtest::Log;

namespace {

// Repeats the twelve entries of code_names in kGame, in the same order; both go to LoadGame, so
// change the two together.
const std::vector<std::string> kCode = {
    "kvl_Object_ob_pt_Other_0",   "kvl_Object_ob_pt_Other_1",   "kvl_Object_ob_pt_Other_40",
    "kvl_Object_ob_pt_Other_7",   "kvl_Object_ob_box_Other_0",  "kvl_Object_ob_box_Other_1",
    "kvl_Object_ob_box_Other_40", "kvl_Object_ob_box_Other_41", "kvl_Object_ob_box_Other_42",
    "kvl_Object_ob_box_Other_50", "kvl_Object_ob_box_Other_51", "kvl_Object_ob_box_Other_7"};
// ob_pt has no sprite and acts as a point, while ob_box uses sprite 0. A log can only show events
// listed here: ob_pt has just subtype 40 of the view events, so it stays silent for view 1 and for
// crossing a view's edge. View 1 is 100 high but the room only 80, so the two rectangles are not
// interchangeable.
constexpr const char* kGame = R"({
  "code_names": ["kvl_Object_ob_pt_Other_0", "kvl_Object_ob_pt_Other_1", "kvl_Object_ob_pt_Other_40",
                 "kvl_Object_ob_pt_Other_7", "kvl_Object_ob_box_Other_0", "kvl_Object_ob_box_Other_1",
                 "kvl_Object_ob_box_Other_40", "kvl_Object_ob_box_Other_41", "kvl_Object_ob_box_Other_42",
                 "kvl_Object_ob_box_Other_50", "kvl_Object_ob_box_Other_51", "kvl_Object_ob_box_Other_7"],
  "objects": [{"name": "ob_pt", "events": [{"event": "Other", "subtype": 0}, {"event": "Other", "subtype": 1},
                                           {"event": "Other", "subtype": 40}, {"event": "Other", "subtype": 7}]},
              {"name": "ob_box", "sprite": {"raw": 0},
               "events": [{"event": "Other", "subtype": 0}, {"event": "Other", "subtype": 1},
                          {"event": "Other", "subtype": 40}, {"event": "Other", "subtype": 41},
                          {"event": "Other", "subtype": 42}, {"event": "Other", "subtype": 50},
                          {"event": "Other", "subtype": 51}, {"event": "Other", "subtype": 7}]}],
  "rooms": [{"name": "rm", "width": 100, "height": 80, "enable_views": true,
             "views": [{"visible": true, "view": [0, 0, 40, 30]}, {"visible": true, "view": [0, 0, 100, 100]}],
             "instances": [{"object": "ob_pt", "x": 50, "y": 50}, {"object": "ob_box", "x": 20, "y": 20}]}],
  "room_order": ["rm"]
})";
// The ids follow the order of the instances in kGame: the first placed is 100001, the second
// 100002.
enum { PT = 100001, BOX = 100002 };

class Position : public runtest::RunRoom {
protected:
    // The sprite is added before the game is loaded, as ob_box refers to it by index 0. A failed
    // load ends SetUp here, and gtest then skips the test body.
    void SetUp() override {
        RunRoom::SetUp();
        CSprite& box = testsprites::Add();  // a 10 x 10 box from the position, 4 frames
        // The box's right and bottom are inclusive: 0 to 9 is 10 pixels, so a box at x 90 has its
        // right edge at 90 + 9 + 1 = 100.
        box.m_bbox.right = box.m_bbox.bottom = 9;
        box.m_width = box.m_height = 10;
        box.m_numFrames = 4;
        ASSERT_TRUE(LoadGame(kGame, kCode)) << gamedata::g_GameData.loadError;
        EnterRoom(0);
        // Views 0 and 1 only while a test does not ask for them.
        m_live->m_enableViews = false;
    }
    static void Place(int id, float x, float y) { Inst(id)->SetPosition(x, y); }
    // The events of one HandleOther call.
    static Log Step() {
        // Clearing first limits the result to this call. The log is returned by value, so a later
        // Step does not change it.
        g_log.clear();
        HandleOther();
        return g_log;
    }
};

}  // namespace

TEST_F(Position, OutsideRoomFiresOnceEachTimeTheInstanceLeaves) {
    EXPECT_EQ(Step(), Log{});
    Place(PT, 100, 80);
    EXPECT_EQ(Step(), Log{}) << "a point exactly on the right and bottom edges is inside";
    Place(PT, 100.5f, 40);
    // An entry reads event type, subtype, instance id. 100.5 is past the width of 100, so the step
    // gives both outside-room (0) and boundary (1).
    EXPECT_EQ(Step(), (Log{{7, 0, PT}, {7, 1, PT}}));
    EXPECT_EQ(Step(), (Log{{7, 1, PT}})) << "latched; the boundary event fires in every step";
    Place(PT, 50, 40);
    // This step inside the room is what releases the latch; without it the next exit would log
    // only the boundary event.
    EXPECT_EQ(Step(), Log{});
    Place(PT, 50, -3);
    EXPECT_EQ(Step(), (Log{{7, 0, PT}, {7, 1, PT}})) << "back in, then out again";
}

// The boundary event needs any part of the box beyond an edge, outside-room needs the whole box
// beyond it. At 90.5 the box covers 90.5 to 100.5 and only crosses; at 100.5 its left edge is past
// 100 too. PT rests at (50, 50) throughout and adds nothing.
TEST_F(Position, BoundaryOfTheRoomForABox) {
    Place(BOX, 90, 20);  // right edge 100: touching from inside
    EXPECT_EQ(Step(), Log{});
    Place(BOX, 90.5f, 20);
    EXPECT_EQ(Step(), (Log{{7, 1, BOX}}));
    Place(BOX, 100.5f, 20);  // wholly outside
    EXPECT_EQ(Step(), (Log{{7, 0, BOX}, {7, 1, BOX}}));
    Place(BOX, 95, -12);  // bottom at -2: outside, the latch already set
    EXPECT_EQ(Step(), (Log{{7, 1, BOX}}));
}

// Views are on, so the missing view events mean something: without the flag PT at (-5, -5) would
// also log 1 and 40, and BOX at (200, 200) would log 1, 40 and 41.
TEST_F(Position, UiLayerInstancesGetOnlyOutsideRoom) {
    Inst(PT)->m_Instflags |= INSTANCE_FLAG_UI_LAYER;
    Inst(BOX)->m_Instflags |= INSTANCE_FLAG_UI_LAYER;
    m_live->m_enableViews = true;
    Place(PT, -5, -5);
    Place(BOX, 200, 200);
    EXPECT_EQ(Step(), (Log{{7, 0, PT}, {7, 0, BOX}}));
}

// Each instance carries a different excluding flag, so one test covers both, at positions that
// would otherwise fire.
TEST_F(Position, ExcludedInstancesGetNothing) {
    Inst(PT)->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    Inst(BOX)->m_Instflags |= INSTANCE_FLAG_ROLLBACK_DESTROY;
    Place(PT, -5, -5);
    Place(BOX, 200, 200);
    EXPECT_EQ(Step(), Log{});
    // The latch bit must stay clear, or the instance would miss its outside-room event once it
    // takes part again.
    EXPECT_FALSE(Inst(PT)->m_Instflags & 0x2000) << "not latched either";
}

// Room and view treat touching differently. With x -10 the box covers -10 to 0: it is not yet
// outside the room, so subtype 0 is missing, but it already counts as outside the view, so 40
// fires. One pixel further, at -11, subtype 0 comes as well.
TEST_F(Position, UnrotatedView) {
    m_live->m_enableViews = true;
    m_live->m_views[1]->visible = false;
    struct Case {
        float x, y;
        Log expected;
    };
    // View 0 shows (0, 0)-(40, 30); the box is 10 x 10.
    const Case cases[] = {
        {10, 10, {}},
        {40, 30, {{7, 40, BOX}}},  // the point on the corner; the box touches the view from outside
        {41, 10, {{7, 40, PT}, {7, 40, BOX}}},
        {35, 25, {{7, 50, BOX}}},  // point inside, box across the edges
        {-10, 5, {{7, 0, PT}, {7, 1, PT}, {7, 1, BOX}, {7, 40, PT}, {7, 40, BOX}}},
        {-11, 5, {{7, 0, BOX}, {7, 1, PT}, {7, 1, BOX}, {7, 40, PT}, {7, 40, BOX}}},  // PT latched
    };
    // The cases share both instances and depend on their order: the fifth latches PT, so the sixth
    // has no subtype 0 for it. Entries are grouped by event first and by instance within an event.
    for (const Case& c : cases) {
        Place(PT, c.x, c.y);
        Place(BOX, c.x, c.y);
        EXPECT_EQ(Step(), c.expected) << c.x << ", " << c.y;
    }
}

// The diamond holds the points whose horizontal and vertical distances from (50, 50) add up to at
// most about 70.7. The box at (-5, -5) has its nearest corner at (5, 5), 45 + 45 = 90, so it is
// outside. The box at (10, 10) has corners at 80 and at 60, so it straddles the edge.
TEST_F(Position, RotatedViewTestsTheTurnedRectangleNotItsBounds) {
    m_live->m_enableViews = true;
    m_live->m_views[0]->visible = false;
    // View 1 shows (0, 0)-(100, 100) turned by 45 degrees about (50, 50): a
    // diamond whose bounds are -20 .. 120.
    CCamera* camera = g_CM.GetCamera(m_live->m_views[1]->cameraId);
    camera->SetViewAngle(45);
    camera->SetViewDirty();
    Place(PT, 50, 50);
    Place(BOX, 45, 45);
    EXPECT_EQ(Step(), Log{});
    Place(BOX, -5, -5);  // inside the bounds, in the corner beyond the diamond's edge
    EXPECT_EQ(Step(), (Log{{7, 1, BOX}, {7, 41, BOX}}));
    Place(BOX, 10, 10);  // across the diamond's upper-left edge
    EXPECT_EQ(Step(), (Log{{7, 51, BOX}}));
    Place(BOX, -35, 45);  // left of the bounds
    EXPECT_EQ(Step(), (Log{{7, 0, BOX}, {7, 1, BOX}, {7, 41, BOX}}));
    // Turning the view back shows that the angle alone made the difference: the box at (-5, -5)
    // now covers the corner (0, 0) of the plain rectangle.
    camera->SetViewAngle(0);
    camera->SetViewDirty();
    Place(BOX, -5, -5);
    EXPECT_EQ(Step(), (Log{{7, 1, BOX}, {7, 51, BOX}})) << "unrotated, the same box only crosses the edge";
}

// With zero bounds the view shrinks to the point (0, 0). A box at 50 to 60 misses it and gets
// subtype 42; one at -5 to 5 contains it and does not.
TEST_F(Position, AVisibleViewWithoutACameraHasBoundsZero) {
    m_live->m_enableViews = true;
    m_live->m_views[0]->visible = m_live->m_views[1]->visible = false;
    m_live->m_views[2]->visible = true;
    m_live->m_views[2]->cameraId = -1;
    Place(BOX, 50, 50);
    EXPECT_EQ(Step(), (Log{{7, 42, BOX}}));
    Place(BOX, -5, -5);  // holds the origin
    EXPECT_EQ(Step(), (Log{{7, 1, BOX}}));
}

// ---- animation -------------------------------------------------------------------

class Animation : public Position {
protected:
    // Drives a single instance through one animation step, without HandleOther, so no position
    // events mix into the log.
    static Log Animate(int id) {
        g_log.clear();
        Instance_Animate(Inst(id));
        return g_log;
    }
};

TEST_F(Animation, WithoutASpriteAnimationEndsInEveryStep) {
    Inst(PT)->i_imagespeed = 0.25f;
    EXPECT_EQ(Animate(PT), (Log{{7, 7, PT}}));
    EXPECT_EQ(Animate(PT), (Log{{7, 7, PT}}));
    EXPECT_FLOAT_EQ(Inst(PT)->i_imageindex, 0.5f) << "never wrapped";
}

// Wrap total plus image index always equals the unwrapped index. Starting at 2.5, the steps 1, 1,
// -1 and 9 add up to 12.5, which is the final 12 + 0.5. A step that passes the end several times
// still raises one event.
TEST_F(Animation, WrapBothWaysAddsToTheWrapTotal) {
    CInstance* box = Inst(BOX);
    box->i_imagespeed = 1;
    box->i_imageindex = 2.5f;
    EXPECT_EQ(Animate(BOX), Log{});
    EXPECT_FLOAT_EQ(box->i_imageindex, 3.5f);
    EXPECT_EQ(Animate(BOX), (Log{{7, 7, BOX}}));
    EXPECT_FLOAT_EQ(box->i_imageindex, 0.5f);
    EXPECT_FLOAT_EQ(box->i_frameWrapTotal, 4);
    box->i_imagespeed = -1;
    EXPECT_EQ(Animate(BOX), (Log{{7, 7, BOX}}));
    EXPECT_FLOAT_EQ(box->i_imageindex, 3.5f) << "-0.5 wraps to 3.5";
    EXPECT_FLOAT_EQ(box->i_frameWrapTotal, 0);
    box->i_imagespeed = 9;  // more than two turns in one step
    EXPECT_EQ(Animate(BOX), (Log{{7, 7, BOX}}));
    EXPECT_FLOAT_EQ(box->i_imageindex, 0.5f);
    EXPECT_FLOAT_EQ(box->i_frameWrapTotal, 12);
}

TEST_F(Animation, PerSecondSpritesFollowTheGameTimer) {
    CSprite* sprite = Sprite_Data(0);
    sprite->m_playbackSpeedType = 0;
    sprite->m_playbackSpeed = 15;
    CInstance* box = Inst(BOX);
    box->i_imagespeed = 1;
    // The game timer is global, so its rate is put back at the end for the tests that follow.
    const double saved = g_GameTimer.GetFrameRate();
    g_GameTimer.SetFrameRate(0);
    EXPECT_EQ(Animate(BOX), Log{});
    EXPECT_FLOAT_EQ(box->i_imageindex, 0) << "no frame rate: unchanged";
    g_GameTimer.SetFrameRate(30);
    Animate(BOX);
    // Type 0 counts sprite frames per second: 15 / 30 frames per second * image speed 1 = 0.5.
    // Type 1 ignores the frame rate and adds 2 * 1.
    EXPECT_FLOAT_EQ(box->i_imageindex, 0.5f);
    sprite->m_playbackSpeedType = 1;
    sprite->m_playbackSpeed = 2;
    Animate(BOX);
    EXPECT_FLOAT_EQ(box->i_imageindex, 2.5f) << "frames per game frame times the image speed";
    g_GameTimer.SetFrameRate(saved);
}

TEST_F(Animation, SequenceDrivenSpritesMoveTheHead) {
    // Three keyframes of length 2 (heads 0, 2, 4), showing images 0, 1, 2,
    // played once.
    CSprite* sprite = Sprite_Data(0);
    // The frame count is set to match the three keyframes added next.
    sprite->m_numFrames = 3;
    testsprites::FrameKeys(*sprite, {{0, 2}, {2, 2}, {4, 2}}, sequences::eSLM_Clamp);
    CInstance* box = Inst(BOX);
    box->i_imageindex = 0;
    box->i_imagespeed = 1;
    EXPECT_EQ(Animate(BOX), Log{});
    // The head, not the image index, advances by the image speed. The index is then read from the
    // keyframe under the head: heads 0 up to 2 show image 0, and head 2 begins image 1.
    EXPECT_FLOAT_EQ(box->i_sequencePos, 1);
    EXPECT_FLOAT_EQ(box->i_imageindex, 0);
    Animate(BOX);
    EXPECT_FLOAT_EQ(box->i_sequencePos, 2);
    EXPECT_FLOAT_EQ(box->i_imageindex, 1);
    EXPECT_FLOAT_EQ(box->i_lastSequencePos, 1);
    // A script shows image 2: the head jumps to its keyframe, then moves on.
    box->i_imageindex = 2;
    // Changing the index by hand moves the head to 4, the start of keyframe 2, and the step's own
    // advance makes it 5.
    EXPECT_EQ(Animate(BOX), Log{});
    EXPECT_FLOAT_EQ(box->i_sequencePos, 5);
    EXPECT_EQ(Animate(BOX), (Log{{7, 7, BOX}})) << "the end of the sequence";
    EXPECT_FLOAT_EQ(box->i_sequencePos, 6) << "held at the end";
    EXPECT_FLOAT_EQ(box->i_imageindex, 2) << "the last key holds the end";
    EXPECT_FLOAT_EQ(ConvertImageIndexToSequencePos(box, 1.5f), 3) << "half-way through keyframe 1";
    EXPECT_FLOAT_EQ(ConvertImageIndexToSequencePos(box, -1), 4) << "negative indices count from the end";
    EXPECT_FLOAT_EQ(ConvertImageIndexToSequencePos(Inst(PT), 1.5f), 1.5f) << "no sequence: unchanged";
}

// Five steps of 1 from head 0 go one past the end at 4. The loop starts over, 5 - 4 = 1, while
// ping-pong turns round, 4 - 1 = 3.
TEST_F(Animation, WrappingSequencesNeverFinish) {
    // Two keyframes of length 2 (heads 0 and 2): the looping and the
    // ping-pong sequence wrap at head 4 without an animation end.
    for (int mode : {sequences::eSLM_Loop, sequences::eSLM_PingPong}) {
        CSprite* sprite = Sprite_Data(0);
        sprite->m_numFrames = 2;
        testsprites::FrameKeys(*sprite, {{0, 2}, {2, 2}}, mode);
        CInstance* box = Inst(BOX);
        // BOX serves both modes, so index, head and direction are reset; the loop pass leaves the
        // head at 1.
        box->i_imageindex = 0;
        box->i_imagespeed = 1;
        box->i_sequencePos = 0;
        box->i_sequenceDir = 1;
        for (int step = 1; step <= 5; ++step) EXPECT_EQ(Animate(BOX), Log{}) << "mode " << mode << " step " << step;
        EXPECT_FLOAT_EQ(box->i_sequencePos, mode == sequences::eSLM_Loop ? 1 : 3) << "wrapped once";
    }
}
