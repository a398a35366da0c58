// The phases of the step run on a written data file and compared as event
// logs: their order, the dispatch pass that skips instances created during
// it, alarms, timelines, path ends, the resize event, and the cut after a
// room change.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/game/builtin_game_state.h"
#include "runtime/game/instance.h"
#include "runtime/physics/physics_world.h"
#include "runtime/room/live_room.h"
#include "runtime/run/room_change.h"
#include "runtime/run/step_phases.h"
#include "tests/support/event_log_fixture.h"

using eventlog::Entry;
using eventlog::EventLog;
using eventlog::g_log;
using eventlog::Log;

namespace {

enum : int { kAlarm = 2, kStep = 3, kOther = 7, kDraw = 8, kMoment = 100000 };
enum : int { kNormal = 0, kBegin = 1, kEnd = 2 };

const std::vector<std::string> kCodes = {
    "kvl_Object_ob_s_Step_1",  "kvl_Object_ob_s_Step_0",  "kvl_Object_ob_s_Step_2",  "kvl_Object_ob_s_Alarm_0",
    "kvl_Object_ob_s_Alarm_1", "kvl_Object_ob_s_Other_8", "kvl_Object_ob_s_Draw_65", "kvl_Timeline_tl_0",
    "kvl_Timeline_tl_5",       "kvl_Timeline_tl_10"};

const char* const kGame = R"(
  "objects": [{"name": "ob_s", "events": [{"event": "Step", "subtype": 1}, {"event": "Step"},
                                          {"event": "Step", "subtype": 2}, {"event": "Alarm"},
                                          {"event": "Alarm", "subtype": 1}, {"event": "Other", "subtype": 8},
                                          {"event": "Draw", "subtype": 65}]},
              {"name": "ob_idle"}],
  "timelines": [{"name": "tl", "moments": [{"step": 0}, {"step": 5}, {"step": 10}]}],
  "paths": [{"name": "pth", "closed": 0, "points": [[0, 0, 100], [10, 0, 100]]}],
  "rooms": [{"name": "rm_a", "instances": [{"object": "ob_s"}, {"object": "ob_s"}, {"object": "ob_idle"}]},
            {"name": "rm_b"}])";

class StepPhases : public EventLog {
protected:
    void SetUp() override {
        EventLog::SetUp();
        Start(kCodes, kGame);
        g_log.clear();
    }
    // The three step events of both ob_s instances in frame f, with `between`
    // after the step events.
    static Log Steps3(int f, const Log& between = {}) {
        Log out{{f, kStep, kBegin, 100001},
                {f, kStep, kBegin, 100002},
                {f, kStep, kNormal, 100001},
                {f, kStep, kNormal, 100002}};
        out.insert(out.end(), between.begin(), between.end());
        out.insert(out.end(), {{f, kStep, kEnd, 100001}, {f, kStep, kEnd, 100002}});
        return out;
    }
    static CInstance* A() { return CInstance::Find(100001); }
    static CInstance* B() { return CInstance::Find(100002); }
};

}  // namespace

TEST_F(StepPhases, BeginStepThenStepThenEndStepOnlyForHandlers) {
    Steps(2);
    EXPECT_EQ(Frame(1), Steps3(1));
    EXPECT_EQ(Frame(2), Steps3(2));
    EXPECT_EQ(CInstance::Find(100003)->i_xprevious, 0) << "the idle instance takes part in the pre-pass";
}

// A timer set to n fires in the n-th step after it was set; 0 never fires;
// a deactivated instance's timers stand still.
TEST_F(StepPhases, AlarmsCountDownInTheAlarmPhase) {
    eventlog::g_onEvent = [](const Entry& e, CInstance* self) {
        if (e.frame == 1 && e.type == kStep && e.subtype == kNormal && e.id == 100001) {
            self->SetTimer(0, 1);
            self->SetTimer(1, 0);
        }
    };
    B()->SetTimer(0, 2);
    B()->Deactivate();
    UpdateActiveLists();
    Steps(3);
    EXPECT_EQ(Frame(1), (Log{{1, kStep, kBegin, 100001}, {1, kStep, kNormal, 100001}, {1, kStep, kEnd, 100001}}));
    EXPECT_EQ(Frame(2), (Log{{2, kStep, kBegin, 100001},
                             {2, kAlarm, 0, 100001},
                             {2, kStep, kNormal, 100001},
                             {2, kStep, kEnd, 100001}}));
    EXPECT_EQ(Frame(3).size(), 3u) << "nothing more fires";
    EXPECT_EQ(A()->GetTimer(0), -1);
    EXPECT_EQ(A()->GetTimer(1), -1) << "0 becomes -1 without firing";
    EXPECT_EQ(B()->GetTimer(0), 2) << "not counted down while deactivated";
    B()->Activate();
    UpdateActiveLists();
    g_log.clear();
    Steps(2);
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), Entry{5, kAlarm, 0, 100002}), g_log.end());
    EXPECT_EQ(std::find(g_log.begin(), g_log.end(), Entry{4, kAlarm, 0, 100002}), g_log.end());
}

