#pragma once
// The frame: MainLoop_Process, called by the platform once per tick, paces
// the game itself, runs one step and applies the room change asked for in
// it. Main thread only.
//
//  F1. Pacing: the frame period is 1,000,000 / room speed microseconds (a
//      speed below 1 runs as 1); what is left of it after the previous
//      frame's end is the budget (at most one second). When the display's
//      refresh is within a tenth of n times the room speed (1 <= n <= 4),
//      the swap interval paces the frame instead (g_SyncInterval, and
//      g_bSwapIntervalPacing tells the platform to wait for it when it
//      presents) and nothing is slept.
//  F2. The budget goes first to main-thread jobs, then to freeing parked
//      script objects (CleanUpStructs), and what is left is slept.
//  F3. A room change pending after the step suppresses its draw, its
//      presentation and the step's collection.
//  F4. The clock going back never makes the pacing's elapsed time negative.
#include <cstdint>

#include "runtime/debug/profiler/profiler.h"  // g_bProfile, g_ProfileCodeTime
#include "runtime/game/builtin_game_state.h"  // Fps, g_KVL_DeltaTime, g_GameTimer

// ---- Timing (microseconds) ------------------------------------------------------

extern int64_t g_curtime;      // start of the current frame
extern int64_t g_lasttime;     // end of the previous frame's wait: the pacing's reference
extern int64_t g_lastfpstime;  // start of the second being counted
extern int32_t g_RoomSpeed;    // steps per second of this frame
extern bool g_FixedTickUpdate;
extern int32_t g_FrameTimingMethod;  // 1 (default), 2 no pacing, 3
extern bool g_bRoomSpeedSync;        // pace to the room speed (default on)
extern bool g_ForceSleepTiming;      // never leave pacing to the swap interval
extern uint8_t g_Sync;               // configured swap interval (vertical sync), default 1; the device's
extern float g_DisplayRefresh;       // the display's refresh rate, default 60; 0 unknown
extern int32_t g_SyncInterval;       // swap interval chosen for this frame
extern bool g_bSwapIntervalPacing;   // this frame is paced by the swap interval (F1)
extern int32_t g_newfps;  // frames counted in the current second
extern int64_t g_KVLDeltaTimeHistory, g_KVL_LastTime, g_KVL_DeltaTimeFrame;
extern int64_t g_preFlipTime, g_durationToPreFlip;  // the first set as the device's scene ends
extern int32_t g_DoReset;  // >= 2 partial resets to count down, 1 a full reset
extern bool g_bWaitForDebuggerConnect;

// The remote debugger's places in the start-up and the frame loop (the
// debugger installs them; its per-frame tick is the interpreter's hook):
// start-up once the game's code is loaded (-debugger, -debuggerping,
// -debuggerwait), quit, after every room change, and around a modal message
// window (packets are served by a thread of its own meanwhile).
struct SRunDebuggerHooks {
    void (*startUp)() = nullptr;
    void (*shutDown)() = nullptr;
    void (*restarted)() = nullptr;
    void (*modalBegin)() = nullptr;
    void (*modalEnd)() = nullptr;
};
extern SRunDebuggerHooks g_RunDebuggerHooks;

// Presents the frame (the platform's): called after every step, once the
// device's scene has ended, with whether it is to be shown. Null: nothing.
extern void (*g_pPresentFrame)(bool present);

// ---- The step -------------------------------------------------------------------

// The pieces of the default step; one shared object without state.
class DefaultSteps {
public:
    void Begin();
    void CheckLoadGame();
    void HandleIO();
    void Update();
    void Draw();
    void End();
    bool CheckRoomChange();  // true when the run has ended
};
using StepFunction = void (*)(DefaultSteps& steps);

// Installs the step (null: the default sequence Begin, CheckLoadGame,
// HandleIO, Update, Draw, End).
void SetStepFunction(StepFunction fn);
DefaultSteps& GetDefaultSteps();
void DoAStep();
void DoAStep_Begin();
void DoAStep_IO();
void DoAStep_Draw();
void DoAstep_End();

// ---- The frame ----------------------------------------------------------------------

// One frame. Returns the game timer's frame rate (truncated), or 60 when the
// run ended in it.
int32_t MainLoop_Process();
// Frees parked script objects (the free lists of script objects) for at most
// `budget` microseconds; returns the budget left (0 when none).
int64_t CleanUpStructs(int64_t budget);
// g_KVL_DeltaTime = now - the last update (the span of the last frame).
void UpdateDeltaTime();
// The frame counters and clocks start from now.
void MainLoop_Init();
// Starts the run (and the game when it is not running yet), then MainLoop_Init.
void Run_Start();
void Run_Pause();
// One step while paused (the debugger's single step).
void Run_Step();
// One step with presentation, outside the pacing; true when the run ended.
bool SingleStep();

// ---- Rollback frames ----------------------------------------------------------------

void SetCurrentRollbackFrame(int64_t frame);
int64_t GetCurrentRollbackFrame();
void SetConfirmedRollbackFrame(int64_t frame);
int64_t GetConfirmedRollbackFrame();
void SetInRollbackMultiplayer(bool on);
bool GetInRollbackMultiplayer();
