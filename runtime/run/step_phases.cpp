// The phases of the update and the dispatch of one event to its instances.
#include "runtime/run/step_phases.h"

#include <algorithm>
#include <bit>

#include "runtime/debug/profiler/profiler.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/effects/effects_manager.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/game/instance_list_walk.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/particles/particles.h"
#include "runtime/physics/physics_world.h"
#include "runtime/room/live_room.h"
#include "runtime/run/async_events.h"
#include "runtime/run/input/keyboard_mouse_events.h"
#include "runtime/run/motion/collision_events.h"
#include "runtime/run/other_events.h"
#include "runtime/run/room_change.h"
#include "runtime/run/time/time_source.h"
#include "runtime/run/wallpaper/wallpaper.h"
#include "runtime/sequence/play/playback.h"
#include "runtime/sequence/sequence_events.h"

using rooms::CRoom;
using rooms::Run_Room;

bool g_bResizePending = false;

namespace {

constexpr uint32_t kExcluded = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_ROLLBACK_DESTROY;

// Applies the queued changes; true when a room change stops the step.
bool ApplyAndStop() {
    UpdateActiveLists();
    return New_Room != -1;
}

// Runs visit(object index, its instance list, pass) for every object with a
// handler of (type, subtype), in a dispatch pass of its own (P1, P2).
template <class Visit>
inline void DispatchPass(int type, int subtype, Visit visit) {
    const int key = type * 256 + subtype;
    const int64_t pass = CInstance::ms_CurrentCreateCounter++;
    // The count first: most events have no handler, and their lists need
    // not be read.
    const int listed = gamedata::obj_numb_event[key];
    if (listed <= 0) return;
    const std::vector<int>& objects = gamedata::obj_has_event[key];
    const size_t count = std::min(size_t(listed), objects.size());
    for (size_t k = 0; k < count; ++k) {
        const int objectIndex = objects[k];
        if (CObjectKV* object = gamedata::Object_Data(objectIndex)) visit(objectIndex, object->m_Instances, pass);
    }
}

// Whether the instance holds a skeleton state. Only an instance of a
// skeleton sprite holds one (SkeletonAnimation drops it otherwise), so the
// others are answered from the sprite without reading the state's field,
// which lies outside the step's line of the instance.
inline bool HasSkeletonState(const CInstance* inst) {
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    return sprite && sprite->m_type == SPRITE_TYPE_SKELETON && inst->m_pSkeletonAnimation;
}

}  // namespace

void HandleStep(int subtype) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_HandleStep);
    DispatchPass(3, subtype, [subtype](int object, const std::vector<CInstance*>& members, int64_t pass) {
        gamedata::Perform_Event_ListedPass(object, members, pass, 3, subtype);
    });
}

void HandleAlarm() {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_HandleAlarm);
    for (int alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
        DispatchPass(2, alarm, [alarm](int object, const std::vector<CInstance*>& members, int64_t pass) {
            ForEachPassMember(members, pass, [alarm, object](CInstance* inst) {
                int32_t& timer = inst->i_timer[alarm];
                if (timer < 0) return;
                if (--timer == 0) gamedata::Perform_Event_Listed(inst, object, 2, alarm);
            });
        });
    }
}

namespace {

void StepTimeline(CInstance* inst, int index, const gamedata::CTimeLine* timeline) {
    const SInstancePathTimeline* block = inst->pPath;
    const float pos = block->i_timelineposition, speed = block->i_timelinespeed;
    if (speed > 0) {
        for (int m = timeline->FindLarger(pos), end = timeline->FindLarger(pos + speed); m < end; ++m)
            gamedata::Perform_Event_TimeLine(inst, inst, index, m);
    } else if (speed == 0) {
        for (int m = timeline->FindLarger(block->i_timelineprevposition), end = timeline->FindLarger(pos); m < end; ++m)
            gamedata::Perform_Event_TimeLine(inst, inst, index, m);
    } else {
        for (int m = timeline->FindSmaller(pos), end = timeline->FindLarger(pos + speed); m > end; --m)
            gamedata::Perform_Event_TimeLine(inst, inst, index, m);
    }
    // A moment may have changed the timeline or removed the block.
    SInstancePathTimeline* after = inst->PathBlock();
    after->i_timelineprevposition = pos;
    if (after->i_timelineposition == pos) after->i_timelineposition = pos + speed;
    if (!(inst->m_Instflags & INSTANCE_FLAG_TIMELINE_LOOP)) return;
    const float last = float(timeline->GetStep(timeline->GetCount() - 1));
    if (speed >= 0 && after->i_timelineposition > last)
        after->i_timelineposition = 0;
    else if (speed < 0 && after->i_timelineposition < 0)
        after->i_timelineposition = last;
}

}  // namespace