TEST_F(StepPhases, InstanceMadeDuringAPassMissesThatPassOnly) {
    int made = 0;
    eventlog::g_onEvent = [&made](const Entry& e, CInstance*) {
        if (e.frame == 1 && e.type == kStep && e.subtype == kBegin && e.id == 100001)
            made = rooms::Run_Room->AddInstance(0, 0, 0)->i_id;
    };
    Steps(1);
    EXPECT_EQ(Frame(1), (Log{{1, kStep, kBegin, 100001},
                             {1, kStep, kBegin, 100002},
                             {1, kStep, kNormal, 100001},
                             {1, kStep, kNormal, 100002},
                             {1, kStep, kNormal, made},
                             {1, kStep, kEnd, 100001},
                             {1, kStep, kEnd, 100002},
                             {1, kStep, kEnd, made}}));
}

TEST_F(StepPhases, RoomChangeLeavesTheRestOfTheStepUnrun) {
    A()->SetTimer(0, 1);
    A()->SetHspeed(4);
    eventlog::g_onEvent = [](const Entry& e, CInstance*) {
        if (e.type == kStep && e.subtype == kBegin && e.id == 100002) New_Room = 1;
    };
    // Stay to look: the change is applied by DoAStep_CheckRoomChange only.
    eventlog::g_frame = 1;
    DoAStep_Update();
    EXPECT_EQ(Frame(1), (Log{{1, kStep, kBegin, 100001}, {1, kStep, kBegin, 100002}}));
    EXPECT_EQ(A()->GetTimer(0), 1) << "no alarm phase";
    EXPECT_EQ(A()->i_x, 0) << "no movement";
    EXPECT_FALSE(DoAStep_CheckRoomChange());
    EXPECT_EQ(Current_Room, 1);
}

// The dispatch takes a list member's handlers from the list's object; a
// member whose object change is still pending (it sits in the old object's
// list until the change is applied) runs its new object's handlers.
class StepPhasesObjectChange : public EventLog {};

TEST_F(StepPhasesObjectChange, PendingChangeRunsTheNewObjectsHandlers) {
    Start({"kvl_Object_ob_s_Step_1", "kvl_Object_ob_s_Step_0", "kvl_Object_ob_t_Step_0"}, R"(
      "objects": [{"name": "ob_s", "events": [{"event": "Step", "subtype": 1}, {"event": "Step"}]},
                  {"name": "ob_t", "events": [{"event": "Step"}]}],
      "rooms": [{"name": "rm_a", "instances": [{"object": "ob_s"}, {"object": "ob_s"}]}])");
    g_log.clear();
    std::vector<std::pair<int, int>> owners;  // (id, object whose handler ran)
    eventlog::g_onEvent = [&owners](const Entry& e, CInstance*) {
        owners.emplace_back(e.id, gamedata::Current_Object);
        if (e.frame == 1 && e.subtype == kBegin && e.id == 100001) CInstance::Find(100002)->ChangeObjectIndex(1);
    };
    Steps(1);
    EXPECT_EQ(Frame(1), (Log{{1, kStep, kBegin, 100001}, {1, kStep, kNormal, 100001}, {1, kStep, kNormal, 100002}}))
        << "ob_t has no begin step";
    EXPECT_EQ(owners, (std::vector<std::pair<int, int>>{{100001, 0}, {100001, 0}, {100002, 1}}));
}

namespace {

struct TimelineCase {
    const char* what;
    float speed, start;
    bool loop;
    int frames;
    float jumpTo;                              // set as the position after frame 1 when >= 0
    std::vector<std::pair<int, int>> moments;  // (frame, step)
    float end;
};

}  // namespace

