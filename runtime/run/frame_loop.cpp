#include "runtime/run/frame_loop.h"
#include "runtime/audio/runner_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/timing.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/draw/vector/vector_cache.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/os_functions.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/io/file_layer.h"
#include "runtime/room/live_room.h"
#include "runtime/room/rollback_frames.h"
#include "runtime/room/room_record.h"
#include "runtime/run/command_line.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/virtual_keys.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/saves/saved_state.h"
#include "runtime/run/startup.h"
#include "runtime/run/step_phases.h"
#include "runtime/run/time/time_source.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/string.h"
#include "runtime/vm/vm.h"

int64_t g_curtime = 0;
int64_t g_lasttime = 0;
int64_t g_lastfpstime = 0;
int32_t g_RoomSpeed = 30;
bool g_FixedTickUpdate = false;
int32_t g_FrameTimingMethod = 1;
bool g_bRoomSpeedSync = true;
bool g_ForceSleepTiming = false;
float g_DisplayRefresh = 60.0f;
int32_t g_SyncInterval = 1;
bool g_bSwapIntervalPacing = false;
int32_t g_newfps = 0;
int64_t g_KVLDeltaTimeHistory = 0;
int64_t g_KVL_LastTime = 0;
int64_t g_KVL_DeltaTimeFrame = 0;
int64_t g_durationToPreFlip = 0;
int32_t g_DoReset = 0;
bool g_bWaitForDebuggerConnect = false;
SRunDebuggerHooks g_RunDebuggerHooks;
KV_SEAM(g_RunDebuggerHooks, startUp, shutDown, restarted, modalBegin, modalEnd);
void (*g_pPresentFrame)(bool present) = nullptr;
KV_SEAM_POINTER(g_pPresentFrame);

namespace {

StepFunction s_stepFunction = nullptr;
DefaultSteps s_defaultSteps;
bool s_inRollbackMultiplayer = false;

// The end of a frame: the device's scene ends (the moment before the flip
// kept), then the platform's presentation.
void FinishFrame(bool present) {
    // The scene ends (the batch drawn) and the time before the flip is kept.
    if (!GR_D3D_Finish_Frame(present)) g_preFlipTime = Timing_Time();
    if (g_pPresentFrame) g_pPresentFrame(present);
}

// F1: the swap interval paces the frame when the refresh rate is within a
// tenth of a whole multiple n (1..4) of the room speed.
bool ChooseSwapInterval(int roomSpeed) {
    g_SyncInterval = g_Sync;
    const double ratio = double(g_DisplayRefresh) / roomSpeed;
    const double whole = std::floor(ratio), d = ratio - whole;
    if (std::min(d, 1.0 - d) >= 0.1) return false;
    const int n = int(d > 1.0 - d ? std::ceil(ratio) : whole);
    if (n < 1 || n > 4) return false;
    g_SyncInterval = std::max(n, int(g_Sync));
    return true;
}

// One step outside the pacing, presented; true when the run ended.
bool StepOutsidePacing() {
    ProcessMessages();
    GR_D3D_Start_Frame();
    DoAStep();
    if (New_Room == -1 && Draw_Automatic) FinishFrame(true);
    const bool ended = DoAStep_CheckRoomChange();
    if (!ended) ProcessMessages();
    return ended;
}

}  // namespace

// ---- The step -------------------------------------------------------------------

void DefaultSteps::Begin() {
    GraphicsPerf::Push(0xffff0000u, "Garbage Collector");
    // Whatever touched GL outside the state manager (the view's frame
    // bracket, the platform's own drawing) is overridden by every state.
    if (g_GraphicsInitialised) g_States.Force();
    GraphicsPerf::Pop();
}

void DefaultSteps::CheckLoadGame() { Check_LoadGameState(); }

void DefaultSteps::HandleIO() {
    GraphicsPerf::Push(0xff00ff00u, "IO&Vexo");
    IO_Start_Step();
    UpdateVexoFunctions();  // per-frame platform services of the system built-ins
    GraphicsPerf::Pop();
}

void DefaultSteps::Update() { DoAStep_Update(); }

void DefaultSteps::Draw() {
    if (New_Room != -1) return;
    GraphicsPerf::Push(0xff00ffffu, "Draw");
    if (g_pTexLoadMan != nullptr) g_pTexLoadMan->Process();
    if (rooms::Run_Room) rooms::Run_Room->RemoveMarked(false);
    if (Draw_Automatic) {
        if (g_GraphicsInitialised) Draw_Room();
        UpdateActiveLists();
    }
    UpdateActiveLists();
    ++Cursor_Subimage;
    GraphicsPerf::Pop();
}