void HandleTimeLine() {
    CRoom* room = Run_Room;
    if (!room) return;
    const int64_t pass = CInstance::ms_CurrentCreateCounter++;
    ForEachInList(room->m_Active, [pass](CInstance* inst) {
        const uint32_t f = inst->m_Instflags;
        if ((f & kExcluded) || !(f & INSTANCE_FLAG_TIMELINE_RUNNING) || inst->m_CreateCounter > pass || !inst->pPath)
            return;
        const int index = inst->pPath->i_timelineindex;
        const gamedata::CTimeLine* timeline = index >= 0 ? gamedata::TimeLine_Data(index) : nullptr;
        if (timeline && timeline->GetCount() > 0) StepTimeline(inst, index, timeline);
    });
}

bool HandleInstanceMovement(bool anyPath) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_HandleInstanceMovement);
    CRoom* room = Run_Room;
    if (!room) return false;
    // A room with a physics world steps it instead of moving instances.
    if (Physics_HandleMovement(anyPath)) return true;
    const int64_t pass = CInstance::ms_CurrentCreateCounter++;
    ForEachInList(room->m_Active, [pass](CInstance* inst) {
        // The calls' own early outs, taken here for the many idle instances
        // (friction or gravity other than +0 and -0: a bit set beside the sign).
        if ((std::bit_cast<uint32_t>(inst->i_friction) | std::bit_cast<uint32_t>(inst->i_gravity)) & 0x7FFFFFFF)
            inst->Adapt_Speed();
        if (inst->pPath && inst->Adapt_Path() && inst->m_CreateCounter <= pass)
            gamedata::Perform_Event(inst, inst, 7, 8);
        const float x = inst->i_x + inst->i_hspeed, y = inst->i_y + inst->i_vspeed;
        if (x != inst->i_x || y != inst->i_y || HasSkeletonState(inst)) inst->SetPosition(x, y);
    });
    return false;
}

void Run_ResizeEvent(int, int) { g_bResizePending = true; }

namespace {

// The update's mark in the performance graph, closed however it returns.
struct UpdateMark {
    UpdateMark() { GraphicsPerf::Push(0xff0000ffu, "Update"); }
    ~UpdateMark() { GraphicsPerf::Pop(); }
    UpdateMark(const UpdateMark&) = delete;
    UpdateMark& operator=(const UpdateMark&) = delete;
};

}  // namespace

void DoAStep_Update() {
    const UpdateMark mark;
    CRoom* room = Run_Room;
    if (!room) return;
    if (g_bResizePending) {
        g_bResizePending = false;
        room->RemoveMarked(false);
        gamedata::Perform_Event_All(8, 65);
        UpdateActiveLists();
        room->RemoveMarked(false);
    }
    // Taken after the resize phase, which may free the first instance.
    // Whether any timeline or path runs, as the instances stand after their
    // animation: the flags of all are gathered, a path is looked at only
    // where there is a block.
    uint32_t flags = 0;
    bool anyPath = false;
    ForEachInList(room->m_Active, [&](CInstance* inst) {
        inst->i_xprevious = inst->i_x;
        inst->i_yprevious = inst->i_y;
        if (inst->pPath) inst->pPath->i_pathpositionprevious = inst->pPath->i_pathposition;
        Instance_Animate(inst);
        flags |= inst->m_Instflags;
        if (const SInstancePathTimeline* block = inst->pPath) anyPath = anyPath || block->i_pathindex >= 0;
    });
    const bool anyTimeline = flags & INSTANCE_FLAG_TIMELINE_RUNNING;
    room->UpdateLayers();
    // The room's sequences and the instances get each step event in one
    // phase: a room change the sequences ask for stops the step after it.
    sequences::PerformInstanceEvents(Run_Room, 3, 1);
    HandleStep(1);
    if (ApplyAndStop()) return;
    ProcessNetworking();
    if (ApplyAndStop()) return;
    if (anyTimeline) HandleTimeLine();
    if (ApplyAndStop()) return;
    HandleTimeSources();
    if (ApplyAndStop()) return;
    HandleAlarm();
    if (ApplyAndStop()) return;
    HandleKeyboard();
    if (ApplyAndStop()) return;
    // Joystick events are not raised on this platform.
    if (ApplyAndStop()) return;
    HandleMouse();
    if (ApplyAndStop()) return;
    // Effects and sequence elements lead into the step event's phase; the
    // sprite messages into the movement's.
    g_EffectsManager.StepEffectsForRoom(Run_Room);
    sequences::UpdateInstancesForRoom(Run_Room);
    sequences::PerformInstanceEvents(Run_Room, 3, 0);
    HandleStep(0);
    if (ApplyAndStop()) return;
    sequences::ProcessSpriteMessageEvents();
    sequences::ResetSpriteMessageEvents();
    const bool physics = HandleInstanceMovement(anyPath);
    if (ApplyAndStop()) return;
    HandleOther();
    if (ApplyAndStop()) return;
    HandleAsyncEvents();
    if (ApplyAndStop()) return;
    if (!physics) {
        HandleCollision();
        if (ApplyAndStop()) return;
    }
    sequences::PerformInstanceEvents(Run_Room, 3, 2);
    HandleStep(2);
    if (ApplyAndStop()) return;
    ParticleSystem_UpdateAll();
    // The wallpaper host link last (wallpaper mode only).
    Wallpaper::ProcessWallpaper();
}