TEST_F(StepPhases, TimelinesRunTheMomentsTheyPass) {
    const TimelineCase cases[] = {
        {"forward, not looping: runs on past the end", 1, 0, false, 12, -1, {{1, 0}, {6, 5}, {11, 10}}, 12},
        {"looping: back to 0 after the last moment", 1, 0, true, 12, -1, {{1, 0}, {6, 5}, {11, 10}, {12, 0}}, 1},
        {"standing: the moments a script skipped", 0, 0, false, 3, 6, {{2, 0}, {2, 5}}, 6},
        {"backward: decreasing", -10, 10, false, 1, -1, {{1, 10}, {1, 5}}, 0},
        {"backward, looping: below 0 to the last moment", -4, 2, true, 1, -1, {}, 10},
    };
    for (const TimelineCase& c : cases) {
        g_log.clear();
        eventlog::g_frame = 0;
        CInstance* inst = A();
        SInstancePathTimeline* block = inst->PathBlock();
        block->i_timelineindex = 0;
        block->i_timelineposition = block->i_timelineprevposition = c.start;
        block->i_timelinespeed = c.speed;
        inst->m_Instflags |= INSTANCE_FLAG_TIMELINE_RUNNING;
        if (c.loop) inst->m_Instflags |= INSTANCE_FLAG_TIMELINE_LOOP;
        for (int f = 0; f < c.frames; ++f) {
            Steps(1);
            if (f == 0 && c.jumpTo >= 0) inst->PathBlock()->i_timelineposition = c.jumpTo;
        }
        std::vector<std::pair<int, int>> seen;
        for (const Entry& e : g_log)
            if (e.type == kMoment) {
                EXPECT_EQ(e.id, 100001) << c.what;
                seen.emplace_back(e.frame, e.subtype);
            }
        EXPECT_EQ(seen, c.moments) << c.what;
        EXPECT_EQ(inst->PathBlock()->i_timelineposition, c.end) << c.what;
        inst->m_Instflags &= ~(INSTANCE_FLAG_TIMELINE_RUNNING | INSTANCE_FLAG_TIMELINE_LOOP);
    }
    // Not running: nothing.
    g_log.clear();
    A()->PathBlock()->i_timelineposition = 0;
    Steps(1);
    for (const Entry& e : g_log) EXPECT_NE(e.type, kMoment);
}

// The path-end event comes in the movement phase, after the step event and
// before the end step; the path has put the instance at its end, and a speed
// the handler gives moves it in the same step.
TEST_F(StepPhases, PathEndIsRaisedBeforeTheInstanceMoves) {
    A()->Assign_Path(0, 5, 1, 0, false, 0);
    float xAtEvent = -1;
    eventlog::g_onEvent = [&](const Entry& e, CInstance* self) {
        if (e.type == kOther && e.subtype == 8) {
            xAtEvent = self->i_x;
            self->SetHspeed(3);
        }
    };
    Steps(1);
    EXPECT_EQ(Frame(1), Steps3(1));
    EXPECT_EQ(A()->i_x, 5);
    Steps(1);
    EXPECT_EQ(Frame(2), Steps3(2, {{2, kOther, 8, 100001}}));
    EXPECT_EQ(xAtEvent, 10) << "at the path's end";
    EXPECT_EQ(A()->i_x, 13) << "then moved by the speed the handler gave";
    EXPECT_EQ(A()->i_xprevious, 5);
    EXPECT_EQ(A()->PathBlock()->i_pathindex, -1) << "stopped at the end";
}

TEST_F(StepPhases, InstancesMoveByTheirSpeedUnlessTheRoomHasAPhysicsWorld) {
    A()->SetHspeed(3);
    A()->SetVspeed(-2);
    Steps(1);
    EXPECT_EQ(A()->i_x, 3);
    EXPECT_EQ(A()->i_y, -2);
    rooms::Run_Room->SetPhysicsWorld(new CPhysicsWorld(0.1f, 60));
    Steps(1);
    EXPECT_EQ(A()->i_x, 3) << "the world moves them";
    rooms::Run_Room->DestroyPhysicsWorld();
}

// Friction and gravity of either sign act in the movement phase, as a call
// of the motion step itself would; signed zeros leave the speed alone.
TEST_F(StepPhases, FrictionAndGravityOfEitherSignActInTheMovementPhase) {
    struct Case {
        float friction, gravity;
    } const cases[] = {{0.5f, 0}, {-0.5f, 0}, {0, 1}, {0, -1}, {-0.0f, 0}, {0, -0.0f}, {-0.0f, 0.25f}};
    for (const Case& c : cases) {
        for (CInstance* inst : {A(), B()}) {
            inst->SetPosition(0, 0);
            inst->SetHspeed(3);
            inst->SetVspeed(0);
            inst->i_friction = c.friction;
            inst->i_gravity = c.gravity;
        }
        B()->Adapt_Speed();  // what the step should do to A
        const float x = B()->i_x + B()->i_hspeed, y = B()->i_y + B()->i_vspeed;
        Steps(1);
        EXPECT_FLOAT_EQ(A()->i_x, x) << c.friction << " " << c.gravity;
        EXPECT_FLOAT_EQ(A()->i_y, y) << c.friction << " " << c.gravity;
        EXPECT_EQ(A()->i_x != 3 || A()->i_y != 0, c.friction != 0 || c.gravity != 0) << c.friction << " " << c.gravity;
    }
}

TEST_F(StepPhases, ResizeRaisesItsEventOnceBeforeTheBeginStep) {
    Run_ResizeEvent(800, 600);
    Run_ResizeEvent(1024, 768);
    Steps(2);
    Log first = Steps3(1);
    first.insert(first.begin(), {{1, kDraw, 65, 100001}, {1, kDraw, 65, 100002}});
    EXPECT_EQ(Frame(1), first);
    EXPECT_EQ(Frame(2), Steps3(2));
    EXPECT_FALSE(g_bResizePending);
}