void DefaultSteps::End() {
    if (New_Room != -1) return;
    GraphicsPerf::Push(0xffff0000u, "Garbage Collector");
    DoGenerationalGC(-1);
    GraphicsPerf::Pop();
}

bool DefaultSteps::CheckRoomChange() { return DoAStep_CheckRoomChange(); }

void SetStepFunction(StepFunction fn) { s_stepFunction = fn; }
DefaultSteps& GetDefaultSteps() { return s_defaultSteps; }

void DoAStep() {
    if (s_stepFunction) {
        s_stepFunction(s_defaultSteps);
        return;
    }
    s_defaultSteps.Begin();
    s_defaultSteps.CheckLoadGame();
    s_defaultSteps.HandleIO();
    s_defaultSteps.Update();
    s_defaultSteps.Draw();
    s_defaultSteps.End();
}

void DoAStep_Begin() { s_defaultSteps.Begin(); }
void DoAStep_IO() { s_defaultSteps.HandleIO(); }
void DoAStep_Draw() { s_defaultSteps.Draw(); }
void DoAstep_End() { s_defaultSteps.End(); }

// ---- The frame ----------------------------------------------------------------------

int64_t CleanUpStructs(int64_t budget) {
    const int64_t start = Timing_Time();
    for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        VXObjectBase* obj = VXObjectBase::ms_pFreeList[kind];
        for (int n = 1; obj != nullptr; ++n) {
            VXObjectBase* next = obj->m_pNextFree;
            delete obj;
            obj = next;
            if (n % 8 == 0 && obj != nullptr && Timing_Time() - start > budget) {
                VXObjectBase::ms_pFreeList[kind] = obj;
                obj->m_pPrevLink = nullptr;
                return 0;
            }
        }
        VXObjectBase::ms_pFreeList[kind] = nullptr;
    }
    return std::max<int64_t>(budget + start - Timing_Time(), 0);
}

void UpdateDeltaTime() {
    const int64_t now = Timing_Time();
    g_KVL_DeltaTime = g_KVLDeltaTimeHistory = now - g_KVL_LastTime;
    g_KVL_LastTime = now;
    ++g_KVL_DeltaTimeFrame;
}

namespace {

// The profiler's frame end and the debugger's tick, on every frame.
void EndFrameForDebugger() {
    g_Profiler.EndFrame();
    if (g_VMDebugHooks.tickDebugger) g_VMDebugHooks.tickDebugger();
}

}  // namespace

int32_t MainLoop_Process() {
    NurseryReset();
    g_Profiler.BeginFrame();
    MemoryManager::Memory_Tick();

    const int64_t previous = g_curtime;
    g_curtime = Timing_Time();
    if (g_curtime < g_lasttime) g_lasttime = g_curtime;  // F4
    TimeSource_FrameStart(std::max<int64_t>(g_curtime - previous, 0));
    g_GameTimer.Update();
    // The collector's free thread sleeps a share of the game timer's frame.
    g_GCFrameTiming.fps.store(g_GameTimer.GetFPS(), std::memory_order_relaxed);

    g_FixedTickUpdate = g_GameTimer.IsFixedStep();
    g_RoomSpeed = std::max(int32_t(g_GameTimer.GetFPS()), 1);
    const int64_t elapsed = g_curtime - g_lasttime - (g_bProfile ? g_ProfileCodeTime : 0);
    const float period = 1000000.0f / float(g_RoomSpeed);
    int64_t budget = std::min<int64_t>(int64_t(std::max(period - float(elapsed), 0.0f)), 1000000);

    g_bSwapIntervalPacing = false;
    if (g_FrameTimingMethod != 2 && g_bRoomSpeedSync) {
        if ((g_FrameTimingMethod == 1 || g_FrameTimingMethod == 3) && !g_ForceSleepTiming &&
            ChooseSwapInterval(g_RoomSpeed)) {
            g_bSwapIntervalPacing = true;
            budget = 0;
        }
        CProfiler::ScopeBlock roomSpeedSync(CProfiler::TYPE_ENGINE, ePRF_RoomSpeedSync);
        GraphicsPerf::Push(0xff804040u, "TimingWait");
        if (g_pJobMan) budget = g_pJobMan->Process(budget);
        const int64_t wait = budget > 0 ? CleanUpStructs(budget) : 0;
        PruneVectorShapeLRUCache();
        Timing_Wait(wait, true);
        GraphicsPerf::Pop();
    }

    const int64_t t = Timing_Time();
    g_lasttime = t;
    // The collector's step budget runs from here: the frame starts as its
    // wait ends, and its pre-flip is expected as far in as the last one was
    // (unknown until a frame was presented).
    g_GCFrameTiming.frameStart = t;
    g_GCFrameTiming.preFlipTime = g_preFlipTime > 0 ? t + g_durationToPreFlip : -1;
    g_GCFrameTiming.valid = true;
    if (t < g_lastfpstime) g_lastfpstime = t;
    if (t / 1000000 > g_lastfpstime / 1000000) {
        Fps = g_newfps;
        g_newfps = 0;
        g_lastfpstime = t;
    }
    ++g_GlobalGameFrame;
    ++g_newfps;

    if (!g_pBufferMutex) InitBufferLocks();
    Buffer_AutoMutex frameHold;
    Audio_Tick();
    if (Run_Paused) {
        EndFrameForDebugger();
        return int32_t(g_GameTimer.GetFPS());
    }
    // A requested graphics reset: partial ones counted down, a full one
    // (full screen, display_reset) frees the surfaces and lets the platform
    // switch the window.
    if (g_DoReset >= 2) {
        --g_DoReset;
        GR_D3D_PartialReset();
    } else if (g_DoReset == 1) {
        g_DoReset = 0;
        GR_D3D_Reset();
    }
    GR_D3D_Start_Frame();
    const bool stepProfiled = g_bProfile;
    if (stepProfiled) g_Profiler.BeginStep();
    DoAStep();
    if (stepProfiled && g_bProfile) g_Profiler.EndStep();
    IO_Render();
    FinishFrame(New_Room < 0 && Draw_Automatic);
    g_durationToPreFlip = g_preFlipTime - g_lasttime;
    if (DoAStep_CheckRoomChange()) {
        EndFrameForDebugger();
        if (g_RunDebuggerHooks.restarted) g_RunDebuggerHooks.restarted();
        return 60;
    }
    EndFrameForDebugger();
    UpdateDeltaTime();
    return int32_t(g_GameTimer.GetFPS());
}

void MainLoop_Init() {
    const int64_t now = Timing_Time();
    g_lasttime = g_curtime = now;
    Fps = 0;
    g_newfps = 0;
    g_lastfpstime = now;
    ProcessMessages();
    rel_csol->Output("**********************************.\n");
    rel_csol->Output("Entering main loop.\n");
    rel_csol->Output("**********************************.\n");
    g_KVL_LastTime = now;
    g_KVL_DeltaTime = 0;  // no frame has run yet
}

namespace {

// The -profiledump file: a name without a folder goes to the save area, a
// name with one is used as given.
std::string ProfileDumpPath(const char* name) {
    if (!name || !*name || std::strchr(name, '/')) return name ? name : "";
    char path[VX_PATH_BYTES];
    if (!LoadSave::ResolveForWrite(name, path, sizeof path)) return name;
    EnsureDirectoryIsCreated(path);
    return path;
}

}  // namespace

void Run_Start() {
    if (!Run_Running) {
        Run_Running = true;
        StartGame(false);
    }
    Run_Paused = false;
    MainLoop_Init();
    const std::string dump = ProfileDumpPath(g_ProfileDumpFileName);
    g_Profiler.Init(dump.empty() ? nullptr : dump.c_str(), g_ProfileDumpInterval,
                    gamedata::g_GameData.gameName.c_str());
    if (g_bWaitForDebuggerConnect) {
        Run_Paused = true;
        rel_csol->Output("...Waiting for debugger to connect...\n");
    }
}

void Run_Pause() { Run_Paused = true; }

void Run_Step() {
    if (Run_Running && Run_Paused) StepOutsidePacing();
}

bool SingleStep() { return StepOutsidePacing(); }

// ---- Rollback frames ----------------------------------------------------------------

// The room's removal of destroyed managed instances reads them there.
void SetCurrentRollbackFrame(int64_t frame) { rooms::g_RollbackCurrentFrame = frame; }
int64_t GetCurrentRollbackFrame() { return rooms::g_RollbackCurrentFrame; }
void SetConfirmedRollbackFrame(int64_t frame) { rooms::g_RollbackConfirmedFrame = frame; }
int64_t GetConfirmedRollbackFrame() { return rooms::g_RollbackConfirmedFrame; }
void SetInRollbackMultiplayer(bool on) { s_inRollbackMultiplayer = on; }
bool GetInRollbackMultiplayer() { return s_inRollbackMultiplayer; }
